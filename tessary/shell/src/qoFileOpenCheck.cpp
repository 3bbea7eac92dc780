#include "qoFileOpenCheck.h"

#include <sys/stat.h>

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
	for (const std::string& type : types)
		if (refused(type))
			return kErrOpenRefused;
	return 0;
}
