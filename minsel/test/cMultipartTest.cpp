/*
 * Checks multipart messages in both directions: what cMultipartWriter produces is read back by
 * cMultipartReader and by Python's email parser, and a message from Python is read by the reader.
 * Writer and reader keep only a description of the sections in a zRecord, namely sizes and
 * headers, while the bytes stay with the caller, who must supply the message again to get at a
 * part's data. The remaining tests cover malformed bodies, limits on headers from a peer, the
 * header helpers in cUtils and the boundary search.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cBoyerMoore.h"
#include "cMultipartRecord.h"
#include "cTestSupport.h"
#include "cUtils.h"
#include "zRecord.h"
#include "zString.h"
#include "zStringID.h"

namespace {

// Python's parser turns CR LF inside an unencoded part into LF, so the
// picture bytes carry lone line feeds only.
const std::string kJpeg("\xff\xd8\xff\xe0\0\0JFIF\0\n--not a delimiter\xff\xd9", 29);
const std::string kCursor(1000, '\x7f');
// The XML refers to the picture by its bare id after "cid:", whereas the Content-ID header carries
// the same id in angle brackets.
constexpr const char* kXml = "<response><error>0</error><picture>cid:id_snapshot_image</picture></response>";

// Writes a message as the presenter's replies are written: the XML part
// and two attachments. Returns the HTTP header lines and the body apart.
void write_reply(zRecord& message, std::string* head, std::string* body)
{
	// The writer is told sizes and headers only. The caller puts the message together from the
	// header texts and its own data, in the order in which the sections were added.
	cMultipartWriter writer(&message);
	writer.AddSection(int32_t(std::strlen(kXml)), "text/xml; charset=UTF-8");
	zString id;
	int32_t picture = writer.AddSection(int32_t(kJpeg.size()), "image/jpg");
	writer.AddSectionHeader(picture, "Content-ID", cUtils::XOP_MakeContentIDHeaderString(id, "id_snapshot_image"));
	int32_t cursor = writer.AddSection(int32_t(kCursor.size()), "application/cursor-binary");
	writer.AddSectionHeader(cursor, "Content-ID", cUtils::XOP_MakeContentIDHeaderString(id, "id_mouse_shape"));

	zString text;
	*head = writer.GetHttpHeader(text, true);
	const std::string parts[] = {kXml, kJpeg, kCursor};
	body->clear();
	for (int32_t i = 0; i < 3; i++) {
		// The line break before a delimiter belongs to the delimiter and not to the part, so it is
		// added here and is not counted in the section sizes.
		if (i > 0)
			*body += "\r\n";
		*body += writer.GetSectionHeader(text, i);
		*body += parts[i];
	}
	*body += "\r\n";
	*body += writer.GetMessageFooter(text);
}

}  // namespace

TEST(cMultipart, WrittenReplyParsesBackWithItsHeadersAndBytes)
{
	zRecord written;
	std::string head;
	std::string body;
	write_reply(written, &head, &body);
	// The length was worked out from the declared section sizes before the body was assembled, so
	// it is right only if the framing above matches what the writer assumes.
	EXPECT_EQ(cTestHeader(head, "Content-Length"), std::to_string(body.size()));

	std::string message = head + body;
	zRecord read;
	cMultipartReader reader(&read);
	ASSERT_EQ(reader.Parse_WithHeaders(message.data(), int32_t(message.size())), 0);
	ASSERT_EQ(reader.SectionCount(), 3);
	const std::string parts[] = {kXml, kJpeg, kCursor};
	for (int32_t i = 0; i < 3; i++) {
		SCOPED_TRACE(i);
		cMultipartRecord::Section in;
		cMultipartRecord::Section out;
		ASSERT_EQ(reader.GetSection(in, i), 0);
		ASSERT_EQ(cMultipartRecord(&written).GetSection(out, i), 0);
		const char* bytes = nullptr;
		int32_t size = 0;
		// A section knows where its data lies but does not hold it, hence the message is passed in
		// again.
		ASSERT_EQ(reader.GetSectionData(in, message.data(), int32_t(message.size()), &bytes, &size), 0);
		EXPECT_EQ(std::string(bytes, size_t(size)), parts[i]);
		ASSERT_EQ(in.HeaderCount(), out.HeaderCount());
		for (int32_t h = 0; h < in.HeaderCount(); h++) {
			zString inName, inValue, outName, outValue;
			in.HeaderByIndex(h, inName, inValue);
			out.HeaderByIndex(h, outName, outValue);
			EXPECT_STREQ(inName, outName);
			EXPECT_STREQ(inValue, outValue);
		}
	}
	cMultipartRecord::Section cursor;
	ASSERT_EQ(reader.FindSectionBySectionHeaderValue(cursor, "Content-ID", "<id_mouse_shape>"), 0);
	EXPECT_EQ(cursor.GetDataSize(), int32_t(kCursor.size()));
	EXPECT_STREQ(cursor.HeaderByName("Content-Type", "-"), "application/cursor-binary");
	// Values are matched with regard to case, and a failed search also unbinds the section that
	// the earlier search had filled.
	EXPECT_EQ(reader.FindSectionBySectionHeaderValue(cursor, "Content-ID", "<id_MOUSE_shape>"), -1);
	EXPECT_FALSE(cursor.IsBound());

	const char* bytes = nullptr;
	int32_t size = 0;
	EXPECT_EQ(reader.GetSectionData(cursor, message.data(), int32_t(message.size()) - 1, &bytes, &size), -1);
	EXPECT_EQ(bytes, nullptr);
}

TEST(cMultipart, EachMessageGetsItsOwnBoundaryUnlessTheRecordNamesOne)
{
	std::set<std::string> seen;
	// Twenty messages must give twenty different boundaries; a repeated one would make the set
	// smaller.
	for (int i = 0; i < 20; i++) {
		zRecord message;
		cMultipartWriter writer(&message);
		seen.insert(writer.GetBoundary());
	}
	EXPECT_EQ(seen.size(), 20u);

	zRecord named;
	// The boundary has to be in the record before the writer is built on it. The closing delimiter
	// is then that name between two pairs of dashes.
	named.SetCString(kMultipartBoundaryID, "fixed_boundary");
	cMultipartWriter writer(&named);
	zString footer;
	EXPECT_STREQ(writer.GetMessageFooter(footer), "--fixed_boundary--");
}

TEST(cMultipart, PythonEmailParsesOurReply)
{
	zRecord written;
	std::string head;
	std::string body;
	write_reply(written, &head, &body);
	// Only the Content-Type line is kept from the HTTP head, because it names the boundary and is
	// all the mail parser needs to split the body.
	std::string message = cTestHeader(head, "Content-Type");
	message = "Content-Type: " + message + "\r\n\r\n" + body;
	std::string file = std::string(::testing::TempDir()) + "minsel_reply.bin";
	FILE* out = std::fopen(file.c_str(), "wbe");
	ASSERT_NE(out, nullptr);
	std::fwrite(message.data(), 1, message.size(), out);
	std::fclose(out);

	std::string printed;
	ASSERT_TRUE(cTestRun("python3 \"$DATA/multipart_read.py\" < '" + file + "'", &printed)) << printed;
	EXPECT_EQ(printed,
		"text/xml - " + std::to_string(std::strlen(kXml)) + " 0\n"
		"image/jpg <id_snapshot_image> " + std::to_string(kJpeg.size()) + " 3\n"
		"application/cursor-binary <id_mouse_shape> 1000 0\n");
	std::remove(file.c_str());
}

TEST(cMultipart, ReaderParsesPythonsMessage)
{
	std::string message;
	ASSERT_TRUE(cTestRun("python3 \"$DATA/multipart_write.py\"", &message));
	zRecord read;
	cMultipartReader reader(&read);
	ASSERT_EQ(reader.Parse_WithHeaders(message.data(), int32_t(message.size())), 0);
	ASSERT_EQ(reader.SectionCount(), 3);
	// The second text contains dashes and a line break, neither of which may be taken for a
	// delimiter.
	const char* expected[] = {"<response><error>0</error></response>", "one -- two\r\nthree", nullptr};
	std::string x300(300, 'x');
	// The pointer refers into x300, which therefore has to outlive the comparisons.
	expected[2] = x300.c_str();
	for (int32_t i = 0; i < 3; i++) {
		cMultipartRecord::Section part;
		reader.GetSection(part, i);
		const char* bytes = nullptr;
		int32_t size = 0;
		ASSERT_EQ(reader.GetSectionData(part, message.data(), int32_t(message.size()), &bytes, &size), 0);
		EXPECT_EQ(std::string(bytes, size_t(size)), expected[i]);
	}
	cMultipartRecord::Section second;
	EXPECT_EQ(reader.FindSectionBySectionHeaderValue(second, "Content-ID", "<id_second>"), 0);
	EXPECT_EQ(second.GetDataSize(), 300);
}

struct BodyCase {
	const char* name;
	std::string body;
	int32_t result;
	// Checked on failure too: sections found before the error stay in the record.
	int32_t parts;
};

TEST(cMultipart, BodyParsesOrFails)
{
	// After the last delimiter at least one byte must follow, whichever it is: "--Bz" ends the
	// message, while a body that stops right after "--B" fails. A section is counted as soon as
	// its delimiter line is complete, so "--B" alone gives 0 parts and "--B" with a line break and
	// a header gives 1.
	const BodyCase kCases[] = {
		{"one part", "--B\r\nA: 1\r\n\r\nxy\r\n--B--", 0, 1},
		{"one byte after the last delimiter", "--B\r\n\r\nxy\r\n--Bz", 0, 1},
		{"nothing after the last delimiter", "--B\r\n\r\nxy\r\n--B", -1, 1},
		{"no closing delimiter", "--B\r\n\r\nxy", -1, 1},
		{"only the first delimiter", "--B", -1, 0},
		{"headers without an empty line", "--B\r\nA: 1", -1, 1},
		{"empty", "", -1, 0},
	};
	for (const BodyCase& c : kCases) {
		SCOPED_TRACE(c.name);
		zRecord message;
		cMultipartReader reader(&message);
		EXPECT_EQ(reader.Parse_BodyOnly(c.body.data(), int32_t(c.body.size()), "B", 1, 0), c.result);
		EXPECT_EQ(reader.SectionCount(), c.parts);
	}
}

TEST(cMultipart, QuotedBoundaryIsKeptInTheParameterAndReadWithoutQuotes)
{
	const char* value = nullptr;
	int32_t length = 0;
	ASSERT_EQ(cUtils::HeaderEntry_FindByName("multipart/related; type=\"text/xml\"; BOUNDARY=\"b1\"",
		"boundary", &value, &length), 0);
	// The result points into the header text itself and so includes the quotes, 4 characters here.
	// Parameter names are matched without regard to case.
	EXPECT_EQ(std::string(value, size_t(length)), "\"b1\"");
	// A name that merely begins with the wanted one is no match.
	EXPECT_EQ(cUtils::HeaderEntry_FindByName("multipart/related;boundaryx=1", "boundary", &value, &length), -1);

	// The delimiters in the body have no quotes, so parsing works only if the reader strips them
	// from the parameter.
	std::string message = "Content-Type: multipart/related;boundary=\"b1\"\r\n\r\n--b1\r\n\r\nxml\r\n--b1--";
	zRecord read;
	cMultipartReader reader(&read);
	ASSERT_EQ(reader.Parse_WithHeaders(message.data(), int32_t(message.size())), 0);
	EXPECT_EQ(reader.SectionCount(), 1);
}

TEST(cMultipart, PeerHeadersAreCappedAndMintNoFieldNames)
{
	std::string many = "--B\r\n";
	// The loop includes kMaxHeaders itself and so writes one header more than is allowed.
	for (int i = 0; i <= cUtils::kMaxHeaders; i++)
		many += "X-Peer-Header-" + std::to_string(i) + ": v\r\n";
	many += "\r\nxy\r\n--B--";
	// The value alone is as long as the whole block may be, so the name in front of it exceeds the
	// limit.
	std::string huge = "--B\r\nX-Big: " + std::string(cUtils::kMaxHeaderBlockBytes, 'v') + "\r\n\r\nxy\r\n--B--";
	for (const std::string* body : {&many, &huge}) {
		zRecord message;
		cMultipartReader reader(&message);
		EXPECT_EQ(reader.Parse_BodyOnly(body->data(), int32_t(body->size()), "B", 1, 0), -1);
	}
	// The result 0 means that the name has no ID. Names chosen by a peer must not be registered,
	// or foreign messages could make the shared table grow.
	EXPECT_EQ(zStringID::Default()->IDForString("X-Peer-Header-3", true), 0u);

	// A name of 300 characters costs only its own line: the parse succeeds and the header after it
	// is kept.
	std::string longName = "--B\r\n" + std::string(300, 'n') + ": skipped\r\nKept: yes\r\n\r\nxy\r\n--B--";
	zRecord message;
	cMultipartReader reader(&message);
	ASSERT_EQ(reader.Parse_BodyOnly(longName.data(), int32_t(longName.size()), "B", 1, 0), 0);
	cMultipartRecord::Section part;
	reader.GetSection(part, 0);
	EXPECT_EQ(part.HeaderCount(), 1);
	EXPECT_STREQ(part.HeaderByName("Kept", "-"), "yes");
}

TEST(cMultipart, HeaderBlocksKeepContinuationsAndRefuseInjectedLines)
{
	const char block[] = "Content-Type: text/xml\r\nX-Long: first\r\n\tsecond\r\nNoColon\r\n\r\nbody";
	zRecord headers;
	// The return value is the offset just past the line break of the last header line, which is
	// where the empty line starts. sizeof counts the literal's final zero, hence the - 1.
	EXPECT_EQ(cUtils::HeaderParse(block, int32_t(sizeof block - 1), headers),
		int32_t(std::strstr(block, "\r\n\r\n") - block) + 2);
	// Four lines give two headers: the one starting with a tab continues X-Long, and the one
	// without a colon is dropped.
	EXPECT_EQ(cUtils::HeaderCount(headers), 2);
	EXPECT_STREQ(cUtils::HeaderFind(headers, "X-Long", false), "first\r\n\tsecond");
	EXPECT_STREQ(cUtils::HeaderFind(headers, "content-type", true), "text/xml");
	// The last argument chooses a comparison that ignores case; with false the lower-case name is
	// not found.
	EXPECT_EQ(cUtils::HeaderFind(headers, "content-type", false), nullptr);

	zRecord message;
	cMultipartRecord record(&message);
	int32_t index = record.AddSection(10, "image/jpg");
	// A line break in a value would start a header of its own in the written message, and a colon
	// in a name would shift where the value begins. Both are refused, as is an index without a
	// section.
	EXPECT_EQ(record.AddSectionHeader(index, "Content-ID", "<a>\r\nX-Evil: 1"), -1);
	EXPECT_EQ(record.AddSectionHeader(index, "Bad:Name", "v"), -1);
	EXPECT_EQ(record.AddSectionHeader(index + 1, "Content-ID", "<a>"), -1);
	EXPECT_EQ(record.AddSectionHeader(index, "Content-ID", "<a>"), 0);
	EXPECT_EQ(record.AddSectionHeader(index, "Content-ID", "<b>"), 0);
	cMultipartRecord::Section part;
	record.GetSection(part, index);
	// One header is the Content-Type from AddSection, the other is Content-ID, whose second value
	// replaced the first.
	EXPECT_EQ(part.HeaderCount(), 2);
	EXPECT_STREQ(part.HeaderByName("Content-ID", "-"), "<b>");
	zString name, value;
	EXPECT_EQ(part.HeaderByIndex(2, name, value), -1);
	// An index past the end leaves the name empty.
	EXPECT_STREQ(name, "");
}

TEST(cBoyerMoore, FindsTheFirstMatchOrNone)
{
	const unsigned char pattern[] = "\r\n--B";
	// The length 5 leaves out the literal's final zero.
	cBoyerMoore search(pattern, 5);
	const std::string text = "ab\r\n--A\r\n--Bc\r\n--B";
	// The candidate at offset 2 fails on its last character, A against B, and the first full match
	// starts at offset 7, ahead of another one later in the text.
	EXPECT_EQ(search.FindIn(reinterpret_cast<const unsigned char*>(text.data()), int32_t(text.size())), 7);
	// Four bytes can't hold a pattern of five.
	EXPECT_EQ(search.FindIn(reinterpret_cast<const unsigned char*>(text.data()), 4), -1);
	EXPECT_EQ(search.FindIn(nullptr, 10), -1);
	std::string tooLong(256, 'p');
	cBoyerMoore disabled(reinterpret_cast<const unsigned char*>(tooLong.data()), 256);
	// A pattern of 256 bytes turns the search off, so it does not even find itself.
	EXPECT_EQ(disabled.FindIn(reinterpret_cast<const unsigned char*>(tooLong.data()), 256), -1);
}
