#include "roRendererCache.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "roErrors.h"
#include "roRenderer.h"
#include "zBonsai.h"
#include "zCriticalRW.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zTable.h"
#include "zTime.h"

// The renderer is held by one reference of the cache. The time of last use
// is atomic: Find writes it under the read lock while a purge may read it.
struct roRendererCache::Entry {
	roRenderer* renderer;
	int32_t ownerID;
	std::atomic<int64_t> lastUse;
	bool active;  // woken on entry, put to sleep on release
};

namespace {

using IndexEntry = zOkiEntry<roRendererCache::Entry*, int32_t>;

IndexEntry key_of(int32_t sourceID)
{
	return IndexEntry{sourceID, nullptr};
}

int32_t collect_entry(void* entry, void* context)
{
	IndexEntry item;
	std::memcpy(&item, entry, sizeof(item));
	static_cast<std::vector<IndexEntry>*>(context)->push_back(item);
	return 0;
}

}  // namespace

roRendererCache::roRendererCache()
	: fIndex(new zBonsai(new roRendererCache_zOki, 32)), fLock(new zCriticalRW), fClock(zTime::MicroNow)
{
}

roRendererCache::~roRendererCache()
{
	delete fIndex;
	delete fLock;
}

bool roRendererCache::Find(int32_t sourceID, roRenderer** outRenderer, int64_t usedMicros)
{
	if (outRenderer != nullptr)
		*outRenderer = nullptr;
	zAutoCriticalRead lock(fLock);
	IndexEntry key = key_of(sourceID);
	IndexEntry found;
	if (fIndex->Find(&key, &found, nullptr, kOkiWholeKey) != 0)
		return false;
	// Written while the read lock keeps the entry alive: a concurrent
	// Remove or purge cannot free it under this store.
	found.value->lastUse.store(usedMicros, std::memory_order_relaxed);
	if (outRenderer != nullptr)
		*outRenderer = found.value->renderer;
	return true;
}

bool roRendererCache::Keep(int32_t sourceID, Kept* outKept, uint64_t* outSerial)
{
	zAutoCriticalRead lock(fLock);
	*outSerial = fSerial.load(std::memory_order_relaxed);
	IndexEntry key = key_of(sourceID);
	IndexEntry found;
	if (fIndex->Find(&key, &found, nullptr, kOkiWholeKey) != 0)
		return false;
	*outKept = Kept{sourceID, found.value->renderer, found.value};
	return true;
}

// Under the read lock no entry goes, and every change of the entries
// changes the serial under the write lock: an unchanged serial means
// every kept entry is still there.
void roRendererCache::MarkUsed(const Kept* kept, int32_t count, uint64_t serial, int64_t usedMicros)
{
	zAutoCriticalRead lock(fLock);
	const bool unchanged = fSerial.load(std::memory_order_relaxed) == serial;
	for (int32_t i = 0; i < count; i++) {
		Entry* entry = kept[i].entry;
		if (!unchanged) {
			IndexEntry key = key_of(kept[i].sourceID);
			IndexEntry found;
			entry = fIndex->Find(&key, &found, nullptr, kOkiWholeKey) == 0 ? found.value : nullptr;
		}
		if (entry != nullptr)
			entry->lastUse.store(usedMicros, std::memory_order_relaxed);
	}
}

int32_t roRendererCache::FindForMediaType(int32_t, roRenderer** outRenderer, uint32_t)
{
	if (outRenderer != nullptr)
		*outRenderer = nullptr;
	return zerr_not_implemented;
}

int32_t roRendererCache::Add(roRenderer* renderer, int32_t sourceID, int32_t ownerID, bool active)
{
	if (renderer == nullptr)
		return zerr_bad_argument;
	if (sourceID == 0) {
		renderer->Release();
		return zerr_bad_argument;
	}
	auto entry = std::make_unique<Entry>();
	entry->renderer = renderer;
	entry->ownerID = ownerID;
	entry->lastUse.store(fClock(), std::memory_order_relaxed);
	entry->active = active;
	IndexEntry item{sourceID, entry.get()};
	bool added;
	{
		zAutoCriticalWrite lock(fLock);
		added = fIndex->Add(&item, false) == 0;
		if (added)
			fSerial.fetch_add(1, std::memory_order_release);
		// Once the lock goes another thread may Remove the entry: the
		// renderer is held for the Wake below.
		if (added && active)
			renderer->AddRef();
	}
	if (!added) {
		renderer->Release();
		return roerr_already_cached;
	}
	entry.release();
	if (active) {
		renderer->Wake();
		renderer->Release();
	}
	return 0;
}

