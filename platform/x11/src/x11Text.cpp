#include "x11Text.h"

#include <cstdint>

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

bool is_xml_char(uint32_t code)
{
	if (code < 0x20)
		return code == 0x09 || code == 0x0A || code == 0x0D;
	return code != 0xFFFE && code != 0xFFFF;
}

void append_utf8(uint32_t code, std::string* text)
{
	if (code < 0x80) {
		text->push_back(char(code));
	} else if (code < 0x800) {
		text->push_back(char(0xC0 | (code >> 6)));
		text->push_back(char(0x80 | (code & 0x3F)));
	} else if (code < 0x10000) {
		text->push_back(char(0xE0 | (code >> 12)));
		text->push_back(char(0x80 | ((code >> 6) & 0x3F)));
		text->push_back(char(0x80 | (code & 0x3F)));
	} else {
		text->push_back(char(0xF0 | (code >> 18)));
		text->push_back(char(0x80 | ((code >> 12) & 0x3F)));
		text->push_back(char(0x80 | ((code >> 6) & 0x3F)));
		text->push_back(char(0x80 | (code & 0x3F)));
	}
}

// Decodes the sequence at bytes[at]; answers how many bytes it used. An
// ill-formed sequence gives kReplacement and uses its maximal prefix that
// could still have begun a well-formed one (at least one byte), so the next
// lead byte is never swallowed. The second-byte ranges exclude overlong
// forms, surrogates and values above U+10FFFF.
size_t decode_one(std::string_view bytes, size_t at, uint32_t* outCode)
{
	uint8_t lead = uint8_t(bytes[at]);
	size_t length;
	uint32_t code;
	uint8_t secondLow = 0x80, secondHigh = 0xBF;
	if (lead < 0x80) {
		*outCode = lead;
		return 1;
	} else if (lead >= 0xC2 && lead <= 0xDF) {
		length = 2;
		code = lead & 0x1F;
	} else if (lead >= 0xE0 && lead <= 0xEF) {
		length = 3;
		code = lead & 0x0F;
		if (lead == 0xE0)
			secondLow = 0xA0;
		else if (lead == 0xED)
			secondHigh = 0x9F;
	} else if (lead >= 0xF0 && lead <= 0xF4) {
		length = 4;
		code = lead & 0x07;
		if (lead == 0xF0)
			secondLow = 0x90;
		else if (lead == 0xF4)
			secondHigh = 0x8F;
	} else {
		*outCode = kReplacement;
		return 1;
	}

	for (size_t i = 1; i < length; i++) {
		uint8_t low = i == 1 ? secondLow : 0x80;
		uint8_t high = i == 1 ? secondHigh : 0xBF;
		if (at + i >= bytes.size() || uint8_t(bytes[at + i]) < low || uint8_t(bytes[at + i]) > high) {
			*outCode = kReplacement;
			return i;
		}
		code = (code << 6) | (uint8_t(bytes[at + i]) & 0x3F);
	}
	*outCode = code;
	return length;
}

}  // namespace

std::string x11SanitizeText(std::string_view bytes)
{
	std::string text;
	text.reserve(bytes.size());
	for (size_t at = 0; at < bytes.size();) {
		uint32_t code;
		at += decode_one(bytes, at, &code);
		if (is_xml_char(code))
			append_utf8(code, &text);
	}
	return text;
}

std::string x11SanitizeLatin1(std::string_view bytes)
{
	std::string text;
	text.reserve(bytes.size());
	for (char byte : bytes) {
		if (is_xml_char(uint8_t(byte)))
			append_utf8(uint8_t(byte), &text);
	}
	return text;
}
