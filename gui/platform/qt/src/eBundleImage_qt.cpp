/*
 * Loads a named PNG from the purse's bundle through Cairo and returns it as a QImage that owns its
 * pixels, or a null image on failure.
 */
#include "eBundleImage_qt.h"

#include <cairo.h>

#include "eMacUtils.h"

QImage eBundleImage_qt(ePurse* purse, const char* name)
{
	if (purse == nullptr || name == nullptr || name[0] == '\0')
		return QImage();
	cairo_surface_t* surface = eMacUtils::PNGFromBundle(*purse, name);
	if (surface == nullptr)
		return QImage();
	// Pending drawing must reach the pixel memory before it is read directly.
	cairo_surface_flush(surface);
	// Cairo's ARGB32 and Qt's are the same native-endian premultiplied words.
	const QImage image = QImage(cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
		cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface),
		QImage::Format_ARGB32_Premultiplied)
							 .copy();
	cairo_surface_destroy(surface);
	return image;
}
