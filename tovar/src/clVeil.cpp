/*
 * Draws a tree of records, the description, into pixels that the caller owns. BuildToBuffer wraps
 * the buffer in a clPicture, fills the background and starts draw_loop, which walks the children
 * recursively, places each one and lets draw_element draw it by kind. The sizes that come back
 * from drawing move the next sibling along when the parent flows. The public methods that use
 * fDescription hold fLock, BuildToBuffer for the whole drawing, so a description is not replaced
 * halfway through.
 */
#include "clVeil.h"

#include <algorithm>
#include <cstring>

#include "clFont.h"
#include "clPicture.h"
#include "clPictureProvider.h"
#include "clTovar.h"
#include "clVeilRecord.h"
#include "zCritical.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

// Coordinates from templates are outside input: they are kept within
// this many pixels of the origin, so layout arithmetic cannot overflow.
constexpr int64_t kCoordinateLimit = int64_t(1) << 24;

// Clamps to the limit on either side: 20000000 becomes 16777216. The result fits int32_t, and sums
// of a few such values stay far inside int64_t.
int32_t sane(int64_t value)
{
	return int32_t(std::clamp(value, -kCoordinateLimit, kCoordinateLimit));
}

zRect sane_rect(int64_t left, int64_t top, int64_t right, int64_t bottom)
{
	return zRect(sane(left), sane(top), sane(right), sane(bottom));
}

zRect sane_rect(const zRect& r)
{
	return sane_rect(r.left, r.top, r.right, r.bottom);
}

// Both edges belong to the rectangle: top 0 and bottom 9 make 10 rows, and the all-zero rectangle
// is one pixel high. The sum is done in 64 bits so that extreme edges cannot overflow.
int64_t height_of(const zRect& r)
{
	return int64_t(r.bottom) - r.top + 1;
}

int64_t width_of(const zRect& r)
{
	return int64_t(r.right) - r.left + 1;
}

// A colour as a premultiplied pixel word.
uint32_t premultiplied(const zColor& color)
{
	// Adding 127 rounds to the nearest value: channel 200 at alpha 128 gives (25600 + 127) / 255 =
	// 100.
	auto scale = [&](uint8_t channel) { return uint32_t((channel * color.alpha + 127) / 255); };
	return uint32_t(color.alpha) << 24 | scale(color.red) << 16 | scale(color.green) << 8
		| scale(color.blue);
}

// A missing value reads as "" and gives 0, which matches none of the letters tested for.
char first_letter(const zRecord& record, zVarID id)
{
	const char* text = record.AsCString(id, "");
	return text[0];
}

}  // namespace

// What one drawing call works with.
struct clVeil::Pass {
	clPicture& picture;
	clPictureProvider& provider;
	// An element is drawn only if its layer bit is set here.
	uint8_t layerMask;
	// Moves dynamic text; 0 leaves it at its starting place.
	int64_t time;
};

clVeil::clVeil(const clFontManager& fonts, const zRecord& description)
	: fFonts(fonts), fLock(zCritical::Factory(1)), fDescription(std::make_unique<zRecord>(description))
{
}

clVeil::~clVeil() = default;

int32_t clVeil::GetDescription(zRecord& out) const
{
	zCriticalLocker lock(fLock.get());
	out.Copy(*fDescription, true, true);
	return 0;
}

int32_t clVeil::SetDescription(const zRecord& description)
{
	// Copied before the lock is taken, so others wait only for the exchange and the release of the
	// old record.
	auto copy = std::make_unique<zRecord>(description);
	zCriticalLocker lock(fLock.get());
	fDescription = std::move(copy);
	return 0;
}

bool clVeil::CompareDescription(const zRecord& description) const
{
	zCriticalLocker lock(fLock.get());
	return zXML::AreRecordsEqualUsingXMLBuffers(description, *fDescription);
}

