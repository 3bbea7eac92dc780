/*
 * Turns the audio ticks a wiSession delivers into media frames on request. Tick stores samples by
 * position in fBuffer and notes the position and time of the latest tick; Render maps the wanted
 * system time to a position through an anchor taken from those notes, reads that span and converts
 * it when the requested format differs from the captured one. A format change or a break in the
 * time line empties the buffer and asks for a new anchor. fLock covers formats, staging and
 * anchor, fListenersLock the listeners and the flow state. SetBufferGroup starts the session and
 * the destructor stops it.
 */
#include "roAudioCaptureRenderer.h"

#include <cmath>
#include <cstring>

#include "moMediaKeys.h"
#include "moRTBuffer.h"
#include "roMediaFormat.h"
#include "roMediaFrame.h"
#include "wiAudioConverter.h"
#include "wiSession.h"
#include "zCritical.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zTrace.h"

namespace {

constexpr int32_t kErrNoFormat = -2002;
constexpr int32_t kErrNotAudio = -2003;
constexpr int32_t kErrNoData = -2004;
constexpr int32_t kErrRateTooHigh = -2005;
constexpr int32_t kErrTooLong = -2006;
constexpr int32_t kErrNegativePosition = -2007;
// Bit in a tick's flags that turns off the comparison of position with elapsed time.
constexpr int32_t kFlagNoGapTest = 4;

// A format without a sample size counts as 16 bits, so two channels then make 4 bytes per frame.
int32_t bytes_per_frame(const zRecord& format, int32_t channels)
{
	return format.AsInt32(kMoBitsPerSample, 16) / 8 * channels;
}

}  // namespace

float roDefaultVolume()
{
	return 0.7f;
}

roAudioCaptureRenderer::roAudioCaptureRenderer(wiSession* session, uint32_t streamIndex,
	uint32_t streamNumber)
	: fSession(xRef<wiSession>::Retain(session)), fStreamIndex(streamIndex),
	  fStreamNumber(streamNumber), fBuffer(std::make_unique<moRTBuffer>()),
	  fLock(zCritical::Factory(1)), fListenersLock(zCritical::Factory(1))
{
	if (fSession)
		fSession->GetConnectionFormat(int32_t(streamIndex), &fCaptureFormat, int32_t(streamNumber));
	fSampleRate = fCaptureFormat.AsInt32(kMoSampleRate, 0);
	fBytesPerFrame = bytes_per_frame(fCaptureFormat, fCaptureFormat.AsInt32(kMoChannels, 0));
	// The offered format is the captured one with a fixed rate, 32-bit samples and at most two
	// channels; mono stays mono.
	fOutputFormat.Copy(fCaptureFormat, true, true);
	fOutputFormat.SetInt32(kMoSampleRate, kOutputRate);
	fOutputFormat.SetBool(kMoLiveSequence, true);
	fOutputFormat.SetInt32(kMoBitsPerSample, 32);
	if (fCaptureFormat.AsInt32(kMoChannels, 0) > 2)
		fOutputFormat.SetInt32(kMoChannels, 2);
	// One and a half seconds: 48000 frames of 4 bytes give 288000 bytes. Without a rate or
	// channels it is 0, the buffer is never set up, and Tick refuses data because any size exceeds
	// it.
	fCapacity = int32_t(double(fBytesPerFrame) * double(fSampleRate) * 1.5);
	if (fCapacity > 0)
		fBuffer->Initalize(fCapacity);
}

roAudioCaptureRenderer::~roAudioCaptureRenderer()
{
	if (fSession) {
		fSession->Stop();
		// No delivery is inside this sink once SetAction returns; the
		// counts a delivery writes are read only after that.
		fSession->SetAction(nullptr, int32_t(fStreamIndex), int32_t(fStreamNumber));
		const int64_t late = LateSamples();
		if (fTotalSamples == 0 || late > 0) {
			zRecord description;
			const char* url = fSession->GetDescription(&description) == 0
				? description.AsCString("url", "<no name>") : "<no name>";
			zTrace::Default()->TraceNote("roAudioCaptureRenderer -- %s produced %s audio data, %ld late, rate:%ld\n",
				url, fTotalSamples == 0 ? "no" : "", long(late), long(fSampleRate));
		}
	}
	// Listeners still in the list belong to this renderer.
	for (roDataFlowListener* listener : fListeners)
		delete listener;
	// The locks go last, since LateSamples above still takes fLock.
	delete fListenersLock;
	delete fLock;
}

