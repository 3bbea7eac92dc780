#pragma once
#include <cstdint>

#include "zStringID.h"

class zRecord;
class zString;

// Header blocks and header parameters of multipart messages, and the XOP
// names of attachments. Static functions, safe from any thread.
//
// Headers live in a record as text variables "name:value" under IDs of
// their own (kHeaderIDBase + index), in the order added. Header names come
// from peers, so they never become field names of the process registry:
// every peer would otherwise add entries that live until exit.
class cUtils {
public:
	static constexpr zVarID kHeaderIDBase = 'hd\0\0';
	// What one header block of a peer may hold; more fails the parse.
	static constexpr int32_t kMaxHeaders = 64;
	static constexpr int32_t kMaxHeaderBlockBytes = 16384;
	static constexpr int32_t kMaxHeaderNameBytes = 254;  // longer names are skipped

	// Parses header lines ("Name: value", continuation lines starting with
	// a blank or tab belong to the header above) into the record, up to
	// the first empty line or the end of the block. Returns the bytes of
	// the header lines (each with its CR LF, the empty line not counted),
	// or -1 when the block breaks the limits above.
	static int32_t HeaderParse(const char* block, int32_t length, zRecord& out);
	// One line: its length without the line end in lineLength, the first
	// colon in colon (null when none). Returns lineLength + 2 when CR LF
	// ends it, else the length to the end of the text.
	static int32_t HeaderParse_ToNextLine(const char* text, int32_t length, int32_t* lineLength,
		const char** colon);

	// Header parameters: a value such as "multipart/related;boundary=B"
	// is split at semicolons into entries "name=value"; quotes stay.
	// ToNextEntry parses the entry at text and returns the bytes it took
	// (with its semicolon); an entry without "=" has no name (null, 0).
	static int32_t HeaderEntry_ParseToNextEntry(const char* text, int32_t length,
		const char** name, int32_t* nameLength, const char** value, int32_t* valueLength);
	// The first entry whose name matches (over the name's own length,
	// without regard to case): 0, or -1 with null and 0.
	static int32_t HeaderEntry_FindByName(const char* headerValue, const char* name,
		const char** entryValue, int32_t* entryValueLength);

	static const char* XOP_MakeContentIDHeaderString(zString& out, const char* id);  // "<id>"
	static const char* XOP_MakeReference(zString& out, const char* id);              // "cid:id"

	// The header store. Add refuses (-1) an empty name, a name holding
	// ":", CR or LF, a value holding CR or LF (they would let a value
	// start a header of its own), and a record already holding kMaxHeaders.
	static int32_t HeaderAdd(zRecord& record, const char* name, const char* value);
	static int32_t HeaderCount(const zRecord& record);
	// 0 with the pair, or -1 with two empty strings past the last header.
	static int32_t HeaderAt(const zRecord& record, int32_t index, zString& name, zString& value);
	// The value of the first header of that name, null when none. With
	// ignoreCase the names compare without regard to ASCII case.
	static const char* HeaderFind(const zRecord& record, const char* name, bool ignoreCase);
	// Sets the header of that name (exact) or adds it: as HeaderAdd.
	static int32_t HeaderSet(zRecord& record, const char* name, const char* value);

private:
	static int32_t store_header(zRecord& record, const char* name, int32_t nameLength,
		const char* value, int32_t valueLength);
};
