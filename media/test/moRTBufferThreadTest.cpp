#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "moErrors.h"
#include "moRTBuffer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRTBufferThreadDeadline = std::chrono::seconds(30);

// A stereo float frame's worth of bytes that names its own sample time.
struct RTBufferThreadFrame {
	uint32_t tag;
	int32_t time;
};
constexpr int32_t kRTBufferThreadUnit = sizeof(RTBufferThreadFrame);
constexpr uint32_t kTag = 'smpl';

std::vector<RTBufferThreadFrame> Frames(int64_t first, int32_t count)
{
	std::vector<RTBufferThreadFrame> frames;
	for (int32_t i = 0; i < count; i++)
		frames.push_back({ kTag, static_cast<int32_t>(first + i) });
	return frames;
}

// Waits, with a deadline, until the buffer counts a waiting reader.
bool WaitForWaitingReader(moRTBuffer& buffer)
{
	const Clock::time_point deadline = Clock::now() + kRTBufferThreadDeadline;
	while (buffer.WaitingReaders() == 0) {
		if (Clock::now() > deadline)
			return false;
		std::this_thread::yield();
	}
	return true;
}

TEST(moRTBufferWait, TimesOutOnAnEmptyBufferAndForgetsTheWait)
{
	moRTBuffer buffer;
	ASSERT_EQ(buffer.Initalize(4096), 0);
	std::vector<RTBufferThreadFrame> out(10);

	const Clock::time_point before = Clock::now();
	EXPECT_EQ(buffer.ReadFromBufferWithTimeout(out.data(), 10 * kRTBufferThreadUnit, 0, 0, 10, kRTBufferThreadUnit, 10000),
		moerr_no_data);
	EXPECT_GE(Clock::now() - before, std::chrono::microseconds(10000));
	EXPECT_EQ(buffer.WaitingReaders(), 0);
}

// A reader waiting for a range is woken by the write that completes it.
TEST(moRTBufferWait, WaitingReaderGetsTheRangeOnceWritten)
{
	struct WakeCase {
		const char* name;
		int32_t framesBefore;  // written from time 0 before the read
		int32_t framesAfter;   // written next, while the reader waits
		int32_t framesRead;    // read from time 0
	};
	const WakeCase kCases[] = {
		{ "the range's end is pending", 10, 10, 20 },
		{ "the buffer is empty", 0, 10, 10 },
	};
	for (const WakeCase& c : kCases) {
		SCOPED_TRACE(c.name);
		moRTBuffer buffer;
		ASSERT_EQ(buffer.Initalize(4096), 0);
		const std::vector<RTBufferThreadFrame> data = Frames(0, c.framesBefore + c.framesAfter);
		if (c.framesBefore > 0) {
			ASSERT_EQ(buffer.WriteToBuffer(data.data(), c.framesBefore * kRTBufferThreadUnit, 0, 1, 0,
				c.framesBefore, kRTBufferThreadUnit), 0);
		}

		std::vector<RTBufferThreadFrame> out(static_cast<size_t>(c.framesRead));
		int32_t result = 1;
		std::thread reader([&] {
			const int64_t timeout = std::chrono::duration_cast<std::chrono::microseconds>(kRTBufferThreadDeadline).count();
			result = buffer.ReadFromBufferWithTimeout(out.data(), c.framesRead * kRTBufferThreadUnit, 0, 0,
				c.framesRead, kRTBufferThreadUnit, timeout);
		});
		const bool waiting = WaitForWaitingReader(buffer);
		EXPECT_TRUE(waiting);
		EXPECT_EQ(buffer.WriteToBuffer(data.data() + c.framesBefore, c.framesAfter * kRTBufferThreadUnit, 0, 1,
			c.framesBefore, c.framesAfter, kRTBufferThreadUnit), 0);
		reader.join();

		EXPECT_EQ(result, 0);
		for (int32_t i = 0; i < c.framesRead; i++)
			EXPECT_EQ(out[static_cast<size_t>(i)].time, i) << "frame " << i;
		EXPECT_EQ(buffer.WaitingReaders(), 0);
	}
}

// The audio output's shape: a writer of one 30 Hz tick at a time (1470
// frames at 44.1 kHz) keeps three ticks ahead of a device that reads
// blocks of 512 frames, over halves sized as the output sizes them. Time
// is the reader's position, so the run goes as fast as the threads do.
constexpr int32_t kTickFrames = 44100 / 30;
constexpr int32_t kBlockFrames = 512;
constexpr int64_t kLeadFrames = 3 * kTickFrames;
constexpr int32_t kHalfBytes = 80 * 4096;
constexpr int32_t kTicks = 30 * 10;
constexpr int64_t kWaitMicros = 20000;

struct StreamState {
	std::mutex mutex;
	std::condition_variable changed;
	int64_t readerAt = 0;    // frames the reader is done with
	int64_t writtenEnd = 0;  // end of the last tick written
	bool writerDone = false;
	bool givenUp = false;
};

