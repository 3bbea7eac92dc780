/*
 * Builds the text around the sections of a multipart message: the HTTP header, the delimiter and
 * headers before a section, and the closing delimiter. All use the boundary stored in the message,
 * and the length is computed from the same pieces without building them.
 */
#include "cMultipartRecord.h"

#include <sys/random.h>

#include <cinttypes>
#include <cstring>

#include "cUtils.h"
#include "zRecord.h"
#include "zString.h"

namespace {

constexpr const char* kMultipartRelated = "multipart/related";

// "MimeBoundary_" and 32 hexadecimal digits of the kernel's randomness.
void make_boundary(zString& out)
{
	uint64_t random[2] = {};
	size_t got = 0;
	// getrandom may be interrupted or give fewer bytes than asked, so it is asked again for the
	// rest.
	while (got < sizeof random) {
		ssize_t n = getrandom(reinterpret_cast<char*>(random) + got, sizeof random - got, 0);
		if (n > 0)
			got += size_t(n);
	}
	out.sprintf("MimeBoundary_%016" PRIx64 "%016" PRIx64, random[0], random[1]);
}

}  // namespace

cMultipartWriter::cMultipartWriter(zRecord* message) : cMultipartRecord(message)
{
	fMessage->SetCString(kMultipartContentTypeID, kMultipartRelated);
	// A boundary already in the message is kept.
	if (!fMessage->ExistsID(kMultipartBoundaryID)) {
		zString boundary;
		make_boundary(boundary);
		fMessage->SetCString(kMultipartBoundaryID, boundary);
	}
}

// Sums in 64 bits so that a total beyond int32_t is seen and gives -1. With a boundary of 45
// characters the closing takes 51 bytes; a first section with the header "A: b" and 3 data bytes
// adds 49 + 6 + 5, 111 in all.
int32_t cMultipartWriter::ContentLength() const
{
	int64_t boundary = int64_t(std::strlen(GetBoundary()));
	int64_t total = 2 + boundary + 4;
	for (int32_t i = 0; i < SectionCount(); i++) {
		Section part;
		if (GetSection(part, i) < 0)
			continue;
		total += 2 + boundary + 2;
		for (int32_t h = 0; h < part.HeaderCount(); h++) {
			int32_t nameLength = 0;
			int32_t valueLength = 0;
			part.HeaderSizeByIndex(h, &nameLength, &valueLength);
			total += nameLength + valueLength + 4;
		}
		total += 2 + int64_t(part.GetDataSize());
		// The line end between the previous section's data and this delimiter.
		if (i > 0)
			total += 2;
	}
	return total <= INT32_MAX ? int32_t(total) : -1;
}

const char* cMultipartWriter::GetHttpHeader(zString& out, bool withEmptyLine) const
{
	out.sprintf("MIME-Version: 1.0\r\nContent-Type: %s;boundary=%s\r\nContent-Length: %" PRId32 "\r\n%s",
		kMultipartRelated, GetBoundary(), ContentLength(), withEmptyLine ? "\r\n" : "");
	return out.String();
}

const char* cMultipartWriter::GetSectionHeader(zString& out, int32_t index) const
{
	out = "--";
	out += GetBoundary();
	out += "\r\n";
	Section part;
	GetSection(part, index);
	zString name;
	zString value;
	for (int32_t h = 0; part.HeaderByIndex(h, name, value) == 0; h++) {
		out += name;
		out += ": ";
		out += value;
		out += "\r\n";
	}
	out += "\r\n";
	return out.String();
}

const char* cMultipartWriter::GetMessageFooter(zString& out) const
{
	out = "--";
	out += GetBoundary();
	out += "--";
	return out.String();
}
