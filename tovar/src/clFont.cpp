#include "clFont.h"

#include <cstring>

#include "clFontManager.h"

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

clFont::clFont(const clFontManager& manager, const clFontKeys& keys) : clFont()
{
	SetFromGUIKeys(manager, keys);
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

bool clFont::HasShadow() const
{
	return fShadowOffset.x != 0 || fShadowOffset.y != 0 || fShadowBlur != 0;
}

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

void clFont::SetFromGUIKeys(const clFontManager& manager, const clFontKeys& keys)
{
	set_from_keys(manager, keys, 0);
}

void clFont::set_from_keys(const clFontManager& manager, const clFontKeys& keys, int depth)
{
	if (keys.fontID) {
		// The variant first, then what the keys themselves say. Past the
		// depth limit (a chain that loops) the variant counts as unknown,
		// so its empty keys give the defaults.
		clFontKeys variant;
		if (depth < kMaxVariantDepth)
			manager.GetFontKeys(keys.fontID->String(), &variant);
		set_from_keys(manager, variant, depth + 1);
		if (keys.color)
			fGlyphColor = *keys.color;
		if (keys.justification)
			fJustification = JustificationFromString(keys.justification->String());
		if (keys.style)
			clCopyUTF8(fStyle, sizeof(fStyle), keys.style->String());
	} else {
		SetRequiredUTF8(keys.family ? keys.family->String() : "Arial",
			keys.style ? keys.style->String() : "", keys.size.value_or(9));
		fGlyphColor = keys.color.value_or(zColor());
		fJustification =
			keys.justification ? JustificationFromString(keys.justification->String()) : 0;
	}

	const zColor kShadowBlack(0, 0, 0, 127);
	if (keys.shadowOn)
		SetShadow(kShadowBlack, zPoint(2, 2), 2);
	if (keys.shadowColor)
		fShadowColor = *keys.shadowColor;
	if (keys.shadowOffset)
		fShadowOffset = *keys.shadowOffset;
	if (keys.shadowBlur)
		fShadowBlur = *keys.shadowBlur;
}
