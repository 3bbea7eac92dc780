#pragma once
#include <cstring>

#include "eGridDataSource.h"
#include "zQuonStrings.h"
#include "zRecord.h"

// A grid data source read- or write-locked for the life of the scope.
class eGridReadLock {
public:
	explicit eGridReadLock(eGridDataSource* source) : fSource(source) { fSource->LockRead(); }
	~eGridReadLock() { fSource->UnlockRead(); }
	eGridReadLock(const eGridReadLock&) = delete;
	eGridReadLock& operator=(const eGridReadLock&) = delete;

private:
	eGridDataSource* fSource;
};

class eGridWriteLock {
public:
	explicit eGridWriteLock(eGridDataSource* source) : fSource(source) { fSource->LockWrite(); }
	~eGridWriteLock() { fSource->UnlockWrite(); }
	eGridWriteLock(const eGridWriteLock&) = delete;
	eGridWriteLock& operator=(const eGridWriteLock&) = delete;

private:
	eGridDataSource* fSource;
};

// A copy of the description's first child of that element name; null
// when it has none.
inline std::unique_ptr<zRecord> eCopyChildByTag(const zRecord& description, const char* tag)
{
	for (zRecord* child : description.Children())
		if (std::strcmp(child->AsCString(kVarXMLTag, ""), tag) == 0)
			return std::make_unique<zRecord>(*child);
	return nullptr;
}
