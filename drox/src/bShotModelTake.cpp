/*
 * Puts shots on air. Take primes the renderers, then under one write lock copies each entry's shot
 * below its layer root and re-times the copy's media. A root with a transition running has three
 * children in fixed order: the group with the outgoing copies, the incoming copy and the
 * transition; a new take during that time goes to restart_transition_locked.
 * sync_shot_media_locked sets the channel actions and leaves each item's start to
 * seek_item_to_marker_locked, which the marker jumps share. Methods ending in _locked expect the
 * caller to hold the write lock, and they find renderers only in the cache, so priming has to come
 * first.
 */
#include <algorithm>
#include <vector>

#include "bAssetManager.h"
#include "bAssetRendererCache.h"
#include "bShotModel.h"
#include "moMediaKeys.h"
#include "moMovie.h"
#include "roFieldIDs.h"
#include "roRenderer.h"
#include "roTheater.h"
#include "xRef.h"
#include "zRecord.h"

namespace {

// Field on a taken copy that holds the record id of the shot it was copied from; a restart
// compares it to see whether two copies show the same shot.
constexpr zVarID kTakeKeyBesi = 'besi';
constexpr int32_t kHoldOnce = roTheater::kActionHoldOnce;
// The roots a program transition takes as inputs, in this order.
constexpr int32_t kProgramInputKinds[5] = { kLayerText, kLayerOverlay, kLayerUnderlay, kLayerAudio, kLayerNormal };
// How long the channels of a taken copy play before they are re-timed, in
// seconds.
constexpr int64_t kChannelActionSeconds = 20;

// The first event below the record, each child before its own subtree,
// whose 'rsid' is the source.
zRecord* find_source_event(zRecord* record, int32_t sourceID)
{
	for (zRecord* child : record->Children()) {
		if (child->AsInt32(kRoFieldSourceID, 0) == sourceID)
			return child;
		if (zRecord* found = find_source_event(child, sourceID); found != nullptr)
			return found;
	}
	return nullptr;
}

// The first two events of each wanted source in the scene, each child
// before its own subtree: one walk for all the media of a taken copy, which
// the search of each item would otherwise repeat over the whole program.
// The take changes no 'rsid' in the scene while it looks, only actions.
class PlayingSources {
public:
	// Ask for all sources before Walk, which fills in only the entries that exist by then. Zero
	// and repeated sources are dropped.
	void Want(int32_t sourceID)
	{
		if (sourceID != 0 && find(sourceID) == nullptr)
			fFound.push_back(Found{ sourceID, nullptr, nullptr });
	}
	void Walk(zRecord* record)
	{
		for (zRecord* child : record->Children()) {
			// The lookup gives null for source 0, so events without a source are passed over but
			// their children are still walked.
			if (Found* found = find(child->AsInt32(kRoFieldSourceID, 0)); found != nullptr) {
				if (found->first == nullptr)
					found->first = child;
				else if (found->second == nullptr)
					found->second = child;
			}
			if (child->HasChildren())
				Walk(child);
		}
	}
	// The first event of the source that is not the item itself.
	const zRecord* Other(int32_t sourceID, const zRecord* self)
	{
		const Found* found = find(sourceID);
		if (found == nullptr)
			return nullptr;
		// Two events per source are enough: the item being timed may itself be one of them, and
		// then the other is the answer.
		return found->first != self ? found->first : found->second;
	}

private:
	struct Found {
		int32_t source;
		zRecord* first;
		zRecord* second;
	};
	// The result points into the vector and is good only until the next Want, which may move the
	// entries.
	Found* find(int32_t sourceID)
	{
		for (Found& found : fFound) {
			if (sourceID != 0 && found.source == sourceID)
				return &found;
		}
		return nullptr;
	}

	std::vector<Found> fFound;
};

// Looks at direct children only, so a transition below a layer root does not count as one of the
// scene.
bool has_child_of_type(const zRecord* record, int32_t type)
{
	for (const zRecord* child : record->Children()) {
		if (child->AsInt32(kRoFieldEventType, 0) == type)
			return true;
	}
	return false;
}

// The first transition under the scene that runs the source; 0 when none.
int32_t transition_of(const zRecord* scene, int32_t sourceID)
{
	for (const zRecord* child : scene->Children()) {
		if (child->AsInt32(kRoFieldEventType, 0) == roTheater::kTypeTransition
			&& child->AsInt32(kRoFieldSourceID, 0) == sourceID)
			return child->RecordID();
	}
	return 0;
}

}  // namespace

