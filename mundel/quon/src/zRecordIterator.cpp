/*
 * Walks a record's children, fetching the following list node before handing out the current one,
 * so removing the current child leaves the walk intact.
 */
#include "zRecordIterator.h"

#include "zRecord.h"

zRecordIterator::zRecordIterator(zRecord* parent)
	: fParent(parent), fNext(parent != nullptr ? parent->Children().First() : nullptr)
{
}

zRecord* zRecordIterator::Next()
{
	fCurrent = fNext != nullptr ? fNext->Value() : nullptr;
	if (fNext != nullptr)
		fNext = fNext->Next();
	return fCurrent;
}

zRecord* zRecordIterator::RmCurrent()
{
	if (fCurrent == nullptr)
		return nullptr;
	zRecord* removed = fParent->RemoveChildPtr(fCurrent);
	fCurrent = nullptr;
	return removed;
}
