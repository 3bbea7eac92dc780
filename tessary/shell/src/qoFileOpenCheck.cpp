#include "qoFileOpenCheck.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bGuiHooks.h"
#include "eFileType.h"
#include "qoLaunch.h"
#include "zErrors.h"
#include "zTrace.h"

namespace {

// Types whose opening runs something: programs and libraries, desktop
// entries, scripts (most scripts also descend from
// "application/x-executable", which catches those not named here), and
// web pages and SVG drawings, which a browser opens with their scripts.
constexpr const char* kRefusedTypes[] = {
	"application/x-executable",
	"application/x-pie-executable",
	"application/x-sharedlib",
	"application/x-desktop",
	"application/x-shellscript",
	"application/x-csh",
	"application/x-perl",
	"application/x-ruby",
	"application/x-php",
	"application/x-ms-dos-executable",
	"application/x-msdownload",
	"application/x-java-archive",
	"application/x-executable-script",
	"application/vnd.appimage",
	"application/x-python",
	"text/x-python",
	"text/x-python3",
	"text/javascript",
	"application/javascript",
	"text/x-tcl",
	"text/x-lua",
	"text/html",
	"application/xhtml+xml",
	"image/svg+xml",
	"image/svg+xml-compressed",
};

bool refused(const std::string& type)
{
	return std::find(std::begin(kRefusedTypes), std::end(kRefusedTypes), type) != std::end(kRefusedTypes);
}

// What a media asset can be: pictures, sound, film and PDF pages.
constexpr const char* kMediaFamilies[] = {"image/", "audio/", "video/"};
constexpr const char* kMediaTypes[] = {"application/pdf", "application/ogg", "application/mxf"};
// The studio's documents are XML files under their own extensions, which
// the desktop's type database does not know.
constexpr const char* kDocumentExtensions[] = {".kbrt", ".hqtz"};
constexpr const char* kDocumentTypes[] = {"application/xml", "text/xml"};

bool is_media_type(const std::string& type)
{
	if (refused(type))
		return false;
	for (const char* family : kMediaFamilies)
		if (type.compare(0, std::strlen(family), family) == 0)
			return true;
	return std::find(std::begin(kMediaTypes), std::end(kMediaTypes), type) != std::end(kMediaTypes);
}

bool is_studio_document(const std::string& name)
{
	for (const char* extension : kDocumentExtensions) {
		const size_t length = std::strlen(extension);
		if (name.size() >= length && name.compare(name.size() - length, length, extension) == 0)
			return true;
	}
	return false;
}

// Opens the file at the path for reading, once, and keeps it only when it
// is a regular file that nobody may execute. A FIFO does not hold up the
// open. 0 with *outFile, or the code.
int32_t open_plain_file(const char* path, int* outFile)
{
	*outFile = -1;
	if (path == nullptr || path[0] == '\0')
		return zerr_bad_argument;
	const int file = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
	if (file < 0)
		return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? zerr_not_found : zerr_unavailable;
	struct stat info = {};
	if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
		::close(file);
		return kErrOpenRefused;
	}
	*outFile = file;
	return 0;
}

// Types every file of their kind is also a kind of: contents judged only
// this far say nothing about what the name claims.
constexpr const char* kCatchAllTypes[] = {"application/octet-stream", "text/plain"};

bool is_kind(const eFileType::Kinds& kinds, const std::string& type)
{
	return std::find(kinds.begin(), kinds.end(), type) != kinds.end()
		&& std::find(std::begin(kCatchAllTypes), std::end(kCatchAllTypes), type) == std::end(kCatchAllTypes);
}

// Two judgements agree when they name one type (under two names) or one
// is a kind of the other: then the narrower one tells what the file is.
bool agree(const eFileType::Kinds& a, const eFileType::Kinds& b)
{
	return is_kind(a, b.front()) || is_kind(b, a.front());
}

const std::string& narrower(const eFileType::Kinds& a, const eFileType::Kinds& b)
{
	return is_kind(a, b.front()) ? a.front() : b.front();
}

bool any_refused(const std::vector<eFileType::Kinds>& meanings)
{
	return std::any_of(meanings.begin(), meanings.end(),
		[](const eFileType::Kinds& kinds) { return std::any_of(kinds.begin(), kinds.end(), refused); });
}

