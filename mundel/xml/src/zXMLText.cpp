/*
 * Escapes C strings for XML or HTML and delivers them into a caller's buffer or a zString. Both
 * raw encoders push small pieces into one BoundedSink, which stops storing at the first piece that
 * does not fit but goes on counting, so the caller still learns the full length. The zString
 * overload relies on this: it runs the XML encoder once to measure and once more to fill. The HTML
 * encoder does its own escaping and has names for some Latin letters.
 */
#include <cstdio>
#include <cstring>

#include "zString.h"
#include "zXML.h"
#include "zXMLEncode.h"

namespace {

// Writes whole pieces until one does not fit the capacity, and counts the
// full length either way. output may be null: then it only measures.
class BoundedSink {
public:
	BoundedSink(char* output, int32_t capacity) : fOutput(output), fCapacity(capacity) {}

	void Add(const char* bytes, int32_t count)
	{
		if (fOutput != nullptr && !fFull) {
			fFull = fWritten + count > fCapacity;
			if (!fFull) {
				std::memcpy(fOutput + fWritten, bytes, static_cast<size_t>(count));
				fWritten += count;
			}
		}
		// Counted whether or not the bytes were stored, so a call with a null output yields the
		// length to allocate.
		fLength += count;
	}
	void Terminate()
	{
		if (fOutput != nullptr && fWritten <= fCapacity)
			fOutput[fWritten] = 0;
	}
	int32_t Length() const { return fLength; }

private:
	char* fOutput;
	int32_t fCapacity;
	int32_t fWritten = 0;
	int32_t fLength = 0;
	bool fFull = false;  // a piece did not fit: the output stays a prefix
};

struct LatinEntity {
	unsigned char second;  // the byte after 0xC3
	const char* name;
};

// Keyed by the second UTF-8 byte: ä is C3 A4, hence 0xA4 for "auml". Letters absent here are
// written as numbers by add_latin.
constexpr LatinEntity kLatinEntities[] = {
	{0x84, "Auml"}, {0x87, "Ccedil"}, {0x88, "Egrave"}, {0x89, "Eacute"}, {0x96, "Ouml"},
	{0x9C, "Uuml"}, {0x9F, "szlig"}, {0xA0, "agrave"}, {0xA1, "aacute"}, {0xA2, "acirc"},
	{0xA4, "auml"}, {0xA7, "ccedil"}, {0xA8, "egrave"}, {0xA9, "eacute"}, {0xAA, "ecirc"},
	{0xAB, "euml"}, {0xAC, "igrave"}, {0xAD, "iacute"}, {0xAE, "icirc"}, {0xAF, "iuml"},
	{0xB1, "ntilde"}, {0xB2, "ograve"}, {0xB3, "oacute"}, {0xB4, "ocirc"}, {0xB6, "ouml"},
	{0xB9, "ugrave"}, {0xBA, "uacute"}, {0xBB, "ucirc"}, {0xBC, "uuml"},
};

void add_entity(BoundedSink& sink, const char* name)
{
	char entity[16];
	int length = std::snprintf(entity, sizeof entity, "&%s;", name);
	sink.Add(entity, length);
}

void add_numeric(BoundedSink& sink, unsigned char value)
{
	char entity[16];
	int length = std::snprintf(entity, sizeof entity, "&#%hd;", static_cast<short>(value));
	sink.Add(entity, length);
}

// One character after 0xC3: its named entity, else its Latin-1 number.
void add_latin(BoundedSink& sink, unsigned char second)
{
	for (const LatinEntity& entity : kLatinEntities) {
		if (entity.second == second) {
			add_entity(sink, entity.name);
			return;
		}
	}
	// A continuation byte is 10xxxxxx, so setting the top two bits gives the code point directly:
	// ã is C3 A3, and 0xA3 | 0xC0 is 0xE3, written as "&#227;".
	add_numeric(sink, static_cast<unsigned char>(second | 0xC0));
}

}  // namespace

int32_t zXML::EncodeString(const char* text, char* output, int32_t* size, int32_t* line)
{
	if (size == nullptr)
		return -1;
	BoundedSink sink(output, *size);
	zXMLEncode::Report report;
	zXMLEncode::Encode(text != nullptr ? text : "", false, sink, &report);
	sink.Terminate();
	// Taken before *size is overwritten. The length excludes the terminator, so it must stay below
	// the capacity: 5 encoded bytes need a size of 6.
	const bool fits = sink.Length() < *size;
	*size = sink.Length();
	// Left untouched when nothing was replaced, so the caller sets the starting value.
	if (line != nullptr && report.Replaced())
		*line = report.lastReplaced;
	if (!fits)
		return -1;
	return report.Replaced() ? kReplacedCharacters : 0;
}

int32_t zXML::EncodeString(const char* text, zString* output, int32_t* line)
{
	// Empty input leaves *output as it was; it is not cleared.
	if (text == nullptr || text[0] == 0 || output == nullptr)
		return 0;
	int32_t size = 0;
	// The measuring pass has capacity 0 and so returns -1; only the size counts here.
	EncodeString(text, nullptr, &size, line);
	int32_t capacity = size + 1;
	// A separate string, because text may point into *output, which must stay intact until the
	// encoding is done.
	zString encoded;
	char* room = encoded.Preallocate(capacity);
	if (room == nullptr)
		return -1;
	int32_t result = EncodeString(text, room, &capacity, line);
	*output = encoded.String();
	return result == kReplacedCharacters ? result : 0;
}

int32_t zXML::EncodeString(const zString& text, zString* output, int32_t* line)
{
	return EncodeString(text.String(), output, line);
}

int32_t zXML::EncodeStringHTML(const char* text, char* output, int32_t* size)
{
	if (size == nullptr)
		return -1;
	BoundedSink sink(output, *size);
	// Unsigned, since a signed char would never equal 0xC2 or 0xC3.
	const unsigned char* p = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
	while (*p != 0) {
		unsigned char c = *p++;
		switch (c) {
		case '"': add_entity(sink, "quot"); continue;
		case '&': add_entity(sink, "amp"); continue;
		case '\'': add_entity(sink, "apos"); continue;
		case '<': add_entity(sink, "lt"); continue;
		case '>': add_entity(sink, "gt"); continue;
		default: break;
		}
		if (c == '\n' || c == '\r') {
			sink.Add("\n", 1);
			// CR LF or LF CR gives one newline, while two equal breaks give two.
			if ((*p == '\n' || *p == '\r') && *p != c)
				p++;
		} else if (c >= 32 && c <= 126) {
			sink.Add(reinterpret_cast<const char*>(&c), 1);
		} else if (c == 0xC2 && *p != 0) {
			unsigned char second = *p++;
			add_entity(sink, second == 0xA1 ? "iexcl" : second == 0xBF ? "iquest" : "???");
		} else if (c == 0xC3 && *p != 0) {
			// Reached only when a byte follows, so p cannot step over the terminator; a lone 0xC3
			// at the end is written as a number.
			add_latin(sink, *p++);
		} else {
			add_numeric(sink, c);
		}
	}
	sink.Terminate();
	const bool fits = sink.Length() < *size;
	*size = sink.Length();
	return fits ? 0 : -1;
}
