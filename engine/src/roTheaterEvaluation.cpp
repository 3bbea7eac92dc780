/*
 * Turns a scene's event tree at one moment into a flat list of draws and of begin and end entries
 * for groups, filters and transitions. Evaluate starts evaluate_scene, which collects and sorts a
 * level's active children; walk_items then emits them and goes back into evaluate_scene for their
 * children. Video walks only note finished events; RemoveTransientEvents deletes them later, so no
 * record disappears during a walk. Evaluate takes no table lock itself, while
 * RemoveTransientEvents takes the write lock. Renderer answers are kept between walks while the
 * cache's serial stays the same.
 */
#include "roTheaterEvaluation.h"

#include <algorithm>

#include "roFieldIDs.h"
#include "roErrors.h"
#include "roRenderer.h"
#include "roRendererCache.h"
#include "roTheater.h"
#include "zBonsai.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zTrace.h"

namespace {

constexpr uint32_t kMediaAudio = 'audo';
constexpr uint32_t kMediaVideo = 'vido';
// Puts a transition ahead of its inputs, as long as their z-orders are above this value.
constexpr float kTransitionSortKey = -100000.0f;

// Toward zero, within 64 bits; 0 for a time that is no number.
int64_t whole_micros(double time)
{
	// Written as a negated range test so that NaN, for which both comparisons are false, also
	// gives 0. The bounds lie just inside the 64-bit range, beyond which the cast is undefined.
	// -2.7 becomes -2.
	if (!(time > -9.2e18 && time < 9.2e18))
		return 0;
	return int64_t(time);
}

}  // namespace

// One active child of a level, as collected.
struct roRenderProgramState::ChildItem {
	zRecord* record;     // the event, or a link's target
	float sortKey;
	uint32_t order;      // position among the accepted items: breaks ties
	int32_t zorder;
	int32_t recordID;
	roRenderer* renderer;
	// The same time is handed down from level to level unchanged.
	int64_t time;
	int32_t type;
	int32_t sourceID;
	int32_t channel;
	// The event's own value plus that of the levels above; anything over 0 hides it.
	int32_t invisible;
	int64_t endTime;
	int64_t startTime;
};

roRenderProgramState::roRenderProgramState(roTheater* theater, roRendererCache* renderers, uint32_t mediaType)
	: fTheater(theater), fRenderers(renderers), fMediaType(mediaType)
{
}

void roRenderProgramState::append(const roRenderEntry& entry)
{
	if (fCount < fCapacity)
		fEntries[fCount] = entry;
	// Counts even what was not stored. Several entries can follow a single full() check, so the
	// final count may exceed the capacity.
	fCount++;
}

int32_t roRenderProgramState::Evaluate(roRenderEntry* entries, int32_t capacity, int32_t* outCount,
	int32_t sceneID, int32_t evaluationFlags)
{
	if (outCount == nullptr)
		return zerr_bad_argument;
	*outCount = 0;
	fFlags = evaluationFlags;
	zRecord* scene = fTheater->GetRecord(sceneID != 0 ? sceneID : fTheater->GetMainSceneID());
	if (scene == nullptr)
		return roerr_no_scene_record;
	fEntries = entries;
	// Without an array, or with a negative capacity, nothing is written.
	fCapacity = entries != nullptr ? std::max(capacity, 0) : 0;
	fCount = 0;
	fUsedMicros = fRenderers != nullptr ? fRenderers->Now() : 0;
	// Must come before the walk, which would otherwise use renderers kept from an older state of
	// the cache.
	forget_renderers_if_changed();
	const WalkPath path{scene, nullptr};
	evaluate_scene(scene, scene->AsInt32(kRoFieldEventType, 0), fTime.media_time, 0, 0.0f, 0, 0, &path, 0);
	// Answers reused from fKnown did not go through Find, so the cache learns of those uses here,
	// in one call. A count above 0 implies that fRenderers is not null.
	if (fReusedCount > 0)
		fRenderers->MarkUsed(fReused.Data(), int32_t(fReusedCount), fKnownSerial, fUsedMicros);
	*outCount = fCount;
	fEntries = nullptr;
	return 0;
}

