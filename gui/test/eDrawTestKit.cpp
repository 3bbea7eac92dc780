/*
 * Gives drawing tests a Cairo ARGB image to paint into, read back, compare and save, and pins the
 * fonts that text is measured with. The pinning runs during static initialization, ahead of the
 * tests. Code that reads the pixel memory directly flushes the surface first, since Cairo may
 * still hold drawing back.
 */
#include "eDrawTestKit.h"
#include "zTestPaths.h"

#include <cstdlib>
#include <cstring>

namespace {

// Before any test measures text: fontconfig reads the variable once.
const bool gFontsPinned = [] {
	ePinTestFonts();
	return true;
}();

}  // namespace

void ePinTestFonts()
{
	// The final 1 overwrites a value already set in the environment.
	setenv("FONTCONFIG_FILE", zTestPath("Z_TEST_DATA_DIR", "fonts.conf").c_str(), 1);
}

eTestImage::eTestImage(int32_t width, int32_t height)
	: fSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), fContext(cairo_create(fSurface))
{
}

eTestImage::~eTestImage()
{
	cairo_destroy(fContext);
	cairo_surface_destroy(fSurface);
}

void eTestImage::Fill(const zColor& color)
{
	cairo_save(fContext);
	// SOURCE replaces the pixels, alpha included; the default operator would blend a translucent
	// colour with what is there.
	cairo_set_operator(fContext, CAIRO_OPERATOR_SOURCE);
	cairo_set_source_rgba(fContext, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
		color.alpha / 255.0);
	cairo_paint(fContext);
	cairo_restore(fContext);
}

zColor eTestImage::Pixel(int32_t x, int32_t y)
{
	cairo_surface_flush(fSurface);
	const uint8_t* data = cairo_image_surface_get_data(fSurface);
	const int stride = cairo_image_surface_get_stride(fSurface);
	uint32_t word = 0;
	std::memcpy(&word, data + size_t(y) * size_t(stride) + size_t(x) * 4, 4);
	const uint32_t alpha = word >> 24;
	auto channel = [&](int shift) {
		const uint32_t value = (word >> shift) & 0xff;
		// Undoes the premultiplication, rounding to nearest: 64 at alpha 128 gives (16320 + 64) /
		// 128 = 128. Alpha 0 would divide by zero, so it yields 0.
		return uint8_t(alpha == 0 ? 0 : (value * 255 + alpha / 2) / alpha);
	};
	return zColor(channel(16), channel(8), channel(0), uint8_t(alpha));
}

int32_t eTestImage::FirstInkColumn(int32_t top, int32_t bottom, const zColor& background)
{
	const int32_t width = cairo_image_surface_get_width(fSurface);
	for (int32_t x = 0; x < width; x++)
		for (int32_t y = top; y <= bottom; y++)
			if (!(Pixel(x, y) == background))
				return x;
	return -1;
}

bool eTestImage::SamePixels(eTestImage& other)
{
	cairo_surface_flush(fSurface);
	cairo_surface_flush(other.fSurface);
	const int32_t height = cairo_image_surface_get_height(fSurface);
	const int stride = cairo_image_surface_get_stride(fSurface);
	// Equal height and stride make both buffers the same size, which memcmp needs.
	if (height != cairo_image_surface_get_height(other.fSurface) || stride != cairo_image_surface_get_stride(other.fSurface))
		return false;
	return std::memcmp(cairo_image_surface_get_data(fSurface), cairo_image_surface_get_data(other.fSurface),
			   size_t(height) * size_t(stride)) == 0;
}

bool eTestImage::WritePNG(const std::string& path)
{
	return cairo_surface_write_to_png(fSurface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}
