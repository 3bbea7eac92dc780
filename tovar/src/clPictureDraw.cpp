#include "clPictureDraw.h"

#include <cairo.h>

void clSetSourceColor(cairo_t* context, const zColor& color)
{
	cairo_set_source_rgba(context, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
		color.alpha / 255.0);
}

void clDrawScaled(cairo_t* context, cairo_surface_t* image, double x, double y, double width,
	double height)
{
	int imageWidth = cairo_image_surface_get_width(image);
	int imageHeight = cairo_image_surface_get_height(image);
	if (width <= 0 || height <= 0 || imageWidth <= 0 || imageHeight <= 0)
		return;
	cairo_save(context);
	cairo_rectangle(context, x, y, width, height);
	cairo_clip(context);
	cairo_translate(context, x, y);
	cairo_scale(context, width / imageWidth, height / imageHeight);
	cairo_set_source_surface(context, image, 0, 0);
	// Padding keeps the outer pixels whole where filtering reaches past
	// the edge; without it a stretched edge fades into transparency.
	cairo_pattern_set_extend(cairo_get_source(context), CAIRO_EXTEND_PAD);
	cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_GOOD);
	cairo_paint(context);
	cairo_restore(context);
}
