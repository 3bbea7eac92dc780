/*
 * Runs the V4L2 device against a scripted driver instead of a kernel. The fixture adopts a made-up
 * descriptor with a table of four replacement calls, which find the test's Driver through gDriver
 * because plain function pointers carry no context. Tests push buffers into filled, call TakeFrame
 * and read queued to see what came back. gDriver has to be set before the device is adopted and
 * stay set until it is destroyed, since closing goes through it too.
 */
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "platform/wiVideoDevice_v4l2.h"

namespace {

constexpr uint32_t kBuffers = 4;
constexpr uint32_t kBufferBytes = 4096;

// A driver played from a script: four mapped buffers, the buffers it
// hands out in order, and every buffer it is given back.
struct Driver {
	std::vector<uint8_t> memory = std::vector<uint8_t>(kBuffers * kBufferBytes);
	std::deque<v4l2_buffer> filled;
	std::vector<uint32_t> queued;  // every index given back, valid or not
	int32_t closes = 0;
};
Driver* gDriver = nullptr;

int driver_ioctl(int, unsigned long request, void* argument)
{
	switch (request) {
	case VIDIOC_QUERYCAP: {
		auto* capability = static_cast<v4l2_capability*>(argument);
		*capability = v4l2_capability{};
		capability->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
		return 0;
	}
	case VIDIOC_REQBUFS: {
		auto* request = static_cast<v4l2_requestbuffers*>(argument);
		// Any count but 0 is answered with four buffers, whatever was asked; 0 is the V4L2 request
		// to free them and stays 0.
		request->count = request->count == 0 ? 0 : kBuffers;
		return 0;
	}
	case VIDIOC_QUERYBUF: {
		auto* buffer = static_cast<v4l2_buffer*>(argument);
		buffer->length = kBufferBytes;
		// The offset is a plain position in memory, which driver_mmap adds to the start: index 2
		// maps at byte 8192.
		buffer->m.offset = buffer->index * kBufferBytes;
		return 0;
	}
	case VIDIOC_QBUF: {
		const uint32_t index = static_cast<v4l2_buffer*>(argument)->index;
		gDriver->queued.push_back(index);
		if (index >= kBuffers) {
			errno = EINVAL;
			return -1;
		}
		return 0;
	}
	case VIDIOC_DQBUF:
		if (gDriver->filled.empty()) {
			// EAGAIN is how a non-blocking V4L2 queue says that no buffer is filled yet; the tests
			// expect TakeFrame to turn it into 0.
			errno = EAGAIN;
			return -1;
		}
		*static_cast<v4l2_buffer*>(argument) = gDriver->filled.front();
		gDriver->filled.pop_front();
		return 0;
	case VIDIOC_STREAMON:
	case VIDIOC_STREAMOFF:
		return 0;
	default:
		errno = ENOTTY;
		return -1;
	}
}

void* driver_mmap(void*, size_t, int, int, int, off_t offset)
{
	return gDriver->memory.data() + offset;
}

int driver_munmap(void*, size_t)
{
	return 0;
}

int driver_close(int)
{
	++gDriver->closes;
	return 0;
}

const wiV4L2Calls kDriverCalls = {driver_ioctl, driver_mmap, driver_munmap, driver_close};

v4l2_buffer filled(uint32_t index, uint32_t bytesUsed, uint32_t flags = 0)
{
	v4l2_buffer buffer{};
	buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
	buffer.memory = V4L2_MEMORY_MMAP;
	buffer.index = index;
	buffer.bytesused = bytesUsed;
	buffer.flags = flags;
	return buffer;
}

class wiVideoDeviceV4L2Test : public ::testing::Test {
protected:
	void SetUp() override
	{
		gDriver = &fDriver;
		ASSERT_EQ(wiAdoptV4L2Device(3, kDriverCalls, &fDevice), 0);
		ASSERT_EQ(fDevice->StartStreaming(), 0);
		// Drops whatever starting the stream queued, so a test sees only the buffers its own takes
		// give back.
		fDriver.queued.clear();
	}
	void TearDown() override
	{
		// The device has to go while gDriver is still set, because driver_close counts the close
		// there.
		fDevice.reset();
		EXPECT_EQ(fDriver.closes, 1);
		gDriver = nullptr;
	}
	Driver fDriver;
	std::unique_ptr<wiVideoDevice> fDevice;
};

TEST_F(wiVideoDeviceV4L2Test, EveryBadBufferGoesBackAndIsCountedAndTheStreamGoesOn)
{
	struct Case {
		const char* name;
		v4l2_buffer buffer;
	};
	const Case cases[] = {
		{"an index never mapped", filled(kBuffers, 100)},
		{"a far index", filled(0xFFFFFFFF, 100)},
		{"more bytes than the buffer", filled(2, kBufferBytes + 1)},
		{"no bytes", filled(3, 0)},
		{"marked failed by the driver", filled(0, kBufferBytes, V4L2_BUF_FLAG_ERROR)},
		{"failed and short", filled(1, 10, V4L2_BUF_FLAG_ERROR)},
	};
	int64_t dropped = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		fDriver.queued.clear();
		fDriver.filled = {c.buffer, filled(1, kBufferBytes)};
		wiVideoFrame frame;
		ASSERT_EQ(fDevice->TakeFrame(&frame), 1);
		// The bad buffer is skipped within the same take and given back.
		EXPECT_EQ(frame.index, 1);
		EXPECT_EQ(frame.size, int32_t(kBufferBytes));
		EXPECT_EQ(frame.data, fDriver.memory.data() + kBufferBytes);
		// Only the bad buffer is back at this point. The good one stays with the caller until
		// ReturnFrame, which appends index 1.
		EXPECT_EQ(fDriver.queued, std::vector<uint32_t>{c.buffer.index});
		EXPECT_EQ(fDevice->DroppedBuffers(), ++dropped);
		fDevice->ReturnFrame(frame);
		EXPECT_EQ(fDriver.queued, (std::vector<uint32_t>{c.buffer.index, 1}));
	}
}

TEST_F(wiVideoDeviceV4L2Test, ADriverHandingOutOnlyBadBuffersNeverStopsTheStream)
{
	for (uint32_t i = 0; i < 3 * kBuffers; ++i)
		fDriver.filled.push_back(filled(i % kBuffers, kBufferBytes, V4L2_BUF_FLAG_ERROR));
	wiVideoFrame frame;
	// A take gives up after a round of bad buffers and says none is ready.
	int32_t takes = 0;
	// Nine takes at most may drain the twelve bad buffers, so a take that consumed nothing fails
	// the test instead of looping forever.
	while (!fDriver.filled.empty()) {
		ASSERT_EQ(fDevice->TakeFrame(&frame), 0);
		ASSERT_LT(++takes, 10);
	}
	EXPECT_EQ(fDevice->DroppedBuffers(), int64_t(3 * kBuffers));
	EXPECT_EQ(fDriver.queued.size(), size_t(3 * kBuffers));
	// A short buffer without the error flag is a good frame, and its size is the 64 bytes used,
	// not the 4096 mapped.
	fDriver.filled.push_back(filled(2, 64));
	ASSERT_EQ(fDevice->TakeFrame(&frame), 1);
	EXPECT_EQ(frame.index, 2);
	EXPECT_EQ(frame.size, 64);
	EXPECT_EQ(fDevice->TakeFrame(&frame), 0);
}

}  // namespace