void roRenderProgramState::RemoveTransientEvents()
{
	if (fFinished.IsEmpty())
		return;
	fTheater->LockWrite();
	for (int32_t id : fFinished) {
		// RemoveEvent leaves the index alone, so the entries under this key go separately.
		fTheater->RemoveIndexEntries(id);
		fTheater->RemoveEvent(id);
	}
	fFinished.RemoveAll();
	fTheater->UnlockWrite();
}

void roRenderProgramState::evaluate_scene(zRecord* record, int32_t type, int64_t time, int32_t sceneID,
	float progress, int32_t zorder, int32_t invisible, const WalkPath* path, int32_t depth)
{
	if (full())
		return;
	if (depth > kMaxDepth) {
		zTrace::Default()->TraceNote("roRenderProgramState: events nested deeper than %d levels under %d skipped\n",
			kMaxDepth, record->RecordID());
		return;
	}
	ChildItems items(0, kStackerDynamic, 49);
	uint32_t count = 0;
	if (record->HasChildren() && type != roTheater::kTypeOpaque)
		count = collect_children(record, time, invisible, path, items);
	if (type == roTheater::kTypeGroup) {
		// A group's own scene ID applies to everything below it; 0 keeps the one inherited.
		const int32_t scene = record->AsInt32(kRoFieldSceneID, 0);
		if (scene != 0)
			sceneID = scene;
		roRenderEntry begin{};
		begin.kind = kRoEntryGroupBegin;
		begin.channel = record->AsInt32(kRoFieldChannelID, 0);
		begin.sceneID = sceneID;
		begin.zorder = zorder;
		begin.progress = progress;
		begin.owner = record;
		begin.invisible = invisible > 0;
		append(begin);
	}
	// False means the array filled up, and the list then ends without the group's closing entry.
	if (!walk_items(items, count, sceneID, zorder, path, depth))
		return;
	if (type == roTheater::kTypeGroup) {
		roRenderEntry end{};
		end.kind = kRoEntryGroupEnd;
		end.sceneID = sceneID;
		end.zorder = zorder;
		end.progress = progress;
		end.invisible = invisible > 0;
		append(end);
	}
}

