#include <expat.h>

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zBoot.h"
#include "zBuffer.h"
#include "zBufferStream.h"
#include "zErrors.h"
#include "zFileStream.h"
#include "zQuon.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zRecordStore.h"
#include "zTrace.h"
#include "zXML.h"
#include "zXMLExpatMemory.h"
#include "zXMLNames.h"

namespace {

zBoot gXMLBoot(zXML::boot_Startup, zXML::boot_Shutdown, 'zxml');

// The IDs of the attribute names met in one parse, so that the registry's
// lock and tree are visited once per name rather than once per attribute.
// Registrations are never withdrawn, so an ID found stays right; a name
// refused with knownOnly stays refused for the rest of the parse.
class NameCache {
public:
	explicit NameCache(bool knownOnly) : fKnownOnly(knownOnly) {}

	// False when the attribute is to be skipped as unknown.
	bool Find(const char* name, zVarID* id)
	{
		// A document uses few attribute names, over and over: the name last
		// met in the same slot, picked by its length, first two and last
		// characters, is tried first, and the characters confirm it.
		const std::string_view key(name);
		const size_t slot = (key.size() * 7 + uint8_t(name[0]) * 5 + uint8_t(key.size() > 1 ? name[1] : 0) * 3
			+ uint8_t(key.empty() ? 0 : key.back())) % kRecentSlots;
		const Known*& recent = fRecent[slot];
		if (recent != nullptr && recent->first == key)
			return answer(*recent, id);
		auto found = fIDs.find(key);
		if (found == fIDs.end()) {
			zVarID newID = 0;
			const bool known = zXMLNames::IDForAttribute(zStringID::Default(), name, fKnownOnly, &newID);
			found = fIDs.emplace(key, Entry{newID, known}).first;
		}
		recent = &*found;
		return answer(*found, id);
	}

private:
	struct Entry {
		zVarID id;
		bool known;
	};
	struct Hash {
		using is_transparent = void;
		size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
	};
	using Map = std::unordered_map<std::string, Entry, Hash, std::equal_to<>>;
	using Known = Map::value_type;  // stays where it is while the map lives
	static constexpr size_t kRecentSlots = 64;

	static bool answer(const Known& known, zVarID* id)
	{
		*id = known.second.id;
		return known.second.known;
	}

	const bool fKnownOnly;
	Map fIDs;
	const Known* fRecent[kRecentSlots] = {};  // by length and first characters
};

// One parse: expat's user data.
struct ParseContext {
	ParseContext(uint32_t parseOptions, zRecord* parseRoot)
		: options(parseOptions), root(parseRoot), names((parseOptions & zXML::kOptKnownNamesOnly) != 0)
	{
		open.reserve(32);
	}