// For example, 48000 at a media scale of 24000 gives 2000000 when the theater runs at 1000000
// units a second. A scale of zero or less gives 0, and results beyond 64 bits are clamped to the
// nearest limit.
int64_t bShotModel::to_theater_units(int64_t value, int64_t mediaScale) const
{
	if (mediaScale <= 0)
		return 0;
	// One truncation of the exact product: value x scale overflows 64 bits
	// for long media at a million units a second.
	const __int128 units = __int128(value) * fTheater->Timescale() / mediaScale;
	if (units > INT64_MAX)
		return INT64_MAX;
	if (units < INT64_MIN)
		return INT64_MIN;
	return int64_t(units);
}

// Looks in the cache without making a renderer, so it gives null for a source that was not primed.
// Callers skip such items.
roRenderer* bShotModel::cached_renderer_locked(int32_t sourceID)
{
	roRenderer* renderer = nullptr;
	if (sourceID == 0 || !RendererCache()->Find(sourceID, &renderer))
		return nullptr;
	return renderer;
}

// Returns -1 without changes when there is no table, no main scene or a transition directly under
// the scene. Otherwise the result is that of the last entry with a shot, or -1 if no entry has
// one.
int32_t bShotModel::Take(int64_t time, int64_t duration, const bTakeEntry* table, int32_t programTransition,
	const zRecord* transitionData)
{
	if (table == nullptr)
		return -1;
	// Priming makes renderers, which may wait for a render pass: it takes
	// the lock per shot, before the take holds it for good.
	for (int32_t i = 0; i < kTakeEntryCount; i++) {
		if (table[i].shot != nullptr)
			prime_shot(table[i].shot, false);
	}
	// One lock spans all layers and the program transition, so others who take the lock see either
	// none or all of the take.
	LockWrite();
	const zRecord* scene = fTheater->GetRecord(fTheater->GetMainSceneID());
	if (scene == nullptr || has_child_of_type(scene, roTheater::kTypeTransition)) {
		UnlockWrite();
		return -1;
	}
	int32_t result = -1;
	for (int32_t i = 0; i < kTakeEntryCount; i++) {
		if (table[i].shot != nullptr)
			result = take_layer_locked(time, duration, table[i]);
	}
	if (programTransition != 0)
		add_program_transition_locked(programTransition, time, duration, transitionData);
	UnlockWrite();
	return result;
}

int32_t bShotModel::take_layer_locked(int64_t time, int64_t duration, const bTakeEntry& entry)
{
	const int32_t current = current_shot_locked(entry.kind);
	// Has to run before the take, which moves the copy on air into a group or removes it.
	if (current > 0)
		refresh_edited_titles_locked(entry.shot, current);
	return take_on_layer_root_locked(current > 0 ? current : 0, LayerRootId(entry.kind), time, duration, entry);
}

// A title edited since its shot went on air: the copy on air keeps the old
// title on an instance of its own, the incoming copy shows the new one.
void bShotModel::refresh_edited_titles_locked(bShotAccessor* shot, int32_t onAirID)
{
	zRecord* onAir = fTheater->GetRecord(onAirID);
	if (onAir == nullptr)
		return;
	bShotChannelIterator walk(shot);
	for (walk.Start(); walk.fValid; walk.Next()) {
		bChannelAccessor& channel = walk.fChannel;
		const int32_t stamp = channel.GetTimestamp();
		// A channel without a timestamp has no edit to compare, so it is left alone.
		if (stamp == 0)
			continue;
		zRecord title;
		const bool hasTitle = channel.GetVeilGraphic(&title) == 0;
		bMediaAccessor item;
		for (int32_t n = 0; channel.MediaItemAt(&item, n) == 0; n++) {
			const int32_t source = item.GetSourceID();
			roRenderer* renderer = cached_renderer_locked(source);
			if (source == 0 || renderer == nullptr)
				continue;
			zRecord* shown = find_source_event(onAir, channel.SourceAsset());
			// The copy on air does not show this source, so nothing needs the old title and the
			// renderer can change directly.
			if (shown == nullptr) {
				if (hasTitle)
					renderer->SetDescription(&title);
				continue;
			}
			// Equal stamps mean the copy on air already has this edit, and the two can go on
			// sharing a renderer.
			if (shown->AsInt32(kRoFieldTimestamp, 0) == stamp)
				continue;
			// The instance is acquired before the new title is set, since it is to carry the old
			// title for the copy on air.
			roRenderer* instance = renderer->Acquire();
			if (instance == nullptr)
				continue;
			if (hasTitle)
				renderer->SetDescription(&title);
			for (zRecord* child : shown->Children()) {
				const int32_t type = child->AsInt32(kRoFieldEventType, 0);
				// Only the first source or shot child is pointed at the instance; the incoming
				// copy keeps using the original renderer.
				if (type == roTheater::kTypeSource || type == roTheater::kTypeShot) {
					child->SetInt32(kRoFieldSourceID, instance->GetID());
					break;
				}
			}
			// The cache takes the instance's reference.
			RendererCache()->Add(instance, instance->GetID(), channel.SourceAsset(), true);
		}
	}
}

