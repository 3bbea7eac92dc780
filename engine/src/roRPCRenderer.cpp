/*
 * Presents pictures of a remote screen as a source for the render engine. A thread made in the
 * constructor checks the connection and, once the first Wake asks for it, polls for pictures;
 * picture_arrived records their size. The drawing side gets frames through GetFrame, which takes
 * ready ones from the base class's queue, and a placeholder goes through that same queue first.
 * Sizes, settings and flags are atomics because threads share them, while the URL and the event
 * sink have a lock each.
 */
#include "roRPCRenderer.h"

#include <netdb.h>
#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstring>

#include "cXMLRPC.h"
#include "moColourSpace.h"
#include "moMediaKeys.h"
#include "roBufferGroup.h"
#include "roMediaFrame.h"
#include "roRPCPoller.h"
#include "zRecord.h"
#include "zThread.h"
#include "zXMLRPC.h"

void roRPCMold_Forget(roRPCRenderer* renderer);

void roRPC_SetSettingsRecord(zRecord& settings, int32_t quality, int32_t fps)
{
	settings.SetInt32("quality", quality);
	settings.SetInt32("fps", fps);
}

roRPCRenderer::roRPCRenderer(const Options& options, roBufferGroup* group,
	const roRPCPlaceholder* placeholder, xIUnknown* eventSink)
	: roQueuedSourceRenderer(3, group, 3), fURL(options.url), fPollURL(options.url),
	  fMethod(options.method), fTimeoutSeconds(options.timeoutSeconds), fPlaceholder(placeholder),
	  fQuality(options.quality), fFramesPerSecond(options.framesPerSecond)
{
	SetEventSink(eventSink);
	SetDataFlowState(2);
	fPollBody = std::make_unique<roRPCPollThread>(this);
	fThread.reset(zThread::Factory("rpc renderer", fPollBody.get(), 0, 4));
}

// The thread must have ended before the current frame is released and the members die, because its
// body points back here. Stop lets a call in flight finish, so this can block that long.
roRPCRenderer::~roRPCRenderer()
{
	roRPCMold_Forget(this);
	if (fThread != nullptr) {
		fPollBody->Stop();
		fThread->WaitForExit();
		fThread.reset();
	}
	ReleaseCurrentFrame(fCurrent);
	SetEventSink(nullptr);
}

std::string roRPCRenderer::GetURL()
{
	std::lock_guard<std::mutex> lock(fURLLock);
	return fURL;
}

void roRPCRenderer::SetEventSink(xIUnknown* sink)
{
	// The new sink is referenced before the old one is released, so setting the same sink again
	// cannot drop its count to zero in between.
	if (sink != nullptr)
		sink->AddRef();
	xIUnknown* previous;
	{
		std::lock_guard<std::mutex> lock(fSinkLock);
		previous = fEventSink;
		fEventSink = sink;
	}
	if (previous != nullptr)
		previous->Release();
}

void roRPCRenderer::send_event(int32_t event, float value)
{
	// Held during the call so that SetEventSink cannot release the sink meanwhile. A sink must
	// therefore not call SetEventSink from within SourceEvent: the mutex is not recursive.
	std::lock_guard<std::mutex> lock(fSinkLock);
	if (fEventSink == nullptr)
		return;
	roXISourceEvents* events = nullptr;
	if (fEventSink->QueryInterface(kroXISourceEvents, reinterpret_cast<void**>(&events)) != 0 ||
		events == nullptr)
		return;
	events->SourceEvent(kroRPCRendererType, event, value);
	events->Release();
}

void roRPCRenderer::SetSettings(const zRecord& settings)
{
	fQuality.store(settings.AsInt32("quality", 1));
	const int32_t fps = settings.AsInt32("fps", 30);
	// A rate of 0 or less becomes 30, so readers of the setting find a positive number.
	fFramesPerSecond.store(fps > 0 ? fps : 30);
}

// Makes one call over a client of its own. State 1 means it was answered without error, 2 that it
// was not; picture_arrived later sets 0.
void roRPCRenderer::check_connection()
{
	cXMLRPC client(fPollURL.c_str(), fTimeoutSeconds);
	zRecord call;
	zXMLRPC(&call).SetMethod("CheckConnection");
	zBuffer response;
	int32_t err = client.Request_Begin(&response, call, false);
	if (err == 0) {
		client.Request_BlockForResponse();
		zRecord reply;
		err = client.Request_ResponseAsXML(reply);
		client.Request_End();
	}
	SetDataFlowState(err == 0 ? 1 : 2);
	if (err == 0)
		resolve_host();
}