bool roRenderProgramState::walk_items(ChildItems& items, uint32_t count, int32_t sceneID, int32_t zorder,
	const WalkPath* path, int32_t depth)
{
	FilterEnds filterEnds(0, kStackerDynamic, 5);
	uint32_t filterCount = 0;
	bool transitionOpen = false;
	bool transitionSeen = false;  // boundaries follow every walked item after it
	uint32_t transitionInputs = 0;
	roRenderEntry transitionEnd{};
	for (uint32_t i = 0; i < count; i++) {
		if (full())
			return false;
		const ChildItem& item = items[i];
		int64_t mediaTime = 0, position = 0, actionDuration = -1;
		float progress = 0.0f;
		int32_t endMode = roTheater::kEndPlaying;
		// Flags given to Evaluate are added to those of each event.
		const int32_t flags = item.record->AsInt32(kRoFieldActionFlags, 0) | fFlags;
		item_times(item, flags, &mediaTime, &position, &progress, &endMode, &actionDuration);
		const bool audio = fMediaType == kMediaAudio;
		// A held event has no further sound to give, though a video walk still draws it.
		if (audio && endMode == roTheater::kEndHeld)
			continue;
		if (endMode == roTheater::kEndFinished) {
			// Only video walks mark events for removal. The search keeps an ID from being listed
			// twice when later walks, or a second link, meet the event again.
			if (fMediaType == kMediaVideo && fFinished.FindEntry(item.recordID) == nullptr)
				fFinished.Append(item.recordID);
			continue;
		}
		if (audio && item.renderer != nullptr && actionDuration <= 0)
			continue;

		roRenderEntry entry{};
		entry.renderer = item.renderer;
		entry.recordID = item.recordID;
		entry.mediaTime = mediaTime;
		entry.position = position;
		entry.progress = progress;
		entry.invisible = item.invisible > 0;
		bool opened = false;
		// A source event without a source ID draws nothing, but its children are still walked.
		if (item.type == roTheater::kTypeSource && item.sourceID != 0) {
			entry.kind = kRoEntryDraw;
			entry.channel = item.channel;
			entry.sourceID = item.sourceID;
			entry.sceneID = sceneID;
			entry.zorder = item.zorder;
			entry.owner = item.record->Parent();
			append(entry);
		} else if (item.type == roTheater::kTypeTransition && !transitionOpen) {
			// Opens only when every input listed in the index is present on this level; otherwise
			// the items are drawn without a transition.
			const uint32_t inputs = count_transition_inputs(items.Data(), count, i);
			if (inputs > 0) {
				entry.kind = kRoEntryTransitionBegin;
				entry.owner = item.record;
				append(entry);
				// The closing entry repeats the opening one, apart from its kind and scene ID.
				transitionEnd = entry;
				transitionEnd.kind = kRoEntryTransitionEnd;
				transitionEnd.sceneID = item.record->AsInt32(kRoFieldSceneID, 0);
				transitionOpen = transitionSeen = opened = true;
				transitionInputs = inputs;
			}
		} else if (item.type == roTheater::kTypeFilter) {
			entry.kind = kRoEntryFilterBegin;
			entry.zorder = item.zorder;
			entry.owner = item.record->Parent();
			append(entry);
			if (filterEnds.MakeRoom(filterCount + 1) == 0) {
				// The end is held back until the level is done, so the filter covers the items
				// sorted after it.
				entry.kind = kRoEntryFilterEnd;
				filterEnds[filterCount++] = entry;
			}
		}
		// An opened transition's own children are not walked, and no boundary follows it.
		if (opened)
			continue;
		if (item.record->HasChildren()) {
			const WalkPath below{item.record, path};
			// Z-orders add up on the way down for groups: a level at 10 with an item at 3 passes
			// on 13. Draws and filters carry only their own.
			evaluate_scene(item.record, item.type, item.time, sceneID, progress, zorder + item.zorder,
				item.invisible, &below, depth + 1);
		}
		if (transitionSeen) {
			roRenderEntry boundary{};
			boundary.kind = kRoEntryInputBoundary;
			boundary.invisible = item.invisible > 0;
			append(boundary);
		}
		// With the transition at index 0 and two inputs, the bracket closes after item 2: begin,
		// draw, boundary, draw, boundary, end.
		if (transitionOpen && i >= transitionInputs) {
			append(transitionEnd);
			transitionOpen = false;
		}
	}
	// An input skipped by its timing must not leave the bracket open.
	if (transitionOpen)
		append(transitionEnd);
	// Closed in reverse, so brackets nest: begin A, begin B, then end B, end A.
	while (filterCount > 0)
		append(filterEnds[--filterCount]);
	return true;
}

uint32_t roRenderProgramState::collect_children(zRecord* record, int64_t time, int32_t invisible,
	const WalkPath* path, ChildItems& items)
{
	uint32_t accepted = 0;
	for (zRecord* child : record->Children()) {
		ChildItem item{};
		item.type = child->AsInt32(kRoFieldEventType, 0);
		if (item.type == 0)
			continue;
		item.record = child;
		// For a link, the visibility, source ID and time window stay the link's own; the type,
		// channel, z-order and record ID come from the target.
		item.invisible = child->AsInt32(kRoFieldInvisible, 0) + invisible;
		item.sourceID = child->AsInt32(kRoFieldSourceID, 0);
		item.endTime = child->AsInt64(kRoFieldEndTime, 0);
		item.startTime = child->AsInt64(kRoFieldStartTime, 0);
		item.time = time;
		if (item.type == roTheater::kTypeLink) {
			const int32_t targetID = child->AsInt32(kRoFieldLinkID, 0);
			if (targetID != 0) {
				zRecord* target = fTheater->GetRecord(targetID);
				if (target == nullptr)
					continue;
				// Following such a link would walk the same records again and again, down to the
				// depth limit.
				if (leads_back(child, target, path)) {
					zTrace::Default()->TraceNote("roRenderProgramState: link %d to %d leads back into the walk; skipped\n",
						child->RecordID(), targetID);
					continue;
				}
				item.record = target;
				item.type = target->AsInt32(kRoFieldEventType, 0);
			}
		}
		if (!make_entry(item, accepted))
			continue;
		if (items.MakeRoom(accepted + 1) != 0) {
			zTrace::Default()->TraceNote("roRenderProgramState: no memory for the events under %d\n",
				record->RecordID());
			// The children collected so far are still sorted and walked.
			break;
		}
		items[accepted++] = item;
	}
	// std::sort does not keep equal items in order, so the order of acceptance settles ties.
	std::sort(items.Data(), items.Data() + accepted, [](const ChildItem& a, const ChildItem& b) {
		return a.sortKey != b.sortKey ? a.sortKey < b.sortKey : a.order < b.order;
	});
	return accepted;
}

