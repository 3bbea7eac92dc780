/*
 * Draws images, text, the pop-up arrow and the drag outline for views, on a cairo context the
 * caller supplies. Text goes through ShortenToFit, which cuts it between UTF-8 characters and adds
 * an ellipsis, using widths measured from a single layout. Bounds are integer rectangles with
 * inclusive edges, hence the + 1 in widths and heights. The drawing methods save and restore the
 * context, while RoundRectPath only adds a path to it.
 */
#include <algorithm>
#include <cairo.h>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "clATSU.h"
#include "clFont.h"
#include "eCairoShadow.h"
#include "eMacUtils.h"

namespace {

constexpr double kImageShadowBlur = 5;
constexpr double kGhostAlpha = 0.5;
constexpr int32_t kStateShadow = 2;
constexpr int32_t kStateGhost = 3;
constexpr int32_t kShortenedLeft = 3;
constexpr int32_t kTextSideRoom = 6;
constexpr int32_t kPopupArrowWidth = 10;
constexpr double kDragHiliteWidth = 2.5;
constexpr const char* kEllipsis = "\xe2\x80\xa6";

void set_source(cairo_t* context, const zColor& color)
{
	cairo_set_source_rgba(context, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
		color.alpha / 255.0);
}

// Byte lengths of the text's prefixes of 1, 2, ... characters; the last
// is the whole text.
std::vector<int32_t> character_ends(const char* text)
{
	std::vector<int32_t> ends;
	int32_t i = 0;
	while (text[i] != '\0') {
		i++;
		// Bytes of the form 10xxxxxx continue a character. For "aé", bytes 61 c3 a9, the ends are
		// 1 and 3; the closing zero byte stops this loop.
		while ((uint8_t(text[i]) & 0xc0) == 0x80)
			i++;
		ends.push_back(i);
	}
	return ends;
}

}  // namespace

void eMacUtils::RoundRectPath(cairo_t* context, const zFloatRect& rect, float ovalWidth,
	float ovalHeight)
{
	if (context == nullptr)
		return;
	if (ovalWidth == 0 || ovalHeight == 0) {
		cairo_rectangle(context, rect.x, rect.y, rect.width, rect.height);
		return;
	}
	// Corners of radius 1 in a space scaled by the oval: the path keeps
	// the device positions when the matrix is put back.
	cairo_matrix_t saved;
	cairo_get_matrix(context, &saved);
	cairo_translate(context, rect.x, rect.y);
	cairo_scale(context, ovalWidth, ovalHeight);
	// The rectangle's size in oval units: 40 by 20 with an oval of 5 by 5 gives 8 by 4, so the
	// corner centres lie at 1 and 7 across, 1 and 3 down.
	const double fw = rect.width / ovalWidth;
	const double fh = rect.height / ovalHeight;
	cairo_move_to(context, fw, fh / 2);
	// cairo_arc joins the current point to the arc's start with a line, so the four arcs draw the
	// straight sides too.
	cairo_arc(context, fw - 1, fh - 1, 1, 0, M_PI / 2);
	cairo_arc(context, 1, fh - 1, 1, M_PI / 2, M_PI);
	cairo_arc(context, 1, 1, 1, M_PI, 3 * M_PI / 2);
	cairo_arc(context, fw - 1, 1, 1, 3 * M_PI / 2, 2 * M_PI);
	cairo_close_path(context);
	cairo_set_matrix(context, &saved);
}

int32_t eMacUtils::DrawImageInView(cairo_t* context, const zRect& bounds, cairo_surface_t* image,
	int32_t state)
{
	// The size calls below work only on image surfaces, so other kinds are refused.
	if (context == nullptr || image == nullptr || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE)
		return -1;
	const int32_t width = cairo_image_surface_get_width(image);
	const int32_t height = cairo_image_surface_get_height(image);
	zRect place(0, 0, width - 1, height - 1);
	place.CenterInParent(bounds);
	auto paint = [&](cairo_t* target) {
		cairo_set_source_surface(target, image, place.left, place.top);
		if (state == kStateGhost)
			cairo_paint_with_alpha(target, kGhostAlpha);
		else
			cairo_paint(target);
	};
	cairo_save(context);
	int32_t result = 0;
	if (state == kStateShadow) {
		clShadow shadow;
		shadow.color = zColor(0, 0, 0, 255);
		shadow.blur = kImageShadowBlur;
		result = eDrawWithShadow(context, place, shadow, paint);
	} else {
		paint(context);
	}
	cairo_restore(context);
	return result;
}

