/*
 * Specifies the string class through its visible results: building, replacing, cutting, trimming,
 * formatting, and converting to and from numbers, four-character codes, escapes, length-prefixed
 * text and UTF-16. Most tests run a table of inputs through one or two methods and check both the
 * text and the length, since edits may change one without the other. Null pointers count as empty
 * text throughout, and many methods return the string's own buffer so that a call can be checked
 * directly.
 */
#include "zString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>

TEST(zString, EmptyStatesAgree)
{
	zString none;
	zString blank("");
	zString copied(none);
	zString cut("abc", 0);
	zString fromNull(static_cast<const char*>(nullptr));
	for (const zString* s : { &none, &blank, &copied, &cut, &fromNull }) {
		EXPECT_EQ(s->Length(), 0);
		// String() must give a readable empty text even for a string that was never assigned.
		ASSERT_NE(s->String(), nullptr);
		EXPECT_STREQ(s->String(), "");
		EXPECT_EQ((*s)[0], 0);
		EXPECT_TRUE(*s == none);
		EXPECT_TRUE(*s == static_cast<const char*>(nullptr));
	}
}

// Length arguments are upper limits, and an index outside the text, negative ones included, reads
// as 0.
TEST(zString, LengthArgumentsStopAtTheText)
{
	EXPECT_STREQ(zString("abcdef", 3).String(), "abc");
	// A length past the NUL must not read past it.
	EXPECT_STREQ(zString("ab", 10).String(), "ab");
	zString s("xy");
	EXPECT_EQ(s[1], 'y');
	EXPECT_EQ(s[2], 0);
	EXPECT_EQ(s[200], 0);
	EXPECT_EQ(s[-1], 0);
}

TEST(zString, AppendingBuildsTheText)
{
	zString s;
	std::string expected;
	for (int i = 0; i < 5000; ++i) {
		char byte = static_cast<char>('a' + i % 26);
		s += byte;
		expected += byte;
	}
	// Appending a NUL or a null pointer adds nothing, even when a length of 5 comes with the null;
	// otherwise the length would pass 5000.
	s += '\0';
	s += static_cast<const char*>(nullptr);
	s.AddToEnd(nullptr, 5);
	EXPECT_EQ(s.Length(), 5000);
	EXPECT_EQ(expected, s.String());

	zString t("12");
	// Takes just "34" from the source, giving "1234".
	t.AddToEnd("345678", 2);
	t += zString("_");
	t += "x";
	// A length of -1 means the whole text up to its NUL.
	t.Prepend(">>", -1);
	t.Prepend("", 0);
	EXPECT_STREQ(t.String(), ">>1234_x");
	EXPECT_STREQ((zString("ab") + zString("cd")).String(), "abcd");
}

// The source here points into the buffer being edited. A method that moved or overwrote that
// buffer before it had finished reading the source would produce garbage.
TEST(zString, AppendsAndAssignsFromItsOwnText)
{
	zString s("abc");
	s += s;
	EXPECT_STREQ(s.String(), "abcabc");
	// Offset 4 of "abcabc" is "bc", which is appended to the same buffer.
	s.AddToEnd(s.String() + 4);
	EXPECT_STREQ(s.String(), "abcabcbc");
	s.Prepend(s.String() + 6);
	EXPECT_STREQ(s.String(), "bcabcabcbc");
	s = s.String() + 2;
	EXPECT_STREQ(s.String(), "abcabcbc");
	s.sprintf("[%s]", s.String());
	EXPECT_STREQ(s.String(), "[abcabcbc]");
	// The pattern itself is "abcabcbc]" inside the string, so it must remain readable while the
	// match is being replaced.
	s.ReplaceString(s.String() + 1, "x");
	EXPECT_STREQ(s.String(), "[x");
}