int32_t bShotModel::take_on_layer_root_locked(int32_t currentID, int32_t rootID, int64_t time, int64_t duration,
	const bTakeEntry& entry)
{
	// A cut becomes a plain transition one unit long rather than zero, so it still takes the group
	// path below; zero would remove the outgoing copy at once. Smooth is a plain transition with
	// the duration given.
	int32_t transition = entry.transition;
	if (transition != 0 && transition == fCutID) {
		duration = 1;
		transition = 0;
	} else if (transition != 0 && transition == fSmoothID) {
		transition = 0;
	}
	zRecord* root = rootID == 0 ? nullptr : fTheater->GetRecord(rootID);
	if (root == nullptr)
		return -1;
	bTakeEntry plain = entry;
	plain.transition = transition;
	// Three children mean a transition is still running here. No fourth is added: the same three
	// records are used again.
	if (root->ChildCount() == 3) {
		restart_transition_locked(root, time, duration, plain);
		return 0;
	}
	// With any other count above one the layer is neither idle nor in a known transition, so the
	// take leaves it as it is.
	if (root->ChildCount() > 1)
		return 0;

	int32_t incomingID = 0;
	fTheater->AddEvent(roTheater::kTypeShot, rootID, &incomingID, 0, 0, 0);
	if (incomingID == 0)
		return -1;
	roEventAccessor incoming(incomingID, fTheater, roEventAccessor::kLockPerCall, nullptr);
	CopyShot(entry.shot, &incoming);
	// Set after CopyShot, so that the mark is the id of the shot just taken whatever the copy
	// brought along.
	incoming.SetInt32(kTakeKeyBesi, entry.shot->GetRecordID());
	incoming.SetInvisible(entry.invisible);

	zRecord* current = currentID == 0 ? nullptr : fTheater->GetRecord(currentID);
	// Only a current copy directly below this root can go out through a transition. Without one,
	// or with duration 0, the incoming copy simply appears.
	if (duration != 0 && current != nullptr && current->Parent() == root) {
		// Index 0 puts the group ahead of the incoming copy, and the transition is added last.
		// restart_transition_locked reads the three by these positions.
		auto* group = new zRecord;
		const int32_t groupID = root->AddChild(group, 0);
		group->AddChild(root->RemoveChildPtr(current));
		group->SetInt32(kRoFieldEventType, roTheater::kTypeShot);
		int32_t transitionID = 0;
		fTheater->AddEvent(roTheater::kTypeTransition, rootID, &transitionID, 0, 0, 0);
		// Left unset for a plain transition; a restart tells plain from others by this field being
		// 0.
		if (transition != 0)
			fTheater->SetEventInt32(transitionID, kRoFieldSceneID, transition);
		// The outgoing group is the first input and the incoming copy the second.
		const int32_t inputs[2] = { groupID, incomingID };
		fTheater->AddIndexEntries(transitionID, inputs, 2);
		fTheater->SetEventAction(groupID, time, duration, kHoldOnce);
		fTheater->SetEventAction(transitionID, time, duration, kHoldOnce);
	}
	sync_shot_media_locked(time, kChannelActionSeconds * fTheater->Timescale(), duration, incomingID, false);
	// Removed only after the media sync, which must still find the outgoing items in the scene to
	// keep a shared source playing in step.
	if (duration == 0 && current != nullptr)
		fTheater->RemoveEvent(currentID);
	return 0;
}

