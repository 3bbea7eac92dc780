/*
 * Fetches pictures from a presenter by XML-RPC and queues them as frames of the renderer. The
 * thread checks the connection, waits for StartPolling, then calls Poll at the frame rate until
 * Stop. A poll sends the last sequence number, decodes the JPEG parts of the reply into a kept
 * screen, copies that flipped into a frame, draws the cursor on the copy and queues it. Screens,
 * cursor shapes and the sequence number live in the poller, which the thread makes for itself, and
 * last from one poll to the next.
 */
#include "roRPCPoller.h"

#include <algorithm>
#include <cstring>

#include "cMultipartRecord.h"
#include "cUtils.h"
#include "moColourSpace.h"
#include "moMediaKeys.h"
#include "roMediaFrame.h"
#include "roRPCRenderer.h"
#include "zString.h"
#include "zTime.h"
#include "zXML.h"
#include "zXMLRPC.h"

namespace {

const char* quality_text(int32_t quality)
{
	switch (quality) {
	case 0:
		return "low";
	case 2:
		return "high";
	default:
		return "normal";
	}
}

// Width and height of an inclusive rectangle, in 64 bits so that a peer's
// extreme edges cannot wrap.
int64_t width_of(const zRect& r)
{
	return int64_t(r.right) - r.left + 1;
}

int64_t height_of(const zRect& r)
{
	return int64_t(r.bottom) - r.top + 1;
}

}  // namespace

roRPCPoller::roRPCPoller(roRPCRenderer* renderer)
	: fRenderer(renderer),
	  fClient(std::make_unique<cXMLRPC>(renderer->fPollURL.c_str(), renderer->fTimeoutSeconds)),
	  fDecoder(roJPEGDecoder_Create()), fConverter(roPixelConverter::Create())
{
	// Main makes and destroys the poller on the poll thread, so this and EndThread run on the same
	// one.
	if (fDecoder != nullptr)
		fDecoder->BeginThread();
}

roRPCPoller::~roRPCPoller()
{
	if (fDecoder != nullptr)
		fDecoder->EndThread();
}

// Sends the call and splits the answer: section 0 is the XML reply, the later ones are parts, of
// which at most maxParts are kept. The parts point into buffer and are good only until it takes
// another reply. A body that is not multipart is read as XML alone, and an empty one succeeds with
// reply unchanged.
int32_t roRPCPoller::read_reply(const zRecord& call, zBuffer& buffer, zRecord& reply,
	int32_t maxParts, std::vector<roRPCPart>& parts)
{
	parts.clear();
	if (int32_t err = fClient->Request_Begin(&buffer, call, false); err != 0)
		return err;
	fClient->Request_BlockForResponse();
	uint32_t status = 0;
	uint32_t announced = 0;
	zString type;
	int32_t err = fClient->Response_StatusCode(&status);
	if (err == 0 && fClient->Response_ContentLength(&announced) != 0)
		err = -1;  // a reply without a Content-Length is refused
	const int32_t length = fClient->Request_ContentBytesRead();
	// The bytes read must match the announced length exactly, so a reply cut short is refused.
	if (err == 0 && (length < 0 || uint32_t(length) != announced || uint32_t(length) > buffer.Length()))
		err = -1;
	if (err == 0 && fClient->Response_ContentType(type) != 0)
		type.SetString("");
	fClient->Request_End();
	if (err != 0)
		return err;

	const char* body = reinterpret_cast<const char*>(buffer.Data());
	const char* boundary = nullptr;
	int32_t boundaryLength = 0;
	if (cUtils::HeaderEntry_FindByName(type, "boundary", &boundary, &boundaryLength) != 0)
		return length > 0 ? zXML::ParseBuffer(255, &reply, body, length) : 0;

	zRecord message;
	cMultipartReader reader(&message);
	if (int32_t e = reader.Parse_BodyOnly(body, length, boundary, boundaryLength, 0); e != 0)
		return e;
	cMultipartRecord::Section section;
	const char* bytes = nullptr;
	int32_t size = 0;
	if (reader.GetSection(section, 0) != 0 || reader.GetSectionData(section, body, length, &bytes, &size) != 0)
		return -1;
	if (size > 0) {
		if (int32_t e = zXML::ParseBuffer(255, &reply, bytes, size); e != 0)
			return e;
	}
	const zRect whole = reply.AsRect("rect", zRect());
	const int32_t count = std::min(reader.SectionCount() - 1, maxParts);
	for (int32_t i = 1; i <= count; i++) {
		if (reader.GetSection(section, i) != 0 || reader.GetSectionData(section, body, length, &bytes, &size) != 0)
			return -1;
		char name[32];
		snprintf(name, sizeof name, "section_rect_%d", int(i));
		// A part without a rectangle of its own covers the whole picture.
		parts.push_back({ reinterpret_cast<const uint8_t*>(bytes), size, reply.AsRect(name, whole) });
	}
	return 0;
}

