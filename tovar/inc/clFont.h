#pragma once
#include <cstddef>
#include <cstdint>

#include "zColor.h"
#include "zPoint.h"
#include "zString.h"

class clFontManager;
class zRecord;

// Justification flags of a font, as drawing applies them (later flags of
// this list override earlier ones when several are set: right, left,
// bottom, top, vertical centre, horizontal centre).
constexpr uint8_t kJustifyLeft = 0x01;
constexpr uint8_t kJustifyTop = 0x02;
constexpr uint8_t kJustifyRight = 0x04;
constexpr uint8_t kJustifyBottom = 0x08;
constexpr uint8_t kJustifyHCenter = 0x10;
constexpr uint8_t kJustifyVCenter = 0x20;

// How a piece of text looks: family and style letters, size, glyph
// colour, justification flags and an optional shadow. A plain value, owned
// by whoever draws; one thread at a time.
class clFont {
public:
	static constexpr size_t kNameBytes = 128;  // text at most 127 bytes

	clFont();
	// The defaults, then SetFromGUIRecord.
	clFont(const clFontManager& manager, const zRecord& record);

	// Clears family, style, size, justification and shadow blur.
	void init();
	// Names longer than 127 bytes are cut before the last whole UTF-8
	// character that fits.
	void SetRequiredUTF8(const char* family, const char* style, int32_t size);

	// Fills the font from a GUI record or title text. A font id ('fnID')
	// takes the variant the manager holds for it in the current language
	// (variants may name further ids; a chain deeper than
	// kMaxVariantDepth, a loop among them, counts as unknown), then the
	// record's own colour ('colr'), justification letters and style; its
	// family and size are not used. Without an id: family "Arial", size 9
	// and the record's values. Shadow keys apply in both cases: 'shdT'
	// present (whatever its value) gives the standard shadow, which
	// 'shdC', 'shdO' and 'shdB' then adjust.
	void SetFromGUIRecord(const clFontManager& manager, const zRecord& record);
	static constexpr int kMaxVariantDepth = 8;

	// Reads a plain font record: family (default "Arial"), style, size
	// (default 12), and when present the justification as a number and
	// the shadow's blur, colour and offset.
	void SetFromRecord(const zRecord& record);
	// Writes family, style and size; the justification and blur when not
	// 0; the shadow's offset and colour whenever the font has a shadow.
	void GetAsRecord(zRecord& record) const;

	// Letters l t r b h v c to flags; other characters are ignored.
	static uint8_t JustificationFromString(const char* letters);

	void SetJustification(uint8_t flags) { fJustification = flags; }
	void SetGlyphColor(const zColor& color) { fGlyphColor = color; }
	void SetShadow(const zColor& color, const zPoint& offset, float blur);

	const char* Family() const { return fFamily; }
	const char* Style() const { return fStyle; }
	int32_t Size() const { return fSize; }
	const zColor& GlyphColor() const { return fGlyphColor; }
	uint8_t Justification() const { return fJustification; }
	const zColor& ShadowColor() const { return fShadowColor; }
	const zPoint& ShadowOffset() const { return fShadowOffset; }
	float ShadowBlur() const { return fShadowBlur; }
	// An offset other than (0, 0) or a blur other than 0.
	bool HasShadow() const;

private:
	void set_from_gui_record(const clFontManager& manager, const zRecord& record, int depth);

	char fFamily[kNameBytes];
	char fStyle[kNameBytes];
	int32_t fSize = 0;
	zColor fGlyphColor;
	uint8_t fJustification = 0;
	zColor fShadowColor;
	zPoint fShadowOffset;
	float fShadowBlur = 0;
};

// Copies text into a buffer of the given size, always terminated, cut
// before a UTF-8 character that would not fit whole.
void clCopyUTF8(char* output, size_t outputSize, const char* text);
