#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "moMediaKeys.h"
#include "roErrors.h"
#include "roMediaBuffer.h"
#include "roTestStreams.h"
#include "roVideoConsumer.h"
#include "zErrors.h"

namespace {

using FakeVideoStream = roFakeVideoStream;

struct VideoConsumerReleaser {
	template <class T>
	void operator()(T* object) const { object->Release(); }
};

int64_t frame_of(int64_t micros)
{
	return int64_t(std::floor(double(micros) * 2997.0 / 1e8 + 0.5));
}

// A 60 Hz ticker driven by hand: each of three streams of two sizes gets
// exactly one frame for each 1/29.97 s, read once per tick for all of them.
TEST(VideoConsumer, SixtyHertzTickerGivesEachStreamOneFramePerFrameTime)
{
	std::unique_ptr<roFakeVideoSource, VideoConsumerReleaser> source(new roFakeVideoSource);
	std::unique_ptr<FakeVideoStream, VideoConsumerReleaser> big1(new FakeVideoStream(64, 36)),
		big2(new FakeVideoStream(64, 36)), small(new FakeVideoStream(32, 18));
	FakeVideoStream* streams[] = {big1.get(), big2.get(), small.get()};
	roVideoConsumer consumer;
	for (FakeVideoStream* stream : streams)
		ASSERT_EQ(consumer.AddOutput(stream, 100, 1000000, 2997), 0);
	zRecord options;
	for (int32_t i = 0; i < 3; ++i)
		options.AddChild(new zRecord);
	ASSERT_EQ(consumer.Start(source.get(), 64 * 36 * 4, 1, 3, &options), 0);
	EXPECT_EQ(consumer.Format().AsInt32(kMoWidth, 0), 64);
	EXPECT_EQ(consumer.Format().AsInt32(kMoHeight, 0), 36);
	EXPECT_EQ(source->fColourSpace, uint32_t('rgb '));
	for (FakeVideoStream* stream : streams)
		ASSERT_EQ(consumer.RetainOutput(stream), 0);

	constexpr int32_t kTicks = 600;  // ten seconds
	int64_t frames = 0;
	for (int32_t k = 0; k < kTicks; ++k) {
		int64_t micros = (int64_t(k) * 1000000 + 30) / 60;
		mo_time_rec tick;
		tick.tick_sequence = k + 1;
		source->fNextTick = k;
		bool needs = consumer.NeedsSample(micros);
		ASSERT_EQ(needs, k == 0 || frame_of(micros) != frame_of((int64_t(k - 1) * 1000000 + 30) / 60));
		ASSERT_EQ(consumer.PushSample(micros, tick), 0);
		frames = frame_of(micros) + 1;
		for (FakeVideoStream* stream : streams)
			ASSERT_TRUE(stream->WaitForWrites(size_t(frames))) << k;
	}
	consumer.Stop(true);

	EXPECT_EQ(frames, 300);  // 10 s at 29.97 frames a second, rounded
	for (FakeVideoStream* stream : streams) {
		std::vector<int64_t> stamps = stream->Stamps();
		ASSERT_EQ(stamps.size(), size_t(frames));
		for (size_t i = 0; i < stamps.size(); ++i)
			EXPECT_EQ((stamps[i] + 50) / 100, int64_t(i)) << i;  // one per frame, none skipped
	}
	EXPECT_EQ(big1->Words(), big2->Words());
	EXPECT_EQ(small->Words(), big1->Words());  // a flat picture scales to itself
	EXPECT_EQ(big1->Size(), 64u * 36 * 4);
	EXPECT_EQ(small->Size(), uint32_t(small->fCurrent.AsInt32(kMoBytesPerRow, 0) * 18));
	EXPECT_EQ(consumer.SkippedTicks(), kTicks - frames);
	float rate = 0.0f;
	EXPECT_EQ(consumer.GetFrameRate(big1.get(), &rate), 0);
	EXPECT_NEAR(rate, 29.97f, 0.01f);
}

int64_t tick_micros(int32_t k)
{
	return (int64_t(k) * 1000000 + 30) / 60;
}

// With the only worker stuck in a slow write the ticker goes on: one more
// frame is queued, then ticks are dropped (not grown into new buffers) and
// retried. Stopping with drain then writes every frame that was taken.
TEST(VideoConsumer, SlowStreamDropsTicksAndDrainKeepsEveryTakenFrame)
{
	for (int32_t cycle = 0; cycle < 50; ++cycle) {
		std::unique_ptr<roFakeVideoSource, VideoConsumerReleaser> source(new roFakeVideoSource);
		std::unique_ptr<FakeVideoStream, VideoConsumerReleaser> stream(new FakeVideoStream(16, 8));
		roVideoConsumer consumer;
		ASSERT_EQ(consumer.AddOutput(stream.get(), 100, 1000000, 2997), 0);
		ASSERT_EQ(consumer.Start(source.get(), 16 * 8 * 4, 1, 2, nullptr), 0);
		ASSERT_EQ(consumer.RetainOutput(stream.get()), 0);
		stream->SetGate(false);
		mo_time_rec tick;
		ASSERT_EQ(consumer.PushSample(tick_micros(0), tick), 0);
		ASSERT_TRUE(stream->WaitUntilWriting());
		// Frame 1 takes the second buffer; frames 2 and 3 find none free.
		for (int32_t k : {2, 4, 6}) {
			source->fNextTick = k;
			ASSERT_TRUE(consumer.NeedsSample(tick_micros(k)));
			ASSERT_EQ(consumer.PushSample(tick_micros(k), tick), 0);
		}
		EXPECT_EQ(consumer.BusyDrops(), 2);
		stream->SetGate(true);
		consumer.Stop(true);
		EXPECT_EQ(stream->Words(), (std::vector<int32_t>{0, 2})) << cycle;
		EXPECT_EQ(consumer.ReleaseOutput(stream.get()), 0);
	}
}

// The consumer takes the largest size asked for and offers the source YUV
// only when every stream can take it; a refused offer falls back to 'rgb '.
TEST(VideoConsumer, FormatNegotiation)
{
	struct Case {
		int32_t streams;
		bool allTakeYUV;
		uint32_t refused;
		std::vector<uint32_t> offers;
		uint32_t colourSpace;
		int32_t rowBytes;
	};
	const Case cases[] = {
		{0, false, 0, {'YV12'}, 'YV12', 96 * 2},
		{2, true, 0, {'2vuy'}, '2vuy', 96 * 2},
		{2, true, '2vuy', {'2vuy', 'rgb '}, 'rgb ', 96 * 4},
		{2, false, 0, {'rgb '}, 'rgb ', 96 * 4},
	};
	for (const Case& c : cases) {
		std::unique_ptr<roFakeVideoSource, VideoConsumerReleaser> source(new roFakeVideoSource);
		source->fRefused = c.refused;
		std::unique_ptr<FakeVideoStream, VideoConsumerReleaser> wide(new FakeVideoStream(96, 20)),
			tall(new FakeVideoStream(40, 54));
		roVideoConsumer consumer;
		if (c.streams > 0) {
			for (FakeVideoStream* stream : {wide.get(), tall.get()}) {
				stream->fCanOutput = c.allTakeYUV ? 0 : zerr_not_implemented;
				ASSERT_EQ(consumer.AddOutput(stream, 100, 1000000, 2997), 0);
			}
		}
		zRecord options;
		auto* child = new zRecord;
		auto* video = new moMediaRecord(kMoTypeVideo);
		video->SetInt32(kMoWidth, 64, kNotifyNever);
		video->SetInt32(kMoHeight, 54, kNotifyNever);
		child->AddChild(video);
		options.AddChild(child);
		ASSERT_EQ(consumer.Start(source.get(), 1, 1, 3, &options), 0);
		EXPECT_EQ(source->fOffers, c.offers);
		const moMediaRecord& format = consumer.Format();
		EXPECT_EQ(format.AsInt32(kMoWidth, 0), c.streams > 0 ? 96 : 64);
		EXPECT_EQ(format.AsInt32(kMoHeight, 0), 54);
		EXPECT_EQ(format.AsUInt32(kMoColourSpace, 0), c.colourSpace);
		if (c.streams > 0) {
			EXPECT_EQ(format.AsInt32(kMoBytesPerRow, 0), c.rowBytes);
			EXPECT_EQ(tall->fCurrent.AsUInt32(kMoColourSpace, 0), c.colourSpace);
			EXPECT_EQ(tall->fCurrent.AsInt32(kMoWidth, 0), 40);  // streams keep their size
		}
		consumer.Stop(false);
	}
}

TEST(VideoConsumer, RefusesBadStarts)
{
	roVideoConsumer consumer;
	mo_time_rec tick;
	EXPECT_EQ(consumer.Start(nullptr, 1024, 1, 3, nullptr), roerr_video_no_source);
	EXPECT_EQ(consumer.PushSample(0, tick), roerr_video_no_buffers);
	float rate = 1.0f;
	EXPECT_EQ(consumer.GetFrameRate(nullptr, &rate), zerr_bad_argument);
}

}  // namespace

