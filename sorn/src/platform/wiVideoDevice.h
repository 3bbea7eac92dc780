#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The edge between the video capture session and the kernel's video
// devices: one open capture device. The session reaches V4L2 only through
// it, and tests put a fake in its place. Formats are V4L2 four-character
// codes (V4L2_PIX_FMT_*), sizes in pixels.
struct wiVideoControl {
	uint32_t id = 0;  // V4L2_CID_*
	int32_t minimum = 0;
	int32_t maximum = 0;
	int32_t defaultValue = 0;
	std::string name = {};  // the driver's, for a settings dialog
};

// One picture the device filled, lent until it is returned.
struct wiVideoFrame {
	const void* data = nullptr;
	int32_t size = 0;
	int64_t timeMicros = 0;  // when the device took it, on the monotonic clock
	int32_t index = 0;       // the device's buffer
};

class wiVideoDevice {
public:
	// Opens a capture device node ("/dev/video0") that can stream. 0, -22
	// without path or out, -1 when it does not open or cannot capture.
	using Opener = int32_t (*)(const char* path, std::unique_ptr<wiVideoDevice>* out);
	static int32_t Open(const char* path, std::unique_ptr<wiVideoDevice>* out);
	// Replaces the platform opener (null puts V4L2 back). For tests; call
	// it while no session opens devices.
	static void SetOpener(Opener opener);

	virtual ~wiVideoDevice() = default;

	// The driver's name of the card and where it sits on its bus. 0 or -1.
	virtual int32_t GetIdentity(std::string* outCard, std::string* outBusInfo) = 0;
	// The names of the device's inputs in index order; the current one.
	// 0 or -1.
	virtual int32_t EnumInputs(std::vector<std::string>* outNames) = 0;
	virtual int32_t GetInput(int32_t* outIndex) = 0;
	virtual int32_t SetInput(int32_t index) = 0;

	// The picture layouts the current input offers, in the driver's order.
	// 0 or -1.
	virtual int32_t EnumFormats(std::vector<uint32_t>* outFormats) = 0;
	// The size of the pictures the current input gives as it stands
	// (0 x 0 when the driver does not say). 0 or -1.
	virtual int32_t GetFrameSize(int32_t* outWidth, int32_t* outHeight) = 0;
	// Asks for pictures of that layout and size; the driver may round the
	// size, so the granted size and the row bytes come back. 0 or -1.
	virtual int32_t SetFormat(uint32_t format, int32_t* ioWidth, int32_t* ioHeight,
		int32_t* outBytesPerRow) = 0;

	// The integer, boolean and menu controls the device reports. 0 or -1.
	virtual int32_t QueryControls(std::vector<wiVideoControl>* outControls) = 0;
	virtual int32_t GetControl(uint32_t id, int32_t* outValue) = 0;
	virtual int32_t SetControl(uint32_t id, int32_t value) = 0;

	// Maps the driver's picture buffers and starts filling them. 0 or -1.
	virtual int32_t StartStreaming() = 0;
	// Stops and unmaps; lent pictures are gone.
	virtual void StopStreaming() = 0;
	// The oldest filled picture, without waiting: 1 and the picture, 0 when
	// none is ready, -1 when the device failed. Buffers that hold no
	// readable picture go back to the device at once and are counted.
	virtual int32_t TakeFrame(wiVideoFrame* outFrame) = 0;
	// Gives a taken picture's buffer back to the device to fill again.
	virtual void ReturnFrame(const wiVideoFrame& frame) = 0;
	// Buffers dropped since the device opened (any thread).
	virtual int64_t DroppedBuffers() const { return 0; }
};
