/*
 * Checks zXML's encoders and tree helpers and zXPath::Exact against literal expected results. The
 * encoder tests and the path test run tables of cases. Most tree tests parse a short literal with
 * parse, change the tree in place and compare its child counts or the text that zXMLTest::Write
 * gives back, so each step starts from what the step before it left and the order matters. Path
 * results are compared as node pointers into the parsed tree.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "zQuonStrings.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"
#include "zXMLTestSupport.h"
#include "zXPath.h"

namespace {

// Used for parsing and for writing alike, so that attributes and texts survive the round trip and
// show up in the comparison.
constexpr uint32_t kTreeAttrText = zXML::kOptAttributes | zXML::kOptText;

TEST(zXMLEncode, EscapesAndReports)
{
	struct Case {
		const char* text;
		const char* encoded;
		int32_t result;
		int32_t line;  // of the last replacement, -1 when none
	};
	// Lines count from 0: \x1f stands on the third line, so 2 is reported. A control character
	// becomes a space, but each byte of a rejected UTF-8 sequence becomes its own U+FFFD, so the
	// seven bytes of the last case give seven.
	const Case cases[] = {
		{"plain \t text", "plain \t text", 0, -1},
		{"<a b=\"c\" d='e'>&</a>", "&lt;a b=&quot;c&quot; d=&apos;e&apos;&gt;&amp;&lt;/a&gt;", 0, -1},
		{"1\r\n2\n\r3\r4\n\n5", "1\n2\n3\n4\n\n5", 0, -1},
		{"ok\nbell\x07\nthird\x1f", "ok\nbell \nthird ", zXML::kReplacedCharacters, 2},
		{"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xa5\x7f", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xa5\x7f", 0, -1},
		{"over\xc0\xaflong", "over\xef\xbf\xbd\xef\xbf\xbdlong", zXML::kReplacedCharacters, 0},
		{"\xef\xbf\xbe\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd",
			zXML::kReplacedCharacters, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		char output[256];
		// Goes in as the room without the terminator and comes back as the encoded length.
		int32_t size = sizeof output - 1;
		int32_t line = -1;
		EXPECT_EQ(zXML::EncodeString(c.text, output, &size, &line), c.result);
		EXPECT_STREQ(output, c.encoded);
		EXPECT_EQ(size, static_cast<int32_t>(std::strlen(c.encoded)));
		EXPECT_EQ(line, c.line);
		// Starts non-empty, so text left over from before the call would fail the comparison.
		zString into("unchanged");
		EXPECT_EQ(zXML::EncodeString(zString(c.text), &into), c.result);
		EXPECT_STREQ(into.String(), c.encoded);
	}
}

TEST(zXMLEncode, MeasuresAndNeverSplitsAnEntity)
{
	int32_t size = 0;
	// A null output only measures: 1 + 5 ("&amp;") + 1 = 7, with -1 as the result.
	EXPECT_EQ(zXML::EncodeString("a&b", static_cast<char*>(nullptr), &size), -1);
	EXPECT_EQ(size, 7);
	// Filled with x up to its end, so the comparison with "a" also proves that a terminator was
	// written.
	char output[8] = "xxxxxxx";
	size = 3;
	EXPECT_EQ(zXML::EncodeString("a&b", output, &size), -1);
	EXPECT_STREQ(output, "a");  // "&amp;" did not fit whole, nor anything after it
	// Empty input succeeds but leaves the target string as it was.
	zString kept("kept");
	EXPECT_EQ(zXML::EncodeString("", &kept), 0);
	EXPECT_STREQ(kept.String(), "kept");
}

TEST(zXMLEncode, HTMLEntities)
{
	struct Case {
		const char* text;
		const char* encoded;
	};
	// The two-byte \xc3\xbf becomes one reference, 3 * 64 + 63 = 255, while the three-byte
	// character gives one per byte: 226, 130, 172.
	const Case cases[] = {
		{"a<b & \"c\"", "a&lt;b &amp; &quot;c&quot;"},
		{"\xc3\x84\xc3\x9f\xc3\xbc", "&Auml;&szlig;&uuml;"},
		{"\xc3\xbf", "&#255;"},
		{"\xc2\xa1\xc2\xbf\xc2\xa9", "&iexcl;&iquest;&???;"},
		{"tab\tx\xe2\x82\xac", "tab&#9;x&#226;&#130;&#172;"},
		{"1\r\n2", "1\n2"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		char output[128];
		int32_t size = sizeof output - 1;
		EXPECT_EQ(zXML::EncodeStringHTML(c.text, output, &size), 0);
		EXPECT_STREQ(output, c.encoded);
	}
	int32_t small = 4;
	EXPECT_EQ(zXML::EncodeStringHTML("<<", nullptr, &small), -1);
	EXPECT_EQ(small, 8);
}

std::unique_ptr<zRecord> parse(const char* text, uint32_t options = kTreeAttrText)
{
	auto root = std::make_unique<zRecord>();
	EXPECT_EQ(zXML::ParseBuffer(options, root.get(), text, -1), 0) << text;
	return root;
}

TEST(zXMLTree, ChildrenAndTexts)
{
	// Five children: "one", a, "two", b, "three". GetChild counts only the tags and GetText only
	// the texts, so tag 1 is Child(3) and text 2 is Child(4).
	auto root = parse("<r>one<a n=\"1\"/>two<b><c/>in b</b>three</r>");
	EXPECT_STREQ(zXML::GetChild(root.get(), 1)->AsCString(kVarXMLTag, ""), "b");
	EXPECT_EQ(zXML::GetChild(root.get(), 2), nullptr);
	EXPECT_STREQ(zXML::GetText(root.get(), 2), "three");
	EXPECT_STREQ(zXML::GetText(root.get(), 3), "");
	EXPECT_EQ(zXML::LocateTag(root.get(), kVarXMLTag, "c"), root->Child(3)->Child(0));
	EXPECT_EQ(zXML::LocateTag(root.get(), kVarXMLTag, "r"), root.get());
	EXPECT_EQ(zXML::LocateTag(root.get(), kVarXMLTag, "none"), nullptr);

	// Without recursion only the root's own texts go; "in b" stays until the second call.
	zXML::StripText(root.get(), false);
	EXPECT_EQ(zXMLTest::Write(*root, kTreeAttrText), "<r><a n=\"1\" /><b><c />in b</b></r>");
	zXML::StripText(root.get(), true);
	EXPECT_EQ(zXMLTest::Write(*root, kTreeAttrText), "<r><a n=\"1\" /><b><c /></b></r>");
	// The record stays and loses only its name, so it is written as xml_tag.
	zXML::StripNamedTags(root.get(), "c", true);
	EXPECT_EQ(zXMLTest::Write(*root, kTreeAttrText), "<r><a n=\"1\" /><b><xml_tag /></b></r>");
	zXML::StripTags(root.get(), true);
	EXPECT_EQ(zXMLTest::Write(*root, kTreeAttrText), "<xml_tag><xml_tag n=\"1\" /><xml_tag><xml_tag /></xml_tag></xml_tag>");
}

TEST(zXMLTree, RemoveEmptyRecordsJudgesBeforeCleaning)
{
	auto root = parse("<r><e/><k v=\"1\"><e/></k><h><e/></h></r>");
	zXML::StripTags(root.get(), true);
	// Only the root's children are judged: the bare e goes, while k and h stay because each still
	// holds a child.
	zXML::RemoveEmptyRecords(root.get(), false);
	EXPECT_EQ(root->ChildCount(), 2);
	EXPECT_EQ(root->Child(1)->ChildCount(), 1);
	zXML::RemoveEmptyRecords(root.get(), true);
	ASSERT_EQ(root->ChildCount(), 2);
	EXPECT_EQ(root->Child(0)->ChildCount(), 0);
	EXPECT_EQ(root->Child(1)->ChildCount(), 0);  // left empty by the cleaning, and kept
}

TEST(zXMLTree, SetTextMakesATextNode)
{
	zRecord node;
	zXML::SetText(&node, "abcdef", 3);
	EXPECT_TRUE(zXML::IsTextNode(&node));
	EXPECT_STREQ(node.AsCString(kVarXMLText, ""), "abc");
}

TEST(zXPath, FindsByPath)
{
	auto root = parse(
		"<app><windows><window name=\"side\"/><window name=\"main\" n=\"2\"/></windows>"
		"<Update><LatestVersion>1.2</LatestVersion></Update></app>");
	const zRecord* windows = root->Child(0);
	struct Case {
		const char* path;
		const zRecord* found;
	};
	// The first step may name the root or one of its children, and * also matches a text node. A
	// predicate without @ or quotes finds nothing, an empty one takes the first window, and a path
	// without a leading slash gives the root itself.
	const Case cases[] = {
		{"/app/windows", windows},
		{"/*/windows", windows},
		{"/windows", windows},
		{"/app/windows/window", windows->Child(0)},
		{"/app/windows/window[@name='main']", windows->Child(1)},
		{"/app/windows/*[@n='2']", windows->Child(1)},
		{"/app/windows/window[@name='nowhere']", nullptr},
		{"/app/windows/window[@zxpath_unknown_name='x']", nullptr},
		{"/app/windows/window[name='main']", nullptr},
		{"/app/windows/window[@name='']", nullptr},
		{"/app/windows/window[@name=main]", nullptr},
		{"/app/Update/LatestVersion/*", root->Child(1)->Child(0)->Child(0)},
		{"/app/missing", nullptr},
		{"app/windows", root.get()},
		{"", root.get()},
		{"/app/windows/window[]", windows->Child(0)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.path);
		EXPECT_EQ(zXPath::Exact(root.get(), c.path), c.found);
	}
	const std::string longStep = "/app/" + std::string(200, 'w');
	EXPECT_EQ(zXPath::Exact(root.get(), longStep.c_str()), nullptr);
	const std::string longPredicate = "/app/windows/window[@name='" + std::string(200, 'm') + "']";
	EXPECT_EQ(zXPath::Exact(root.get(), longPredicate.c_str()), nullptr);
	// The path lookup above must not have registered the unknown attribute name, so this has to
	// run after the table.
	EXPECT_EQ(zStringID::Default()->IDForString("zxpath_unknown_name", true), 0u);
}

}  // namespace
