#pragma once
// A stream for the consumer tests that keeps what it was given: the first
// word of each sample (the tick number the fake sources write) with its
// time stamp, size and unit count, and the whole of the last sample. A closed gate holds writes until the
// test opens it, which is how a test plays a slow stream.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <vector>

#include "moMediaKeys.h"
#include "moMovie.h"
#include "roMediaBuffer.h"
#include "zErrors.h"

class roGatedFakeStream : public moStream {
public:
	static constexpr auto kDeadline = std::chrono::seconds(20);

	explicit roGatedFakeStream(uint32_t type) : fCreation(type) {}

	moMediaRecord* CurrentFormat() override { return &fCurrent; }
	moMediaRecord* CreationFormat() override { return &fCreation; }
	int32_t WriteSample(void* data, uint32_t size, int64_t time, uint32_t count, int64_t,
		zRecord&) override
	{
		std::unique_lock<std::mutex> lock(fLock);
		if (fInWrite)
			fOverlapped = true;
		fInWrite = true;
		fChanged.notify_all();
		fChanged.wait(lock, [this] { return fGateOpen; });
		int32_t word = 0;
		std::memcpy(&word, data, sizeof word);
		fWords.push_back(word);
		fLast.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
		fStamps.push_back(time);
		fSize = size;
		fCount = count;
		fInWrite = false;
		fChanged.notify_all();
		return fWriteResult;
	}

	// A buffer's write ends with its release, which gives the buffer back.
	int32_t WriteSample(moStreamBuffer& buffer, int64_t time, zRecord& extra) override
	{
		int32_t result = moStream::WriteSample(buffer, time, extra);
		std::lock_guard<std::mutex> lock(fLock);
		++fBuffersReleased;
		fChanged.notify_all();
		return result;
	}

	void SetGate(bool open)
	{
		std::lock_guard<std::mutex> lock(fLock);
		fGateOpen = open;
		fChanged.notify_all();
	}
	bool WaitUntilWriting()
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, kDeadline, [this] { return fInWrite; });
	}
	bool WaitForWrites(size_t count)
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, kDeadline, [&] { return fStamps.size() >= count; });
	}
	// Until count buffers were written and released.
	bool WaitForReleases(size_t count)
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, kDeadline, [&] { return fBuffersReleased >= count; });
	}
	std::vector<int32_t> Words()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fWords;
	}
	std::vector<int64_t> Stamps()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fStamps;
	}
	uint32_t Size()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fSize;
	}
	// Whether a write ever began while another was still in progress.
	bool Overlapped()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fOverlapped;
	}
	uint32_t Count()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fCount;
	}
	std::vector<uint8_t> LastSample()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fLast;
	}

	moMediaRecord fCreation;
	moMediaRecord fCurrent;
	int32_t fWriteResult = 0;  // what every write answers

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	bool fGateOpen = true;
	bool fInWrite = false;
	bool fOverlapped = false;
	size_t fBuffersReleased = 0;
	std::vector<int32_t> fWords;
	std::vector<uint8_t> fLast;
	std::vector<int64_t> fStamps;
	uint32_t fSize = 0;
	uint32_t fCount = 0;
};

// A video stream of a given size that takes YUV formats when fCanOutput
// is 0.
class roFakeVideoStream : public roGatedFakeStream {
public:
	roFakeVideoStream(int32_t width, int32_t height) : roGatedFakeStream(kMoTypeVideo)
	{
		fCurrent.SetInt32(kMoType, int32_t(kMoTypeVideo), kNotifyNever);
		for (moMediaRecord* format : {&fCreation, &fCurrent}) {
			format->SetInt32(kMoWidth, width, kNotifyNever);
			format->SetInt32(kMoHeight, height, kNotifyNever);
		}
		fCreation.SetFloat(kMoFPS, 29.97f, kNotifyNever);
	}
	int32_t SetFormat(const moMediaRecord& format) override
	{
		fCurrent.Copy(format, false, false);
		return 0;
	}
	int32_t CanOutputFormat(moMediaRecord&, bool) const override { return fCanOutput; }
	int32_t GetInFlightWriteBufferCount(int32_t*, bool* flag) override
	{
		if (flag != nullptr)
			*flag = false;
		return 0;
	}

	int32_t fCanOutput = zerr_not_implemented;
};

// Runs what a test does while a gated stream is stuck in its write, on a
// thread of its own: true when it was done before the deadline. Late, the
// gate opens so that whatever waited on the stream can end.
template <class Work>
bool DoneWhileGated(roGatedFakeStream& gated, Work work)
{
	auto done = std::async(std::launch::async, work);
	bool inTime = done.wait_for(roGatedFakeStream::kDeadline) == std::future_status::ready;
	if (!inTime)
		gated.SetGate(true);
	done.get();
	return inTime;
}

// The program's output for the video consumer tests: each read writes the
// tick number into every pixel. It keeps the colour spaces it was offered
// and refuses the one the test names, if any.
class roFakeVideoSource : public roMediaBuffer {
public:
	roFakeVideoSource() { SetUInt32(kMoType, kMoTypeVideo, kNotifyNever); }
	int32_t ReadOutput(void* destination, int32_t bytes, int32_t* outLength) override
	{
		auto* pixels = static_cast<int32_t*>(destination);
		std::fill(pixels, pixels + bytes / 4, fNextTick);
		*outLength = bytes;
		return 0;
	}
	int32_t SetOutputFormat(zRecord* format) override
	{
		fColourSpace = format->AsUInt32(kMoColourSpace, 0);
		fOffers.push_back(fColourSpace);
		return fRefused != 0 && fColourSpace == fRefused ? -1 : 0;
	}

	int32_t fNextTick = 0;
	uint32_t fColourSpace = 0;
	uint32_t fRefused = 0;
	std::vector<uint32_t> fOffers;
};
