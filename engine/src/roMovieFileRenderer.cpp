/*
 * Renders one stream of a movie into frames the caller supplies. A render seeks the stream to the
 * context's media time, passes the position to the playhead, fits the stream's output format to
 * the frame and reads one sample straight into its pixels. The frame is then stamped with that
 * sample, which lets later passes see that it need not be read again. Renderers made by Acquire
 * share one playhead, so its values are guarded by a lock.
 */
#include "roMovieFileRenderer.h"

#include <algorithm>
#include <cstring>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "roMediaFormat.h"
#include "roMediaFrame.h"
#include "zRecord.h"

namespace {

// Pass flags under which a stream may give the nearest key frame rather
// than the exact sample (snapshots, quick renders).
constexpr int32_t kQuickPassFlags = 0x20 | 0x100;
constexpr int32_t kReadExact = 0;
constexpr int32_t kReadQuick = 2;

}  // namespace

void roMovieFilePlayhead::Follow(int64_t mediaTime, int64_t position)
{
	// Read raises fWatched, so a playhead nobody has asked for costs a render no lock. The first
	// reading may therefore be stale; renders after it keep the values current.
	if (fWatched.load())
		Set(mediaTime, position);
}

void roMovieFilePlayhead::Set(int64_t mediaTime, int64_t position)
{
	// Both values change under one lock, so a reader cannot get the media time of one render with
	// the position of another.
	std::lock_guard<std::mutex> hold(fLock);
	fMediaTime = mediaTime;
	fPosition = position;
}

int64_t roMovieFilePlayhead::Get(int32_t which)
{
	int64_t mediaTime = 0;
	int64_t position = 0;
	Read(&mediaTime, &position);
	return which == 1 ? mediaTime : position;
}

void roMovieFilePlayhead::Read(int64_t* outMediaTime, int64_t* outPosition)
{
	fWatched.store(true);
	std::lock_guard<std::mutex> hold(fLock);
	*outMediaTime = fMediaTime;
	*outPosition = fPosition;
}

// Takes over the caller's references to the stream and the movie, but adds its own to a playhead
// passed in, which the caller keeps sharing.
roMovieFileRenderer::roMovieFileRenderer(int32_t streamIndex, moStream* stream, moMovie* movie,
	roMovieFilePlayhead* playhead)
	: fStreamIndex(streamIndex), fStream(stream), fMovie(movie), fPlayhead(playhead)
{
	if (fPlayhead != nullptr)
		fPlayhead->AddRef();
	else
		fPlayhead = new roMovieFilePlayhead;
}

roMovieFileRenderer::~roMovieFileRenderer()
{
	fPlayhead->Release();
	if (fStream != nullptr)
		fStream->Release();
	if (fMovie != nullptr)
		fMovie->Release();
}

int64_t roMovieFileRenderer::Timescale()
{
	return fStream->Timescale();
}

int64_t roMovieFileRenderer::Duration()
{
	return fStream->Duration();
}

void roMovieFileRenderer::Sleep()
{
	fStream->Sleep();
}

void roMovieFileRenderer::Wake()
{
	fStream->Wake();
}

roRenderer* roMovieFileRenderer::Acquire()
{
	// Without kMoSequence in the stream's format, this same renderer is handed out with one more
	// reference. A sequence gets a new renderer with its own read stream, so that two users do not
	// seek the same stream object. The caller owes a Release either way, unless the result is
	// null.
	const moMediaRecord* format = fStream->CreationFormat();
	if (format == nullptr || !format->AsBool(kMoSequence, false)) {
		AddRef();
		return this;
	}
	moStream* stream = nullptr;
	if (fMovie->CreateReadStream(uint32_t(fStreamIndex), &stream) != 0 || stream == nullptr) {
		if (stream != nullptr)
			stream->Release();
		return nullptr;
	}
	fMovie->AddRef();
	return new roMovieFileRenderer(fStreamIndex, stream, fMovie, fPlayhead);
}

