/*
 * Checks how moRTBuffer stores timed sample data in two halves and gives it back by time. Table
 * steps pass through Apply into a fresh buffer, then Check reads ranges back and Describe turns
 * the frames into a short text to compare. Since each frame carries its writer's tag and its own
 * time, that text shows repeated frames, silence and replaced data directly. Further tests cover
 * refused arguments, calls made before set-up, the trace of an oversized write and the names of
 * the read answers. Initalize has to succeed once before reads and writes work.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "moErrors.h"
#include "moRTBuffer.h"
#include "moTestSupport.h"
#include "zErrors.h"

namespace {

// Every sample frame the tests write says who wrote it and for which
// time, so a read shows where each of its frames came from.
struct Frame {
	uint32_t tag;
	int32_t time;
};
// The tests also write sizes as plain byte counts, such as 80 for ten frames, and these hold only
// while a frame is 8 bytes.
static_assert(sizeof(Frame) == 8);

constexpr int32_t kUnit = sizeof(Frame);
constexpr int32_t kHalfFrames = 40;
// Marks destination frames that a read has not written. It must differ from 0, which means
// silence, and from the letters used as tags.
constexpr uint32_t kUntouched = 0xEEEEEEEE;

std::vector<Frame> Frames(char tag, int32_t first, int32_t count)
{
	std::vector<Frame> frames;
	for (int32_t i = 0; i < count; i++)
		frames.push_back({ static_cast<uint32_t>(tag), first + i });
	return frames;
}

// Runs of frames: "A0-9" frames of A for times 0 to 9, "A9" one frame,
// "_3" three frames of silence, "?3" three frames the read left alone.
std::string Describe(const std::vector<Frame>& frames)
{
	std::string text;
	size_t i = 0;
	while (i < frames.size()) {
		const Frame& head = frames[i];
		size_t run = 1;
		// Silence needs both fields to be zero, since a written frame may well have time 0.
		const bool silent = head.tag == 0 && head.time == 0;
		const bool untouched = head.tag == kUntouched;
		while (i + run < frames.size()) {
			const Frame& next = frames[i + run];
			// Frames of silence or untouched frames are all alike, but written frames must go up
			// by one in time to stay in a run. After A0-9, a repeated A9 therefore starts a run of
			// its own, giving "A0-9 A9".
			const bool same = silent || untouched
				? next.tag == head.tag && next.time == head.time
				: next.tag == head.tag && next.time == head.time + static_cast<int32_t>(run);
			if (!same)
				break;
			run++;
		}
		if (!text.empty())
			text += ' ';
		if (silent || untouched) {
			text += silent ? '_' : '?';
			text += std::to_string(run);
		} else {
			text += static_cast<char>(head.tag);
			text += std::to_string(head.time);
			if (run > 1) {
				text += '-';
				text += std::to_string(head.time + static_cast<int32_t>(run) - 1);
			}
		}
		i += run;
	}
	return text;
}

// The time field gets the same pattern, so an untouched frame is the marker in all of its 8 bytes.
std::vector<Frame> Untouched(int32_t count)
{
	return std::vector<Frame>(static_cast<size_t>(count), Frame{ kUntouched, static_cast<int32_t>(kUntouched) });
}

// A write of `frames` frames of `tag` at `time`, lasting `duration`
// (the frame count when 0), or a Reset.
struct Step {
	char tag;
	double time;
	int32_t frames;
	// The expected answer of the write; 0 means it is accepted.
	int32_t result = 0;
	double duration = 0.0;
};
// Shares its value with the tag of silence, which is no conflict because Apply returns before it
// makes frames for a reset.
constexpr char kReset = 0;

// A read of `frames` frames at `time`, lasting `duration` (the frame count
// when 0). The content is described as by Describe; a refused read must
// leave the destination alone.
struct ReadCheck {
	double time;
	int32_t frames;
	int32_t result;
	const char* content;
	double duration = 0.0;
};

// All steps are applied before the first read, so each read sees the final state of the buffer.
struct BufferCase {
	const char* name;
	std::vector<Step> steps;
	std::vector<ReadCheck> reads;
};

void Apply(moRTBuffer& buffer, const Step& step)
{
	if (step.tag == kReset) {
		buffer.Reset();
		return;
	}
	const std::vector<Frame> data = Frames(step.tag, static_cast<int32_t>(step.time), step.frames);
	// 0 stands for the default, so a table step cannot ask for a write that lasts no time.
	const double duration = step.duration != 0.0 ? step.duration : step.frames;
	EXPECT_EQ(buffer.WriteToBuffer(data.data(), step.frames * kUnit, 0, 1, step.time, duration, kUnit),
		step.result) << "write of " << step.tag << " at " << step.time;
}

void Check(moRTBuffer& buffer, const ReadCheck& read)
{
	SCOPED_TRACE("read at " + std::to_string(read.time));
	std::vector<Frame> out = Untouched(read.frames);
	const double duration = read.duration != 0.0 ? read.duration : read.frames;
	EXPECT_EQ(buffer.ReadFromBuffer(out.data(), read.frames * kUnit, 0, read.time, duration, kUnit),
		read.result);
	// For a refused read the table's content is ignored and each frame must still hold the marker,
	// which is why those rows leave it empty.
	EXPECT_EQ(Describe(out), read.result == 0 ? read.content : Describe(Untouched(read.frames)));
}

// Each half holds 40 frames.
const BufferCase kCases[] = {
	{ "empty buffer", {}, { { 0, 10, moerr_no_data, "" } } },
	{ "contiguous writes read back in order",
		{ { 'A', 0, 10 }, { 'B', 10, 10 } },
		{ { 0, 20, 0, "A0-9 B10-19" }, { 5, 10, 0, "A5-9 B10-14" }, { 20, 1, moerr_no_data, "" } } },
	{ "a one-frame gap repeats the last frame",
		{ { 'A', 0, 10 }, { 'B', 11, 10 } },
		{ { 0, 21, 0, "A0-9 A9 B11-20" }, { 0, 22, moerr_data_pending, "" } } },
	{ "a longer gap is silence",
		{ { 'A', 0, 10 }, { 'B', 13, 10 } },
		{ { 0, 23, 0, "A0-9 _3 B13-22" } } },
	{ "an overlapping write replaces the tail",
		{ { 'A', 0, 10 }, { 'B', 5, 10 } },
		{ { 0, 15, 0, "A0-4 B5-14" }, { 0, 16, moerr_data_pending, "" } } },
	{ "a write before the half's start replaces the half",
		{ { 'A', 10, 10 }, { 'B', 5, 5 } },
		{ { 5, 5, 0, "B5-9" }, { 10, 5, moerr_no_data, "" } } },
	{ "ranges not written yet",
		{ { 'A', 0, 10 } },
		{ { 5, 10, moerr_data_pending, "" }, { 20, 10, moerr_no_data, "" },
			{ 10, 1, moerr_no_data, "" } } },
	{ "halves alternate; a read across them joins both; older data is gone",
		{ { 'X', 20, 40 }, { 'Y', 60, 40 }, { 'Z', 100, 40 } },
		{ { 80, 40, 0, "Y80-99 Z100-119" }, { 50, 5, moerr_read_is_late, "" },
			{ 20, 5, moerr_read_is_late, "" }, { 140, 1, moerr_no_data, "" } } },
	{ "a write larger than a half is refused and changes nothing",
		{ { 'A', 0, 10 }, { 'B', 10, kHalfFrames + 1, zerr_bad_argument } },
		{ { 0, 10, 0, "A0-9" }, { 10, 1, moerr_no_data, "" } } },
	{ "a write of a whole half fits in the other half",
		{ { 'A', 0, 10 }, { 'C', 10, kHalfFrames } },
		{ { 0, 20, 0, "A0-9 C10-19" }, { 10, 40, 0, "C10-49" } } },
	{ "the rest of a read comes from the half that holds its times",
		{ { 'A', 0, 40 }, { 'B', 30, 20 } },
		{ { 25, 10, 0, "A25-29 B30-34" }, { 20, 30, 0, "A20-29 B30-49" } } },
	{ "a small hole between the halves reads as silence",
		{ { 'A', 0, 40 }, { 'B', 42, 10 } },
		{ { 35, 15, 0, "A35-39 _2 B42-49" }, { 38, 4, 0, "A38-39 _2" } } },
	{ "a hole as long as the read is skipped",
		{ { 'A', 0, 40 }, { 'B', 50, 10 } },
		{ { 39, 5, moerr_data_skip, "", 12 }, { 38, 14, 0, "A38-39 _10 B50-51" } } },
	{ "reset empties both halves",
		{ { 'A', 0, 40 }, { 'B', 40, 10 }, { kReset, 0, 0 }, { 'C', 100, 10 } },
		{ { 100, 10, 0, "C100-109" }, { 40, 5, moerr_read_is_late, "" },
			{ 0, 5, moerr_read_is_late, "" } } },
	{ "frames short of their times read as silence; a start beyond them is refused",
		{ { 'A', 0, 10, 0, 20 } },
		{ { 5, 10, 0, "A5-9 _5" }, { 15, 1, moerr_read_past_fill, "" } } },
};

TEST(moRTBuffer, WritesAndReadsByTime)
{
	for (const BufferCase& c : kCases) {
		SCOPED_TRACE(c.name);
		moRTBuffer buffer;
		ASSERT_EQ(buffer.Initalize(kHalfFrames * kUnit), 0);
		for (const Step& step : c.steps)
			Apply(buffer, step);
		// Reads do not use up data: the contiguous case reads times 0 to 19 and then 5 to 14
		// again.
		for (const ReadCheck& read : c.reads)
			Check(buffer, read);
	}
}

TEST(moRTBuffer, RefusesBadArgumentsAndKeepsItsData)
{
	moRTBuffer buffer;
	ASSERT_EQ(buffer.Initalize(kHalfFrames * kUnit), 0);
	const std::vector<Frame> data = Frames('A', 0, 10);
	const std::vector<Frame> big = Frames('B', 10, kHalfFrames + 1);
	// Really holds 41 frames, so its size is the only thing wrong with that write.
	ASSERT_EQ(buffer.WriteToBuffer(data.data(), 80, 0, 1, 0, 10, kUnit), 0);

	// These values need their own checks, because any ordered comparison with NaN is false and a
	// sum can turn infinite: 1e308 + 1e308 exceeds the largest double although each part is
	// finite.
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const double inf = std::numeric_limits<double>::infinity();
	struct BadWrite { const char* name; const void* data; int32_t size; double time; double duration; int32_t unit; };
	const BadWrite kWrites[] = {
		{ "null data", nullptr, 8, 10, 1, kUnit },
		{ "negative size", data.data(), -8, 10, 1, kUnit },
		{ "larger than a half", big.data(), (kHalfFrames + 1) * kUnit, 10, kHalfFrames + 1, kUnit },
		{ "no unit", data.data(), 8, 10, 1, 0 },
		{ "negative unit", data.data(), 8, 10, 1, -8 },
		{ "time not a number", data.data(), 8, nan, 1, kUnit },
		{ "infinite time", data.data(), 8, inf, 1, kUnit },
		{ "end beyond any number", data.data(), 8, 1e308, 1e308, kUnit },
		{ "negative duration", data.data(), 8, 10, -1, kUnit },
		{ "duration not a number", data.data(), 8, 10, nan, kUnit },
		{ "time far ahead, infinite duration", data.data(), 8, 1e300, inf, kUnit },
	};
	for (const BadWrite& w : kWrites) {
		SCOPED_TRACE(w.name);
		EXPECT_EQ(buffer.WriteToBuffer(w.data, w.size, 0, 1, w.time, w.duration, w.unit), zerr_bad_argument);
	}

	struct BadRead { const char* name; bool null; int32_t size; int32_t unit; };
	// Time 0 is already written, so the refusals come from the arguments and not from missing
	// data.
	const BadRead kReads[] = {
		{ "null destination", true, 8, kUnit },
		{ "negative size", false, -8, kUnit },
		{ "no unit", false, 8, 0 },
	};
	for (const BadRead& r : kReads) {
		SCOPED_TRACE(r.name);
		std::vector<Frame> out = Untouched(1);
		EXPECT_EQ(buffer.ReadFromBuffer(r.null ? nullptr : out.data(), r.size, 0, 0, 1, r.unit),
			zerr_bad_argument);
		// The waiting form must give the same answer as the plain one, even with a timeout of a
		// full second.
		EXPECT_EQ(buffer.ReadFromBufferWithTimeout(r.null ? nullptr : out.data(), r.size, 0, 0, 1,
			r.unit, 1000000), zerr_bad_argument);
		EXPECT_EQ(Describe(out), "?1");
	}

	Check(buffer, { 0, 10, 0, "A0-9" });
	// The bad writes with an ordinary time aim at 10, directly after the good data, so one that
	// slipped through would show up here.
	Check(buffer, { 10, 1, moerr_no_data, "" });
}

TEST(moRTBuffer, TracesAWriteLargerThanAHalf)
{
	moRTBuffer buffer;
	ASSERT_EQ(buffer.Initalize(kHalfFrames * kUnit), 0);
	const std::vector<Frame> big = Frames('B', 0, kHalfFrames + 1);
	int32_t result = 0;
	// The lambda returns nothing, so the write's result comes out through the captured variable.
	std::string trace = moTestCaptureTrace([&] {
		result = buffer.WriteToBuffer(big.data(), int32_t(big.size()) * kUnit, 0, 1, 0, kHalfFrames + 1, kUnit);
	});
	EXPECT_EQ(result, zerr_bad_argument);
	// 41 frames of 8 bytes make 328 and 40 make 320. Only this part is searched for, so other
	// trace text around it does not matter.
	EXPECT_NE(trace.find("a write of 328 bytes is larger than a half of 320 bytes"), std::string::npos) << trace;
}

TEST(moRTBuffer, InitializesOnceWithASaneCapacity)
{
	struct CapacityCase { int32_t capacity; int32_t result; };
	// Zero and negative capacities are bad arguments, while those over the maximum count as lack
	// of memory. One byte is accepted, though no 8-byte frame fits in it.
	const CapacityCase kCapacities[] = {
		{ 0, zerr_bad_argument },
		{ -320, zerr_bad_argument },
		{ INT32_MIN, zerr_bad_argument },
		{ moRTBuffer::kMaxCapacity + 1, zerr_no_memory },
		{ INT32_MAX, zerr_no_memory },
		{ 1, 0 },
	};
	for (const CapacityCase& c : kCapacities) {
		SCOPED_TRACE(c.capacity);
		// Each capacity needs a new buffer, because a second Initalize after a successful one is
		// refused.
		moRTBuffer buffer;
		EXPECT_EQ(buffer.Initalize(c.capacity), c.result);
	}

	moRTBuffer buffer;
	std::vector<Frame> out = Untouched(1);
	const Frame frame{ 'A', 0 };
	// Reset is allowed before Initalize but does not stand in for it: the calls below still answer
	// zerr_bad_state.
	buffer.Reset();
	EXPECT_EQ(buffer.WriteToBuffer(&frame, kUnit, 0, 1, 0, 1, kUnit), zerr_bad_state);
	EXPECT_EQ(buffer.ReadFromBuffer(out.data(), kUnit, 0, 0, 1, kUnit), zerr_bad_state);
	EXPECT_EQ(buffer.ReadFromBufferWithTimeout(out.data(), kUnit, 0, 0, 1, kUnit, 1000000), zerr_bad_state);

	ASSERT_EQ(buffer.Initalize(kUnit), 0);
	// The refused second call must leave the first set-up working, which the write and read after
	// it show.
	EXPECT_EQ(buffer.Initalize(kUnit), zerr_bad_state);
	EXPECT_EQ(buffer.WriteToBuffer(&frame, kUnit, 0, 1, 0, 1, kUnit), 0);
	EXPECT_EQ(buffer.ReadFromBuffer(out.data(), kUnit, 0, 0, 1, kUnit), 0);
	EXPECT_EQ(Describe(out), "A0");
}

TEST(moRTBuffer, NamesItsReadAnswers)
{
	struct NameCase { int32_t code; const char* text; };
	// Only four answers have names. Success and moerr_read_past_fill fall under "dunno" like any
	// other code, so the text alone cannot tell those apart.
	const NameCase kNames[] = {
		{ moerr_data_pending, "MO_DATA_PENDING" },
		{ moerr_no_data, "MO_NO_DATA" },
		{ moerr_data_skip, "MO_DATA_SKIP" },
		{ moerr_read_is_late, "MO_READ_IS_LATE" },
		{ 0, "dunno" },
		{ moerr_read_past_fill, "dunno" },
		{ -1, "dunno" },
	};
	for (const NameCase& c : kNames)
		EXPECT_STREQ(moRTBuffer::ErrorString(c.code), c.text) << c.code;
}

}  // namespace
