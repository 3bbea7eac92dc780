#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zBase64.h"

TEST(zBase64, EncodesThePublishedVectors)
{
	struct Case { std::string data; const char* text; };
	const Case kCases[] = {
		{"", ""},
		{"f", "Zg=="},
		{"fo", "Zm8="},
		{"foo", "Zm9v"},
		{"foob", "Zm9vYg=="},
		{"fooba", "Zm9vYmE="},
		{"foobar", "Zm9vYmFy"},
		{"hi", "aGk="},
		{std::string("\xff\xfe\x00\x3e\x3f", 5), "//4APj8="},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.text);
		// Exactly the size asked for, so the sanitizer sees a write past it.
		std::vector<char> out(Base64encode_len(c.data.size()));
		size_t written = Base64encode(out.data(), c.data.data(), c.data.size());
		EXPECT_EQ(written, out.size());
		EXPECT_STREQ(out.data(), c.text);
	}
	char out[5];
	EXPECT_EQ(Base64encode(out, "hi", 2), 5u);
}

TEST(zBase64, DecodesTheLeadingRunOfTheAlphabet)
{
	struct Case { const char* text; std::string data; size_t sizeNeeded; };
	const Case kCases[] = {
		{"Zm9vYmFy", "foobar", 7},
		{"Zm9vYmE=", "fooba", 7},
		{"Zm9vYg==", "foob", 4 + 3},
		{"Zg==", "f", 4},
		{"Zm9v\nYmFy", "foo", 4},     // a line break ends the text
		{"Zm9v YmFy", "foo", 4},
		{"Zm9v=YmFy", "foo", 4},
		{"Zm9vY", "foo", 7},          // a lone last character gives no byte
		{"Zm9vYg", "foob", 7},
		{"Zm9vYmE", "fooba", 7},
		{"//4APj8", std::string("\xff\xfe\x00\x3e\x3f", 5), 7},
		{"", "", 1},
		{"-_", "", 1},                // the URL alphabet is not this one
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.text);
		size_t size = Base64decode_len(c.text);
		EXPECT_EQ(size, c.sizeNeeded);
		std::vector<char> out(size, 'x');
		size_t count = Base64decode(out.data(), c.text);
		ASSERT_EQ(count, c.data.size());
		EXPECT_EQ(std::string(out.data(), count), c.data);
		EXPECT_EQ(out[count], '\0');
	}
}