// The host's first IPv4 address in place of its name, so that later
// clients and lookups by URL need no name service.
void roRPCRenderer::resolve_host()
{
	// Set only after full success, so a failed lookup is tried again when the next picture
	// arrives.
	if (fHostResolved.load())
		return;
	std::string url = GetURL();
	const size_t scheme = url.find("://");
	// With a four-letter scheme "://" is found at 4 and start is 7; a six-letter host before a
	// port gives end 13, hence a name of 6 characters. Without a scheme the host starts at 0, and
	// without a port or path it runs to the end.
	const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
	const size_t end = url.find_first_of(":/", start);
	const std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
	if (host.empty())
		return;
	addrinfo hints{};
	hints.ai_family = AF_INET;
	hints.ai_socktype = SOCK_STREAM;
	addrinfo* found = nullptr;
	if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
		return;
	char address[INET_ADDRSTRLEN] = {};
	const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
	const bool ok = inet_ntop(AF_INET, &in->sin_addr, address, sizeof address) != nullptr;
	freeaddrinfo(found);
	if (!ok)
		return;
	url.replace(start, host.size(), address);
	{
		// Only the swap is locked, so callers of GetURL do not wait for the name lookup.
		std::lock_guard<std::mutex> lock(fURLLock);
		fURL = url;
	}
	fHostResolved.store(true);
}

// The size is stored before fHasPicture, so code that sees the flag set also finds a size. The
// height must not be 0, as it is the divisor when the size changes.
void roRPCRenderer::picture_arrived(int32_t width, int32_t height)
{
	const int32_t oldWidth = fPictureWidth.exchange(width);
	const int32_t oldHeight = fPictureHeight.exchange(height);
	if (oldWidth != width || oldHeight != height)
		SetAspectRatio(float(width) / float(height));
	fHasPicture.store(true);
	SetDataFlowState(0);
	resolve_host();
}

void roRPCRenderer::Sleep()
{
	fActiveUsers--;
}

void roRPCRenderer::Wake()
{
	fActiveUsers++;
	// Later calls only count a user. The first chooses the pixel format before it starts polling,
	// so that the format is settled when pictures come in.
	if (fWoken.exchange(true))
		return;
	if (fPixelFormat.load() == 0)
		fPixelFormat.store(choose_pixel_format());
	show_placeholder();
	fPollBody->StartPolling();
}

// '2vuy' when the group can make such frames, else 32-bit pixels.
uint32_t roRPCRenderer::choose_pixel_format()
{
	roBufferGroup* group = buffer_group();
	if (group == nullptr)
		return 'rgb ';
	// '2vuy' stores pixels in pairs, four bytes for two, so one pair in one row is enough to test
	// the group. The probe frame is removed again afterwards.
	moMediaRecord probe(kMoTypeVideo);
	probe.SetInt32(kMoWidth, 2);
	probe.SetInt32(kMoHeight, 1);
	probe.SetUInt32(kMoColourSpace, '2vuy');
	probe.SetInt32(kMoBytesPerRow, moColourSpace::BytesPerRow(2, '2vuy', false));
	roMediaFrame* frame = nullptr;
	group->BeginPass();
	const int32_t err = group->GetFrameForOwner(probe, 0, GetID(), &frame, 0);
	if (err == 0 && frame != nullptr) {
		frame->ReleaseHold();
		group->EndPass();
		group->RemoveFrame(frame);
		return '2vuy';
	}
	group->EndPass();
	return 'rgb ';
}

void roRPCRenderer::show_placeholder()
{
	if (fPlaceholder == nullptr || fPlaceholder->width <= 0 || fPlaceholder->height <= 0)
		return;
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, fPlaceholder->width);
	format.SetInt32(kMoHeight, fPlaceholder->height);
	format.SetUInt32(kMoColourSpace, 'RGBA');
	format.SetInt32(kMoBytesPerRow, fPlaceholder->width * 4);
	Entry* entry = nullptr;
	if (!AcquireFreeFrame(format, entry))
		return;
	auto* pixels = static_cast<uint8_t*>(entry->frame->LockPixels());
	const int32_t rowBytes = entry->frame->AsInt32(kMoBytesPerRow, 0);
	// The frame's rows may be longer than the picture's, so the copy goes row by row with each
	// side's own stride. Shorter rows could not hold the picture and are refused.
	const bool filled = pixels != nullptr && rowBytes >= fPlaceholder->width * 4;
	if (filled) {
		for (int32_t y = 0; y < fPlaceholder->height; y++)
			memcpy(pixels + int64_t(y) * rowBytes,
				fPlaceholder->pixels.Data() + int64_t(y) * fPlaceholder->bytesPerRow,
				size_t(fPlaceholder->width) * 4);
	}
	if (pixels != nullptr)
		entry->frame->UnlockPixels();
	SetAspectRatio(float(fPlaceholder->width) / float(fPlaceholder->height));
	QueueFrame(entry, filled);
	TakeReadyFrame(format, fCurrent, true);
}

