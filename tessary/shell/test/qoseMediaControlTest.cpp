/*
 * Drives qoseMediaControl against a fake shot and checks the play fields it leaves in the media
 * items. ChannelOf builds a shot whose channel A shows the given streams, SetPlay puts an item
 * into a known state, the control acts at the time held in fClock, and PlayOf reads the fields
 * back. Media lengths come in each stream's own timescale, while the expected values are in
 * theater units of a millionth of a second. A last test covers the conversion between the two by
 * itself.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "bShotAccessors.h"
#include "bShotModelFixture.h"
#include "moClock.h"
#include "qoseMediaControl.h"
#include "roFieldIDs.h"
#include "xRef.h"
#include "zErrors.h"
#include "zUndo.h"

namespace {

constexpr int64_t kSecond = 1000000;  // the fixture's theater scale
constexpr int64_t kDay = 24 * 3600 * kSecond;

// A clock that stands still at a time the test sets.
class StillClock : public moClock {
public:
	// The base fills the record first, so that fNow has the last word on media_time.
	int32_t GetTime(mo_time_rec& time) const override
	{
		moClock::GetTime(time);
		time.media_time = fNow;
		return 0;
	}
	int64_t fNow = 0;
};

// The play fields of one media item.
struct Play {
	// Clock time at which the action was written: Play, Pause and Seek put the current time here.
	int64_t ract;
	// The whole media length after Play, even when the playhead is not at 0, and 0 after Pause or
	// Seek.
	int64_t racd;
	// 24 after Pause or Seek; after Play, the default action of the item.
	int32_t racf;
	// Position in the media at time ract. While playing, the position now is rmph plus the time
	// since ract.
	int64_t rmph;
	bool operator==(const Play&) const = default;
};

// gtest prints a failed comparison through this operator instead of dumping raw bytes.
std::ostream& operator<<(std::ostream& out, const Play& p)
{
	return out << "ract " << p.ract << " racd " << p.racd << " racf " << p.racf << " rmph " << p.rmph;
}

bFakeStream stream(uint32_t type, int64_t scale, int64_t duration)
{
	bFakeStream s;
	s.type = type;
	s.timescale = scale;
	s.duration = duration;
	return s;
}

class qoseMediaControlTest : public bShotModelFixture {
protected:
	// Channel A of a new shot's normal layer showing a file of the streams.
	void ChannelOf(std::vector<bFakeStream> streams)
	{
		// The counter gives each call a new URL, so the cases of a loop do not share a file name.
		const int32_t asset = File(("file:///clip" + std::to_string(fClips++) + ".mov").c_str(), std::move(streams));
		Shot({ kLayerNormal }, &fShot);
		bLayerAccessor layer;
		ASSERT_EQ(fShot.FindNormalLayer(&layer, false), 0);
		ASSERT_EQ(layer.FindChannelA(&fChannel, false), 0);
		ASSERT_EQ(fModel->SetChannelSource(asset, &fChannel, 6), 0);
		Pump();
	}
	void SetPlay(int32_t n, const Play& p)
	{
		bMediaAccessor item;
		ASSERT_EQ(fChannel.MediaItemAt(&item, n), 0);
		item.SetAction(p.ract, p.racd, p.racf);
		item.SetPlayhead(p.rmph);
	}
	Play PlayOf(int32_t n)
	{
		bMediaAccessor item;
		// EXPECT rather than ASSERT, which needs a function returning void.
		EXPECT_EQ(fChannel.MediaItemAt(&item, n), 0);
		return { item.GetActionTime(), item.GetActionDuration(), item.GetActionFlags(), item.GetPlayhead() };
	}

	int32_t fClips = 0;
	bShotAccessor fShot;
	bChannelAccessor fChannel;
	xRef<StillClock> fClock{ new StillClock };
};

// One action on a one-item channel, from a given state of the item.
struct ActionCase {
	const char* name;
	bFakeStream media;
	// 2 skips an audio item and 4 reaches it; the video cases pass 6.
	uint32_t kinds;
	int32_t defaultAction;  // 'rdef' of the item; 0 leaves the default 2
	bool forgetRenderer;    // the item points at a source nobody cached
	Play before;
	int64_t now;
	// 6 plays and 8 pauses; another value, 0 in the table, seeks to seekTo.
	int32_t action;
	int64_t seekTo;
	Play after;
};

TEST_F(qoseMediaControlTest, ActionsWriteThePlayFieldsInTheaterUnits)
{
	// 6000 ticks at 600 a second: 10 s, or 10,000,000 theater units.
	const bFakeStream tenSeconds = stream('vido', 600, 6000);
	const Play playingFromZero{ 0, 10 * kSecond, 2, 0 };
	// The first case pauses at 4 s an item started at 0 with playhead 0, so the playhead becomes 0
	// + (4 - 0) = 4 s. The last case has 86,400,000,000,000 ticks; times 1,000,000 that is about
	// 8.6e19, beyond the 9.2e18 an int64_t holds, so the product needs a wider type.
	const ActionCase kCases[] = {
		{ "pause at 4 s of 10 s", tenSeconds, 6, 0, false, playingFromZero, 4 * kSecond, 8, 0,
			{ 4 * kSecond, 0, 24, 4 * kSecond } },
		{ "play again keeps the playhead", tenSeconds, 6, 0x82, false, { 4 * kSecond, 0, 24, 4 * kSecond },
			5 * kSecond, 6, 0, { 5 * kSecond, 10 * kSecond, 0x82, 4 * kSecond } },
		{ "seek inside", tenSeconds, 6, 0, false, playingFromZero, kSecond, 0, 3 * kSecond,
			{ kSecond, 0, 24, 3 * kSecond } },
		{ "seek past the end stops at the length", tenSeconds, 6, 0, false, playingFromZero, kSecond, 0,
			60 * kSecond, { kSecond, 0, 24, 10 * kSecond } },
		{ "a renderer not cached is left alone", tenSeconds, 6, 0, true, playingFromZero, kSecond, 8, 0,
			playingFromZero },
		{ "media scale 0 is left alone", stream('vido', 0, 6000), 6, 0, false, playingFromZero, kSecond, 8, 0,
			playingFromZero },
		{ "kinds 2 leave audio alone", stream('audo', 48000, 480000), 2, 0, false, playingFromZero, kSecond, 8,
			0, playingFromZero },
		{ "kinds 4 pause audio", stream('audo', 48000, 480000), 4, 0, false, playingFromZero, kSecond, 8, 0,
			{ kSecond, 0, 24, kSecond } },
		{ "a day at 90 kHz is exact", stream('vido', 90000, 24 * 3600 * int64_t(90000)), 6, 0, false,
			playingFromZero, kSecond, 0, 2 * kDay, { kSecond, 0, 24, kDay } },
		{ "a day in nanoseconds passes 64 bits and is exact", stream('vido', 1000000000, kDay * 1000), 6, 0, false,
			playingFromZero, kSecond, 6, 0, { kSecond, kDay, 2, 0 } },
	};
	for (const ActionCase& c : kCases) {
		SCOPED_TRACE(c.name);
		ChannelOf({ c.media });
		SetPlay(0, c.before);
		bMediaAccessor item;
		ASSERT_EQ(fChannel.MediaItemAt(&item, 0), 0);
		if (c.defaultAction != 0)
			item.SetDefaultAction(c.defaultAction);
		if (c.forgetRenderer)
			item.SetSourceID(0x7ffffff0);
		fClock->fNow = c.now;
		qoseMediaControl control(fModel.get(), fClock.Get(), c.kinds);
		// The calls answer 0 even in the cases that leave the item alone, so only the fields tell
		// the difference.
		switch (c.action) {
		case 6: EXPECT_EQ(control.Play(&fChannel), 0); break;
		case 8: EXPECT_EQ(control.Pause(&fChannel), 0); break;
		default: EXPECT_EQ(control.Seek(&fChannel, c.seekTo), 0); break;
		}
		EXPECT_EQ(PlayOf(0), c.after);
	}
}

TEST_F(qoseMediaControlTest, ChannelDurationIsTheLongerOfAudioAndVideo)
{
	// The 576,000 audio ticks at 48,000 a second make 12 s, which beats 10 s of video; a still
	// with scale 0 counts as 0.
	const struct {
		const char* name;
		std::vector<bFakeStream> media;
		int64_t length;
	} kCases[] = {
		{ "video alone", { stream('vido', 600, 6000) }, 10 * kSecond },
		{ "longer audio", { stream('vido', 600, 6000), stream('audo', 48000, 12 * 48000) }, 12 * kSecond },
		{ "shorter audio", { stream('vido', 600, 6000), stream('audo', 48000, 48000) }, 10 * kSecond },
		{ "a still picture", { stream('vido', 0, 0) }, 0 },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		ChannelOf(c.media);
		qoseMediaControl control(fModel.get(), nullptr, qoseMediaControl::kVideoAndAudio);
		// Starts at -1 so that the still picture's 0 must have been written by the call.
		int64_t length = -1;
		// The test holds the model's read lock around this query, which it does not do for Play,
		// Pause or Seek.
		fModel->LockRead();
		EXPECT_EQ(control.ChannelDuration(&fChannel, &length), 0);
		fModel->UnlockRead();
		EXPECT_EQ(length, c.length);
	}
}

TEST_F(qoseMediaControlTest, MediaTimeAndResetPlayheads)
{
	ChannelOf({ stream('vido', 600, 6000), stream('audo', 48000, 480000) });
	// Item 0 plays from 0 and item 1 is paused at 7 s, so the reset below has a playhead to move.
	SetPlay(0, { 0, 10 * kSecond, 2, 0 });
	SetPlay(1, { 0, 0, 24, 7 * kSecond });
	qoseMediaControl control(fModel.get(), nullptr, qoseMediaControl::kVideoAndAudio);
	bMediaAccessor item;
	ASSERT_EQ(fChannel.MediaItemAt(&item, 0), 0);
	// Started at 0 with playhead 0, the item stands at 3 s when the clock does.
	EXPECT_EQ(control.MediaTime(3 * kSecond, &item), 3 * kSecond);
	item.SetSourceID(0);
	EXPECT_EQ(control.MediaTime(3 * kSecond, &item), 0) << "no source";

	control.ResetPlayheads(&fChannel);
	EXPECT_EQ(PlayOf(1).rmph, 0);
	EXPECT_EQ(PlayOf(1).racf, 24) << "only the playhead moves";
	EXPECT_EQ(control.Pause(&fChannel), zerr_bad_argument) << "no clock";
}

// A channel reached through the editor carries the shot's undo history;
// the play fields still go in without an undo entry.
TEST_F(qoseMediaControlTest, PlayFieldsMakeNoUndoEntry)
{
	ChannelOf({ stream('vido', 600, 6000) });
	zUndo undo;
	bChannelAccessor edited;
	// A second accessor on the same record, this one with an undo history; PlayOf still reads
	// through fChannel.
	edited.Attach(fChannel.GetRecordID(), fTheater.get(), roEventAccessor::kLockPerCall, &undo);
	fClock->fNow = kSecond;
	qoseMediaControl control(fModel.get(), fClock.Get(), qoseMediaControl::kVideoAndAudio);
	EXPECT_EQ(control.Pause(&edited), 0);
	EXPECT_EQ(control.Seek(&edited, 2 * kSecond), 0);
	EXPECT_EQ(control.Play(&edited), 0);
	control.ResetPlayheads(&edited);
	// Only Play writes a length of 10 s, and ResetPlayheads leaves it in place.
	EXPECT_EQ(PlayOf(0).racd, 10 * kSecond) << "the writes arrived";
	EXPECT_TRUE(undo.IsUndoEmpty(false));
}

TEST_F(qoseMediaControlTest, PlayAllAndPauseAllReachTheShotsOnAir)
{
	ChannelOf({ stream('vido', 600, 6000) });
	bTakeEntry table[kTakeEntryCount];
	table[2] = bTakeEntry{ kLayerNormal, &fShot, 0, false };
	ASSERT_EQ(fModel->Take(0, 0, table, 0, nullptr), 0);
	bShotAccessor onAir;
	fModel->CurrentShotOfLayer(&onAir, kLayerNormal);
	ASSERT_NE(onAir.GetRecordID(), 0);
	bLayerAccessor layer;
	ASSERT_EQ(onAir.FindNormalLayer(&layer, false), 0);
	// From here fChannel is the channel of the shot on air, so PlayOf sees what PauseAll and
	// PlayAll write.
	ASSERT_EQ(layer.FindChannelA(&fChannel, false), 0);

	fClock->fNow = 2 * kSecond;
	qoseMediaControl control(fModel.get(), fClock.Get(), qoseMediaControl::kVideoAndAudio);
	control.PauseAll();
	EXPECT_EQ(PlayOf(0).racf, 24);
	EXPECT_EQ(PlayOf(0).ract, 2 * kSecond);
	// The clock moves on so that ract tells the play from the pause before it.
	fClock->fNow = 3 * kSecond;
	control.PlayAll();
	EXPECT_EQ(PlayOf(0).racd, 10 * kSecond);
	EXPECT_EQ(PlayOf(0).ract, 3 * kSecond);
}

TEST(qoseMediaControl, ConvertTimeTruncatesOnceAndSaturates)
{
	// One division after the full product: 1 * 1,000,000 / 3 gives 333,333, where dividing first
	// would give 0. Negative values round toward zero, a result too large stays at INT64_MAX, and
	// a source scale of 0 gives 0.
	const struct {
		int64_t value, to, from, result;
	} kCases[] = {
		{ 24 * 3600 * int64_t(90000), 1000000, 90000, kDay },
		{ kDay, 90000, 1000000, 24 * 3600 * int64_t(90000) },
		{ 1, 1000000, 3, 333333 },
		{ -1, 1000000, 3, -333333 },
		{ INT64_MAX, 1000000, 1, INT64_MAX },
		{ 5, 1000000, 0, 0 },
	};
	for (const auto& c : kCases)
		EXPECT_EQ(qoseMediaControl::ConvertTime(c.value, c.to, c.from), c.result) << c.value << " " << c.from;
}

}  // namespace
