#include "roJPEGDecoder.h"

#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace {

// Full-range JPEG samples to video range: luma 16-235, chroma 16-240.
struct RangeTables {
	RangeTables()
	{
		for (int v = 0; v < 256; v++) {
			luma[v] = uint8_t(16 + (v * 219 + 127) / 255);
			const int c = (v - 128) * 224;
			chroma[v] = uint8_t(128 + (c >= 0 ? (c + 127) / 255 : -((-c + 127) / 255)));
		}
	}
	std::array<uint8_t, 256> luma;
	std::array<uint8_t, 256> chroma;
};

const RangeTables kRange;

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
	// Four times the chroma of one column.
	fColumns.resize(size_t(planeWidth) + 2);
	int32_t* columns = fColumns.data() + 1;
	for (int32_t x = 0; x < planeWidth; x++)
		columns[x] = 3 * int32_t(near[x]) + far[x];
	columns[-1] = columns[0];
	columns[planeWidth] = columns[planeWidth - 1];
	const std::array<uint8_t, 256>& range = kRange.chroma;
	if (hFactor == 1) {
		for (int32_t i = 0; i < pairs; i++)
			out[i] = range[(columns[2 * i] + columns[std::min(2 * i + 1, planeWidth)] + 4) / 8];
	} else if (hFactor == 2) {
		for (int32_t i = 0; i < pairs; i++)
			out[i] = range[(6 * columns[i] + columns[i - 1] + columns[i + 1] + 16) / 32];
	} else {
		for (int32_t i = 0; i < pairs; i++)
			out[i] = range[(columns[std::min(i * 2 / hFactor, planeWidth - 1)] + 2) / 4];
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
	const std::array<uint8_t, 256>& range = kRange.luma;
	const int32_t whole = width / 2;
	for (int32_t i = 0; i < whole; i++) {
		out[0] = cb[i];
		out[1] = range[luma[2 * i]];
		out[2] = cr[i];
		out[3] = range[luma[2 * i + 1]];
		out += 4;
	}
	// An unpaired last pixel: its chroma and luma only, nothing past the row.
	if ((width & 1) != 0) {
		out[0] = cb[whole];
		out[1] = range[luma[width - 1]];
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
