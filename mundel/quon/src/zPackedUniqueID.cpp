/*
 * Lends out small integer IDs, the lowest free one first, and takes them back for reuse. fUsed has
 * a flag per ID and fInUse counts those set; the borrowing, returning and counting calls hold
 * fLock.
 */
#include "zPackedUniqueID.h"

#include <cstddef>

#include "zCritical.h"

zPackedUniqueID::zPackedUniqueID(int32_t growStep)
	: fGrowStep(growStep < 1 ? 1 : growStep),
	  fUsed(static_cast<size_t>(fGrowStep), 0),
	  fLock(zCritical::Factory(1))
{
}

zPackedUniqueID::~zPackedUniqueID()
{
	delete fLock;
}

int32_t zPackedUniqueID::find_and_use()
{
	for (size_t i = 0; i < fUsed.size(); i++) {
		if (fUsed[i] == 0) {
			fUsed[i] = 1;
			fInUse++;
			return static_cast<int32_t>(i);
		}
	}
	return -1;
}

int32_t zPackedUniqueID::BorrowID()
{
	zCriticalLocker lock(fLock);
	int32_t id = find_and_use();
	if (id < 0) {
		// With a step of 4 and IDs 0 to 3 lent, the new ID is 4 and fUsed grows to 8.
		id = static_cast<int32_t>(fUsed.size());
		fUsed.resize(fUsed.size() + static_cast<size_t>(fGrowStep), 0);
		fUsed[static_cast<size_t>(id)] = 1;
		fInUse++;
	}
	return id;
}

void zPackedUniqueID::ReturnID(int32_t id)
{
	zCriticalLocker lock(fLock);
	// An ID out of range or already free is ignored, so fInUse is not lowered twice.
	if (id < 0 || static_cast<size_t>(id) >= fUsed.size() || fUsed[static_cast<size_t>(id)] == 0)
		return;
	fUsed[static_cast<size_t>(id)] = 0;
	fInUse--;
}

int32_t zPackedUniqueID::CurrentCount()
{
	zCriticalLocker lock(fLock);
	return fInUse;
}
