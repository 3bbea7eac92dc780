/*
 * Measures a source picture to settle the key parameters before the tables are built.
 * roChromaKey_AutoSample first decides how the chroma is sampled, because that code tells
 * roChromaKey_AverageChroma how to read the pixels, and then averages a small patch near the top
 * left as the key colour. Each of the two steps runs only if its flag in the parameters is set.
 */
#include <algorithm>

#include "roChromaKeyParams.h"
#include "roChromaKeyer.h"

namespace {

const uint32_t* row_at(const uint32_t* pixels, long bytesPerRow, long row)
{
	return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels)
		+ row * bytesPerRow);
}

}  // namespace

// Returns false if a component had to be limited, though the limited values are still stored. Pure
// blue gives Cb of about 240, which is cut to 239.
bool roChromaKey_RGBToYCbCr(float* outY, float* outCb, float* outCr, float r, float g, float b)
{
	const double y = 0.256788 * r + 0.504129 * g + 0.097906 * b + 16.0;
	const double cb = -0.148223 * r - 0.290993 * g + 0.439216 * b + 128.0;
	const double cr = 0.439216 * r - 0.367789 * g - 0.071427 * b + 128.0;
	const double yc = std::clamp(y, 16.0, 235.0);
	const double cbc = std::clamp(cb, 16.0, 239.0);
	const double crc = std::clamp(cr, 16.0, 239.0);
	if (outY != nullptr)
		*outY = float(yc);
	if (outCb != nullptr)
		*outCb = float(cbc);
	if (outCr != nullptr)
		*outCr = float(crc);
	return yc == y && cbc == cb && crc == cr;
}

void roChromaKey_AverageChroma(float* outCb, float* outCr, long left, long top, long right,
	long bottom, long width, long height, const uint32_t* pixels, long bytesPerRow,
	uint32_t encoding)
{
	if (outCb == nullptr || outCr == nullptr || pixels == nullptr)
		return;
	// The bounds are inclusive, and row 0 and column 0 are never read. The patch 8..12 by 8..12
	// gives 25 samples.
	const long firstRow = std::max(top, 1L);
	const long lastRow = std::min(bottom, height - 1);
	const long firstColumn = std::max(left, 1L);
	const long lastColumn = std::min(right, width - 1);
	long sumCb = 0;
	long sumCr = 0;
	long count = 0;
	for (long row = firstRow; row <= lastRow; row++) {
		const uint32_t* line = row_at(pixels, bytesPerRow, row);
		for (long column = firstColumn; column <= lastColumn; column++) {
			if (encoding == 'ARGB') {
				const uint32_t p = line[column];
				float y = 0.0f;
				float cb = 0.0f;
				float cr = 0.0f;
				roChromaKey_RGBToYCbCr(&y, &cb, &cr, float((p >> 16) & 0xFF),
					float((p >> 8) & 0xFF), float(p & 0xFF));
				sumCb += long(cb);
				sumCr += long(cr);
			} else {
				// Two columns share a word, so columns 8 to 12 read words 4, 4, 5, 5 and 6. Cb is
				// the low byte and Cr the third.
				const uint32_t word = line[column / 2];
				sumCb += long(word & 0xFF);
				sumCr += long((word >> 16) & 0xFF);
			}
			count++;
		}
	}
	// An empty patch leaves the caller's key colour as it was.
	if (count == 0)
		return;
	*outCb = float(sumCb / count);
	*outCr = float(sumCr / count);
}

uint32_t roChromaKey_DetectSampling(uint32_t format, long width, long height,
	const uint32_t* pixels, long bytesPerRow)
{
	if (format == 'ARGB')
		return 'ARGB';
	if (pixels == nullptr || height <= 0)
		return '4:22';
	// The band of 16 rows around the middle, kept inside the frame.
	const long firstRow = std::max(height / 2 - 8, 0L);
	const long lastRow = std::min(height / 2 + 7, height - 1);
	const long pairs = width / 4;
	for (long row = firstRow; row <= lastRow; row++) {
		const uint32_t* line = row_at(pixels, bytesPerRow, row);
		for (long pair = 0; pair < pairs; pair++) {
			// The mask keeps Cb and Cr. In '4:11' four pixels share one chroma, so both words of a
			// pair must agree; a single difference in the band settles on '4:22', while flat
			// chroma reads as '4:11'.
			if ((line[2 * pair] & 0x00FF00FFu) != (line[2 * pair + 1] & 0x00FF00FFu))
				return '4:22';
		}
	}
	return '4:11';
}

void roChromaKey_AutoSample(roChromaKeyParams* params, long width, long height,
	const uint32_t* pixels, long bytesPerRow, uint32_t format)
{
	// Pictures too small for the patch keep the parameters they came with.
	if (params == nullptr || pixels == nullptr || bytesPerRow == 0 || width <= 23 || height <= 11)
		return;
	if (params->detectSampling)
		params->sourceSampling = roChromaKey_DetectSampling(format, width, height, pixels, bytesPerRow);
	if (params->automaticKeyColor) {
		roChromaKey_AverageChroma(&params->keyCb, &params->keyCr, 8, 8, 12, 12, width, height,
			pixels, bytesPerRow, params->sourceSampling);
		params->keyAngle = 60.0f;
	}
}
