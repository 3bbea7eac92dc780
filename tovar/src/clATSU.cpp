/*
 * Lays out, draws and measures text with Pango and Cairo. The object holds one text and the layout
 * last built from it, and a text must be accepted before a layout can be made. Drawing, bounds and
 * prefix widths bring their own text and so replace the held one; line breaking and the check of a
 * font's coverage work on the text set earlier. Pango counts in 1/1024 pixel, and measured widths
 * and heights are rounded to whole pixels.
 */
#include "clATSU.h"

#include <cmath>
#include <cstring>
#include <pango/pangocairo.h>

#include "clFont.h"
#include "clPictureDraw.h"
#include "clThreadFonts.h"
#include "zBabel.h"

namespace {

constexpr int kTabStops = 200;

int pixels(int units)
{
	return int(std::lround(double(units) / PANGO_SCALE));
}

// UTF-16 units of the first byteCount bytes of valid UTF-8 text.
uint32_t utf16_units(const char* text, int byteCount)
{
	// Characters above U+FFFF take a surrogate pair and count twice: an ASCII letter, a two-byte
	// letter and a four-byte emoji, 7 bytes, give 1 + 1 + 2 = 4 units.
	uint32_t units = 0;
	for (const char* c = text; c < text + byteCount; c = g_utf8_next_char(c))
		units += g_utf8_get_char(c) > 0xFFFF ? 2 : 1;
	return units;
}

}  // namespace

clATSU::clATSU() = default;

clATSU::~clATSU()
{
	if (fLayout != nullptr)
		g_object_unref(fLayout);
}

// The old text is dropped first, so after a failure make_layout refuses to run. A negative length
// means the text ends at its NUL; empty text and invalid UTF-8 are refused.
int32_t clATSU::SetText(const char* text, int32_t length)
{
	fText = zString();
	fHasText = false;
	if (text == nullptr)
		return -1;
	size_t bytes = length < 0 ? std::strlen(text) : size_t(length);
	if (bytes == 0 || bytes > size_t(INT32_MAX) || !g_utf8_validate(text, gssize(bytes), nullptr))
		return -1;
	fText.SetString(text, int32_t(bytes));
	if (size_t(fText.Length()) != bytes)  // a NUL inside the text
		return -1;
	fHasText = true;
	return 0;
}

// Holds the text as UTF-8, yet returns the length in UTF-16 units that was passed in.
int32_t clATSU::ShareUnicodeText(const char16_t* text, int32_t length)
{
	fText = zString();
	fHasText = false;
	zString converted;
	if (text == nullptr || length <= 0 || zBabel::ConvertWideToUTF8(&converted, text, length) < 0)
		return -1;
	if (SetText(converted.String()) < 0)
		return -1;
	return length;
}

