/*
 * Counts references to a picture and deletes itself at the last Release, along with the picture
 * unless fNotOwner is set. Lock returns the picture with the lock held until Unlock.
 */
#include "qoPictureRef.h"

#include "clPicture.h"

qoPictureRef::qoPictureRef(clPicture* picture) : fPicture(picture) {}

qoPictureRef::~qoPictureRef()
{
	if (!fNotOwner.load(std::memory_order_acquire))
		delete fPicture;
}

int32_t qoPictureRef::Retain() { return fCount.fetch_add(1, std::memory_order_acq_rel) + 1; }

int32_t qoPictureRef::Release()
{
	const int32_t left = fCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
	if (left == 0)
		delete this;
	return left;
}

clPicture* qoPictureRef::Lock()
{
	fLock.lock();
	return fPicture;
}

void qoPictureRef::Unlock() { fLock.unlock(); }
