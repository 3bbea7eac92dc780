/*
 * Drives a V4L2 capture node through a replaceable table of kernel calls. Opening goes through the
 * installed opener or open_v4l2, which hands its descriptor to wiAdoptV4L2Device for the
 * capability check. The resulting device owns the descriptor and, while streaming, the mapped
 * buffers: StartStreaming maps and queues them, TakeFrame lends one out, ReturnFrame queues it
 * again and StopStreaming unmaps them all. A non-empty fMaps marks that there are buffers to tear
 * down, and both the failure paths and the destructor rely on it.
 */
#include "wiVideoDevice_v4l2.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

std::atomic<wiVideoDevice::Opener> gVideoDeviceOpener{nullptr};

int system_ioctl(int fd, unsigned long request, void* argument)
{
	return ioctl(fd, request, argument);
}

// Has static storage because each device keeps a reference to its table rather than a copy.
const wiV4L2Calls kSystemCalls = {system_ioctl, mmap, munmap, close};

// One open device node; non-blocking, so a read of pictures never stalls
// the main thread that idles it.
class wiVideoDeviceV4L2 : public wiVideoDevice {
public:
	wiVideoDeviceV4L2(int fd, const wiV4L2Calls& calls) : fFd(fd), fCalls(calls) {}
	~wiVideoDeviceV4L2() override
	{
		// Must come before the close: stopping the stream and releasing the buffers still need the
		// descriptor.
		StopStreaming();
		fCalls.close(fFd);
	}
	wiVideoDeviceV4L2(const wiVideoDeviceV4L2&) = delete;
	wiVideoDeviceV4L2& operator=(const wiVideoDeviceV4L2&) = delete;

	int32_t GetIdentity(std::string* outCard, std::string* outBusInfo) override
	{
		v4l2_capability capability{};
		if (xioctl(VIDIOC_QUERYCAP, &capability) < 0)
			return -1;
		const auto* card = reinterpret_cast<const char*>(capability.card);
		const auto* bus = reinterpret_cast<const char*>(capability.bus_info);
		// The kernel's text fields are fixed arrays, so strnlen keeps the read inside the array
		// even if no terminator is found.
		outCard->assign(card, strnlen(card, sizeof capability.card));
		outBusInfo->assign(bus, strnlen(bus, sizeof capability.bus_info));
		return 0;
	}
	int32_t EnumInputs(std::vector<std::string>* outNames) override
	{
		outNames->clear();
		for (uint32_t index = 0;; index++) {
			v4l2_input input{};
			input.index = index;
			if (xioctl(VIDIOC_ENUMINPUT, &input) != 0)
				break;
			outNames->emplace_back(reinterpret_cast<const char*>(input.name),
				strnlen(reinterpret_cast<const char*>(input.name), sizeof input.name));
		}
		// The loop ends only on a failed call, so errno is that call's. EINVAL means the index is
		// past the last input, the normal end of the list; another error is a real failure.
		return errno == EINVAL ? 0 : -1;
	}
	int32_t GetInput(int32_t* outIndex) override
	{
		int index = 0;
		if (xioctl(VIDIOC_G_INPUT, &index) < 0)
			return -1;
		*outIndex = index;
		return 0;
	}
	int32_t SetInput(int32_t index) override
	{
		int wanted = index;
		return xioctl(VIDIOC_S_INPUT, &wanted) < 0 ? -1 : 0;
	}

	int32_t EnumFormats(std::vector<uint32_t>* outFormats) override
	{
		outFormats->clear();
		v4l2_fmtdesc format{};
		format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
		for (; xioctl(VIDIOC_ENUM_FMT, &format) == 0; ++format.index)
			outFormats->push_back(format.pixelformat);
		return errno == EINVAL ? 0 : -1;
	}
	int32_t GetFrameSize(int32_t* outWidth, int32_t* outHeight) override
	{
		v4l2_format format{};
		format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
		if (xioctl(VIDIOC_G_FMT, &format) < 0)
			return -1;
		*outWidth = int32_t(format.fmt.pix.width);
		*outHeight = int32_t(format.fmt.pix.height);
		return 0;
	}
	int32_t SetFormat(uint32_t pixelFormat, int32_t* ioWidth, int32_t* ioHeight,
		int32_t* outBytesPerRow) override
	{
		v4l2_format format{};
		format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
		format.fmt.pix.pixelformat = pixelFormat;
		format.fmt.pix.width = uint32_t(*ioWidth);
		format.fmt.pix.height = uint32_t(*ioHeight);
		format.fmt.pix.field = V4L2_FIELD_ANY;
		// A driver may answer with a different layout instead of failing. That counts as a
		// refusal, and the caller's width, height and row bytes stay untouched.
		if (xioctl(VIDIOC_S_FMT, &format) < 0 || format.fmt.pix.pixelformat != pixelFormat)
			return -1;
		*ioWidth = int32_t(format.fmt.pix.width);
		*ioHeight = int32_t(format.fmt.pix.height);
		*outBytesPerRow = int32_t(format.fmt.pix.bytesperline);
		return 0;
	}