// Only a plain transition gives way to a plain take: the incoming copy
// joins the outgoing group and the new shot comes in from the start.
void bShotModel::restart_transition_locked(zRecord* root, int64_t time, int64_t duration, const bTakeEntry& entry)
{
	zRecord* group = root->Child(0);
	zRecord* incoming = root->Child(1);
	zRecord* transition = root->Child(2);
	// When either the new take or the running transition is not plain, the running one carries on
	// and the new shot is not taken.
	if (group == nullptr || incoming == nullptr || transition == nullptr || entry.transition != 0
		|| transition->AsInt32(kRoFieldSceneID, 0) != 0)
		return;
	transition->SetInt32(kRoFieldTransitionSeed, transition->AsInt32(kRoFieldTransitionSeed, 0) + 1);
	// The group may already hold a copy of the shot that is coming in; that copy is overwritten
	// instead of a second one being added. For example, A to B interrupted by C leaves B and A in
	// the group; then taking B adds C, and taking D after that overwrites the old B.
	const int32_t shown = incoming->AsInt32(kTakeKeyBesi, 0);
	zRecord* keep = nullptr;
	for (zRecord* child : group->Children()) {
		if (shown != 0 && child->AsInt32(kTakeKeyBesi, 0) == shown) {
			keep = child;
			break;
		}
	}
	if (keep == nullptr) {
		keep = new zRecord;
		group->AddChild(keep, 0);
	}
	// Has to come before CopyShot below, which overwrites the incoming record with the new shot.
	// The record ids are not copied.
	keep->Copy(*incoming, true, false);

	// The incoming record is reused, so the transition's inputs, set by id when it was made, still
	// fit.
	roEventAccessor next(incoming->RecordID(), fTheater, roEventAccessor::kLockPerCall, nullptr);
	CopyShot(entry.shot, &next);
	next.SetInvisible(entry.invisible);
	next.SetInt32(kTakeKeyBesi, entry.shot->GetRecordID());
	fTheater->SetEventAction(group->RecordID(), time, duration, kHoldOnce);
	fTheater->SetEventAction(transition->RecordID(), time, duration, kHoldOnce);
	sync_shot_media_locked(time, kChannelActionSeconds * fTheater->Timescale(), duration, incoming->RecordID(),
		false);
}

// Goes over the channels twice: first to gather the sources, so that one walk of the scene serves
// them all, then to time the channels and their items. Items whose source already plays in the
// scene follow it; the others are started by the seek. With blanking, used for staging, an item
// whose source is already playing loses its source instead.
void bShotModel::sync_shot_media_locked(int64_t time, int64_t channelDuration, int64_t transitionDuration,
	int32_t eventID, bool blanking)
{
	bShotAccessor event(eventID, fTheater, roEventAccessor::kLockPerCall, nullptr);
	bShotChannelIterator walk(&event);
	PlayingSources playing;
	for (walk.Start(); walk.fValid; walk.Next()) {
		bMediaAccessor item;
		for (int32_t n = 0; walk.fChannel.MediaItemAt(&item, n) == 0; n++)
			playing.Want(item.GetSourceID());
	}
	if (zRecord* scene = fTheater->GetRecord(fTheater->GetMainSceneID()); scene != nullptr)
		playing.Walk(scene);
	for (walk.Start(); walk.fValid; walk.Next()) {
		bChannelAccessor& channel = walk.fChannel;
		// The channel's own action starts where the transition ends, while its items are timed
		// from the start of the take.
		channel.SetAction(time + transitionDuration, channelDuration, channel.GetActionFlags());
		int64_t longestAudio = 0;
		int64_t longestVideo = 0;
		bMediaAccessor item;
		for (int32_t n = 0; channel.MediaItemAt(&item, n) == 0; n++) {
			roRenderer* renderer = cached_renderer_locked(item.GetSourceID());
			if (renderer == nullptr)
				continue;
			const int64_t length = to_theater_units(renderer->Duration(), renderer->Timescale());
			zRecord format;
			renderer->GetFormat(&format, 0);
			int64_t& longest = format.AsUInt32(kMoType, 0) == 'audo' ? longestAudio : longestVideo;
			longest = std::max(longest, length);
		}
		// With audio in the channel, its items all get the longest length: 30 seconds of audio and
		// 10 of video give 30 for both. Without audio this is 0 and each item uses its own length.
		const int64_t explicitDuration = longestAudio != 0 ? std::max(longestAudio, longestVideo) : 0;
		for (int32_t n = 0; channel.MediaItemAt(&item, n) == 0; n++) {
			const int32_t source = item.GetSourceID();
			if (source == 0)
				continue;
			const zRecord* other = playing.Other(source, fTheater->GetRecord(item.GetRecordID()));
			// -2 means the source plays nowhere else, and -1 that it already does. The seek turns
			// -2 into the first marker unless play flag 2 is set; otherwise it looks for the
			// marker last rendered.
			int32_t marker = -2;
			if (other != nullptr && other->AsInt64(kRoFieldActionTime, 0) != 0) {
				if (blanking) {
					item.ClearSource();
					continue;
				}
				// Compared before CopyAction, which gives the item the other's action and could
				// hide the difference.
				const bool flagsDiffer = other->AsInt32(kRoFieldActionFlags, 2) != item.GetActionFlags();
				fTheater->CopyAction(item.GetRecordID(), other->RecordID());
				if (!other->ExistsID(kRoFieldMarker) && !flagsDiffer)
					continue;  // plays in step with the one already playing
				marker = -1;
			}
			seek_item_to_marker_locked(time, &item, false, marker, explicitDuration);
		}
	}
}

