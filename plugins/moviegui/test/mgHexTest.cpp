#include <gtest/gtest.h>

#include <vector>

#include "mgHex.h"

namespace {

struct HexCase {
	const char* text;
	bool read;
	std::vector<uint8_t> bytes;
};

TEST(mgHex, ReadsStrictlyTwoDigitsAtATime)
{
	const HexCase kCases[] = {
		{"", true, {}},
		{"0aff", true, {0x0A, 0xFF}},
		{"0AfF10", true, {0x0A, 0xFF, 0x10}},
		{"0af", true, {0x0A}},   // the odd last digit is dropped
		{"0", true, {}},
		{"0g", false, {}},
		{"+f", false, {}},       // a sign scanf would have taken
		{" f", false, {}},       // as a blank
		{"0x1f", false, {}},
		{"ff0g", false, {}},     // a bad pair after a good one
	};
	for (const HexCase& c : kCases) {
		SCOPED_TRACE(c.text);
		std::vector<uint8_t> bytes = {0x55};
		EXPECT_EQ(mgDecodeHex(c.text, &bytes), c.read);
		EXPECT_EQ(bytes, c.bytes);
	}
}

TEST(mgHex, WritesLowerCaseAndReadsItBack)
{
	const std::vector<uint8_t> bytes = {0x00, 0x0A, 0xBC, 0xFF};
	const std::string text = mgEncodeHex(bytes.data(), bytes.size());
	EXPECT_EQ(text, "000abcff");
	std::vector<uint8_t> back;
	ASSERT_TRUE(mgDecodeHex(text.c_str(), &back));
	EXPECT_EQ(back, bytes);
	EXPECT_EQ(mgEncodeHex(nullptr, 0), "");
}

}  // namespace
