#pragma once
#include <cstdint>

extern "C" {
#include <libavutil/pixfmt.h>
}

// What the movie plug-in's reader hands decoded pictures over as, whatever
// the codec: it converts every decoded picture with libswscale. 'rgb ' and
// 'rgba' are B, G, R, A bytes; 'RGBA' R, G, B, A; '2vuy' and 'yuvs' 4:2:2.
// Any thread.

// The FFmpeg format of the colour space; AV_PIX_FMT_NONE for one the
// reader does not make.
AVPixelFormat mgReaderPixelFormat(uint32_t colourSpace);

// The colour spaces the reader makes, count entries.
const uint32_t* mgReaderColourSpaces(int32_t* count);