// Preallocate discards the old text and returns a buffer the caller may write to directly. No call
// reports what was written: the length follows from the NUL, so "filled" gives 6 and the next
// append lands after it.
TEST(zString, PreallocateHandsOutRoomToFill)
{
	zString s("old");
	char* room = s.Preallocate(8);
	EXPECT_EQ(room[0], 0);
	EXPECT_EQ(s.Length(), 0);
	strcpy(room, "filled");
	EXPECT_EQ(s.Length(), 6);
	s += "!";
	EXPECT_STREQ(s.String(), "filled!");
	// A negative size still yields a terminated, empty buffer.
	EXPECT_EQ(zString().Preallocate(-4)[0], 0);
}

// One replacement: the starting text, the arguments, the expected text and the number of matches
// returned.
struct ReplaceCase {
	const char* text;
	const char* pattern;
	const char* replacement;
	const char* result;
	int32_t count;
};

// Matches are taken from left to right without overlap, so "aaaa" holds "aa" twice. A null
// replacement deletes the matches as an empty one does, while an empty or null pattern matches
// nothing and returns 0.
TEST(zString, ReplaceString)
{
	const ReplaceCase kCases[] = {
		{ "aaa", "a", "bb", "bbbbbb", 3 },
		{ "aaaa", "aa", "b", "bb", 2 },
		{ "abab", "ab", "abab", "abababab", 2 },  // inserted text not rescanned
		{ "xaax", "a", "aa", "xaaaax", 2 },
		{ "aXbXc", "X", "", "abc", 2 },
		{ "aXbXc", "X", nullptr, "abc", 2 },
		{ "one two", "two", "six", "one six", 1 },
		{ "abc", "zz", "longer", "abc", 0 },
		{ "abc", "", "x", "abc", 0 },
		{ "abc", nullptr, "x", "abc", 0 },
		{ "", "a", "b", "", 0 },
	};
	for (const ReplaceCase& c : kCases) {
		SCOPED_TRACE(std::string(c.text) + " / " + (c.pattern ? c.pattern : "(null)"));
		zString s(c.text);
		EXPECT_EQ(s.ReplaceString(c.pattern, c.replacement), c.count);
		EXPECT_STREQ(s.String(), c.result);
		EXPECT_EQ(s.Length(), static_cast<int32_t>(strlen(c.result)));
	}
}

TEST(zString, ReplaceChar)
{
	zString s("a.b.c");
	EXPECT_EQ(s.ReplaceChar('.', '/'), 2);
	EXPECT_STREQ(s.String(), "a/b/c");
	EXPECT_EQ(zString().ReplaceChar('a', 'b'), 0);
	// Replacing by NUL shortens the text.
	EXPECT_EQ(s.ReplaceChar('/', 0), 2);
	EXPECT_EQ(s.Length(), 1);
	s += "z";
	EXPECT_STREQ(s.String(), "az");
}

// The same separator is applied by both methods, to show that they cut at different ends.
struct CutCase {
	const char* text;
	const char* at;
	const char* truncatedAt;  // after TruncateAt
	const char* head;         // after SplitAtFirst
	const char* rest;
};

// TruncateAt cuts at the last separator and SplitAtFirst at the first: "a/b/c" becomes "a/b" for
// one, and "a" with "b/c" for the other. The separator itself is dropped, and an empty or absent
// one leaves the text whole.
TEST(zString, TruncateAtAndSplitAtFirst)
{
	const CutCase kCases[] = {
		{ "a/b/c", "/", "a/b", "a", "b/c" },
		{ "a::b::c", "::", "a::b", "a", "b::c" },
		{ "abc", "/", "abc", "abc", "" },
		{ "/abc", "/", "", "", "abc" },
		{ "abc/", "/", "abc", "abc", "" },
		{ "abc", "", "abc", "abc", "" },
		{ "", "/", "", "", "" },
		{ "ab", "abc", "ab", "ab", "" },
	};
	for (const CutCase& c : kCases) {
		SCOPED_TRACE(std::string(c.text) + " at " + c.at);
		zString truncated(c.text);
		truncated.TruncateAt(c.at);
		EXPECT_STREQ(truncated.String(), c.truncatedAt);

		zString head(c.text);
		// Starts with old text to show that the rest is cleared when there is no separator.
		zString rest("stale");
		head.SplitAtFirst(&rest, c.at);
		EXPECT_STREQ(head.String(), c.head);
		EXPECT_STREQ(rest.String(), c.rest);
	}
	zString s("abcdef");
	// Truncating beyond the end changes nothing.
	s.Truncate(10);
	EXPECT_STREQ(s.String(), "abcdef");
	s.Truncate(2);
	EXPECT_STREQ(s.String(), "ab");
	EXPECT_EQ(s.Length(), 2);
}

