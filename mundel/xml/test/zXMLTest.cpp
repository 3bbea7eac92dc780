/*
 * Checks the zXML reader and writer from both ends: XML text parsed into zRecord trees, and trees
 * built in code and written out. An element becomes a record with its tag and attributes as
 * variables, and its child elements and texts as child records in document order. Trees are mostly
 * compared by writing them with zXMLTest::Write, so one string covers names, values and order.
 * Some tests point the default trace at a local memory stream to read its messages, and must
 * detach it before that stream goes out of scope.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "zBuffer.h"
#include "zBufferStream.h"
#include "zErrors.h"
#include "zMemoryStream.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTrace.h"
#include "zXML.h"
#include "zXMLTestSupport.h"

namespace {

constexpr uint32_t kXMLAttrText = zXML::kOptAttributes | zXML::kOptText;

TEST(zXMLRead, ElementsAttributesAndTextBecomeRecords)
{
	zRecord root;
	ASSERT_EQ(zXML::ParseBuffer(kXMLAttrText, &root, "<a x=\"5\" y=\"1.5\"><b/>hi</a>", -1), 0);
	EXPECT_STREQ(root.AsCString(kVarXMLTag, ""), "a");
	// An attribute's type comes from its text: "5" is stored as an integer and "1.5" as a float.
	EXPECT_EQ(root.VariableTypeByID(zStringID::ID("x")), zVariable::kTypeInt32);
	EXPECT_EQ(root.AsInt32("x", 0), 5);
	EXPECT_EQ(root.VariableTypeByID(zStringID::ID("y")), zVariable::kTypeFloat);
	ASSERT_EQ(root.ChildCount(), 2);
	EXPECT_STREQ(root.Child(0)->AsCString(kVarXMLTag, ""), "b");
	EXPECT_TRUE(zXML::IsTextNode(root.Child(1)));
	// The text is child 1 but text 0, so GetText counts the texts and not all the children.
	EXPECT_STREQ(zXML::GetText(&root, 0), "hi");
}

TEST(zXMLRead, OptionsChooseWhatIsKept)
{
	// Line breaks and tabs stand between the elements as well as inside <c>, so each option set
	// leaves a different tree.
	const char* indented = "<a>\n\t<b k=\"1\"/>\n\t<c>  two words\n\t  next line</c>\n</a>";
	struct Case {
		uint32_t options;
		const char* written;  // the tree written back with attributes and text
	};
	// Attributes alone lose the words, and text alone loses k but keeps the whitespace. Trimming
	// drops runs of pure whitespace and strips each line, which joins "two words" and "next line"
	// without a space.
	const Case cases[] = {
		{zXML::kOptAttributes, "<a><b k=\"1\" /><c /></a>"},
		{zXML::kOptText, "<a>\n\t<b />\n\t<c>  two words\n\t  next line</c>\n</a>"},
		{zXML::kOptText | zXML::kOptTrimText, "<a><b /><c>two wordsnext line</c></a>"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.options);
		zRecord root;
		ASSERT_EQ(zXML::ParseBuffer(c.options, &root, indented, -1), 0);
		// Writing uses attributes and text for each case, so anything absent from the result was
		// dropped by the reader.
		EXPECT_EQ(zXMLTest::Write(root, kXMLAttrText), c.written);
	}
}

// Expat hands text over in pieces wherever its input blocks or an entity
// end; the tree must not depend on where.
TEST(zXMLRead, TextIsTheSameHoweverTheInputIsCut)
{
	const std::string document =
		"<a t=\"x\">one &amp; two &lt;three&gt;<b>  four\n  five</b> six &#233;</a>";
	for (uint32_t options : {kXMLAttrText, kXMLAttrText | zXML::kOptTrimText}) {
		zRecord whole;
		ASSERT_EQ(zXML::ParseBuffer(options, &whole, document.c_str(), -1), 0);
		// The three children are the text before <b>, <b> itself and the text after it. Entities
		// inside a text must not split it into several children.
		ASSERT_EQ(whole.ChildCount(), 3);
		// A block of one byte cuts inside every entity, tag and multi-character run, and the other
		// sizes move the cuts elsewhere.
		for (int32_t block : {1, 2, 3, 7}) {
			SCOPED_TRACE(block);
			zBuffer bytes;
			bytes.SetAndCopyData(document.data(), static_cast<uint32_t>(document.size()), 0);
			zBufferStream stream(&bytes, block);
			zRecord pieces;
			ASSERT_EQ(zXML::ParseStream(options, &pieces, &stream), 0);
			EXPECT_EQ(zXMLTest::Write(pieces, kXMLAttrText), zXMLTest::Write(whole, kXMLAttrText));
		}
	}
	zRecord trimmed;
	ASSERT_EQ(zXML::ParseBuffer(kXMLAttrText | zXML::kOptTrimText, &trimmed, document.c_str(), -1), 0);
	EXPECT_STREQ(zXML::GetText(&trimmed, 0), "one & two <three>");
	EXPECT_STREQ(zXML::GetText(trimmed.Child(1), 0), "fourfive");  // lines lose their breaks and indentation
}

// Texts of a megabyte and more, and elements with tens of thousands of
// attributes, make expat's own buffers large: read whole, as streamed in
// small blocks, and a fault at the very end still fails the read.
TEST(zXMLRead, LargeDocumentsReadWhole)
{
	std::string document = "<doc>";
	// The two moduli are different primes, so label and text lengths drift against each other.
	// Item 100, for example, has a label of 3 characters and a text that starts with 100 letters.
	for (int32_t i = 0; document.size() < 1536 * 1024; i++) {
		document += "<item n=\"" + std::to_string(i) + "\" label=\"" + std::string(size_t(i % 97), 'v') + "\">";
		document += std::string(size_t(i % 1013), 't') + " &amp; " + std::to_string(i) + "</item>";
	}
	document += "<wide";
	for (int32_t i = 0; i < 40000; i++)
		document += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
	document += "/><last/></doc>";
	// The attributes are not kept: forty thousand names would stay in the
	// registry after the test.
	zRecord whole;
	ASSERT_EQ(zXML::ParseBuffer(zXML::kOptText, &whole, document.c_str(), -1), 0);
	// Finding <last/> as the final child shows that reading went on past the element with 40000
	// attributes.
	EXPECT_STREQ(whole.Children().Last()->Value()->AsCString(kVarXMLTag, ""), "last");
	zBuffer bytes;
	bytes.SetAndCopyData(document.data(), static_cast<uint32_t>(document.size()), 0);
	// The block size is just under 4096, so block ends do not line up with round buffer sizes.
	zBufferStream stream(&bytes, 4093);
	zRecord streamed;
	ASSERT_EQ(zXML::ParseStream(zXML::kOptText, &streamed, &stream), 0);
	EXPECT_EQ(zXMLTest::Write(whole, kXMLAttrText), zXMLTest::Write(streamed, kXMLAttrText));
	std::string broken = document;
	// The closing </doc> is 6 characters long, so the unclosed element lands right before it and
	// the mismatch shows only at the very end.
	broken.insert(broken.size() - 6, "<open>");
	zRecord failed;
	EXPECT_EQ(zXML::ParseBuffer(zXML::kOptText, &failed, broken.c_str(), -1), zerr_failed);

	// Two threads at once share what the reads leave for the next one.
	const std::string expected = zXMLTest::Write(whole, kXMLAttrText);
	// Each thread writes its own string through a reference, which stays valid because the array
	// never moves. The strings are read only after both joins.
	std::string written[2];
	std::vector<std::thread> readers;
	for (std::string& out : written) {
		readers.emplace_back([&document, &out] {
			// A second pass in the same thread starts from whatever the first one left behind.
			for (int32_t i = 0; i < 2; i++) {
				zRecord root;
				// A failed read is recorded as text, so that the comparison on the main thread
				// reports it.
				out = zXML::ParseBuffer(zXML::kOptText, &root, document.c_str(), -1) == 0
					? zXMLTest::Write(root, kXMLAttrText) : "(read failed)";
			}
		});
	}
	for (std::thread& reader : readers)
		reader.join();
	EXPECT_EQ(written[0], expected);
	EXPECT_EQ(written[1], expected);
}

TEST(zXMLRead, ParseBufferStopsAtTheLastBracket)
{
	zRecord root;
	// The trailing words would be an error after the root element, but input past the last '>' is
	// not parsed.
	EXPECT_EQ(zXML::ParseBuffer(kXMLAttrText, &root, "<a x=\"1\"/>\r\n junk that is no XML", -1), 0);
	EXPECT_EQ(root.AsInt32("x", 0), 1);
	zRecord none;
	// Without any bracket there is nothing to parse: the read fails and the record stays empty.
	EXPECT_EQ(zXML::ParseBuffer(kXMLAttrText, &none, "no element at all", -1), zerr_failed);
	EXPECT_TRUE(none.IsEmpty());
}

// A depth of 2 gives "<e><e></e></e>". Each opening tag takes three characters, which the expected
// trace column further down relies on.
std::string nested(int32_t depth)
{
	std::string text;
	for (int32_t i = 0; i < depth; i++)
		text += "<e>";
	for (int32_t i = 0; i < depth; i++)
		text += "</e>";
	return text;
}

TEST(zXMLRead, BrokenAndHostileInputsFailCleanly)
{
	// Entity a holds 10 characters and each later one repeats the one before ten times, so &i;
	// would expand to 10^9 characters. The read must fail before any of that is built.
	const std::string laughs =
		"<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">"
		"<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
		"<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
		"<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
		"<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"><!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">"
		"]><l>&i;</l>";
	struct Case {
		const char* name;
		std::string text;
		int32_t result;
	};
	// Depth has an error code of its own, and kMaxDepth itself is still allowed. The harmless
	// declaration of x fails too, so it is declaring an entity that is refused, not the size of
	// its expansion.
	const Case cases[] = {
		{"mismatched tags", "<a><b></a></b>", zerr_failed},
		{"truncated", "<a><b x=\"1\"></b>", zerr_failed},
		{"unquoted attribute", "<a x=1/>", zerr_failed},
		{"undefined entity", "<a>&nope;</a>", zerr_failed},
		{"two roots", "<a/><b/>", zerr_failed},
		{"not UTF-8", "<a>\xff\xfe</a>", zerr_failed},
		{"billion laughs", laughs, zerr_failed},
		{"an entity declared at all", "<!DOCTYPE a [<!ENTITY x \"y\">]><a/>", zerr_failed},
		{"nested too deeply", nested(zXML::kMaxDepth + 1), zerr_xml_too_deep},
		{"very deeply nested", nested(100000), zerr_xml_too_deep},
		{"nested as deeply as allowed", nested(zXML::kMaxDepth), 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		zRecord root;
		EXPECT_EQ(zXML::ParseBuffer(kXMLAttrText, &root, c.text.c_str(), -1), c.result);
		// The same bytes go through BufferToRecord as well, so that both ways in give the same
		// result code.
		zBuffer bytes;
		bytes.SetAndCopyData(c.text.data(), static_cast<uint32_t>(c.text.size()), 0);
		zRecord fromStream;
		EXPECT_EQ(zXML::BufferToRecord(&fromStream, bytes, kXMLAttrText), c.result);
	}
	// The messages are checked apart from the codes, because the trace alone tells where and why a
	// read stopped.
	zMemoryStream trace(4096);
	zTrace::Default()->set_stream(&trace);
	zRecord deep;
	EXPECT_EQ(zXML::ParseBuffer(kXMLAttrText, &deep, nested(300).c_str(), -1), zerr_xml_too_deep);
	EXPECT_EQ(zXML::ParseBuffer(kXMLAttrText, &deep, laughs.c_str(), -1), zerr_failed);
	zTrace::Default()->set_stream(nullptr);
	// Column 771 is 257 opening tags of three characters, so changing nested() or the depth limit
	// changes this text.
	EXPECT_NE(zXMLTest::StreamText(trace).find("line 1, column 771: elements nested too deeply"), std::string::npos);
	EXPECT_NE(zXMLTest::StreamText(trace).find("entity declaration \"a\" refused"), std::string::npos);

	// An empty buffer and a missing file are errors, not empty documents.
	zRecord empty;
	zBuffer nothing;
	EXPECT_EQ(zXML::BufferToRecord(&empty, nothing, kXMLAttrText), zerr_failed);
	EXPECT_EQ(zXML::ParseFile(kXMLAttrText, &empty, "/nonexistent/file.xml"), zerr_failed);
}

TEST(zXMLRead, PeerReadsRegisterNoNewNames)
{
	const char* document = "<a what=\"7\" zxml_test_never_registered=\"1\"/>";
	zRecord root;
	// An attribute whose name has no ID is left out of the record, while the registered "what" is
	// kept.
	ASSERT_EQ(zXML::ParseBuffer(zXML::kOptAttributes | zXML::kOptKnownNamesOnly, &root, document, -1), 0);
	EXPECT_EQ(root.AsInt32(kVarWhat, 0), 7);
	EXPECT_EQ(root.VariableCount(), 2);  // 'xTag' and what
	EXPECT_EQ(zStringID::Default()->IDForString("zxml_test_never_registered", true), 0u);
}

TEST(zXMLWrite, IndentedExample)
{
	zRecord item("item");
	item.SetCString("name", "A<B");
	zRecord* sub = new zRecord("sub");
	// An element that holds only text is expected on one line even with indentation, since a break
	// inside it would add to the text.
	zXML::AddTextChild(sub, "x", -1);
	item.AddChild(sub);
	EXPECT_EQ(zXMLTest::Write(item, kXMLAttrText | zXML::kOptIndent),
		"<item name=\"A&lt;B\">\n\t<sub>x</sub>\n</item>\n");
	zRecord untagged;
	EXPECT_EQ(zXMLTest::Write(untagged, kXMLAttrText), "<xml_tag />");
}

TEST(zXMLWrite, RecordToBufferWritesTheHeaderAndNul)
{
	zRecord record("r");
	zBuffer buffer;
	ASSERT_EQ(zXML::RecordToBuffer(&buffer, &record, kXMLAttrText, true, true), 0);
	const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
	ASSERT_EQ(header.size(), 55u);
	// The string is built from pointer and length, so the final NUL is compared too: 55 characters
	// of header, 5 of element and 1 NUL make 61.
	EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.Data()), buffer.Length()),
		header + "<r />" + std::string(1, '\0'));
}

// The writer never drops a value: what XML cannot carry is replaced, and
// the trace says so.
TEST(zXMLWrite, ValuesXMLCannotCarryAreReplacedNotDropped)
{
	zRecord record("r");
	record.SetCString("before", "ok");
	// The literal is split because b is a hex digit and would otherwise be taken into the escape.
	record.SetCString("ctl", "a\x01" "b");
	// The lone e9 byte becomes one replacement character. The next three bytes encode a surrogate,
	// which UTF-8 does not allow, and each of them is replaced separately. Control characters
	// become spaces instead.
	record.SetCString("bad", "caf\xe9 \xed\xa0\x80!");
	record.SetCString("after", "ok");
	zXML::AddTextChild(&record, "t\x02t \xc3", -1);
	zMemoryStream trace(4096);
	zTrace::Default()->set_stream(&trace);
	std::string written = zXMLTest::Write(record, kXMLAttrText);
	zTrace::Default()->set_stream(nullptr);
	EXPECT_EQ(written,
		"<r before=\"ok\" ctl=\"a b\" bad=\"caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!\" after=\"ok\">"
		"t t \xEF\xBF\xBD</r>");
	// The trace names the variable and its element, or "text" when the value was a text child.
	EXPECT_NE(zXMLTest::StreamText(trace).find("ctl in <r>"), std::string::npos);
	EXPECT_NE(zXMLTest::StreamText(trace).find("text in <r>"), std::string::npos);
}

// Nobody registered these IDs, so each is written under a generated name;
// reading it back must give the value under the same ID, whatever the
// reader's options and whatever names of that form the registry holds.
TEST(zXMLWrite, AVariableWithoutANameComesBackUnderItsID)
{
	// A name of the generated form given to an automatic ID by an old read:
	// writing it would bring the value back as 0x0a0b0c0e.
	const zVarID misnamed = zStringID::ID("_var_0a0b0c0e");
	struct Case {
		zVarID id;
		const char* written;  // the attribute name; null: not checked
	};
	const Case cases[] = {
		{0x01020304, "_var_01020304"},
		{'zQ9!', "_var_7a513921"},  // printable bytes, yet no name
		{0x0a0b0c0e, "_var_0a0b0c0e"},
		{kAutomaticIDBase | 0xfffff0, "_var_73fffff0"},
		{0xffffffff, "_var_ffffffff"},
		{0, "_var_00000000"},
		{misnamed, nullptr},
	};
	zRecord record("r");
	for (const Case& c : cases) {
		// Every ID except the misnamed one must have no registered name, or the loop would not
		// test generated names.
		ASSERT_EQ(zStringID::Default()->StringForID(c.id, nullptr) == nullptr, c.id != misnamed);
		// The value is made from the low 16 bits of the ID, so a mix-up between the fixed IDs
		// shows: 0x01020304 stores 773 and 0x0a0b0c0e stores 3087. Adding 1 gives ID 0 a value
		// other than 0.
		record.SetInt32(c.id, static_cast<int32_t>(c.id & 0xffff) + 1);
	}
	const std::string written = zXMLTest::Write(record, kXMLAttrText);
	for (uint32_t options : {kXMLAttrText, kXMLAttrText | zXML::kOptKnownNamesOnly}) {
		SCOPED_TRACE(options);
		zRecord back;
		ASSERT_EQ(zXML::ParseBuffer(options, &back, written.c_str(), -1), 0);
		// Equal counts rule out a value that was lost, or one that came back under a second ID as
		// well.
		EXPECT_EQ(back.VariableCount(), record.VariableCount());
		for (const Case& c : cases) {
			SCOPED_TRACE(c.id);
			if (c.written != nullptr) {
				EXPECT_NE(written.find(std::string(" ") + c.written + "=\""), std::string::npos) << written;
			}
			EXPECT_EQ(back.AsInt32(c.id, -1), static_cast<int32_t>(c.id & 0xffff) + 1);
		}
	}
	EXPECT_EQ(written.find("_var_0a0b0c0e"), written.rfind("_var_0a0b0c0e"));  // only for its own ID
}

// Only the markup names an element or makes it text: attributes by those
// names are skipped, with a trace line, so the tree writes back as read.
TEST(zXMLRead, ReservedAttributeNamesAreSkipped)
{
	const char* tagID = "_var_78546167";  // 'xTag' by its generated name
	// The reserved names appear on the root, on a child, and in generated form. The ordinary
	// attribute k stands next to them where skipping must not take too much.
	const std::string documents[] = {
		"<g _xml_text=\"\"/>",
		"<g _xml_text=\"t\" k=\"1\"><h _xml_tag=\"x\" /></g>",
		std::string("<g ") + tagID + "=\"x\" _var_78547874=\"y\" k=\"1\"/>",
	};
	for (const std::string& document : documents) {
		SCOPED_TRACE(document);
		zMemoryStream trace(4096);
		zTrace::Default()->set_stream(&trace);
		zRecord root;
		int32_t result = zXML::ParseBuffer(kXMLAttrText, &root, document.c_str(), -1);
		// The trace is detached before the ASSERT, because a failing ASSERT returns at once and
		// would leave the default trace pointing at a destroyed local stream.
		zTrace::Default()->set_stream(nullptr);
		ASSERT_EQ(result, 0);
		EXPECT_STREQ(root.AsCString(kVarXMLTag, ""), "g");
		EXPECT_FALSE(root.ExistsID(kVarXMLText));
		// No record may answer to the tag x, neither the root nor <h>, whose attribute tried to
		// set it.
		EXPECT_EQ(zXML::LocateTag(&root, kVarXMLTag, "x"), nullptr);
		EXPECT_NE(zXMLTest::StreamText(trace).find("of <g> skipped"), std::string::npos);
		zRecord back;
		ASSERT_EQ(zXML::ParseBuffer(kXMLAttrText, &back, zXMLTest::Write(root, kXMLAttrText).c_str(), -1), 0);
		EXPECT_EQ(zXMLTest::Write(back, kXMLAttrText), zXMLTest::Write(root, kXMLAttrText));
	}
}

TEST(zXMLWrite, LineBreaksAndTabsInAttributesSurviveAReload)
{
	// An XML parser turns raw line breaks and tabs in an attribute into spaces, so these values
	// survive only if the writer escapes them. The last one also shows that blanks at the ends are
	// not trimmed.
	const char* values[] = {"two\nlines", "cr\rlf\r\n", "tab\there", " \t\n "};
	for (const char* value : values) {
		SCOPED_TRACE(value);
		zRecord record("r");
		record.SetCString("v", value);
		zRecord back;
		ASSERT_EQ(zXML::ParseBuffer(kXMLAttrText, &back, zXMLTest::Write(record, kXMLAttrText).c_str(), -1), 0);
		EXPECT_STREQ(back.AsCString("v", ""), value);
	}
}

TEST(zXMLWrite, MixedContentIsNotIndented)
{
	zRecord root;
	// The root mixes text and elements, so added whitespace would become part of its text.
	// Indentation is therefore off for everything below it too, including <q>, which has no text
	// of its own.
	const char* document = "<p>Hello <b>bold</b> world<q k=\"1\"><r/></q></p>";
	ASSERT_EQ(zXML::ParseBuffer(kXMLAttrText, &root, document, -1), 0);
	std::string indented = zXMLTest::Write(root, kXMLAttrText | zXML::kOptIndent);
	EXPECT_EQ(indented, "<p>Hello <b>bold</b> world<q k=\"1\"><r /></q></p>");
	zRecord back;
	ASSERT_EQ(zXML::ParseBuffer(kXMLAttrText, &back, indented.c_str(), -1), 0);
	EXPECT_EQ(zXMLTest::Write(back, kXMLAttrText), zXMLTest::Write(root, kXMLAttrText));
}

TEST(zXMLWrite, TooDeepATreeIsRefused)
{
	zRecord root("e");
	zRecord* leaf = &root;
	// The chain is built in code because the reader would already refuse such a document. With the
	// root it is kMaxDepth + 6 levels deep, so the writer's own limit has to stop it.
	for (int32_t i = 0; i < zXML::kMaxDepth + 5; i++) {
		zRecord* child = new zRecord("e");
		leaf->AddChild(child);
		leaf = child;
	}
	zMemoryStream stream(4096);
	EXPECT_EQ(zXML::WriteStream(kXMLAttrText, &root, &stream, "\n", 0), zerr_xml_too_deep);
}

TEST(zXMLWrite, WriteFileReplacesTheFileWhole)
{
	const std::string path = zXMLTest::TempPath("written.xml");
	zRecord record("doc");
	record.SetInt32("n", 3);
	ASSERT_EQ(zXML::WriteFile(kXMLAttrText | zXML::kOptIndent, &record, path.c_str(), "\n", 0), 0);
	zRecord back;
	ASSERT_EQ(zXML::ParseFile(kXMLAttrText, &back, path.c_str()), 0);
	EXPECT_EQ(back.AsInt32("n", 0), 3);
	// A directory that does not exist must give an error. Only a nonzero result is required, not a
	// particular code.
	EXPECT_NE(zXML::WriteFile(kXMLAttrText, &record, "/nonexistent/dir/x.xml", "\n", 0), 0);
}

TEST(zXMLWrite, EqualityComparesAttributesOnly)
{
	zRecord a("r");
	zRecord b("r");
	a.SetInt32("n", 1);
	b.SetInt32("n", 1);
	// The two texts differ on purpose: the records still count as equal, so this comparison must
	// not be used to detect changed text.
	zXML::AddTextChild(&a, "one text", -1);
	zXML::AddTextChild(&b, "another", -1);
	EXPECT_TRUE(zXML::AreRecordsEqualUsingXMLBuffers(a, b));
	a.SetInt32("m", 2);
	b.SetInt32("m", 2);
	EXPECT_TRUE(zXML::AreRecordsEqualUsingXMLBuffers(a, b));
	// The values are the same as in a, but m is set before n, and that alone makes the records
	// unequal.
	zRecord c("r");
	c.SetInt32("m", 2);
	c.SetInt32("n", 1);
	EXPECT_FALSE(zXML::AreRecordsEqualUsingXMLBuffers(a, c));  // variable order counts
}

}  // namespace