int32_t roRPCPoller::DecodeParts(roJPEGDecoder& decoder, const zRect& rect,
	const std::vector<roRPCPart>& parts, roRPCScreen& screen)
{
	const int64_t width = width_of(rect);
	const int64_t height = height_of(rect);
	if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide ||
		width != screen.width || height != screen.height)
		return -1;
	// Every part's place is checked before any is decoded: a reply that
	// reaches outside its own picture is refused whole.
	for (const roRPCPart& part : parts) {
		const int64_t left = int64_t(part.rect.left) - rect.left;
		const int64_t top = int64_t(part.rect.top) - rect.top;
		const int64_t right = int64_t(part.rect.right) - rect.left;
		const int64_t bottom = int64_t(part.rect.bottom) - rect.top;
		if (left < 0 || top < 0 || right >= width || bottom >= height || right < left || bottom < top)
			return -1;
	}
	const int32_t pixelBytes = screen.bytesPerRow / std::max(1, screen.width);
	for (const roRPCPart& part : parts) {
		const int64_t left = int64_t(part.rect.left) - rect.left;
		// The part's bottom row decides where it starts in memory. In a picture 480 high, a part
		// on rows 0 to 99 starts at stored row 479 - 99 = 380 and runs up to 479, the picture's
		// top row.
		const int64_t bottom = int64_t(part.rect.bottom) - rect.top;
		const int32_t partWidth = int32_t(int64_t(part.rect.right) - part.rect.left + 1);
		const int32_t partHeight = int32_t(int64_t(part.rect.bottom) - part.rect.top + 1);
		// Parts arrive bottom row first, as the picture is kept.
		uint8_t* at = screen.pixels.data() + (height - 1 - bottom) * int64_t(screen.bytesPerRow) +
			left * pixelBytes;
		if (int32_t err = decoder.Decode(at, partWidth, partHeight, screen.bytesPerRow,
				screen.colourSpace, part.bytes, part.size);
			err != 0)
			return err;
	}
	return 0;
}

// Finds the kept screen of this size and colour space, so that the parts of a later reply land on
// the earlier picture, and drops others left unused. Age is counted in uses, not time: at 15
// frames a second a screen goes once its stamp is more than 30 behind the counter. The reference
// is good until a later call drops the screen.
roRPCScreen& roRPCPoller::screen_for(int32_t width, int32_t height, uint32_t colourSpace)
{
	const uint64_t maxAge = 2 * uint64_t(std::max(1, fRenderer->fFramesPerSecond.load()));
	roRPCScreen* found = nullptr;
	for (auto it = fScreens.begin(); it != fScreens.end();) {
		roRPCScreen* screen = it->get();
		if (found == nullptr && screen->width == width && screen->height == height &&
			screen->colourSpace == colourSpace) {
			screen->stamp = ++fUseCounter;
			found = screen;
			++it;
			continue;
		}
		const uint64_t age = fUseCounter >= screen->stamp ? fUseCounter - screen->stamp : fUseCounter;
		if (age > maxAge)
			it = fScreens.erase(it);
		else
			++it;
	}
	if (found != nullptr)
		return *found;
	auto screen = std::make_unique<roRPCScreen>();
	screen->width = width;
	screen->height = height;
	screen->colourSpace = colourSpace;
	screen->bytesPerRow = width * (moColourSpace::BitsPerPixel(colourSpace) / 8);
	screen->stamp = ++fUseCounter;
	// Cleared: a first reply covering part of the screen shows black, not
	// whatever the memory held.
	screen->pixels.assign(size_t(screen->bytesPerRow) * size_t(height), 0);
	fScreens.push_back(std::move(screen));
	return *fScreens.back();
}