struct TrimCase {
	const char* text;
	// A set of single characters, not a word: spaces and tabs are trimmed in whatever order they
	// come.
	const char* set;
	const char* trimmed;
	// Includes the closing NUL, so 4 leaves room for "abc".
	int32_t outputSize;  // for the static form
	const char* copied;
};

// The static form drops leading characters first, cuts to the output size, then trims the end. "ab
// cd" with size 5 is cut to "ab" and two spaces, which then go as well.
TEST(zString, LRTrim)
{
	const TrimCase kCases[] = {
		{ "  abc  ", " \t", "abc", 32, "abc" },
		{ "abc", " \t", "abc", 32, "abc" },
		{ "\t a b \t", " \t", "a b", 32, "a b" },
		{ "    ", " ", "", 32, "" },
		{ "xxabcxx", "x", "abc", 4, "abc" },   // leading bytes do not count
		{ "  abc  ", " ", "abc", 3, "ab" },    // cut to the output size
		{ "ab   cd", " ", "ab   cd", 5, "ab" },  // cut, then trailing trimmed
	};
	for (const TrimCase& c : kCases) {
		SCOPED_TRACE(c.text);
		zString s(c.text);
		EXPECT_STREQ(s.LRTrim(c.set), c.trimmed);
		EXPECT_EQ(s.Length(), static_cast<int32_t>(strlen(c.trimmed)));
		char output[32];
		// Fills the buffer with other bytes so that a missing terminator would show up as stray
		// characters.
		memset(output, '#', sizeof output);
		EXPECT_STREQ(zString::LRTrim(output, c.text, c.outputSize, c.set), c.copied);
	}
}

// Occurrences are counted from 1, and the result points into the string's own text. Zero or too
// high a count gives null.
TEST(zString, FindNthChar)
{
	zString s("a,b,c");
	EXPECT_EQ(s.FindNthChar(1, ','), s.String() + 1);
	EXPECT_EQ(s.FindNthChar(2, ','), s.String() + 3);
	EXPECT_EQ(s.FindNthChar(3, ','), nullptr);
	EXPECT_EQ(s.FindNthChar(0, ','), nullptr);
	EXPECT_EQ(zString().FindNthChar(1, ','), nullptr);
}

TEST(zString, FormatsAndNumbers)
{
	zString s;
	EXPECT_STREQ(s.sprintf("%s-%05d-%.2f", "id", 42, 1.5), "id-00042-1.50");
	EXPECT_EQ(s.Length(), 13);
	EXPECT_STREQ(s.sprintf("%s", ""), "");
	// A wide character that has no multibyte form cannot be formatted.
	EXPECT_STREQ(s.sprintf("%lc", static_cast<wint_t>(0xD800)),
		"<Internal Error: sprintf format not understood>");

	EXPECT_STREQ(s.SetUInt32(4294967295u, 10), "4294967295");
	EXPECT_STREQ(s.SetUInt32(0xBEEF, 16), "beef");
	// Base 8 is not supported and leaves an empty string rather than digits in another base.
	EXPECT_STREQ(s.SetUInt32(8, 8), "");

	// Parsing is decimal: it skips leading white space, accepts a sign and stops at the first
	// other character, so "0x10" gives 0. Values out of range stick at the nearest 32-bit limit
	// instead of wrapping.
	const struct {
		const char* text;
		int32_t value;
	} kNumbers[] = {
		{ "42", 42 }, { "  -17xyz", -17 }, { "+8", 8 }, { "\t\n9", 9 },
		{ "x1", 0 }, { "", 0 }, { "0x10", 0 },
		{ "2147483647", 2147483647 }, { "99999999999", 2147483647 },
		{ "-99999999999", -2147483647 - 1 },
	};
	for (const auto& c : kNumbers) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(zString(c.text).AsInt32(), c.value);
	}
}

