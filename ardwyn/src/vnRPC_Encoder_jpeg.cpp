#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <strings.h>

#include <jpeglib.h>
#include <jerror.h>

#include "vnRPC_Encoder.h"

namespace {

// Quality on the scale libjpeg uses (1 to 100); the three levels are a
// quarter, a half and three quarters of the way to lossless.
int libjpeg_quality(uint32_t quality)
{
	switch (quality) {
	case vnRPC_Encoder::kQualityLow: return 25;
	case vnRPC_Encoder::kQualityHigh: return 75;
	}
	return 50;
}

// libjpeg's own error handler ends the process: ours jumps back to the
// encode, which then fails.
struct ErrorManager {
	jpeg_error_mgr base;
	jmp_buf jump;
};

void error_exit(j_common_ptr info)
{
	longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void output_message(j_common_ptr) {}

// Writes into a zBuffer that doubles when full and keeps its block between
// frames; running out of memory is a libjpeg error like any other.
struct Destination {
	jpeg_destination_mgr base;
	zBuffer* bytes;
};

constexpr uint32_t kFirstOutputSize = 64 * 1024;

void init_destination(j_compress_ptr info)
{
	auto* destination = reinterpret_cast<Destination*>(info->dest);
	zBuffer* bytes = destination->bytes;
	if (bytes->ResizeTo(kFirstOutputSize, zBuffer::kNeverShrink) != 0)
		ERREXIT(info, JERR_OUT_OF_MEMORY);
	destination->base.next_output_byte = bytes->Data();
	destination->base.free_in_buffer = bytes->Length();
}

boolean empty_output_buffer(j_compress_ptr info)
{
	auto* destination = reinterpret_cast<Destination*>(info->dest);
	zBuffer* bytes = destination->bytes;
	const uint32_t used = bytes->Length();
	if (used > UINT32_MAX / 2 || bytes->ResizeTo(used * 2, zBuffer::kKeepContents) != 0)
		ERREXIT(info, JERR_OUT_OF_MEMORY);
	destination->base.next_output_byte = bytes->Data() + used;
	destination->base.free_in_buffer = bytes->Length() - used;
	return TRUE;
}

void term_destination(j_compress_ptr info)
{
	auto* destination = reinterpret_cast<Destination*>(info->dest);
	zBuffer* bytes = destination->bytes;
	bytes->ResizeTo(bytes->Length() - uint32_t(destination->base.free_in_buffer),
		zBuffer::kKeepContents | zBuffer::kNeverShrink);
}

class vnRPC_Encoder_jpeg : public vnRPC_Encoder {
public:
	vnRPC_Encoder_jpeg(int32_t width, int32_t height, int32_t rowBytes)
		: fWidth(width), fHeight(height), fRowBytes(rowBytes)
	{
		// Sizes beyond what JPEG can hold are refused by libjpeg itself.
		fValid = width > 0 && height > 0 && int64_t(rowBytes) >= int64_t(width) * 4;
	}

	vnEncoderBuffer* NewBuffer() override { return new vnEncoderBuffer(); }

	int32_t EncodeJPEG(vnEncoderBuffer& out, const void* pixels, int64_t byteCount, uint32_t quality) override
	{
		// The frame must hold every row the geometry says; the last row
		// needs no padding.
		const int64_t needed = int64_t(fHeight - 1) * fRowBytes + int64_t(fWidth) * 4;
		if (!fValid || pixels == nullptr || byteCount < needed ||
			!compress(static_cast<const uint8_t*>(pixels), libjpeg_quality(quality), &out.EncoderBytes())) {
			out.EncoderBytes().MakeEmpty();
			return -1;
		}
		return 0;
	}

private:
	// Plain C data only between setjmp and longjmp: nothing with a
	// destructor lives in this frame.
	bool compress(const uint8_t* pixels, int quality, zBuffer* outBytes)
	{
		jpeg_compress_struct info;
		ErrorManager errors;
		Destination destination;
		destination.base.init_destination = init_destination;
		destination.base.empty_output_buffer = empty_output_buffer;
		destination.base.term_destination = term_destination;
		destination.bytes = outBytes;
		info.err = jpeg_std_error(&errors.base);
		errors.base.error_exit = error_exit;
		errors.base.output_message = output_message;
		if (setjmp(errors.jump) != 0) {
			jpeg_destroy_compress(&info);
			return false;
		}
		jpeg_create_compress(&info);
		info.dest = &destination.base;
		info.image_width = JDIMENSION(fWidth);
		info.image_height = JDIMENSION(fHeight);
		info.input_components = 4;
		info.in_color_space = JCS_EXT_BGRA;
		jpeg_set_defaults(&info);
		jpeg_set_quality(&info, quality, TRUE);
		jpeg_start_compress(&info, TRUE);
		while (info.next_scanline < info.image_height) {
			JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(info.next_scanline) * size_t(fRowBytes));
			jpeg_write_scanlines(&info, &row, 1);
		}
		jpeg_finish_compress(&info);
		jpeg_destroy_compress(&info);
		return true;
	}

	int32_t fWidth;
	int32_t fHeight;
	int32_t fRowBytes;
	bool fValid = false;
};

}  // namespace

std::unique_ptr<vnRPC_Encoder> vnRPC_Encoder::Factory(int32_t width, int32_t height, int32_t rowBytes)
{
	return std::make_unique<vnRPC_Encoder_jpeg>(width, height, rowBytes);
}

uint32_t vnRPC_Encoder::QualityFromString(const char* text)
{
	if (text != nullptr && strcasecmp(text, "low") == 0)
		return kQualityLow;
	if (text != nullptr && strcasecmp(text, "high") == 0)
		return kQualityHigh;
	return kQualityNormal;
}