// Hands out this same object with one more reference, so its users share one buffer and one
// anchor.
roRenderer* roAudioCaptureRenderer::Acquire()
{
	AddRef();
	return this;
}

int64_t roAudioCaptureRenderer::LateSamples() const
{
	zCriticalLocker lock(fLock);
	return fLateSamples;
}

int32_t roAudioCaptureRenderer::GetFormat(zRecord* format, int32_t)
{
	if (format == nullptr)
		return zerr_bad_argument;
	zCriticalLocker lock(fLock);
	format->Copy(fOutputFormat, true, true);
	return 0;
}

// The group itself is not used; being given one is the cue to start the session. A call while it
// runs changes nothing.
int32_t roAudioCaptureRenderer::SetBufferGroup(roBufferGroup*)
{
	if (!fSession || fSession->IsRunning())
		return 0;
	fSession->PrepareToStart();
	return fSession->Start();
}

int32_t roAudioCaptureRenderer::Describe(zRecord* record, int32_t)
{
	return fSession ? fSession->GetDescription(record) : zerr_failed;
}

int32_t roAudioCaptureRenderer::Concrete_QueryInterface(const char* name, void** out)
{
	if (CompareInterfaceName(name, kroXIDataFlowNotification))
		return GetInterface(&fNotificationPart, out);
	return roRenderer::Concrete_QueryInterface(name, out);
}

// No buffer is lent out for the session to fill; samples arrive through Tick.
int32_t roAudioCaptureRenderer::PrepareToRecieveTick(wi_action, int64_t, int32_t, int32_t, int32_t,
	int32_t, int32_t, const moMediaRecord&, void** outBuffer)
{
	if (outBuffer != nullptr)
		*outBuffer = nullptr;
	return zerr_not_implemented;
}

int32_t roAudioCaptureRenderer::TickReceivedToBuffer(wi_action, int64_t, int32_t, int32_t, int32_t,
	int32_t)
{
	return zerr_not_implemented;
}

// All checks come before the first change of state, so a refused tick leaves the time line as it
// was.
int32_t roAudioCaptureRenderer::Tick(wi_action, int64_t time, const void* data, int32_t size,
	int32_t count, int32_t, double position, int32_t flags, const moMediaRecord& format)
{
	const int32_t rate = format.AsInt32(kMoSampleRate, 0);
	const int32_t channels = format.AsInt32(kMoChannels, 0);
	if (data == nullptr || size <= 0 || count <= 0)
		return kErrNoData;
	// The tick's own rate is tested before it is adopted: an adopted rate
	// over the limit would refuse every tick after it.
	if (rate <= 0 || rate > kMaxRate || channels <= 0)
		return kErrRateTooHigh;
	if (size > fCapacity)
		return kErrTooLong;
	if (position < 0)
		return kErrNegativePosition;
	// The sample size comes from the known capture format; the tick supplies only its rate and
	// channels.
	const int32_t tickBytesPerFrame = bytes_per_frame(fCaptureFormat, channels);
	// The frame count must be covered by the data: 480 frames of 4 bytes need 1920. The product is
	// 64-bit so that a huge count cannot wrap past the test.
	if (int64_t(tickBytesPerFrame) * count > size)
		return kErrNoData;
	// Written by this thread only, under the lock: read here without it.
	bool change = tickBytesPerFrame != fBytesPerFrame || rate != fSampleRate;
	{
		zCriticalLocker lock(fListenersLock);
		// Only the first tick after state 4 reports the change, under the lock that also guards
		// the list being walked.
		if (fFlowState == 4) {
			fFlowState = 0;
			for (roDataFlowListener* listener : fListeners)
				listener->DataFlowChanged(12, 0);
		}
	}
	fTotalSamples += count;
	if (position == fNextPosition - 1)
		position += 1;  // one sample early is contiguous
	const int64_t lastTime = fLastTickTime.load();
	// Samples were lost if the position moved less than half as far as the clock. At 48000 Hz,
	// 20000 microseconds stand for 960 samples: an advance of 400 resets, one of 480 does not. The
	// first tick has no predecessor and skips this.
	if ((flags & kFlagNoGapTest) == 0 && lastTime != 0
		&& 2.0 * (position - fLastTickPosition.load()) < double(rate) / 1e6 * double(time - lastTime))
		change = true;
	// The reset and the first write after it share one hold of fLock, so no render pass comes
	// between them. A forward jump in position alone takes the plain branch.
	if (position < fNextPosition || change) {
		zCriticalLocker lock(fLock);
		adopt_format_locked(rate, tickBytesPerFrame, channels);
		fBuffer->WriteToBuffer(data, size, time, 1, position, count, tickBytesPerFrame);
	} else {
		fBuffer->WriteToBuffer(data, size, time, 1, position, count, tickBytesPerFrame);
	}
	// Stored after the write, so an anchor taken from them points at samples already handed to the
	// buffer.
	fLastTickPosition.store(position);
	fLastTickTime.store(time);
	fNextPosition = position + count;
	return 0;
}

