/*
 * Maps the colour space codes a reader can ask for to FFmpeg pixel formats, and lists those codes.
 */
#include "mgReaderFormats.h"

namespace {

struct ReaderFormat {
	uint32_t colourSpace;
	AVPixelFormat pixels;
};

constexpr ReaderFormat kReaderFormats[] = {
	{'2vuy', AV_PIX_FMT_UYVY422},
	{'yuvs', AV_PIX_FMT_YUYV422},
	{'rgb ', AV_PIX_FMT_BGRA},
	{'rgba', AV_PIX_FMT_BGRA},
	{'RGBA', AV_PIX_FMT_RGBA},
};

constexpr int32_t kCount = int32_t(sizeof kReaderFormats / sizeof kReaderFormats[0]);

// Keep these in step with the rows above. The size comes from that table, so a row added there
// without its code here leaves a zero at the end.
constexpr uint32_t kColourSpaces[kCount] = {'2vuy', 'yuvs', 'rgb ', 'rgba', 'RGBA'};

}  // namespace

AVPixelFormat mgReaderPixelFormat(uint32_t colourSpace)
{
	for (const ReaderFormat& format : kReaderFormats) {
		if (format.colourSpace == colourSpace)
			return format.pixels;
	}
	return AV_PIX_FMT_NONE;
}

const uint32_t* mgReaderColourSpaces(int32_t* count)
{
	*count = kCount;
	return kColourSpaces;
}
