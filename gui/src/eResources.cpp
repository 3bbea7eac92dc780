/*
 * Finds an application's files and folders. Resource names pass through an optional alias table
 * read from the resource folder, then are tried inside that folder and finally as paths in their
 * own right. The user, log and data directories come from eUserFolders and are created when asked
 * for. SetBasePaths must run before resources are looked up, as an empty resource folder makes
 * each lookup fail.
 */
#include "eResources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "eRuk.h"
#include "eUserFolders.h"
#include "zDirectory.h"
#include "zFSPath.h"
#include "zRecord.h"
#include "zStrStr.h"
#include "zXML.h"

namespace {

constexpr const char* kAliasFile = "resources.xml";

bool exists(const char* path)
{
	struct stat info;
	return stat(path, &info) == 0;
}

bool is_file(const char* path)
{
	struct stat info;
	return stat(path, &info) == 0 && !S_ISDIR(info.st_mode);
}

// A name that, joined to a folder, stays inside it: relative, and no step
// goes up.
bool stays_inside(const char* name)
{
	if (name[0] == '/')
		return false;
	for (const char* step = name; *step != 0;) {
		const size_t length = std::strcspn(step, "/");
		// Only a step of exactly two dots is refused: "a/../b" fails, while "..a" passes.
		if (length == 2 && step[0] == '.' && step[1] == '.')
			return false;
		step += length;
		if (*step == '/')
			step++;
	}
	return true;
}

}  // namespace

eResources::eResources() : fApplicationName(program_invocation_short_name)
{
}

eResources::~eResources() = default;

int32_t eResources::SetBasePaths(const zString& resourceFolder, const zString& pluginFolder)
{
	fResourceFolder = resourceFolder;
	fPluginFolder = pluginFolder;
	// Needs fResourceFolder set above. The alias file is optional, so its result is not passed on.
	read_aliases();
	return 0;
}

void eResources::SetApplicationName(const char* name)
{
	fApplicationName = name;
}

// The new table replaces the old one only after a successful parse; on failure the earlier aliases
// stay in force.
int32_t eResources::read_aliases()
{
	zString path;
	if (GetResourcePath(kAliasFile, &path, false) != 0)
		return -1;
	zRecord root;
	if (zXML::ParseFile(zXML::kOptAttributes, &root, path) != 0)
		return -1;
	auto aliases = std::make_unique<zStrStr>();
	for (const zRecord* entry : root.Children()) {
		zVariable::TextBuffer nameBuffer;
		zVariable::TextBuffer fileBuffer;
		zVariable::TextBuffer folderBuffer;
		const char* name = entry->AsCString(kRukName, nullptr, &nameBuffer);
		const char* file = entry->AsCString("file", nullptr, &fileBuffer);
		const char* folder = entry->AsCString("directory", nullptr, &folderBuffer);
		if (name == nullptr || file == nullptr)
			continue;
		zString alias(file);
		// A directory of "img" and a file of "a.png" give "img/a.png".
		if (folder != nullptr)
			alias = zString(folder) + zString("/") + alias;
		aliases->Add(name, alias);
	}
	fAliases = std::move(aliases);
	return 0;
}

// An empty name means the folder itself. When nothing is found the result is -1, with *out left at
// the path inside the resource folder.
int32_t eResources::GetResourcePath(const char* name, zString* out, bool create)
{
	if (out == nullptr)
		return -1;
	*out = "";
	if (fResourceFolder.Length() == 0)
		return -1;
	if (name == nullptr || *name == 0) {
		*out = fResourceFolder;
		return 0;
	}
	// The name is its own default, so one without an alias passes unchanged.
	const char* aliased = fAliases != nullptr ? fAliases->Lookup(name, name) : name;
	zFSPath joined(fResourceFolder);
	joined.GoChild(aliased);
	*out = joined.String();
	if (exists(joined))
		return 0;
	// Here the name is taken as it stands, absolute or relative to the working directory, and a
	// folder does not count.
	if (is_file(aliased)) {
		*out = aliased;
		return 0;
	}
	if (create && stays_inside(aliased)) {
		// Without O_TRUNC a file that appeared meanwhile keeps its content, and O_NOFOLLOW refuses
		// a symbolic link as the last step. Missing parent folders are not made, so the open fails
		// then.
		const int fd = open(joined, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
		if (fd >= 0)
			close(fd);
		if (exists(joined))
			return 0;
	}
	return -1;
}

int32_t eResources::GetPluginPath(zString* out)
{
	if (out == nullptr)
		return -1;
	*out = fPluginFolder;
	return 0;
}

int32_t eResources::user_directory(const char* key, zFSPath& out)
{
	const std::string folder = eUserFolders::UserDirectory(key);
	// Set before the folders are made, so the caller has the path even when that fails.
	out = folder.c_str();
	return eUserFolders::MakeFolders(folder);
}

int32_t eResources::GetDocumentDirectory(zFSPath& out)
{
	return user_directory("DOCUMENTS", out);
}

int32_t eResources::GetMoviesDirectory(zFSPath& out)
{
	return user_directory("VIDEOS", out);
}

int32_t eResources::GetPicturesDirectory(zFSPath& out)
{
	return user_directory("PICTURES", out);
}

int32_t eResources::GetMusicDirectory(zFSPath& out)
{
	return user_directory("MUSIC", out);
}

int32_t eResources::GetDesktopDirectory(zFSPath& out)
{
	return user_directory("DESKTOP", out);
}

int32_t eResources::GetLogDirectory(zFSPath& out)
{
	const std::string folder = eUserFolders::StateHome() + "/" + fApplicationName.String() + "/logs";
	out = folder.c_str();
	return eUserFolders::MakeFolders(folder);
}

// The base folder is made before the subfolder. On failure out holds the path that was being
// tried; a null or empty subfolder means the base itself.
int32_t eResources::GetDataDirectory(zFSPath& out, e_domain domain, const char* subFolder)
{
	const std::string base = domain == kLocalDomain ? eUserFolders::SystemConfig() : eUserFolders::ConfigHome();
	out = base.c_str();
	if (base.empty() || zDirectory::MakeSureExists(out) != 0)
		return -1;
	if (subFolder != nullptr && *subFolder != 0) {
		out.GoChild(subFolder);
		if (zDirectory::MakeSureExists(out) != 0)
			return -1;
	}
	return 0;
}