// Sets the item's playhead, marker and action. When relative, as in a forward jump, the stretch
// from the marker to its end is played; otherwise a marked item with no explicit duration is held
// at the marker's start if its renderer has a length.
void bShotModel::seek_item_to_marker_locked(int64_t time, bMediaAccessor* item, bool relative, int32_t marker,
	int64_t explicitDuration)
{
	roRenderer* renderer = cached_renderer_locked(item->GetSourceID());
	if (renderer == nullptr)
		return;
	item->RemovePlayhead();
	int32_t action = item->GetDefaultAction();
	// Bit 2 lets the item resume at the renderer's mark time, and bit 4 lets it play at all;
	// without bit 4 a take holds it still.
	const int32_t play = item->GetPlayFlags(6);
	const int64_t resume = renderer->GetMarkTime(0);
	int64_t duration = 1;
	bool marked = false;

	xRef<moXIStreamMarkers> markers;
	if (renderer->QueryInterface(kmoXIStreamMarkers, reinterpret_cast<void**>(markers.Out())) == 0 && markers) {
		const int32_t count = markers->MarkerCount();
		if (marker == -2 && (play & 2) == 0)
			marker = 0;
		const int64_t lastRendered = renderer->GetMarkTime(1);
		// If no marker matches, next stays at count and the last marker that could be read
		// supplies the times.
		int32_t next = count;
		int64_t start = 0, end = 0, scale = 0;
		bool read = false;
		for (int32_t i = 0; i < count; i++) {
			int64_t s = 0, e = 0, k = 0;
			if (markers->GetMarker(i, &s, &e, &k) != 0)
				continue;
			start = s;
			end = e;
			scale = k;
			read = true;
			if ((marker >= 0 && i == marker) || s == lastRendered) {
				next = i + 1;
				break;
			}
		}
		if (count > 0 && read) {
			// Stores the marker to play next: after marker 2 matches, a forward jump stores 3
			// because 2 is being played, while a take stores 2 because the item waits there.
			item->SetInt32(kRoFieldMarker, relative ? next : next - 1);
			const int64_t playhead = to_theater_units(start, scale);
			item->SetPlayhead(playhead);
			// The duration is counted from the start of the media, not from the playhead: a marker
			// from second 2 to second 5 gives a playhead of 2 and a duration of 5 seconds.
			duration = playhead + to_theater_units(end - start, scale);
			marked = true;
			action = roTheater::kActionHold;
		}
	}
	// The resume time counts only when no marker has placed the playhead.
	if (!marked && resume != 0 && (play & 2) != 0)
		item->SetPlayhead(resume);
	if (!relative) {
		if (explicitDuration != 0)
			duration = explicitDuration;
		else if (renderer->Duration() != 0)
			duration = marked ? 0 : to_theater_units(renderer->Duration(), renderer->Timescale());
	}
	// Comes last so that it overrides an explicit duration too.
	if ((play & 4) == 0 && !relative) {
		duration = 0;
		action = roTheater::kActionHold;
	}
	fTheater->SetEventAction(item->GetRecordID(), time, duration, action);
}

