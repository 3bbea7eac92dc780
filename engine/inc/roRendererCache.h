#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "roClock.h"
#include "zOki.h"

class roBufferGroup;
class roRenderer;
class zBonsai;
class zCriticalRW;
class zRecord;
class zTable;

// Keeps renderers alive between frames, keyed by the source ID of the
// stream they play. Each Find refreshes an entry's time of last use; the
// purge timer removes entries nobody used for a while.
//
// A renderer handed out by Find carries no reference of its own. It stays
// valid while the caller holds the theater's read lock: entries are only
// freed by PurgeOlderThan under the theater's write lock, by Remove (which
// hands the caller a reference) or by Clear (the owner's teardown). The
// theater's lock is taken before the cache's, never the other way.
//
// Every method is safe from any thread. No renderer is called while the
// cache's lock is held.
class roRendererCache {
public:
	struct Entry;

	roRendererCache();
	virtual ~roRendererCache();  // the owner clears the entries first
	roRendererCache(const roRendererCache&) = delete;
	roRendererCache& operator=(const roRendererCache&) = delete;

	// The renderer under the source ID, without a reference, with its
	// time of last use set to usedMicros (of the cache's clock); false
	// (and null) when there is none. A render pass looking up all its
	// sources reads the clock once for them (Now). A subclass that finds
	// renderers elsewhere files each with Add, so that Serial tells of it.
	virtual bool Find(int32_t sourceID, roRenderer** outRenderer, int64_t usedMicros);
	// Changes whenever an entry comes or goes (Add, Remove, Clear, a
	// purge). What Find answered stays the answer while it is unchanged,
	// so a render pass may keep its answers from pass to pass (Kept) and
	// ask only MarkUsed for them.
	uint64_t Serial() const { return fSerial.load(std::memory_order_acquire); }
	struct Kept {
		int32_t sourceID;
		roRenderer* renderer;
		Entry* entry;  // good while the serial is the one it came with
	};
	// The entry under the source ID as Find gives it, without touching it,
	// and the serial it is good for; false when there is none.
	bool Keep(int32_t sourceID, Kept* outKept, uint64_t* outSerial);
	// Sets the time of last use of the kept entries, as Find would, under
	// one hold of the lock: directly while the serial is still the given
	// one, else by source ID, passing over those that went.
	void MarkUsed(const Kept* kept, int32_t count, uint64_t serial, int64_t usedMicros);
	bool Find(int32_t sourceID, roRenderer** outRenderer) { return Find(sourceID, outRenderer, Now()); }
	int64_t Now() const { return fClock(); }
	// Subclasses that make renderers on demand; zerr_not_implemented here.
	virtual int32_t FindForMediaType(int32_t ownerID, roRenderer** outRenderer, uint32_t mediaType);

	// Takes the caller's reference in every case. 0 when the entry was
	// made (an active renderer is woken); roerr_already_cached when the ID
	// has an entry already: that entry stays and the given renderer is
	// released unwoken; zerr_bad_argument for a null renderer or ID 0.
	int32_t Add(roRenderer* renderer, int32_t sourceID, int32_t ownerID, bool active);
	// Takes the entry out and hands its renderer to the caller with a
	// reference (the entry's own goes, after Sleep when it was active);
	// null when there is none.
	roRenderer* Remove(int32_t sourceID);
	// Releases every entry as Remove does, in key order.
	void Clear();
	// The n-th entry in key order; each output may be null; false past
	// the end. The renderer comes without a reference.
	bool GetEntry(int32_t index, roRenderer** outRenderer, int32_t* outSourceID, int32_t* outOwnerID);
	// Every entry in key order, as GetEntry gives them, in one pass: a
	// loop over GetEntry walks the index from its start at every step.
	struct Listed {
		roRenderer* renderer;
		int32_t sourceID;
		int32_t ownerID;
	};
	std::vector<Listed> List();
	// SetBufferGroup on every renderer in key order; each failure is
	// appended to result (when given) as the renderer's description with
	// "error" set to the code.
	void AttachBufferGroup(roBufferGroup* group, zRecord* result);
	void StopAll();
	void ForEachNotify(void* target);  // ReleaseTargetResources(target) on each
	// Releases the entries last used before cutoff (strictly), under the
	// theater's write lock when one is given. The number released.
	int32_t PurgeOlderThan(int64_t cutoffMicros, zTable* theater);

	int32_t Count();
	void SetClock(roMicroClock clock) { fClock = clock; }  // before the cache is shared

private:
	std::vector<roRenderer*> hold_all();  // every renderer with a reference added
	static void release_entry(Entry* entry);

	zBonsai* fIndex;      // guarded by fLock
	zCriticalRW* fLock;
	std::atomic<uint64_t> fSerial{0};  // changed under the write lock of fLock
	roMicroClock fClock;
};

// The index's key descriptor: source IDs as signed integers, ascending.
class roRendererCache_zOki final : public zOki_idt<roRendererCache::Entry*, int32_t> {};