	XML_Parser parser = nullptr;
	const uint32_t options;
	int32_t depth = 0;
	zRecord* const root;
	std::vector<zRecord*> open;  // innermost last
	NameCache names;
	zRecordStore store;          // the new records; they outlive it
	std::string pending;         // character data not yet stored
	bool atLineStart = true;     // kOptTrimText: still dropping blanks
	int32_t error = 0;           // set when a handler stopped the parser
	bool reservedTraced = false; // one trace line per parse is enough
};

bool is_blank(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void stop(ParseContext& context, int32_t error)
{
	context.error = error;
	XML_StopParser(context.parser, XML_FALSE);
}

// Stores the character data gathered since the last element boundary in
// the innermost open record: appended to its last child when that is a
// text, else as a new text node. Gathering first means a text comes out
// the same however expat cut it into pieces.
void flush_text(ParseContext& context)
{
	if (context.pending.empty())
		return;
	zRecord* target = context.open.empty() ? context.root : context.open.back();
	const auto* lastEntry = target->Children().Last();
	zRecord* last = lastEntry != nullptr ? lastEntry->Value() : nullptr;
	if (last != nullptr && last->ExistsID(kVarXMLText)) {
		std::string joined = last->AsCString(kVarXMLText, "");
		joined += context.pending;
		last->SetText(kVarXMLText, joined.data(), static_cast<int32_t>(joined.size()));
	} else if (zRecord* text = context.store.NewRecord(2)) {
		zXML::SetText(text, context.pending.data(), static_cast<int32_t>(context.pending.size()));
		target->AddChild(text);
	} else {
		stop(context, zerr_no_memory);
	}
	context.pending.clear();
}

// The element's name and text variables come from the markup alone: as
// attributes they would rename the element or turn it into a text node,
// which our writer could not give back. Our writer never writes them.
void skip_reserved(ParseContext& context, const char* attribute, const char* element)
{
	if (context.reservedTraced)
		return;
	context.reservedTraced = true;
	zTrace::Default()->TraceNote("zXML: attribute \"%s\" of <%s> skipped, and any more of its kind: "
		"the name is reserved\n", attribute, element);
}

void XMLCALL start_element(void* data, const XML_Char* name, const XML_Char** attributes)
{
	ParseContext& context = *static_cast<ParseContext*>(data);
	if (context.depth >= zXML::kMaxDepth) {
		stop(context, zerr_xml_too_deep);
		return;
	}
	flush_text(context);
	context.atLineStart = true;
	const bool withAttributes = (context.options & zXML::kOptAttributes) != 0;
	int32_t attributeCount = 0;
	while (withAttributes && attributes[2 * attributeCount] != nullptr)
		attributeCount++;
	zRecord* record = context.root;
	if (context.open.empty()) {
		record->ReserveVariables(1 + attributeCount);
	} else {
		record = context.store.NewRecord(1 + attributeCount);
		if (record == nullptr) {
			stop(context, zerr_no_memory);
			return;
		}
		context.open.back()->AddChild(record);
	}
	context.open.push_back(record);
	context.depth++;
	record->SetCString(kVarXMLTag, name);
	if (!withAttributes)
		return;
	for (int32_t i = 0; attributes[i] != nullptr; i += 2) {
		zVarID id = 0;
		if (!context.names.Find(attributes[i], &id))
			continue;
		if (id == kVarXMLTag || id == kVarXMLText)
			skip_reserved(context, attributes[i], name);
		else
			record->SetAuto(id, attributes[i + 1]);
	}
}

void XMLCALL end_element(void* data, const XML_Char*)
{
	ParseContext& context = *static_cast<ParseContext*>(data);
	if (context.open.empty())
		return;
	flush_text(context);
	context.atLineStart = true;
	context.open.pop_back();
	context.depth--;
}

void XMLCALL character_data(void* data, const XML_Char* text, int length)
{
	ParseContext& context = *static_cast<ParseContext*>(data);
	if ((context.options & zXML::kOptText) == 0)
		return;
	if ((context.options & zXML::kOptTrimText) == 0) {
		context.pending.append(text, static_cast<size_t>(length));
		return;
	}
	// Whatever follows the blanks at a line's start, up to its break, is
	// kept whole.
	const char* end = text + length;
	while (text < end) {
		if (*text == '\n' || *text == '\r') {
			context.atLineStart = true;
			text++;
		} else if (context.atLineStart && is_blank(*text)) {
			text++;
		} else {
			const char* run = text;
			while (text < end && *text != '\n' && *text != '\r')
				text++;
			context.pending.append(run, static_cast<size_t>(text - run));
			context.atLineStart = false;
		}
	}
}

// Documents of this system declare no entities; refusing every
// declaration leaves no room for exponential entity expansion.
void XMLCALL entity_declaration(void* data, const XML_Char* name, int, const XML_Char*, int,
	const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
{
	ParseContext& context = *static_cast<ParseContext*>(data);
	zTrace::Default()->TraceNote("zXML: entity declaration \"%s\" refused\n", name);
	stop(context, zerr_failed);
}

class Parser {
public:
	Parser(uint32_t options, zRecord* root) : fContext(options, root)
	{
		fContext.parser = XML_ParserCreate_MM(nullptr, zXMLExpatMemory::Suite(), nullptr);
		if (fContext.parser == nullptr)
			return;
		XML_SetUserData(fContext.parser, &fContext);
		XML_SetElementHandler(fContext.parser, start_element, end_element);
		XML_SetCharacterDataHandler(fContext.parser, character_data);
		XML_SetEntityDeclHandler(fContext.parser, entity_declaration);
	}
	~Parser()
	{
		if (fContext.parser != nullptr)
			XML_ParserFree(fContext.parser);
	}
	Parser(const Parser&) = delete;
	Parser& operator=(const Parser&) = delete;

	int32_t Feed(const void* bytes, int32_t count, bool last)
	{
		if (fContext.parser == nullptr)
			return zerr_no_memory;
		if (XML_Parse(fContext.parser, static_cast<const char*>(bytes), count, last) != XML_STATUS_OK)
			return report();
		if (last)
			flush_text(fContext);
		return fContext.error;
	}

	static int32_t feed_block(void* parser, const void* bytes, int32_t count, bool last)
	{
		return static_cast<Parser*>(parser)->Feed(bytes, count, last);
	}

private:
	int32_t report()
	{
		XML_Parser parser = fContext.parser;
		const char* reason = fContext.error == zerr_xml_too_deep
			? "elements nested too deeply" : XML_ErrorString(XML_GetErrorCode(parser));
		zTrace::Default()->TraceNote("zXML: parse error at line %lu, column %lu: %s\n",
			static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)),
			static_cast<unsigned long>(XML_GetCurrentColumnNumber(parser)), reason);
		return fContext.error != 0 ? fContext.error : zerr_failed;
	}

	ParseContext fContext;
};

}  // namespace