bool eMacUtils::ShortenToFit(const char* text, int32_t available,
	const std::function<int32_t(const char*)>& measure, zString* out)
{
	*out = zString(text);
	// The test is strict: a text exactly as wide as available does not count as fitting. A false
	// result means out holds the whole text, whether it fits or could not be cut.
	if (text == nullptr || text[0] == '\0' || measure(text) < available)
		return false;
	const std::vector<int32_t> ends = character_ends(text);
	if (ends.size() < 2)
		return false;
	// The longest prefix narrower than the room left beside the
	// ellipsis, by halving: widths grow with the prefix, so a long text
	// is settled in a few measures, well inside the pass limit.
	const int32_t limit = available - kEllipsisRoom;
	size_t fits = 0;                // characters known to fit (0: none yet)
	size_t tooWide = ends.size();   // characters known not to
	zString prefix;
	for (int32_t pass = 0; tooWide - fits > 1 && pass < kMaxShortenPasses; pass++) {
		// middle is at least 1, as the two bounds differ by 2 or more. With ten characters of
		// width 10 and a limit of 45, it tries 5, 2, 3 and 4, and settles on 4.
		const size_t middle = (fits + tooWide) / 2;
		prefix.SetString(text, ends[middle - 1]);
		if (measure(prefix.String()) < limit)
			fits = middle;
		else
			tooWide = middle;
	}
	if (fits == 0)
		return false;
	out->SetString(text, ends[fits - 1]);
	*out += kEllipsis;
	return true;
}

int32_t eMacUtils::DrawTextCenteredInView(cairo_t* context, const zRect& bounds, const char* text,
	const char* family, int32_t size, const zColor& color, const zRect& insets, float alpha)
{
	if (context == nullptr || text == nullptr || text[0] == '\0')
		return -1;
	clFont font;
	font.SetRequiredUTF8(family, "", size);
	font.SetGlyphColor(color);
	clATSU atsu;
	// Every prefix measured from one layout of the whole text: shortening
	// then lays out nothing more.
	std::vector<std::pair<int32_t, int32_t>> prefixes;
	if (atsu.PrefixWidths(font, text, &prefixes) < 0)
		return -1;
	auto measure = [&](const char* candidate) {
		const int32_t length = int32_t(std::strlen(candidate));
		// Entries pair a byte length with a width, and INT32_MIN makes the search stop at the
		// first entry whose length is not below the candidate's: with entries at 1 and 3 bytes, a
		// length of 2 takes the width at 3.
		auto found = std::lower_bound(prefixes.begin(), prefixes.end(), std::make_pair(length, INT32_MIN));
		// A cut inside a cluster counts as wide as the whole cluster.
		return found != prefixes.end() ? found->second : prefixes.back().second;
	};

	const int32_t width = bounds.right - bounds.left + 1;
	const int32_t height = bounds.bottom - bounds.top + 1;
	zString shown;
	const bool shortened = ShortenToFit(text, width - insets.right - kTextSideRoom, measure, &shown);
	zRect extent;
	if (atsu.StringBounds(nullptr, font, shown.String(), &extent, 0) < 0)
		return -1;
	const int32_t textWidth = extent.right - extent.left + 1;
	const int32_t textHeight = extent.bottom - extent.top + 1;
	// Cut or over-wide text starts 3 from the left; other text is centred: width 100 and text 40
	// give 30.
	const int32_t x = shortened || textWidth > width ? kShortenedLeft : (width - textWidth) / 2;
	const int32_t y = (height - textHeight) / 2;

	cairo_save(context);
	// An alpha of 0 means plain drawing without a group, not invisible text. Any other value draws
	// into a group first, so that the text fades as a whole.
	if (alpha != 0)
		cairo_push_group(context);
	int32_t result = atsu.DrawString(context, font, bounds.left + x, bounds.top + y, shown.String());
	if (alpha != 0) {
		cairo_pop_group_to_source(context);
		cairo_paint_with_alpha(context, alpha);
	}
	cairo_restore(context);
	return result;
}

void eMacUtils::DrawPopupArrow(cairo_t* context, const zRect& bounds, const zColor& color)
{
	if (context == nullptr)
		return;
	const double right = bounds.right + 1.0;
	const double left = right - kPopupArrowWidth;
	// The strip is the last 10 units across and the lower half down. Bounds of 0 to 99 by 0 to 19
	// give 90 to 100 by 10 to 20, with its centre at (95, 15).
	const double top = bounds.top + (bounds.bottom - bounds.top + 1) / 2.0;
	const double bottom = bounds.bottom + 1.0;
	// A triangle 7 wide and 4 high in the middle of that strip.
	const double cx = (left + right) / 2;
	const double cy = (top + bottom) / 2;
	cairo_save(context);
	cairo_move_to(context, cx - 3.5, cy - 2);
	cairo_line_to(context, cx + 3.5, cy - 2);
	cairo_line_to(context, cx, cy + 2);
	cairo_close_path(context);
	set_source(context, color);
	cairo_fill(context);
	cairo_restore(context);
}

void eMacUtils::DrawDragHilite(cairo_t* context, const zRect& visible, const zRect& rect,
	const zColor& color)
{
	if (context == nullptr)
		return;
	zRect shown = rect;
	shown.Intersection(visible);
	if (!shown.Valid())
		return;
	zFloatRect outline;
	// The outline lies one unit inside the visible part: the 2.5 wide stroke reaches 1.25 to each
	// side of it, so most of the line falls inside.
	ConvertRect(&outline, zRect(shown.left + 1, shown.top + 1, shown.right - 1, shown.bottom - 1));
	cairo_save(context);
	cairo_rectangle(context, outline.x, outline.y, outline.width, outline.height);
	cairo_set_line_width(context, kDragHiliteWidth);
	set_source(context, color);
	cairo_stroke(context);
	cairo_restore(context);
}
