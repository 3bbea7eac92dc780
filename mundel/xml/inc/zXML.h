#pragma once
#include <cstdint>

#include "zStringID.h"

class zBuffer;
class zRecord;
class zStream;
class zString;

constexpr zVarID kVarXMLText = 'xTxt';  // "_xml_text": the text of a text node

// Records to and from XML. One element is one record: 'xTag' holds the
// element name, attributes are the record's variables (named through the
// zStringID registry), child elements are child records, and each run of
// character data is a child record of its own, a text node ('xTag'
// "_xml_text", 'xTxt' the text).
//
// Every function is static and keeps no state between calls, so different
// trees may be read and written on different threads at once; a tree must
// not change on another thread while it is read into or written.
//
// A variable whose ID has no registered name is written as "_var_" and the
// ID in eight lower-case hexadecimal digits, and such a name reads back as
// that ID. Reading skips, with a trace line, attributes that name the
// element's tag or text variable: only the markup sets those.
//
// Reading refuses documents that declare entities and documents nested
// deeper than kMaxDepth elements, so XML from outside cannot exhaust the
// process. A failed parse keeps in the root what was built before it and
// writes the reason (expat's message, line and column) to the trace log.
class zXML {
public:
	// Option bits for reading and writing.
	static constexpr uint32_t kOptAttributes = 1;   // attributes <-> variables
	static constexpr uint32_t kOptText = 2;         // character data <-> text nodes
	static constexpr uint32_t kOptIndent = 4;       // writing: tabs and a line end after elements
	// Reading: line breaks, and the blanks and tabs at the start of the
	// text and of each line, are dropped; a text left empty makes no node.
	static constexpr uint32_t kOptTrimText = 8;
	// Reading: an attribute whose name nobody registered is skipped rather
	// than given a new process-wide ID. For data from peers.
	static constexpr uint32_t kOptKnownNamesOnly = 0x100;

	static constexpr int32_t kMaxDepth = 256;  // elements open at once, reading and writing
	static constexpr int32_t kHeaderLength = 55;
	static const char kXML_Header[];  // the XML declaration, without a line end

	// Result of the encoders: control characters (or bytes that are not
	// UTF-8) were replaced.
	static constexpr int32_t kReplacedCharacters = -16;

	static void boot_Module();  // binds the XML module; does nothing
	static void boot_Startup();
	static void boot_Shutdown();

	// Reading. 0, zerr_failed for an unreadable source or a parse error,
	// zerr_xml_too_deep beyond kMaxDepth. Nothing in the root is cleared
	// first: the document element fills the root itself.
	static int32_t ParseStream(uint32_t options, zRecord* root, zStream* stream);
	static int32_t ParseFile(uint32_t options, zRecord* root, const char* path);
	// Parses the text up to and including its last ">"; whatever follows
	// is ignored. length -1 runs to the NUL.
	static int32_t ParseBuffer(uint32_t options, zRecord* root, const char* text, int32_t length);
	static int32_t BufferToRecord(zRecord* root, const zBuffer& buffer, uint32_t options);

	// Writing, without any header. A value is never left out: control
	// characters become blanks and bytes that are not UTF-8 become U+FFFD,
	// each replacement noted in the trace log. 0, the first error of the
	// stream, or zerr_xml_too_deep for a tree deeper than kMaxDepth.
	static int32_t WriteStream(uint32_t options, const zRecord* record, zStream* stream,
		const char* newline, int32_t depth);
	// Writes the whole file beside its target and renames it into place,
	// so a failure leaves the old file as it was.
	static int32_t WriteFile(uint32_t options, const zRecord* record, const char* path,
		const char* newline, int32_t depth);
	// Fills the buffer from its first byte: the header when asked for,
	// the tree with "\n" line ends, a NUL when asked for; the buffer is cut
	// to what was written.
	static int32_t RecordToBuffer(zBuffer* buffer, const zRecord* record, uint32_t options,
		bool terminate, bool withHeader);
	// Both written with attributes only (text nodes take no part) and
	// byte-for-byte equal.
	static bool AreRecordsEqualUsingXMLBuffers(const zRecord& a, const zRecord& b);
	static void DEBUG_PrintAsXML(const zRecord& record);  // writes to memory, prints nothing

	// Escapes text for XML. On entry size is the output's capacity without
	// its NUL, on return the encoded length; the output may be null to
	// measure. An entity is written only when it fits whole. line, when
	// given, receives the 0-based line of the last replaced character.
	// 0 when the encoded text fits, -1 when not, kReplacedCharacters in
	// place of 0 when characters were replaced.
	static int32_t EncodeString(const char* text, char* output, int32_t* size, int32_t* line = nullptr);
	// Into a string sized to fit; an empty text leaves the output as it is.
	static int32_t EncodeString(const char* text, zString* output, int32_t* line = nullptr);
	static int32_t EncodeString(const zString& text, zString* output, int32_t* line = nullptr);
	// The HTML variant: named entities for Latin-1 letters, numeric
	// references for every other byte outside printable ASCII. 0, or -1
	// when the encoded length is not below size.
	static int32_t EncodeStringHTML(const char* text, char* output, int32_t* size);

	// The first record, depth first from the record itself, whose variable
	// read as text equals the text; null when none.
	static zRecord* LocateTag(zRecord* record, zVarID id, const char* text);
	static const zRecord* LocateTag(const zRecord* record, zVarID id, const char* text);
	// The index-th child that holds no 'xTxt'; null when none.
	static zRecord* GetChild(const zRecord* record, int32_t index);
	// The text of the index-th text-node child; "" when none, never null.
	static const char* GetText(const zRecord* record, int32_t index);
	// Makes the record a text node (length -1: to the NUL).
	static void SetText(zRecord* record, const char* text, int32_t length);
	static void AddTextChild(zRecord* record, const char* text, int32_t length);
	static void StripText(zRecord* record, bool recursive);
	static void StripTags(zRecord* record, bool recursive);
	static void StripNamedTags(zRecord* record, const char* name, bool recursive);
	// Deletes children with no variable and no child; recursive cleans the
	// others too. A child counts as empty before its own cleaning.
	static void RemoveEmptyRecords(zRecord* record, bool recursive);

	static bool IsTextNode(const zRecord* record);  // tagged "_xml_text"
};
