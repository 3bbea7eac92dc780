#pragma once
#include "zList.h"

class zRecord;

// Walks a record's children in order and survives removing the current
// one: RmCurrent detaches it and the walk goes on with the child after it.
// Nothing else may add or remove the record's children during the walk.
// One thread at a time, as the record.
class zRecordIterator {
public:
	explicit zRecordIterator(zRecord* parent);

	zRecord* Next();  // the next child, null after the last
	zRecord* Current() const { return fCurrent; }
	// Detaches the current child and hands it to the caller (who deletes
	// it); null when there is none.
	zRecord* RmCurrent();

private:
	zRecord* fParent;
	const zList<zRecord*>::Entry* fNext;  // the entry Next returns
	zRecord* fCurrent = nullptr;
};
