#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

class clPicture;

// A counted handle on a picture that windows and the icon service share.
// Counted from 1; Retain and Release from any thread. The last Release
// deletes the picture, unless the handle was marked not owner (the fixed
// pictures of the icon service, which outlive every handle). The picture
// may be rendered into on the worker thread while a window holds the
// handle: whoever reads or writes its pixels holds Lock around it.
class qoPictureRef {
public:
	explicit qoPictureRef(clPicture* picture);  // takes the picture
	qoPictureRef(const qoPictureRef&) = delete;
	qoPictureRef& operator=(const qoPictureRef&) = delete;

	int32_t Retain();
	int32_t Release();  // the count left; the handle is gone at 0
	clPicture* Lock();  // recursive
	void Unlock();
	void MarkNotOwner() { fNotOwner.store(true, std::memory_order_release); }
	// The picture, for identity checks only: read its pixels under Lock.
	clPicture* Picture() const { return fPicture; }

private:
	~qoPictureRef();

	std::atomic<int32_t> fCount{1};
	clPicture* const fPicture;
	std::atomic<bool> fNotOwner{false};
	std::recursive_mutex fLock;
};