int32_t roRPCRenderer::GetFrame(roBufferGroup* group, zRecord* format, int32_t count,
	int32_t requestKey, int32_t frameKey, roFrameRef* outRef)
{
	if (outRef == nullptr || format == nullptr || group == nullptr)
		return roRenderer::GetFrame(group, format, count, requestKey, frameKey, outRef);
	outRef->frame = nullptr;
	roMediaFrame* keyed = nullptr;
	// Key 0 skips the lookup. Otherwise a frame found under the key wins, even if a newer picture
	// is ready.
	if (frameKey != 0 && group->GetFrameByKey(*format, count, frameKey, 0, &keyed) == 0) {
		outRef->frame = keyed;
		return 0;
	}
	const moMediaRecord wanted(*format);
	// With nothing new ready, the current frame is shown again unless the wanted format differs;
	// then it is released and the base class supplies a frame.
	if (!TakeReadyFrame(wanted, fCurrent, true) && fCurrent != nullptr &&
		!SameFormat(*fCurrent->frame, *format))
		ReleaseCurrentFrame(fCurrent);
	if (fCurrent == nullptr)
		return roRenderer::GetFrame(group, format, count, requestKey, frameKey, outRef);
	group->MarkFrameUsed(fCurrent->frame, frameKey);
	outRef->frame = fCurrent->frame;
	return 0;
}

// Draws nothing, since the pixels were written before the frame was queued. Until a real picture
// has arrived the result is -2001, even with the placeholder on show.
int32_t roRPCRenderer::RenderSource(roFrameRef* outputs, int32_t count, roRenderContext*)
{
	if (outputs == nullptr || count < 1 || outputs[0].frame == nullptr)
		return -1;
	outputs[0].frame->SetTime(1);
	RecyclePending();
	return fHasPicture.load() ? 0 : -2001;
}

bool roRPCRenderer::SupportsFormat(zRecord* format)
{
	if (format == nullptr || format->AsUInt32(kMoType, 0) != kMoTypeVideo)
		return false;
	int32_t width = fPictureWidth.load();
	int32_t height = fPictureHeight.load();
	uint32_t colourSpace = fPixelFormat.load();
	if (!fHasPicture.load() && fPlaceholder != nullptr) {
		width = fPlaceholder->width;
		height = fPlaceholder->height;
		colourSpace = 'RGBA';
	}
	// A side of 0 matches any size. For a 1280 x 720 picture in '2vuy', a request for 0 x 720 in
	// '2vuy' passes, while 640 x 720 or 'RGBA' does not.
	const int32_t askedWidth = format->AsInt32(kMoWidth, 0);
	const int32_t askedHeight = format->AsInt32(kMoHeight, 0);
	return colourSpace != 0 && (askedWidth == 0 || askedWidth == width) &&
		(askedHeight == 0 || askedHeight == height) &&
		format->AsUInt32(kMoColourSpace, 0) == colourSpace;
}

int32_t roRPCRenderer::GetFormat(zRecord* format, int32_t)
{
	if (format == nullptr)
		return -1;
	format->SetUInt32(kMoType, kMoTypeVideo);
	if (fHasPicture.load()) {
		format->SetInt32(kMoWidth, fPictureWidth.load());
		format->SetInt32(kMoHeight, fPictureHeight.load());
		format->SetUInt32(kMoColourSpace, fPixelFormat.load());
	} else if (fPlaceholder != nullptr && fPlaceholder->width > 0 && fPlaceholder->height > 0) {
		format->SetInt32(kMoWidth, fPlaceholder->width);
		format->SetInt32(kMoHeight, fPlaceholder->height);
		format->SetUInt32(kMoColourSpace, 'RGBA');
	} else {
		format->SetInt32(kMoWidth, 1);
		format->SetInt32(kMoHeight, 1);
		format->SetUInt32(kMoColourSpace, '2vuy');
	}
	return 0;
}

int32_t roRPCRenderer::Concrete_QueryInterface(const char* name, void** out)
{
	if (CompareInterfaceName(name, kroXIRPC_Settings))
		return GetInterface(&fSettingsPart, out);
	return roQueuedSourceRenderer::Concrete_QueryInterface(name, out);
}