// Judges the type by the name at namePath and the type by the contents
// at contentsPath (which need not carry that name), as the desktop does:
// the meaning of the name the contents agree with; a name of several
// meanings that the contents agree with none of, by the contents alone;
// else both must be media.
int32_t check_types(const std::string& namePath, const std::string& contentsPath)
{
	std::vector<eFileType::Kinds> byName;
	std::vector<eFileType::Kinds> byContents;
	if (!eFileType::Meanings(namePath.c_str(), eFileType::Basis::kName, &byName)
		|| !eFileType::Meanings(contentsPath.c_str(), eFileType::Basis::kContents, &byContents))
		return zerr_unavailable;
	// A judge that names no type leaves nothing to allow.
	if (byName.empty() || byContents.empty() || byContents.front().empty()
		|| std::any_of(byName.begin(), byName.end(), [](const eFileType::Kinds& kinds) { return kinds.empty(); }))
		return kErrOpenRefused;
	if (any_refused(byName) || any_refused(byContents))
		return kErrOpenRefused;
	const eFileType::Kinds& contents = byContents.front();
	if (is_studio_document(namePath)) {
		const bool xml = std::find(std::begin(kDocumentTypes), std::end(kDocumentTypes), contents.front())
			!= std::end(kDocumentTypes);
		return xml ? 0 : kErrOpenRefused;
	}
	bool allowed = false;
	const auto agreeing = std::find_if(byName.begin(), byName.end(),
		[&](const eFileType::Kinds& kinds) { return agree(kinds, contents); });
	if (agreeing != byName.end())
		allowed = is_media_type(narrower(*agreeing, contents));
	else if (byName.size() > 1)
		allowed = is_media_type(contents.front());
	else
		allowed = is_media_type(byName.front().front()) && is_media_type(contents.front());
	return allowed ? 0 : kErrOpenRefused;
}

// $XDG_CACHE_HOME when it is an absolute path, else ~/.cache; "" when
// neither can be told.
std::string cache_home()
{
	const char* cache = std::getenv("XDG_CACHE_HOME");
	if (cache != nullptr && cache[0] == '/')
		return cache;
	const char* home = std::getenv("HOME");
	return home != nullptr && home[0] == '/' ? std::string(home) + "/.cache" : std::string();
}

// The folder of the copies' folders, made when missing: a folder of this
// user's own that only this user may enter. "" when it cannot be had.
std::string copies_folder()
{
	const std::string cache = cache_home();
	if (cache.empty())
		return std::string();
	const std::string folder = cache + "/vantrel/opened";
	std::error_code error;
	std::filesystem::create_directories(folder, error);
	struct stat info = {};
	if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()
		|| ::chmod(folder.c_str(), S_IRWXU) != 0)
		return std::string();
	return folder;
}

// A new folder for one copy, named after this process ("<pid>-XXXXXX"),
// so that a later start can tell the copies whose studio has ended. ""
// when it cannot be made.
std::string new_copy_folder()
{
	const std::string folder = copies_folder();
	if (folder.empty())
		return std::string();
	std::string made = folder + "/" + std::to_string(::getpid()) + "-XXXXXX";
	return ::mkdtemp(made.data()) != nullptr ? made : std::string();
}

