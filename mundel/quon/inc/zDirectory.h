#pragma once
#include <cstdint>

#include "zString.h"

// Lists, creates and removes directories. Made by Factory (the POSIX
// lister); the caller deletes it. A lister walks one open directory at a
// time and belongs to one thread; the statics are safe from any thread.
class zDirectory {
public:
	static constexpr uint32_t kIsDirectory = 1;  // GetNextFile flag

	static zDirectory* Factory();  // null only when memory ran out
	// False for a null or empty path; else whether it opens as a directory.
	static bool Exists(const char* path);
	// Creates the directory (one level) unless it already opens; 0 when it
	// opens in the end, else -1.
	static int32_t MakeSureExists(const char* path);

	zDirectory() = default;
	zDirectory(const zDirectory&) = delete;
	zDirectory& operator=(const zDirectory&) = delete;
	virtual ~zDirectory() = default;

	virtual int32_t Create(const char* path) = 0;  // mode 0777 before the umask; 0 or -1
	virtual int32_t Delete(const char* path) = 0;  // an empty directory; 0 or -1
	virtual int32_t Open(const char* path) = 0;    // 0 or -1
	virtual int32_t Restart() = 0;                 // opens the same path again
	// The next entry, "." and ".." included, in the system's order: its
	// name (with the opened path in front when fullPath) and its flags.
	// -1 when no entry is left.
	virtual int32_t GetNextFile(zString* name, uint32_t* flags, bool fullPath) = 0;
	virtual int32_t Close() = 0;

	// From the current position, the entry at the 0-based index among
	// those whose flags share no bit with skipFlags; -1 when the listing
	// ends first.
	int32_t EntryForIndex(int32_t index, zString* name, bool fullPath, uint32_t skipFlags);
};
