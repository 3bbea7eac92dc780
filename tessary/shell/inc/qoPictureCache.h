#pragma once
#include <cstdint>
#include <memory>
#include <shared_mutex>

class clPicture;
class qoPictureRef;
class zBonsai;

// The icon pictures of a document, one per asset unique id. The cache
// holds one reference to each handle; every handle it gives out carries
// one more, which the receiver releases. Safe from any thread.
class qoPictureCache {
public:
	qoPictureCache();
	~qoPictureCache();  // releases every handle in key order
	qoPictureCache(const qoPictureCache&) = delete;
	qoPictureCache& operator=(const qoPictureCache&) = delete;

	// Takes the picture into a new handle. When the id is present already
	// the first picture stays: the new handle (and picture) is released
	// and out is left alone. Nothing when either is null.
	void Add(clPicture* picture, const char* uniqueID, qoPictureRef** out);
	// 0 with a handle, -1 without key, entry or out.
	int32_t Find(const char* uniqueID, qoPictureRef** out);
	// 0 when an entry went.
	int32_t Remove(const char* uniqueID);

private:
	std::shared_mutex fLock;
	std::unique_ptr<zBonsai> fTree;  // guarded by fLock
};
