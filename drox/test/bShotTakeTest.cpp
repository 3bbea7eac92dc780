/*
 * Takes shots on air through the model and checks the records left under the layer roots. A take
 * copies a shot below its root: the root ends up idle with one child, or in transition with an
 * outgoing group, the incoming copy and a transition event, in that order. A program transition
 * instead sits at the end of the main scene and blocks further takes until it is removed. Taking
 * also sets the media items' times, playheads and markers, which the later tests read through
 * FirstItem, and marker jumps, staging and edited titles build on that state. Record pointers are
 * used while the theater's read lock is held.
 */
#include "bShotModelFixture.h"

#include <algorithm>
#include <string>

#include "roRendererCache.h"
#include "zBonsai.h"

namespace {

constexpr zVarID kBesi = 'besi';
// Theater times count a million to the second: a movie of 6000 units at time scale 600 gets an
// action duration of 10 times this value.
constexpr int64_t kSecond = 1000000;

// The live model with clips, takes and readers of the on-air structure.
class bShotTakeTest : public bShotModelFixture {
protected:
	// A new shot whose layer of the kind shows the asset on channel A;
	// play flags other than 0 go on its media items.
	int32_t ShotOf(int32_t assetID, bShotAccessor* shot, int32_t kind = kLayerNormal, int32_t playFlags = 0)
	{
		Shot({ kind }, shot);
		bLayerAccessor layer;
		bChannelAccessor channel;
		EXPECT_EQ(shot->find_layer(&layer, kind, false), 0);
		EXPECT_EQ(layer.FindChannelA(&channel, false), 0);
		EXPECT_EQ(fModel->SetChannelSource(assetID, &channel, 6), 0);
		bMediaAccessor item;
		// With play flags 0 the loop does not run and the items keep their default. Otherwise it
		// ends when MediaItemAt fails past the last item.
		for (int32_t n = 0; playFlags != 0 && channel.MediaItemAt(&item, n) == 0; n++)
			item.SetPlayFlags(playFlags);
		return shot->GetRecordID();
	}

	int32_t TakeOne(int32_t kind, bShotAccessor* shot, int32_t transition, int64_t time, int64_t duration,
		int32_t program = 0)
	{
		bTakeEntry table[kTakeEntryCount];
		// The entry goes into slot 2 and leaves the earlier slots empty, so Take has to look
		// beyond the first slot.
		table[2] = bTakeEntry{ kind, shot, transition, false };
		return fModel->Take(time, duration, table, program, nullptr);
	}

	// The record of the first media item under the event (depth first).
	const zRecord* FirstItem(int32_t eventID)
	{
		// The descent follows first children alone and never tries a sibling, so an item in a
		// second layer or channel is not found, and a first branch without one gives null. The
		// result points into the theater, so the caller must hold the read lock for as long as it
		// uses it.
		const zRecord* record = fTheater->GetRecord(eventID);
		while (record != nullptr && record->HasChildren()) {
			record = record->Child(0);
			if (record->AsInt32(kRoFieldEventType, 0) == roTheater::kTypeSource)
				return record;
		}
		return nullptr;
	}

	// The values the theater's index holds under the key.
	std::vector<int32_t> IndexOf(int32_t key)
	{
		std::vector<int32_t> values;
		fTheater->LockRead();
		// Only the key takes part in the search, and the 0 is a placeholder. Each successful Next
		// overwrites the entry with the next match.
		zOkiEntry<int32_t, int32_t> entry{ key, 0 };
		void* cursor = nullptr;
		zBonsai* index = fTheater->Index();
		if (index->FindByPartialKey_Start(&cursor, &entry, kOkiPartialKey) == 0) {
			while (index->FindByPartialKey_Next(cursor, &entry, nullptr) == 0)
				values.push_back(entry.value);
			// The cursor is ended only when the search did start.
			index->FindByPartialKey_End(cursor);
		}
		fTheater->UnlockRead();
		return values;
	}

