#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "zRect.h"
#include "zString.h"

class clFont;
typedef struct _cairo cairo_t;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoLayout PangoLayout;

// Lays out and draws UTF-8 text in a clFont with Pango: measures (with
// wrapping to a width), finds line starts, checks whether a font covers a
// text, and draws plain, underlined and outlined text into Cairo contexts.
// Sizes are pixels (a font of size 12 is 12 pixels tall, as points at 72
// dpi). Coordinates grow right and down. Tab stops lie every 30 pixels.
//
// One object belongs to one thread at a time; each thread lays text out
// with its own Pango font map, made on its first use and freed when the
// thread ends.
class clATSU {
public:
	static constexpr int32_t kTabWidth = 30;

	clATSU();
	~clATSU();
	clATSU(const clATSU&) = delete;
	clATSU& operator=(const clATSU&) = delete;

	// The text later calls lay out (length in bytes, -1: to the NUL).
	// -1 for an empty text or one that is not valid UTF-8.
	int32_t SetText(const char* text, int32_t length = -1);
	// The same from UTF-16; returns the length in UTF-16 units, or -1.
	int32_t ShareUnicodeText(const char16_t* text, int32_t length);

	// A new description of the font (family, style letters, size in
	// pixels) that the caller frees with pango_font_description_free. A
	// family no font has is replaced by the system's default face when
	// text is laid out; a face the family lacks is made from its plain one.
	static int32_t ToPango(const clFont& font, PangoFontDescription** description);

	// Draws length bytes of text (-1: all) with its top-left corner at
	// (x, y), in the font's glyph colour; style letter 'o' strokes the
	// outlines in a contrasting colour, size / 10 wide, and fills them.
	// 0, or -1 when the text is empty or invalid or drawing failed.
	int32_t DrawString(cairo_t* context, const clFont& font, int32_t x, int32_t y,
		const char* text, int32_t length = -1);

	// Keeps the bounds' left and top and sets right and bottom to the
	// text's extent: its logical width and height, rounded to pixels. With
	// a wrapping width, that height for every line the wrapping makes, and
	// the wrapping width when the text is wider. -1 for an empty text, bounds untouched. The
	// context is not needed (measures do not depend on it).
	int32_t StringBounds(cairo_t* context, const clFont& font, const char* text, zRect* bounds,
		int32_t wrapWidth);

	// The logical widths of the text's prefixes, one line, from one
	// layout: (bytes, pixels) at the end of each cluster (a character, or
	// several drawn as one), in order, the last being the whole text. -1
	// for an empty or invalid text.
	int32_t PrefixWidths(const clFont& font, const char* text,
		std::vector<std::pair<int32_t, int32_t>>* widths);

	// Starts of the lines of the text set, wrapped to the width, in
	// UTF-16 units; the first is 0. Lines break between words, or anywhere
	// with breakAnywhere. Empty and 0 when no text is set.
	int32_t FindLineOffsets(const clFont& font, float width, std::vector<uint32_t>* offsets,
		bool breakAnywhere);

	// True when the font has a glyph for every character of the text set
	// (controls aside), substitute then empty. Otherwise false, with the
	// family that will stand in for the first character it lacks.
	bool DoesFontMatchText(const clFont& font, zString* substitute);

	// Face bits of style letters: b 1, i 2, u 4, o 8, wherever they occur.
	static uint16_t FontStyleFromString(const char* letters);
	// Writes b, i, u for the bits 1, 2, 4 and a NUL into at least 4 bytes;
	// the outline bit is not written. Returns the buffer.
	static char* StringForFontStyle(char* buffer, int16_t face);

private:
	int32_t make_layout(const clFont& font);

	zString fText;
	bool fHasText = false;
	PangoLayout* fLayout = nullptr;  // remade by each operation
};