	int32_t QueryControls(std::vector<wiVideoControl>* outControls) override
	{
		outControls->clear();
		v4l2_queryctrl query{};
		// With this flag the driver returns the first control whose id is above the given one, so
		// ids need not be known or contiguous.
		query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
		while (xioctl(VIDIOC_QUERYCTRL, &query) == 0) {
			const bool plain = query.type == V4L2_CTRL_TYPE_INTEGER
				|| query.type == V4L2_CTRL_TYPE_BOOLEAN || query.type == V4L2_CTRL_TYPE_MENU;
			if (plain && !(query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)))
				outControls->push_back({query.id, query.minimum, query.maximum, query.default_value,
					std::string(reinterpret_cast<const char*>(query.name),
						strnlen(reinterpret_cast<const char*>(query.name), sizeof query.name))});
			// The driver overwrote id with the plain id of the control it found. Without setting
			// the flag again, the next query would return that same control and the loop would not
			// advance.
			query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
		}
		return errno == EINVAL ? 0 : -1;
	}
	int32_t GetControl(uint32_t id, int32_t* outValue) override
	{
		v4l2_control control{id, 0};
		if (xioctl(VIDIOC_G_CTRL, &control) < 0)
			return -1;
		*outValue = control.value;
		return 0;
	}
	int32_t SetControl(uint32_t id, int32_t value) override
	{
		v4l2_control control{id, value};
		return xioctl(VIDIOC_S_CTRL, &control) < 0 ? -1 : 0;
	}

	int32_t StartStreaming() override
	{
		StopStreaming();
		v4l2_requestbuffers request{};
		request.count = kBuffers;
		request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
		request.memory = V4L2_MEMORY_MMAP;
		if (xioctl(VIDIOC_REQBUFS, &request) < 0 || request.count == 0)
			return -1;
		// The driver may grant a count other than the one asked for, so the granted one sizes the
		// table. From here on fMaps is not empty, which lets fail_streaming clean up a partial
		// start.
		fMaps.resize(request.count);
		for (uint32_t i = 0; i < request.count; ++i) {
			v4l2_buffer buffer = make_buffer(i);
			if (xioctl(VIDIOC_QUERYBUF, &buffer) < 0)
				return fail_streaming();
			void* map = fCalls.mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fFd,
				buffer.m.offset);
			if (map == MAP_FAILED)
				return fail_streaming();
			// Recorded before queueing, so that a failed QBUF still gets this mapping unmapped. If
			// buffer 2 of 4 fails to map, entries 0 and 1 are unmapped and the null ones skipped.
			fMaps[i] = {map, buffer.length};
			if (xioctl(VIDIOC_QBUF, &buffer) < 0)
				return fail_streaming();
		}
		int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
		if (xioctl(VIDIOC_STREAMON, &type) < 0)
			return fail_streaming();
		return 0;
	}
	void StopStreaming() override
	{
		if (fMaps.empty())
			return;
		int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
		// Stops the driver from filling the buffers before their mappings go. The result is
		// ignored, since teardown also runs after a start that never reached STREAMON.
		xioctl(VIDIOC_STREAMOFF, &type);
		for (const Map& map : fMaps) {
			if (map.address)
				fCalls.munmap(map.address, map.length);
		}
		fMaps.clear();
		v4l2_requestbuffers none{};
		none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
		none.memory = V4L2_MEMORY_MMAP;
		// A request with count 0 frees the driver's buffers. It follows the unmapping because a
		// driver can refuse to free buffers that are still mapped.
		xioctl(VIDIOC_REQBUFS, &none);
	}
	// Every buffer the driver hands over goes back to it, whatever it
	// holds: one kept leaves the driver a buffer short, and once all are
	// kept the stream stops for good. Buffers that cannot be read as a
	// picture (marked failed by the driver, empty, larger than their
	// mapping, or of an index never mapped) are dropped and counted.
	int32_t TakeFrame(wiVideoFrame* outFrame) override
	{
		// Bounds the work of one call: with 4 buffers, at most 5 are dequeued, even if the driver
		// keeps returning bad ones as fast as they are queued again.
		for (size_t tries = 0; tries <= fMaps.size(); ++tries) {
			v4l2_buffer buffer = make_buffer(0);
			// The descriptor is non-blocking, so EAGAIN just means that no buffer is filled yet.
			if (xioctl(VIDIOC_DQBUF, &buffer) < 0)
				return errno == EAGAIN ? 0 : -1;
			// The index test must stay first, as it guards the fMaps lookup at the end of the
			// condition. The time joins seconds and microseconds: 2 s and 500 us give 2000500.
			if (buffer.index < fMaps.size() && (buffer.flags & V4L2_BUF_FLAG_ERROR) == 0
				&& buffer.bytesused > 0 && buffer.bytesused <= fMaps[buffer.index].length) {
				*outFrame = {fMaps[buffer.index].address, int32_t(buffer.bytesused),
					int64_t(buffer.timestamp.tv_sec) * 1'000'000 + buffer.timestamp.tv_usec,
					int32_t(buffer.index)};
				return 1;
			}
			// Atomic because DroppedBuffers may read the count from another thread while pictures
			// are being taken.
			fDropped.fetch_add(1);
			v4l2_buffer back = make_buffer(buffer.index);
			xioctl(VIDIOC_QBUF, &back);
		}
		return 0;  // a driver handing out nothing but bad buffers: next pass
	}
	void ReturnFrame(const wiVideoFrame& frame) override
	{
		v4l2_buffer buffer = make_buffer(uint32_t(frame.index));
		xioctl(VIDIOC_QBUF, &buffer);
	}
	int64_t DroppedBuffers() const override { return fDropped.load(); }

