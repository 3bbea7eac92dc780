// What start-up asks of the machine: the movie format plug-in, the 3D
// system, and whether another user runs the application.
#include <dirent.h>
#include <fcntl.h>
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
// Each user's lock is a file of its own in the shared folder, named after
// the uid; the file system says whose it is, and a lock held on it says
// that user's studio runs.
constexpr const char* kLockPrefix = "vantrel-";
constexpr const char* kLockSuffix = ".lock";

bool is_lock_name(const char* name)
{
	const size_t length = std::strlen(name);
	const size_t prefix = std::strlen(kLockPrefix);
	const size_t suffix = std::strlen(kLockSuffix);
	return length > prefix + suffix && std::strncmp(name, kLockPrefix, prefix) == 0
		&& std::strcmp(name + length - suffix, kLockSuffix) == 0;
}

// Whether a file of the folder is another user's lock, held now. The file
// is only looked at: opened for reading, never followed through a link,
// and a lock tried without waiting.
bool held_by_other_user(int folder, const char* name)
{
	struct stat info = {};
	if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)
		|| info.st_uid == ::getuid())
		return false;
	const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return false;
	const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
	::close(fd);
	return held;
}

// Our own lock, held until the descriptor closes; -1 when it cannot be
// taken (a file of that name that is not ours is left alone).
int take_own_lock(int folder)
{
	const std::string name = kLockPrefix + std::to_string(::getuid()) + kLockSuffix;
	const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
	if (fd < 0)
		return -1;
	struct stat info = {};
	if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()
		|| ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
		::close(fd);
		return -1;
	}
	return fd;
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

bool other_user_is_using_application(const char* sharedFolder, int* outLock)
{
	*outLock = -1;
	if (sharedFolder == nullptr || sharedFolder[0] == '\0')
		return false;
	const int folder = ::open(sharedFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (folder < 0)
		return false;
	bool other = false;
	if (DIR* listing = ::fdopendir(::dup(folder)); listing != nullptr) {
		while (const dirent* entry = ::readdir(listing))
			if (is_lock_name(entry->d_name) && held_by_other_user(folder, entry->d_name))
				other = true;
		::closedir(listing);
	}
	*outLock = take_own_lock(folder);
	::close(folder);
	return other;
}