TEST(zString, FourCharacterCodes)
{
	const struct {
		const char* text;
		uint32_t code;
	} kGets[] = {
		{ "abcd", 'abcd' }, { "rgb ", 'rgb ' }, { "ab", 0x61620000 }, { "abcdef", 'abcd' },
		{ "", 0 }, { nullptr, 0 },
	};
	for (const auto& c : kGets) {
		SCOPED_TRACE(c.text ? c.text : "(null)");
		// Starts at 1 so that an expected 0 proves the code was written.
		uint32_t code = 1;
		EXPECT_EQ(zString::Get4CCCC(&code, c.text), 0);
		EXPECT_EQ(code, c.code);
		code = 1;
		EXPECT_EQ(zString(c.text).Get4CCCC(&code), 0);
		EXPECT_EQ(code, c.code);
	}

	// The first character is the top byte. Space (0x20) and '~' (0x7E) are accepted, while 0x19,
	// 0x7F and 0xE9 are refused, and the member form then leaves the string empty.
	const struct {
		uint32_t code;
		int32_t result;
		const char* text;
	} kSets[] = {
		{ 'abcd', 0, "abcd" }, { 'rgb ', 0, "rgb " }, { '~ ~ ', 0, "~ ~ " },
		{ 0x61626319, -1, "" }, { 0x7F626364, -1, "" }, { 0x616263E9, -1, "" },
	};
	for (const auto& c : kSets) {
		SCOPED_TRACE(c.code);
		zString s("before");
		EXPECT_EQ(s.Set4CCCC(c.code), c.result);
		EXPECT_STREQ(s.String(), c.text);
		char raw[5];
		EXPECT_EQ(zString::Set4CCCC(raw, c.code), c.result);
		EXPECT_EQ(raw[0], static_cast<char>(c.code >> 24));  // written all the same
		EXPECT_EQ(raw[3], static_cast<char>(c.code));
		EXPECT_EQ(raw[4], 0);
	}
}

// Only tabs and newlines are escaped; quotes and backslashes pass through unchanged.
TEST(zString, CEscapes)
{
	const struct {
		const char* plain;
		const char* escaped;
	} kRoundTrips[] = {
		{ "a\tb\nc", "a\\tb\\nc" }, { "\n\n", "\\n\\n" }, { "no escapes", "no escapes" },
		{ "back\\slash \"q\"", "back\\slash \"q\"" }, { "", "" },
	};
	zString s;
	for (const auto& c : kRoundTrips) {
		SCOPED_TRACE(c.escaped);
		EXPECT_EQ(s.ToCEscapes(c.plain), 0);
		EXPECT_STREQ(s.String(), c.escaped);
		EXPECT_EQ(s.FromCEscapes(c.escaped), 0);
		EXPECT_STREQ(s.String(), c.plain);
	}

	// Capital letters work as escapes too, and a backslash before something else is kept. In the
	// last case the first of two backslashes stays as text, and the second joins the n to make a
	// newline.
	const struct {
		const char* escaped;
		const char* plain;
	} kReads[] = {
		{ "A\\NB\\TC", "A\nB\tC" }, { "end\\", "end\\" }, { "\\x\\\\n", "\\x\\\n" },
	};
	for (const auto& c : kReads) {
		SCOPED_TRACE(c.escaped);
		s.FromCEscapes(c.escaped);
		EXPECT_STREQ(s.String(), c.plain);
	}
	// The length counts input bytes: two of them come out as three characters.
	s.ToCEscapes("a\tb", 2);
	EXPECT_STREQ(s.String(), "a\\t");
}