const char zXML::kXML_Header[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

void zXML::boot_Module()
{
}

void zXML::boot_Startup()
{
	zBoot::Depends('quon', zQuon::boot_Module);
	zStringID::Default()->Add(kVarXMLText, "_xml_text");
}

void zXML::boot_Shutdown()
{
}

int32_t zXML::ParseStream(uint32_t options, zRecord* root, zStream* stream)
{
	if (root == nullptr || stream == nullptr)
		return zerr_failed;
	Parser parser(options, root);
	int32_t result = stream->FastRead(&parser, Parser::feed_block);
	return result == 0 ? 0 : (result == zerr_xml_too_deep ? result : zerr_failed);
}

int32_t zXML::ParseFile(uint32_t options, zRecord* root, const char* path)
{
	if (path == nullptr)
		return zerr_failed;
	zFileStream file(path, zStream::kReadOnly);
	if (file.Open() != 0)
		return zerr_failed;
	int32_t result = ParseStream(options, root, &file);
	file.Close();
	return result;
}

int32_t zXML::ParseBuffer(uint32_t options, zRecord* root, const char* text, int32_t length)
{
	if (root == nullptr || text == nullptr)
		return zerr_failed;
	size_t size = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
	const void* lastClose = memrchr(text, '>', size);
	if (lastClose == nullptr)
		return zerr_failed;
	size = static_cast<size_t>(static_cast<const char*>(lastClose) - text) + 1;
	if (size > INT32_MAX)
		return zerr_failed;
	// In one final call: a call that is not the last makes expat count
	// the lines and columns of all it was given.
	Parser parser(options, root);
	const int32_t result = parser.Feed(text, static_cast<int32_t>(size), true);
	return result == 0 || result == zerr_xml_too_deep ? result : zerr_failed;
}

int32_t zXML::BufferToRecord(zRecord* root, const zBuffer& buffer, uint32_t options)
{
	zBuffer view(buffer.Data(), buffer.Length(), false);
	zBufferStream stream(&view, zBufferStream::kDefaultGrowStep);
	return ParseStream(options, root, &stream);
}
