/*
 * Tests a JSON reader that fills a zRecord tree and a writer that escapes text for JSON. The
 * reading tests cover what is accepted, the shape of the resulting tree, and the bounds on depth,
 * members, names and token length. Names of scalar members enter a registry shared by the whole
 * process, so several tests use name prefixes of their own, and the test that uses up the budget
 * runs in a child process. The escaping tests compare with fixed results and then have Python read
 * the output back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cTestSupport.h"
#include "qoJSON.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zStringID.h"

namespace {

// An object holding depth containers, one inside the other.
std::string nested(int depth)
{
	// The outer object counts as the first level, so nested(1) is {} and nested(3) is
	// {"a":{"a":{}}}.
	std::string open = "{";
	for (int i = 1; i < depth; i++)
		open += "\"a\":{";
	return open + std::string(size_t(depth), '}');
}

struct ParseCase {
	const char* name;
	// An empty text stands for a null pointer, which the reader must refuse.
	std::string text;
	bool parses;
};

TEST(qoJSON, AcceptsOrRefuses)
{
	// The cases sit in pairs on each side of a bound: 255 characters pass and 256 fail, quoted or
	// not, and depth 64 passes where 65 fails. The depth of 100000 checks that refusal comes early
	// and does not use up the stack.
	const ParseCase kCases[] = {
		{"empty", "{}", true},
		{"empty with blanks and BEL", " \a{ \t\r\n }", true},
		{"members without a comma", "{\"a\":\"1\" \"b\":\"2\"}", true},
		{"trailing text ignored", "{\"a\":1} garbage", true},
		{"array of objects", "{\"c\":[{\"x\":1},{\"x\":2}]}", true},
		{"array of strings", "{\"c\":[\"x\",\"y\"]}", false},
		{"top-level array", "[{\"x\":1}]", false},
		{"form feed is no blank", "\f{}", false},
		{"null text", "", false},
		{"unterminated string", "{\"a\":\"abc}", false},
		{"unterminated object", "{\"a\":{\"b\":1}", false},
		{"missing colon", "{\"a\" 1}", false},
		{"255 characters", "{\"a\":\"" + std::string(255, 'x') + "\"}", true},
		{"256 characters", "{\"a\":\"" + std::string(256, 'x') + "\"}", false},
		{"256 unquoted", "{\"a\":" + std::string(256, '1') + "}", false},
		{"depth 64", nested(64), true},
		{"depth 65", nested(65), false},
		{"depth 100000", nested(100000), false},
	};
	for (const ParseCase& c : kCases) {
		SCOPED_TRACE(c.name);
		zRecord out;
		EXPECT_EQ(json_parse(out, c.text.empty() ? nullptr : c.text.c_str()), c.parses);
	}
}

TEST(qoJSON, BuildsTheRecordTree)
{
	zRecord out;
	// Reading replaces what the record held before, so this value must be gone afterwards.
	out.SetCString("stale", "x");
	ASSERT_TRUE(json_parse(out,
		"{\"error\":{\"code\":\"E_X\",\"message\":\"caf\\u00e9 \\q\"},\"success\":true,"
		"\"n\":12.5, \"channels\":[{\"channelCode\":\"a\"},{\"channelCode\":\"b\"}], \"n\":13}"));
	EXPECT_FALSE(out.ExistsName("stale"));
	EXPECT_STREQ(out.AsCString("success", ""), "true");
	EXPECT_STREQ(out.AsCString("n", ""), "13");  // a later member replaces the value
	// Only the two containers become children, each keeping its key under kVarXMLTag. Scalars
	// become variables of the record itself, which is why success and n are not counted.
	ASSERT_EQ(out.ChildCount(), 2);
	const zRecord* error = out.Child(0);
	EXPECT_STREQ(error->AsCString(kVarXMLTag, ""), "error");
	EXPECT_STREQ(error->AsCString("code", ""), "E_X");
	EXPECT_STREQ(error->AsCString("message", ""), "caf\xC3\xA9 ?");
	const zRecord* channels = out.Child(1);
	EXPECT_STREQ(channels->AsCString(kVarXMLTag, ""), "channels");
	ASSERT_EQ(channels->ChildCount(), 2);
	// Array elements have no key, so they get no tag.
	EXPECT_FALSE(channels->Child(0)->ExistsID(kVarXMLTag));
	EXPECT_STREQ(channels->Child(1)->AsCString("channelCode", ""), "b");
}

// An object of count scalar members named prefix0, prefix1 ... up to
// names distinct names, then again from prefix0; each value is its index.
std::string object_of(int count, int names, const char* prefix)
{
	// The index modulo names picks the name, so object_of(3, 2, "p") gives {"p0":0,"p1":1,"p0":2}.
	std::string text = "{";
	for (int i = 0; i < count; i++)
		text += (i > 0 ? ",\"" : "\"") + std::string(prefix) + std::to_string(i % names) + "\":" + std::to_string(i);
	return text + "}";
}

bool is_registered(const std::string& name)
{
	// Depends on the lookup answering 0 for an unknown name without adding it; otherwise asking
	// would change the registry under test.
	return zStringID::Default()->IDForString(name.c_str(), true) != 0;
}

struct BoundCase {
	const char* name;
	std::string text;
	int32_t result;
};

TEST(qoJSON, BoundsWhatAReplyHolds)
{
	const std::string longName(kJSONMaxNameChars, 'n');
	// Some rows lean on details. The nested case fills the inner object to the limit, so the
	// member around it goes over. The row with one name too many repeats names the row before has
	// registered, so known names count towards a reply's limit as well. A container's key is
	// stored as a tag and not registered, so it may exceed the name limit but not the token limit.
	// An unclosed string is a syntax error even when it is too long.
	const BoundCase kCases[] = {
		{"80,000 members of one name", object_of(80000, 1, "qoJSONTest.one."), kErrJSONTooLarge},
		{"80,000 distinct names", object_of(80000, 80000, "qoJSONTest.many."), kErrJSONTooLarge},
		{"the most members", object_of(kJSONMaxMembers, 16, "qoJSONTest.most."), 0},
		{"one member too many", object_of(kJSONMaxMembers + 1, 16, "qoJSONTest.most."), kErrJSONTooLarge},
		{"members counted in every container", "{\"c\":[" + object_of(kJSONMaxMembers, 1, "qoJSONTest.nested.")
			+ "]}", kErrJSONTooLarge},
		{"the most names", object_of(kJSONMaxNames, kJSONMaxNames, "qoJSONTest.names."), 0},
		{"one name too many", object_of(kJSONMaxNames + 1, kJSONMaxNames + 1, "qoJSONTest.names."),
			kErrJSONTooLarge},
		{"the longest name", "{\"" + longName + "\":1}", 0},
		{"a name too long", "{\"" + longName + "x\":1}", kErrJSONTooLarge},
		{"a long tag is no name", "{\"" + longName + "x\":{}}", 0},
		{"too deep", nested(kJSONMaxDepth + 1), kErrJSONTooDeep},
		{"syntax", "{\"a\" 1}", kErrJSONSyntax},
		{"a string without its closing quote", "{\"a\":\"" + std::string(300, 'x'), kErrJSONSyntax},
		{"a quoted token too long", "{\"a\":\"" + std::string(256, 'x') + "\"}", kErrJSONTooLarge},
		{"a bare token too long", "{\"a\":" + std::string(256, '1') + "}", kErrJSONTooLarge},
		{"a key too long", "{\"" + std::string(256, 'k') + "\":{}}", kErrJSONTooLarge},
	};
	for (const BoundCase& c : kCases) {
		SCOPED_TRACE(c.name);
		zRecord out;
		EXPECT_EQ(json_read(out, c.text.c_str()), c.result);
	}
}

TEST(qoJSON, ALargeObjectKeepsTheLastValueOfEachName)
{
	zRecord out;
	ASSERT_EQ(json_read(out, object_of(kJSONMaxMembers, kJSONMaxNames, "qoJSONTest.last.").c_str()), 0);
	ASSERT_EQ(out.VariableCount(), kJSONMaxNames);
	for (int i = 0; i < kJSONMaxNames; i++) {
		// Finds the last index that falls on name i. With 10 members and 4 names, i = 1 gives 1 +
		// 4 * ((10 - 1 - 1) / 4) = 9, the last of 1, 5 and 9.
		const int last = i + kJSONMaxNames * ((kJSONMaxMembers - 1 - i) / kJSONMaxNames);
		EXPECT_EQ(out.AsInt32(("qoJSONTest.last." + std::to_string(i)).c_str(), -1), last) << i;
	}
}

TEST(qoJSON, NamesFromARefusedReplyStayOutOfTheRegistry)
{
	const int32_t left = json_new_names_left();
	zRecord out;
	EXPECT_EQ(json_read(out, object_of(80000, 80000, "qoJSONTest.refused.").c_str()), kErrJSONTooLarge);
	// A refused reply may still use up budget, but no more than one reply's worth of names.
	EXPECT_GE(json_new_names_left(), left - kJSONMaxNames);
	// Names are registered as they are read and are not taken back on refusal. The first one
	// stays, and index kJSONMaxNames is the first to be left out.
	EXPECT_TRUE(is_registered("qoJSONTest.refused.0"));
	EXPECT_FALSE(is_registered("qoJSONTest.refused." + std::to_string(kJSONMaxNames)));
	EXPECT_FALSE(is_registered("qoJSONTest.refused.79999"));
}

// The budget is the process's, so it is spent in a child of its own.
TEST(qoJSON, RepliesTogetherAddABoundedNumberOfNames)
{
	// Exit code 2 means that a reply was refused while budget remained, 1 that one of the last two
	// checks failed, and 0 that all went well. With the budget spent, a new name is refused, but
	// one registered by the first batch can still be read.
	EXPECT_EXIT(
		{
			int batch = 0;
			while (json_new_names_left() > 0) {
				// A fresh prefix for each batch makes every name new, so the budget shrinks on
				// each turn and the loop ends.
				const std::string prefix = "qoJSONTest.budget." + std::to_string(batch++) + ".";
				zRecord out;
				if (json_read(out, object_of(kJSONMaxNames, kJSONMaxNames, prefix.c_str()).c_str()) < 0
					&& json_new_names_left() > 0)
					std::_Exit(2);
			}
			zRecord out;
			const bool refused = json_read(out, "{\"qoJSONTest.budget.after\":1}") == kErrJSONTooLarge
				&& !is_registered("qoJSONTest.budget.after");
			const bool known = json_read(out, "{\"qoJSONTest.budget.0.7\":1}") == 0 && out.AsInt32(
				"qoJSONTest.budget.0.7", 0) == 1;
			std::_Exit(refused && known ? 0 : 1);
		},
		::testing::ExitedWithCode(0), "");
}

struct UnescapeCase {
	const char* text;
	const char* result;
};

TEST(qoJSON, UnescapesWithinTheToken)
{
	const UnescapeCase kCases[] = {
		{"\\\"\\/\\\\\\b\\f\\n\\r\\t", "\"/\\\b\f\n\r\t"},
		{"\\u00e9", "\xC3\xA9"},
		{"\\u20AC", "\xE2\x82\xAC"},
		{"\\ud83d\\ude00", "\xF0\x9F\x98\x80"},  // a surrogate pair joined
		{"\\ud83dx", "?x"},                       // lone high surrogate
		{"\\ude00", "?"},                         // lone low surrogate
		{"\\ud83d\\u0041", "?A"},                 // high then no low
		{"\\u12", "?"},
		{"\\u12x", "?x"},
		{"\\u", "?"},
		{"a\\", "a?"},
		{"\\q", "?"},
	};
	for (const UnescapeCase& c : kCases) {
		SCOPED_TRACE(c.text);
		zString out;
		EXPECT_STREQ(json_unescape(out, c.text), c.result);
	}
	// Only the given length is read.
	zString out;
	EXPECT_STREQ(json_unescape(out, "\\u00e9", 4), "?");
}

TEST(qoJSON, AppendsUTF8)
{
	// Takes the last code points that fit in two, three and four bytes, and the first value past
	// the end of Unicode.
	const struct {
		unsigned long codePoint;
		const char* bytes;
	} kCases[] = {{0x41, "A"}, {0x7FF, "\xDF\xBF"}, {0xFFFF, "\xEF\xBF\xBF"},
		{0x10FFFF, "\xF4\x8F\xBF\xBF"}, {0x110000, "?"}};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.codePoint);
		// Room for the longest form of four bytes and the zero, which the test writes itself at
		// the returned end.
		char buffer[5] = {};
		*utf8_append(buffer, c.codePoint) = 0;
		EXPECT_STREQ(buffer, c.bytes);
	}
}

struct EscapeCase {
	const char* text;
	const char* escaped;
	const char* readBack;  // what a JSON reader makes of it
};

// Every escaped text is checked against python's own JSON reader too.
TEST(qoJSON, EscapesAsAJSONReaderReadsBack)
{
	// Each byte that is not part of valid UTF-8 gives its own question mark, so the five-byte form
	// gives five, while a good character after a bad byte is kept. Everything outside printable
	// ASCII is escaped.
	const EscapeCase kCases[] = {
		{"tab\tquote\"", "tab\\tquote\\\"", "tab\tquote\""},
		{"\xC3\xA9", "\\u00E9", "\xC3\xA9"},
		{"a/b\\c\b\f\n\r", "a\\/b\\\\c\\b\\f\\n\\r", "a/b\\c\b\f\n\r"},
		{"\x01\x7F", "\\u0001\\u007F", "\x01\x7F"},
		{"\xF0\x9F\x98\x80", "\\uD83D\\uDE00", "\xF0\x9F\x98\x80"},
		{"end\xC3", "end\\u003F", "end?"},                 // truncated
		{"\xC3(", "\\u003F(", "?("},                       // bad continuation
		{"\x80", "\\u003F", "?"},                          // stray continuation
		{"\xF8\x88\x80\x80\x80", "\\u003F\\u003F\\u003F\\u003F\\u003F", "?????"},  // 5-byte form
		{"\xC0\xAF", "\\u003F\\u003F", "??"},              // overlong
		{"\xED\xA0\x80", "\\u003F\\u003F\\u003F", "???"},  // encoded surrogate
		{"don't go", "don't go", "don't go"},
	};
	std::string lines;
	for (const EscapeCase& c : kCases) {
		SCOPED_TRACE(c.escaped);
		zString out;
		EXPECT_STREQ(json_escape(out, c.text), c.escaped);
		// The expected bytes are written as hex because some cases contain line breaks, which
		// would upset a file read in pairs of lines.
		std::string hex;
		for (const char* p = c.readBack; *p != 0; p++) {
			char two[3];
			std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(*p));
			hex += two;
		}
		lines += std::string(out.String()) + "\n" + hex + "\n";
	}
	std::string path = ::testing::TempDir() + "qo_json_escaped.txt";
	FILE* file = std::fopen(path.c_str(), "we");
	ASSERT_NE(file, nullptr);
	std::fwrite(lines.data(), 1, lines.size(), file);
	// Closing writes out the buffered text, so it has to come before Python opens the file.
	std::fclose(file);
	std::string output;
	EXPECT_TRUE(cTestRun("python3 -c 'import json,sys\n"
			"l=open(sys.argv[1]).read().split(\"\\n\")\n"
			"for e,h in zip(l[0::2],l[1::2]):\n"
			" got=json.loads(\"\\\"\"+e+\"\\\"\").encode(\"utf-8\",\"surrogatepass\").hex()\n"
			" print(\"ok\" if got==h else \"bad \"+e)' '" + path + "'",
		&output));
	EXPECT_EQ(output.find("bad"), std::string::npos) << output;
	// Output with no lines at all would also contain no "bad", so at least one "ok" is required.
	EXPECT_NE(output.find("ok"), std::string::npos);
}

}  // namespace