// Only the size of area counts: (10, 10, 109, 59) gives a picture of 100 by 50 whose drawing
// starts at (0, 0). A description without a width is refused.
int32_t clVeil::BuildToBuffer(void* buffer, const zRect& area, int32_t rowBytes,
	clPictureProvider& provider, uint8_t layerMask, int64_t time, const zColor* background)
{
	zCriticalLocker lock(fLock.get());
	if (!fDescription->ExistsID(kTovarWidth) || buffer == nullptr || rowBytes <= 0)
		return -1;
	int64_t width = width_of(area);
	int64_t height = height_of(area);
	if (width <= 0 || height <= 0 || width > clPicture::kMaxSide || height > clPicture::kMaxSide)
		return -1;
	clPicture picture;
	if (int32_t err = picture.Create(int32_t(width), int32_t(height), rowBytes, buffer); err < 0)
		return err;

	// Counts whole rows by rowBytes, so the fill also covers padding to the right of the picture.
	const size_t words = size_t(rowBytes) / 4 * size_t(height);
	uint32_t* pixels = static_cast<uint32_t*>(buffer);
	// The description's own colour goes before the caller's background. With neither, the pixels
	// already in the buffer stay and are drawn over.
	if (fDescription->ExistsID(kVarColor))
		std::fill_n(pixels, words, premultiplied(fDescription->AsColor(kVarColor, zColor())));
	else if (background != nullptr)
		std::fill_n(pixels, words, premultiplied(*background));

	Pass pass{picture, provider, layerMask, time};
	draw_loop(pass, *fDescription, zRect(0, 0, int32_t(width) - 1, int32_t(height) - 1), 0);
	return 0;
}

// Looks at direct children only, and only those on a layer in the mask. The largest timescale and
// the largest duration are found separately, so they may come from different children. Each output
// pointer may be null.
int32_t clVeil::LayerInfo(zRect* extent, uint8_t layerMask, int64_t* timescale,
	int64_t* duration) const
{
	zCriticalLocker lock(fLock.get());
	const zRecord& root = *fDescription;
	if (!root.ExistsID(kTovarWidth))
		return -1;
	zRect bounds(0, 0, 0, 0);
	int64_t scale = 0;
	int64_t longest = 0;
	if (root.HasChildren()) {
		// Edges are inclusive, so a width of 320 gives a right edge of 319. Children may widen
		// these bounds but never shrink them.
		bounds = sane_rect(0, 0, root.AsInt64(kTovarWidth, 0) - 1, root.AsInt64(kTovarHeight, 0) - 1);
		for (int32_t i = 0; i < root.ChildCount(); i++) {
			const zRecord& child = *root.Child(i);
			if ((clVeilRecord::LayerBit(child) & layerMask) == 0)
				continue;
			if (child.ExistsID(kTovarRect)) {
				zRect r = child.AsRect(kTovarRect, zRect());
				bounds = zRect(std::min(bounds.left, r.left), std::min(bounds.top, r.top),
					std::max(bounds.right, r.right), std::max(bounds.bottom, r.bottom));
			}
			scale = std::max(scale, child.AsInt64(kTovarTimescale, 0));
			longest = std::max(longest, child.AsInt64(kTovarDuration, 0));
		}
	}
	if (extent != nullptr)
		*extent = bounds;
	if (timescale != nullptr)
		*timescale = scale;
	if (duration != nullptr)
		*duration = longest;
	return 0;
}

// Draws the children in order, each followed by its own children, so later ones cover earlier
// ones.
void clVeil::draw_loop(Pass& pass, const zRecord& record, const zRect& area, int depth) const
{
	// Stops the recursion, so a deeply nested template cannot exhaust the stack.
	if (depth >= kMaxDepth)
		return;
	const char flow = first_letter(record, kTovarFlow);
	const bool flows = flow == 'v' || flow == 'h';
	const int64_t gap = sane(record.AsInt64(kTovarGap, 0));
	zRect r = area;
	if (record.ExistsID(kTovarBorder)) {
		zRect inset = sane_rect(record.AsRect(kTovarBorder, zRect()));
		r = sane_rect(int64_t(r.left) + inset.left, int64_t(r.top) + inset.top,
			int64_t(r.right) - inset.right, int64_t(r.bottom) - inset.bottom);
	}

	for (int32_t i = 0; i < record.ChildCount(); i++) {
		const zRecord& child = *record.Child(i);
		// In a flow, a child's own rectangle also becomes the point from which the following
		// siblings continue.
		if (child.ExistsID(kTovarRect))
			r = sane_rect(child.AsRect(kTovarRect, zRect()));
		else if (!flows)
			r = area;

		zRect e(0, 0, 0, 0);
		if ((clVeilRecord::LayerBit(child) & pass.layerMask) != 0)
			e = draw_element(pass, child, r, flows ? flow : 0);
		// Done even if the child's layer is masked out, since its children carry layers of their
		// own. They start from the child's rectangle.
		draw_loop(pass, child, r, depth + 1);

		// An element that drew nothing advances a flow by the gap and one.
		if (flow == 'v') {
			// Text 20 pixels high with a gap of 5 moves the next child down 25. Both edges move,
			// so the rectangle keeps its height.
			int64_t step = height_of(e) + gap;
			r = sane_rect(r.left, r.top + step, r.right, r.bottom + step);
		} else if (flow == 'h') {
			int64_t step = width_of(e) + gap;
			r = sane_rect(r.left + step, r.top, r.right + step, r.bottom);
		}
	}
}

