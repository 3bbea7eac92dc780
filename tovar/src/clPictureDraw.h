#pragma once
#include "zColor.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

// Drawing steps shared by the picture code.

// The colour as the context's source, each channel divided by 255.
void clSetSourceColor(cairo_t* context, const zColor& color);

// Draws the whole image scaled into the rectangle (x, y, width, height),
// smoothly, without fading at its edges; nothing for an empty rectangle.
void clDrawScaled(cairo_t* context, cairo_surface_t* image, double x, double y, double width,
	double height);
