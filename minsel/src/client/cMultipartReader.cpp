/*
 * Splits a multipart message into parts without copying their bytes. Parse_WithHeaders reads the
 * message headers, takes the boundary from the content type and hands over to Parse_BodyOnly,
 * which adds one child record per part with its headers and the offset and size of its data.
 * GetSectionData later turns these back into a pointer, so the caller must keep the message and
 * pass it again.
 */
#include "cMultipartRecord.h"

#include <new>
#include <string>

#include "cBoyerMoore.h"
#include "cUtils.h"
#include "zRecord.h"

namespace {

constexpr const char* kMultipartRelated = "multipart/related";

}  // namespace

int32_t cMultipartReader::Parse_BodyOnly(const char* data, int32_t length, const char* boundary,
	int32_t boundaryLength, int32_t bodyOffset)
{
	if (data == nullptr || boundary == nullptr || length <= 0 || boundaryLength <= 0 || bodyOffset < 0)
		return -1;
	// A boundary parameter may be quoted; quotes are never part of it.
	if (boundaryLength >= 2 && boundary[0] == '"' && boundary[boundaryLength - 1] == '"') {
		boundary++;
		boundaryLength -= 2;
	}
	// Four bytes of the pattern go to the CRLF and two dashes put before the boundary below.
	if (boundaryLength == 0 || boundaryLength > cBoyerMoore::kMaxPattern - 4)
		return -1;
	fMessage->SetCString(kMultipartContentTypeID, kMultipartRelated);
	fParsedLength = length;

	std::string delimiter("\r\n--");
	delimiter.append(boundary, size_t(boundaryLength));
	cBoyerMoore search(reinterpret_cast<const unsigned char*>(delimiter.data()),
		int32_t(delimiter.size()));

	// Steps over the first delimiter, two dashes and the boundary, without comparing it: with
	// bodyOffset 100 and boundary abc the cursor starts at 105.
	int64_t cursor = int64_t(bodyOffset) + 2 + boundaryLength;
	if (cursor >= length)
		return -1;
	for (;;) {
		int64_t left = length - cursor;
		if (left < 2 || data[cursor] == '-' || data[cursor + 1] == '-')
			return 0;
		cursor += 2;
		if (cursor >= length)
			return -1;
		auto* part = new (std::nothrow) zRecord;
		if (part == nullptr)
			return -1;
		// The part joins the message before it is parsed; if parsing then fails, its offset stays
		// 0, which GetSectionData refuses.
		fMessage->AddChild(part);
		part->SetInt32(kMultipartDataOffsetID, 0);
		part->SetInt32(kMultipartDataSizeID, 0);
		int32_t headerBytes = cUtils::HeaderParse(data + cursor, int32_t(length - cursor), *part);
		if (headerBytes < 0)
			return -1;
		cursor += headerBytes + 2;
		if (cursor >= length)
			return -1;
		int32_t found = search.FindIn(reinterpret_cast<const unsigned char*>(data + cursor),
			int32_t(length - cursor));
		if (found < 0)
			return -1;
		// found counts from the cursor, so it is also the data size. With cursor 200, found 50 and
		// the 7-byte delimiter of boundary abc, the next cursor is 257.
		part->SetInt32(kMultipartDataOffsetID, int32_t(cursor));
		part->SetInt32(kMultipartDataSizeID, found);
		cursor += found + int64_t(delimiter.size());
		if (cursor >= length)
			return -1;
	}
}

int32_t cMultipartReader::Parse_WithHeaders(const char* data, int32_t length)
{
	fMessage->MakeEmpty();
	fParsedLength = length;
	if (data == nullptr || length <= 0)
		return -1;
	fMessage->SetCString(kMultipartContentTypeID, kMultipartRelated);
	zRecord headers;
	int32_t headerBytes = cUtils::HeaderParse(data, length, headers);
	if (headerBytes < 0)
		return -1;
	const char* contentType = cUtils::HeaderFind(headers, "Content-Type", true);
	if (contentType == nullptr)
		return -1;
	fMessage->SetCString(kMultipartContentTypeID, contentType);

	const char* boundary = nullptr;
	int32_t boundaryLength = 0;
	if (cUtils::HeaderEntry_FindByName(contentType, "boundary", &boundary, &boundaryLength) < 0
		|| boundaryLength == 0)
		return -1;
	std::string copied(boundary, size_t(boundaryLength));
	int32_t bodyOffset = headerBytes + 2;
	if (bodyOffset >= length)
		return -1;
	return Parse_BodyOnly(data, length, copied.data(), boundaryLength, bodyOffset);
}

int32_t cMultipartReader::GetSectionData(const Section& section, const char* data, int32_t length,
	const char** bytes, int32_t* size) const
{
	*bytes = nullptr;
	*size = 0;
	if (data == nullptr || length != fParsedLength)
		return -1;
	int64_t offset = section.GetDataOffset();
	int64_t partSize = section.GetDataSize();
	// The part's end must lie inside the data, since a delimiter follows each fully parsed part.
	if (offset <= 0 || partSize < 0 || offset + partSize >= length)
		return -1;
	*bytes = data + offset;
	*size = int32_t(partSize);
	return 0;
}
