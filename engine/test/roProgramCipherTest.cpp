/*
 * Checks the XTEA block cipher against published results and the program file cipher built on it.
 * A file is changed in place, in 8-byte blocks from the start plus one block over its last 8
 * bytes, so any length from 8 up works without padding and the size stays the same. The last test
 * reads a file packed by the build, which must have run first.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "roProgramCipher.h"
#include "zTestPaths.h"

namespace {

uint32_t load_be(const uint8_t* b)
{
	return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

// Takes two digits a byte, so "4142" gives 0x41 and 0x42; an odd last digit is dropped.
std::vector<uint8_t> from_hex(const char* hex)
{
	std::vector<uint8_t> out;
	for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2)
		out.push_back(uint8_t(std::stoul(std::string(hex + i, 2), nullptr, 16)));
	return out;
}

TEST(roXTEA, PublishedThirtyTwoCycleVectors)
{
	// The published vectors read bytes as big-endian words.
	struct Vector {
		const char* key;
		const char* plain;
		const char* cipher;
	};
	const Vector vectors[] = {
		{"000102030405060708090a0b0c0d0e0f", "4142434445464748", "497df3d072612cb5"},
		{"000102030405060708090a0b0c0d0e0f", "4141414141414141", "e78f2d13744341d8"},
		{"000102030405060708090a0b0c0d0e0f", "5a5b6e278948d77f", "4141414141414141"},
		{"00000000000000000000000000000000", "4142434445464748", "a0390589f8b8efa5"},
		{"00000000000000000000000000000000", "4141414141414141", "ed23375a821a8c2d"},
		{"00000000000000000000000000000000", "70e1225d6e4e7655", "4141414141414141"},
	};
	for (const Vector& v : vectors) {
		const std::vector<uint8_t> k = from_hex(v.key);
		const std::vector<uint8_t> p = from_hex(v.plain);
		const std::vector<uint8_t> c = from_hex(v.cipher);
		const uint32_t key[4] = {load_be(&k[0]), load_be(&k[4]), load_be(&k[8]), load_be(&k[12])};
		uint32_t block[2] = {load_be(&p[0]), load_be(&p[4])};
		roXTEA_Encipher(block, key, 32);
		EXPECT_EQ(block[0], load_be(&c[0])) << v.plain;
		EXPECT_EQ(block[1], load_be(&c[4])) << v.plain;
		// The block was enciphered in place, so this starts from the result just checked and must
		// lead back to the plain text.
		roXTEA_Decipher(block, key, 32);
		EXPECT_EQ(block[0], load_be(&p[0]));
		EXPECT_EQ(block[1], load_be(&p[4]));
	}
	// Deciphering starts its running sum at the constant times the cycle count, modulo 2^32. This
	// is that start for the 61 cycles used on program files.
	static_assert(uint32_t(0x9E3779B9u * 61u) == 0xB3380115u);
}

// Deciphers by hand in the file's order: the last 8 bytes, then every
// whole block from the start.
std::vector<uint8_t> decipher_by_hand(std::vector<uint8_t> bytes, const char* material)
{
	// Needs at least 8 bytes, or the tail offset would wrap. Deciphering undoes the steps in
	// reverse, so the tail, enciphered last, comes first. With 12 bytes that is bytes 4 to 11,
	// then 0 to 7, so 4 to 7 are treated twice; with 16, the last block is deciphered twice.
	uint32_t key[4];
	roProgramFile_WorkingKey(material, key);
	auto step = [&](size_t at) {
		uint32_t block[2];
		std::memcpy(block, &bytes[at], 8);  // little-endian host
		roXTEA_Decipher(block, key, 61);
		std::memcpy(&bytes[at], block, 8);
	};
	step(bytes.size() - 8);
	for (size_t at = 0; at + 8 <= bytes.size(); at += 8)
		step(at);
	return bytes;
}

TEST(roProgramFile, TwelveAndSixteenByteFilesDecipherTailFirst)
{
	for (size_t length : {size_t(8), size_t(12), size_t(16), size_t(21)}) {
		std::vector<uint8_t> plain(length);
		for (size_t i = 0; i < length; i++)
			plain[i] = uint8_t(i * 37 + 5);
		std::vector<uint8_t> file = plain;
		roProgramFile_Encipher(file.data(), file.size(), "key material");
		EXPECT_NE(file, plain) << length;
		// Checked against the separate decipherer as well, because a wrong block order shared by
		// Encipher and Decipher would still round-trip.
		EXPECT_EQ(decipher_by_hand(file, "key material"), plain) << length;
		roProgramFile_Decipher(file.data(), file.size(), "key material");
		EXPECT_EQ(file, plain) << length;
	}
	// Less than one block, so the data must stay as it is.
	std::vector<uint8_t> shortData = {1, 2, 3, 4, 5, 6, 7};
	roProgramFile_Decipher(shortData.data(), shortData.size(), "key material");
	EXPECT_EQ(shortData, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(roProgramFile, WorkingKeyUsesTheFirstSixteenBytesOfTheMaterial)
{
	uint32_t a[4];
	uint32_t b[4];
	roProgramFile_WorkingKey("0123456789abcdefXYZ", a);
	roProgramFile_WorkingKey("0123456789abcdef", b);
	EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
	// Differs from the first material in its 16th byte, the last one that counts.
	roProgramFile_WorkingKey("0123456789abcdeg", b);
	EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
	// The built-in material is shorter than 16 characters, so a working key must also be formed
	// from less than a full key's worth.
	EXPECT_LT(std::strlen(roProgramFile_KeyMaterial()), 16u);
}

// A file that cannot be opened gives an empty vector, which the size check in the test below then
// reports.
std::vector<uint8_t> program_cipher_read_all(const std::string& path)
{
	std::vector<uint8_t> bytes;
	if (FILE* f = std::fopen(path.c_str(), "rb")) {
		// An int, so that EOF stays distinct from a byte of 255.
		int c = 0;
		while ((c = std::fgetc(f)) != EOF)
			bytes.push_back(uint8_t(c));
		std::fclose(f);
	}
	return bytes;
}

TEST(roProgramFile, TheBuildStepsFileRoundTrips)
{
	const std::vector<uint8_t> source = program_cipher_read_all(zTestPath("Z_TEST_DATA_DIR", "program_pack.xml"));
	std::vector<uint8_t> packed = program_cipher_read_all(zTestPath("Z_TEST_BINARY_DIR", "program_pack.dat"));
	ASSERT_GE(source.size(), 8u);
	ASSERT_EQ(packed.size(), source.size());
	EXPECT_NE(packed, source);
	roProgramFile_Decipher(packed.data(), packed.size(), roProgramFile_KeyMaterial());
	EXPECT_EQ(packed, source);
}

}  // namespace
