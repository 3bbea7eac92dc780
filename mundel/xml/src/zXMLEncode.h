#pragma once
#include <cstdint>
#include <cstring>

// The XML escaping shared by zXML's writer and its public encoders. A sink
// takes pieces: Add(bytes, count) for each whole piece (an entity is one
// piece), in order.
namespace zXMLEncode {

struct Report {
	int32_t lines = 0;          // line breaks seen
	int32_t lastReplaced = -1;  // 0-based line of the last replacement
	bool control = false;       // control characters became blanks
	bool notUTF8 = false;       // bytes that are not UTF-8 became U+FFFD
	bool Replaced() const { return control || notUTF8; }
};

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at text (a lead byte of
// 0x80 or above), or 0 when it is not one or is a character XML forbids
// (U+FFFE, U+FFFF). Overlong forms and surrogates are not UTF-8.
inline int32_t utf8_length(const unsigned char* text)
{
	unsigned char lead = text[0];
	int32_t length;
	unsigned char low = 0x80, high = 0xBF;  // range of the second byte
	if (lead >= 0xC2 && lead <= 0xDF) {
		length = 2;
	} else if (lead >= 0xE0 && lead <= 0xEF) {
		length = 3;
		if (lead == 0xE0)
			low = 0xA0;
		else if (lead == 0xED)
			high = 0x9F;
	} else if (lead >= 0xF0 && lead <= 0xF4) {
		length = 4;
		if (lead == 0xF0)
			low = 0x90;
		else if (lead == 0xF4)
			high = 0x8F;
	} else {
		return 0;
	}
	if (text[1] < low || text[1] > high)
		return 0;
	for (int32_t i = 2; i < length; i++) {
		if (text[i] < 0x80 || text[i] > 0xBF)
			return 0;
	}
	if (length == 3 && lead == 0xEF && text[1] == 0xBF && text[2] >= 0xBE)
		return 0;
	return length;
}

// Escapes a NUL-terminated text. In attribute values line feed, carriage
// return and tab become character references so that a reader gives them
// back; in text a line break (LF, CR, CRLF or LFCR) becomes one line feed.
template <class Sink>
void Encode(const char* text, bool attribute, Sink& sink, Report* report)
{
	const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
	for (;;) {
		const unsigned char* run = p;
		while (*p >= 0x20 && *p < 0x80 && *p != '"' && *p != '&' && *p != '\'' && *p != '<' && *p != '>')
			p++;
		if (p != run)
			sink.Add(reinterpret_cast<const char*>(run), static_cast<int32_t>(p - run));
		unsigned char c = *p;
		if (c == 0)
			return;
		switch (c) {
		case '"': sink.Add("&quot;", 6); p++; continue;
		case '&': sink.Add("&amp;", 5); p++; continue;
		case '\'': sink.Add("&apos;", 6); p++; continue;
		case '<': sink.Add("&lt;", 4); p++; continue;
		case '>': sink.Add("&gt;", 4); p++; continue;
		default: break;
		}
		if (c == '\n' || c == '\r') {
			report->lines++;
			if (attribute) {
				sink.Add(c == '\n' ? "&#10;" : "&#13;", 5);
				p++;
			} else {
				sink.Add("\n", 1);
				p++;
				if ((*p == '\n' || *p == '\r') && *p != c)
					p++;
			}
		} else if (c == '\t') {
			sink.Add(attribute ? "&#9;" : "\t", attribute ? 4 : 1);
			p++;
		} else if (c < 0x20) {
			sink.Add(" ", 1);
			report->control = true;
			report->lastReplaced = report->lines;
			p++;
		} else {
			int32_t length = utf8_length(p);
			if (length == 0) {
				sink.Add(kReplacement, 3);
				report->notUTF8 = true;
				report->lastReplaced = report->lines;
				p++;
			} else {
				sink.Add(reinterpret_cast<const char*>(p), length);
				p += length;
			}
		}
	}
}

}  // namespace zXMLEncode
