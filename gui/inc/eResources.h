#pragma once
#include <cstdint>
#include <memory>

#include "zString.h"

class zFSPath;
class zStrStr;

// Which preferences folder: the local domain serves every user, any other
// value the current user.
enum e_domain : int32_t {
	kLocalDomain = 1,
	kUserDomain = 2,
};

// The application's resource and plug-in folders, resource names resolved
// to paths through the alias table "resources.xml" of the resource folder,
// and the user's standard folders.
//
// "resources.xml": a root element whose children each give one alias by
// name, file and an optional directory (the alias is directory/file); the
// first alias of a name stays.
//
// The folders are set once by main before the GUI runs; the other calls
// belong to the main thread.
class eResources {
public:
	eResources();
	virtual ~eResources();
	eResources(const eResources&) = delete;
	eResources& operator=(const eResources&) = delete;

	// Stores both folders and reads the alias table (missing or malformed:
	// no aliases). 0.
	int32_t SetBasePaths(const zString& resourceFolder, const zString& pluginFolder);
	// The application name under which GetLogDirectory keeps the logs;
	// the program's name until set.
	void SetApplicationName(const char* name);

	// The path of a resource: the resource folder for a null or empty
	// name; else the aliased name inside the resource folder when it
	// exists there (file or folder), else the aliased name as it stands
	// when that is an existing file. With create a missing file is made
	// empty inside the resource folder, but only for a name that stays
	// inside it (not absolute, no ".." step). 0, or -1 with the joined
	// path in out (-1 and "" without a resource folder).
	int32_t GetResourcePath(const char* name, zString* out, bool create);
	int32_t GetPluginPath(zString* out);  // 0; "" before SetBasePaths

	// The user's folders from $XDG_CONFIG_HOME/user-dirs.dirs (DOCUMENTS,
	// VIDEOS, PICTURES, MUSIC, DESKTOP; the home folder for a missing key),
	// and $XDG_STATE_HOME/<application>/logs; each made when missing.
	// 0, or -1 when it cannot be made.
	int32_t GetDocumentDirectory(zFSPath& out);
	int32_t GetMoviesDirectory(zFSPath& out);
	int32_t GetPicturesDirectory(zFSPath& out);
	int32_t GetMusicDirectory(zFSPath& out);
	int32_t GetDesktopDirectory(zFSPath& out);
	int32_t GetLogDirectory(zFSPath& out);
	// The preferences folder of the domain ($XDG_CONFIG_HOME for the
	// user, the first of $XDG_CONFIG_DIRS for the local domain), with the
	// sub-folder appended when given, made to exist (one level). 0 or -1.
	static int32_t GetDataDirectory(zFSPath& out, e_domain domain, const char* subFolder);

private:
	int32_t read_aliases();
	static int32_t user_directory(const char* key, zFSPath& out);

	std::unique_ptr<zStrStr> fAliases;  // null until "resources.xml" was read
	zString fResourceFolder;            // empty until set
	zString fPluginFolder;
	zString fApplicationName;
};
