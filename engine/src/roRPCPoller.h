#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cXMLRPC.h"
#include "roJPEGDecoder.h"
#include "roPixelConverter.h"
#include "zBuffer.h"
#include "zRect.h"
#include "zRecord.h"
#include "zThread.h"

class roRPCRenderer;

// One JPEG part of a reply and the screen rectangle it covers.
struct roRPCPart {
	const uint8_t* bytes;
	int32_t size;
	zRect rect;
};

// The kept picture of the remote screen at one size, rows bottom first as
// the presenter sends its parts.
struct roRPCScreen {
	int32_t width;
	int32_t height;
	int32_t bytesPerRow;
	uint32_t colourSpace;
	uint64_t stamp;
	std::vector<uint8_t> pixels;  // zero-filled when made
};

// One mouse cursor shape, B, G, R, A bytes, rows top first.
struct roRPCCursor {
	uint32_t mouseID;
	int32_t width;
	int32_t height;
	int32_t bytesPerRow;
	std::vector<uint8_t> pixels;
};

// Everything the poll thread owns: its client, reply buffers, decoder,
// converter, screen pictures and cursor shapes. Runs on that thread only.
class roRPCPoller {
public:
	static constexpr int32_t kMaxPictureSide = 2048;
	static constexpr int32_t kMaxCursorSide = 256;
	static constexpr int32_t kMaxParts = 128;
	static constexpr int64_t kRetryMicros = 1000000;
	static constexpr int64_t kNoFrameMicros = 250000;

	explicit roRPCPoller(roRPCRenderer* renderer);
	~roRPCPoller();

	// One poll; may push nextPoll later.
	void Poll(int64_t& nextPoll);

	// Decodes each part into the screen picture (W x H, rows bottom first)
	// at its place inside the reply's rect; -1 for a rect out of bounds,
	// else the first failing part's code.
	static int32_t DecodeParts(roJPEGDecoder& decoder, const zRect& rect,
		const std::vector<roRPCPart>& parts, roRPCScreen& screen);

private:
	int32_t read_reply(const zRecord& call, zBuffer& buffer, zRecord& reply, int32_t maxParts,
		std::vector<roRPCPart>& parts);
	roRPCScreen& screen_for(int32_t width, int32_t height, uint32_t colourSpace);
	const roRPCCursor* cursor_for(uint32_t mouseID);
	bool draw_cursor(const zRecord& reply, const zRect& rect, void* pixels, int32_t bytesPerRow,
		int32_t width, int32_t height, uint32_t colourSpace);
	void fail(int64_t& nextPoll);

	roRPCRenderer* fRenderer;
	std::unique_ptr<cXMLRPC> fClient;
	zBuffer fReply;
	zBuffer fCursorReply;
	std::unique_ptr<roJPEGDecoder> fDecoder;
	std::unique_ptr<roPixelConverter> fConverter;
	std::vector<std::unique_ptr<roRPCScreen>> fScreens;
	uint64_t fUseCounter = 0;
	std::vector<roRPCCursor> fCursors;
	uint32_t fSequenceID = 0;
	uint32_t fInstance = 0;
};

// The body of the thread "rpc renderer": checks the connection, waits
// until polling is asked for, then polls at the renderer's rate until the
// running flag is cleared. StartPolling and Stop are safe from any thread.
class roRPCPollThread : public zThreadMain {
public:
	explicit roRPCPollThread(roRPCRenderer* renderer) : fRenderer(renderer) {}
	int32_t Main(int32_t argc, const char** argv) override;
	void StartPolling();
	// The thread ends after the call in flight, if any.
	void Stop();

private:
	bool wait_for_polling();  // false when stopped first

	std::mutex fLock;
	std::condition_variable fChanged;
	bool fPolling = false;  // guarded by fLock
	std::atomic<bool> fRunning{true};  // written under fLock
	roRPCRenderer* fRenderer;
};
