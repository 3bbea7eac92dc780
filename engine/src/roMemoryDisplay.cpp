#include "roMemoryDisplay.h"

#include <algorithm>
#include <cstring>

#include "moColourSpace.h"
#include "moMediaKeys.h"
#include "roMediaFormat.h"
#include "roPixelConverter.h"
#include "roRenderer.h"
#include "zErrors.h"
#include "zTime.h"

namespace {

// The video fields of a record; row bytes the colour space takes when the
// record gives none.
roPixelFormat pixel_format_of(const zRecord& record)
{
	roPixelFormat format;
	format.width = record.AsInt32(kMoWidth, 0);
	format.height = record.AsInt32(kMoHeight, 0);
	format.colourSpace = record.AsUInt32(kMoColourSpace, 0);
	format.rowBytes = record.AsInt32(kMoBytesPerRow, 0);
	if (format.rowBytes == 0)
		format.rowBytes = moColourSpace::BytesPerRow(format.width, format.colourSpace, false);
	return format;
}

bool same_picture(const roPixelFormat& a, const roPixelFormat& b)
{
	return a.width == b.width && a.height == b.height && a.colourSpace == b.colourSpace;
}

// What a frame's pixels hold: its format's size, never beyond its data.
int64_t frame_bytes(roMediaFrame* frame)
{
	return std::min(roMediaFormat_ByteSize(*frame, 1), frame->DataSize());
}

uint8_t display_clamp_byte(int32_t value)
{
	return uint8_t(std::clamp(value, 0, 255));
}

// One pixel of video-range BT.601 (Y 16-235, Cb and Cr 16-240 around 128)
// as the bytes A, R, G, B, in 8-bit fixed point.
void argb_from_ycbcr(int32_t y, int32_t cb, int32_t cr, uint8_t* out)
{
	const int32_t luma = 298 * (y - 16) + 128;
	const int32_t blue = cb - 128;
	const int32_t red = cr - 128;
	out[0] = 255;
	out[1] = display_clamp_byte((luma + 409 * red) >> 8);
	out[2] = display_clamp_byte((luma - 100 * blue - 208 * red) >> 8);
	out[3] = display_clamp_byte((luma + 516 * blue) >> 8);
}

// A '2vuy' picture into A, R, G, B rows. A last pixel without a pair has
// no colour of its own in '2vuy'; it is given opaque black.
void argb_from_2vuy(const uint8_t* source, const roPixelFormat& format, uint8_t* destination,
	int32_t destinationRowBytes)
{
	for (int32_t r = 0; r < format.height; ++r) {
		const uint8_t* in = source + int64_t(r) * format.rowBytes;
		uint8_t* out = destination + int64_t(r) * destinationRowBytes;
		for (int32_t j = 0; j < format.width / 2; ++j, in += 4, out += 8) {
			argb_from_ycbcr(in[1], in[0], in[2], out);
			argb_from_ycbcr(in[3], in[0], in[2], out + 4);
		}
		if (format.width % 2 != 0) {
			static constexpr uint8_t kOpaqueBlack[4] = { 255, 0, 0, 0 };
			std::memcpy(out, kOpaqueBlack, sizeof kOpaqueBlack);
		}
	}
}

}  // namespace

// The display's program renderer. It holds no reference to the display,
// which owns it and cuts the link before it goes.
class roMemoryDisplay::CopyRenderer : public roRenderer {
public:
	explicit CopyRenderer(roMemoryDisplay* display) : fDisplay(display) {}

	uint32_t Type() override { return kRendererType; }
	int32_t Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs,
		int32_t outputCount, roRenderContext*) override
	{
		if (fDisplay == nullptr || outputCount < 1)
			return zerr_failed;
		return fDisplay->CopyFrame(inputs, inputCount, outputs);
	}
	void Unlink() { fDisplay = nullptr; }

protected:
	~CopyRenderer() override = default;

private:
	roMemoryDisplay* fDisplay;
};

roMemoryDisplay::roMemoryDisplay(xIUnknown* host, roMicroClock clock)
	: fCopyRenderer(new CopyRenderer(this)),
	  fClock(clock != nullptr ? clock : zTime::MicroNow),
	  fCopyConverter(roPixelConverter::Create()),
	  fReadConverter(roPixelConverter::Create())
{
	if (host != nullptr && host->QueryInterface(kroXIDisplay, reinterpret_cast<void**>(fHost.Out())) == 0
		&& fHost)
		fHost->InitalizeHeadlessDisplay();
}

