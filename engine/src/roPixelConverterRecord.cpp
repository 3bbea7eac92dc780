/*
 * Reads picture descriptions from zRecord values into roPixelFormat and passes them to the other
 * Convert.
 */
#include "moMediaKeys.h"
#include "roPixelConverter.h"
#include "zRecord.h"

namespace {

roPixelFormat record_pixel_format(const zRecord& format)
{
	roPixelFormat pixels;
	// Zero is the fallback for each field; a side of 0 then fails the size checks of the scaling
	// routes.
	pixels.width = format.AsInt32(kMoWidth, 0);
	pixels.height = format.AsInt32(kMoHeight, 0);
	pixels.colourSpace = format.AsUInt32(kMoColourSpace, 0);
	pixels.rowBytes = format.AsInt32(kMoBytesPerRow, 0);
	return pixels;
}

}  // namespace

int32_t roPixelConverter::Convert(const void* source, const zRecord& sourceFormat,
	void* destination, const zRecord& destinationFormat)
{
	return Convert(source, record_pixel_format(sourceFormat), destination,
		record_pixel_format(destinationFormat));
}