// The result tells draw_loop how far to advance: only its width or height is used, not its
// position.
zRect clVeil::draw_element(Pass& pass, const zRecord& element, const zRect& r, char flow) const
{
	switch (clVeilRecord::ElementKind(element)) {
	case 'i':
		draw_image(pass, element, r);
		return zRect(0, 0, 0, 0);
	case 't':
		return draw_text(pass, element, r, flow);
	case 'c':
		return draw_color(pass, element, r);
	default:
		return zRect(0, 0, 0, 0);
	}
}

// A picture the provider cannot supply is skipped without an error. One that was obtained must be
// given back, or its use count stays raised.
void clVeil::draw_image(Pass& pass, const zRecord& element, const zRect& r) const
{
	clPicture* image = pass.provider.GetByURL(element.AsCString(kTovarURL, ""));
	if (image == nullptr)
		return;
	pass.picture.DrawPicture(image, r);
	pass.provider.Return(image);
}

zRect clVeil::draw_text(Pass& pass, const zRecord& element, const zRect& r, char flow) const
{
	zPoint at(r.left, r.top);
	const int64_t period = element.AsInt64(kTovarDuration, 0);
	// Dynamic text shifts left one pixel per unit of time and starts over after each period: at
	// time 2500 with a duration of 1000 it stands 500 pixels to the left. The remainder is taken
	// first, so a large time does not hit the clamp.
	if (clVeilRecord::LayerBit(element) == kVeilLayerDynamic && pass.time != 0 && period > 0)
		at.x = sane(int64_t(at.x) - sane(pass.time % period));

	clFont font(fFonts, element);
	// Has to outlive text, which may point into it.
	zVariable::TextBuffer buffer;
	const char* text = element.AsCString(kTovarText, "", &buffer);

	zRect e(0, 0, 0, 0);
	zRect justification = r;
	// A flow needs the text's measured size, both to advance by and to fit the rectangle along the
	// flow's axis; the other axis keeps its full extent. Outside a flow nothing is measured and e
	// stays one pixel.
	if (flow != 0) {
		pass.picture.CalculateStringSize(text, font, e);
		if (flow == 'h')
			justification.right = sane(int64_t(justification.left) + e.right - e.left);
		else
			justification.bottom = sane(int64_t(justification.top) + e.bottom - e.top);
	}
	font.SetJustification(clFont::JustificationFromString(element.AsCString(kTovarJustification, "v")));
	pass.picture.DrawString(text, -1, font, at, &justification);
	return e;
}

// The element's own width and height replace those of the rectangle, while the top left corner
// stays: left 10 and width 50 fill columns 10 to 59. The filled rectangle is returned, so a flow
// advances by its real size.
zRect clVeil::draw_color(Pass& pass, const zRecord& element, const zRect& r) const
{
	const int64_t width = sane(element.AsInt64(kTovarWidth, width_of(r)));
	const int64_t height = sane(element.AsInt64(kTovarHeight, height_of(r)));
	zRect e = sane_rect(r.left, r.top, r.left + width - 1, r.top + height - 1);
	pass.picture.DrawColor(element.AsColor(kVarColor, zColor()), e,
		element.AsBool(kTovarShadow, false));
	return e;
}
