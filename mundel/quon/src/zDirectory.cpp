/*
 * Adds existence checks, creation on demand and lookup by index on top of the platform's
 * zDirectory, which Factory supplies.
 */
#include "zDirectory.h"

#include <memory>

#include "zErrors.h"

bool zDirectory::Exists(const char* path)
{
	if (path == nullptr || *path == '\0')
		return false;
	std::unique_ptr<zDirectory> lister(Factory());
	// Existing here means it can be opened, so an unreadable directory gives false.
	return lister != nullptr && lister->Open(path) == 0;
}

int32_t zDirectory::MakeSureExists(const char* path)
{
	std::unique_ptr<zDirectory> lister(Factory());
	if (lister == nullptr)
		return zerr_failed;
	if (lister->Open(path) == 0)
		return 0;
	if (int32_t err = lister->Create(path); err < 0)
		return err;
	return lister->Open(path);
}

int32_t zDirectory::EntryForIndex(int32_t index, zString* name, bool fullPath, uint32_t skipFlags)
{
	zString entry;
	uint32_t flags = 0;
	int32_t counted = 0;
	while (GetNextFile(&entry, &flags, fullPath) == 0) {
		if ((flags & skipFlags) != 0)
			continue;
		// Skipped entries don't count: with directories skipped, index 1 is the second other
		// entry. Counting starts where the listing currently stands.
		if (counted++ == index) {
			if (name != nullptr)
				*name = entry;
			return 0;
		}
	}
	return zerr_failed;
}