	int32_t Transition(const char* url)
	{
		// Registers a transition asset under the given name and returns its asset ID for use in a
		// take.
		zRecord description = Description("transition", url);
		return Add(description);
	}
};

// One take onto an idle root. The children count tells the outcome, 1 for idle and 3 for in
// transition, and transitionDuration is what the theater should hold, which can differ from the
// duration asked for.
struct TakeCase {
	const char* name;
	int32_t kind;
	int32_t transition;  // 1 cut, 2 smooth, 3 another asset, 0 none
	int64_t duration;
	int32_t children;
	int64_t transitionDuration;
};

// Each case takes onto its own layer, first at once (leaving the root
// idle with the first copy) and then as the case says.
TEST_F(bShotTakeTest, TakesLeaveEachRootIdleOrInTransition)
{
	const int32_t clip = File("clip.mov", { bFakeStream{} });
	const int32_t blur = Transition("blur");
	// A cut is stored with duration 1 although 500000 is asked for, while smooth and other
	// transitions keep the full time. Duration 0 replaces the copy at once, even when a transition
	// asset is given.
	const TakeCase kCases[] = {
		{ "cut", kLayerOverlay, 1, 500000, 3, 1 },
		{ "smooth", kLayerNormal, 2, 500000, 3, 500000 },
		{ "another transition", kLayerUnderlay, 3, 500000, 3, 500000 },
		{ "no duration", kLayerText, 3, 0, 1, 0 },
		{ "top layer", kLayerTop, 0, 250000, 3, 250000 },
	};
	for (const TakeCase& c : kCases) {
		SCOPED_TRACE(c.name);
		bShotAccessor first;
		bShotAccessor second;
		// These shots contain a normal layer whatever root they go to: the kind in the take entry
		// chooses the root, not the layers in the shot.
		ShotOf(clip, &first);
		ShotOf(clip, &second);
		const int32_t root = fModel->LayerRootId(c.kind);
		// A take without duration leaves a single child, which gives each case the same idle
		// start.
		ASSERT_EQ(TakeOne(c.kind, &first, 0, 100, 0), 0);
		ASSERT_EQ(Children(root), 1);
		const int32_t before = Child(root, 0);
		EXPECT_EQ(Field(before, kBesi), first.GetRecordID());

		// Indexed by the transition number of the case, and 0 means that no transition is named.
		const int32_t ids[4] = { 0, fModel->CutTransitionId(), fModel->SmoothTransitionId(), blur };
		ASSERT_EQ(TakeOne(c.kind, &second, ids[c.transition], 1000, c.duration), 0);
		ASSERT_EQ(Children(root), c.children);
		if (c.children == 1) {
			EXPECT_EQ(Field(Child(root, 0), kBesi), second.GetRecordID());
			fTheater->LockRead();
			EXPECT_EQ(fTheater->GetRecord(before), nullptr) << "the old copy is gone";
			fTheater->UnlockRead();
			continue;
		}
		// The order of the three children carries meaning: outgoing group, incoming copy,
		// transition event.
		const int32_t group = Child(root, 0);
		const int32_t incoming = Child(root, 1);
		const int32_t transition = Child(root, 2);
		EXPECT_EQ(Children(group), 1);
		// The old copy is moved into the group and keeps its event ID, so an ID noted before the
		// take still finds it afterwards.
		EXPECT_EQ(Child(group, 0), before);
		EXPECT_EQ(Field(group, kRoFieldEventType), roTheater::kTypeShot);
		EXPECT_EQ(Field(incoming, kBesi), second.GetRecordID());
		EXPECT_EQ(Field(transition, kRoFieldEventType), roTheater::kTypeTransition);
		// Only a transition asset is recorded on the event. Cut, smooth and none leave the field
		// at 0, which makes them plain transitions.
		EXPECT_EQ(Field(transition, kRoFieldSceneID, 0), c.transition == 3 ? blur : 0);
		// The index ties the transition to the two events it joins. The values come back in
		// ascending order, hence the min and max.
		EXPECT_EQ(IndexOf(transition), (std::vector<int32_t>{ std::min(group, incoming), std::max(group, incoming) }));
		fTheater->LockRead();
		// Group and transition carry the same time, duration and flag, so both run out together.
		for (int32_t id : { group, transition }) {
			const zRecord* record = fTheater->GetRecord(id);
			EXPECT_EQ(record->AsInt64(kRoFieldActionTime, 0), 1000);
			EXPECT_EQ(record->AsInt64(kRoFieldActionDuration, 0), c.transitionDuration);
			EXPECT_EQ(record->AsInt32(kRoFieldActionFlags, 0), roTheater::kActionHoldOnce);
		}
		fTheater->UnlockRead();
	}
	bShotAccessor shot;
	ShotOf(clip, &shot);
	// Kinds outside 1 to 6 and a table without entries are refused with -1.
	EXPECT_EQ(TakeOne(7, &shot, 0, 0, 0), -1);
	EXPECT_EQ(TakeOne(0, &shot, 0, 0, 0), -1);
	bTakeEntry empty[kTakeEntryCount];
	EXPECT_EQ(fModel->Take(0, 0, empty, 0, nullptr), -1);
}

TEST_F(bShotTakeTest, PlainTakesRestartAPlainTransitionAndLeaveOthersAlone)
{
	const int32_t clip = File("clip.mov", { bFakeStream{} });
	const int32_t blur = Transition("blur");
	bShotAccessor shots[3];
	for (bShotAccessor& shot : shots)
		ShotOf(clip, &shot);
	const int32_t root = fModel->LayerRootId(kLayerNormal);
	ASSERT_EQ(TakeOne(kLayerNormal, &shots[0], 0, 10, 0), 0);
	ASSERT_EQ(TakeOne(kLayerNormal, &shots[1], fModel->SmoothTransitionId(), 20, 1000), 0);
	const int32_t group = Child(root, 0);
	const int32_t incoming = Child(root, 1);
	const int32_t transition = Child(root, 2);

	// The running plain transition is restarted instead of a second one being stacked on it. The
	// root keeps its three events with their IDs, the seed goes up by one, and the incoming event
	// is refilled with the new shot.
	ASSERT_EQ(TakeOne(kLayerNormal, &shots[2], fModel->CutTransitionId(), 30, 1000), 0);
	ASSERT_EQ(Children(root), 3);
	EXPECT_EQ(Child(root, 0), group);
	EXPECT_EQ(Child(root, 1), incoming);
	EXPECT_EQ(Field(transition, kRoFieldTransitionSeed, 0), 1);
	EXPECT_EQ(Field(incoming, kBesi), shots[2].GetRecordID());
	ASSERT_EQ(Children(group), 2) << "the copy that was coming in joins the outgoing group";
	// The copy that had been coming in goes to the front of the group, ahead of the shot that was
	// there before.
	EXPECT_EQ(Field(Child(group, 0), kBesi), shots[1].GetRecordID());
	fTheater->LockRead();
	EXPECT_EQ(fTheater->GetRecord(transition)->AsInt64(kRoFieldActionTime, 0), 30);
	// A restart also takes over the new transition's time and length, here the 1 of a cut in place
	// of the earlier 1000.
	EXPECT_EQ(fTheater->GetRecord(transition)->AsInt64(kRoFieldActionDuration, 0), 1);
	fTheater->UnlockRead();

	// The group keeps one copy of each shot that came in.
	ASSERT_EQ(TakeOne(kLayerNormal, &shots[1], 0, 40, 1000), 0);
	EXPECT_EQ(Field(transition, kRoFieldTransitionSeed, 0), 2);
	// The group held copies of shots 0 and 1, and shot 2 joins as shot 1 comes in again, which
	// makes 3. At the next take shot 1 moves out, but it already has a copy there, so the count
	// stays at 3.
	EXPECT_EQ(Children(group), 3);
	ASSERT_EQ(TakeOne(kLayerNormal, &shots[2], 0, 45, 1000), 0);
	EXPECT_EQ(Field(transition, kRoFieldTransitionSeed, 0), 3);
	EXPECT_EQ(Children(group), 3);
	EXPECT_EQ(Field(incoming, kBesi), shots[2].GetRecordID());

	// A transition asset is never restarted, nor is a running one.
	EXPECT_EQ(TakeOne(kLayerNormal, &shots[0], blur, 50, 1000), 0);
	// Take returned 0 although it changed nothing: seed and incoming shot are as before. Its
	// result therefore does not prove that the shot went on air.
	EXPECT_EQ(Field(transition, kRoFieldTransitionSeed, 0), 3);
	EXPECT_EQ(Field(incoming, kBesi), shots[2].GetRecordID());
	const int32_t under = fModel->LayerRootId(kLayerUnderlay);
	ASSERT_EQ(TakeOne(kLayerUnderlay, &shots[0], 0, 10, 0), 0);
	ASSERT_EQ(TakeOne(kLayerUnderlay, &shots[1], blur, 20, 1000), 0);
	const int32_t underIncoming = Child(under, 1);
	EXPECT_EQ(TakeOne(kLayerUnderlay, &shots[2], 0, 30, 1000), 0);
	// The same holds the other way round: a plain take leaves a running asset transition alone,
	// with its incoming shot and its seed of 0.
	EXPECT_EQ(Field(underIncoming, kBesi), shots[1].GetRecordID());
	EXPECT_EQ(Field(Child(under, 2), kRoFieldTransitionSeed, 0), 0);
}

TEST_F(bShotTakeTest, AProgramTransitionBlocksEveryTakeUntilItGoes)
{
	const int32_t clip = File("clip.mov", { bFakeStream{} });
	const int32_t wipe = Transition("wipe");
	bShotAccessor shot;
	ShotOf(clip, &shot);
	zRecord data;
	data.SetInt32("softness", 3);
	bTakeEntry table[kTakeEntryCount];
	// The last field is true here, and the copy is then expected under its root with the invisible
	// flag set. The transition itself is not named in the entry but passed to Take as the program.
	table[0] = bTakeEntry{ kLayerNormal, &shot, 0, true };
	ASSERT_EQ(fModel->Take(100, 2000, table, wipe, &data), 0);
	const int32_t scene = fTheater->GetMainSceneID();
	// A program transition is appended to the main scene after the layer roots, so it is the last
	// child.
	const int32_t program = Child(scene, Children(scene) - 1);
	EXPECT_EQ(Field(program, kRoFieldEventType), roTheater::kTypeTransition);
	EXPECT_EQ(Field(program, kRoFieldSourceID), fManager->SourceAt(wipe, 0));
	EXPECT_EQ(Field(program, kRoFieldTimestamp, 0), 1);
	std::vector<int32_t> roots;
	// The top layer is left out: the transition's index entries cover the other five roots. They
	// are sorted because the index returns its values in ascending order, not in this one.
	for (int32_t kind : { kLayerText, kLayerOverlay, kLayerUnderlay, kLayerAudio, kLayerNormal })
		roots.push_back(fModel->LayerRootId(kind));
	std::vector<int32_t> index = IndexOf(program);
	std::sort(roots.begin(), roots.end());
	EXPECT_EQ(index, roots);
	const int32_t copy = Child(fModel->LayerRootId(kLayerNormal), 1);
	EXPECT_EQ(Field(copy, kBesi), shot.GetRecordID());
	EXPECT_EQ(Field(copy, kRoFieldInvisible, 0), 1);

	const int32_t rootCount = Children(fModel->LayerRootId(kLayerOverlay));
	// While the program transition exists, a take is refused even on a layer that it does not
	// name, and the root keeps its children unchanged.
	EXPECT_EQ(TakeOne(kLayerOverlay, &shot, 0, 200, 0), -1);
	EXPECT_EQ(Children(fModel->LayerRootId(kLayerOverlay)), rootCount);
	EXPECT_EQ(Field(Child(fModel->LayerRootId(kLayerOverlay), 0), kBesi, 0), 0);

	zRecord softer;
	softer.SetInt32("softness", 9);
	// New data goes to the running transition and raises its timestamp from 1 to 2. An asset that
	// is not the running transition is refused.
	EXPECT_EQ(fModel->SetTakeTransitionData(wipe, softer), 0);
	EXPECT_EQ(Field(program, kRoFieldTimestamp, 0), 2);
	EXPECT_EQ(fModel->SetTakeTransitionData(clip, softer), -1);

	fTheater->LockWrite();
	// Removing the event is enough to lift the block, as there is no separate state to reset.
	fTheater->RemoveEvent(program);
	fTheater->UnlockWrite();
	EXPECT_EQ(TakeOne(kLayerOverlay, &shot, 0, 300, 0), 0);
}

// One movie and the seek state its item should have after a take: the duration and playhead in
// theater time, the action flags and the chosen marker.
struct SeekCase {
	const char* name;
	bFakeStream stream;
	int32_t playFlags;  // 0 leaves the default
	int64_t duration;
	int32_t action;
	int64_t playhead;   // 0 also when there is none
	int32_t marker;     // -1: none
};

// Builds a stream whose length is counted in units of its time scale, so 6000 at scale 600 lasts
// 10 seconds. The two mark times stay 0 unless given.
bFakeStream movie(int64_t scale, int64_t length, std::vector<bFakeMarker> markers = {}, int64_t resume = 0,
	int64_t rendered = 0)
{
	bFakeStream stream;
	stream.timescale = scale;
	stream.duration = length;
	// This has to come before the move below, which would leave the vector empty and the flag
	// false.
	stream.hasMarkers = !markers.empty();
	stream.markers = std::move(markers);
	stream.markTimes[0] = resume;
	stream.markTimes[1] = rendered;
	return stream;
}

TEST_F(bShotTakeTest, TakenMediaSeekByMarkersAndPlayFlags)
{
	// Each marker is start, end and time scale, so these cover second 0 to 1 and second 1 to 3.
	const std::vector<bFakeMarker> two = { { 0, 600, 600 }, { 600, 1800, 600 } };
	// Marker times are converted by their own scale. A last rendered time of 600 picks marker 1,
	// whose start gives a playhead of 600 / 600 = 1 second. With play flags 6 and no match, marker
	// 1 is used as well, and the duration is its end, 1800 / 600 = 3 seconds. The resume time 777
	// is used as it stands, and a scale of 0 yields a duration of 0 instead of a division.
	const SeekCase kCases[] = {
		{ "plays once to its end", movie(600, 6000), 0, 10 * kSecond, 2, 0, -1 },
		{ "held without play flag 4", movie(600, 6000, {}, 777), 2, 0, 8, 777, -1 },
		{ "at the marker last rendered", movie(600, 6000, two, 0, 600), 0, 0, 8, kSecond, 1 },
		{ "from the first marker", movie(600, 0, two, 0, 99), 4, kSecond, 8, 0, 0 },
		{ "no marker matches", movie(600, 0, two, 0, 99), 6, 3 * kSecond, 8, kSecond, 1 },
		{ "time scale 0", movie(0, 6000), 0, 0, 2, 0, -1 },
		{ "marker scale 0", movie(600, 0, { { 600, 1200, 0 } }), 4, 0, 8, 0, 0 },
		{ "title or picture", movie(0, 0), 0, 1, 2, 0, -1 },
	};
	int32_t n = 0;
	for (const SeekCase& c : kCases) {
		SCOPED_TRACE(c.name);
		// Each case needs a clip of its own, because a movie that is already on air continues in
		// step instead of seeking afresh.
		const std::string url = "movie" + std::to_string(n++) + ".mov";
		const int32_t clip = File(url.c_str(), { c.stream });
		bShotAccessor shot;
		ShotOf(clip, &shot, kLayerNormal, c.playFlags);
		ASSERT_EQ(TakeOne(kLayerNormal, &shot, 0, 5000, 0), 0);
		fTheater->LockRead();
		const zRecord* item = FirstItem(Child(fModel->LayerRootId(kLayerNormal), 0));
		ASSERT_NE(item, nullptr);
		EXPECT_EQ(item->AsInt64(kRoFieldActionTime, 0), 5000);
		// The default of -1 keeps a missing field from passing as a duration of 0. The marker
		// check below uses it to mean that no marker is set.
		EXPECT_EQ(item->AsInt64(kRoFieldActionDuration, -1), c.duration);
		EXPECT_EQ(item->AsInt32(kRoFieldActionFlags, 0), c.action);
		EXPECT_EQ(item->AsInt64(kRoFieldRoPlayhead, 0), c.playhead);
		EXPECT_EQ(item->AsInt32(kRoFieldMarker, -1), c.marker);
		const zRecord* channel = item->Parent();
		EXPECT_EQ(channel->AsInt64(kRoFieldActionTime, 0), 5000);
		// The channel gets 20 seconds from the time of the take, whatever the length of its media.
		EXPECT_EQ(channel->AsInt64(kRoFieldActionDuration, 0), 20 * kSecond);
		fTheater->UnlockRead();
	}
}

TEST_F(bShotTakeTest, SoundSetsTheLengthOfEveryItemOfItsChannel)
{
	bFakeStream sound = movie(44100, 441000);
	sound.type = 'audo';
	const int32_t clip = File("av.mov", { movie(600, 3000), sound });
	bShotAccessor shot;
	ShotOf(clip, &shot);
	ASSERT_EQ(TakeOne(kLayerNormal, &shot, 0, 10, 0), 0);
	fTheater->LockRead();
	const zRecord* channel = FirstItem(Child(fModel->LayerRootId(kLayerNormal), 0))->Parent();
	ASSERT_EQ(channel->ChildCount(), 2);
	// The sound lasts 441000 / 44100 = 10 seconds and the picture 3000 / 600 = 5. Both items get
	// 10, so the sound decides even though it is the second stream.
	for (const zRecord* item : channel->Children())
		EXPECT_EQ(item->AsInt64(kRoFieldActionDuration, 0), 10 * kSecond);
	fTheater->UnlockRead();
}

TEST_F(bShotTakeTest, AMovieAlreadyPlayingContinuesInStep)
{
	const int32_t clip = File("clip.mov", { movie(600, 6000) });
	bShotAccessor first;
	bShotAccessor second;
	ShotOf(clip, &first);
	ShotOf(clip, &second, kLayerOverlay);
	ASSERT_EQ(TakeOne(kLayerNormal, &first, 0, 4000, 0), 0);
	ASSERT_EQ(TakeOne(kLayerOverlay, &second, 0, 9000, 0), 0);
	fTheater->LockRead();
	const zRecord* item = FirstItem(Child(fModel->LayerRootId(kLayerOverlay), 0));
	// The item takes the start time of the copy already on the normal layer, while its channel
	// carries the time of the new take.
	EXPECT_EQ(item->AsInt64(kRoFieldActionTime, 0), 4000) << "in step, not from the start";
	EXPECT_EQ(item->AsInt64(kRoFieldActionDuration, 0), 10 * kSecond);
	EXPECT_EQ(item->Parent()->AsInt64(kRoFieldActionTime, 0), 9000);
	fTheater->UnlockRead();

	// Staged for a one-off render, the playing movie gets no source.
	roEventAccessor staging;
	ASSERT_EQ(fModel->StageShot(12000, &second, &staging), 0);
	EXPECT_EQ(staging.GetRecordID(), fModel->StagingEventId());
	fTheater->LockRead();
	const zRecord* staged = FirstItem(fModel->StagingEventId());
	ASSERT_NE(staged, nullptr);
	// The clip is on air at this point, so the staged item is left without a source. A clip that
	// is not on air, as below, is staged with its source and the staging time.
	EXPECT_EQ(staged->AsInt32(kRoFieldSourceID, 0), 0);
	fTheater->UnlockRead();

	const int32_t other = File("other.mov", { movie(600, 6000) });
	bShotAccessor third;
	ShotOf(other, &third);
	ASSERT_EQ(fModel->StageShot(13000, &third, &staging), 0);
	fTheater->LockRead();
	// The item is looked up again because staging the third shot has changed the content of the
	// staging event, and the earlier pointer was good only under its lock.
	staged = FirstItem(fModel->StagingEventId());
	EXPECT_EQ(staged->AsInt32(kRoFieldSourceID, 0), fManager->SourceAt(other, 0));
	EXPECT_EQ(staged->AsInt64(kRoFieldActionTime, 0), 13000);
	// A staged channel gets a duration of 20, not the 20 seconds of a channel on air.
	EXPECT_EQ(staged->Parent()->AsInt64(kRoFieldActionDuration, 0), 20);
	fTheater->UnlockRead();
}

// A jump in one direction and the marker and playhead that the item on air should hold afterwards.
struct JumpCase {
	bool forward;
	int32_t marker;    // 'rmak' after the jump
	int64_t playhead;  // 'rmph' after the jump
};

TEST_F(bShotTakeTest, JumpsWalkTheMarkersAndLoopBack)
{
	// Three markers of one second each at scale 1000. The last rendered time of -1 matches none of
	// their starts.
	const int32_t clip = File("chapters.mov",
		{ movie(1000, 3000, { { 0, 1000, 1000 }, { 1000, 2000, 1000 }, { 2000, 3000, 1000 } }, 0, -1) });
	bShotAccessor shot;
	ShotOf(clip, &shot, kLayerNormal, 4);
	ASSERT_EQ(TakeOne(kLayerNormal, &shot, 0, 0, 0), 0);
	// The steps build on each other, so their order matters. Going forward, the stored marker is
	// one ahead of the one being played: after the second jump it is 2, while the playhead is 1000
	// / 1000 = 1 second, the start of marker 1. A stored 3 therefore means that the last marker is
	// playing.
	const JumpCase kSteps[] = {
		{ true, 1, 0 },
		{ true, 2, kSecond },
		{ true, 3, 2 * kSecond },
		{ true, 0, 0 },  // past the last marker, looping: back to the first
		{ false, 0, 0 },
		{ true, 1, 0 },
		{ true, 2, kSecond },
		{ false, 1, kSecond },
	};
	// The time moves on with each jump, so the action time below shows that this very jump
	// restarted the item.
	int64_t time = 100;
	for (const JumpCase& step : kSteps) {
		SCOPED_TRACE(time);
		fModel->JumpToMarker(time, step.forward);
		fTheater->LockRead();
		const zRecord* item = FirstItem(Child(fModel->LayerRootId(kLayerNormal), 0));
		EXPECT_EQ(item->AsInt32(kRoFieldMarker, -1), step.marker);
		EXPECT_EQ(item->AsInt64(kRoFieldRoPlayhead, 0), step.playhead);
		EXPECT_EQ(item->AsInt64(kRoFieldActionTime, 0), time);
		fTheater->UnlockRead();
		time += 100;
	}
}

TEST_F(bShotTakeTest, AnEditedTitleGoesOffAirUnchanged)
{
	bFakeStream title;
	title.acquiresNew = true;
	const int32_t asset = File("title.veil", { title });
	bShotAccessor shot;
	ShotOf(asset, &shot, kLayerText);
	bLayerAccessor layer;
	bChannelAccessor channel;
	ASSERT_EQ(shot.FindTextLayer(&layer, false), 0);
	ASSERT_EQ(layer.FindChannelA(&channel, false), 0);
	zRecord graphic;
	graphic.SetCString('text', "first");
	ASSERT_EQ(channel.SetVeilGraphic(graphic), 0);
	channel.Touch();
	ASSERT_EQ(TakeOne(kLayerText, &shot, 0, 10, 0), 0);
	const int32_t source = fManager->SourceAt(asset, 0);
	// The event ID is noted now, because the next take moves this copy into the outgoing group,
	// where it can still be found by the same ID.
	const int32_t onAir = Child(fModel->LayerRootId(kLayerText), 0);

	graphic.SetCString('text', "second");
	ASSERT_EQ(channel.SetVeilGraphic(graphic), 0);
	channel.Touch();
	roRenderer* renderer = nullptr;
	ASSERT_TRUE(fModel->RendererCache()->Find(source, &renderer));
	// Noted before the take, so that the last check can tell that the shared renderer was
	// described again for the edited text.
	const int32_t described = static_cast<bFakeRenderer*>(renderer)->Descriptions();
	ASSERT_EQ(TakeOne(kLayerText, &shot, fModel->SmoothTransitionId(), 20, 1000), 0);

	fTheater->LockRead();
	const zRecord* outgoing = FirstItem(onAir);
	ASSERT_NE(outgoing, nullptr);
	// The outgoing copy is switched to a source of its own with a separate renderer, and the
	// incoming copy keeps the original source. If both shared one renderer, describing the second
	// text would also change the title that is going off air.
	const int32_t instance = outgoing->AsInt32(kRoFieldSourceID, 0);
	EXPECT_NE(instance, source);
	EXPECT_EQ(FirstItem(Child(fModel->LayerRootId(kLayerText), 1))->AsInt32(kRoFieldSourceID, 0), source);
	roRenderer* kept = nullptr;
	EXPECT_TRUE(fModel->RendererCache()->Find(instance, &kept));
	EXPECT_NE(kept, renderer);
	fTheater->UnlockRead();
	EXPECT_GT(static_cast<bFakeRenderer*>(renderer)->Descriptions(), described);
}

}  // namespace
