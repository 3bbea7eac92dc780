#include "qoJSON.h"

#include <atomic>
#include <cstring>
#include <unordered_set>

#include "zQuonStrings.h"
#include "zRecord.h"
#include "zStringID.h"

namespace {

constexpr int32_t kMaxTokenChars = 255;

bool is_blank(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\a';
}

const char* skip_blanks(const char* at)
{
	while (is_blank(*at))
		at++;
	return at;
}

int hex_value(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// The four hex digits at at (at most end - at of them read): the value,
// or -1 with *digits the count of hex digits found.
long read_hex4(const char* at, const char* end, int* digits)
{
	long value = 0;
	*digits = 0;
	for (; *digits < 4 && at + *digits < end; (*digits)++) {
		int v = hex_value(at[*digits]);
		if (v < 0)
			return -1;
		value = value * 16 + v;
	}
	return *digits == 4 ? value : -1;
}

// Reads one token at at: a quoted one up to its unescaped closing quote,
// any other up to the first of ends (or the end of the text). Unescaped
// into out; *next is where reading goes on. kErrJSONTooLarge when the
// token is too long, kErrJSONSyntax when its closing quote is missing.
int32_t read_token(const char* at, const char* ends, zString& out, const char** next)
{
	const char* start = at;
	const char* stop;
	if (*at == '"') {
		start = ++at;
		while (*at != 0 && *at != '"')
			at += (at[0] == '\\' && at[1] != 0) ? 2 : 1;
		if (*at != '"')
			return kErrJSONSyntax;
		stop = at;
		*next = at + 1;
	} else {
		while (*at != 0 && std::strchr(ends, *at) == nullptr)
			at++;
		stop = *next = at;
	}
	if (stop - start > kMaxTokenChars)
		return kErrJSONTooLarge;
	json_unescape(out, start, int32_t(stop - start));
	return 0;
}

// What one reply has used up of its bounds. As no record gets more
// variables than a reply has names, setting a member searches at most
// kJSONMaxNames variables: the cost stays linear in the text.
struct Reader {
	int32_t members = 0;
	std::unordered_set<zVarID> names;
};

// Names that replies have added to the process's name registry, which
// keeps every name for good.
std::atomic<int32_t> gNewNames{0};

bool take_new_name()
{
	int32_t used = gNewNames.load(std::memory_order_relaxed);
	do {
		if (used >= kJSONMaxNewNames)
			return false;
	} while (!gNewNames.compare_exchange_weak(used, used + 1, std::memory_order_relaxed));
	return true;
}

int32_t member_id(Reader& reader, const zString& key, zVarID* outID)
{
	if (key.Length() > kJSONMaxNameChars)
		return kErrJSONTooLarge;
	zVarID id = zStringID::Default()->IDForString(key.String(), true);
	if (id == 0) {
		if (reader.names.size() >= size_t(kJSONMaxNames) || !take_new_name())
			return kErrJSONTooLarge;
		id = zStringID::ID(key.String());
	}
	if (reader.names.insert(id).second && reader.names.size() > size_t(kJSONMaxNames))
		return kErrJSONTooLarge;
	*outID = id;
	return 0;
}

// Reads the members of an object or array whose opening bracket precedes
// at into record; *next is the position after its closing bracket.
int32_t parse_members(Reader& reader, zRecord& record, const char* at, char closing, int32_t depth,
	const char** next)
{
	at = skip_blanks(at);
	if (*at == closing) {
		*next = at + 1;
		return 0;
	}
	zString key;
	zString value;
	for (;;) {
		if (++reader.members > kJSONMaxMembers)
			return kErrJSONTooLarge;
		at = skip_blanks(at);
		bool hasKey = *at != '{' && *at != '[';
		if (hasKey) {
			if (int32_t err = read_token(at, ": \t\n\r\a", key, &at); err < 0)
				return err;
			at = skip_blanks(at);
			if (*at != ':')
				return kErrJSONSyntax;
			at = skip_blanks(at + 1);
		}
		if (*at == '{' || *at == '[') {
			if (depth >= kJSONMaxDepth)
				return kErrJSONTooDeep;
			auto* child = new zRecord();
			if (hasKey)
				child->SetCString(kVarXMLTag, key);
			record.AddChild(child);
			if (int32_t err = parse_members(reader, *child, at + 1, *at == '{' ? '}' : ']', depth + 1, &at); err < 0)
				return err;
		} else {
			if (int32_t err = read_token(at, ",}] \t\n\r\a", value, &at); err < 0)
				return err;
			zVarID id = 0;
			if (int32_t err = member_id(reader, key, &id); err < 0)
				return err;
			record.SetCString(id, value);
		}
		at = skip_blanks(at);
		if (*at == closing) {
			*next = at + 1;
			return 0;
		}
		if (*at == 0)
			return kErrJSONSyntax;
		if (*at == ',')
			at++;
	}
}

void append_escape(zString& out, unsigned long codeUnit)
{
	char text[8];
	static const char kDigits[] = "0123456789ABCDEF";
	text[0] = '\\';
	text[1] = 'u';
	for (int i = 0; i < 4; i++)
		text[2 + i] = kDigits[(codeUnit >> (12 - 4 * i)) & 0xF];
	out.AddToEnd(text, 6);
}

// The code point of the UTF-8 sequence at bytes, and its length; 0 for a
// sequence that is invalid, overlong, a surrogate, beyond U+10FFFF or cut
// short by the end of the text.
int decode_utf8(const unsigned char* bytes, unsigned long* codePoint)
{
	const unsigned char lead = bytes[0];
	int length;
	unsigned long value;
	unsigned long minimum;
	if (lead >= 0xC2 && lead <= 0xDF) {
		length = 2, value = lead & 0x1F, minimum = 0x80;
	} else if (lead >= 0xE0 && lead <= 0xEF) {
		length = 3, value = lead & 0x0F, minimum = 0x800;
	} else if (lead >= 0xF0 && lead <= 0xF4) {
		length = 4, value = lead & 0x07, minimum = 0x10000;
	} else {
		return 0;
	}
	for (int i = 1; i < length; i++) {
		if ((bytes[i] & 0xC0) != 0x80)
			return 0;  // a NUL ends the text here too
		value = (value << 6) | (bytes[i] & 0x3F);
	}
	if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
		return 0;
	*codePoint = value;
	return length;
}

}  // namespace

int32_t json_read(zRecord& out, const char* text)
{
	if (text == nullptr)
		return kErrJSONSyntax;
	out.MakeEmpty();
	const char* at = skip_blanks(text);
	if (*at != '{')
		return kErrJSONSyntax;
	Reader reader;
	const char* next = nullptr;
	return parse_members(reader, out, at + 1, '}', 1, &next);
}

bool json_parse(zRecord& out, const char* text)
{
	return json_read(out, text) == 0;
}

int32_t json_new_names_left()
{
	return kJSONMaxNewNames - gNewNames.load(std::memory_order_relaxed);
}

char* utf8_append(char* at, unsigned long codePoint)
{
	if (codePoint < 0x80) {
		*at++ = char(codePoint);
	} else if (codePoint < 0x800) {
		*at++ = char(0xC0 | (codePoint >> 6));
		*at++ = char(0x80 | (codePoint & 0x3F));
	} else if (codePoint < 0x10000) {
		*at++ = char(0xE0 | (codePoint >> 12));
		*at++ = char(0x80 | ((codePoint >> 6) & 0x3F));
		*at++ = char(0x80 | (codePoint & 0x3F));
	} else if (codePoint <= 0x10FFFF) {
		*at++ = char(0xF0 | (codePoint >> 18));
		*at++ = char(0x80 | ((codePoint >> 12) & 0x3F));
		*at++ = char(0x80 | ((codePoint >> 6) & 0x3F));
		*at++ = char(0x80 | (codePoint & 0x3F));
	} else {
		*at++ = '?';
	}
	return at;
}

const char* json_escape(zString& out, const char* utf8)
{
	out = "";
	if (utf8 == nullptr)
		return out.String();
	const auto* at = reinterpret_cast<const unsigned char*>(utf8);
	while (*at != 0) {
		const unsigned char c = *at;
		const char* named = std::strchr("\b\t\n\f\r\"/\\", c);
		if (named != nullptr) {
			static const char kLetters[] = "btnfr\"/\\";
			out += '\\';
			out += kLetters[named - "\b\t\n\f\r\"/\\"];
			at++;
		} else if (c >= 0x20 && c <= 0x7E) {
			out += char(c);
			at++;
		} else if (c < 0x80) {
			append_escape(out, c);
			at++;
		} else {
			unsigned long codePoint = 0;
			int length = decode_utf8(at, &codePoint);
			if (length == 0) {
				append_escape(out, '?');
				at++;
			} else if (codePoint >= 0x10000) {
				append_escape(out, 0xD800 + ((codePoint - 0x10000) >> 10));
				append_escape(out, 0xDC00 + ((codePoint - 0x10000) & 0x3FF));
				at += length;
			} else {
				append_escape(out, codePoint);
				at += length;
			}
		}
	}
	return out.String();
}

const char* json_unescape(zString& out, const char* text)
{
	return json_unescape(out, text, text != nullptr ? int32_t(std::strlen(text)) : 0);
}

const char* json_unescape(zString& out, const char* text, int32_t length)
{
	out = "";
	if (text == nullptr)
		return out.String();
	const char* at = text;
	const char* end = text + length;
	while (at < end) {
		if (*at != '\\') {
			out += *at++;
			continue;
		}
		if (at + 1 >= end) {  // a backslash ending the text
			out += '?';
			break;
		}
		const char kind = at[1];
		at += 2;
		const char* named = std::strchr("\"/\\bfnrt", kind);
		if (kind != 0 && named != nullptr) {
			out += "\"/\\\b\f\n\r\t"[named - "\"/\\bfnrt"];
			continue;
		}
		if (kind != 'u') {
			out += '?';
			continue;
		}
		int digits = 0;
		long unit = read_hex4(at, end, &digits);
		at += digits;
		unsigned long codePoint = '?';
		if (unit >= 0xD800 && unit <= 0xDBFF && end - at >= 6 && at[0] == '\\' && at[1] == 'u') {
			int lowDigits = 0;
			long low = read_hex4(at + 2, end, &lowDigits);
			if (low >= 0xDC00 && low <= 0xDFFF) {
				codePoint = 0x10000 + ((unsigned long)(unit - 0xD800) << 10) + (unsigned long)(low - 0xDC00);
				at += 6;
			}
		} else if (unit >= 0 && (unit < 0xD800 || unit > 0xDFFF)) {
			codePoint = (unsigned long)unit;
		}
		char bytes[4];
		out.AddToEnd(bytes, int32_t(utf8_append(bytes, codePoint) - bytes));
	}
	return out.String();
}
