/*
 * Keeps one ARGB32 cairo surface, draws colours, text and other pictures into it, and hands its
 * pixels out. Create makes the surface over given or own memory, while adopt takes a finished
 * image that stays closed to drawing until make_picture_data sets fHasStore. Drawing goes through
 * make_context, which makes a cairo context on first need and keeps it in fContext until
 * make_empty. Rectangles include their right and bottom edges, so sizes are worked out with 1
 * added.
 */
#include "clPicture.h"

#include <cairo.h>
#include <cstdlib>
#include <cstring>

#include "clATSU.h"
#include "clFont.h"
#include "clPictureDraw.h"
#include "clShadow.h"
#include "zBuffer.h"

clPicture::clPicture() = default;

clPicture::~clPicture()
{
	make_empty();
}

void clPicture::make_empty()
{
	// The context refers to the surface, and the surface uses fOwnPixels without owning it, so
	// they go in that order. Memory the caller passed to Create is not in fOwnPixels and is left
	// alone.
	if (fContext != nullptr)
		cairo_destroy(fContext);
	if (fSurface != nullptr)
		cairo_surface_destroy(fSurface);
	std::free(fOwnPixels);
	fContext = nullptr;
	fSurface = nullptr;
	fOwnPixels = nullptr;
	fHasStore = false;
}

// Needs an empty picture and sets no member until every step has passed. Pixels given by the
// caller are used in place, so they must outlive the surface.
int32_t clPicture::Create(int32_t width, int32_t height, int32_t rowBytes, void* pixels)
{
	if (!IsEmpty() || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
		return -1;
	if (rowBytes == 0)
		rowBytes = 4 * width;
	if (rowBytes < 4 * width || rowBytes % 4 != 0)
		return -1;
	// Multiplied in 64 bits, so a large row size cannot wrap round and pass the limit.
	int64_t bytes = int64_t(rowBytes) * height;
	if (bytes > kMaxBytes)
		return -1;

	uint8_t* own = nullptr;
	if (pixels == nullptr) {
		// Zeroed memory is clear in premultiplied ARGB, so a new picture starts transparent.
		own = static_cast<uint8_t*>(std::calloc(size_t(bytes), 1));
		if (own == nullptr)
			return -1;
		pixels = own;
	}
	cairo_surface_t* surface = cairo_image_surface_create_for_data(
		static_cast<uint8_t*>(pixels), CAIRO_FORMAT_ARGB32, width, height, rowBytes);
	if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(surface);
		std::free(own);
		return -1;
	}
	fSurface = surface;
	fOwnPixels = own;
	fHasStore = true;
	return 0;
}

// Takes over the caller's reference, also on failure, where it is dropped. The picture must be
// empty beforehand, because fSurface is replaced without a release.
int32_t clPicture::adopt(cairo_surface_t* image)
{
	if (image == nullptr)
		return -1;
	if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(image);
		return -1;
	}
	fSurface = image;
	fHasStore = false;
	return 0;
}

int32_t clPicture::make_picture_data()
{
	// A decoded image already lies in premultiplied pixels of 4 x width
	// row bytes: it becomes the store as it is.
	if (fSurface == nullptr)
		return -1;
	fHasStore = true;
	return 0;
}

int32_t clPicture::make_context()
{
	if (fContext != nullptr)
		return 0;
	if (!fHasStore)
		return -1;
	cairo_t* context = cairo_create(fSurface);
	if (cairo_status(context) != CAIRO_STATUS_SUCCESS) {
		cairo_destroy(context);
		return -1;
	}
	fContext = context;
	return 0;
}

int32_t clPicture::Width() const
{
	return fSurface != nullptr ? cairo_image_surface_get_width(fSurface) : 0;
}

int32_t clPicture::Height() const
{
	return fSurface != nullptr ? cairo_image_surface_get_height(fSurface) : 0;
}

int32_t clPicture::GetBounds(int32_t* width, int32_t* height) const
{
	if (fSurface == nullptr)
		return -1;
	if (width != nullptr)
		*width = Width();
	if (height != nullptr)
		*height = Height();
	return 0;
}

cairo_surface_t* clPicture::GetImageRef() const
{
	return fSurface != nullptr ? cairo_surface_reference(fSurface) : nullptr;
}