// Pairs of bytes form 16-bit words, low byte first: "ab" is 0x61 and 0x62, so 0x6261. Equal words
// cancel out, which makes "abab" 0.
TEST(zString, ChecksumXorsLittleEndianWords)
{
	EXPECT_EQ(zString().Checksum(), 0);
	EXPECT_EQ(zString("a").Checksum(), 0);         // a lone last byte is left out
	EXPECT_EQ(zString("ab").Checksum(), 0x6261);
	EXPECT_EQ(zString("abc").Checksum(), 0x6261);
	EXPECT_EQ(zString("abcd").Checksum(), 0x6261 ^ 0x6463);
	EXPECT_EQ(zString("abab").Checksum(), 0);
}

// The first byte holds the length, so at most 255 characters fit and the 300 here are cut.
TEST(zString, LengthPrefixedStrings)
{
	std::string longText(300, 'x');
	unsigned char pascal[256 + 1];
	zString::c2pstrcpy(pascal, longText.c_str());
	EXPECT_EQ(pascal[0], 255);
	EXPECT_EQ(pascal[255], 'x');

	char text[300];
	EXPECT_EQ(strlen(zString::p2cstrcpy(text, pascal)), 255u);

	zString s;
	EXPECT_EQ(s.FromPascal(pascal), std::string(255, 'x'));
	// The count stops before the '!', as there is no NUL to end the text.
	const unsigned char hello[] = { 5, 'h', 'e', 'l', 'l', 'o', '!' };
	EXPECT_STREQ(s.FromPascal(hello), "hello");
	EXPECT_STREQ(s.FromPascal(nullptr), "");

	char inPlace[16] = "round";
	// Converts within the same array: the length byte takes the room the NUL had, so 6 bytes serve
	// both forms.
	unsigned char* asPascal = zString::c2pstr(inPlace);
	EXPECT_EQ(asPascal[0], 5);
	EXPECT_EQ(memcmp(asPascal + 1, "round", 5), 0);
	EXPECT_STREQ(zString::p2cstr(asPascal), "round");

	unsigned char empty[4];
	zString::c2pstrcpy(empty, "");
	EXPECT_EQ(empty[0], 0);
	EXPECT_STREQ(zString::p2cstrcpy(text, empty), "");
}

TEST(zString, Comparisons)
{
	EXPECT_TRUE(zString("abc") == zString("abc"));
	EXPECT_TRUE(zString("abc") != zString("abd"));
	EXPECT_TRUE(zString("abc") == "abc");
	EXPECT_TRUE("abc" == zString("abc"));
	EXPECT_TRUE(zString("abc") != "ab");
	EXPECT_LT(zStringCmp::compare(zString("a"), zString("b")), 0);
	// An empty string sorts before other text.
	EXPECT_GT(zStringCmp::compare(zString("b"), zString()), 0);
	EXPECT_EQ(zStringCmp::compare(zString(), zString("")), 0);

	EXPECT_EQ(zString::strcasecmp("HeLLo", "hello"), 0);
	EXPECT_LT(zString::strcasecmp("apple", "BANANA"), 0);
	EXPECT_EQ(zString::strncasecmp("ABCdef", "abcxyz", 3), 0);
	// The fourth character, d against x, is where the two differ.
	EXPECT_NE(zString::strncasecmp("ABCdef", "abcxyz", 4), 0);
	EXPECT_EQ(zString::strcasecmp(nullptr, ""), 0);
}

// UTF-16 becomes UTF-8: U+00E9 takes two bytes, and the surrogate pair for U+1F600 must be joined
// into one four-byte sequence. A length of -1 reads up to the NUL.
TEST(zString, WideText)
{
	const char16_t wide[] = u"caf\u00e9 \U0001F600";
	EXPECT_STREQ(zString(wide, -1).String(), "caf\xC3\xA9 \xF0\x9F\x98\x80");
	EXPECT_STREQ(zString(wide, 3).String(), "caf");
	zString s("keep");
	EXPECT_STREQ(s.SetWideStr(nullptr, 4), "");
}
