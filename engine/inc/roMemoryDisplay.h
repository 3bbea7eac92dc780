#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

#include "moMediaRecord.h"
#include "roClock.h"
#include "roMediaBuffer.h"
#include "roXIDisplay.h"
#include "xRef.h"

class roPixelConverter;
class roRenderer;
class xIUnknown;
struct roFrameRef;

// A video view's output when the engine runs without OpenGL: the composed
// frame in main memory. Its program renderer (type 'RcpR') copies the
// composed frame in, converting when the formats differ; outputs read it
// out in the format they prepared; and Flush pushes a picture to the host
// view's headless display at most every 200 ms.
//
// Threads: CopyFrame runs on the rendering thread (under the group's
// lock), Flush on the ticker thread, SetOutputFormat and ReadOutput on
// consumer threads. Each side has its own converter; the readout's
// converter and output format are guarded by fReadLock.
class roMemoryDisplay : public roMediaBuffer {
public:
	static constexpr uint32_t kRendererType = 'RcpR';
	static constexpr int64_t kPushIntervalMicros = 200000;

	// host may be null; when it answers "roXIDisplay" the display starts
	// its headless display. clock gives the push times.
	roMemoryDisplay(xIUnknown* host, roMicroClock clock);

	// Nothing: every pass copies a whole frame over the old one.
	void ClearPixels() override;
	// The headless push of a '2vuy' display, then the base's Flush.
	void Flush() override;
	// Same width, height and colour space as the display: copies
	// min(bytes, display's byte size). Otherwise converts into the
	// prepared format (roPixelConverter::Convert), whose row bytes x height
	// must fit in bytes (zerr_bad_argument). *outLength is what was
	// written: 0 with any error.
	int32_t ReadOutput(void* destination, int32_t bytes, int32_t* outLength) override;
	// Keeps the format the next readouts deliver; every format is taken.
	int32_t SetOutputFormat(zRecord* format) override;
	// The copy renderer; no reference is added (render operations hold
	// none), and it lives as long as the display.
	roRenderer* GetProgramRenderer() override;

	// The first input frame into the first target: a copy of the smaller
	// byte size when width, height and colour space agree, else a
	// conversion, whose error is answered. zerr_failed without the frames
	// or their pixels.
	int32_t CopyFrame(roFrameRef* inputs, int32_t count, roFrameRef* targets);
	uint32_t GetRendererType() const { return kRendererType; }

protected:
	~roMemoryDisplay() override;

private:
	class CopyRenderer;

	void push_to_host();

	CopyRenderer* fCopyRenderer;  // one reference; it points back without one
	xRef<roXIDisplay> fHost;      // null without a host display
	roMicroClock fClock;
	int64_t fLastPushMicros = 0;  // Flush's thread only
	std::unique_ptr<roPixelConverter> fCopyConverter;  // the rendering thread's
	std::mutex fReadLock;
	moMediaRecord fOutputFormat;    // guarded by fReadLock
	bool fOutputFormatSet = false;  // guarded by fReadLock
	std::unique_ptr<roPixelConverter> fReadConverter;  // guarded by fReadLock
};