// A new format, or a gap or overlap in the time line: the buffer starts
// again and the next pass anchors afresh. The staging buffer grows here,
// off the audio path, when a second of the new format needs more.
void roAudioCaptureRenderer::adopt_format_locked(int32_t rate, int32_t bytesPerFrame, int32_t channels)
{
	fSampleRate = rate;
	fCaptureFormat.SetInt32(kMoSampleRate, rate);
	fBytesPerFrame = bytesPerFrame;
	fCaptureFormat.SetInt32(kMoChannels, channels);
	// A rate of 0 matches no usable request, which makes prepare_conversion_locked set the
	// converter up again.
	if (fConverter != nullptr)
		fConverterOutput.SetInt32(kMoSampleRate, 0);
	// An empty staging buffer is left so; the first conversion sizes it.
	if (!fStaging.empty() && fStaging.size() < size_t(rate) * size_t(bytesPerFrame))
		fStaging.assign(size_t(rate) * size_t(bytesPerFrame), 0);
	fResyncFlag = kResync;
	fBuffer->Reset();
	fResets.fetch_add(1);
}

int32_t roAudioCaptureRenderer::prepare_conversion_locked(const zRecord& requested, bool* outConvert)
{
	// Compares only rate, sample size and channels. A missing key reads as 0 on either side.
	auto same = [](const zRecord& a, const zRecord& b) {
		return a.AsInt32(kMoSampleRate, 0) == b.AsInt32(kMoSampleRate, 0)
			&& a.AsInt32(kMoBitsPerSample, 0) == b.AsInt32(kMoBitsPerSample, 0)
			&& a.AsInt32(kMoChannels, 0) == b.AsInt32(kMoChannels, 0);
	};
	*outConvert = !same(fCaptureFormat, requested);
	// The converter is set up again only when the request differs from the one it was last
	// prepared for.
	if (!*outConvert || (fConverter != nullptr && same(fConverterOutput, requested)))
		return 0;
	if (fConverter == nullptr)
		fConverter.reset(wiAudioConverter::Factory());
	// Holds one second of captured audio, for example 192000 bytes at 48000 Hz and 4 bytes per
	// frame, and so bounds the reads of read_locked.
	if (fStaging.empty())
		fStaging.assign(size_t(fSampleRate) * size_t(fBytesPerFrame), 0);
	const moMediaRecord input(fCaptureFormat);
	const moMediaRecord output(requested);
	if (fConverter == nullptr || fConverter->Init(input, output) != 0) {
		// Tried again at the next pass.
		fConverterOutput.SetInt32(kMoSampleRate, 0);
		return zerr_failed;
	}
	// Recorded only after Init succeeds, so a match means a converter ready for use.
	fConverterOutput.Copy(requested, true, true);
	return 0;
}

int32_t roAudioCaptureRenderer::Render(roFrameRef*, int32_t, roFrameRef* outputs,
	int32_t outputCount, roRenderContext* context)
{
	if (outputs == nullptr || outputCount < 1 || outputs[0].frame == nullptr)
		return zerr_bad_argument;
	roMediaFrame* frame = outputs[0].frame;
	const int64_t time = context != nullptr ? context->systemTime : 0;
	// The frame already carries this renderer's audio for this time; a second pass would read
	// again and could count the same samples late twice.
	if (frame->GetOwnerKey() == GetID() && frame->GetTime() == time)
		return 0;
	const zRecord* requested = outputs[0].format;
	if (requested == nullptr)
		return kErrNoFormat;
	if (requested->AsUInt32(kMoType, 0) != kMoTypeAudio)
		return kErrNotAudio;
	const int64_t bytes = roMediaFormat_ByteSize(*requested, frame->GetSampleCount());
	if (bytes <= 0)
		return 0;
	auto* data = static_cast<uint8_t*>(frame->LockPixels());
	if (data == nullptr || bytes > frame->DataSize()) {
		if (data != nullptr)
			frame->UnlockPixels();
		return zerr_failed;
	}
	zCriticalLocker lock(fLock);
	bool convert = false;
	int32_t result = prepare_conversion_locked(*requested, &convert);
	// The frame is silenced and still stamped below, so the failure is not repeated for the same
	// time.
	if (result != 0)
		std::memset(data, 0, size_t(bytes));
	else
		result = read_locked(data, *requested, bytes, convert, time);
	frame->SetOwnerKey(GetID());
	frame->SetTime(time);
	frame->UnlockPixels();
	return result;
}

