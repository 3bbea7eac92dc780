// What start-up asks of the machine: the movie format plug-in, the 3D
// system, and whether another user runs the application.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ePatois.h"
#include "jigManager.h"
#include "moFiles.h"
#include "qoApp.h"
#include "roErrors.h"
#include "roPlatform.h"

namespace {

constexpr const char* kMovieFormatName = "QuickTime";
constexpr const char* kLockFileName = "vantrel.lock";

// The uid of a live process, or -1 when none has that id.
int64_t owner_of_process(pid_t pid)
{
	if (pid <= 0)
		return -1;
	struct stat info = {};
	const std::string path = "/proc/" + std::to_string(pid);
	if (::stat(path.c_str(), &info) != 0)
		return -1;
	return int64_t(info.st_uid);
}

}  // namespace

moXIMovieFile* find_movie_format_plugin(const char* name, jigManager& plugins)
{
	if (name == nullptr)
		return nullptr;
	jigIterator formats(plugins, kmoXIMovieFile);
	for (formats.Init(); !formats.Done(); formats.Next()) {
		void* object = nullptr;
		if (formats.GetInterface(&object) < 0 || object == nullptr)
			continue;
		auto* format = static_cast<moXIMovieFile*>(object);
		const char* formatName = format->FormatName();
		if (formatName != nullptr && std::strcmp(formatName, name) == 0)
			return format;
		format->Release();
	}
	return nullptr;
}

const char* system_check_message_key(int32_t result)
{
	switch (result) {
	case -50:
	case -53:
	case roerr_missing_3d_features:
		return "startup_nooglfeat";
	case roerr_no_rectangle_textures:
		return "startup_no_qe";
	case roerr_no_3d_system:
		return "startup_no_videocard_qe";
	default:
		return nullptr;
	}
}

int32_t check_system_requirements(zString& message, jigManager& plugins)
{
	message = "";
	moXIMovieFile* format = find_movie_format_plugin(kMovieFormatName, plugins);
	if (format == nullptr) {
		message = ePatois::Default()->Lookup("startup_no_qtdll");
		return -1;
	}
	format->Release();
	const int32_t result = roPlatform::HasMinimum3DSystem();
	if (const char* key = system_check_message_key(result))
		message = ePatois::Default()->Lookup(key);
	return result;
}

// The lock file holds the id of the process that runs the application; a
// live process of another user there means that user runs it. Otherwise
// this process writes its own id.
bool other_user_is_using_application(const char* runtimeFolder)
{
	if (runtimeFolder == nullptr || runtimeFolder[0] == '\0')
		return false;
	const std::string path = std::string(runtimeFolder) + "/" + kLockFileName;
	const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
	if (fd < 0)
		return false;
	bool other = false;
	if (::flock(fd, LOCK_EX) == 0) {
		char text[32] = {};
		const ssize_t length = ::pread(fd, text, sizeof text - 1, 0);
		const pid_t holder = length > 0 ? pid_t(std::strtol(text, nullptr, 10)) : 0;
		const int64_t owner = owner_of_process(holder);
		other = owner >= 0 && owner != int64_t(::getuid());
		if (!other) {
			const int written = std::snprintf(text, sizeof text, "%d\n", int(::getpid()));
			if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, text, size_t(written), 0) != written)
				other = false;
		}
		::flock(fd, LOCK_UN);
	}
	::close(fd);
	return other;
}
