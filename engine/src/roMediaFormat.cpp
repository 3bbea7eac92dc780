#include "roMediaFormat.h"

#include "moColourSpace.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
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

// Find reads any record; a media record's members answer without a search.
template <class Find>
int64_t byte_size(Find&& find, int32_t count)
{
	const auto int32 = [&](uint32_t key) {
		const zVariable* v = find(key);
		return v != nullptr ? v->AsInt32(0) : 0;
	};
	const auto uint32 = [&](uint32_t key) {
		const zVariable* v = find(key);
		return v != nullptr ? v->AsUInt32(0) : 0;
	};
	switch (uint32(kMoType)) {
	case kMoTypeVideo: {
		int32_t rowBytes = int32(kMoBytesPerRow);
		if (rowBytes == 0)
			rowBytes = moColourSpace::BytesPerRow(int32(kMoWidth), uint32(kMoColourSpace), false);
		return product(count, rowBytes, int32(kMoHeight));
	}
	case kMoTypeAudio:
		return product(count, int32(kMoBitsPerSample) / 8, int32(kMoChannels));
	default:
		return 0;
	}
}

}  // namespace

int64_t roMediaFormat_ByteSize(const zRecord& format, int32_t count)
{
	if (const moMediaRecord* media = moMediaRecord::As(format))
		return byte_size([media](uint32_t key) { return media->Member(key); }, count);
	return byte_size([&format](uint32_t key) { return format.Find(key); }, count);
}
