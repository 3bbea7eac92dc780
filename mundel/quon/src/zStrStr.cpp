/*
 * Maps strings to strings in a zBonsai tree ordered by key, with one lock around additions,
 * lookups and printing. The map owns heap copies of keys and values, made in Add and freed by the
 * destructor.
 */
#include "zStrStr.h"

#include <cstdlib>
#include <cstring>

#include "zBonsai.h"
#include "zCritical.h"

int32_t zStrStr_zOki::Compare(const void* a, const void* b, int32_t)
{
	return std::strcmp(static_cast<const Entry*>(a)->key, static_cast<const Entry*>(b)->key);
}

int32_t zStrStr_zOki::DeleteStringCallback(void* entry, void*)
{
	auto* pair = static_cast<Entry*>(entry);
	std::free(pair->key);
	std::free(pair->value);
	return 0;
}

zStrStr::zStrStr() : fTree(new zBonsai(new zStrStr_zOki, 32)), fLock(zCritical::Factory(1))
{
}

zStrStr::~zStrStr()
{
	// The strings must be freed while the tree can still be walked, hence before it is deleted.
	fTree->InOrderWalk(zStrStr_zOki::DeleteStringCallback, nullptr);
	delete fTree;
	delete fLock;
}

int32_t zStrStr::Add(const char* key, const char* value)
{
	if (key == nullptr || value == nullptr)
		return -1;
	// Copies are made before the lock is taken to keep the hold short. If the tree refuses the
	// entry, they are freed below.
	zStrStr_zOki::Entry entry{strdup(key), strdup(value)};
	int32_t result;
	{
		zCriticalLocker lock(fLock);
		result = fTree->Add(&entry, false);
	}
	if (result < 0)
		zStrStr_zOki::DeleteStringCallback(&entry, nullptr);
	return result;
}

const char* zStrStr::Lookup(const char* key, const char* defaultValue)
{
	if (key == nullptr)
		return defaultValue;
	// The probe borrows the caller's key for comparing and must not be freed. The pointer returned
	// is the stored value, not a copy, so callers must not free it.
	zStrStr_zOki::Entry probe{const_cast<char*>(key), nullptr};
	zStrStr_zOki::Entry found{};
	zCriticalLocker lock(fLock);
	if (fTree->Find(&probe, &found, nullptr, kOkiWholeKey) < 0)
		return defaultValue;
	return found.value;
}

void zStrStr::DEBUG_Print()
{
	zCriticalLocker lock(fLock);
	fTree->Print();
}
