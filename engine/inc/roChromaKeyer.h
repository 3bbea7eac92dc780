#pragma once
#include <cstdint>

struct roChromaKeyParams;

// The key tables of one chroma-key configuration. The key table holds one
// entry per chroma, index Cb x 256 + Cr: alpha in bits 24-31, the
// spill-corrected Cb in bits 16-23 and Cr in bits 8-15. Callers serialise
// the use of one object.
class roChromaKeyTables {
public:
	static constexpr int32_t kEntries = 256 * 256;

	roChromaKeyTables();
	~roChromaKeyTables();
	roChromaKeyTables(const roChromaKeyTables&) = delete;
	roChromaKeyTables& operator=(const roChromaKeyTables&) = delete;

	bool built = false;
	int32_t configurationID = 0;  // the renderers' configuration id
	int32_t builtTime = 0;        // the configuration's 'time' of the build
	uint32_t* keyTable;           // kEntries, zero-filled at construction
};

// Keys whole frames through a tables object into premultiplied 32-bit
// pixels (bits 24-31 alpha, 16-23 red, 8-15 green, 0-7 blue, host order).
class roKeyer {
public:
	virtual ~roKeyer() = default;
	// The source layout is params.sourceSampling: 'ARGB' words, or two
	// pixels per '2vuy' word for '4:22', '4:11' and any other code. The
	// tables must be built from the same parameters. 0, or -50 for a
	// missing buffer, a negative size or rows too short for the width.
	virtual int32_t KeyFrame(const roChromaKeyParams& params, const roChromaKeyTables& tables,
		long width, long height, const uint32_t* source, long sourceBytesPerRow,
		uint32_t* destination, long destinationBytesPerRow) = 0;
};

class roChromaKeyer : public roKeyer {
public:
	int32_t KeyFrame(const roChromaKeyParams& params, const roChromaKeyTables& tables,
		long width, long height, const uint32_t* source, long sourceBytesPerRow,
		uint32_t* destination, long destinationBytesPerRow) override;
};

roKeyer* roChromaKeyer_Create();  // the caller deletes it

// Rec.601 at video levels, Y clamped to 16..235 and chroma to 16..239;
// true when nothing was clamped.
bool roChromaKey_RGBToYCbCr(float* outY, float* outCb, float* outCr, float r, float g, float b);

// Average chroma of a rectangle, bounds inclusive; row 0 and column 0 are
// never sampled. The outputs are unchanged when no pixel lies inside.
void roChromaKey_AverageChroma(float* outCb, float* outCr, long left, long top, long right,
	long bottom, long width, long height, const uint32_t* pixels, long bytesPerRow,
	uint32_t encoding);

// 'ARGB' for an 'ARGB' format, else '4:11' when every word pair of the
// middle 16 rows repeats its chroma, else '4:22'.
uint32_t roChromaKey_DetectSampling(uint32_t format, long width, long height,
	const uint32_t* pixels, long bytesPerRow);

// Detects the sampling and measures the key colour (columns and rows 8..12)
// as the block's switches ask; ignores frames under 24 x 12.
void roChromaKey_AutoSample(roChromaKeyParams* params, long width, long height,
	const uint32_t* pixels, long bytesPerRow, uint32_t format);

// The 8-bit constants of a key table: the key direction (kx, kz), the
// sector's tangent and cotangent x 16 and the gain kg.
struct roChromaKeyConstants {
	int32_t kx;
	int32_t kz;
	int32_t acceptTg;
	int32_t acceptCtg;
	int32_t kg;
};

// false for a neutral key colour, which has no direction.
bool roChromaKey_ComputeConstants(const roChromaKeyParams& params, roChromaKeyConstants* out);

// Computes the key table and its spill correction. A neutral key colour
// cannot key: the table keeps a previous build, and a table never built is
// filled opaque so that nothing turns transparent.
void roChromaKey_BuildTables(const roChromaKeyParams& params, roChromaKeyTables* tables);

// An image descriptor for the debug dumps; it borrows its data unless
// owned is set.
struct roKeyImage {
	uint32_t pixelFormat = 0;  // 'uyvy' or 'argb'
	void* data = nullptr;
	long size = 0;             // bytesPerRow x height
	int32_t bytesPerRow = 0;
	int32_t width = 0;
	int32_t height = 0;
	bool owned = false;

	roKeyImage() = default;
	~roKeyImage() { Free(); }
	// Not copied: two descriptors owning one block would free it twice.
	roKeyImage(const roKeyImage&) = delete;
	roKeyImage& operator=(const roKeyImage&) = delete;
	void Clear();
	void Free();
	void Set(uint32_t format, int32_t imageWidth, int32_t imageHeight, void* pixels,
		int32_t rowBytes);
};

// Debug dumps; 1 on success, 0 on failure with a trace line, and
// kKeyImageNameTaken when something (a link included) already has the
// name: the file is always a new one, mode 0600, never reached through a
// link, and removed when it could not be written whole. UYVY_Write_YUV writes a raw 720-pixel frame of 486
// lines (576 for images over 486 lines), even lines first, white outside
// the image; ARGB_Write_PPM writes a binary PPM.
constexpr int kKeyImageNameTaken = -17;
int UYVY_Write_YUV(const roKeyImage& image, const char* path);
int ARGB_Write_PPM(const roKeyImage& image, const char* path);
