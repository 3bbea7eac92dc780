#pragma once
#include <cstdint>

// One 4:2:0 to '2vuy' conversion, checked and with its strides settled
// (wiYUV420.h gives the contract).
struct wiYUV420Job {
	const uint8_t* y;
	const uint8_t* cb;
	const uint8_t* cr;
	uint8_t* dst;
	uint8_t* line;  // the blend's line buffer; null without blending
	int32_t width;
	int32_t height;
	int32_t yStride;
	int32_t cbStride;
	int32_t crStride;
	int32_t dstStride;
	bool colour;  // BT.709 to BT.601
	bool blend;
};

// The rows of one pair: two luminance rows, their chroma row, two
// destination rows.
struct wiYUV420Rows {
	const uint8_t* y0;
	const uint8_t* y1;
	const uint8_t* cb;
	const uint8_t* cr;
	uint8_t* d0;
	uint8_t* d1;
	bool first;  // the picture's first pair
};

// The chroma sample conversion of the 709-to-601 variants.
struct wiChroma601 {
	uint8_t cb;
	uint8_t cr;
	int32_t dy;  // added to both luminance samples, then saturated
};
wiChroma601 wiConvertChroma601(uint8_t cb, uint8_t cr);

// Converts pixels [xStart, width) of a pair a byte at a time.
void wiConvertPairScalar(const wiYUV420Job& job, const wiYUV420Rows& rows, int32_t xStart);
// Converts the whole 32-pixel groups of a pair with SSE2; the number of
// pixels done (a multiple of 32).
int32_t wiConvertPairSSE2(const wiYUV420Job& job, const wiYUV420Rows& rows);
void wiConvertFenceSSE2();