// Looks up a shape by number, or asks the presenter for it and keeps it. The pointer leads into
// fCursors and is good only until that list changes. A failure returns null and is not remembered,
// so the next poll that needs the shape asks again.
const roRPCCursor* roRPCPoller::cursor_for(uint32_t mouseID)
{
	for (const roRPCCursor& cursor : fCursors) {
		if (cursor.mouseID == mouseID)
			return &cursor;
	}
	fRenderer->fCursorFetches++;
	zRecord call;
	zXMLRPC rpc(&call);
	rpc.SetMethod("SnapshotMouse");
	zRecord parameters;
	parameters.SetUInt32("mouse_id", mouseID);
	rpc.AppendStructParam(parameters);
	zRecord reply;
	std::vector<roRPCPart> parts;
	if (read_reply(call, fCursorReply, reply, 3, parts) != 0 || parts.empty())
		return nullptr;
	const int64_t width = reply.AsInt32("width", 0);
	const int64_t height = reply.AsInt32("height", 0);
	const int64_t rowBytes = reply.AsInt32("rowbytes", 0);
	const uint32_t colourSpace = reply.AsUInt32("colorspace", 0);
	// A shape is small; its rows hold at least its pixels.
	if (width < 1 || height < 1 || width > kMaxCursorSide || height > kMaxCursorSide ||
		rowBytes < 4 * width || rowBytes > 4 * kMaxCursorSide)
		return nullptr;
	roRPCCursor cursor{ mouseID, int32_t(width), int32_t(height), int32_t(width * 4), {} };
	cursor.pixels.assign(size_t(cursor.bytesPerRow) * size_t(height), 0);
	const roRPCPart& part = parts.front();
	// The presenter sends rows bottom first; the shape keeps them top first.
	for (int64_t y = 0; y < height; y++) {
		// With 32 rows of 128 bytes, the top row y = 0 comes from offset 31 * 128 = 3968. Rows the
		// part is too short for stay zero.
		const int64_t from = (height - 1 - y) * rowBytes;
		if (from >= part.size)
			continue;
		const int64_t bytes = std::min<int64_t>(width * 4, part.size - from);
		uint8_t* to = cursor.pixels.data() + y * cursor.bytesPerRow;
		if (colourSpace == 'bgra') {
			memcpy(to, part.bytes + from, size_t(bytes));
		} else {
			for (int64_t i = 0; i + 4 <= bytes; i += 4) {
				// Turns the bytes of a pixel round: 1 2 3 4 becomes 4 3 2 1.
				for (int b = 0; b < 4; b++)
					to[i + b] = part.bytes[from + i + 3 - b];
			}
		}
	}
	fCursors.push_back(std::move(cursor));
	return &fCursors.back();
}

