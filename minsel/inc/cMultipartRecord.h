#pragma once
#include <cstdint>

#include "zStringID.h"

class zRecord;
class zString;

// Variables of a multipart message record and of its part records.
constexpr zVarID kMultipartContentTypeID = 'mpCT';  // "Content-Type"
constexpr zVarID kMultipartBoundaryID = 'mpBd';     // "__tolv_mime_boundry"
constexpr zVarID kMultipartDataOffsetID = 'mpOf';   // "__data_offset"
constexpr zVarID kMultipartDataSizeID = 'mpSz';     // "__data_size"

// A view over a multipart/related message record (owned by the caller):
// its child records are the parts, in order, each holding where its bytes
// lie ("__data_offset", "__data_size") and its headers (cUtils' store).
// The first part of an XML-RPC reply is the XML; each further part is
// one attachment named by its Content-ID. One thread at a time, like the
// record.
class cMultipartRecord {
public:
	static constexpr const char* kDefaultBoundary = "MimeBoundary_8923gr836bidfb3i";

	// One part of the message, unbound until GetSection binds it.
	class Section {
	public:
		int32_t AddHeader(const char* name, const char* value);  // -1 unbound or refused
		void SetDataSize(int32_t size);
		void SetDataOffset(int32_t offset);
		int32_t GetDataSize() const;    // 0 when unbound
		int32_t GetDataOffset() const;  // 0 when unbound
		int32_t HeaderCount() const;    // -1 when unbound
		// 0 and the pair; -1 and two empty strings when unbound or past the end.
		int32_t HeaderByIndex(int32_t index, zString& name, zString& value) const;
		int32_t HeaderSizeByIndex(int32_t index, int32_t* nameLength, int32_t* valueLength) const;
		// The value of the header of that name (exact), else the default.
		const char* HeaderByName(const char* name, const char* defaultValue) const;
		bool IsBound() const { return fRecord != nullptr; }

	private:
		friend class cMultipartRecord;
		zRecord* fRecord = nullptr;  // a part record of the message, not owned
	};

	explicit cMultipartRecord(zRecord* message) : fMessage(message) {}

	// "__tolv_mime_boundry" when the record has one, else the default.
	const char* GetBoundary() const;
	// Appends a part of that size, with a Content-Type header when the type
	// is not null; its index, or -1 when the record could not take it.
	int32_t AddSection(int32_t size, const char* contentType);
	// Sets a header of the part at the index: 0, or -1 when there is no
	// such part or the header is refused (cUtils::HeaderAdd).
	int32_t AddSectionHeader(int32_t index, const char* name, const char* value);
	int32_t GetSection(Section& out, int32_t index) const;  // 0, or -1 unbound
	zRecord* GetSectionRecord(int32_t index) const;         // null when none
	int32_t SectionCount() const;
	// The first part whose header of that name equals the value exactly.
	int32_t FindSectionBySectionHeaderValue(Section& out, const char* name, const char* value) const;

protected:
	zRecord* fMessage;  // not owned
};

// Writes a message described by a record: the HTTP header lines, each
// part's delimiter and headers, and the closing delimiter; the caller
// sends the part bytes between them. A message record without a boundary
// of its own gets a random one at construction, so that no attachment can
// hold the delimiter by design of a sender who knows it.
class cMultipartWriter : public cMultipartRecord {
public:
	explicit cMultipartWriter(zRecord* message);

	// The body length; -1 when it does not fit 31 bits.
	int32_t ContentLength() const;
	// "MIME-Version", "Content-Type" with the boundary and
	// "Content-Length" lines, and the empty line when asked.
	const char* GetHttpHeader(zString& out, bool withEmptyLine) const;
	// The part's delimiter line, its headers and the empty line; only the
	// delimiter and the empty line when there is no such part.
	const char* GetSectionHeader(zString& out, int32_t index) const;
	const char* GetMessageFooter(zString& out) const;  // "--" B "--"
};

// Finds the parts of a received body and records where each part's bytes
// lie. Part headers are capped (cUtils); a failed parse answers -1 and may
// leave the parts read so far in the record.
class cMultipartReader : public cMultipartRecord {
public:
	explicit cMultipartReader(zRecord* message) : cMultipartRecord(message) {}

	// The body's first delimiter line begins at bodyOffset. 0 or -1.
	int32_t Parse_BodyOnly(const char* data, int32_t length, const char* boundary,
		int32_t boundaryLength, int32_t bodyOffset);
	// A block that starts with the HTTP header lines. 0 or -1.
	int32_t Parse_WithHeaders(const char* data, int32_t length);
	// Where a parsed part's bytes lie in data, which must be the length
	// last parsed: 0, or -1 with null and 0.
	int32_t GetSectionData(const Section& section, const char* data, int32_t length,
		const char** bytes, int32_t* size) const;

private:
	int32_t fParsedLength = 0;
};
