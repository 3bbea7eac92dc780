/*
 * Shares loaded scenes by asset ID and counts their uses. GetScene looks in the cache first; a
 * miss goes to load_scene, which lets one load run at a time under fLoadLock and holds fLock only
 * to look up and to insert. Where both locks are held, fLoadLock is taken first. A successful
 * GetScene must be matched by one ReleaseScene, as CopyScene and FindObject do themselves.
 */
#include "roSceneCache.h"

#include "soScene.h"
#include "soSceneTypes.h"
#include "zErrors.h"
#include "zTime.h"

namespace {

// The cache's lock, held for writing for one operation.
class write_hold {
public:
	explicit write_hold(zCriticalRW& lock) : fLock(lock) { fLock.LockWrite(); }
	~write_hold() { fLock.UnlockWrite(); }
	write_hold(const write_hold&) = delete;
	write_hold& operator=(const write_hold&) = delete;

private:
	zCriticalRW& fLock;
};

}  // namespace

roSceneCache::roSceneCache(int32_t reuseThreshold, roMicroClock clock)
	: fReuseThreshold(reuseThreshold), fClock(clock)
{
}

roSceneCache::~roSceneCache() = default;

int64_t roSceneCache::now() const
{
	return fClock != nullptr ? fClock() : zTime::MicroNow();
}

int32_t roSceneCache::LoadScene(int32_t, soScene** out)
{
	if (out != nullptr)
		*out = nullptr;
	return zerr_not_implemented;
}

roSceneCache::Entry* roSceneCache::find_locked(int32_t assetId)
{
	for (const std::unique_ptr<Entry>& entry : fEntries) {
		if (entry->assetId == assetId)
			return entry.get();
	}
	return nullptr;
}

// An idle entry is one nobody holds and nobody used in the last ten
// seconds; only a cache at its threshold gives one up.
roSceneCache::Entry* roSceneCache::add_entry_locked(int32_t assetId, soScene* scene)
{
	// The threshold is no hard limit: with a threshold of 2 and both entries in use, a third is
	// still appended.
	if (int32_t(fEntries.size()) >= fReuseThreshold) {
		const int64_t time = now();
		for (const std::unique_ptr<Entry>& entry : fEntries) {
			if (entry->useCount == 0 && time - entry->lastUse > kIdleMicros) {
				entry->assetId = assetId;
				// This deletes the scene held before, which is why only an entry with no uses
				// qualifies. The count is still 0 here; the caller adds its own use.
				entry->scene.reset(scene);
				return entry.get();
			}
		}
	}
	fEntries.push_back(std::make_unique<Entry>());
	fEntries.back()->assetId = assetId;
	fEntries.back()->scene.reset(scene);
	return fEntries.back().get();
}

bool roSceneCache::take_cached(int32_t assetId, soScene** out)
{
	// A hit changes the count and the time of last use, so even a lookup needs the write lock.
	write_hold hold(fLock);
	Entry* entry = find_locked(assetId);
	if (entry == nullptr)
		return false;
	entry->useCount++;
	entry->lastUse = now();
	*out = entry->scene.get();
	return true;
}

int32_t roSceneCache::load_scene(int32_t assetId, soScene** out)
{
	std::lock_guard<std::mutex> loading(fLoadLock);
	// Another thread may have loaded the scene while this one waited.
	if (take_cached(assetId, out))
		return 0;
	soScene* loaded = nullptr;
	// A scene left behind by a failed load is deleted here, and success without a scene becomes
	// kErrNoScene.
	if (int32_t err = LoadScene(assetId, &loaded); err != 0 || loaded == nullptr) {
		delete loaded;
		return err != 0 ? err : kErrNoScene;
	}
	// fLoadLock is still held, so no other load can have added this ID since the second lookup.
	write_hold hold(fLock);
	Entry* entry = add_entry_locked(assetId, loaded);
	entry->useCount++;
	entry->lastUse = now();
	*out = entry->scene.get();
	return 0;
}

int32_t roSceneCache::GetScene(int32_t assetId, soScene** out)
{
	if (out == nullptr)
		return zerr_bad_argument;
	*out = nullptr;
	if (take_cached(assetId, out))
		return 0;
	return load_scene(assetId, out);
}

int32_t roSceneCache::ReleaseScene(int32_t assetId)
{
	write_hold hold(fLock);
	Entry* entry = find_locked(assetId);
	if (entry == nullptr)
		return kErrNotCached;
	// A surplus release leaves the count at 0 and still succeeds. lastUse stays as it was, so idle
	// time runs from the last get.
	if (entry->useCount > 0)
		entry->useCount--;
	return 0;
}

// The use held keeps the entry while the scene is read outside the lock;
// a cached scene is only ever read.
int32_t roSceneCache::CopyScene(int32_t assetId, soScene** out)
{
	if (out == nullptr)
		return zerr_bad_argument;
	soScene* cached = nullptr;
	if (int32_t err = GetScene(assetId, &cached); err != 0)
		return err;
	soScene* copy = NewScene();
	if (copy != nullptr)
		copy->Assign(*cached);
	// Released before the copy is checked, so running out of memory does not leave the entry in
	// use.
	ReleaseScene(assetId);
	if (copy == nullptr)
		return zerr_no_memory;
	*out = copy;
	return 0;
}

int32_t roSceneCache::FindObject(int32_t assetId, int32_t inputIndex, soObjectTransform* out)
{
	if (out == nullptr)
		return zerr_bad_argument;
	soScene* scene = nullptr;
	if (int32_t err = GetScene(assetId, &scene); err != 0)
		return err;
	int32_t result = kErrNoObject;
	for (int32_t i = 0; i < scene->ObjectCount(); i++) {
		soObjectTransform transform;
		soObjectInfo info;
		// The first object with this input index wins; without one, out is left untouched.
		if (scene->Object(i, 0, false, &transform, &info, nullptr) == 0 && info.inputIndex == inputIndex) {
			*out = transform;
			result = 0;
			break;
		}
	}
	ReleaseScene(assetId);
	return result;
}

int32_t roSceneCache::EntryCount()
{
	write_hold hold(fLock);
	return int32_t(fEntries.size());
}

int32_t roSceneCache::UseCount(int32_t assetId)
{
	write_hold hold(fLock);
	const Entry* entry = find_locked(assetId);
	// -1 tells an uncached scene from a cached one with no uses.
	return entry != nullptr ? entry->useCount : -1;
}
