#include "roMediaFormat.h"

#include "moColourSpace.h"
#include "moMediaKeys.h"
#include "zRecord.h"

namespace {

// a × b × c, or 0 when a factor is not above 0 or the product overflows.
int64_t product(int64_t a, int64_t b, int64_t c)
{
	int64_t ab = 0;
	int64_t abc = 0;
	if (a <= 0 || b <= 0 || c <= 0 || __builtin_mul_overflow(a, b, &ab) ||
		__builtin_mul_overflow(ab, c, &abc))
		return 0;
	return abc;
}

}  // namespace

int64_t roMediaFormat_ByteSize(const zRecord& format, int32_t count)
{
	switch (format.AsUInt32(kMoType, 0)) {
	case kMoTypeVideo: {
		int32_t rowBytes = format.AsInt32(kMoBytesPerRow, 0);
		if (rowBytes == 0)
			rowBytes = moColourSpace::BytesPerRow(format.AsInt32(kMoWidth, 0),
				format.AsUInt32(kMoColourSpace, 0), false);
		return product(count, rowBytes, format.AsInt32(kMoHeight, 0));
	}
	case kMoTypeAudio:
		return product(count, format.AsInt32(kMoBitsPerSample, 0) / 8, format.AsInt32(kMoChannels, 0));
	default:
		return 0;
	}
}
