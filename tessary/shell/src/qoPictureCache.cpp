/*
 * Keeps reference-counted picture handles in a tree sorted by a string ID. Lookups share the lock,
 * while Add and Remove take it alone. The tree holds one reference on each stored handle, and a
 * handle passed out by Add or Find carries another, which the receiver must release.
 */
#include "qoPictureCache.h"

#include <cstring>
#include <mutex>

#include "qoPictureRef.h"
#include "zBonsai.h"
#include "zOki.h"

namespace {

// {owned key, handle}: sized by the compiler, pointers being 8 bytes.
struct Entry {
	// Allocated with new[] by Add and freed by release_entry; the probe entries in Find and Remove
	// only borrow the caller's string.
	char* key;
	qoPictureRef* picture;
};

class PictureCacheKey final : public zOki {
public:
	int32_t Compare(const void* a, const void* b, int32_t) override
	{
		Entry left;
		Entry right;
		std::memcpy(&left, a, sizeof left);
		std::memcpy(&right, b, sizeof right);
		return std::strcmp(left.key != nullptr ? left.key : "", right.key != nullptr ? right.key : "");
	}
	bool IsStaticSize() override { return true; }
	uint16_t EntrySize(const void*) override { return sizeof(Entry); }
};

constexpr uint16_t kOrder = 32;

int32_t release_entry(void* entry, void*)
{
	Entry item;
	std::memcpy(&item, entry, sizeof item);
	delete[] item.key;
	item.picture->Release();
	return 0;
}

}  // namespace

qoPictureCache::qoPictureCache() : fTree(std::make_unique<zBonsai>(new PictureCacheKey, kOrder)) {}

qoPictureCache::~qoPictureCache()
{
	fTree->InOrderWalk(release_entry, nullptr);
	fTree->DeleteAll();
}

void qoPictureCache::Add(clPicture* picture, const char* uniqueID, qoPictureRef** out)
{
	if (picture == nullptr || uniqueID == nullptr)
		return;
	// The handle is made before the lock is taken. If the tree refuses the entry, key and handle
	// are given up below and out stays as it was.
	auto* handle = new qoPictureRef(picture);
	const size_t length = std::strlen(uniqueID);
	auto* key = new char[length + 1];
	std::memcpy(key, uniqueID, length + 1);
	const Entry entry{ key, handle };
	{
		std::unique_lock<std::shared_mutex> hold(fLock);
		if (fTree->Add(&entry, false) == 0) {
			if (out != nullptr) {
				handle->Retain();
				*out = handle;
			}
			return;
		}
	}
	delete[] key;
	handle->Release();
}

int32_t qoPictureCache::Find(const char* uniqueID, qoPictureRef** out)
{
	if (uniqueID == nullptr || out == nullptr)
		return -1;
	const Entry key{ const_cast<char*>(uniqueID), nullptr };
	Entry found{};
	std::shared_lock<std::shared_mutex> hold(fLock);
	if (fTree->Find(&key, &found, nullptr, kOkiWholeKey) != 0)
		return -1;
	// Retained while the lock is held, since a Remove in between could drop the tree's reference
	// and delete the handle.
	found.picture->Retain();
	*out = found.picture;
	return 0;
}

int32_t qoPictureCache::Remove(const char* uniqueID)
{
	if (uniqueID == nullptr)
		return -1;
	const Entry key{ const_cast<char*>(uniqueID), nullptr };
	Entry found{};
	{
		std::unique_lock<std::shared_mutex> hold(fLock);
		if (fTree->Delete(&key, &found, nullptr, kOkiWholeKey) != 0)
			return -1;
	}
	// Done after unlocking, so that deleting a picture doesn't hold up other threads.
	release_entry(&found, nullptr);
	return 0;
}
