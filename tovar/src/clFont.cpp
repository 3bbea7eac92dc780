/*
 * Keeps the settings text is drawn with and moves them in and out of records. Records come in two
 * forms: the GUI form may name a font table entry, looked up through the font manager, and spells
 * justification in letters; the plain form needs no manager and stores justification as a number.
 * Both readers touch the shadow only where its keys are present, so what a font held before can
 * show through.
 */
#include "clFont.h"

#include <cstring>

#include "clFontManager.h"
#include "clTovar.h"
#include "zQuonStrings.h"
#include "zRecord.h"

// Writes at most outputSize bytes, NUL included; a null text gives an empty string. With
// outputSize 5, "abc" followed by a two-byte letter is cut at 4, backs up to 3 and yields "abc".
void clCopyUTF8(char* output, size_t outputSize, const char* text)
{
	if (outputSize == 0)
		return;
	size_t length = text != nullptr ? std::strlen(text) : 0;
	if (length >= outputSize) {
		length = outputSize - 1;
		// Back up over continuation bytes to the lead byte of the character
		// that did not fit, and cut before it.
		while (length > 0 && (uint8_t(text[length]) & 0xC0) == 0x80)
			length--;
	}
	if (length > 0)
		std::memcpy(output, text, length);
	output[length] = 0;
}

clFont::clFont()
{
	init();
}

clFont::clFont(const clFontManager& manager, const zRecord& record) : clFont()
{
	SetFromGUIRecord(manager, record);
}

void clFont::init()
{
	fFamily[0] = 0;
	fStyle[0] = 0;
	fSize = 0;
	fJustification = 0;
	fShadowBlur = 0;
}

void clFont::SetRequiredUTF8(const char* family, const char* style, int32_t size)
{
	clCopyUTF8(fFamily, sizeof(fFamily), family);
	clCopyUTF8(fStyle, sizeof(fStyle), style);
	fSize = size;
}

void clFont::SetShadow(const zColor& color, const zPoint& offset, float blur)
{
	fShadowColor = color;
	fShadowOffset = offset;
	fShadowBlur = blur;
}

// The colour alone makes no shadow: without offset and blur it would lie hidden under the text.
bool clFont::HasShadow() const
{
	return fShadowOffset.x != 0 || fShadowOffset.y != 0 || fShadowBlur != 0;
}

// Flags add up, so "lt" is left and top, and 'c' sets both centres; unknown letters are ignored.
uint8_t clFont::JustificationFromString(const char* letters)
{
	uint8_t flags = 0;
	for (const char* c = letters; c != nullptr && *c != 0; c++) {
		switch (*c) {
		case 'l': flags |= kJustifyLeft; break;
		case 't': flags |= kJustifyTop; break;
		case 'r': flags |= kJustifyRight; break;
		case 'b': flags |= kJustifyBottom; break;
		case 'h': flags |= kJustifyHCenter; break;
		case 'v': flags |= kJustifyVCenter; break;
		case 'c': flags |= kJustifyHCenter | kJustifyVCenter; break;
		default: break;
		}
	}
	return flags;
}

void clFont::SetFromGUIRecord(const clFontManager& manager, const zRecord& record)
{
	set_from_gui_record(manager, record, 0);
}

// A variant may name another font ID, so the chain is followed to its end first and each level
// then lays its own settings over the result. An unknown ID leaves the variant empty, which also
// gives the defaults.
void clFont::set_from_gui_record(const clFontManager& manager, const zRecord& record, int depth)
{
	if (const char* fontID = record.AsCString(kTovarFontID, nullptr); fontID != nullptr) {
		// The variant first, then what the record itself says. Past the
		// depth limit (a chain that loops) the variant counts as unknown,
		// so its empty record gives the defaults.
		zRecord variant;
		if (depth < kMaxVariantDepth)
			manager.GetFontRecord(fontID, variant);
		set_from_gui_record(manager, variant, depth + 1);
		// Only colour, justification and style can override the variant; a family or size beside a
		// font ID is not read.
		if (record.ExistsID(kVarColor))
			fGlyphColor = record.AsColor(kVarColor, zColor());
		if (const char* just = record.AsCString(kTovarJustification, nullptr); just != nullptr)
			fJustification = JustificationFromString(just);
		if (const char* style = record.AsCString(kTovarFontStyle, nullptr); style != nullptr)
			clCopyUTF8(fStyle, sizeof(fStyle), style);
	} else {
		SetRequiredUTF8(record.AsCString(kTovarFontFamily, "Arial"),
			record.AsCString(kTovarFontStyle, ""), record.AsInt32(kTovarFontSize, 9));
		fGlyphColor = record.AsColor(kVarColor, zColor());
		fJustification = JustificationFromString(record.AsCString(kTovarJustification, ""));
	}

	const zColor kShadowBlack(0, 0, 0, 127);
	// The key's presence sets a whole preset, whatever its value, and the keys below then change
	// single parts: with a "shadow_offset" of (4, 0) the blur stays 2. Zero offset and blur switch
	// off a shadow inherited from the variant.
	if (record.ExistsID(kTovarShadow))
		SetShadow(kShadowBlack, zPoint(2, 2), 2);
	if (record.ExistsID(kTovarShadowColor))
		fShadowColor = record.AsColor(kTovarShadowColor, kShadowBlack);
	if (record.ExistsID(kTovarShadowOffset))
		fShadowOffset = record.AsPoint(kTovarShadowOffset, zPoint(0, 0));
	if (record.ExistsID(kTovarShadowBlur))
		fShadowBlur = record.AsFloat(kTovarShadowBlur, 0);
}

// Reads what GetAsRecord writes. That method leaves out zero values and absent keys change nothing
// here, so an exact copy needs a newly constructed font.
void clFont::SetFromRecord(const zRecord& record)
{
	SetRequiredUTF8(record.AsCString(kTovarFontFamily, "Arial"),
		record.AsCString(kTovarFontStyle, ""), record.AsInt32(kTovarFontSize, 12));
	if (record.ExistsID(kTovarJustification))
		fJustification = record.AsUInt8(kTovarJustification, 0);
	if (record.ExistsID(kTovarShadowBlur))
		fShadowBlur = record.AsFloat(kTovarShadowBlur, 0);
	if (record.ExistsID(kTovarShadowColor))
		fShadowColor = record.AsColor(kTovarShadowColor, zColor());
	if (record.ExistsID(kTovarShadowOffset))
		fShadowOffset = record.AsPoint(kTovarShadowOffset, zPoint(0, 0));
}

void clFont::GetAsRecord(zRecord& record) const
{
	record.SetCString(kTovarFontFamily, fFamily);
	record.SetCString(kTovarFontStyle, fStyle);
	record.SetInt32(kTovarFontSize, fSize);
	if (fJustification != 0)
		record.SetInt32(kTovarJustification, fJustification);
	if (fShadowBlur != 0)
		record.SetFloat(kTovarShadowBlur, fShadowBlur);
	// Offset and colour go whole whenever there is a shadow: a shadow
	// straight down, or a pure black one, must read back as it was.
	if (HasShadow()) {
		record.SetPoint(kTovarShadowOffset, fShadowOffset);
		record.SetColor(kTovarShadowColor, fShadowColor);
	}
}
