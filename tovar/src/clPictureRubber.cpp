#include <cairo.h>
#include <cstring>

#include "clPicture.h"
#include "clPictureDraw.h"

namespace {

// Collects source and destination parts, leaving out any that is empty
// on either side (a one-pixel picture has no edge columns to keep).
class PartList {
public:
	PartList(zRect* sources, zRect* dests, int32_t& count) :
		fSources(sources), fDests(dests), fCount(count)
	{
		fCount = 0;
	}

	void Add(const zRect& source, const zRect& dest)
	{
		if (!source.Valid() || !dest.Valid())
			return;
		fSources[fCount] = source;
		fDests[fCount] = dest;
		fCount++;
	}

private:
	zRect* fSources;
	zRect* fDests;
	int32_t& fCount;
};

struct Span {
	int32_t first;
	int32_t last;
};

// Nine parts: corners keep their size, edges stretch along themselves,
// the centre pixel fills the middle. Of an even side the far edge is one
// pixel wider than the near one, and keeps that width too.
void nine_parts(int32_t W, int32_t H, const zRect& d, PartList& parts)
{
	int32_t a = (W - 1) / 2;
	int32_t o = (H - 1) / 2;
	int32_t w = (d.right - d.left + 1) - (W - 1);
	int32_t h = (d.bottom - d.top + 1) - (H - 1);
	const Span sourceColumns[3] = {{0, a - 1}, {a, a}, {a + 1, W - 1}};
	const Span sourceRows[3] = {{0, o - 1}, {o, o}, {o + 1, H - 1}};
	const Span destColumns[3] = {
		{d.left, d.left + a - 1}, {d.left + a, d.left + a + w - 1}, {d.left + a + w, d.right}};
	const Span destRows[3] = {
		{d.top, d.top + o - 1}, {d.top + o, d.top + o + h - 1}, {d.top + o + h, d.bottom}};
	for (int i = 0; i < 3; i++)
		for (int j = 0; j < 3; j++)
			parts.Add(zRect(sourceColumns[j].first, sourceRows[i].first, sourceColumns[j].last,
						  sourceRows[i].last),
				zRect(destColumns[j].first, destRows[i].first, destColumns[j].last, destRows[i].last));
}

// Three parts along one axis, of a picture `size` long into [first, last]:
// mode 'c' stretches the centre pixel (size must be odd); mode 'e' keeps
// the inner run at its size, centred, and stretches the two outer pixels.
bool three_spans(int32_t size, int32_t first, int32_t last, char mode, Span* source, Span* dest,
	int* count)
{
	int32_t a = (size - 1) / 2;
	if (mode == 'c') {
		if (size % 2 == 0)
			return false;
		source[0] = {0, a - 1};
		source[1] = {a, a};
		source[2] = {size - a, size - 1};
		dest[0] = {first, first + a - 1};
		dest[1] = {first + a, last - a};
		dest[2] = {last - a + 1, last};
		*count = 3;
		return true;
	}
	if (mode != 'e')
		return false;
	if (size == 1) {
		source[0] = {0, 0};
		dest[0] = {first, last};
		*count = 1;
		return true;
	}
	int32_t n = ((last - first + 1) - (size - 2)) / 2;
	source[0] = {0, 0};
	source[1] = {1, size - 2};
	source[2] = {size - 1, size - 1};
	dest[0] = {first, first + n - 1};
	dest[1] = {first + n, first + n + size - 3};
	dest[2] = {first + n + size - 2, last};
	*count = 3;
	return true;
}

// A copy of part of the image, so that filtering while it is scaled
// never reaches the pixels beside it.
cairo_surface_t* cut_part(cairo_surface_t* image, const zRect& r)
{
	int32_t width = r.right - r.left + 1;
	int32_t height = r.bottom - r.top + 1;
	cairo_surface_t* part = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
	if (cairo_surface_status(part) != CAIRO_STATUS_SUCCESS)
		return part;
	cairo_surface_flush(image);
	const uint8_t* from = cairo_image_surface_get_data(image);
	int fromStride = cairo_image_surface_get_stride(image);
	uint8_t* to = cairo_image_surface_get_data(part);
	int toStride = cairo_image_surface_get_stride(part);
	for (int32_t y = 0; y < height; y++)
		std::memcpy(to + size_t(y) * size_t(toStride),
			from + size_t(r.top + y) * size_t(fromStride) + size_t(r.left) * 4, size_t(width) * 4);
	cairo_surface_mark_dirty(part);
	return part;
}

}  // namespace

bool clPicture::buildRubberImageRects(const zRect& dest, char direction, char mode,
	zRect* sourceParts, zRect* destParts, int32_t& count) const
{
	count = 0;
	if (fSurface == nullptr || sourceParts == nullptr || destParts == nullptr || !dest.Valid())
		return false;
	const int32_t W = Width();
	const int32_t H = Height();
	const int32_t DW = dest.right - dest.left + 1;
	const int32_t DH = dest.bottom - dest.top + 1;
	PartList parts(sourceParts, destParts, count);
	const zRect whole(0, 0, W - 1, H - 1);

	if (direction == 'c') {
		// Too small to keep the edges: the whole picture, scaled.
		if (DW < W || DH < H)
			parts.Add(whole, dest);
		else
			nine_parts(W, H, dest, parts);
		return true;
	}
	if (direction != 'h' && direction != 'v')
		return false;

	const bool across = direction == 'h';
	const int32_t size = across ? W : H;
	const int32_t first = across ? dest.left : dest.top;
	const int32_t last = across ? dest.right : dest.bottom;
	// The other axis keeps the picture's own size.
	const zRect band = across ? zRect(dest.left, dest.top, dest.right, dest.top + H - 1)
	                          : zRect(dest.left, dest.top, dest.left + W - 1, dest.bottom);
	Span source[3];
	Span target[3];
	int spans = 0;
	if (!three_spans(size, first, last, mode, source, target, &spans))
		return false;
	if ((across ? DW : DH) < size) {
		parts.Add(whole, band);
		return true;
	}
	for (int i = 0; i < spans; i++) {
		if (across)
			parts.Add(zRect(source[i].first, 0, source[i].last, H - 1),
				zRect(target[i].first, band.top, target[i].last, band.bottom));
		else
			parts.Add(zRect(0, source[i].first, W - 1, source[i].last),
				zRect(band.left, target[i].first, band.right, target[i].last));
	}
	return true;
}

int32_t clPicture::DrawRubberImage(cairo_t* context, const zRect& dest, char direction, char mode)
{
	zRect sources[9];
	zRect dests[9];
	int32_t count = 0;
	if (context == nullptr || !buildRubberImageRects(dest, direction, mode, sources, dests, count))
		return -1;
	for (int32_t i = 0; i < count; i++) {
		cairo_surface_t* part = cut_part(fSurface, sources[i]);
		bool cut = cairo_surface_status(part) == CAIRO_STATUS_SUCCESS;
		if (cut)
			clDrawScaled(context, part, dests[i].left, dests[i].top,
				dests[i].right - dests[i].left + 1.0, dests[i].bottom - dests[i].top + 1.0);
		cairo_surface_destroy(part);
		if (!cut)
			return -1;
	}
	return cairo_status(context) == CAIRO_STATUS_SUCCESS ? 0 : -1;
}
