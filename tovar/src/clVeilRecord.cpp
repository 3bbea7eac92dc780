/*
 * Gives typed access to the fields of a veil's record tree. Background and default position are
 * read from the root; GetText points a Text at one text element, whose getters and setters then
 * work directly on that record, with no separate save step. The static functions sort elements by
 * layer and kind for the drawing code.
 */
#include "clVeilRecord.h"

#include "clTovar.h"
#include "zQuonStrings.h"
#include "zRecord.h"

bool clVeilRecord::HasBackGroundColor() const
{
	return fRoot->ExistsID(kVarColor);
}

// Once set, this colour takes the place of the background passed to clVeil::BuildToBuffer.
void clVeilRecord::SetBackGroundColor(const zColor& color)
{
	fRoot->SetColor(kVarColor, color);
}

zColor clVeilRecord::BackGroundColor(const zColor& def) const
{
	return fRoot->AsColor(kVarColor, def);
}

const char* clVeilRecord::DefaultPosition(const char* def) const
{
	return fRoot->AsCString(kTovarDefaultPosition, def);
}

// If no element has this ID, the Text is left without a record: its getters then return their
// defaults and its setters do nothing. An earlier target is dropped in that case too.
int32_t clVeilRecord::GetText(Text& text, int32_t textID)
{
	text.fRecord = fRoot->FindChildByInt32Variable(kTovarTextID, textID, true, UINT32_MAX);
	return text.fRecord != nullptr ? 0 : -1;
}

zVarID clVeilRecord::LayerID()
{
	// Looked up by name once and kept, because "layer" is not in the table of IDs that clTovar
	// registers.
	static const zVarID kLayer = zStringID::ID("layer");
	return kLayer;
}

// Only the first letter counts: "d" means dynamic, and anything else, or no layer at all, means
// static. An element therefore has exactly one bit to test against a mask.
uint8_t clVeilRecord::LayerBit(const zRecord& element)
{
	const char* layer = element.AsCString(LayerID(), "s");
	return layer[0] == 'd' ? kVeilLayerDynamic : kVeilLayerStatic;
}

// Judges by the first letter of the XML tag, so "text" and "title" are both 't'. Other tags give
// 0, for which clVeil draws nothing but still visits the children.
char clVeilRecord::ElementKind(const zRecord& element)
{
	const char* tag = element.AsCString(kVarXMLTag, "");
	return tag[0] == 'i' || tag[0] == 't' || tag[0] == 'c' ? tag[0] : 0;
}

const char* clVeilRecord::Text::TextID(const char* def) const
{
	return fRecord != nullptr ? fRecord->AsCString(kTovarTextID, def) : def;
}

// The caller supplies the buffer and should keep it as long as the returned text is in use.
const char* clVeilRecord::Text::String(const char* def, zVariable::TextBuffer* buffer) const
{
	return fRecord != nullptr ? fRecord->AsCString(kTovarText, def, buffer) : def;
}

const char* clVeilRecord::Text::FontFamily(const char* def) const
{
	return fRecord != nullptr ? fRecord->AsCString(kTovarFontFamily, def) : def;
}

const char* clVeilRecord::Text::FontJust(const char* def) const
{
	return fRecord != nullptr ? fRecord->AsCString(kTovarJustification, def) : def;
}

int32_t clVeilRecord::Text::FontSize(int32_t def) const
{
	return fRecord != nullptr ? fRecord->AsInt32(kTovarFontSize, def) : def;
}

const char* clVeilRecord::Text::FontStyle(const char* def) const
{
	return fRecord != nullptr ? fRecord->AsCString(kTovarFontStyle, def) : def;
}

zColor clVeilRecord::Text::Color(const zColor& def) const
{
	return fRecord != nullptr ? fRecord->AsColor(kVarColor, def) : def;
}

zRect clVeilRecord::Text::Rect(const zRect& def) const
{
	return fRecord != nullptr ? fRecord->AsRect(kTovarRect, def) : def;
}

namespace {

// Null removes the field, so that later reads fall back to their default; an empty string is
// stored as a value.
void set_or_remove(zRecord* record, zVarID id, const char* text)
{
	if (record == nullptr)
		return;
	if (text != nullptr)
		record->SetCString(id, text);
	else
		record->RemoveID(id);
}

}  // namespace

void clVeilRecord::Text::SetTextID(const char* id)
{
	set_or_remove(fRecord, kTovarTextID, id);
}

void clVeilRecord::Text::SetFontID(const char* fontID)
{
	set_or_remove(fRecord, kTovarFontID, fontID);
}

// The text goes to SetCString as it is; null does not mean removal here, as it does for the two
// IDs above.
void clVeilRecord::Text::SetString(const char* text)
{
	if (fRecord != nullptr)
		fRecord->SetCString(kTovarText, text);
}

void clVeilRecord::Text::SetFontFamily(const char* family)
{
	if (fRecord != nullptr)
		fRecord->SetCString(kTovarFontFamily, family);
}

void clVeilRecord::Text::SetFontStyle(const char* style)
{
	if (fRecord != nullptr)
		fRecord->SetCString(kTovarFontStyle, style);
}

void clVeilRecord::Text::SetFontSize(int32_t size)
{
	if (fRecord != nullptr)
		fRecord->SetInt32(kTovarFontSize, size);
}

void clVeilRecord::Text::SetFontJust(const char* letters)
{
	if (fRecord != nullptr)
		fRecord->SetCString(kTovarJustification, letters);
}

void clVeilRecord::Text::SetColor(const zColor& color)
{
	if (fRecord != nullptr)
		fRecord->SetColor(kVarColor, color);
}

// Stored as given; clVeil clamps the coordinates when it draws.
void clVeilRecord::Text::SetRect(const zRect& rect)
{
	if (fRecord != nullptr)
		fRecord->SetRect(kTovarRect, rect);
}