bool roRenderProgramState::make_entry(ChildItem& item, uint32_t accepted)
{
	// The start is included and the end is not: from 100 to 200, the event is active at 100 and at
	// 199 but not at 200. An end of 0 means no window, and the start is then not tested either.
	if (item.endTime != 0 && (item.time < item.startTime || item.time >= item.endTime))
		return false;
	const bool drawn = item.type == roTheater::kTypeSource || item.type == roTheater::kTypeTransition ||
		item.type == roTheater::kTypeFilter;
	if (item.sourceID != 0 && drawn && fRenderers != nullptr)
		item.renderer = find_renderer(item.sourceID);
	if (item.type == roTheater::kTypeSource) {
		// A source may be limited to one media type; 0 lets it into every walk.
		const uint32_t only = uint32_t(item.record->AsInt32(kRoFieldRoMediaType, 0));
		if (only != 0 && only != fMediaType)
			return false;
	}
	item.channel = item.record->AsInt32(kRoFieldChannelID, 0);
	item.zorder = item.record->AsInt32(kRoFieldZorder, 0);
	item.recordID = item.record->RecordID();
	item.order = accepted;
	// A z-order other than 0 is the key itself. Items without one get their position in
	// thousandths, so the third accepted has 0.002: after negative z-orders, before z-order 1, and
	// in child order among themselves.
	if (item.type == roTheater::kTypeTransition)
		item.sortKey = kTransitionSortKey;
	else if (item.zorder != 0)
		item.sortKey = float(item.zorder);
	else
		item.sortKey = float(double(accepted) / 1000.0);
	return true;
}

void roRenderProgramState::forget_renderers_if_changed()
{
	fReusedCount = 0;
	const uint64_t serial = fRenderers != nullptr ? fRenderers->Serial() : 0;
	// A new serial means the cache has changed, so none of the kept renderer pointers may be used
	// again.
	if (serial != fKnownSerial)
		fKnownCount = 0;
	fKnownSerial = serial;
}

// A source missing from the cache is asked for again on every walk: a
// subclass may make its renderer on demand. Find is asked first, and its
// answer kept only when the cache's own entry gives the same. The kept
// answers are in source ID order.
roRenderer* roRenderProgramState::find_renderer(int32_t sourceID)
{
	roRendererCache::Kept* known = fKnown.Data();
	// Gives either the matching entry or the place where a new one keeps the order.
	roRendererCache::Kept* place = std::lower_bound(known, known + fKnownCount, sourceID,
		[](const roRendererCache::Kept& k, int32_t id) { return k.sourceID < id; });
	const bool kept = place != known + fKnownCount && place->sourceID == sourceID;
	// The reuse must be recorded for MarkUsed. If the record cannot grow, Find is asked instead,
	// which receives the time of use directly.
	if (kept && fReused.MakeRoom(fReusedCount + 1) == 0) {
		fReused[fReusedCount++] = *place;
		return place->renderer;
	}
	roRenderer* renderer = nullptr;
	if (!fRenderers->Find(sourceID, &renderer, fUsedMicros) || renderer == nullptr)
		return nullptr;
	roRendererCache::Kept entry{};
	uint64_t serial = 0;
	// An answer is kept only if it is not already in the list, the serial has not moved since the
	// walk began, both lookups agree and there is room. Failing any of these, the renderer is
	// still returned, just not remembered.
	if (kept || !fRenderers->Keep(sourceID, &entry, &serial) || serial != fKnownSerial ||
		entry.renderer != renderer || fKnown.MakeRoom(fKnownCount + 1) != 0)
		return renderer;
	const uint32_t at = uint32_t(place - known);
	known = fKnown.Data();  // MakeRoom may have moved it
	// Copied from the back because the ranges overlap. Adding 5 to 3, 8 first moves 8 up, then
	// writes 5 at index 1.
	std::copy_backward(known + at, known + fKnownCount, known + fKnownCount + 1);
	known[at] = entry;
	fKnownCount++;
	return renderer;
}