// Whether the process that named a copy's folder still runs.
bool maker_runs(const std::string& name)
{
	char* end = nullptr;
	const long pid = std::strtol(name.c_str(), &end, 10);
	if (end == name.c_str() || *end != '-' || pid <= 0)
		return false;
	return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

int32_t write_error()
{
	return errno == ENOSPC || errno == EDQUOT ? zerr_disk_full : zerr_failed;
}

// Copies at most size bytes from the start of from to to.
int32_t copy_bytes(int from, int to, off_t size)
{
	off_t offset = 0;
	while (offset < size) {
		const ssize_t copied = ::copy_file_range(from, &offset, to, nullptr, size_t(size - offset), 0);
		if (copied == 0)
			return 0;  // the file became shorter: what is left is what opens
		if (copied > 0)
			continue;
		if (errno == EINTR)
			continue;
		if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
			return write_error();
		// Between file systems that cannot copy in the kernel: by hand.
		std::vector<char> buffer(1 << 20);
		while (offset < size) {
			const ssize_t got = ::pread(from, buffer.data(), std::min(buffer.size(), size_t(size - offset)), offset);
			if (got == 0)
				return 0;
			if (got < 0 && errno == EINTR)
				continue;
			if (got < 0)
				return zerr_failed;
			for (ssize_t put = 0; put < got;) {
				const ssize_t wrote = ::write(to, buffer.data() + put, size_t(got - put));
				if (wrote < 0 && errno != EINTR)
					return write_error();
				put += std::max<ssize_t>(wrote, 0);
			}
			offset += got;
		}
	}
	return 0;
}

// Copies the open file into the folder under the name; the copy is then
// read-only, so that no program saves work into it, while its folder
// stays the user's to delete. 0 with *outPath, or the code.
int32_t copy_privately(int file, const std::string& name, const std::string& folder, std::string* outPath)
{
	struct stat info = {};
	if (::fstat(file, &info) != 0)
		return zerr_failed;
	const std::string path = folder + "/" + name;
	const int copy = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
	if (copy < 0)
		return write_error();
	int32_t err = copy_bytes(file, copy, info.st_size);
	if (err == 0 && ::fchmod(copy, S_IRUSR) != 0)
		err = zerr_failed;
	if (::close(copy) != 0 && err == 0)
		err = write_error();
	if (err != 0)
		return err;
	*outPath = path;
	return 0;
}

std::string name_of(const char* path)
{
	const char* slash = std::strrchr(path, '/');
	return slash != nullptr ? slash + 1 : path;
}

// One opening's copy: the file's name, its folder, the copy's path once
// made, and the result of making and checking it.
struct CopyOutcome {
	std::string name;
	std::string folder;
	std::string copy;
	int32_t result = 0;
};

void drop_copy(const CopyOutcome& outcome, int32_t err)
{
	std::error_code error;
	std::filesystem::remove_all(outcome.folder, error);
	zTrace::Default()->TraceNote("qoOpenCheckedFile: %s not opened (%d)\n", outcome.name.c_str(), err);
}

// On the main thread: the desktop opens a copy that passed (the program
// starts with the main thread's environment); one that did not goes with
// its folder. Then done hears the result.
void finish_opening(const CopyOutcome& outcome, const qoOpenDone& done)
{
	int32_t err = outcome.result;
	if (err == 0 && open_file_path(outcome.copy.c_str()) != 0)
		err = zerr_failed;
	if (err != 0)
		drop_copy(outcome, err);
	if (done)
		done(err);
}

// Copies the checked file (its descriptor, which this call closes) into
// its folder and checks the copy again, on a thread of its own: a film of
// some gigabytes takes seconds to copy. The rest is posted to the main
// thread.
void copy_and_check(int file, CopyOutcome outcome, const qoOpenDone& done)
{
	outcome.result = copy_privately(file, outcome.name, outcome.folder, &outcome.copy);
	::close(file);
	if (outcome.result == 0)
		outcome.result = check_types(outcome.copy, outcome.copy);
	if (!bGuiHooks::Current().PostToMainThread([outcome, done] { finish_opening(outcome, done); }))
		drop_copy(outcome, zerr_failed);
}

}  // namespace

int32_t qoCheckFileToOpen(const char* path)
{
	int file = -1;
	if (const int32_t err = open_plain_file(path, &file); err != 0)
		return err;
	// The contents are read through the descriptor, whatever the path
	// names by then.
	const int32_t err = check_types(path, "/proc/self/fd/" + std::to_string(file));
	::close(file);
	return err;
}

int32_t qoOpenCheckedFile(const char* path, qoOpenDone done)
{
	int file = -1;
	if (const int32_t err = open_plain_file(path, &file); err != 0)
		return err;
	if (const int32_t err = check_types(path, "/proc/self/fd/" + std::to_string(file)); err != 0) {
		::close(file);
		return err;
	}
	// The folder is made here: the environment that names it belongs to
	// the main thread.
	CopyOutcome outcome;
	outcome.name = name_of(path);
	outcome.folder = new_copy_folder();
	if (outcome.folder.empty()) {
		::close(file);
		return zerr_failed;
	}
	try {
		std::thread(copy_and_check, file, outcome, std::move(done)).detach();
	} catch (const std::system_error&) {
		::close(file);
		drop_copy(outcome, zerr_failed);
		return zerr_failed;
	}
	return 0;
}

void qoRemoveEndedCopies()
{
	const std::string folder = copies_folder();
	if (folder.empty())
		return;
	std::error_code error;
	std::vector<std::filesystem::path> ended;
	for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
		if (!maker_runs(entry->path().filename()))
			ended.push_back(entry->path());
	for (const std::filesystem::path& path : ended)
		std::filesystem::remove_all(path, error);
}
