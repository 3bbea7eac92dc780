#include "qoFileOpenCheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "eFileType.h"
#include "zErrors.h"

namespace {

// Types whose opening runs something: programs and libraries, desktop
// entries, and scripts (most scripts also descend from
// "application/x-executable", which catches those not named here).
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
};

bool refused(const std::string& type)
{
	for (const char* name : kRefusedTypes)
		if (type == name)
			return true;
	return false;
}

// What a media asset can be, by the file's own type: pictures, sound,
// film and PDF pages.
constexpr const char* kMediaFamilies[] = {"image/", "audio/", "video/"};
constexpr const char* kMediaTypes[] = {"application/pdf", "application/ogg", "application/mxf"};
// The studio's documents are XML files under their own extensions, which
// the desktop's type database does not know.
constexpr const char* kDocumentExtensions[] = {".kbrt", ".hqtz"};
constexpr const char* kDocumentTypes[] = {"application/xml", "text/xml"};

bool ends_with(const std::string& text, const char* end)
{
	const size_t length = std::strlen(end);
	return text.size() >= length && text.compare(text.size() - length, length, end) == 0;
}

bool is_studio_document(const char* path, const std::string& type)
{
	const std::string name(path);
	for (const char* extension : kDocumentExtensions)
		if (ends_with(name, extension))
			return std::find(std::begin(kDocumentTypes), std::end(kDocumentTypes), type) != std::end(kDocumentTypes);
	return false;
}

bool allowed(const char* path, const std::string& type)
{
	for (const char* family : kMediaFamilies)
		if (type.compare(0, std::strlen(family), family) == 0)
			return true;
	for (const char* name : kMediaTypes)
		if (type == name)
			return true;
	return is_studio_document(path, type);
}

}  // namespace

int32_t qoCheckFileToOpen(const char* path)
{
	if (path == nullptr || path[0] == '\0')
		return zerr_bad_argument;
	struct stat info = {};
	if (::stat(path, &info) != 0)
		return zerr_not_found;
	if (!S_ISREG(info.st_mode) || (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
		return kErrOpenRefused;
	std::vector<std::string> types;
	if (!eFileType::MimeTypes(path, &types))
		return zerr_unavailable;
	// A judge that names no type leaves nothing to allow.
	if (types.empty() || !allowed(path, types.front()))
		return kErrOpenRefused;
	for (const std::string& type : types)
		if (refused(type))
			return kErrOpenRefused;
	return 0;
}
