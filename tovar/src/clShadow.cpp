#include "clShadow.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <vector>

namespace {

// One pass of a running-sum box filter of the given radius along rows
// (step 1) or columns (step = row length), clamping at the edges.
void box_pass(std::vector<float>& values, int32_t count, int32_t lines, int32_t step,
	int32_t lineStep, int32_t radius)
{
	std::vector<float> line(static_cast<size_t>(count));
	float scale = 1.0f / float(2 * radius + 1);
	for (int32_t l = 0; l < lines; l++) {
		float* base = values.data() + size_t(l) * size_t(lineStep);
		for (int32_t i = 0; i < count; i++)
			line[size_t(i)] = base[size_t(i) * size_t(step)];
		float sum = 0;
		for (int32_t i = -radius - 1; i < radius; i++)
			sum += line[size_t(std::clamp(i, 0, count - 1))];
		for (int32_t i = 0; i < count; i++) {
			sum += line[size_t(std::min(i + radius, count - 1))];
			sum -= line[size_t(std::max(i - radius - 1, 0))];
			base[size_t(i) * size_t(step)] = sum * scale;
		}
	}
}

// Three box passes each way approximate a Gaussian of sigma blur / 2.
void blur_alpha(std::vector<float>& alpha, int32_t width, int32_t height, double blur)
{
	double sigma = blur / 2;
	int32_t radius = int32_t(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
	if (radius <= 0)
		return;
	for (int pass = 0; pass < 3; pass++) {
		box_pass(alpha, width, height, 1, width, radius);
		box_pass(alpha, height, width, width, 1, radius);
	}
}

// The alpha of a premultiplied ARGB32 layer, blurred, as an A8 mask.
cairo_surface_t* shadow_mask(cairo_surface_t* layer, int32_t width, int32_t height, double blur)
{
	cairo_surface_flush(layer);
	const uint8_t* pixels = cairo_image_surface_get_data(layer);
	int stride = cairo_image_surface_get_stride(layer);
	std::vector<float> alpha(size_t(width) * size_t(height));
	for (int32_t y = 0; y < height; y++) {
		const uint32_t* row = reinterpret_cast<const uint32_t*>(pixels + size_t(y) * size_t(stride));
		for (int32_t x = 0; x < width; x++)
			alpha[size_t(y) * size_t(width) + size_t(x)] = float(row[x] >> 24);
	}
	blur_alpha(alpha, width, height, blur);

	cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
	if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS)
		return mask;
	uint8_t* out = cairo_image_surface_get_data(mask);
	int outStride = cairo_image_surface_get_stride(mask);
	for (int32_t y = 0; y < height; y++)
		for (int32_t x = 0; x < width; x++)
			out[size_t(y) * size_t(outStride) + size_t(x)] =
				uint8_t(std::lround(std::clamp(alpha[size_t(y) * size_t(width) + size_t(x)], 0.0f, 255.0f)));
	cairo_surface_mark_dirty(mask);
	return mask;
}

}  // namespace

int32_t clDrawWithShadow(cairo_t* context, int32_t width, int32_t height, const clShadow& shadow,
	const std::function<void(cairo_t*)>& draw)
{
	cairo_surface_t* layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
	if (cairo_surface_status(layer) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(layer);
		return -1;
	}
	cairo_t* scratch = cairo_create(layer);
	cairo_matrix_t matrix;
	cairo_get_matrix(context, &matrix);
	cairo_set_matrix(scratch, &matrix);
	draw(scratch);
	cairo_destroy(scratch);

	cairo_surface_t* mask = shadow_mask(layer, width, height, shadow.blur);
	int32_t result = cairo_surface_status(mask) == CAIRO_STATUS_SUCCESS ? 0 : -1;
	if (result == 0) {
		cairo_save(context);
		cairo_identity_matrix(context);
		cairo_set_source_rgba(context, shadow.color.red / 255.0, shadow.color.green / 255.0,
			shadow.color.blue / 255.0, shadow.color.alpha / 255.0);
		cairo_mask_surface(context, mask, shadow.dx, shadow.dy);
		cairo_set_source_surface(context, layer, 0, 0);
		cairo_paint(context);
		cairo_restore(context);
	}
	cairo_surface_destroy(mask);
	cairo_surface_destroy(layer);
	return result;
}
