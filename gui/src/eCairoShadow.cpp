#include "eCairoShadow.h"

#include <cairo.h>
#include <cmath>

int32_t eDrawWithShadow(cairo_t* context, const zRect& area, const clShadow& shadow,
	const std::function<void(cairo_t*)>& draw)
{
	cairo_surface_t* target = cairo_get_target(context);
	if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) {
		draw(context);
		return 0;
	}
	// The shadow layer works in the target's pixels; the drawing keeps
	// its user space through the translation.
	double dx = 0;
	double dy = 0;
	cairo_user_to_device(context, &dx, &dy);
	const int32_t tx = int32_t(std::lround(dx));
	const int32_t ty = int32_t(std::lround(dy));
	const zRect device(area.left + tx, area.top + ty, area.right + tx, area.bottom + ty);
	return clDrawWithShadow(context, cairo_image_surface_get_width(target),
		cairo_image_surface_get_height(target), device, shadow, [&](cairo_t* layer) {
			cairo_translate(layer, tx, ty);
			draw(layer);
		});
}
