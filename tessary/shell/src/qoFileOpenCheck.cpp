#include "qoFileOpenCheck.h"

#include <fcntl.h>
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
#include <vector>

#include "eFileType.h"
#include "qoLaunch.h"
#include "zErrors.h"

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

// Judges the type by the name at namePath and the type by the contents
// at contentsPath (which need not carry that name).
int32_t check_types(const std::string& namePath, const std::string& contentsPath)
{
	std::vector<std::string> byName;
	std::vector<std::string> byContents;
	if (!eFileType::MimeTypes(namePath.c_str(), eFileType::Basis::kName, &byName)
		|| !eFileType::MimeTypes(contentsPath.c_str(), eFileType::Basis::kContents, &byContents))
		return zerr_unavailable;
	// A judge that names no type leaves nothing to allow.
	if (byName.empty() || byContents.empty())
		return kErrOpenRefused;
	const bool allowed = is_studio_document(namePath)
		? std::find(std::begin(kDocumentTypes), std::end(kDocumentTypes), byContents.front()) != std::end(kDocumentTypes)
		: is_media_type(byName.front()) && is_media_type(byContents.front());
	if (!allowed || std::any_of(byName.begin(), byName.end(), refused)
		|| std::any_of(byContents.begin(), byContents.end(), refused))
		return kErrOpenRefused;
	return 0;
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

// The folder of the copies, made when missing: a folder of this user's
// own that only this user may enter, emptied and left writable for the
// next copy. "" when it cannot be had.
std::string empty_private_folder()
{
	namespace fs = std::filesystem;
	const std::string cache = cache_home();
	if (cache.empty())
		return std::string();
	const std::string folder = cache + "/vantrel/opened";
	std::error_code error;
	fs::create_directories(folder, error);
	struct stat info = {};
	if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()
		|| ::chmod(folder.c_str(), S_IRWXU) != 0)
		return std::string();
	for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
		fs::remove_all(entry->path(), error);
	return error ? std::string() : folder;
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

// Copies the open file into the private folder under the name; the copy
// and the folder are then read-only. 0 with *outPath, or the code.
int32_t copy_privately(int file, const std::string& name, std::string* outPath)
{
	const std::string folder = empty_private_folder();
	if (folder.empty())
		return zerr_failed;
	struct stat info = {};
	if (::fstat(file, &info) != 0)
		return zerr_failed;
	const std::string path = folder + "/" + name;
	const int copy = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
	if (copy < 0)
		return zerr_failed;
	int32_t err = copy_bytes(file, copy, info.st_size);
	if (err == 0 && ::fchmod(copy, S_IRUSR) != 0)
		err = zerr_failed;
	if (::close(copy) != 0 && err == 0)
		err = write_error();
	if (err != 0) {
		::unlink(path.c_str());
		return err;
	}
	if (::chmod(folder.c_str(), S_IRUSR | S_IXUSR) != 0)
		return zerr_failed;
	*outPath = path;
	return 0;
}

std::string name_of(const char* path)
{
	const char* slash = std::strrchr(path, '/');
	return slash != nullptr ? slash + 1 : path;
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

int32_t qoOpenCheckedFile(const char* path)
{
	int file = -1;
	if (const int32_t err = open_plain_file(path, &file); err != 0)
		return err;
	std::string copy;
	const int32_t copied = copy_privately(file, name_of(path), &copy);
	::close(file);
	if (copied != 0)
		return copied;
	if (const int32_t err = check_types(copy, copy); err != 0)
		return err;
	return open_file_path(copy.c_str()) == 0 ? 0 : zerr_failed;
}
