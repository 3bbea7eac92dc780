#pragma once
#include <cstdint>

#include "eResources.h"

class zFSPath;
class zRecord;

// Preference records as XML files in the preferences folder of a domain:
// the record tree with variables as attributes, tab-indented, "\n" line
// ends, no header and no text. A file whose name holds the maker's
// reverse-domain prefix lies in the preferences folder itself, any other
// in the maker's sub-folder, made on the first save. A group is a direct
// child of the root, known by its XML tag.
//
// Static calls without a lock: callers save and load one file from one
// thread at a time.
class ePrefs {
public:
	static const char* const kMakerPrefix;  // build setting
	static const char* const kMakerFolder;  // build setting

	// Writes the record as the named file, replacing it whole: a failed
	// save leaves the old file as it was. 0 or the error; a name that is
	// empty or holds a "/" is refused.
	static int32_t SavePrefs(e_domain domain, const zRecord& record, const char* fileName);
	// Reads the named file into the record, which holds the file's tree
	// after 0. -1 for an empty name (the record untouched); on any other
	// failure the record is empty, never partly read.
	static int32_t LoadPrefs(e_domain domain, zRecord& record, const char* fileName);

	// Puts a full copy of the group under the root with the tag: over the
	// first direct child of that tag, else appended.
	static void SetGroup(zRecord& root, const char* tag, const zRecord& group);
	// Copies the first direct child of the tag into out: 0; else empties
	// out: -1.
	static int32_t GetGroup(zRecord& root, const char* tag, zRecord& out);

private:
	static int32_t file_path(e_domain domain, const char* fileName, zFSPath* out);
	static zRecord* find_group(zRecord& root, const char* tag);
};