bool roRenderProgramState::leads_back(const zRecord* link, const zRecord* target, const WalkPath* path) const
{
	// Two chains are needed. The parents cover the tree around the link; the path covers records
	// reached through earlier links, which are not its parents. If S links to X and X links to S,
	// only the path shows S the second time.
	for (const zRecord* up = link; up != nullptr; up = up->Parent())
		if (up == target)
			return true;
	for (; path != nullptr; path = path->up)
		if (path->record == target)
			return true;
	return false;
}

uint32_t roRenderProgramState::count_transition_inputs(const ChildItem* items, uint32_t count, uint32_t from) const
{
	// The index lists a transition's inputs as values under its record ID. Each Next call puts one
	// input's record ID into entry.value.
	zOkiEntry<int32_t, int32_t> entry{items[from].recordID, 0};
	void* cursor = nullptr;
	zBonsai* index = fTheater->Index();
	if (index->FindByPartialKey_Start(&cursor, &entry, kOkiPartialKey) != 0)
		return 0;
	uint32_t inputs = 0;
	while (index->FindByPartialKey_Next(cursor, &entry, nullptr) == 0) {
		bool found = false;
		for (uint32_t i = from; i < count && !found; i++)
			found = items[i].recordID == entry.value;
		// One missing input cancels the transition: with inputs 11 and 12 and 12 outside its time
		// window, the result is 0.
		if (!found) {
			inputs = 0;
			break;
		}
		inputs++;
	}
	// Also reached after the break, so a search that started is ended.
	index->FindByPartialKey_End(cursor);
	return inputs;
}

void roRenderProgramState::item_times(const ChildItem& item, int32_t flags, int64_t* outMediaTime,
	int64_t* outPosition, float* outProgress, int32_t* outEndMode, int64_t* outActionDuration)
{
	const int64_t mediaScale = item.renderer != nullptr ? item.renderer->Timescale() : 0;
	const int64_t mediaLength = item.renderer != nullptr ? item.renderer->Duration() : 0;
	// An event that is not timed follows the walk's own time.
	if ((flags & roTheater::kActionTimed) == 0) {
		roTheater::event_time(item.time, item.record, flags, mediaScale, mediaLength, fTheater->Timescale(),
			outMediaTime, outPosition, outProgress, outEndMode, outActionDuration);
		return;
	}
	// With no action time only the duration is set; the other results keep the caller's starting
	// values, which mean playing at position 0.
	if (!item.record->ExistsID(kRoFieldActionTime)) {
		*outActionDuration = item.record->AsInt64(kRoFieldActionDuration, -1);
		return;
	}
	int64_t launch = 0;
	int64_t elapsed;
	// A timed event runs from the walk that first met it. That launch time is stored under its
	// record ID, and later walks subtract it from the media time.
	if (fTheater->FindTiming(item.recordID, &launch) == 0) {
		elapsed = fTime.media_time - launch;
	} else {
		launch = fTime.media_time;
		// Moving the launch back starts the event at its mark: at 5000000 with a mark at 200000
		// the launch is 4800000, so a walk at 5040000 finds 240000 elapsed.
		if ((item.record->AsInt32(kRoFieldPlayFlags, 0) & kPlayStartAtMark) != 0 && item.renderer != nullptr)
			launch -= item.renderer->GetMarkTime(0);
		fTheater->AddTiming(item.recordID, launch);
		elapsed = whole_micros(fTime.warped_time);
	}
	// No progress is asked for here, so a timed event reports the caller's 0.
	roTheater::event_time(elapsed, item.record, flags, mediaScale, mediaLength, fTheater->Timescale(),
		outMediaTime, outPosition, nullptr, outEndMode, outActionDuration);
}