// On success the caller owns the description and must free it. Underline and outline have no place
// in it: make_layout and DrawString add those from the style letters.
int32_t clATSU::ToPango(const clFont& font, PangoFontDescription** description)
{
	if (description == nullptr)
		return -1;
	*description = nullptr;
	if (font.Size() <= 0)
		return -1;
	PangoFontDescription* d = pango_font_description_new();
	pango_font_description_set_family(d, font.Family());
	// An absolute size is in device units, so the context's resolution does not scale it as it
	// would a size in points.
	pango_font_description_set_absolute_size(d, double(font.Size()) * PANGO_SCALE);
	uint16_t face = FontStyleFromString(font.Style());
	pango_font_description_set_weight(d, face & 1 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
	pango_font_description_set_style(d, face & 2 ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
	*description = d;
	return 0;
}

// Starting from a new layout also drops the wrap width that StringBounds or FindLineOffsets set on
// the previous one. On failure fLayout is null.
int32_t clATSU::make_layout(const clFont& font)
{
	if (fLayout != nullptr) {
		g_object_unref(fLayout);
		fLayout = nullptr;
	}
	if (!fHasText)
		return -1;
	PangoFontDescription* description = nullptr;
	if (int32_t err = ToPango(font, &description); err < 0)
		return err;

	fLayout = pango_layout_new(clThreadFontContext());
	pango_layout_set_font_description(fLayout, description);
	// The layout keeps its own copy of the description, and of the tab array below, so both are
	// freed here.
	pango_font_description_free(description);
	pango_layout_set_text(fLayout, fText.String(), fText.Length());

	PangoTabArray* tabs = pango_tab_array_new(kTabStops, TRUE);
	for (int i = 0; i < kTabStops; i++)
		pango_tab_array_set_tab(tabs, i, PANGO_TAB_LEFT, (i + 1) * kTabWidth);
	pango_layout_set_tabs(fLayout, tabs);
	pango_tab_array_free(tabs);

	if (FontStyleFromString(font.Style()) & 4) {
		PangoAttrList* attributes = pango_attr_list_new();
		pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
		pango_layout_set_attributes(fLayout, attributes);
		pango_attr_list_unref(attributes);
	}
	return 0;
}

int32_t clATSU::DrawString(cairo_t* context, const clFont& font, int32_t x, int32_t y,
	const char* text, int32_t length)
{
	if (context == nullptr)
		return -1;
	if (int32_t err = SetText(text, length); err < 0)
		return err;
	if (int32_t err = make_layout(font); err < 0)
		return err;

	cairo_save(context);
	cairo_move_to(context, x, y);
	if (FontStyleFromString(font.Style()) & 8) {
		// The outline is stroked first and the letters are filled over it, so with an opaque
		// colour only the stroke's outer half shows: at size 20 the pen is 2 pixels wide and 1
		// pixel remains around each letter. The stroke must preserve the path for the fill.
		pango_cairo_layout_path(context, fLayout);
		cairo_set_line_width(context, font.Size() / 10.0);
		cairo_set_line_cap(context, CAIRO_LINE_CAP_SQUARE);
		// A light outline around dark letters, a dark one around light.
		if (font.GlyphColor().Brightness() <= 0.5f)
			cairo_set_source_rgb(context, 1, 1, 1);
		else
			cairo_set_source_rgb(context, 0, 0, 0);
		cairo_stroke_preserve(context);
		clSetSourceColor(context, font.GlyphColor());
		cairo_fill(context);
	} else {
		clSetSourceColor(context, font.GlyphColor());
		pango_cairo_show_layout(context, fLayout);
	}
	cairo_restore(context);
	// A context keeps its first error, so one that had already failed on entry also gives -1.
	return cairo_status(context) == CAIRO_STATUS_SUCCESS ? 0 : -1;
}

// Reads left and top from bounds and sets only right and bottom, as inclusive edges: left 10 and
// width 50 give right 59.
int32_t clATSU::StringBounds(cairo_t*, const clFont& font, const char* text, zRect* bounds,
	int32_t wrapWidth)
{
	if (bounds == nullptr)
		return -1;
	if (int32_t err = SetText(text); err < 0)
		return err;
	if (int32_t err = make_layout(font); err < 0)
		return err;

	PangoRectangle logical;
	pango_layout_get_extents(fLayout, nullptr, &logical);
	int32_t width = pixels(logical.width);
	int32_t height = pixels(logical.height);
	// A face whose descent outweighs its ascent is measured by its ascent.
	int32_t ascent = pixels(pango_layout_get_baseline(fLayout));
	// With height 20 and ascent 9 the descent is 11, so the height becomes 9 + 3 = 12.
	if (ascent < height - ascent)
		height = ascent + ascent / 3;
	if (wrapWidth > 0) {
		// Every line of the wrapped text as tall as the unwrapped text.
		int lines = pango_layout_get_line_count(fLayout);
		pango_layout_set_width(fLayout, wrapWidth * PANGO_SCALE);
		pango_layout_set_wrap(fLayout, PANGO_WRAP_WORD);
		// One line that wraps into three gives 3 - 1 + 1 = 3 times the height.
		height *= pango_layout_get_line_count(fLayout) - lines + 1;
		if (wrapWidth < width)
			width = wrapWidth;
	}
	bounds->right = bounds->left + width - 1;
	bounds->bottom = bounds->top + height - 1;
	return 0;
}

// Each pair is a byte offset and the pixel width of the text before it: "ab" with clusters ending
// at 7 and 15 pixels gives (1, 7) and (2, 15).
int32_t clATSU::PrefixWidths(const clFont& font, const char* text,
	std::vector<std::pair<int32_t, int32_t>>* widths)
{
	if (widths == nullptr)
		return -1;
	widths->clear();
	if (int32_t err = SetText(text); err < 0)
		return err;
	if (int32_t err = make_layout(font); err < 0)
		return err;
	// One walk over the clusters: each ends where the next starts, at the
	// right edge of its logical extent.
	PangoLayoutIter* iterator = pango_layout_get_iter(fLayout);
	int32_t rightEdge = 0;
	do {
		const int32_t start = pango_layout_iter_get_index(iterator);
		// Clusters come in visual order, so in right-to-left text the starts go down; those are
		// passed over to keep the offsets rising.
		if (start > 0 && (widths->empty() || start > widths->back().first))
			widths->emplace_back(start, pixels(rightEdge));
		PangoRectangle logical;
		pango_layout_iter_get_cluster_extents(iterator, nullptr, &logical);
		rightEdge = logical.x + logical.width;
	} while (pango_layout_iter_next_cluster(iterator));
	pango_layout_iter_free(iterator);
	PangoRectangle logical;
	pango_layout_get_extents(fLayout, nullptr, &logical);
	widths->emplace_back(fText.Length(), pixels(logical.width));
	return 0;
}

// Offsets count UTF-16 units from the start of the text: a line that begins at byte 3, after a
// two-byte letter and a space, is reported as 2. Without a text the list is empty and the call
// succeeds.
int32_t clATSU::FindLineOffsets(const clFont& font, float width, std::vector<uint32_t>* offsets,
	bool breakAnywhere)
{
	if (offsets == nullptr)
		return -1;
	offsets->clear();
	if (!fHasText)
		return 0;
	if (int32_t err = make_layout(font); err < 0)
		return err;

	pango_layout_set_width(fLayout, int(std::lround(double(width) * PANGO_SCALE)));
	pango_layout_set_wrap(fLayout, breakAnywhere ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD);
	for (GSList* l = pango_layout_get_lines_readonly(fLayout); l != nullptr; l = l->next) {
		auto* line = static_cast<PangoLayoutLine*>(l->data);
		offsets->push_back(utf16_units(fText.String(), line->start_index));
	}
	return 0;
}

// Also answers true when it cannot tell: no text, a size that is not positive, or no font loaded.
// Only the first missing character decides the substitute.
bool clATSU::DoesFontMatchText(const clFont& font, zString* substitute)
{
	if (substitute != nullptr)
		*substitute = zString();
	PangoFontDescription* description = nullptr;
	if (!fHasText || ToPango(font, &description) < 0)
		return true;
	PangoFont* loaded = pango_font_map_load_font(clThreadFontMap(), clThreadFontContext(),
		description);
	pango_font_description_free(description);
	if (loaded == nullptr)
		return true;

	const char* missing = nullptr;
	for (const char* c = fText.String(); *c != 0 && missing == nullptr; c = g_utf8_next_char(c)) {
		gunichar ch = g_utf8_get_char(c);
		// Control characters such as tab and newline need no glyph, so they never count as
		// missing.
		if (ch >= 0x20 && !pango_font_has_char(loaded, ch))
			missing = c;
	}
	g_object_unref(loaded);
	if (missing == nullptr)
		return true;

	// The family the layout falls back to for that character.
	if (substitute != nullptr && make_layout(font) == 0) {
		int index = int(missing - fText.String());
		PangoLayoutIter* iter = pango_layout_get_iter(fLayout);
		do {
			PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
			if (run != nullptr && index >= run->item->offset
				&& index < run->item->offset + run->item->length) {
				PangoFontDescription* used = pango_font_describe(run->item->analysis.font);
				*substitute = pango_font_description_get_family(used);
				// The family name belongs to this description, so it is freed only after the
				// assignment.
				pango_font_description_free(used);
				break;
			}
		} while (pango_layout_iter_next_run(iter));
		pango_layout_iter_free(iter);
	}
	return false;
}

uint16_t clATSU::FontStyleFromString(const char* letters)
{
	uint16_t face = 0;
	for (const char* c = letters; c != nullptr && *c != 0; c++) {
		switch (*c) {
		case 'b': face |= 1; break;
		case 'i': face |= 2; break;
		case 'u': face |= 4; break;
		case 'o': face |= 8; break;
		default: break;
		}
	}
	return face;
}

// The buffer needs room for four bytes, three letters and the NUL; face 3 gives "bi".
char* clATSU::StringForFontStyle(char* buffer, int16_t face)
{
	char* out = buffer;
	if (face & 1)
		*out++ = 'b';
	if (face & 2)
		*out++ = 'i';
	if (face & 4)
		*out++ = 'u';
	*out = 0;
	return buffer;
}
