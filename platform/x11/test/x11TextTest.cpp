/*
 * Checks the two text sanitizers against fixed byte strings: one takes UTF-8, the other Latin-1,
 * and both results are compared as UTF-8.
 */
#include <gtest/gtest.h>

#include "x11Text.h"

namespace {

struct TextCase {
	const char* name;
	std::string bytes;
	std::string text;
};

// U+FFFD in UTF-8. A std::string, so that it joins with literals by +, and defined before the
// table that uses it.
const std::string kFFFD = "\xEF\xBF\xBD";

// Literals are split after some escapes because a hex escape would swallow a following "b". A
// sequence cut short gives one U+FFFD; bytes that cannot start or continue a sequence give one
// each.
const TextCase kUTF8Cases[] = {
	{"plain ASCII", "Terminal", "Terminal"},
	{"multi-byte text kept", "Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\xA5", "Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\xA5"},
	{"tab, line feed and return kept", "a\tb\nc\rd", "a\tb\nc\rd"},
	{"C0 controls and NUL dropped", std::string("a\x01" "b\x1B[0m\x00" "c", 9), "ab[0mc"},
	{"U+FFFE and U+FFFF dropped", "x\xEF\xBF\xBEy\xEF\xBF\xBFz", "xyz"},
	{"lone continuation byte", "a\x80" "b", "a" + kFFFD + "b"},
	{"truncated sequence before ASCII", "a\xE2\x82" "b", "a" + kFFFD + "b"},
	{"truncated sequence at the end", "ab\xF0\x9F\x8E", "ab" + kFFFD},
	{"lead byte swallows no following lead", "\xC3\xC3\xA9", kFFFD + "\xC3\xA9"},
	{"overlong form", "\xC0\xAF", kFFFD + kFFFD},
	{"overlong three-byte form", "\xE0\x80\xAF", kFFFD + kFFFD + kFFFD},
	{"encoded surrogate", "\xED\xA0\x80", kFFFD + kFFFD + kFFFD},
	{"above U+10FFFF", "\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},
	{"bytes never in UTF-8", "\xFE\xFF", kFFFD + kFFFD},
	{"empty", "", ""},
};

TEST(x11SanitizeText, ReplacesBrokenUTF8AndDropsWhatXMLForbids)
{
	for (const TextCase& c : kUTF8Cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(x11SanitizeText(c.bytes), c.text);
	}
}

// E9 becomes C3 A9, A9 becomes C2 A9, and the control byte 07 disappears.
TEST(x11SanitizeLatin1, ConvertsToUTF8AndDropsControls)
{
	EXPECT_EQ(x11SanitizeLatin1("Caf\xE9 \xA9\x07!"), "Caf\xC3\xA9 \xC2\xA9!");
}

}  // namespace