void RunWriter(moRTBuffer& buffer, StreamState& state, const std::set<int32_t>& skipped,
	std::string& failure)
{
	for (int32_t tick = 0; tick < kTicks; tick++) {
		const int64_t time = int64_t{ tick } * kTickFrames;
		{
			std::unique_lock<std::mutex> hold(state.mutex);
			if (!state.changed.wait_for(hold, kRTBufferThreadDeadline,
					[&] { return state.givenUp || time < state.readerAt + kLeadFrames; })) {
				failure = "writer timed out at tick " + std::to_string(tick);
				state.givenUp = true;
			}
			if (state.givenUp)
				break;
		}
		if (skipped.count(tick) != 0)
			continue;
		const std::vector<RTBufferThreadFrame> frames = Frames(time, kTickFrames);
		const int32_t result = buffer.WriteToBuffer(frames.data(), kTickFrames * kRTBufferThreadUnit, 0, 1,
			static_cast<double>(time), kTickFrames, kRTBufferThreadUnit);
		if (result != 0 && failure.empty())
			failure = "write of tick " + std::to_string(tick) + " gave " + std::to_string(result);
		std::lock_guard<std::mutex> hold(state.mutex);
		state.writtenEnd = time + kTickFrames;
		state.changed.notify_all();
	}
	std::lock_guard<std::mutex> hold(state.mutex);
	state.writerDone = true;
	state.changed.notify_all();
}

// Reads one block until it is there or the buffer reports it missing
// although the writer is past it. Returns the final read's answer: a read
// made once the writer is known to be past the block, since the writer may
// have written it between a failed read and the look at its progress.
int32_t ReadBlock(moRTBuffer& buffer, StreamState& state, int64_t time, std::vector<RTBufferThreadFrame>& out)
{
	const Clock::time_point deadline = Clock::now() + kRTBufferThreadDeadline;
	const auto read = [&] {
		return buffer.ReadFromBufferWithTimeout(out.data(), kBlockFrames * kRTBufferThreadUnit, 0, static_cast<double>(time),
			kBlockFrames, kRTBufferThreadUnit, kWaitMicros);
	};
	for (;;) {
		if (read() == 0)
			return 0;
		std::lock_guard<std::mutex> hold(state.mutex);
		if (state.writtenEnd >= time + kBlockFrames || state.writerDone || state.givenUp
			|| Clock::now() > deadline)
			break;
	}
	return read();
}

bool InSkippedTick(int64_t frame, const std::set<int32_t>& skipped)
{
	return skipped.count(static_cast<int32_t>(frame / kTickFrames)) != 0;
}

// Checks one block against the writer's frames; a message on a mismatch.
std::string CheckBlock(int64_t time, int32_t result, const std::vector<RTBufferThreadFrame>& out,
	const std::set<int32_t>& skipped)
{
	bool touchesSkipped = false;
	for (int64_t f = time; f < time + kBlockFrames; f++)
		touchesSkipped = touchesSkipped || InSkippedTick(f, skipped);
	if (result != 0) {
		if (touchesSkipped)
			return "";
		return "block at " + std::to_string(time) + " reported " + moRTBuffer::ErrorString(result);
	}
	for (int32_t i = 0; i < kBlockFrames; i++) {
		const int64_t f = time + i;
		const RTBufferThreadFrame& frame = out[static_cast<size_t>(i)];
		const bool silent = frame.tag == 0 && frame.time == 0;
		const bool right = InSkippedTick(f, skipped) ? silent : frame.tag == kTag && frame.time == f;
		if (!right)
			return "frame " + std::to_string(f) + " read as " + std::to_string(frame.tag) + "/"
				+ std::to_string(frame.time);
	}
	return "";
}

TEST(moRTBufferStream, TickWriterFeedsBlockReaderWithoutGaps)
{
	struct StreamCase {
		const char* name;
		std::set<int32_t> skipped;  // ticks the writer leaves out
	};
	// Tick 27 is the first that no longer fits the first half, tick 55
	// the first to go back to it: leaving them out leaves holes between
	// the halves; ticks 10 and 150 lie inside a half.
	const StreamCase kCases[] = {
		{ "every tick written", {} },
		{ "ticks left out", { 10, 27, 55, 150 } },
	};
	for (const StreamCase& c : kCases) {
		SCOPED_TRACE(c.name);
		moRTBuffer buffer;
		ASSERT_EQ(buffer.Initalize(kHalfBytes), 0);
		StreamState state;
		std::string writerFailure;
		std::thread writer([&] { RunWriter(buffer, state, c.skipped, writerFailure); });

		std::vector<std::string> failures;
		std::vector<RTBufferThreadFrame> out(kBlockFrames);
		const int64_t blocks = int64_t{ kTicks } * kTickFrames / kBlockFrames;
		for (int64_t block = 0; block < blocks && failures.size() < 5; block++) {
			const int64_t time = block * kBlockFrames;
			const int32_t result = ReadBlock(buffer, state, time, out);
			if (std::string failure = CheckBlock(time, result, out, c.skipped); !failure.empty())
				failures.push_back(failure);
			std::lock_guard<std::mutex> hold(state.mutex);
			state.readerAt = time + kBlockFrames;
			state.givenUp = state.givenUp || failures.size() >= 5;
			state.changed.notify_all();
		}
		{
			std::lock_guard<std::mutex> hold(state.mutex);
			state.givenUp = true;
			state.changed.notify_all();
		}
		writer.join();

		EXPECT_EQ(writerFailure, "");
		for (const std::string& failure : failures)
			ADD_FAILURE() << failure;
		EXPECT_EQ(buffer.WaitingReaders(), 0);
	}
}

}  // namespace