namespace {

// A program buffer that reads asynchronously: a read is begun on one tick
// and its pixels (the tick number) arrive only when it is finished.
class FakeAsyncSource : public roFakeVideoSource {
public:
	bool IsAsyncReadOutput() override { return true; }
	int32_t BeginReadOutput(void* destination, int32_t bytes, int32_t* outLength,
		int32_t* outRequestID) override
	{
		if (fBegun >= fBeginFailsFrom)
			return zerr_not_implemented;
		*outLength = bytes;
		*outRequestID = ++fBegun;
		fInFlight.push_back(Read{destination, bytes, fNextTick, fBegun});
		return 0;
	}
	int32_t FinishReadOutput(void* destination, int32_t requestID) override
	{
		if (fInFlight.empty() || fInFlight.front().request != requestID ||
			fInFlight.front().destination != destination) {
			fOutOfOrder = true;
			return -1;
		}
		Read read = fInFlight.front();
		fInFlight.erase(fInFlight.begin());
		auto* pixels = static_cast<int32_t*>(destination);
		std::fill(pixels, pixels + read.bytes / 4, read.tick);
		if (requestID == fFailingRequest)
			return -1;
		++fDelivered;
		return 0;
	}
	int32_t ReadOutput(void* destination, int32_t bytes, int32_t* outLength) override
	{
		++fDelivered;
		return roFakeVideoSource::ReadOutput(destination, bytes, outLength);
	}
	void EndReadOutput() override { fEnded = true; }

