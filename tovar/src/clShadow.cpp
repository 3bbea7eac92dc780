#include "clShadow.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <vector>

namespace {

// Radius of the three box passes that approximate a Gaussian of sigma
// blur / 2 (the variance of three boxes of width 2r + 1 is r(r + 1)).
int32_t box_radius(double blur)
{
	double sigma = blur / 2;
	return int32_t(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
}

// One running-sum box filter pass along each row, from in to out;
// outside the layer counts as clear.
void box_rows(const float* in, float* out, int32_t width, int32_t height, int32_t radius)
{
	const float scale = 1.0f / float(2 * radius + 1);
	for (int32_t y = 0; y < height; y++) {
		const float* source = in + size_t(y) * size_t(width);
		float* target = out + size_t(y) * size_t(width);
		float sum = 0;
		for (int32_t i = 0; i <= radius && i < width; i++)
			sum += source[i];
		for (int32_t i = 0; i < width; i++) {
			target[i] = sum * scale;
			if (i + radius + 1 < width)
				sum += source[i + radius + 1];
			if (i - radius >= 0)
				sum -= source[i - radius];
		}
	}
}

// The same down each column, a whole row of running sums at a time, so
// memory is read in order.
void box_columns(const float* in, float* out, int32_t width, int32_t height, int32_t radius,
	std::vector<float>& sums)
{
	const float scale = 1.0f / float(2 * radius + 1);
	const size_t w = size_t(width);
	sums.assign(w, 0.0f);
	for (int32_t j = 0; j <= radius && j < height; j++)
		for (size_t x = 0; x < w; x++)
			sums[x] += in[size_t(j) * w + x];
	for (int32_t y = 0; y < height; y++) {
		float* target = out + size_t(y) * w;
		for (size_t x = 0; x < w; x++)
			target[x] = sums[x] * scale;
		if (y + radius + 1 < height) {
			const float* added = in + size_t(y + radius + 1) * w;
			for (size_t x = 0; x < w; x++)
				sums[x] += added[x];
		}
		if (y - radius >= 0) {
			const float* dropped = in + size_t(y - radius) * w;
			for (size_t x = 0; x < w; x++)
				sums[x] -= dropped[x];
		}
	}
}

// The alpha of a premultiplied ARGB32 layer, blurred, as an A8 mask.
cairo_surface_t* shadow_mask(cairo_surface_t* layer, double blur)
{
	const int32_t width = cairo_image_surface_get_width(layer);
	const int32_t height = cairo_image_surface_get_height(layer);
	cairo_surface_flush(layer);
	const uint8_t* pixels = cairo_image_surface_get_data(layer);
	const int stride = cairo_image_surface_get_stride(layer);
	std::vector<float> alpha(size_t(width) * size_t(height));
	for (int32_t y = 0; y < height; y++) {
		const uint32_t* row = reinterpret_cast<const uint32_t*>(pixels + size_t(y) * size_t(stride));
		for (int32_t x = 0; x < width; x++)
			alpha[size_t(y) * size_t(width) + size_t(x)] = float(row[x] >> 24);
	}
	if (int32_t radius = box_radius(blur); radius > 0) {
		std::vector<float> scratch(alpha.size());
		std::vector<float> sums;
		for (int pass = 0; pass < 3; pass++) {
			box_rows(alpha.data(), scratch.data(), width, height, radius);
			box_columns(scratch.data(), alpha.data(), width, height, radius, sums);
		}
	}

	cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
	if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS)
		return mask;
	uint8_t* out = cairo_image_surface_get_data(mask);
	const int outStride = cairo_image_surface_get_stride(mask);
	for (int32_t y = 0; y < height; y++)
		for (int32_t x = 0; x < width; x++)
			out[size_t(y) * size_t(outStride) + size_t(x)] = uint8_t(
				std::clamp(alpha[size_t(y) * size_t(width) + size_t(x)], 0.0f, 255.0f) + 0.5f);
	cairo_surface_mark_dirty(mask);
	return mask;
}

}  // namespace

int32_t clDrawWithShadow(cairo_t* context, int32_t width, int32_t height, const zRect& area,
	const clShadow& shadow, const std::function<void(cairo_t*)>& draw)
{
	// The layer holds the area and the blur's spread around it, so the
	// blurred edge fades out inside the layer.
	const int32_t spread = 3 * box_radius(shadow.blur) + 1;
	zRect layerRect(area.left - spread, area.top - spread, area.right + spread,
		area.bottom + spread);
	layerRect.Intersection(zRect(0, 0, width - 1, height - 1));
	if (!layerRect.Valid())
		return 0;  // nothing of it lands in the picture

	const int32_t layerWidth = layerRect.right - layerRect.left + 1;
	const int32_t layerHeight = layerRect.bottom - layerRect.top + 1;
	cairo_surface_t* layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, layerWidth, layerHeight);
	if (cairo_surface_status(layer) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(layer);
		return -1;
	}
	cairo_surface_set_device_offset(layer, -layerRect.left, -layerRect.top);
	cairo_t* scratch = cairo_create(layer);
	cairo_rectangle(scratch, area.left, area.top, area.right - area.left + 1.0,
		area.bottom - area.top + 1.0);
	cairo_clip(scratch);
	draw(scratch);
	cairo_destroy(scratch);

	cairo_surface_t* mask = shadow_mask(layer, shadow.blur);
	int32_t result = cairo_surface_status(mask) == CAIRO_STATUS_SUCCESS ? 0 : -1;
	if (result == 0) {
		cairo_save(context);
		cairo_identity_matrix(context);
		cairo_set_source_rgba(context, shadow.color.red / 255.0, shadow.color.green / 255.0,
			shadow.color.blue / 255.0, shadow.color.alpha / 255.0);
		cairo_mask_surface(context, mask, layerRect.left + shadow.dx, layerRect.top + shadow.dy);
		cairo_set_source_surface(context, layer, 0, 0);
		cairo_paint(context);
		cairo_restore(context);
	}
	cairo_surface_destroy(mask);
	cairo_surface_destroy(layer);
	return result;
}
