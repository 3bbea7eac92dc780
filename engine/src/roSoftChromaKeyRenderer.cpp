/*
 * Keys one video frame into an RGBA frame of the same size, working on locked pixels in memory.
 * Render lets one call through at a time; render_locked gathers the settings, skips work already
 * done and locks the pixels, and key_pixels then converts, copies or keys them. The source state
 * found by configuration ID carries the tables, the detected encoding and the last frames from one
 * render to the next.
 */
#include "moMediaKeys.h"
#include "roChromaKeyRenderer.h"
#include "roMediaFrame.h"
#include "roErrors.h"
#include "roPixelConverter.h"
#include "zCritical.h"
#include "zErrors.h"
#include "zRecord.h"

namespace {

constexpr uint32_t kRGBA = 'RGBA';
constexpr uint32_t kSoftKey2vuy = '2vuy';

bool is_rgb(uint32_t colourSpace)
{
	return colourSpace == kRGBA || colourSpace == 'rgb ' || colourSpace == 'rgba';
}

// Holds a frame reference's pixels locked for the scope.
class locked_pixels {
public:
	locked_pixels(const roFrameRef& ref, bool forWrite) : fRef(ref), fWrite(forWrite)
	{
		fLocked = ref.frame != nullptr && ref.format != nullptr;
		fPixels = forWrite ? ref.LockPixels(&width, &height, &colourSpace, &bytesPerRow)
						   : ref.LockPixelsForRead(&width, &height, &colourSpace, &bytesPerRow);
	}
	~locked_pixels()
	{
		if (fLocked && fWrite)
			fRef.UnlockPixels();
		else if (fLocked)
			fRef.UnlockPixelsForRead();
	}
	locked_pixels(const locked_pixels&) = delete;
	locked_pixels& operator=(const locked_pixels&) = delete;

	void* Pixels() const { return fPixels; }

	int32_t width = 0;
	int32_t height = 0;
	uint32_t colourSpace = 0;
	int32_t bytesPerRow = 0;

private:
	// Only a reference is kept, so the frame reference must outlive this object.
	const roFrameRef& fRef;
	const bool fWrite;
	bool fLocked = false;
	void* fPixels = nullptr;
};

}  // namespace

roRenderer* roSoftChromaKeyRenderer::Acquire()
{
	// Callers share this one object, and with it the lock and the source states; each call adds a
	// reference.
	AddRef();
	return this;
}

bool roSoftChromaKeyRenderer::SupportsFormat(zRecord* format)
{
	return format != nullptr && format->AsUInt32(kMoType, 0) == kMoTypeVideo
		&& format->AsUInt32(kMoColourSpace, 0) == kRGBA;
}

int32_t roSoftChromaKeyRenderer::GetFormat(zRecord* format, int32_t)
{
	if (format == nullptr)
		return zerr_bad_argument;
	format->SetUInt32(kMoType, kMoTypeVideo);
	format->SetUInt32(kMoColourSpace, kRGBA);
	return 0;
}

int32_t roSoftChromaKeyRenderer::Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs,
	int32_t outputCount, roRenderContext* context)
{
	if (inputCount != 1 || outputCount != 1 || inputs == nullptr || outputs == nullptr)
		return zerr_failed;
	zCriticalLocker lock(fLock);
	return render_locked(inputs[0], outputs[0], context);
}

int32_t roSoftChromaKeyRenderer::render_locked(const roFrameRef& input, const roFrameRef& output,
	roRenderContext* context)
{
	roChromaKeyParams params;
	roChromaKeyParams_Init(&params);
	const int32_t id = GetConfigID(input);
	const bool quick = context != nullptr && (context->buildFlags & kQuickRender) != 0;
	const Pending pending = TakePending(id);
	LoadSettings(context, id, &params);
	roChromaKeySourceState* state = id != 0 ? GetSourceState(id) : nullptr;
	if (state == nullptr)
		return roerr_key_no_configuration;
	// Tables built at 7 are stale once the settings' counter reads 8.
	const bool changed = state->tables.builtTime < params.modificationCounter;
	// Tested before any pixels are locked. The same frames are still rendered again when the
	// settings changed or a pending request names this configuration.
	if (SourceUnchanged(*state, input.frame, output.frame) && !changed && !pending.forThisConfiguration)
		return 0;

	locked_pixels in(input, false);
	locked_pixels out(output, true);
	if (!(is_rgb(in.colourSpace) || in.colourSpace == kSoftKey2vuy) || in.Pixels() == nullptr
		|| out.Pixels() == nullptr || in.width != out.width || in.height != out.height
		|| out.colourSpace != kRGBA)
		return zerr_failed;
	// Set before key_pixels, which builds its tables from these settings. Only the local copy
	// changes, not the stored configuration.
	if (is_rgb(in.colourSpace)) {
		params.detectSampling = 0;
		params.sourceSampling = 'ARGB';
	}
	const int32_t result = key_pixels(state, &params, quick, in.Pixels(), in.width, in.height,
		in.colourSpace, in.bytesPerRow, out.Pixels(), out.bytesPerRow);
	if (result != 0)
		return result;
	// Reads the input, so it must run while the pixels are locked. The sampling passed is the one
	// key_pixels settled on, since that call may change params.
	FillHolder(pending, in.Pixels(), in.width, in.height, in.bytesPerRow, params.sourceSampling);
	// Reached only after keying succeeded, so a failed render does not record its frames as done.
	RememberFrames(state, input.frame, output.frame);
	output.frame->CommitPixels();
	output.frame->SetTime(1);
	PostPending(pending);
	return 0;
}

int32_t roSoftChromaKeyRenderer::key_pixels(roChromaKeySourceState* state, roChromaKeyParams* params,
	bool quick, const void* source, int32_t width, int32_t height, uint32_t colourSpace,
	int32_t sourceRow, void* destination, int32_t destinationRow)
{
	// With keying off the frame is only converted or copied; neither the tables nor the detected
	// encoding are touched.
	if (params->keyingOn == 0) {
		if (colourSpace == kSoftKey2vuy) {
			roChromaKey_2vuyToARGB(source, width, height, sourceRow, destination, destinationRow);
			return 0;
		}
		return fConverter->CopyRowsFlipped(source, sourceRow, 4, height, width, destination,
			destinationRow, roRowOrder::kSame);
	}
	// Runs before the detection below, so it sees the sampling as the settings or render_locked
	// left it.
	BuildIfChanged(state, params, quick, width, height, source, sourceRow);
	// Detection runs once per new frame width; the width the configuration
	// was measured at keeps its stored encoding.
	if (width != params->sourceEncodingWidth) {
		// With a configuration measured at 720, a first frame 1280 wide is detected and the next
		// one reuses the answer. A 720 frame in between uses the stored encoding and leaves the
		// 1280 answer in place.
		if (width != state->detectedWidth) {
			state->detectedEncoding = roChromaKey_DetectSampling(params->sourceSampling, width,
				height, static_cast<const uint32_t*>(source), sourceRow);
			state->detectedWidth = width;
		}
		params->sourceSampling = state->detectedEncoding;
		params->sourceEncodingWidth = state->detectedWidth;
	}
	// Changes params alone; the state keeps '4:11' for the next full render.
	if (quick && params->sourceSampling == '4:11')
		params->sourceSampling = '4:22';
	return fKeyer->KeyFrame(*params, state->tables, width, height,
		static_cast<const uint32_t*>(source), sourceRow, static_cast<uint32_t*>(destination),
		destinationRow);
}