// The media time is first turned into its sample, so different times within one sample need only
// one read. The owner key rules out a frame that another renderer filled.
bool roMovieFileRenderer::holds_sample(const roFrameRef& output, int64_t mediaTime) const
{
	const roMediaFrame* frame = output.frame;
	// A frame without content time (-1) holds no sample.
	return frame != nullptr && frame->GetOwnerKey() == GetID() && frame->GetTime() >= 0 &&
		frame->GetTime() == fStream->SampleForTime(mediaTime);
}

bool roMovieFileRenderer::NeedsRender(roFrameRef* outputs, int32_t count, roRenderContext* context)
{
	// With nothing to judge by, the answer is yes; RenderSource checks the arguments again and
	// reports the error.
	if (outputs == nullptr || count < 1 || context == nullptr)
		return true;
	return !holds_sample(outputs[0], context->mediaTime);
}

bool roMovieFileRenderer::SupportsFormat(zRecord* format)
{
	if (format == nullptr)
		return false;
	moMediaRecord wanted(*format);
	return fStream->CanOutputFormat(wanted, false) == 0;
}

int64_t roMovieFileRenderer::GetMarkTime(int32_t which)
{
	return fPlayhead->Get(which);
}

int32_t roMovieFileRenderer::GetFormat(zRecord* format, int32_t)
{
	const moMediaRecord* own = fStream->CreationFormat();
	if (format != nullptr && own != nullptr)
		format->Copy(*own, true, true);
	return 0;
}

int32_t roMovieFileRenderer::Describe(zRecord* record, int32_t flags)
{
	if (record == nullptr)
		return 0;
	// Non-zero flags ask for the stream's id alone. Otherwise the movie describes itself first,
	// and "type" is set after it so that "file" wins over whatever the movie wrote there.
	if (flags != 0) {
		record->SetInt32("stream_id", fStream->ID());
		return 1;
	}
	fMovie->Describe(*record);
	record->SetCString("type", "file");
	return 1;
}

int32_t roMovieFileRenderer::Concrete_QueryInterface(const char* name, void** out)
{
	// These two interfaces come from the stream, so what the caller gets belongs to the stream and
	// not to this renderer.
	if (name != nullptr && (strcmp(name, kmoXIStreamMarkers) == 0 || strcmp(name, "moXIVideoSnapshot") == 0))
		return fStream->QueryInterface(name, out);
	return roRenderer::Concrete_QueryInterface(name, out);
}

int32_t roMovieFileRenderer::RenderSource(roFrameRef* outputs, int32_t count, roRenderContext* context)
{
	if (outputs == nullptr || count < 1 || context == nullptr || outputs[0].frame == nullptr)
		return kErrNoFrameData;
	roFrameRef& output = outputs[0];
	if (holds_sample(output, context->mediaTime))
		return 0;
	// ReadSample is given no time of its own, so the seek has to come first.
	fStream->SeekToTime(context->mediaTime);
	fPlayhead->Follow(context->mediaTime, context->position);

	roMediaFrame* frame = output.frame;
	void* data = frame->LockPixels();
	if (data == nullptr)
		return kErrNoFrameData;
	// Never more than the frame holds, whatever its format claims.
	const int64_t bytes = std::min(roMediaFormat_ByteSize(*frame, std::max(frame->GetSampleCount(), 1)),
		std::min<int64_t>(frame->DataSize(), UINT32_MAX));
	moMediaRecord wanted(output.format != nullptr ? *output.format : static_cast<const zRecord&>(*frame));
	// The sample is written straight into the frame's memory, so its rows must have the frame's
	// length even if output.format names another.
	if (fStream->CreationFormat()->AsUInt32(kMoType, 0) != kMoTypeAudio)
		wanted.SetInt32(kMoBytesPerRow, frame->AsInt32(kMoBytesPerRow, 0));
	int32_t err = fStream->SetFormat(wanted);
	if (err == 0) {
		const int32_t mode = (context->buildFlags & kQuickPassFlags) != 0 ? kReadQuick : kReadExact;
		uint32_t received = 0;
		err = fStream->ReadSample(data, uint32_t(bytes), &received, mode);
	}
	frame->UnlockPixels();
	// A failed read leaves no sample claimed, so the next pass tries again.
	frame->SetTime(err == 0 ? fStream->CurrentSample() : -1);
	return err;
}