private:
	static constexpr uint32_t kBuffers = 4;
	struct Map {
		void* address = nullptr;
		size_t length = 0;
	};

	static v4l2_buffer make_buffer(uint32_t index)
	{
		v4l2_buffer buffer{};
		buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
		buffer.memory = V4L2_MEMORY_MMAP;
		buffer.index = index;
		return buffer;
	}
	int xioctl(unsigned long request, void* argument) const
	{
		int result;
		do {
			// A signal can interrupt the call before it has done its work; repeating it keeps
			// EINTR from looking like a device failure to the callers that test errno.
			result = fCalls.ioctl(fFd, request, argument);
		} while (result < 0 && errno == EINTR);
		return result;
	}
	int32_t fail_streaming()
	{
		StopStreaming();
		return -1;
	}

	const int fFd;
	const wiV4L2Calls& fCalls;
	std::vector<Map> fMaps;  // empty while not streaming
	std::atomic<int64_t> fDropped{0};
};

int32_t open_v4l2(const char* path, std::unique_ptr<wiVideoDevice>* out)
{
	// Non-blocking mode is what lets TakeFrame return 0 instead of waiting for a picture.
	const int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return -1;
	return wiAdoptV4L2Device(fd, kSystemCalls, out);
}

}  // namespace

int32_t wiVideoDevice::Open(const char* path, std::unique_ptr<wiVideoDevice>* out)
{
	if (!path || !out)
		return -22;
	// Destroys a device the caller still holds before opening, so its descriptor is closed first
	// if the path is the same node. It also leaves out empty when the opener fails without setting
	// it.
	out->reset();
	Opener opener = gVideoDeviceOpener.load();
	return (opener != nullptr ? opener : open_v4l2)(path, out);
}

void wiVideoDevice::SetOpener(Opener opener)
{
	gVideoDeviceOpener.store(opener);
}

int32_t wiAdoptV4L2Device(int fd, const wiV4L2Calls& calls, std::unique_ptr<wiVideoDevice>* out)
{
	out->reset();
	v4l2_capability capability{};
	const uint32_t needed = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
	if (calls.ioctl(fd, VIDIOC_QUERYCAP, &capability) < 0) {
		calls.close(fd);
		return -1;
	}
	// A node's own abilities, where the driver tells them apart from the
	// whole device's (metadata nodes of the same camera cannot capture).
	const uint32_t abilities = (capability.capabilities & V4L2_CAP_DEVICE_CAPS)
		? capability.device_caps : capability.capabilities;
	// Both bits are required: a node that captures but cannot stream is refused as well, and its
	// descriptor closed here because no device object owns it yet.
	if ((abilities & needed) != needed) {
		calls.close(fd);
		return -1;
	}
	out->reset(new wiVideoDeviceV4L2(fd, calls));
	return 0;
}