int32_t clPicture::LockPixels(uint32_t** pixels, uint32_t* rowBytes)
{
	if (pixels == nullptr)
		return -1;
	*pixels = nullptr;
	if (rowBytes != nullptr)
		*rowBytes = 0;
	if (int32_t err = make_picture_data(); err < 0)
		return err;
	// Finishes pending cairo drawing, so that the memory holds it before the caller touches the
	// pixels.
	cairo_surface_flush(fSurface);
	*pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(fSurface));
	if (rowBytes != nullptr)
		*rowBytes = uint32_t(cairo_image_surface_get_stride(fSurface));
	return 0;
}

int32_t clPicture::UnlockPixels()
{
	// Tells cairo that the pixels changed behind its back; call it after writing and before
	// drawing again.
	if (fSurface != nullptr)
		cairo_surface_mark_dirty(fSurface);
	return 0;
}

clDrawContext* clPicture::BorrowDrawContext()
{
	if (make_context() < 0)
		return nullptr;
	// The borrower works on the picture's own context. Saving here and restoring in
	// ReturnDrawContext undoes its clip, transform and source, so each successful borrow needs one
	// return.
	cairo_save(fContext);
	return new clDrawContext(fContext);
}

void clPicture::ReturnDrawContext(clDrawContext* context)
{
	if (context == nullptr)
		return;
	cairo_restore(fContext);
	delete context;
}

int32_t clPicture::fill_with_shadow(const zRect& rect, const zColor& color, const clShadow* shadow)
{
	auto fill = [&](cairo_t* context) {
		cairo_rectangle(context, rect.left, rect.top, rect.right - rect.left + 1.0,
			rect.bottom - rect.top + 1.0);
		clSetSourceColor(context, color);
		cairo_fill(context);
	};
	if (shadow == nullptr) {
		fill(fContext);
		return 0;
	}
	return clDrawWithShadow(fContext, Width(), Height(), rect, *shadow, fill);
}

int32_t clPicture::DrawColor(const zColor& color, const zRect& rect, bool shadow)
{
	if (int32_t err = make_context(); err < 0)
		return err;
	const clShadow kStandardShadow{zColor(0, 0, 0, 180), 2, 2, 2};
	return fill_with_shadow(rect, color,
		shadow ? &kStandardShadow : nullptr);
}

int32_t clPicture::DrawString(const char* text, int32_t length, const clFont& font,
	const zPoint& point, const zRect* justification)
{
	if (text == nullptr || *text == 0 || length == 0)
		return 0;
	if (int32_t err = make_context(); err < 0)
		return err;

	clATSU atsu;
	zPoint at = point;
	if (justification != nullptr) {
		zRect extent;
		if (int32_t err = atsu.StringBounds(fContext, font, text, &extent, 0); err < 0)
			return err;
		int32_t w = extent.right - extent.left + 1;
		int32_t h = extent.bottom - extent.top + 1;
		const zRect& r = *justification;
		// Flags replace the given point axis by axis, and an axis without a flag keeps it. Later
		// tests win, so centring beats an edge flag when both are set.
		uint8_t flags = font.Justification();
		if (flags & kJustifyRight)
			at.x = r.right - w;
		if (flags & kJustifyLeft)
			at.x = r.left;
		if (flags & kJustifyBottom)
			at.y = r.bottom - h;
		if (flags & kJustifyTop)
			at.y = r.top;
		// With top 10, bottom 29 and a text height of 8 this gives 10 + (20 - 8) / 2 = 16.
		if (flags & kJustifyVCenter)
			at.y = r.top + (r.bottom - r.top + 1 - h) / 2;
		if (flags & kJustifyHCenter)
			at.x = r.left + (r.right - r.left + 1 - w) / 2;
	}

	int32_t result = 0;
	// Serves the plain and the shadowed path. The text's own result leaves through the captured
	// variable, since clDrawWithShadow returns a result of its own.
	auto draw = [&](cairo_t* context) {
		result = atsu.DrawString(context, font, at.x, at.y, text, length);
	};
	if (!font.HasShadow()) {
		draw(fContext);
		return result;
	}
	// The shadow is worked out around the text only: its extent, with room
	// for slanted and outlined letters reaching past it.
	zRect area(at.x, at.y, at.x, at.y);
	if (int32_t err = atsu.StringBounds(fContext, font, text, &area, 0); err < 0)
		return err;
	const int32_t reach = font.Size();
	area.Set(area.left - reach, area.top - reach, area.right + reach, area.bottom + reach);
	clShadow shadow{font.ShadowColor(), double(font.ShadowOffset().x),
		double(font.ShadowOffset().y), double(font.ShadowBlur())};
	if (int32_t err = clDrawWithShadow(fContext, Width(), Height(), area, shadow, draw); err < 0)
		return err;
	return result;
}

