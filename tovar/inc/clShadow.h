#pragma once
#include <cstdint>
#include <functional>

#include "zColor.h"
#include "zRect.h"

typedef struct _cairo cairo_t;

// A shadow as drawing casts it: colour, offset in pixels (right and down)
// and blur (about twice the spread of the Gaussian that softens it).
struct clShadow {
	zColor color;
	double dx = 0;
	double dy = 0;
	double blur = 0;
};

// Runs draw on a scratch layer, casts the layer's shadow into the context,
// then lays the layer over it: what draw paints looks as if drawn
// directly, with a shadow under it. Only what draw paints inside area (in
// the context's pixels, which must be its target's; clipped to the target
// of width x height) is kept. 0, or -1 when the layer cannot be made.
int32_t clDrawWithShadow(cairo_t* context, int32_t width, int32_t height, const zRect& area,
	const clShadow& shadow, const std::function<void(cairo_t*)>& draw);
