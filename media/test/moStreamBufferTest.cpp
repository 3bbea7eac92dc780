/*
 * Checks how stream buffers are sized, lent out and given back, first in one thread and then under
 * load. A group hands out a buffer through GetBuffer, each writer adds a writing reference, and
 * the release that brings the count to zero returns the buffer and calls the group's return
 * function. The threaded test sends every frame to two writer threads and sleeps on a condition
 * variable when the pool is empty. Atomic counters indexed by frame number then show whether each
 * frame was written and returned exactly once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "moErrors.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moStreamBuffer.h"
#include "zErrors.h"

namespace {

moMediaRecord video(int32_t width, int32_t height, uint32_t colourSpace, int32_t bytesPerRow)
{
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, width);
	format.SetInt32(kMoHeight, height);
	format.SetInt32(kMoColourSpace, int32_t(colourSpace));
	// Zero leaves the key out of the record, so the group has to work out the row length itself.
	if (bytesPerRow != 0)
		format.SetInt32(kMoBytesPerRow, bytesPerRow);
	return format;
}

moMediaRecord audio(int32_t bits, int32_t channels, double rate)
{
	moMediaRecord format(kMoTypeAudio);
	format.SetInt32(kMoBitsPerSample, bits);
	format.SetInt32(kMoChannels, channels);
	format.SetDouble(kMoSampleRate, rate);
	return format;
}

struct FormatCase {
	const char* name;
	moMediaRecord format;
	int32_t bytes;  // 0: refused
};

TEST(moStreamBufferGroup, SizesBuffersForTheFormatOrRefuses)
{
	// The first size is 480 rows of 1472 bytes, more than the 1440 that 720 two-byte pixels need,
	// so rows are padded. A stored row length is taken as given: 2048 * 480 = 983040. Audio gets
	// one second: 48000 * 2 channels * 2 bytes = 192000.
	const FormatCase cases[] = {
		{"720x480 2vuy", video(720, 480, '2vuy', 0), 706560},
		{"stored bpr", video(720, 480, '2vuy', 2048), 983040},
		{"stereo 16-bit 48 kHz", audio(16, 2, 48000), 192000},
		{"no bits per sample", audio(0, 2, 48000), 0},
		{"negative channels", audio(16, -2, 48000), 0},
		{"an hour of audio per second", audio(32, 64, 1e9), 0},
		{"bpr shorter than the row", video(720, 480, '2vuy', 1000), 0},
		{"negative bpr", video(720, 480, '2vuy', -64), 0},
		{"negative height", video(720, -480, '2vuy', 0), 0},
		{"frame beyond the limit", video(32768, 32768, 'rgb ', 0), 0},
		{"width that wraps", video(INT32_MAX, 2, 'rgb ', 0), 0},
		{"unknown colour space", video(720, 480, 'abcd', 0), 0},
		{"other type", moMediaRecord('text'), 0},
	};
	for (const FormatCase& c : cases) {
		SCOPED_TRACE(c.name);
		std::unique_ptr<moStreamBufferGroup> group(moStreamBufferGroup::CreateForFormat(c.format, 2));
		if (c.bytes == 0) {
			EXPECT_EQ(group, nullptr);
			continue;
		}
		ASSERT_NE(group, nullptr);
		ASSERT_EQ(group->BufferCount(), 2);
		moStreamBuffer* buffer = group->PeekBufferAt(1);
		ASSERT_NE(buffer, nullptr);
		EXPECT_EQ(buffer->GetDataSize(), c.bytes);
		EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->GetPointer()) % 32, 0u);
		std::memset(buffer->GetPointer(), 0xAB, size_t(c.bytes));  // the whole size is there
		EXPECT_EQ(group->PeekBufferAt(2), nullptr);
	}
}

TEST(moStreamBuffer, CreateRefusesSizesOutsideTheLimits)
{
	// A refused size must not leave a half-made buffer behind: the pointer stays null and the size
	// 0.
	for (int32_t size : {0, -1, INT32_MIN, INT32_MAX}) {
		SCOPED_TRACE(size);
		moStreamBuffer buffer;
		EXPECT_EQ(buffer.Create(size, nullptr), moerr_bad_size);
		EXPECT_EQ(buffer.GetPointer(), nullptr);
		EXPECT_EQ(buffer.GetDataSize(), 0);
	}
	moStreamBufferGroup group;
	EXPECT_EQ(group.CreateBuffers(-1, 64, false), zerr_bad_argument);
	EXPECT_EQ(group.CreateBuffers(2, 0, false), moerr_bad_size);
	EXPECT_EQ(group.BufferCount(), 0);
	EXPECT_EQ(group.CreateBuffers(1, 3 * 4096 + 5, true), 0);
}

struct Returns {
	std::atomic<int32_t> count{0};
	moStreamBuffer* last = nullptr;
};

void count_return(moStreamBuffer* buffer, void* data)
{
	auto* returns = static_cast<Returns*>(data);
	returns->last = buffer;
	returns->count++;
}

TEST(moStreamBufferGroup, TakesGrowsAndTakesBack)
{
	moStreamBufferGroup group;
	Returns returns;
	group.SetBufferReturnFunction(count_return, &returns);
	ASSERT_EQ(group.CreateBuffers(2, 256, false), 0);
	EXPECT_EQ(group.GetBuffer(nullptr, false), zerr_bad_argument);

	moStreamBuffer* a = nullptr;
	moStreamBuffer* b = nullptr;
	moStreamBuffer* none = a;
	ASSERT_EQ(group.GetBuffer(&a, false), 0);
	ASSERT_EQ(group.GetBuffer(&b, false), 0);
	EXPECT_EQ(a, group.PeekBufferAt(0));
	EXPECT_EQ(group.GetBuffer(&none, false), moerr_no_free_buffer);
	EXPECT_EQ(none, nullptr);

	moStreamBuffer* grown = nullptr;
	// With true the group adds a buffer when none is free, using the size given to CreateBuffers.
	ASSERT_EQ(group.GetBuffer(&grown, true), 0);
	EXPECT_EQ(group.BufferCount(), 3);
	EXPECT_EQ(grown->GetDataSize(), 256);

	// Two streams hold a: back on the second release, the function once.
	a->AddWritingRef();
	a->AddWritingRef();
	EXPECT_EQ(a->ReleaseWriting(), 1);
	EXPECT_EQ(returns.count, 0);
	EXPECT_EQ(a->ReleaseWriting(), 0);
	EXPECT_EQ(returns.count, 1);
	EXPECT_EQ(returns.last, a);

	// A held buffer stays taken; an unheld one goes back at once.
	b->AddWritingRef();
	EXPECT_EQ(b->ReturnToGroupIfWritingRefCountIsZero(), 1);
	EXPECT_EQ(returns.count, 1);
	EXPECT_EQ(grown->ReturnToGroupIfWritingRefCountIsZero(), 0);
	EXPECT_EQ(returns.count, 2);

	// a and grown are free, b is still held; a sits at index 0 and is found before grown at index
	// 2.
	moStreamBuffer* again = nullptr;
	ASSERT_EQ(group.GetBuffer(&again, false), 0);
	EXPECT_EQ(again, a);  // the first free in pool order
	group.buffer_returned(nullptr);
	EXPECT_EQ(returns.count, 2);
}

// A stream thread: writes each buffer it is handed and releases it.
class FakeStreamThread {
public:
	FakeStreamThread(std::vector<std::atomic<int32_t>>& writes, std::vector<std::atomic<int32_t>>& back)
		: fWrites(writes), fBack(back)
	{
		// The thread starts in the constructor body, when the mutex, the condition and the queue
		// already exist.
		fThread = std::thread([this] { run(); });
	}
	~FakeStreamThread()
	{
		// The null goes in behind the frames already queued, so the thread works through them
		// before join returns.
		Push(nullptr);
		fThread.join();
	}
	void Push(moStreamBuffer* buffer)
	{
		std::lock_guard<std::mutex> lock(fMutex);
		fQueue.push_back(buffer);
		fReady.notify_one();
	}

private:
	void run()
	{
		for (;;) {
			moStreamBuffer* buffer = nullptr;
			{
				std::unique_lock<std::mutex> lock(fMutex);
				// The predicate covers a push made before the wait as well as spurious wakeups.
				fReady.wait(lock, [this] { return !fQueue.empty(); });
				buffer = fQueue.front();
				fQueue.pop_front();
			}
			if (buffer == nullptr)
				return;
			// The frame number is copied out because the buffer may be refilled as soon as it is
			// released, and fBack is indexed after that.
			int32_t frame = 0;
			std::memcpy(&frame, buffer->GetPointer(), sizeof(frame));
			if (buffer->GetDurationForData() == frame)  // the producer's data, whole
				fWrites[size_t(frame)]++;
			// The release that gives the buffer back is the last look at it.
			if (buffer->ReleaseWriting() == 0)
				fBack[size_t(frame)]++;
		}
	}

	std::vector<std::atomic<int32_t>>& fWrites;
	// Shared by both threads: whichever releases last counts the frame.
	std::vector<std::atomic<int32_t>>& fBack;
	std::mutex fMutex;
	std::condition_variable fReady;
	std::deque<moStreamBuffer*> fQueue;  // guarded by fMutex; null ends the thread
	std::thread fThread;
};

struct Exchange {
	std::mutex mutex;
	std::condition_variable returned;
	int32_t returns = 0;  // guarded by mutex
};

// The buffer is free when this runs and may be taken again already: it
// only wakes the producer.
void frame_returned(moStreamBuffer*, void* data)
{
	auto* exchange = static_cast<Exchange*>(data);
	// The producer tests for a free buffer while holding this mutex. Taking it here keeps a return
	// from slipping in between its failed test and its sleep, where the wakeup would be lost.
	std::lock_guard<std::mutex> lock(exchange->mutex);
	exchange->returns++;
	exchange->returned.notify_one();
}

TEST(moStreamBufferGroup, ProducerAndTwoStreamsExchangeEveryBufferOnce)
{
	constexpr int32_t kFrames = 100000;
	moStreamBufferGroup group;
	ASSERT_EQ(group.CreateBuffers(6, 64, true), 0);
	Exchange exchange;
	group.SetBufferReturnFunction(frame_returned, &exchange);

	std::vector<std::atomic<int32_t>> writesA(kFrames);
	std::vector<std::atomic<int32_t>> writesB(kFrames);
	std::vector<std::atomic<int32_t>> back(kFrames);
	{
		FakeStreamThread streamA(writesA, back);
		FakeStreamThread streamB(writesB, back);
		for (int32_t frame = 0; frame < kFrames; frame++) {
			moStreamBuffer* buffer = nullptr;
			std::unique_lock<std::mutex> lock(exchange.mutex);
			// The predicate takes the buffer itself, so after a successful wait the producer
			// already has it.
			const bool got = exchange.returned.wait_for(lock, std::chrono::seconds(20),
				[&] { return group.GetBuffer(&buffer, false) == 0; });
			lock.unlock();
			ASSERT_TRUE(got) << "no buffer came back before frame " << frame;
			std::memcpy(buffer->GetPointer(), &frame, sizeof(frame));
			buffer->SetDurationForData(frame);
			// Both references are added before the first Push. With one, streamA could bring the
			// count to zero and free the buffer while streamB still had to read it.
			buffer->AddWritingRef();
			buffer->AddWritingRef();
			streamA.Push(buffer);
			streamB.Push(buffer);
		}
	}
	// Both streams were joined at the end of the block, so returns can be read without the mutex.
	EXPECT_EQ(exchange.returns, kFrames);
	EXPECT_EQ(group.BufferCount(), 6);
	int32_t wrong = 0;
	for (int32_t frame = 0; frame < kFrames; frame++)
		if (back[size_t(frame)] != 1 || writesA[size_t(frame)] != 1 || writesB[size_t(frame)] != 1)
			wrong++;
	EXPECT_EQ(wrong, 0);
	moStreamBuffer* buffer = nullptr;
	for (int32_t i = 0; i < 6; i++)
		EXPECT_EQ(group.GetBuffer(&buffer, false), 0);  // all free again
}

}  // namespace