roMemoryDisplay::~roMemoryDisplay()
{
	fCopyRenderer->Unlink();
	fCopyRenderer->Release();
}

void roMemoryDisplay::ClearPixels()
{
}

void roMemoryDisplay::Flush()
{
	push_to_host();
	roMediaBuffer::Flush();
}

// The host shows what it is given from its own timer; more than five
// pictures a second would only cost the ticker time.
void roMemoryDisplay::push_to_host()
{
	const roPixelFormat own = pixel_format_of(*this);
	if (own.colourSpace != roPixelConverter::kColourSpace2vuy)
		return;
	const int64_t now = fClock();
	if (now - fLastPushMicros <= kPushIntervalMicros)
		return;
	fLastPushMicros = now;
	if (!fHost)
		return;
	const void* pixels = LockPixelsForRead();
	void* buffer = nullptr;
	if (pixels != nullptr && int64_t(own.rowBytes) * own.height <= frame_bytes(this)
		&& fHost->GetHeadlessRGBADisplayBuffer(own.width, own.height, own.width * 4, &buffer) == 0
		&& buffer != nullptr) {
		argb_from_2vuy(static_cast<const uint8_t*>(pixels), own, static_cast<uint8_t*>(buffer),
			own.width * 4);
		fHost->CommitHeadlessRGBADisplayBuffer(buffer);
	}
	UnlockPixelsForRead();
}

int32_t roMemoryDisplay::ReadOutput(void* destination, int32_t bytes, int32_t* outLength)
{
	if (outLength != nullptr)
		*outLength = 0;
	if (destination == nullptr || bytes < 0)
		return zerr_bad_argument;

	std::lock_guard<std::mutex> lock(fReadLock);
	const roPixelFormat own = pixel_format_of(*this);
	const roPixelFormat wanted = fOutputFormatSet ? pixel_format_of(fOutputFormat) : own;
	const void* pixels = LockPixelsForRead();
	int32_t written = 0;
	int32_t err = 0;
	if (pixels == nullptr) {
		err = zerr_failed;
	} else if (same_picture(own, wanted) && own.rowBytes == wanted.rowBytes) {
		written = int32_t(std::min<int64_t>(bytes, frame_bytes(this)));
		std::memcpy(destination, pixels, size_t(written));
	} else if (int64_t(wanted.rowBytes) * wanted.height > bytes) {
		err = zerr_bad_argument;
	} else {
		err = fReadConverter->Convert(pixels, own, destination, wanted);
		written = err == 0 ? bytes : 0;
	}
	UnlockPixelsForRead();
	if (outLength != nullptr)
		*outLength = written;
	return err;
}

int32_t roMemoryDisplay::SetOutputFormat(zRecord* format)
{
	if (format == nullptr)
		return zerr_bad_argument;
	std::lock_guard<std::mutex> lock(fReadLock);
	fOutputFormat.Copy(*format, false, false);
	fOutputFormatSet = true;
	return 0;
}

roRenderer* roMemoryDisplay::GetProgramRenderer()
{
	return fCopyRenderer;
}

int32_t roMemoryDisplay::CopyFrame(roFrameRef* inputs, int32_t count, roFrameRef* targets)
{
	if (inputs == nullptr || count < 1 || targets == nullptr || inputs[0].frame == nullptr
		|| targets[0].frame == nullptr)
		return zerr_failed;
	roMediaFrame* input = inputs[0].frame;
	roMediaFrame* target = targets[0].frame;
	const void* from = input->LockPixelsForRead();
	void* to = target->LockPixels();
	int32_t err = 0;
	if (from == nullptr || to == nullptr) {
		err = zerr_failed;
	} else if (from != to) {  // a frame composed in place has nothing to move
		const roPixelFormat inputFormat = pixel_format_of(*input);
		const roPixelFormat targetFormat = pixel_format_of(*target);
		// One block copy only when the rows line up: a frame of the same
		// picture with rows of another length would be sheared.
		if (same_picture(inputFormat, targetFormat) && inputFormat.rowBytes == targetFormat.rowBytes)
			std::memcpy(to, from, size_t(std::min(frame_bytes(input), frame_bytes(target))));
		else
			err = fCopyConverter->Convert(from, inputFormat, to, targetFormat);
	}
	target->UnlockPixels();
	input->UnlockPixelsForRead();
	return err;
}
