#pragma once
#include <cstdint>
#include <memory>

#include "zPoint.h"
#include "zRect.h"

class zRecord;

// A frame as Convert sees it: the video fields of a media record.
struct roPixelFormat {
	int32_t width = 0;
	int32_t height = 0;
	uint32_t colourSpace = 0;  // 'rgb ' or '2vuy'
	int32_t rowBytes = 0;
};

// Row order of CopyRowsFlipped.
enum class roRowOrder { kSame, kFlipped };

// The engine's toolbox for CPU pixels: converting between 32-bit ARGB
// ('rgb ') and 4:2:2 YCbCr ('2vuy'), copying, filling, scaling and
// compositing rectangles. Create picks the fastest converter; the base
// holds the plain byte loops and answers -28 (zerr_not_implemented) for
// scaling and format conversions, which its subclasses provide.
//
// Layouts. A 32-bit pixel, read as a host-order word, holds alpha in bits
// 24-31, red 16-23, green 8-15 and blue 0-7 (bytes B, G, R, A on x86). In
// '2vuy' one host-order word holds two pixels: Cb in bits 0-7, Y0 8-15, Cr
// 16-23, Y1 24-31; a row of width w holds w / 2 words, so an odd last pixel
// is never converted. Planar 4:2:2 is one Y plane of width bytes and Cr and
// Cb planes of width / 2 bytes per row. Every image is a start pointer, a
// size in pixels and its row bytes, which may exceed the pixel data of a row;
// rows run top to bottom.
//
// Every routine refuses (zerr_bad_argument, nothing written) a missing
// buffer, a negative size or row bytes shorter than the pixels of a row;
// sizes of 0 write nothing and succeed, except where a routine says
// otherwise. Rectangles may come from a network peer: BlendARGB and
// RGBAToYUV cut them to both images, so any rectangle is safe.
//
// A converter keeps scratch memory: each user owns its converter and calls
// it from one thread at a time.
class roPixelConverter {
public:
	static constexpr uint32_t kColourSpaceRGB = 'rgb ';
	static constexpr uint32_t kColourSpace2vuy = '2vuy';
	// Scaling and Convert refuse larger widths and heights (-22): they
	// allocate in proportion to them.
	static constexpr int32_t kMaxScaleDimension = 16384;

	// The vector converter where the processor has SSE2 (every x86-64
	// does), else the plain scaling converter.
	static std::unique_ptr<roPixelConverter> Create();

	roPixelConverter() = default;
	roPixelConverter(const roPixelConverter&) = delete;
	roPixelConverter& operator=(const roPixelConverter&) = delete;
	virtual ~roPixelConverter() = default;

	// Converts and scales between frames; the two colour spaces decide:
	// '2vuy' to 'rgb ' converts with YUV422ToRGB into a temporary frame and
	// scales that with ScaleRGB (no converter has YUV422ToRGB: -28);
	// '2vuy' to '2vuy' is Scale2vuy and 'rgb ' to 'rgb ' ScaleRGB; every
	// other pair is roerr_pixels_no_conversion. Nothing is written on failure.
	int32_t Convert(const void* source, const roPixelFormat& sourceFormat, void* destination,
		const roPixelFormat& destinationFormat);
	// The same, each frame described by a media record (width 'mwid',
	// height 'mhei', colour space 'mcol', row bytes 'mbpr').
	int32_t Convert(const void* source, const zRecord& sourceFormat, void* destination,
		const zRecord& destinationFormat);

	virtual bool IsVectorized() const;
	// Where ScaleRGB put its picture when it was given no destination; null
	// before that. Owned by the converter, valid until the next such call.
	virtual void* GetScratchBuffer();

