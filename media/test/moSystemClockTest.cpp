/*
 * Runs moSystemClock on real threads and checks the numbers its ticks carry. Ticking starts a
 * clock with a watcher that records the ticks, and a test waits for a sequence number before it
 * compares times with the period. Tick k carries the start time plus (k - 1) periods, so a dropped
 * tick does not upset the sums. After a change to a running clock, last_made gives the number that
 * separates the old ticks from those that must show it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "moClockTestSupport.h"
#include "moErrors.h"
#include "moSystemClock.h"
#include "zErrors.h"

namespace {

// Halves go up: at 30 Hz two periods are 66666.67 microseconds and give 66667, where a plain cast
// gives 66666.
int64_t rounded(double micros)
{
	return int64_t(std::floor(micros + 0.5));
}

// A ticking clock with one watcher attached and started; stops both.
struct Ticking {
	Ticking(double rate, int64_t startMediaTime, bool multipleTicks = true)
		: clock(new moSystemClock(rate))
	{
		// The watcher is attached and started before the clock, so that the first ticks have
		// somewhere to go.
		clock->AddWatcher(&watcher);
		EXPECT_NE(watcher.Start(0, "test watcher", multipleTicks), nullptr);
		EXPECT_NE(clock->StartTicking(startMediaTime, "test clock", 0), nullptr);
	}
	~Ticking()
	{
		// Teardown stops the ticks first, then detaches the watcher and ends it.
		clock->StopTicking();
		clock->RemoveWatcher(&watcher);
		watcher.Stop();
	}
	bool WaitForSequence(int64_t sequence)
	{
		// The test is for at least this number, not equality: the tick with that very number may
		// have been dropped.
		return watcher.WaitFor([sequence](const auto& ticks) {
			return !ticks.empty() && ticks.back().tick_sequence >= sequence;
		});
	}

	moTestWatcher watcher;
	moClockHold<moSystemClock> clock;
};

// The number of the last tick the clock made: every later tick sees what
// was set before this call.
int64_t last_made(moSystemClock& clock)
{
	mo_time_rec time;
	EXPECT_EQ(clock.GetTime(time), 0);
	return time.tick_sequence;
}

TEST(moSystemClock, TicksCarryMediaTimeAndSequenceFromTheStart)
{
	constexpr double kPeriod = 1000000.0 / 30.0;
	Ticking t(30.0, 0);
	ASSERT_TRUE(t.WaitForSequence(5));
	const std::vector<mo_time_rec> ticks = t.watcher.Ticks();
	ASSERT_FALSE(ticks.empty());
	// A loaded machine may drop ticks between the threads, never reorder them.
	const mo_time_rec& first = ticks.front();
	for (const mo_time_rec& tick : ticks) {
		SCOPED_TRACE(tick.tick_sequence);
		const int64_t k = tick.tick_sequence;
		EXPECT_EQ(tick.kind, kMoTimeKindTick);
		EXPECT_EQ(tick.clock_id, t.clock->ClockID());
		EXPECT_EQ(tick.media_time, rounded(double(k - 1) * kPeriod));
		EXPECT_DOUBLE_EQ(tick.warped_time, double(k - 1) * kPeriod);
		// Both ends are cut to whole microseconds separately, unlike media_time, which is rounded:
		// from tick 1 to tick 3 this is 66666.
		EXPECT_EQ(tick.system_time - first.system_time,
			int64_t(double(k - 1) * kPeriod) - int64_t(double(first.tick_sequence - 1) * kPeriod));
		// From tick 2 on, the scheduled time lies four periods after the previous tick's system
		// time. For k = 2: 33333 - 0 - 133333 = -100000.
		if (k >= 2) {
			EXPECT_EQ(tick.system_time - tick.scheduled_time,
				int64_t(double(k - 1) * kPeriod) - int64_t(double(k - 2) * kPeriod) - int64_t(4 * kPeriod));
		}
	}
	const std::vector<int64_t> sequences = t.watcher.Sequences();
	EXPECT_TRUE(std::is_sorted(sequences.begin(), sequences.end()));
	if (ticks.size() >= 2 && ticks[0].tick_sequence == 1 && ticks[1].tick_sequence == 2) {
		EXPECT_EQ(ticks[0].scheduled_time, ticks[1].scheduled_time);  // the first two come at once
	}
}

TEST(moSystemClock, GetTimeReadsOneTickWhole)
{
	// A period of 1000 is exact in a double, so warped_time can be compared with != below.
	constexpr double kPeriod = 1000.0;
	Ticking t(1000.0, 0, false);
	ASSERT_TRUE(t.WaitForSequence(2));
	// Every field GetTime answers belongs to the same tick, one period
	// ahead for the media and warped times.
	int32_t mixed = 0;
	for (int i = 0; i < 20000; i++) {
		mo_time_rec time;
		// GetTime must leave kind alone, so the 42 has to survive the call.
		time.kind = 42;
		ASSERT_EQ(t.clock->GetTime(time), 0);
		const int64_t k = time.tick_sequence;
		if (k < 2)
			continue;
		if (time.media_time != rounded(double(k) * kPeriod) || time.warped_time != double(k) * kPeriod ||
			time.system_time - time.scheduled_time != int64_t(kPeriod) - int64_t(4 * kPeriod) ||
			time.kind != 42 || time.clock_id != t.clock->ClockID())
			mixed++;
	}
	EXPECT_EQ(mixed, 0);
}

TEST(moSystemClock, PauseHoldsTheTicksMediaTimeWhileTheClockGoesOn)
{
	Ticking t(200.0, 1000000);
	ASSERT_TRUE(t.WaitForSequence(3));
	t.clock->PauseMediaTime();
	// Ticks up to this number may predate the pause and are skipped below.
	const int64_t pausedFrom = last_made(*t.clock);
	ASSERT_TRUE(t.WaitForSequence(pausedFrom + 4));
	const std::vector<mo_time_rec> ticks = t.watcher.Ticks();
	int64_t held = -1;
	for (const mo_time_rec& tick : ticks) {
		if (tick.tick_sequence <= pausedFrom)
			continue;
		if (held < 0)
			held = tick.media_time;
		EXPECT_EQ(tick.media_time, held) << tick.tick_sequence;
	}
	mo_time_rec now;
	ASSERT_EQ(t.clock->GetTime(now), 0);
	EXPECT_GT(now.media_time, held);

	EXPECT_TRUE(t.clock->Debug_ToggleMediaTimeAdvancing());
	const int64_t resumedFrom = last_made(*t.clock) + 1;
	ASSERT_TRUE(t.WaitForSequence(resumedFrom + 1));
	const mo_time_rec last = t.watcher.Ticks().back();
	// The pause shifts nothing: tick 11 reads 1000000 + 10 * 5000 = 1050000, as if media time had
	// never been held.
	EXPECT_EQ(last.media_time, 1000000 + rounded(double(last.tick_sequence - 1) * 5000.0));
}

TEST(moSystemClock, RewindSetsMediaAndWarpedTimeFromTheNextTick)
{
	Ticking t(200.0, 0);
	ASSERT_TRUE(t.WaitForSequence(2));
	// Warped time now moves by 10 a tick, while media time keeps its 5000.
	t.clock->WarpTimeSkip(10.0);
	EXPECT_DOUBLE_EQ(t.clock->CurrentWarpSkipTime(), 10.0);
	t.clock->RewindMediaTime(7000000);
	const int64_t from = last_made(*t.clock) + 1;
	ASSERT_TRUE(t.WaitForSequence(from + 1));
	const std::vector<mo_time_rec> ticks = t.watcher.Ticks();
	// The tick numbered from may have been dropped, so a is the first one recorded since; hence
	// the >= checks on it below.
	const mo_time_rec* a = nullptr;
	for (const mo_time_rec& tick : ticks)
		if (tick.tick_sequence >= from && a == nullptr)
			a = &tick;
	ASSERT_NE(a, nullptr);
	const mo_time_rec& b = ticks.back();
	// After the rewind: media time from 7 s by the period, warped time by the skip.
	EXPECT_GE(a->media_time, 7000000);
	EXPECT_EQ(b.media_time - a->media_time, (b.tick_sequence - a->tick_sequence) * 5000);
	EXPECT_DOUBLE_EQ(b.warped_time - a->warped_time, double(b.tick_sequence - a->tick_sequence) * 10.0);
	EXPECT_GE(a->warped_time, 7000000.0);

	t.clock->RewindWarpedTime(5.0);
	const int64_t next = last_made(*t.clock) + 1;
	ASSERT_TRUE(t.WaitForSequence(next));
	for (const mo_time_rec& tick : t.watcher.Ticks()) {
		if (tick.tick_sequence >= next) {
			// The tick numbered next carries 5.0 itself, and next + 2 carries 25.0.
			EXPECT_DOUBLE_EQ(tick.warped_time, 5.0 + double(tick.tick_sequence - next) * 10.0);
		}
	}
}

TEST(moSystemClock, NewRateAppliesOnTheNextStart)
{
	Ticking t(100.0, 0);
	ASSERT_TRUE(t.WaitForSequence(3));
	EXPECT_EQ(t.clock->ChangeRate(50.0), 0);
	EXPECT_DOUBLE_EQ(t.clock->GetRate(), 50.0);
	const int64_t after = last_made(*t.clock) + 1;
	ASSERT_TRUE(t.WaitForSequence(after + 1));
	std::vector<mo_time_rec> ticks = t.watcher.Ticks();
	EXPECT_EQ(ticks.back().media_time, (ticks.back().tick_sequence - 1) * 10000);  // still 100 Hz

	t.clock->StopTicking();
	EXPECT_FALSE(t.clock->IsTicking());
	mo_time_rec untouched;
	untouched.media_time = 99;
	EXPECT_EQ(t.clock->GetTime(untouched), moerr_clock_not_ticking);
	EXPECT_EQ(untouched.media_time, 99);
	const double warpedAtStop = t.watcher.Ticks().back().warped_time;

	// What is recorded from this index on belongs to the second run.
	const size_t before = t.watcher.Ticks().size();
	ASSERT_NE(t.clock->StartTicking(3000000, nullptr, 0), nullptr);
	// Sequence numbers begin again at 1, so WaitForSequence could be satisfied by an old tick; a
	// count of new ticks cannot.
	ASSERT_TRUE(t.watcher.WaitForCount(before + 2));
	ticks = t.watcher.Ticks();
	for (size_t i = before; i < ticks.size(); i++) {
		SCOPED_TRACE(ticks[i].tick_sequence);
		EXPECT_EQ(ticks[i].media_time, 3000000 + (ticks[i].tick_sequence - 1) * 20000);  // 50 Hz now
		EXPECT_GT(ticks[i].warped_time, warpedAtStop);  // the warped time goes on
	}
	EXPECT_LE(ticks[before].tick_sequence, 2);
}

TEST(moSystemClock, RatesAndRefusals)
{
	moClockHold<moSystemClock> odd(new moSystemClock(29.97));
	// The whole-number rate is cut, not rounded, and GetTickRate answers 0 for this fractional
	// rate.
	EXPECT_EQ(odd->GetIntTickRate(), 29);
	EXPECT_EQ(odd->GetTickRate(), 0);
	EXPECT_EQ(odd->ChangeRate(0.0), zerr_bad_argument);
	EXPECT_EQ(odd->ChangeRate(-5.0), zerr_bad_argument);
	EXPECT_EQ(odd->ChangeRate(NAN), zerr_bad_argument);
	EXPECT_DOUBLE_EQ(odd->GetRate(), 29.97);

	// The constructor takes these rates; the refusal comes from StartTicking. NaN needs its own
	// case, since rate <= 0 is false for it.
	for (double rate : {0.0, -1.0, double(INFINITY), double(NAN)}) {
		SCOPED_TRACE(rate);
		moClockHold<moSystemClock> broken(new moSystemClock(rate));
		EXPECT_EQ(broken->StartTicking(0, nullptr, 0), nullptr);
		EXPECT_FALSE(broken->IsTicking());
	}

	moClockHold<moSystemClock> refresh(moClockFactory::RefreshRateClock());
	EXPECT_DOUBLE_EQ(refresh->GetRate(), 60.0);
	EXPECT_TRUE(moClockFactory::SupportsRefreshRateClock());
}

}  // namespace
