/*
 * Drives a media consumer with fake sources and streams to check that pushed ticks arrive
 * complete, in order and correctly stamped. A delivery test adds outputs, starts the consumer on a
 * source, retains the outputs that are to receive data, sets the source's tick number and pushes
 * samples; the fakes carry that number through to the recorded writes, which are examined after a
 * draining stop. Other tests hold a stream inside a call to show that the remaining calls still
 * return, or query formats and statistics without pushing anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "moMediaKeys.h"
#include "roErrors.h"
#include "roMediaBuffer.h"
#include "roMediaConsumer.h"
#include "roTestStreams.h"
#include "zErrors.h"

namespace {

// An audio stream that may refuse formats and reports a count of writes
// in flight.
class FakeStream : public roGatedFakeStream {
public:
	explicit FakeStream(int32_t refuseFormat = 0) : roGatedFakeStream(kMoTypeAudio), fRefuse(refuseFormat) {}

	int32_t SetFormat(const moMediaRecord& format) override
	{
		// Kept even when the format is refused, so a test can see what was offered.
		fCurrent.Copy(format, false, false);
		return fRefuse;
	}
	int32_t GetInFlightWriteBufferCount(int32_t* count, bool* flag) override
	{
		if (count != nullptr)
			*count = fInFlight;
		// The flag is cleared here but not set, so its starting value has to come from the caller.
		// With a negative fInFlight the count is still stored, and the result alone says that it
		// is no answer.
		if (flag != nullptr && fInFlight > 2)
			*flag = false;
		return fInFlight < 0 ? zerr_not_implemented : 0;
	}
	int32_t GetOutputStatistics(mo_output_statistics& stats) override
	{
		stats = fStatistics;
		return fStatisticsResult;
	}

	int32_t fRefuse;
	int32_t fInFlight = 1;
	mo_output_statistics fStatistics;
	int32_t fStatisticsResult = 0;
};

// An audio program buffer that writes the next tick number into each read.
class FakeAudioSource : public roMediaBuffer {
public:
	FakeAudioSource(int32_t bitsPerSample, bool acceptsHalf) : fAcceptsHalf(acceptsHalf)
	{
		SetUInt32(kMoType, kMoTypeAudio, kNotifyNever);
		SetInt32(kMoBitsPerSample, bitsPerSample, kNotifyNever);
		SetInt32(kMoSampleRate, 48000, kNotifyNever);
		SetInt32(kMoChannels, 2, kNotifyNever);
	}
	// Marks the buffer with fNextTick in its first four bytes and silence after that, so bytes
	// must be at least 4. Tests set fNextTick before the push that is to carry it.
	int32_t ReadOutput(void* destination, int32_t bytes, int32_t* outLength) override
	{
		std::memset(destination, 0, size_t(bytes));
		std::memcpy(destination, &fNextTick, sizeof fNextTick);
		*outLength = bytes;
		return 0;
	}
	int32_t SetOutputFormat(zRecord* format) override
	{
		// Stays 0 when the consumer makes no offer, which the negotiation test relies on.
		fOffered = format->AsInt32(kMoBitsPerSample, 0);
		return fAcceptsHalf ? 0 : -1;
	}

	int32_t fNextTick = 0;
	int32_t fOffered = 0;

private:
	bool fAcceptsHalf;
};

// Streams and sources are reference counted: the last Release deletes them.
struct Releaser {
	template <class T>
	void operator()(T* object) const { object->Release(); }
};
using SourcePtr = std::unique_ptr<FakeAudioSource, Releaser>;
using StreamPtr = std::unique_ptr<FakeStream, Releaser>;

constexpr int32_t kSamplesPerTick = 1600;                       // 48 kHz at 30 ticks a second
constexpr int32_t kBytesPerTick = kSamplesPerTick * 2 * 4;      // stereo, 32-bit samples
constexpr mo_time_rec kMediaConsumerTick{};

int64_t tick_time(int32_t tick)
{
	// Adding 15, half the divisor, rounds to nearest: tick 1 gives 33333 and tick 2 gives 66667.
	// The 64-bit product is needed from tick 2148 on, where it passes the range of int32_t.
	return (int64_t(tick) * 1000000 + 15) / 30;  // microseconds, rounded
}

// Pushes a tick, waiting for the consumer to free a slot when the ring is
// full.
int32_t push(roMediaConsumer& consumer, FakeAudioSource& source, FakeStream& watched,
	int32_t tick)
{
	source.fNextTick = tick;
	int32_t result = consumer.PushSample(tick_time(tick), kMediaConsumerTick);
	// Assumes a ring of 20 slots. The first refusal can then come at tick 19, which waits for 4
	// writes; a refusal before tick 15 would wrap the unsigned difference to a huge count. A
	// second refusal is returned to the caller.
	if (result == -1 && watched.WaitForWrites(size_t(tick) - 15))
		result = consumer.PushSample(tick_time(tick), kMediaConsumerTick);
	return result;
}

TEST(MediaConsumer, AudioTicksReachEveryActiveStreamWithExactStamps)
{
	SourcePtr source(new FakeAudioSource(32, false));
	// The smart pointers hold the test's own references, so the streams can still be read after
	// the consumer lets go of them.
	StreamPtr held48k(new FakeStream), held96k(new FakeStream), heldInactive(new FakeStream);
	FakeStream& at48k = *held48k;
	FakeStream& at96k = *held96k;
	FakeStream& inactive = *heldInactive;
	roMediaConsumer consumer;
	ASSERT_EQ(consumer.AddOutput(&at48k, kSamplesPerTick, 1000000, 48000), 0);
	ASSERT_EQ(consumer.AddOutput(&at96k, 2 * kSamplesPerTick, 1000000, 96000), 0);
	ASSERT_EQ(consumer.AddOutput(&inactive, kSamplesPerTick, 1000000, 48000), 0);
	ASSERT_EQ(consumer.Start(source.get(), kBytesPerTick, kSamplesPerTick, 20, nullptr), 0);
	// Adding an output does not yet feed it; it becomes active when retained. The third stream is
	// not retained and must receive nothing.
	ASSERT_EQ(consumer.RetainOutput(&at48k), 0);
	ASSERT_EQ(consumer.RetainOutput(&at96k), 0);

	constexpr int32_t kTicks = 600;
	for (int32_t tick = 0; tick < kTicks; ++tick) {
		ASSERT_TRUE(consumer.NeedsSample(tick_time(tick)));
		ASSERT_EQ(push(consumer, *source, at48k, tick), 0) << tick;
	}
	// true asks for a drain: the ticks still in the ring are written before the call returns, so
	// the records read below are complete.
	consumer.Stop(true);
	EXPECT_FALSE(consumer.IsRunning());

	struct Expect {
		FakeStream* stream;
		int64_t samplesPerTick;
	};
	for (const Expect& expect : {Expect{&at48k, 1600}, Expect{&at96k, 3200}}) {
		std::vector<int32_t> ticks = expect.stream->Words();
		std::vector<int64_t> stamps = expect.stream->Stamps();
		ASSERT_EQ(ticks.size(), size_t(kTicks));
		for (int32_t tick = 0; tick < kTicks; ++tick) {
			EXPECT_EQ(ticks[size_t(tick)], tick);
			// Stamps must be exact multiples, without the rounding of the microsecond times: tick
			// 1 is pushed at 33333 us, which is 1599.98 samples at 48 kHz, yet its stamp is 1600.
			EXPECT_EQ(stamps[size_t(tick)], tick * expect.samplesPerTick) << tick;
		}
		// Both streams get the same 12800 bytes and 1600 samples. Only the stamps and the
		// timescale follow the figures given to AddOutput: 3200 * 30 is 96000 for the second.
		EXPECT_EQ(expect.stream->Size(), uint32_t(kBytesPerTick));
		EXPECT_EQ(expect.stream->Count(), uint32_t(kSamplesPerTick));
		EXPECT_EQ(expect.stream->fCurrent.AsInt64(kMoTimescale, 0), expect.samplesPerTick * 30);
	}
	EXPECT_TRUE(inactive.Words().empty());
	EXPECT_EQ(consumer.ReleaseOutput(&at48k), 0);
	// The first release used up the single retain and took the stream off the consumer.
	EXPECT_EQ(consumer.ReleaseOutput(&at48k), zerr_not_found);
}

// Start first offers a 32-bit source half its sample size, then gives the streams whichever size
// was settled on.
TEST(MediaConsumer, AudioNegotiation)
{
	struct Case {
		int32_t bits;
		bool acceptsHalf;
		int32_t streamAnswer;
		int32_t startResult;
		int32_t offered;
		int32_t formatBits;
	};
	const Case cases[] = {
		{32, true, 0, 0, 16, 16},     // the source halves its samples
		{32, false, 0, 0, 16, 32},    // refused: back to 32 bits
		{16, true, 0, 0, 0, 16},      // nothing to offer
		{32, false, -1017, -1017, 16, 32},  // a stream's refusal ends Start
	};
	for (const Case& c : cases) {
		SourcePtr source(new FakeAudioSource(c.bits, c.acceptsHalf));
		StreamPtr held(new FakeStream(c.streamAnswer));
		FakeStream& stream = *held;
		roMediaConsumer consumer;
		ASSERT_EQ(consumer.AddOutput(&stream, kSamplesPerTick, 1000000, 48000), 0);
		EXPECT_EQ(consumer.Start(source.get(), kBytesPerTick, kSamplesPerTick, 20, nullptr),
			c.startResult);
		EXPECT_EQ(source->fOffered, c.offered);
		EXPECT_EQ(consumer.IsRunning(), c.startResult == 0);
		if (c.startResult == 0) {
			EXPECT_EQ(consumer.Format().AsInt32(kMoBitsPerSample, 0), c.formatBits);
			EXPECT_EQ(stream.fCurrent.AsInt32(kMoBitsPerSample, 0), c.formatBits);
		} else {
			EXPECT_EQ(consumer.PushSample(0, kMediaConsumerTick), roerr_consumer_not_started);
		}
		consumer.Stop(true);
	}
}

TEST(MediaConsumer, StartRefusesBadArguments)
{
	SourcePtr source(new FakeAudioSource(16, false));
	StreamPtr held(new FakeStream);
	FakeStream& stream = *held;
	roMediaConsumer consumer;
	EXPECT_EQ(consumer.AddOutput(nullptr, 1, 1000000, 48000), zerr_bad_argument);
	EXPECT_EQ(consumer.AddOutput(&stream, 1, 0, 48000), zerr_bad_argument);
	EXPECT_EQ(consumer.Start(nullptr, kBytesPerTick, kSamplesPerTick, 20, nullptr),
		roerr_consumer_no_source);
	EXPECT_EQ(consumer.Start(source.get(), 0, kSamplesPerTick, 20, nullptr), zerr_bad_argument);
	EXPECT_EQ(consumer.Start(source.get(), kBytesPerTick, kSamplesPerTick, 0, nullptr),
		zerr_bad_argument);
	EXPECT_EQ(consumer.PushSample(0, kMediaConsumerTick), roerr_consumer_not_started);
	EXPECT_FALSE(consumer.NeedsSample(0));  // no outputs
	// Both AddOutput calls above failed, so the consumer does not know this stream.
	EXPECT_EQ(consumer.RetainOutput(&stream), zerr_not_found);
}

// Every cycle pushes a few ticks and stops at once: the drain must write
// each of them, in order, however the consumer thread was caught.
TEST(MediaConsumer, DrainingLosesNothingOverManyRestarts)
{
	SourcePtr source(new FakeAudioSource(16, false));
	StreamPtr held(new FakeStream);
	FakeStream& stream = *held;
	roMediaConsumer consumer;
	ASSERT_EQ(consumer.AddOutput(&stream, 160, 1000000, 48000), 0);
	int32_t tick = 0;
	for (int32_t cycle = 0; cycle < 10000; ++cycle) {
		ASSERT_EQ(consumer.Start(source.get(), 640, 160, 4, nullptr), 0);
		// One retain in the first cycle is enough: the stream stays active over Stop and Start.
		if (cycle == 0) {
			ASSERT_EQ(consumer.RetainOutput(&stream), 0);
		}
		// Pushes 0 to 3 ticks into 4 slots, so no push should be refused, and every fourth cycle
		// drains an empty ring.
		for (int32_t i = 0; i < cycle % 4; ++i) {
			source->fNextTick = tick;
			ASSERT_EQ(consumer.PushSample(tick_time(tick), kMediaConsumerTick), 0);
			++tick;
		}
		consumer.Stop(true);
		ASSERT_EQ(stream.Words().size(), size_t(tick)) << "cycle " << cycle;
	}
	std::vector<int32_t> ticks = stream.Words();
	for (int32_t i = 0; i < tick; ++i)
		ASSERT_EQ(ticks[size_t(i)], i);
}

// A stream stuck in a write holds neither the ticker nor the other calls:
// the ring fills (the 20th unconsumed tick is dropped) while it waits, and
// another stream leaves at once, before it was written to.
TEST(MediaConsumer, SlowStreamDoesNotStallTheTicker)
{
	SourcePtr source(new FakeAudioSource(16, false));
	StreamPtr heldSlow(new FakeStream), heldFailing(new FakeStream), heldLeaving(new FakeStream);
	FakeStream& slow = *heldSlow;
	FakeStream& failing = *heldFailing;
	FakeStream& leaving = *heldLeaving;
	failing.fWriteResult = -1020;
	roMediaConsumer consumer;
	ASSERT_EQ(consumer.AddOutput(&slow, 160, 1000000, 48000), 0);
	ASSERT_EQ(consumer.AddOutput(&failing, 160, 1000000, 48000), 0);
	ASSERT_EQ(consumer.AddOutput(&leaving, 160, 1000000, 48000), 0);
	ASSERT_EQ(consumer.Start(source.get(), 640, 160, 20, nullptr), 0);
	ASSERT_EQ(consumer.RetainOutput(&failing), 0);
	ASSERT_EQ(consumer.RetainOutput(&slow), 0);
	ASSERT_EQ(consumer.RetainOutput(&leaving), 0);
	slow.SetGate(false);
	source->fNextTick = 0;
	ASSERT_EQ(consumer.PushSample(0, kMediaConsumerTick), 0);
	// Waits until the consumer thread is inside the write, so the calls below run against a stream
	// that is really stuck.
	ASSERT_TRUE(slow.WaitUntilWriting());
	EXPECT_TRUE(DoneWhileGated(slow, [&] {
		// Ticks 1 to 18 join tick 0, which still holds its slot: 19 of the 20 slots are in use and
		// tick 19 is refused.
		for (int32_t tick = 1; tick < 19; ++tick) {
			source->fNextTick = tick;
			EXPECT_TRUE(consumer.NeedsSample(tick_time(tick)));
			EXPECT_EQ(consumer.PushSample(tick_time(tick), kMediaConsumerTick), 0) << tick;
		}
		EXPECT_EQ(consumer.PushSample(tick_time(19), kMediaConsumerTick), -1);
		// This retain is matched by the release after it, leaving failing active with its first
		// retain. The stream named leaving was retained once, so its release ends its part.
		EXPECT_EQ(consumer.RetainOutput(&failing), 0);
		EXPECT_EQ(consumer.ReleaseOutput(&failing), 0);
		EXPECT_EQ(consumer.ReleaseOutput(&leaving), 0);
		roConsumerStatistics statistics;
		EXPECT_EQ(consumer.GetStatistics(&statistics), 0);
	}));
	// The gate has to open before the drain, which waits for the stuck write.
	slow.SetGate(true);
	consumer.Stop(true);
	EXPECT_EQ(slow.Words().size(), 19u);
	// The failing stream's errors did not stop the slots or the other stream.
	EXPECT_EQ(failing.Words().size(), 19u);
	EXPECT_TRUE(leaving.Words().empty());
}

// A stream that, once armed, holds one of its format calls until the test
// opens the gate again.
class FormatGatedStream : public FakeStream {
public:
	enum class Call { kSetFormat, kCanOutputFormat, kInFlightCount };

	explicit FormatGatedStream(Call gated) : fGated(gated) {}

	int32_t SetFormat(const moMediaRecord& format) override
	{
		pass(Call::kSetFormat);
		return FakeStream::SetFormat(format);
	}
	int32_t CanOutputFormat(moMediaRecord&, bool) const override
	{
		pass(Call::kCanOutputFormat);
		return 0;
	}
	int32_t GetInFlightWriteBufferCount(int32_t* count, bool* flag) override
	{
		pass(Call::kInFlightCount);
		return FakeStream::GetInFlightWriteBufferCount(count, flag);
	}

	void Arm()
	{
		std::lock_guard<std::mutex> lock(fGateLock);
		fArmed = true;
	}
	void Open()
	{
		std::lock_guard<std::mutex> lock(fGateLock);
		fArmed = false;
		fGateChanged.notify_all();
	}
	// fHeld is not reset by Open, so this tells of a first hold and a stream serves one case.
	bool WaitUntilHeld()
	{
		std::unique_lock<std::mutex> lock(fGateLock);
		return fGateChanged.wait_for(lock, kDeadline, [this] { return fHeld; });
	}

private:
	void pass(Call call) const
	{
		std::unique_lock<std::mutex> lock(fGateLock);
		if (call != fGated || !fArmed)
			return;
		// Set and announced under the lock; the wait then gives the lock up, which lets Open take
		// it. The test thread and the held call can wait on the same condition variable, so both
		// places notify all waiters.
		fHeld = true;
		fGateChanged.notify_all();
		fGateChanged.wait(lock, [this] { return !fArmed; });
	}

	const Call fGated;
	// Mutable because CanOutputFormat is const and still has to wait.
	mutable std::mutex fGateLock;
	mutable std::condition_variable fGateChanged;
	bool fArmed = false;        // guarded by fGateLock
	mutable bool fHeld = false;  // guarded by fGateLock
};

// A stream stuck in a call that negotiates or counts holds nothing else:
// the ticker still asks whether a tick is needed, and other streams join
// and leave.
TEST(MediaConsumer, StreamStuckInAFormatCallDoesNotStopTheTicker)
{
	using Call = FormatGatedStream::Call;
	struct Case {
		const char* what;
		uint32_t type;
		Call gated;
	};
	const Case cases[] = {
		{"audio format offered at start", kMoTypeAudio, Call::kSetFormat},
		{"video layout asked at start", kMoTypeVideo, Call::kCanOutputFormat},
		{"video format given at start", kMoTypeVideo, Call::kSetFormat},
		{"buffers in flight counted", kMoTypeAudio, Call::kInFlightCount},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::unique_ptr<roMediaBuffer, Releaser> source(c.type == kMoTypeAudio
			? static_cast<roMediaBuffer*>(new FakeAudioSource(16, false)) : new roFakeVideoSource);
		std::unique_ptr<FormatGatedStream, Releaser> stuck(new FormatGatedStream(c.gated));
		stuck->fCreation.SetInt32(kMoWidth, 16, kNotifyNever);  // a video frame needs a size
		stuck->fCreation.SetInt32(kMoHeight, 8, kNotifyNever);
		StreamPtr other(new FakeStream), joining(new FakeStream);
		roMediaConsumer consumer;
		ASSERT_EQ(consumer.AddOutput(stuck.get(), 1, 1000000, 30), 0);
		ASSERT_EQ(consumer.AddOutput(other.get(), 1, 1000000, 30), 0);
		// Armed after AddOutput, so a format call made there would pass and the hold falls in the
		// call under test.
		stuck->Arm();
		auto caller = std::async(std::launch::async, [&] {
			if (c.gated == Call::kInFlightCount) {
				int32_t count = 0;
				bool flag = false;
				consumer.GetMaxInFlightBuffers(&count, &flag);
				return 0;
			}
			return consumer.Start(source.get(), 16 * 8 * 4, 1, 4, nullptr);
		});
		ASSERT_TRUE(stuck->WaitUntilHeld());
		auto ticker = std::async(std::launch::async, [&] {
			EXPECT_TRUE(consumer.NeedsSample(0));
			EXPECT_EQ(consumer.AddOutput(joining.get(), 1, 1000000, 30), 0);
			EXPECT_EQ(consumer.ReleaseOutput(other.get()), 0);
		});
		const bool inTime = ticker.wait_for(roGatedFakeStream::kDeadline) == std::future_status::ready;
		// Not an ASSERT: an early return would skip Open, and the destructors of the futures would
		// then wait for threads that are still held.
		EXPECT_TRUE(inTime);
		// Opening comes before both get calls, since caller cannot finish while its stream is
		// held.
		stuck->Open();
		ticker.get();
		EXPECT_EQ(caller.get(), 0);
		consumer.Stop(false);
	}
}

}  // namespace

namespace {

// The output job sizes a video ring by the streams' buffers in flight; a
// stream that does not answer is left out.
TEST(MediaConsumer, InFlightBuffersAndJoiningStreams)
{
	struct Case {
		std::vector<int32_t> inFlight;
		int32_t count;
		bool flag;
	};
	// The count is the largest answer, not the sum, and a stream with more than 2 buffers in
	// flight clears the flag. The stream set to -1 answers with an error and is passed over.
	const Case cases[] = {
		{{}, 0, true},
		{{1, 2}, 2, true},
		{{4, 1}, 4, false},
		{{-1, 2}, 2, true},
	};
	for (const Case& c : cases) {
		roMediaConsumer consumer;
		std::vector<StreamPtr> streams;
		for (int32_t inFlight : c.inFlight) {
			streams.emplace_back(new FakeStream);
			streams.back()->fInFlight = inFlight;
			ASSERT_EQ(consumer.AddOutput(streams.back().get(), 1, 1000000, 48000), 0);
		}
		// Without outputs the call must still set both, to 0 and true.
		int32_t count = -1;
		bool flag = false;
		consumer.GetMaxInFlightBuffers(&count, &flag);
		EXPECT_EQ(count, c.count);
		EXPECT_EQ(flag, c.flag);
	}

	SourcePtr source(new FakeAudioSource(16, false));
	StreamPtr joining(new FakeStream);
	joining->fCreation.SetFloat(kMoFPS, 25.0f, kNotifyNever);
	roMediaConsumer consumer;
	ASSERT_EQ(consumer.Start(source.get(), 640, 160, 4, nullptr), 0);
	// This stream was not added as an output. Its sample size comes from the running consumer, its
	// timescale from the argument and its frame rate from its own creation format.
	consumer.ConfigureOutput(joining.get(), 44100);
	EXPECT_EQ(joining->fCurrent.AsInt64(kMoTimescale, 0), 44100);
	EXPECT_EQ(joining->fCurrent.AsInt32(kMoBitsPerSample, 0), 16);
	EXPECT_FLOAT_EQ(joining->fCurrent.AsFloat(kMoFPS, 0.0f), 25.0f);
	consumer.Stop(true);
}

}  // namespace

namespace {

// The statistics add up the active streams that answer; only streams
// that measure a rate add one.
TEST(MediaConsumer, StatisticsSumTheActiveStreams)
{
	struct StreamStats {
		bool active;
		int32_t result;
		uint32_t flags;
		int64_t bytes;
		int32_t bitRate;
	};
	struct Case {
		const char* what;
		std::vector<StreamStats> streams;
		int32_t result;
		uint32_t flags;
		int64_t bytes;
		int32_t bitRate;
	};
	// A flags value with 2 set marks a measured rate: 8000 + 4000 is 12000 and 99999 is left out,
	// while the bytes of all three streams add up to 3000001500, past the range of int32_t. Having
	// no outputs is an error; having none active is not.
	const Case cases[] = {
		{"no outputs", {}, roerr_consumer_no_outputs, 0, 0, 0},
		{"none active", {{false, 0, 2, 100, 800}}, 0, 0, 0, 0},
		{"rates of the streams that measure one",
			{{true, 0, 2, 1000, 8000}, {true, 0, 0, 500, 99999}, {true, 0, 2, 3000000000, 4000}},
			0, 2, 3000001500, 12000},
		{"a stream that cannot tell is left out",
			{{true, zerr_not_implemented, 2, 7, 7}, {true, 0, 1, 10, 0}}, 0, 1, 10, 0},
		{"a sum beyond 32 bits stays at the largest rate",
			{{true, 0, 2, 1, INT32_MAX}, {true, 0, 2, 1, INT32_MAX}}, 0, 2, 2, INT32_MAX},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		roMediaConsumer consumer;
		std::vector<StreamPtr> streams;
		for (const StreamStats& stats : c.streams) {
			streams.emplace_back(new FakeStream);
			FakeStream& stream = *streams.back();
			stream.fStatisticsResult = stats.result;
			stream.fStatistics.flags = stats.flags;
			stream.fStatistics.bytes_sent = stats.bytes;
			stream.fStatistics.bit_rate = stats.bitRate;
			ASSERT_EQ(consumer.AddOutput(&stream, 1, 1000000, 48000), 0);
			if (stats.active) {
				ASSERT_EQ(consumer.RetainOutput(&stream), 0);
			}
		}
		roConsumerStatistics statistics;
		// A start of -1 shows that the totals are written even when the call fails for lack of
		// outputs.
		statistics.bytes = -1;
		EXPECT_EQ(consumer.GetStatistics(&statistics), c.result);
		EXPECT_EQ(statistics.flags, c.flags);
		EXPECT_EQ(statistics.bytes, c.bytes);
		EXPECT_EQ(statistics.bitRate, c.bitRate);
	}
	roMediaConsumer consumer;
	EXPECT_EQ(consumer.GetStatistics(nullptr), zerr_bad_argument);
}

// A video stream that works on the frame in place, the way a stream
// converts to its own layout: it keeps the first word, then spoils it.
class ScribblingStream : public roGatedFakeStream {
public:
	ScribblingStream() : roGatedFakeStream(kMoTypeVideo)
	{
		for (moMediaRecord* format : {&fCreation, &fCurrent}) {
			format->SetInt32(kMoWidth, 16, kNotifyNever);
			format->SetInt32(kMoHeight, 8, kNotifyNever);
		}
	}
	int32_t SetFormat(const moMediaRecord& format) override
	{
		fCurrent.Copy(format, false, false);
		return 0;
	}
	int32_t WriteSample(void* data, uint32_t size, int64_t time, uint32_t count,
		int64_t duration, zRecord& info) override
	{
		// The base class records the first word, so it has to run before the frame is overwritten.
		int32_t result = roGatedFakeStream::WriteSample(data, size, time, count, duration, info);
		std::memset(data, 0xEE, size);
		return result;
	}
};

// A video ring of several slots hands each stream its own copy of the
// frame: a stream that spoils its copy spoils nothing for the next one.
TEST(MediaConsumer, EachVideoStreamGetsAnUnspoiltFrame)
{
	std::unique_ptr<roFakeVideoSource, Releaser> source(new roFakeVideoSource);
	std::unique_ptr<ScribblingStream, Releaser> first(new ScribblingStream),
		second(new ScribblingStream);
	roMediaConsumer consumer;
	for (ScribblingStream* stream : {first.get(), second.get()})
		ASSERT_EQ(consumer.AddOutput(stream, 1, 1000000, 30), 0);
	ASSERT_EQ(consumer.Start(source.get(), 16 * 8 * 4, 1, 4, nullptr), 0);
	for (ScribblingStream* stream : {first.get(), second.get()})
		ASSERT_EQ(consumer.RetainOutput(stream), 0);
	constexpr int32_t kFrames = 12;
	for (int32_t frame = 0; frame < kFrames; ++frame) {
		// Numbered from 1, so a frame left at zero cannot pass for the first one.
		source->fNextTick = frame + 1;
		ASSERT_EQ(consumer.PushSample(int64_t(frame) * 33334, kMediaConsumerTick), 0);  // one frame of 1/30 s each
		// Waiting for the second stream each time keeps the 4 slots from filling, so no push
		// should be refused.
		ASSERT_TRUE(second->WaitForWrites(size_t(frame) + 1));
	}
	consumer.Stop(true);
	for (ScribblingStream* stream : {first.get(), second.get()}) {
		std::vector<int32_t> frames = stream->Words();
		ASSERT_EQ(frames.size(), size_t(kFrames));
		for (int32_t frame = 0; frame < kFrames; ++frame)
			EXPECT_EQ(frames[size_t(frame)], frame + 1);
	}
}

}  // namespace