	struct Read {
		void* destination;
		int32_t bytes;
		int32_t tick;
		int32_t request;
	};
	std::vector<Read> fInFlight;
	int32_t fBegun = 0;
	int32_t fBeginFailsFrom = INT32_MAX;  // reads from this one on cannot start
	int32_t fFailingRequest = 0;          // the read that does not finish
	size_t fDelivered = 0;                // frames read in full
	bool fOutOfOrder = false;
	bool fEnded = false;
};

// With three frame buffers two reads stay in flight; every frame read in
// full reaches the stream in order, whether reads stop starting, one
// does not finish, or the consumer stops with reads still in flight.
TEST(VideoConsumer, AsynchronousReads)
{
	struct Case {
		const char* what;
		int32_t beginFailsFrom;
		int32_t failingRequest;
		bool drain;
		std::vector<int32_t> missing;  // frames the stream never gets
	};
	const Case cases[] = {
		{"every read in flight", INT32_MAX, 0, true, {}},
		{"reads stop starting", 5, 0, true, {}},
		{"a read that does not finish", INT32_MAX, 4, true, {3}},
		{"stopped without draining", INT32_MAX, 0, false, {}},
	};
	constexpr int32_t kFrames = 40;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::unique_ptr<FakeAsyncSource, VideoConsumerReleaser> source(new FakeAsyncSource);
		source->fBeginFailsFrom = c.beginFailsFrom;
		source->fFailingRequest = c.failingRequest;
		std::unique_ptr<FakeVideoStream, VideoConsumerReleaser> stream(new FakeVideoStream(16, 8));
		roVideoConsumer consumer;
		ASSERT_EQ(consumer.AddOutput(stream.get(), 1, 1000000, 30), 0);
		ASSERT_EQ(consumer.Start(source.get(), 16 * 8 * 4, 1, 3, nullptr), 0);
		ASSERT_EQ(consumer.RetainOutput(stream.get()), 0);
		mo_time_rec tick;
		for (int32_t frame = 0; frame < kFrames; ++frame) {
			source->fNextTick = frame;
			ASSERT_EQ(consumer.PushSample(int64_t(frame) * 33334, tick), 0);  // 1/30 s apart
			if (frame < 3 && c.beginFailsFrom == INT32_MAX) {
				EXPECT_EQ(source->fInFlight.size(), size_t(std::min(frame + 1, 2))) << frame;
				EXPECT_EQ(source->fBegun - int32_t(source->fInFlight.size()), frame == 2 ? 1 : 0);
			}
			ASSERT_TRUE(stream->WaitForReleases(source->fDelivered)) << frame;
		}
		consumer.Stop(c.drain);
		EXPECT_TRUE(source->fInFlight.empty());
		EXPECT_FALSE(source->fOutOfOrder);
		EXPECT_TRUE(source->fEnded);
		if (!c.drain)
			continue;
		std::vector<int32_t> expected;
		for (int32_t frame = 0; frame < kFrames; ++frame) {
			if (std::find(c.missing.begin(), c.missing.end(), frame) == c.missing.end())
				expected.push_back(frame);
		}
		EXPECT_EQ(stream->Words(), expected);
	}
}

