#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

// Image file formats to and from premultiplied ARGB32 Cairo images. The
// data is outside input: every decoder checks sizes against the picture
// limits before allocating, and a broken, truncated or oversized image
// gives null, never a partial image, a message or an exit.

// A new image that owns its pixels, or null. The format is recognised by
// its signature: PNG and JPEG decode here, others through gdk-pixbuf.
cairo_surface_t* clDecodeImage(const uint8_t* data, size_t length);

enum class clImageFormat { kPNG, kJPEG, kGIF };

// Encodes the image (straight alpha for PNG; JPEG keeps no alpha, so
// translucent pixels come out over black; GIF keeps pixels of alpha 128
// and more, in at most 255 colours). JPEG quality is 1 to 100. 0 or -1.
int32_t clEncodeImage(cairo_surface_t* image, clImageFormat format, int quality,
	std::vector<uint8_t>* out);
