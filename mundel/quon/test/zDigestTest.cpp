/*
 * Checks MD5 and SHA-1 against known digests and then tries their refusals. The SHA-1 tests also
 * cover the life of its context: reset, input, then result, with an error that stays until the
 * next reset.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zErrors.h"
#include "zHexText.h"
#include "zMD5.h"
#include "zSHA1.h"

namespace {

std::string sha1_of(const std::string& message)
{
	// Uses EXPECT because a failed ASSERT returns no value, which a function returning a string
	// does not allow.
	SHA1Context context;
	EXPECT_EQ(SHA1Reset(&context), kSHA1Success);
	EXPECT_EQ(SHA1Input(&context, message.data(), message.size()), kSHA1Success);
	uint8_t digest[kSHA1HashSize];
	EXPECT_EQ(SHA1Result(&context, digest), kSHA1Success);
	return hex(digest, sizeof(digest));
}

}  // namespace

TEST(zMD5, MatchesThePublishedTestSuite)
{
	struct Case { std::string message; const char* digest; };
	const Case kCases[] = {
		{"", "d41d8cd98f00b204e9800998ecf8427e"},
		{"a", "0cc175b9c0f1b6a831c399e269772661"},
		{"abc", "900150983cd24fb0d6963f7d28e17f72"},
		{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
		{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
		{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
			"d174ab98d277d9f5a5611c2c9f419d9f"},
		{"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
			"57edf4a22be3c955ac49da2e2107b67a"},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.message);
		// Room for 32 hex digits and the closing zero.
		char text[33];
		ASSERT_EQ(md5_make_hash_return_hex(c.message.data(), c.message.size(), text), 0);
		EXPECT_STREQ(text, c.digest);
	}
}

TEST(zMD5, RefusesNullArgumentsAndLeavesTheOutput)
{
	// Filled beforehand so that a refused call which still writes is noticed.
	char text[33] = "untouched";
	EXPECT_EQ(md5_make_hash_return_hex(nullptr, 3, text), zerr_bad_argument);
	EXPECT_STREQ(text, "untouched");
	EXPECT_EQ(md5_make_hash_return_hex("abc", 3, nullptr), zerr_bad_argument);
}

TEST(zSHA1, MatchesThePublishedTestSuite)
{
	struct Case { std::string message; const char* digest; };
	const Case kCases[] = {
		{"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
		{"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
		{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
			"84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
		{std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
		{[] {
			 // Ten times 64 characters make 640 bytes, exactly ten blocks, so the padding and the
			 // length need a block of their own.
			 std::string s;
			 for (int i = 0; i < 10; i++)
				 s += "0123456701234567012345670123456701234567012345670123456701234567";
			 return s;
		 }(),
			"dea356a2cddd90c7a7ecedc5ebb563934f460452"},
	};
	for (const Case& c : kCases) {
		// Cut to 64 characters, or a failure would print the message of a million bytes in full.
		SCOPED_TRACE(c.message.substr(0, 64));
		EXPECT_EQ(sha1_of(c.message), c.digest);
	}
}

TEST(zSHA1, TheDigestIsFinalOnceTaken)
{
	SHA1Context context;
	ASSERT_EQ(SHA1Reset(&context), kSHA1Success);
	ASSERT_EQ(SHA1Input(&context, "abc", 3), kSHA1Success);
	uint8_t first[kSHA1HashSize], second[kSHA1HashSize];
	ASSERT_EQ(SHA1Result(&context, first), kSHA1Success);
	// Taking the digest again must return the same bytes, not pad and hash the finished state once
	// more.
	ASSERT_EQ(SHA1Result(&context, second), kSHA1Success);
	EXPECT_EQ(hex(second, sizeof(second)), "a9993e364706816aba3e25717850c26c9cd0d89d");
	EXPECT_EQ(std::memcmp(first, second, sizeof(first)), 0);

	// Input after the digest is a state error, and it sticks: SHA1Result, which worked twice
	// above, now reports it too.
	EXPECT_EQ(SHA1Input(&context, "d", 1), kSHA1StateError);
	EXPECT_EQ(SHA1Result(&context, second), kSHA1StateError);
	EXPECT_EQ(SHA1Input(&context, "d", 1), kSHA1StateError);
	EXPECT_EQ(SHA1Input(&context, "", 0), kSHA1Success);  // nothing to add

	// Reset clears the kept error. With no input after it, the digest is that of the empty
	// message.
	ASSERT_EQ(SHA1Reset(&context), kSHA1Success);
	EXPECT_EQ(SHA1Result(&context, second), kSHA1Success);
	EXPECT_EQ(hex(second, sizeof(second)), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(zSHA1, RefusesNullArguments)
{
	SHA1Context context;
	uint8_t digest[kSHA1HashSize];
	EXPECT_EQ(SHA1Reset(nullptr), kSHA1Null);
	EXPECT_EQ(SHA1Input(nullptr, "abc", 3), kSHA1Null);
	// A length of 0 succeeds even with a null context, as there is nothing to add.
	EXPECT_EQ(SHA1Input(nullptr, nullptr, 0), kSHA1Success);
	EXPECT_EQ(SHA1Result(nullptr, digest), kSHA1Null);
	ASSERT_EQ(SHA1Reset(&context), kSHA1Success);
	EXPECT_EQ(SHA1Input(&context, nullptr, 3), kSHA1Null);
	EXPECT_EQ(SHA1Result(&context, nullptr), kSHA1Null);
	EXPECT_EQ(SHA1Result(&context, digest), kSHA1Success);  // no error was kept
}

// Two bytes short of 2^64 bits: the first byte is taken, the one that
// would fill the bit counter is refused, and the refusal sticks.
TEST(zSHA1, RefusesAMessageOf2To64Bits)
{
	SHA1Context context;
	ASSERT_EQ(SHA1Reset(&context), kSHA1Success);
	// Together the two fields hold 2^64 - 16 bits. The first byte makes 2^64 - 8, which still
	// fits; another 8 would wrap the counter to 0.
	context.lengthHigh = 0xffffffff;
	context.lengthLow = 0xfffffff0;
	EXPECT_EQ(SHA1Input(&context, "a", 1), kSHA1Success);
	EXPECT_EQ(SHA1Input(&context, "b", 1), kSHA1Null);
	EXPECT_EQ(SHA1Input(&context, "c", 1), kSHA1Null);
	uint8_t digest[kSHA1HashSize];
	EXPECT_EQ(SHA1Result(&context, digest), kSHA1Null);
}