// The caller holds fLock, and with convert set prepare_conversion_locked must have succeeded,
// because the converter and staging buffer are used untested.
int32_t roAudioCaptureRenderer::read_locked(uint8_t* data, const zRecord& requested,
	int64_t bytes, bool convert, int64_t time)
{
	// Zero means not anchored. Position and time come from the latest tick and together tie the
	// sample count to the system clock.
	if (fAnchorPosition == 0.0)
		fAnchorPosition = fLastTickPosition.load();
	if (fAnchorTime == 0) {
		fAnchorTime = fLastTickTime.load();
		fAnchorings.fetch_add(1);
	}
	const int32_t requestedFrameBytes =
		requested.AsInt32(kMoBitsPerSample, 0) / 8 * requested.AsInt32(kMoChannels, 0);
	double samples = requestedFrameBytes > 0 ? double(bytes / requestedFrameBytes) : 0.0;
	void* target = data;
	int64_t readSize = bytes;
	if (convert) {
		// Counts captured frames, rounded to the nearest: 480 frames at 48000 Hz from a 44100 Hz
		// capture need 441, plus the extra input the converter asks for.
		samples = std::floor(double(fSampleRate) / requested.AsDouble(kMoSampleRate, kOutputRate) * samples + 0.5)
			+ fConverter->PreferredExtraInputFrames();
		readSize = int64_t(samples) * fBytesPerFrame;
		target = fStaging.data();
	}
	// With the anchor at sample 96000 and a time 10000 microseconds later, 48000 Hz gives position
	// 96480.
	const double position = fAnchorPosition + double(fSampleRate) / 1e6 * double(time - fAnchorTime);
	// Starts as a failure, so a read that is skipped is handled like one that found no data.
	int32_t err = -1;
	// A read larger than the staging buffer is never made: it would write past it.
	if (!convert || readSize <= int64_t(fStaging.size()))
		err = fBuffer->ReadFromBufferWithTimeout(target, int32_t(readSize), 0, position, samples,
			fBytesPerFrame, kReadTimeoutMicros);
	// Missing data plays as silence and is counted late, but the pass still returns success.
	if (err != 0) {
		fResyncFlag = kResync;
		std::memset(data, 0, size_t(bytes));
		fLateSamples += int64_t(std::lround(samples));
	} else if (convert) {
		int32_t used = 0;
		if (fConverter->Convert(fStaging.data(), data, int32_t(readSize) - fConverter->PreferredExtraInputBytes(),
				int32_t(readSize), int32_t(bytes), &used)
			!= 0)
			std::memset(data, 0, size_t(bytes));
	}
	if (fFirstRenderTime == 0)
		fFirstRenderTime = time;
	// The anchor is dropped after this pass has read, so it is the next pass that takes a new one.
	if (fResyncFlag >= 150) {
		fAnchorPosition = 0.0;
		fAnchorTime = 0;
		fResyncFlag = 0;
		fFirstRenderTime = time;
	} else if (time > fFirstRenderTime + kReanchorMicros) {
		// Asking for a new anchor now and then also keeps a small difference between the capture
		// clock and the system clock from adding up.
		fResyncFlag = kResync;
	}
	return 0;
}

void roAudioCaptureRenderer::AddListener(roDataFlowListener* listener)
{
	if (listener == nullptr)
		return;
	zCriticalLocker lock(fListenersLock);
	fListeners.push_back(listener);
	// Told the current state under the lock that guards its changes, a new listener cannot miss
	// one in between.
	listener->DataFlowChanged(12, fFlowState);
}

roDataFlowListener* roAudioCaptureRenderer::RemoveListener(int32_t id)
{
	zCriticalLocker lock(fListenersLock);
	return roTakeListener(fListeners, id);
}
