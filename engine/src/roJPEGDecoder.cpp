#include "roJPEGDecoder.h"

#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "roVectorClones.h"

namespace {

// Full-range JPEG samples to video range: luma 16-235, chroma 16-240,
// rounded (chroma away from neutral at halves). The sums stay within 16
// bits and divide by 255 as (x + 1 + x / 256) / 256, exact there, so the
// loops that use them vectorise.
inline uint32_t divide_by_255(uint32_t x)
{
	return (x + 1 + (x >> 8)) >> 8;
}

inline uint8_t video_luma(uint32_t v)
{
	return uint8_t(16 + divide_by_255(v * 219 + 127));
}

inline uint8_t video_chroma(int32_t v)
{
	const int32_t c = (v - 128) * 224;
	const auto q = int32_t(divide_by_255(uint32_t(c < 0 ? -c : c) + 127));
	return uint8_t(128 + (c < 0 ? -q : q));
}

// One chroma plane's row, already summed down as three of the near row
// and one of the far, across: a 3:1 triangle to each pixel, averaged over
// the pair (6:1:1 about each sample), the edges taking their own sample.
RO_VECTOR_CLONES void chroma_pairs_halved(const uint8_t* near,
	const uint8_t* far, int32_t planeWidth, uint8_t* out)
{
	const auto column = [near, far](int32_t x) { return 3 * int32_t(near[x]) + int32_t(far[x]); };
	const int32_t last = planeWidth - 1;
	out[0] = video_chroma((7 * column(0) + column(std::min(1, last)) + 16) >> 5);
	for (int32_t i = 1; i < last; i++)
		out[i] = video_chroma((6 * column(i) + column(i - 1) + column(i + 1) + 16) >> 5);
	if (last > 0)
		out[last] = video_chroma((7 * column(last) + column(last - 1) + 16) >> 5);
}

// Whole pixel pairs into '2vuy' words.
RO_VECTOR_CLONES void pack_pairs(const uint8_t* luma, const uint8_t* cb,
	const uint8_t* cr, int32_t pairs, uint8_t* out)
{
	for (int32_t i = 0; i < pairs; i++) {
		out[4 * i] = cb[i];
		out[4 * i + 1] = video_luma(luma[2 * i]);
		out[4 * i + 2] = cr[i];
		out[4 * i + 3] = video_luma(luma[2 * i + 1]);
	}
}

class roTurboJPEGDecoder : public roJPEGDecoder {
public:
	explicit roTurboJPEGDecoder(tjhandle handle) : fHandle(handle) {}
	~roTurboJPEGDecoder() override
	{
		if (fHandle != nullptr)
			tjDestroy(fHandle);
	}

	int32_t Decode(void* destination, int32_t width, int32_t height, int32_t bytesPerRow,
		uint32_t pixelFormat, const void* data, int32_t size) override;

private:
	int32_t decode_picture(void* destination, int32_t width, int32_t height, int32_t bytesPerRow,
		bool bgra, const unsigned char* bytes, int32_t size);
	int32_t decode_yuv(uint8_t* destination, int32_t width, int32_t height, int32_t bytesPerRow,
		const uint8_t* data, int32_t size, int32_t subsampling);
	void pack_row(uint8_t* out, int32_t y, int32_t width, int32_t subsampling);
	void chroma_row(int32_t plane, int32_t y, int32_t pairs, int32_t subsampling, uint8_t* out);

