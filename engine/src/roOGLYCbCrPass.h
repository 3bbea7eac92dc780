#pragma once
#include <cstdint>
#include <epoxy/gl.h>

// 4:2:2 pictures ('2vuy', 'yuvs') into an RGBA rectangle texture where the
// GL has no YCbCr texture format: the bytes go up as a half-width BGRA
// texture (one texel per pixel pair) and one drawing pass converts them
// (BT.601, video range), so every consumer samples the same RGB pixels.
namespace roOGLYCbCrPass {

// On the calling thread's context; leaves its bindings, program and
// viewport as they were. rowBytes is a multiple of 4.
int32_t Convert(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
	uint32_t colourSpace, GLuint destination);

}  // namespace roOGLYCbCrPass
