/*
 * Builds small event trees in a theater, walks them with roRenderProgramState::Evaluate and
 * compares the flat list of entries with what each tree should give. The fixture fills the cache
 * with renderers for a few source IDs and takes the theater's write lock in its constructor, so
 * edits and walks run under it; one test gives it up for a moment to remove events. Checks of
 * order and progress go through evaluate, which makes a fresh state for one walk, and tell, which
 * turns the entries into a token string. The last tests keep one state over several walks, because
 * what they check carries over from walk to walk.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "roErrors.h"
#include "roFieldIDs.h"
#include "roRendererCache.h"
#include "roTestRenderers.h"
#include "roTheater.h"
#include "roTheaterEvaluation.h"
#include "zBonsai.h"
#include "zErrors.h"
#include "zRecord.h"

namespace {

constexpr uint32_t kVideo = 'vido';
constexpr uint32_t kAudio = 'audo';

// A renderer with a media timescale and length, as real sources have.
class roTimedRenderer : public roFakeRenderer {
public:
	roTimedRenderer() : roFakeRenderer(nullptr) {}
	// With 600 units a second the length of 6000 is ten seconds, and a theater time of 1000000
	// microseconds becomes a media time of 600.
	int64_t Timescale() override { return 600; }
	int64_t Duration() override { return 6000; }
};

// A theater in microseconds whose sources 101..199 (draws), 201..299
// (filters) and 301..399 (transitions) have renderers; entries are told
// as short tokens: D101 draw, T301< >T301 transition, | boundary, G9<
// >G9 group of scene 9, F201< >F201 filter.
class roTheaterEvaluationTest : public ::testing::Test {
public:
	roTheaterEvaluationTest() : fTheater(0, 1000000)
	{
		// Only these IDs have renderers. The map entry is made along with the cache entry, since
		// tell and the cache test look up a renderer's source by its pointer.
		for (int32_t source : {101, 102, 103, 104, 201, 202, 301}) {
			roRenderer* renderer = new roTimedRenderer;
			fSources[renderer] = source;
			fCache.Add(renderer, source, 0, false);
		}
		// Held until the destructor. A test that unlocks must lock again before it ends, or the
		// destructor's unlock has no partner.
		fTheater.LockWrite();
		fScene = fTheater.GetMainSceneID();
	}
	~roTheaterEvaluationTest() override
	{
		fTheater.UnlockWrite();
		fCache.Clear();
	}

	// Start and end bound the window in which the event is active; leaving both at 0 sets no
	// window.
	int32_t source(int32_t parent, int32_t sourceID, int64_t start = 0, int64_t end = 0)
	{
		return fTheater.AddEvent(roTheater::kTypeSource, parent, nullptr, sourceID, start, end);
	}
	int32_t event(int32_t type, int32_t parent, int32_t sourceID = 0)
	{
		return fTheater.AddEvent(type, parent, nullptr, sourceID, 0, 0);
	}
	void link(int32_t parent, int32_t target)
	{
		fTheater.SetEventInt32(event(roTheater::kTypeLink, parent), kRoFieldLinkID, target);
	}

	// Each call uses a new state, so nothing kept from an earlier walk can influence the result.
	// Scene 0 stands for the main scene, the one in fScene.
	std::vector<roRenderEntry> evaluate(uint32_t mediaType, int64_t time, int32_t scene = 0)
	{
		roRenderProgramState state(&fTheater, &fCache, mediaType);
		mo_time_rec tick;
		tick.media_time = time;
		state.SetRenderParameters(tick);
		// The walk writes into a fixed array, so this has to exceed the largest tree tested: nine
		// filters around 120 draws need 9 + 120 + 9 = 138 entries.
		std::vector<roRenderEntry> entries(400);
		// Starts at an impossible value, so that a walk which never sets the count yields an empty
		// list instead of 400 blank entries.
		int32_t count = -1;
		EXPECT_EQ(state.Evaluate(entries.data(), int32_t(entries.size()), &count, scene, 0), 0);
		EXPECT_LE(count, int32_t(entries.size()));
		entries.resize(size_t(std::max(count, 0)));
		return entries;
	}

	std::string tell(const std::vector<roRenderEntry>& entries)
	{
		std::string text;
		for (const roRenderEntry& e : entries) {
			// Groups and boundaries may have no renderer and read as 0. A renderer the map does
			// not know also reads as 0, because the lookup inserts a zero.
			const int32_t source = e.renderer != nullptr ? fSources[e.renderer] : 0;
			std::string token;
			switch (e.kind) {
			// A draw is named by its own source ID, not by its renderer's, so it can be told even
			// when the cache has no renderer for it.
			case kRoEntryDraw: token = "D" + std::to_string(e.sourceID); break;
			case kRoEntryTransitionBegin: token = "T" + std::to_string(source) + "<"; break;
			case kRoEntryTransitionEnd: token = ">T" + std::to_string(source); break;
			case kRoEntryInputBoundary: token = "|"; break;
			case kRoEntryGroupBegin: token = "G" + std::to_string(e.sceneID) + "<"; break;
			case kRoEntryGroupEnd: token = ">G" + std::to_string(e.sceneID); break;
			case kRoEntryFilterBegin: token = "F" + std::to_string(source) + "<"; break;
			case kRoEntryFilterEnd: token = ">F" + std::to_string(source); break;
			default: token = "?" + std::to_string(e.kind);
			}
			// Progress is shown for draws only, and only when it is not 0; a bare D101 therefore
			// also asserts that the progress is exactly 0.
			if (e.kind == kRoEntryDraw && e.progress != 0.0f) {
				char progress[16];
				std::snprintf(progress, sizeof(progress), "~%.2f", double(e.progress));
				token += progress;
			}
			text += (text.empty() ? "" : " ") + token;
		}
		return text;
	}

	roTheater fTheater;
	roRendererCache fCache;
	// Holds plain pointers without owning them; an entry stays behind when its renderer leaves the
	// cache.
	std::map<roRenderer*, int32_t> fSources;
	int32_t fScene = 0;
};

TEST_F(roTheaterEvaluationTest, EntryKindsAndOrder)
{
	using Build = std::function<void(roTheaterEvaluationTest&, int32_t scene)>;
	struct Case {
		const char* name;
		// The builder reaches the fixture through its base type, which is why the fixture's
		// helpers and members are public.
		Build build;
		uint32_t mediaType;
		int64_t time;
		const char* expected;
	} cases[] = {
		{"sources in document order",
			[](auto& t, int32_t s) { t.source(s, 101); t.source(s, 102); t.source(s, 103); }, kVideo, 150,
			"D101 D102 D103"},
		{"z-order before position",
			[](auto& t, int32_t s) {
				// Orders 3, 1 and the default 0 come out ascending, which here is the reverse of
				// the order they were added in.
				t.fTheater.SetEventInt32(t.source(s, 101), kRoFieldZorder, 3);
				t.fTheater.SetEventInt32(t.source(s, 102), kRoFieldZorder, 1);
				t.source(s, 103);
			},
			kVideo, 150, "D103 D102 D101"},
		{"window: active from its start",
			[](auto& t, int32_t s) { t.source(s, 101, 150, 200); t.source(s, 102, 151, 200); }, kVideo, 150, "D101"},
		{"window: inactive at its end",
			[](auto& t, int32_t s) { t.source(s, 101, 100, 150); t.source(s, 102, 100, 151); }, kVideo, 150, "D102"},
		{"window: a start without end is always active",
			[](auto& t, int32_t s) { t.source(s, 101, 500, 0); }, kVideo, 150, "D101"},
		{"type 0, a source without ID and an opaque event draw nothing",
			[](auto& t, int32_t s) {
				t.event(0, s, 101);
				t.event(roTheater::kTypeSource, s);
				// The source sits below the opaque event, so this also shows that an opaque
				// event's children are not walked.
				t.source(t.event(roTheater::kTypeOpaque, s), 102);
				t.source(s, 103);
			},
			kVideo, 150, "D103"},
		{"groups bracket their children with their scene",
			[](auto& t, int32_t s) {
				const int32_t group = t.event(roTheater::kTypeGroup, s);
				t.fTheater.SetEventInt32(group, kRoFieldSceneID, 9);
				t.source(group, 101);
				// The inner group sets no scene ID of its own and takes over the 9 of the group
				// around it.
				t.source(t.event(roTheater::kTypeGroup, group), 102);
			},
			kVideo, 150, "G9< D101 G9< D102 >G9 >G9"},
		{"shots and layers are walked into",
			[](auto& t, int32_t s) { t.source(t.event(roTheater::kTypeShot, t.event(roTheater::kTypeShot, s)), 101); },
			kVideo, 150, "D101"},
		{"a transition brackets its inputs and sorts first",
			[](auto& t, int32_t s) {
				const int32_t a = t.source(s, 101);
				const int32_t b = t.source(s, 102);
				const int32_t transition = t.event(roTheater::kTypeTransition, s, 301);
				const int32_t inputs[] = {a, b};
				// The inputs are ordinary siblings, tied to the transition by index entries alone.
				// They are drawn inside its brackets and not again at their own place. A boundary
				// follows each input, and on this level also the ordinary draw 103.
				t.fTheater.AddIndexEntries(transition, inputs, 2);
				t.source(s, 103);
			},
			kVideo, 150, "T301< D101 | D102 | >T301 D103 |"},
		{"a transition with an inactive input draws no brackets",
			[](auto& t, int32_t s) {
				const int32_t transition = t.event(roTheater::kTypeTransition, s, 301);
				const int32_t a = t.source(s, 101);
				// Its window opens at 500, so at 150 one of the two inputs is missing. The
				// transition's own child 103 is still drawn at the transition's place, and input
				// 101 falls back to being an ordinary draw.
				const int32_t b = t.source(s, 102, 500, 600);
				const int32_t inputs[] = {a, b};
				t.fTheater.AddIndexEntries(transition, inputs, 2);
				t.source(transition, 103);
			},
			kVideo, 150, "D103 D101"},
		{"a transition without listed inputs draws no brackets",
			[](auto& t, int32_t s) { t.event(roTheater::kTypeTransition, s, 301); t.source(s, 101); }, kVideo, 150,
			"D101"},
		{"filters close in reverse order after the level",
			[](auto& t, int32_t s) {
				t.event(roTheater::kTypeFilter, s, 201);
				t.source(s, 101);
				// A filter opens where it stands and covers the rest of its level: 201 takes in
				// both draws, 202 only the second one.
				t.event(roTheater::kTypeFilter, s, 202);
				t.source(s, 102);
			},
			kVideo, 150, "F201< D101 F202< D102 >F202 >F201"},
		{"a link stands for its target",
			[](auto& t, int32_t s) {
				// The shot hangs under the list root, outside the walked scene, so the link is the
				// only way to reach it.
				const int32_t shot = t.event(roTheater::kTypeShot, t.fTheater.GetListRootID());
				t.source(shot, 102);
				t.source(s, 101);
				t.link(s, shot);
			},
			kVideo, 150, "D101 D102"},
		{"a link to a missing event is skipped",
			[](auto& t, int32_t s) { t.link(s, 999999); t.source(s, 101); }, kVideo, 150, "D101"},
		{"a link to itself or an ancestor is skipped",
			[](auto& t, int32_t s) {
				const int32_t group = t.event(roTheater::kTypeGroup, s);
				t.link(group, s);
				t.link(group, group);
				const int32_t self = t.event(roTheater::kTypeLink, group);
				t.fTheater.SetEventInt32(self, kRoFieldLinkID, self);
				t.source(group, 101);
			},
			kVideo, 150, "G0< D101 >G0"},
		{"links forming a cycle are cut where they lead back",
			[](auto& t, int32_t s) {
				const int32_t a = t.event(roTheater::kTypeShot, s);
				const int32_t b = t.event(roTheater::kTypeShot, t.fTheater.GetListRootID());
				// The walk enters a, follows its link into b, and drops b's link because a is
				// still being walked. It then draws 102 in b and, back in a, 101.
				t.link(a, b);
				t.link(b, a);
				t.source(b, 102);
				t.source(a, 101);
			},
			kVideo, 150, "D102 D101"},
		{"before an action: progress 0",
			[](auto& t, int32_t s) { t.fTheater.SetEventAction(t.source(s, 101), 200, 100, 0); }, kVideo, 150,
			"D101"},
		{"inside an action: its progress",
			[](auto& t, int32_t s) { t.fTheater.SetEventAction(t.source(s, 101), 100, 100, 0); }, kVideo, 150,
			"D101~0.50"},
		{"after a held action: complete",
			[](auto& t, int32_t s) {
				t.fTheater.SetEventAction(t.source(s, 101), 0, 100, roTheater::kActionHold);
			},
			kVideo, 150, "D101~1.00"},
		{"after a one-shot action: gone",
			[](auto& t, int32_t s) {
				t.fTheater.SetEventAction(t.source(s, 101), 0, 100, roTheater::kActionHoldOnce);
				t.source(s, 102);
			},
			kVideo, 150, "D102"},
		{"audio skips held actions, video-only sources and sources without action",
			[](auto& t, int32_t s) {
				// The action ended at 100 and is only held at 150. Video would still draw it
				// complete, as the next case shows; audio leaves it out.
				t.fTheater.SetEventAction(t.source(s, 101), 0, 100, roTheater::kActionHold);
				t.fTheater.SetEventInt32(t.source(s, 102), kRoFieldRoMediaType, int32_t(kVideo));
				t.source(s, 103);
				// (150 - 100) / 1000 gives 0.05.
				t.fTheater.SetEventAction(t.source(s, 104), 100, 1000, 0);
			},
			kAudio, 150, "D104~0.05"},
		{"video keeps them but drops audio-only sources",
			[](auto& t, int32_t s) {
				t.fTheater.SetEventAction(t.source(s, 101), 0, 100, roTheater::kActionHold);
				t.fTheater.SetEventInt32(t.source(s, 102), kRoFieldRoMediaType, int32_t(kAudio));
				t.source(s, 103);
				// An action of length 0 counts as complete once its start has passed, with no
				// division by its length.
				t.fTheater.SetEventAction(t.source(s, 104), 100, 0, 0);
			},
			kVideo, 150, "D101~1.00 D103 D104~1.00"},
	};
	for (const Case& c : cases) {
		roTheaterEvaluationTest& t = *this;
		// Each case gets its own shot under the list root and walks only that one, so the events
		// left by earlier cases do not show up.
		const int32_t scene = t.event(roTheater::kTypeShot, fTheater.GetListRootID());
		c.build(t, scene);
		EXPECT_EQ(tell(evaluate(c.mediaType, c.time, scene)), c.expected) << c.name;
	}
}

TEST_F(roTheaterEvaluationTest, EntriesCarryTheirEventsFields)
{
	const int32_t group = event(roTheater::kTypeGroup, fScene);
	fTheater.SetEventInt32(group, kRoFieldSceneID, 7);
	fTheater.SetEventInt32(group, kRoFieldChannelID, 2);
	fTheater.SetEventInt32(group, kRoFieldZorder, 4);
	fTheater.SetEventInt32(group, kRoFieldInvisible, 1);
	// The layer yields no entry of its own, but it becomes the draw's owner and passes on the
	// group's scene and invisibility.
	const int32_t layer = event(roTheater::kTypeShot, group);
	const int32_t draw = source(layer, 101);
	fTheater.SetEventInt32(draw, kRoFieldChannelID, 3);
	fTheater.SetEventInt32(draw, kRoFieldZorder, 5);
	fTheater.SetEventAction(draw, 0, 2000000, 0);

	const std::vector<roRenderEntry> entries = evaluate(kVideo, 1000000);
	ASSERT_EQ(tell(entries), "G7< D101~0.50 >G7");
	const roRenderEntry& begin = entries[0];
	EXPECT_EQ(begin.channel, 2);
	EXPECT_EQ(begin.zorder, 4);
	// A group's entry is owned by the group itself, whereas a draw's owner is the event that
	// contains it.
	EXPECT_EQ(begin.owner, fTheater.GetRecord(group));
	EXPECT_TRUE(begin.invisible);
	const roRenderEntry& d = entries[1];
	EXPECT_EQ(d.recordID, draw);
	EXPECT_EQ(d.channel, 3);
	EXPECT_EQ(d.sceneID, 7);
	EXPECT_EQ(d.zorder, 5);
	EXPECT_EQ(d.owner, fTheater.GetRecord(layer));
	EXPECT_TRUE(d.invisible);
	EXPECT_EQ(d.position, 1000000);
	EXPECT_EQ(d.mediaTime, 600);  // one second in the renderer's timescale
	ASSERT_NE(d.renderer, nullptr);
	EXPECT_EQ(fSources[d.renderer], 101);
	EXPECT_EQ(entries[2].zorder, 4);
}

// A link's own visibility and window apply to what it stands for; the
// target's order, timing and media points are the target's own.
TEST_F(roTheaterEvaluationTest, LinksAndMediaPointsReadTheirOwnEvents)
{
	const int32_t shot = event(roTheater::kTypeShot, fTheater.GetListRootID());
	// The link comes after source 101 and has the default order 0, so 102 can come first only if
	// the target's -1 is what sorts.
	fTheater.SetEventInt32(shot, kRoFieldZorder, -1);
	const int32_t inner = source(shot, 102);
	fTheater.SetEventAction(inner, 0, 2000000, 0);
	// The fixture already holds this lock on the same thread, so it has to nest; each extra lock
	// needs its own unlock.
	fTheater.LockWrite();
	fTheater.GetRecord(inner)->SetInt64(kRoFieldMediaIn, 500000);
	fTheater.GetRecord(inner)->SetInt64(kRoFieldMediaOut, 250000);
	fTheater.UnlockWrite();
	source(fScene, 101);
	const int32_t linked = event(roTheater::kTypeLink, fScene);
	fTheater.SetEventInt32(linked, kRoFieldLinkID, shot);
	fTheater.SetEventInt32(linked, kRoFieldInvisible, 1);

	const std::vector<roRenderEntry> entries = evaluate(kVideo, 1000000);
	ASSERT_EQ(tell(entries), "D102~0.75 D101");
	EXPECT_TRUE(entries[0].invisible);
	// 1000000 elapsed plus the in point of 500000 gives 1500000. That is 0.75 of the action's
	// 2000000, and 1500000 * 600 / 1000000 gives the media time 900.
	EXPECT_EQ(entries[0].position, 1500000);  // from the in point on
	EXPECT_EQ(entries[0].mediaTime, 900);
	EXPECT_FALSE(entries[1].invisible);
}

TEST_F(roTheaterEvaluationTest, LevelsOfAnySizeLoseNothing)
{
	for (int32_t i = 0; i < 9; i++)
		event(roTheater::kTypeFilter, fScene, 201);
	for (int32_t i = 0; i < 120; i++)
		source(fScene, 101);
	const std::string told = tell(evaluate(kVideo, 0));
	size_t draws = 0, filterEnds = 0;
	for (size_t at = told.find("D101"); at != std::string::npos; at = told.find("D101", at + 1))
		draws++;
	// The leading bracket restricts the search to closing tokens; an opening one reads F201<.
	for (size_t at = told.find(">F201"); at != std::string::npos; at = told.find(">F201", at + 1))
		filterEnds++;
	EXPECT_EQ(draws, 120u);
	EXPECT_EQ(filterEnds, 9u);
}

TEST_F(roTheaterEvaluationTest, DeepOrCyclicDocumentsEvaluateSafely)
{
	// Every shot links to every shot: each walk path ends where it meets
	// itself, and nothing recurses without bound.
	int32_t shots[4];
	// Cutting a path only where it meets itself leaves 4 * (1 + 3 + 6 + 6) = 64 paths, few enough
	// for the array in evaluate.
	for (int32_t& shot : shots) {
		shot = event(roTheater::kTypeShot, fScene);
		source(shot, 101);
	}
	for (int32_t from : shots)
		for (int32_t to : shots)
			link(from, to);
	EXPECT_FALSE(tell(evaluate(kVideo, 0)).empty());

	// Nesting past the depth cap is cut off at the cap.
	const int32_t top = event(roTheater::kTypeShot, fTheater.GetListRootID());
	int32_t parent = top;
	for (int32_t level = 0; level < roRenderProgramState::kMaxDepth + 20; level++)
		parent = event(roTheater::kTypeGroup, parent);
	source(parent, 102);
	const std::string deep = tell(evaluate(kVideo, 0, top));
	// The source lies 20 levels beyond the cap and must be missing, while the groups above the cap
	// are still told. The walk itself still answers 0.
	EXPECT_EQ(deep.find("D102"), std::string::npos);
	EXPECT_NE(deep.find("G0<"), std::string::npos);
}

TEST_F(roTheaterEvaluationTest, FullOutputTellsTheSizeNeeded)
{
	for (int32_t i = 0; i < 5; i++)
		source(fScene, 101);
	roRenderProgramState state(&fTheater, &fCache, kVideo);
	roRenderEntry few[2];
	int32_t count = 0;
	// Too little room is not an error: two slots for five draws still answer 0. A null array is
	// accepted too, as long as its capacity is 0.
	EXPECT_EQ(state.Evaluate(few, 2, &count, 0, 0), 0);
	EXPECT_GE(count, 2);
	EXPECT_EQ(state.Evaluate(nullptr, 0, &count, 0, 0), 0);
	EXPECT_GE(count, 0);
	std::vector<roRenderEntry> enough(5);
	EXPECT_EQ(state.Evaluate(enough.data(), 5, &count, 0, 0), 0);
	EXPECT_EQ(count, 5);
	// The count is the one output that may not be null.
	EXPECT_EQ(state.Evaluate(enough.data(), 5, nullptr, 0, 0), zerr_bad_argument);
	EXPECT_EQ(state.Evaluate(enough.data(), 5, &count, 987654, 0), roerr_no_scene_record);
	// A failed walk resets the count, which still held 5 from the walk before, so a caller cannot
	// read stale entries.
	EXPECT_EQ(count, 0);
}

TEST_F(roTheaterEvaluationTest, FinishedOneShotEventsAreRemovedAfterThePass)
{
	const int32_t done = source(fScene, 101);
	fTheater.SetEventAction(done, 0, 100, roTheater::kActionHoldOnce);
	const int32_t inputs[] = {1, 2};
	// Gives the event rows in the index, so that the end of the test can tell whether they went
	// away with it.
	ASSERT_EQ(fTheater.AddIndexEntries(done, inputs, 2), 0);
	const int32_t playing = source(fScene, 102);
	roRenderProgramState state(&fTheater, &fCache, kVideo);
	mo_time_rec tick;
	tick.media_time = 500;
	state.SetRenderParameters(tick);
	std::vector<roRenderEntry> entries(8);
	int32_t count = 0;
	ASSERT_EQ(state.Evaluate(entries.data(), 8, &count, 0, 0), 0);
	// The second walk meets the finished event again, since walking only leaves it out and does
	// not delete it. Both walks come before the one removal.
	ASSERT_EQ(state.Evaluate(entries.data(), 8, &count, 0, 0), 0);
	EXPECT_EQ(count, 1);
	// The removal runs without the fixture's lock. It is taken again right after, for the reads
	// below and for the destructor's unlock.
	fTheater.UnlockWrite();
	state.RemoveTransientEvents();
	fTheater.LockWrite();
	EXPECT_EQ(fTheater.GetRecord(done), nullptr);
	EXPECT_NE(fTheater.GetRecord(playing), nullptr);
	// A partial key compares only the event's ID, so any row left under it would be found,
	// whatever its second part; a result other than 0 means none is left.
	zOkiEntry<int32_t, int32_t> key{done, 0};
	EXPECT_NE(fTheater.Index()->Find(&key, nullptr, nullptr, kOkiPartialKey), 0);
}

TEST_F(roTheaterEvaluationTest, TimedActionsRunFromTheirFirstEvaluation)
{
	const int32_t timed = source(fScene, 101);
	fTheater.SetEventAction(timed, 0, 1000, roTheater::kActionTimed);
	const int32_t untimed = source(fScene, 102);
	// Has the timed flag but no action set, so there is nothing to launch: its position stays 0
	// and no timing entry is made.
	fTheater.SetEventInt32(untimed, kRoFieldActionFlags, roTheater::kActionTimed);
	roRenderProgramState state(&fTheater, &fCache, kVideo);
	mo_time_rec tick;
	tick.media_time = 5000;
	tick.warped_time = 40.7;
	state.SetRenderParameters(tick);
	std::vector<roRenderEntry> entries(4);
	int32_t count = 0;
	ASSERT_EQ(state.Evaluate(entries.data(), 4, &count, 0, 0), 0);
	ASSERT_EQ(count, 2);
	// The warped time 40.7 loses its fraction. What gets stored as the launch is the media time,
	// 5000.
	EXPECT_EQ(entries[0].position, 40);  // the first pass runs on the warped time
	EXPECT_EQ(entries[1].position, 0);
	int64_t launch = 0;
	ASSERT_EQ(fTheater.FindTiming(timed, &launch), 0);
	EXPECT_EQ(launch, 5000);
	EXPECT_EQ(fTheater.FindTiming(untimed, &launch), roerr_no_timing_entry);

	tick.media_time = 5300;
	state.SetRenderParameters(tick);
	ASSERT_EQ(state.Evaluate(entries.data(), 4, &count, 0, 0), 0);
	// From the second pass on the position counts from the stored launch: 5300 - 5000 = 300. The
	// progress is expected to stay 0 meanwhile.
	EXPECT_EQ(entries[0].position, 300);
	EXPECT_EQ(entries[0].progress, 0.0f);
}

// The cache's clock is a plain function without state, so the time it tells has to live in a
// global that the test moves by hand.
int64_t gCacheNowMicros = 0;
int64_t cache_now() { return gCacheNowMicros; }

// One state walks again and again: what it kept of the cache follows the
// cache's changes from one walk to the next, and a kept renderer's time of
// last use moves on as a found one's does.
TEST_F(roTheaterEvaluationTest, RenderersKeptBetweenWalksFollowTheCache)
{
	gCacheNowMicros = 1000;
	fCache.SetClock(cache_now);
	// The IDs are out of numeric order, so a renderer kept for the wrong draw would fail the
	// comparison in walk.
	for (int32_t sourceID : {103, 101, 102}) {
		const int32_t drawn = source(fScene, sourceID);
		fTheater.SetEventAction(drawn, 0, 10000000, roTheater::kActionLoop);
	}
	roRenderProgramState state(&fTheater, &fCache, kVideo);
	// Each draw's renderer is its source's; the one of 101 is returned.
	const auto walk = [&](int64_t now) {
		gCacheNowMicros = now;
		std::vector<roRenderEntry> entries(8);
		int32_t count = 0;
		EXPECT_EQ(state.Evaluate(entries.data(), 8, &count, 0, 0), 0);
		EXPECT_EQ(count, 3);
		roRenderer* drawn101 = nullptr;
		for (int32_t i = 0; i < count; i++) {
			const roRenderEntry& e = entries[size_t(i)];
			if (e.renderer != nullptr) {
				EXPECT_EQ(fSources[e.renderer], e.sourceID);
			}
			if (e.sourceID == 101)
				drawn101 = e.renderer;
		}
		return drawn101;
	};
	roRenderer* first = nullptr;
	ASSERT_TRUE(fCache.Find(101, &first));
	EXPECT_EQ(walk(2000), first);
	EXPECT_EQ(walk(3000), first);
	// Purging nothing proves the second walk stamped the three drawn renderers with 3000. Had it
	// used the kept ones without telling the cache, they would still carry 2000 and be purged.
	EXPECT_EQ(fCache.PurgeOlderThan(3000, nullptr), 0);  // the others came in on the real clock

	// Made while the old renderer is still alive, so the two cannot share an address; otherwise
	// comparing pointers could not tell them apart.
	roRenderer* replacement = new roTimedRenderer;
	fSources[replacement] = 101;
	// Remove hands the cache's reference to the caller, who has to release it.
	fCache.Remove(101)->Release();
	fCache.Add(replacement, 101, 0, false);
	EXPECT_EQ(walk(4000), replacement);
	EXPECT_EQ(walk(5000), replacement);
	EXPECT_EQ(fCache.PurgeOlderThan(5000, nullptr), 0);

	fCache.Remove(101)->Release();
	// With nothing cached for 101 the draw keeps its entry, as walk still counts three, but its
	// renderer must be null and not the released one kept from before.
	EXPECT_EQ(walk(6000), nullptr);
}

}  // namespace