	// Null only after a renewal failed; the next Decode tries again.
	tjhandle fHandle;
	// The YUV planes of the last size and subsampling decoded to '2vuy'.
	std::vector<uint8_t> fPlanes[3];
	int32_t fPlaneWidth[3] = {};
	int32_t fPlaneHeight[3] = {};
	std::vector<uint8_t> fChroma;          // one row of Cb then Cr pairs
	std::vector<int32_t> fColumns;         // one chroma row, with an edge column each side
};

int32_t roTurboJPEGDecoder::Decode(void* destination, int32_t width, int32_t height,
	int32_t bytesPerRow, uint32_t pixelFormat, const void* data, int32_t size)
{
	if (destination == nullptr || data == nullptr || size <= 0 || width <= 0 || height <= 0)
		return -1;
	const bool bgra = pixelFormat == 'rgb ' || pixelFormat == 'RGBA';
	if (!bgra && pixelFormat != '2vuy')
		return -1;
	if (int64_t(bytesPerRow) < int64_t(width) * (bgra ? 4 : 2))
		return -1;
	// The library's handle keeps the state of a failed decode (a header it
	// gave up on, a stream cut short) and lets it spoil later pictures: a
	// failure renews the handle, so the next picture meets a fresh one.
	if (fHandle == nullptr && (fHandle = tjInitDecompress()) == nullptr)
		return -1;
	const int32_t result = decode_picture(destination, width, height, bytesPerRow, bgra,
		static_cast<const unsigned char*>(data), size);
	if (result != 0) {
		tjDestroy(fHandle);
		fHandle = tjInitDecompress();
	}
	return result;
}

int32_t roTurboJPEGDecoder::decode_picture(void* destination, int32_t width, int32_t height,
	int32_t bytesPerRow, bool bgra, const unsigned char* bytes, int32_t size)
{
	int jpegWidth = 0, jpegHeight = 0, subsampling = 0, colourspace = 0;
	if (tjDecompressHeader3(fHandle, bytes, (unsigned long)size, &jpegWidth, &jpegHeight,
			&subsampling, &colourspace) != 0)
		return -1;
	if (jpegWidth != width || jpegHeight != height)
		return -1;
	// A warning (a truncated stream, a bad marker) is a failure: the picture
	// is not what was sent.
	if (bgra) {
		return tjDecompress2(fHandle, bytes, (unsigned long)size, static_cast<unsigned char*>(destination),
				   width, bytesPerRow, height, TJPF_BGRA, TJFLAG_STOPONWARNING) == 0 ? 0 : -1;
	}
	if (colourspace != TJCS_YCbCr && colourspace != TJCS_GRAY)
		return -1;
	return decode_yuv(static_cast<uint8_t*>(destination), width, height, bytesPerRow, bytes, size,
		subsampling);
}

int32_t roTurboJPEGDecoder::decode_yuv(uint8_t* destination, int32_t width, int32_t height,
	int32_t bytesPerRow, const uint8_t* data, int32_t size, int32_t subsampling)
{
	const int planes = subsampling == TJSAMP_GRAY ? 1 : 3;
	unsigned char* pointers[3] = {};
	int strides[3] = {};
	for (int p = 0; p < planes; p++) {
		const int w = tjPlaneWidth(p, width, subsampling);
		const int h = tjPlaneHeight(p, height, subsampling);
		if (w <= 0 || h <= 0)
			return -1;
		fPlaneWidth[p] = w;
		fPlaneHeight[p] = h;
		fPlanes[p].resize(size_t(w) * size_t(h));
		pointers[p] = fPlanes[p].data();
		strides[p] = w;
	}
	if (tjDecompressToYUVPlanes(fHandle, data, (unsigned long)size, pointers, width, strides, height,
			TJFLAG_STOPONWARNING) != 0)
		return -1;
	for (int32_t y = 0; y < height; y++)
		pack_row(destination + int64_t(y) * bytesPerRow, y, width, subsampling);
	return 0;
}

// One row of one chroma plane brought to 4:2:2, a sample per pixel pair.
// This is what upsampling as the library itself does (a 3:1 triangle
// between the nearest samples, across and down) and then averaging each
// pixel pair gives, so that a '2vuy' picture matches its BGRA decoding.
void roTurboJPEGDecoder::chroma_row(int32_t plane, int32_t y, int32_t pairs, int32_t subsampling,
	uint8_t* out)
{
	const int32_t planeWidth = fPlaneWidth[plane];
	const int32_t planeHeight = fPlaneHeight[plane];
	const int32_t hFactor = tjMCUWidth[subsampling] / 8;
	const int32_t vFactor = tjMCUHeight[subsampling] / 8;
	const uint8_t* near = fPlanes[plane].data() + size_t(std::min(y / vFactor, planeHeight - 1)) * size_t(planeWidth);
	const uint8_t* far = near;
	if (vFactor == 2) {
		const int32_t nearRow = std::min(y / 2, planeHeight - 1);
		const int32_t farRow = std::clamp((y & 1) != 0 ? nearRow + 1 : nearRow - 1, 0, planeHeight - 1);
		far = fPlanes[plane].data() + size_t(farRow) * size_t(planeWidth);
	}
	if (hFactor == 2) {
		chroma_pairs_halved(near, far, planeWidth, out);
		return;
	}
	// Four times the chroma of one column.
	fColumns.resize(size_t(planeWidth) + 2);
	int32_t* columns = fColumns.data() + 1;
	for (int32_t x = 0; x < planeWidth; x++)
		columns[x] = 3 * int32_t(near[x]) + far[x];
	columns[-1] = columns[0];
	columns[planeWidth] = columns[planeWidth - 1];
	if (hFactor == 1) {
		for (int32_t i = 0; i < pairs; i++)
			out[i] = video_chroma((columns[2 * i] + columns[std::min(2 * i + 1, planeWidth)] + 4) / 8);
	} else {
		for (int32_t i = 0; i < pairs; i++)
			out[i] = video_chroma((columns[std::min(i * 2 / hFactor, planeWidth - 1)] + 2) / 4);
	}
}

void roTurboJPEGDecoder::pack_row(uint8_t* out, int32_t y, int32_t width, int32_t subsampling)
{
	const int32_t pairs = (width + 1) / 2;
	fChroma.resize(size_t(pairs) * 2);
	uint8_t* cb = fChroma.data();
	uint8_t* cr = cb + pairs;
	if (subsampling == TJSAMP_GRAY) {
		std::fill_n(cb, size_t(pairs) * 2, uint8_t(128));
	} else {
		chroma_row(1, y, pairs, subsampling, cb);
		chroma_row(2, y, pairs, subsampling, cr);
	}
	const uint8_t* luma = fPlanes[0].data() + size_t(y) * size_t(fPlaneWidth[0]);
	const int32_t whole = width / 2;
	pack_pairs(luma, cb, cr, whole, out);
	// An unpaired last pixel: its chroma and luma only, nothing past the row.
	if ((width & 1) != 0) {
		out[4 * whole] = cb[whole];
		out[4 * whole + 1] = video_luma(luma[width - 1]);
	}
}

}  // namespace

roJPEGDecoder* roJPEGDecoder_Create()
{
	tjhandle handle = tjInitDecompress();
	if (handle == nullptr)
		return nullptr;
	return new roTurboJPEGDecoder(handle);
}