	// ScaleRGB to twice the width and height.
	virtual int32_t ScaleRGB2x(const void* source, int32_t width, int32_t height,
		int32_t sourceRowBytes, void* destination, int32_t destinationRowBytes);
	// Resamples 32-bit pixels to the destination size. Every size and row
	// bytes must be at least 1 (-22 otherwise). A null destination scales
	// into the scratch buffer (destination height x row bytes).
	virtual int32_t ScaleRGB(const void* source, int32_t sourceWidth, int32_t sourceHeight,
		int32_t sourceRowBytes, void* destination, int32_t destinationWidth,
		int32_t destinationHeight, int32_t destinationRowBytes);
	// Resamples '2vuy' pixels, each plane on its own; widths of at least 2.
	virtual int32_t Scale2vuy(const void* source, int32_t sourceWidth, int32_t sourceHeight,
		int32_t sourceRowBytes, void* destination, int32_t destinationWidth,
		int32_t destinationHeight, int32_t destinationRowBytes);
	virtual int32_t YUV422ToRGB(const void* source, int32_t width, int32_t height,
		int32_t sourceRowBytes, void* destination, int32_t destinationRowBytes);

	// 4:2:2 rows to 4:2:0 (the capture's deinterlacing): destination row i
	// is the byte-wise average, rounded down, of source rows i and i + 1
	// over unitsPerRow two-byte units, and the last destination row repeats
	// the row before it, so that every row is written; a single row writes
	// nothing. kFlipped reads the source from its last row upwards, for
	// pictures stored bottom-up.
	virtual int32_t AverageChroma(const void* source, void* destination, int32_t unitsPerRow,
		int32_t rows, int32_t sourceRowBytes, int32_t destinationRowBytes, roRowOrder order);
	virtual int32_t YUV422ToPlanar(const void* source, int32_t width, int32_t height,
		int32_t sourceRowBytes, void* yPlane, void* crPlane, void* cbPlane, int32_t yRowBytes,
		int32_t crRowBytes, int32_t cbRowBytes);
	virtual int32_t PlanarToYUV422(const void* yPlane, const void* crPlane, const void* cbPlane,
		int32_t yRowBytes, int32_t crRowBytes, int32_t cbRowBytes, void* destination,
		int32_t width, int32_t height, int32_t destinationRowBytes);

	// Stores value into width 32-bit words of each of height rows; the
	// destination is the first word to fill. The value is stored as it is
	// in host order: a caller who means four bytes in memory order (a
	// '2vuy' pattern, A, R, G, B ...) builds the word from those bytes.
	virtual int32_t FillRect(void* destination, int32_t width, int32_t height, int32_t rowBytes,
		uint32_t value);
	// Copies rows of pixelsPerRow pixels of pixelSize bytes; kFlipped takes
	// the source's last row first. With kSame and equal row bytes it is one
	// block copy of rows x row bytes, padding included.
	virtual int32_t CopyRowsFlipped(const void* source, int32_t sourceRowBytes, int32_t pixelSize,
		int32_t rows, int32_t pixelsPerRow, void* destination, int32_t destinationRowBytes,
		roRowOrder order);

	// Composites the source rectangle of 32-bit pixels over 32-bit pixels
	// with its top-left corner at destinationPoint: each colour channel
	// becomes d x (1 - a) + s x a (a = source alpha / 255, truncated) and
	// alpha 255. The rectangle is cut to the source image and its placement
	// to the destination image; what falls outside is skipped.
	virtual int32_t BlendARGB(const void* source, int32_t sourceRowBytes, int32_t sourceWidth,
		int32_t sourceHeight, const zRect& sourceRect, void* destination,
		int32_t destinationRowBytes, int32_t destinationWidth, int32_t destinationHeight,
		const zPoint& destinationPoint);
	// Composites the source rectangle of 32-bit pixels over '2vuy' pixels
	// with studio-range Rec.601 coefficients, pair by pair of pixels. Cut to
	// both images like BlendARGB; a placement starting at an odd column moves
	// one pixel left, so that every written word holds a whole pair, and an
	// odd last pixel of a row is left as it was.
	virtual int32_t RGBAToYUV(const void* source, int32_t sourceRowBytes, int32_t sourceWidth,
		int32_t sourceHeight, const zRect& sourceRect, void* destination,
		int32_t destinationRowBytes, int32_t destinationWidth, int32_t destinationHeight,
		const zPoint& destinationPoint);
};