// False only when the shape cannot be had; with no cursor, or one that does not fit, it returns
// true and draws nothing.
bool roRPCPoller::draw_cursor(const zRecord& reply, const zRect& rect, void* pixels,
	int32_t bytesPerRow, int32_t width, int32_t height, uint32_t colourSpace)
{
	if (!reply.ExistsName("mouse_location"))
		return true;
	const zPoint mouse = reply.AsPoint("mouse_location", zPoint());
	const int64_t mouseID = reply.AsInt32("mouse_id", 0);
	if (mouseID <= 0 || mouse.x < rect.left || mouse.x > rect.right || mouse.y < rect.top ||
		mouse.y > rect.bottom)
		return true;
	// A shape the presenter cannot give, or gives out of bounds, fails the
	// poll: the reply promised it.
	const roRPCCursor* cursor = cursor_for(uint32_t(mouseID));
	if (cursor == nullptr)
		return false;
	// Edges are inclusive, hence the 1: with left at 0 and right at 639, a shape 32 wide fits up
	// to x = 608. One that would cross the right or bottom edge is left out, not clipped.
	if (int64_t(mouse.x) + cursor->width > int64_t(rect.right) + 1 ||
		int64_t(mouse.y) + cursor->height > int64_t(rect.bottom) + 1)
		return true;
	const int32_t x = mouse.x - rect.left;
	const int32_t y = mouse.y - rect.top;
	// This margin holds for small shapes too: in a picture 640 wide, nothing is drawn from x = 624
	// on.
	if (x + 16 >= width || y + 16 >= height)
		return true;
	const zRect shape(0, 0, cursor->width - 1, cursor->height - 1);
	if (colourSpace == '2vuy')
		fConverter->RGBAToYUV(cursor->pixels.data(), cursor->bytesPerRow, cursor->width, cursor->height,
			shape, pixels, bytesPerRow, width, height, zPoint(x, y));
	else
		fConverter->BlendARGB(cursor->pixels.data(), cursor->bytesPerRow, cursor->width, cursor->height,
			shape, pixels, bytesPerRow, width, height, zPoint(x, y));
	return true;
}

void roRPCPoller::fail(int64_t& nextPoll)
{
	// nextPoll already holds the regular time, so the retry delay comes on top of it.
	nextPoll += kRetryMicros;
	fRenderer->SetDataFlowState(2);
	fRenderer->send_event(2, 0.0f);
}

