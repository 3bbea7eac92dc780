/*
 * Scope guards: the constructor takes the table's lock and the destructor releases it, so early
 * returns release it too. The table must outlive its guard, and guards cannot be copied.
 */
#pragma once
#include "zTable.h"

// Hold a table's write or read lock for a scope.
class bWriteLock {
public:
	explicit bWriteLock(zTable* table) : fTable(table) { fTable->LockWrite(); }
	~bWriteLock() { fTable->UnlockWrite(); }
	bWriteLock(const bWriteLock&) = delete;
	bWriteLock& operator=(const bWriteLock&) = delete;

private:
	zTable* fTable;
};

class bReadLock {
public:
	explicit bReadLock(zTable* table) : fTable(table) { fTable->LockRead(); }
	~bReadLock() { fTable->UnlockRead(); }
	bReadLock(const bReadLock&) = delete;
	bReadLock& operator=(const bReadLock&) = delete;

private:
	zTable* fTable;
};
