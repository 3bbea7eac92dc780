#pragma once
#include <cstdint>

#include "zString.h"

class clFont;
typedef struct _cairo cairo_t;
typedef struct _cairo_font_face cairo_font_face_t;
typedef struct _PangoFontDescription PangoFontDescription;

// A widget font: a family number, a size in pixels and face bits (1 bold,
// 2 italic, 4 underline, 8 outline). Family numbers stand for family
// names: 0 is the system font (kSystemFontName); every other name gets the
// next free number the first time a font is made from it, the same for
// every spelling that differs only in case, and keeps it for the life of
// the process. A number means nothing outside the process.
//
// Size 0 stands for the default size (kDefaultSize) wherever the font is
// measured or drawn. A font does not change once made, so one may be read
// from any thread; measuring uses the calling thread's Pango font map.
class clMacFont {
public:
	static constexpr int16_t kSystemFont = 0;
	static constexpr const char* kSystemFontName = "Sans";
	static constexpr int16_t kDefaultSize = 12;
	// Names that get numbers; later names get the system font's.
	static constexpr int32_t kMaxFamilies = 32767;

	// The system font at size 0 (the default size), plain.
	clMacFont() = default;
	// A null or empty name is the system font; a name is cut to 127 bytes
	// as clFont cuts it. Sizes are kept within 0 to 32767 (below 0: the
	// default size) and the face to its low 8 bits.
	clMacFont(const char* family, int32_t size, int32_t face);

	int16_t FamilyNumber() const { return fFamily; }
	int16_t Size() const { return fSize; }
	int16_t Face() const { return fFace; }
	// The family's name in UTF-8.
	zString FamilyName() const;

	// The height of a line of the font as Pango lays it out: ascent plus
	// descent in whole pixels, and with leading the font's own line gap
	// on top (never below 0). 0 when no font can be loaded at all.
	int32_t FontPixelHeight(bool withLeading) const;
	// Fills the font with the family's name, no style letters and the
	// size as it is (0 stays 0).
	void ToTovar(clFont& font) const;
	// A new description (family, absolute size in pixels, bold weight for
	// face bit 1, italic slant for bit 2) that the caller frees with
	// pango_font_description_free. Underline and outline are drawing, not
	// font, matters and do not appear in it.
	int32_t ToPango(PangoFontDescription** description) const;

private:
	int16_t fFamily = kSystemFont;
	int16_t fSize = 0;
	int16_t fFace = 0;
};

// Selects a widget font on a Cairo context for the life of the object: the
// context's font face and font matrix are saved, replaced by the face Pango
// chooses for the font at its size, and put back on destruction. Text the
// context draws and measures itself (cairo_show_text, cairo_text_extents)
// then uses that font; Pango layouts take their font from a clFont instead.
// A null context or font changes nothing. The object lives on the thread
// that draws into the context.
class clMacFont_AutoSet {
public:
	clMacFont_AutoSet(const clMacFont& font, cairo_t* context);
	clMacFont_AutoSet(const clMacFont* font, cairo_t* context);
	~clMacFont_AutoSet();
	clMacFont_AutoSet(const clMacFont_AutoSet&) = delete;
	clMacFont_AutoSet& operator=(const clMacFont_AutoSet&) = delete;

private:
	cairo_t* fContext = nullptr;              // null when nothing was set
	cairo_font_face_t* fSavedFace = nullptr;  // a reference of our own
	double fSavedMatrix[6] = {};              // xx, yx, xy, yy, x0, y0
};