// Each stream keeps the worker it was given: when another stream leaves
// (and the last entry moves into its place) a slow stream's later frames
// still queue behind its write in progress instead of racing it on
// another worker. The stream that leaves is not held up by the slow one,
// and the streams of other workers keep getting frames.
TEST(VideoConsumer, SlowStreamKeepsItsWorkerAndHoldsNoOne)
{
	std::unique_ptr<roFakeVideoSource, VideoConsumerReleaser> source(new roFakeVideoSource);
	std::unique_ptr<FakeVideoStream, VideoConsumerReleaser> first(new FakeVideoStream(16, 8)),
		leaving(new FakeVideoStream(16, 8)), other(new FakeVideoStream(16, 8)),
		slow(new FakeVideoStream(16, 8));
	FakeVideoStream* streams[] = {first.get(), leaving.get(), other.get(), slow.get()};
	roVideoConsumer consumer;
	for (FakeVideoStream* stream : streams)
		ASSERT_EQ(consumer.AddOutput(stream, 1, 1000000, 30), 0);
	zRecord options;
	for (int32_t i = 0; i < 3; ++i)
		options.AddChild(new zRecord);
	ASSERT_EQ(consumer.Start(source.get(), 16 * 8 * 4, 1, 6, &options), 0);
	if (consumer.WorkerCount() < 3) {
		consumer.Stop(false);
		GTEST_SKIP() << "needs three processors";
	}
	for (FakeVideoStream* stream : streams)
		ASSERT_EQ(consumer.RetainOutput(stream), 0);
	slow->SetGate(false);
	mo_time_rec tick;
	ASSERT_EQ(consumer.PushSample(0, tick), 0);
	ASSERT_TRUE(slow->WaitUntilWriting());
	ASSERT_TRUE(leaving->WaitForWrites(1));
	EXPECT_TRUE(DoneWhileGated(*slow, [&] {
		EXPECT_EQ(consumer.ReleaseOutput(leaving.get()), 0);
		for (int32_t frame = 1; frame < 3; ++frame) {
			source->fNextTick = frame;
			EXPECT_EQ(consumer.PushSample(int64_t(frame) * 33334, tick), 0);
		}
		EXPECT_TRUE(other->WaitForWrites(3));
	}));
	slow->SetGate(true);
	consumer.Stop(true);
	EXPECT_EQ(slow->Words(), (std::vector<int32_t>{0, 1, 2}));
	EXPECT_FALSE(slow->Overlapped());
	EXPECT_EQ(first->Words(), (std::vector<int32_t>{0, 1, 2}));
	EXPECT_EQ(leaving->Words().size(), 1u);
}

}  // namespace

namespace {

// A program read at the size last selected: every word of a read is that
// width x 1000 plus the tick, filled at once or, asynchronously, when the
// read is finished. One width it does not read at.
class FakeSizedSource : public roFakeVideoSource {
public:
	explicit FakeSizedSource(bool async) : fAsync(async) {}
	bool IsAsyncReadOutput() override { return fAsync; }
	int32_t SelectReadSize(const zRecord& format) override
	{
		const int32_t width = format.AsInt32(kMoWidth, 0);
		if (width == fRefusedWidth)
			return zerr_not_implemented;
		fWidth = width;
		return 0;
	}
	int32_t ReadOutput(void* destination, int32_t bytes, int32_t* outLength) override
	{
		fill(destination, bytes, fWidth * 1000 + fNextTick);
		*outLength = bytes;
		return 0;
	}
	int32_t BeginReadOutput(void* destination, int32_t bytes, int32_t* outLength, int32_t* outRequestID) override
	{
		fInFlight.push_back({ destination, bytes, fWidth * 1000 + fNextTick });
		*outLength = bytes;
		*outRequestID = int32_t(fInFlight.size() + fFinished);
		return 0;
	}
	int32_t FinishReadOutput(void* destination, int32_t) override
	{
		if (fInFlight.empty() || fInFlight.front().destination != destination)
			return -1;
		fill(destination, fInFlight.front().bytes, fInFlight.front().word);
		fInFlight.erase(fInFlight.begin());
		++fFinished;
		return 0;
	}

