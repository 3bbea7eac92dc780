#pragma once
#include <cstdint>

#include "moClock.h"
#include "roRendererCache.h"
#include "zList.h"
#include "zStacker.h"

class roRenderer;
class roTheater;
class zRecord;

// Kinds of render entries.
constexpr int32_t kRoEntryDraw = 1;
constexpr int32_t kRoEntryTransitionBegin = 2;
constexpr int32_t kRoEntryTransitionEnd = 3;
constexpr int32_t kRoEntryInputBoundary = 4;
constexpr int32_t kRoEntryGroupBegin = 5;
constexpr int32_t kRoEntryGroupEnd = 6;
constexpr int32_t kRoEntryFilterBegin = 7;
constexpr int32_t kRoEntryFilterEnd = 8;

// One step of a frame's render list. Which fields a kind sets:
// renderer, recordID, mediaTime, position: draws, transitions, filters;
// channel: draws, group begins; sourceID: draws; sceneID: draws,
// transition ends (the transition's own scene), groups; zorder: draws and
// filters their own, groups the accumulated one; progress: all but
// boundaries; owner: the event's parent for draws and filters, the event
// for transitions and group begins; invisible: all. Other fields are left
// as they were.
struct roRenderEntry {
	int32_t kind;
	roRenderer* renderer;
	int32_t recordID;
	int64_t mediaTime;  // in the renderer's timescale
	int64_t position;   // in the media, in theater units
	int32_t channel;
	int32_t sourceID;
	int32_t sceneID;
	int32_t zorder;
	float progress;
	zRecord* owner;
	bool invisible;
};

// What a render program evaluates once per frame: the scene's active
// events at the program's time, level by level, as a flat list of render
// entries. Documents are outside input: links that lead back into the
// walk are skipped with a trace line and the depth is capped, so no
// document makes the walk run away.
//
// Evaluate runs under the theater's read lock held by the caller; it
// writes only the theater's timings, the renderers' times of last use and
// this state's finished list and kept renderers.
// RemoveTransientEvents takes the write lock, so the read lock must be
// released first.
class roRenderProgramState {
public:
	static constexpr int32_t kMaxDepth = 32;  // levels below the scene walked at most
	static constexpr int32_t kPlayStartAtMark = 0x2;  // 'rpyf' 2, "remember": a timed action starts at the first mark

	roRenderProgramState(roTheater* theater, roRendererCache* renderers, uint32_t mediaType);
	~roRenderProgramState() = default;
	roRenderProgramState(const roRenderProgramState&) = delete;
	roRenderProgramState& operator=(const roRenderProgramState&) = delete;

	void SetRenderParameters(const mo_time_rec& time) { fTime = time; }

	// Writes at most capacity entries; outCount gets the number the scene
	// needs, which reaches or passes the capacity when the output was too
	// small. The main scene when sceneID is 0. 0, roerr_no_scene_record,
	// or zerr_bad_argument without outCount.
	int32_t Evaluate(roRenderEntry* entries, int32_t capacity, int32_t* outCount, int32_t sceneID,
		int32_t evaluationFlags);
	// Removes the events whose one-shot action ended during the last
	// passes, with their index entries.
	void RemoveTransientEvents();

private:
	struct ChildItem;
	using ChildItems = zStacker<ChildItem, 49>;
	using FilterEnds = zStacker<roRenderEntry, 5>;
	struct WalkPath {
		const zRecord* record;
		const WalkPath* up;
	};

	bool full() const { return fCount >= fCapacity; }
	void append(const roRenderEntry& entry);
	void evaluate_scene(zRecord* record, int32_t type, int64_t time, int32_t sceneID, float progress,
		int32_t zorder, int32_t invisible, const WalkPath* path, int32_t depth);
	uint32_t collect_children(zRecord* record, int64_t time, int32_t invisible, const WalkPath* path,
		ChildItems& items);
	bool make_entry(ChildItem& item, uint32_t accepted);
	// False when the output filled up and the walk stopped.
	bool walk_items(ChildItems& items, uint32_t count, int32_t sceneID, int32_t zorder, const WalkPath* path,
		int32_t depth);
	bool leads_back(const zRecord* link, const zRecord* target, const WalkPath* path) const;
	uint32_t count_transition_inputs(const ChildItem* items, uint32_t count, uint32_t from) const;
	void item_times(const ChildItem& item, int32_t flags, int64_t* outMediaTime, int64_t* outPosition,
		float* outProgress, int32_t* outEndMode, int64_t* outActionDuration);
	roRenderer* find_renderer(int32_t sourceID);
	void forget_renderers_if_changed();

	roTheater* fTheater;
	roRendererCache* fRenderers;
	uint32_t fMediaType;
	mo_time_rec fTime;
	int32_t fFlags = 0;
	zList<int32_t> fFinished;
	roRenderEntry* fEntries = nullptr;
	int32_t fCapacity = 0;
	int32_t fCount = 0;
	int64_t fUsedMicros = 0;  // the renderers' time of last use: the walk's start
	// What the cache answered in earlier walks, good while its serial
	// stays fKnownSerial: a walk asks it only for the other sources, and
	// marks the ones it reused (fReused) in one call at its end.
	zStacker<roRendererCache::Kept, 8> fKnown{0, kStackerDynamic, 16};
	uint32_t fKnownCount = 0;
	uint64_t fKnownSerial = 0;
	zStacker<roRendererCache::Kept, 8> fReused{0, kStackerDynamic, 16};
	uint32_t fReusedCount = 0;
};