int32_t clPicture::CalculateStringSize(const char* text, const clFont& font, zRect& bounds)
{
	if (int32_t err = make_context(); err < 0)
		return err;
	clATSU atsu;
	return atsu.StringBounds(fContext, font, text, &bounds, 0);
}

int32_t clPicture::DrawPicture(const clPicture* source, const zRect& rect)
{
	if (source == nullptr)
		return -1;
	if (int32_t err = make_context(); err < 0)
		return err;
	if (source->fSurface == nullptr)
		return 0;
	// Rows counted upward from the bottom edge: the rectangle's top is its
	// lowest row.
	double height = rect.bottom - rect.top + 1.0;
	// In a picture 100 high, top 10 and bottom 29 give a height of 20 and y = 100 - 10 - 20 = 70.
	double y = Height() - rect.top - height;
	clDrawScaled(fContext, source->fSurface, rect.left, y, rect.right - rect.left + 1.0, height);
	return 0;
}

int32_t clPicture::RenderToContext(cairo_t* context, const zRect& rect) const
{
	// Unlike in DrawPicture, the rectangle's top is used as y unchanged. With no context or no
	// image nothing is drawn, and the result is still 0.
	if (context != nullptr && fSurface != nullptr)
		clDrawScaled(context, fSurface, rect.left, rect.top, rect.right - rect.left + 1.0,
			rect.bottom - rect.top + 1.0);
	return 0;
}

int32_t clPicture::CreateFromPictureWithDropShadow(const clPicture& source,
	const zColor& background, float offset, float blur)
{
	int32_t width = 0;
	int32_t height = 0;
	if (int32_t err = source.GetBounds(&width, &height); err < 0)
		return err;
	// Room for the shadow is added on the right and bottom: offset 3 and blur 4 turn 100 x 50 into
	// 107 x 57. A fraction in the sum is cut off.
	int32_t margin = int32_t(offset + blur);
	if (margin < 0)
		return -1;
	if (int32_t err = Create(width + margin, height + margin, 0, nullptr); err < 0)
		return err;
	if (make_context() < 0)
		return -1;
	zRect all(0, 0, Width() - 1, Height() - 1);
	fill_with_shadow(all, background, nullptr);

	// The platform's standard shadow colour: black at a third.
	const clShadow shadow{zColor(0, 0, 0, 85), offset, offset, blur};
	return clDrawWithShadow(fContext, Width(), Height(), zRect(0, 0, width - 1, height - 1), shadow,
		[&](cairo_t* context) {
		clDrawScaled(context, source.fSurface, 0, 0, width, height);
	});
}

int32_t clPicture::Copy(clPicture& source)
{
	if (&source == this)
		return 0;
	if (int32_t err = source.make_picture_data(); err < 0)
		return err;
	int32_t stride = cairo_image_surface_get_stride(source.fSurface);
	// Taking over the source's row size lets a single memcpy carry all rows. Create refuses if
	// this picture already holds a surface.
	if (int32_t err = Create(source.Width(), source.Height(), stride, nullptr); err < 0)
		return err;
	cairo_surface_flush(source.fSurface);
	std::memcpy(fOwnPixels, cairo_image_surface_get_data(source.fSurface),
		size_t(stride) * size_t(Height()));
	cairo_surface_mark_dirty(fSurface);
	return 0;
}

int32_t clPicture::ToPixelBuffer(zBuffer& buffer, uint32_t* rowBytes)
{
	if (rowBytes != nullptr)
		*rowBytes = 0;
	if (int32_t err = make_picture_data(); err < 0)
		return err;
	// Rows may be longer than 4 x width, and the padding is copied too, so the reader must step by
	// the returned row bytes.
	uint32_t stride = uint32_t(cairo_image_surface_get_stride(fSurface));
	uint32_t size = stride * uint32_t(Height());
	if (buffer.ResizeTo(size, zBuffer::kAlign32) < 0)
		return -1;
	cairo_surface_flush(fSurface);
	std::memcpy(buffer.Data(), cairo_image_surface_get_data(fSurface), size);
	if (rowBytes != nullptr)
		*rowBytes = stride;
	return 0;
}