	struct Read {
		void* destination;
		int32_t bytes;
		int32_t word;
	};
	const bool fAsync;
	int32_t fRefusedWidth = 48;
	int32_t fWidth = 0;
	std::vector<Read> fInFlight;
	int32_t fFinished = 0;

private:
	static void fill(void* destination, int32_t bytes, int32_t word)
	{
		auto* pixels = static_cast<int32_t*>(destination);
		std::fill(pixels, pixels + bytes / 4, word);
	}
};

// Each stream size the source reads at is read from the program at that
// size, once a frame for all its streams; a size it refuses is converted
// from the largest, as is every size of a source that reads one size only.
TEST(VideoConsumer, EachStreamSizeIsReadFromTheProgramAtItsOwnSize)
{
	for (const bool async : { false, true }) {
		SCOPED_TRACE(async ? "asynchronous" : "synchronous");
		std::unique_ptr<FakeSizedSource, VideoConsumerReleaser> source(new FakeSizedSource(async));
		std::unique_ptr<FakeVideoStream, VideoConsumerReleaser> big(new FakeVideoStream(64, 36)),
			small1(new FakeVideoStream(32, 18)), small2(new FakeVideoStream(32, 18)),
			refused(new FakeVideoStream(48, 24));
		FakeVideoStream* streams[] = { big.get(), small1.get(), small2.get(), refused.get() };
		roVideoConsumer consumer;
		for (FakeVideoStream* stream : streams)
			ASSERT_EQ(consumer.AddOutput(stream, 1, 1000000, 30), 0);
		ASSERT_EQ(consumer.Start(source.get(), 64 * 36 * 4, 1, 8, nullptr), 0);
		EXPECT_EQ(source->fWidth, 64);  // left on the negotiated size
		for (FakeVideoStream* stream : streams)
			ASSERT_EQ(consumer.RetainOutput(stream), 0);
		constexpr int32_t kFrames = 12;
		mo_time_rec tick;
		for (int32_t frame = 0; frame < kFrames; ++frame) {
			source->fNextTick = frame;
			ASSERT_EQ(consumer.PushSample(int64_t(frame) * 33334, tick), 0);
			// Two reads a frame, the large one first: every frame read in
			// full is written before the next tick, so no tick finds the
			// buffers busy.
			const int32_t finished = async ? source->fFinished : 2 * (frame + 1);
			for (FakeVideoStream* stream : { big.get(), refused.get() })
				ASSERT_TRUE(stream->WaitForReleases(size_t((finished + 1) / 2))) << frame;
			for (FakeVideoStream* stream : { small1.get(), small2.get() })
				ASSERT_TRUE(stream->WaitForReleases(size_t(finished / 2))) << frame;
		}
		consumer.Stop(true);
		EXPECT_TRUE(source->fInFlight.empty());
		EXPECT_EQ(consumer.BusyDrops(), 0);
		std::vector<int32_t> bigWords, smallWords;
		for (int32_t frame = 0; frame < kFrames; ++frame) {
			bigWords.push_back(64000 + frame);
			smallWords.push_back(32000 + frame);
		}
		EXPECT_EQ(big->Words(), bigWords);
		EXPECT_EQ(small1->Words(), smallWords);
		EXPECT_EQ(small2->Words(), smallWords);
		EXPECT_EQ(refused->Words(), bigWords);  // a flat picture scales to itself
		EXPECT_EQ(small1->Size(), uint32_t(small1->fCurrent.AsInt32(kMoBytesPerRow, 0) * 18));
		if (async) {
			EXPECT_EQ(source->fFinished, 2 * kFrames);
		}
	}
}

}  // namespace