void bShotModel::add_program_transition_locked(int32_t assetID, int64_t time, int64_t duration, const zRecord* data)
{
	// Without a source or a renderer no transition is added, and the layers' takes stand on their
	// own.
	const int32_t source = fAssets->SourceAt(assetID, 0);
	if (source == 0 || GetRenderer(source, assetID, 0) == nullptr)
		return;
	int32_t id = 0;
	fTheater->AddEvent(roTheater::kTypeTransition, fTheater->GetMainSceneID(), &id, source, 0, 0);
	if (id == 0)
		return;
	int32_t roots[5] = {};
	for (int32_t i = 0; i < 5; i++)
		roots[i] = LayerRootId(kProgramInputKinds[i]);
	fTheater->AddIndexEntries(id, roots, 5);
	fTheater->SetEventAction(id, time, duration, kHoldOnce);
	if (data != nullptr) {
		roEventAccessor event(id, fTheater, roEventAccessor::kLockPerCall, nullptr);
		// Touched only when the data was accepted.
		if (event.SetTransitionData(*data) == 0)
			event.Touch();
	}
}

// Works only while the transition is under the main scene, and returns -1 otherwise. It is found
// by the asset's first source, the same one add_program_transition_locked gives it.
int32_t bShotModel::SetTakeTransitionData(int32_t assetID, const zRecord& data)
{
	LockWrite();
	const int32_t source = fAssets->SourceAt(assetID, 0);
	const zRecord* scene = fTheater->GetRecord(fTheater->GetMainSceneID());
	const int32_t id = scene != nullptr && source != 0 ? transition_of(scene, source) : 0;
	int32_t result = -1;
	if (id != 0) {
		roEventAccessor event(id, fTheater, roEventAccessor::kLockPerCall, nullptr);
		result = event.SetTransitionData(data);
		if (result == 0)
			event.Touch();
	}
	UnlockWrite();
	return result;
}

// Copies the shot into the one staging event and leaves the accessor attached to it for the
// caller. Priming comes before the lock for the same reason as in Take.
int32_t bShotModel::StageShot(int64_t time, bShotAccessor* shot, roEventAccessor* accessor)
{
	accessor->Attach(fStagingID, fTheater, roEventAccessor::kLockPerCall, nullptr);
	prime_shot(shot, true);
	LockWrite();
	CopyShot(shot, accessor);
	// Units, not seconds: the one-off render needs no more.
	sync_shot_media_locked(time, kChannelActionSeconds, 0, fStagingID, true);
	UnlockWrite();
	return 0;
}

void bShotModel::JumpToMarker(int64_t time, bool forward)
{
	LockWrite();
	// Relies on the layer constants running in sequence from overlay to text. One lock and one
	// time keep the layers' jumps together.
	for (int32_t kind = kLayerOverlay; kind <= kLayerText; kind++)
		jump_layer_to_marker_locked(kind, time, forward);
	UnlockWrite();
}

void bShotModel::jump_layer_to_marker_locked(int32_t kind, int64_t time, bool forward)
{
	const int32_t current = current_shot_locked(kind);
	if (current <= 0)
		return;
	bShotAccessor shot(current, fTheater, roEventAccessor::kLockPerCall, nullptr);
	bShotChannelIterator walk(&shot);
	for (walk.Start(); walk.fValid; walk.Next()) {
		bMediaAccessor item;
		// Stops at the channel's first item without a source; items after it are not reached.
		for (int32_t n = 0; walk.fChannel.MediaItemAt(&item, n) == 0 && item.GetSourceID() != 0; n++) {
			roRenderer* renderer = cached_renderer_locked(item.GetSourceID());
			xRef<moXIStreamMarkers> markers;
			if (renderer == nullptr
				|| renderer->QueryInterface(kmoXIStreamMarkers, reinterpret_cast<void**>(markers.Out())) != 0
				|| !markers)
				continue;
			const int32_t count = markers->MarkerCount();
			if (count <= 0)
				continue;
			// With 2 stored, forward plays marker 2 and back goes to the start of marker 1. Going
			// back from 0 stays at 0.
			int32_t at = item.GetInt32(kRoFieldMarker, 0) - (forward ? 0 : 1);
			at = std::max(at, 0);
			// Past the last marker, a looping item returns to marker 0 and any other stays where
			// it is.
			if (forward && at >= count && item.GetDefaultAction() == roTheater::kActionLoop)
				seek_item_to_marker_locked(time, &item, false, 0, 0);
			else if (at < count)
				seek_item_to_marker_locked(time, &item, forward, at, 0);
		}
	}
}