void roRPCPoller::Poll(int64_t& nextPoll)
{
	fRenderer->fPolls++;
	// Without active users polling rests, but only after the first picture has come.
	if (fRenderer->fActiveUsers.load() == 0 && fRenderer->fHasPicture.load())
		return;
	zRecord call;
	zXMLRPC rpc(&call);
	rpc.SetMethod(fRenderer->fMethod.c_str());
	zRecord parameters;
	parameters.SetCString("quality", quality_text(fRenderer->fQuality.load()));
	parameters.SetUInt32("sequence_id", fSequenceID);
	rpc.AppendStructParam(parameters);
	zRecord reply;
	std::vector<roRPCPart> parts;
	if (int32_t err = read_reply(call, fReply, reply, kMaxParts, parts); err != 0) {
		fRenderer->send_event(1, float(err));
		fail(nextPoll);
		return;
	}
	const zRect rect = reply.AsRect("rect", zRect());
	// Sent back with the next call; 0 when the reply names none.
	fSequenceID = reply.AsUInt32("next_sequence_id", 0);
	const uint32_t instance = reply.AsUInt32("instance", 0);
	// Shapes kept from another instance are dropped, so that their numbers are fetched afresh.
	if (instance != 0 && instance != fInstance) {
		fInstance = instance;
		fCursors.clear();
	}
	const int64_t width = width_of(rect);
	const int64_t height = height_of(rect);
	// A reply without "error" counts as failed, which also catches the empty body that read_reply
	// lets through.
	if (reply.AsInt32("error", -28) != 0 || width <= 1 || height <= 1 || width > kMaxPictureSide ||
		height > kMaxPictureSide || fDecoder == nullptr) {
		fail(nextPoll);
		return;
	}
	const uint32_t colourSpace = fRenderer->fPixelFormat.load();
	roRPCScreen& screen = screen_for(int32_t(width), int32_t(height), colourSpace);
	int32_t decoded = DecodeParts(*fDecoder, rect, parts, screen);

	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, int32_t(width));
	format.SetInt32(kMoHeight, int32_t(height));
	format.SetUInt32(kMoColourSpace, colourSpace);
	format.SetInt32(kMoBytesPerRow, moColourSpace::BytesPerRow(int32_t(width), colourSpace, false));
	roQueuedSourceRenderer::Entry* entry = nullptr;
	// Having no frame to fill is not reported as a failure here: the next poll is only put off.
	if (!fRenderer->AcquireFreeFrame(format, entry)) {
		nextPoll += kNoFrameMicros;
		return;
	}
	roMediaFrame* frame = entry->frame;
	auto* pixels = static_cast<uint8_t*>(frame->LockPixels());
	const int32_t frameRowBytes = frame->AsInt32(kMoBytesPerRow, 0);
	// The frame's rows must be at least as long as the screen's, or the copy would run over into
	// the next row.
	bool ready = decoded == 0 && pixels != nullptr && frameRowBytes >= screen.bytesPerRow;
	if (ready) {
		if (reply.AsBool("muted", false)) {
			// A muted reply shows an even fill in place of picture and cursor; the kept screen has
			// still taken in the parts.
			memset(pixels, 127, size_t(frameRowBytes) * size_t(height));
		} else {
			// The frame holds the top row first.
			fConverter->CopyRowsFlipped(screen.pixels.data(), screen.bytesPerRow, 1, int32_t(height),
				screen.bytesPerRow, pixels, frameRowBytes, roRowOrder::kFlipped);
			// Drawn on the frame and not on the kept screen, where the next poll would find the
			// old cursor still in place.
			if (!draw_cursor(reply, rect, pixels, frameRowBytes, int32_t(width), int32_t(height), colourSpace)) {
				decoded = -1;
				ready = false;
			}
		}
	}
	if (pixels != nullptr)
		frame->UnlockPixels();
	// Comes after the unlock, since the entry passes to the renderer here. A frame that is not
	// ready goes to the free list, so a failed poll does not use up the pool.
	fRenderer->QueueFrame(entry, ready);
	if (decoded != 0) {
		fail(nextPoll);
		return;
	}
	if (ready)
		fRenderer->picture_arrived(int32_t(width), int32_t(height));
}

void roRPCPollThread::StartPolling()
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		fPolling = true;
	}
	fChanged.notify_all();
}

void roRPCPollThread::Stop()
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		// fRunning is atomic but still changes under the lock: otherwise the thread could test it,
		// miss the notice and then sleep on.
		fRunning.store(false);
	}
	fChanged.notify_all();
}

bool roRPCPollThread::wait_for_polling()
{
	std::unique_lock<std::mutex> lock(fLock);
	fChanged.wait(lock, [&] { return fPolling || !fRunning.load(); });
	return fRunning.load();
}

int32_t roRPCPollThread::Main(int32_t, const char**)
{
	fRenderer->check_connection();
	if (!wait_for_polling())
		return 0;
	roRPCPoller poller(fRenderer);
	while (fRunning.load()) {
		const int64_t now = zTime::MicroNow();
		const int32_t fps = fRenderer->fFramesPerSecond.load();
		// Counted from the start of the poll, so the poll's own time is part of the period: 25
		// frames a second give 40000 microseconds, and a rate of 0 or less counts as 30. Poll may
		// move the time further out.
		int64_t nextPoll = now + 1000000 / (fps > 0 ? fps : 30);
		poller.Poll(nextPoll);
		// In slices, so that a renderer going away is not kept waiting.
		while (fRunning.load()) {
			const int64_t left = nextPoll - zTime::MicroNow();
			if (left <= 0)
				break;
			// With 25 ms left it sleeps 20 and then 5, looking at fRunning in between.
			zThread::MicroSleep(uint32_t(std::min<int64_t>(left, 20000)));
		}
	}
	return 0;
}