roRenderer* roRendererCache::Remove(int32_t sourceID)
{
	IndexEntry key = key_of(sourceID);
	IndexEntry found;
	{
		zAutoCriticalWrite lock(fLock);
		if (fIndex->Delete(&key, &found, nullptr, kOkiWholeKey) != 0)
			return nullptr;
		fSerial.fetch_add(1, std::memory_order_release);
	}
	roRenderer* renderer = found.value->renderer;
	renderer->AddRef();
	release_entry(found.value);
	return renderer;
}

void roRendererCache::Clear()
{
	std::vector<IndexEntry> entries;
	{
		zAutoCriticalWrite lock(fLock);
		fIndex->InOrderWalk(collect_entry, &entries);
		fIndex->DeleteAll();
		fSerial.fetch_add(1, std::memory_order_release);
	}
	for (const IndexEntry& item : entries)
		release_entry(item.value);
}

bool roRendererCache::GetEntry(int32_t index, roRenderer** outRenderer, int32_t* outSourceID,
	int32_t* outOwnerID)
{
	if (outRenderer != nullptr)
		*outRenderer = nullptr;
	zAutoCriticalRead lock(fLock);
	IndexEntry found;
	if (fIndex->EntryByIndex(index, &found, nullptr) != 0)
		return false;
	if (outRenderer != nullptr)
		*outRenderer = found.value->renderer;
	if (outSourceID != nullptr)
		*outSourceID = found.key;
	if (outOwnerID != nullptr)
		*outOwnerID = found.value->ownerID;
	return true;
}

// The entries are read under the lock: once it goes, a Remove on another
// thread may free them.
std::vector<roRendererCache::Listed> roRendererCache::List()
{
	std::vector<IndexEntry> entries;
	std::vector<Listed> listed;
	zAutoCriticalRead lock(fLock);
	fIndex->InOrderWalk(collect_entry, &entries);
	listed.reserve(entries.size());
	for (const IndexEntry& item : entries)
		listed.push_back({item.value->renderer, item.key, item.value->ownerID});
	return listed;
}

std::vector<roRenderer*> roRendererCache::hold_all()
{
	std::vector<IndexEntry> entries;
	std::vector<roRenderer*> renderers;
	zAutoCriticalRead lock(fLock);
	fIndex->InOrderWalk(collect_entry, &entries);
	renderers.reserve(entries.size());
	for (const IndexEntry& item : entries) {
		item.value->renderer->AddRef();
		renderers.push_back(item.value->renderer);
	}
	return renderers;
}

void roRendererCache::AttachBufferGroup(roBufferGroup* group, zRecord* result)
{
	for (roRenderer* renderer : hold_all()) {
		int32_t err = renderer->SetBufferGroup(group);
		if (err != 0 && result != nullptr) {
			auto child = std::make_unique<zRecord>();
			renderer->Describe(child.get(), 0);
			child->SetInt32("error", err);
			result->AddChild(child.release());
		}
		renderer->Release();
	}
}

void roRendererCache::StopAll()
{
	for (roRenderer* renderer : hold_all()) {
		renderer->Stop();
		renderer->Release();
	}
}

void roRendererCache::ForEachNotify(void* target)
{
	for (roRenderer* renderer : hold_all()) {
		renderer->ReleaseTargetResources(target);
		renderer->Release();
	}
}

int32_t roRendererCache::PurgeOlderThan(int64_t cutoffMicros, zTable* theater)
{
	std::vector<IndexEntry> stale;
	{
		zAutoCriticalWrite lock(fLock);
		std::vector<IndexEntry> entries;
		fIndex->InOrderWalk(collect_entry, &entries);
		for (const IndexEntry& item : entries) {
			if (item.value->lastUse.load(std::memory_order_relaxed) < cutoffMicros) {
				IndexEntry key = key_of(item.key);
				fIndex->Delete(&key, nullptr, nullptr, kOkiWholeKey);
				stale.push_back(item);
			}
		}
		if (!stale.empty())
			fSerial.fetch_add(1, std::memory_order_release);
	}
	if (stale.empty())
		return 0;
	// A program that found one of these renderers holds the theater's
	// read lock until its pass ends; the write lock waits for that.
	if (theater != nullptr)
		theater->LockWrite();
	for (const IndexEntry& item : stale)
		release_entry(item.value);
	if (theater != nullptr)
		theater->UnlockWrite();
	return static_cast<int32_t>(stale.size());
}

int32_t roRendererCache::Count()
{
	zAutoCriticalRead lock(fLock);
	return static_cast<int32_t>(fIndex->Count());
}

void roRendererCache::release_entry(Entry* entry)
{
	if (entry->active)
		entry->renderer->Sleep();
	entry->renderer->Release();
	delete entry;
}
