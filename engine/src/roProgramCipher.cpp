/*
 * Enciphers and deciphers a program file in place with XTEA, in blocks of 8 bytes read as
 * little-endian words whatever the host's byte order. Both directions derive the same working key
 * from the key text. Enciphering runs forward and then does the last 8 bytes again, so deciphering
 * must undo that last step first. Null data, or less than 8 bytes, is left as it is.
 */
#include "roProgramCipher.h"

#include <cstring>

namespace {

constexpr uint32_t kDelta = 0x9E3779B9;

uint32_t load_le(const uint8_t* bytes)
{
	return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16
		| uint32_t(bytes[3]) << 24;
}

void store_le(uint32_t value, uint8_t* bytes)
{
	bytes[0] = uint8_t(value);
	bytes[1] = uint8_t(value >> 8);
	bytes[2] = uint8_t(value >> 16);
	bytes[3] = uint8_t(value >> 24);
}

void encipher_at(uint8_t* bytes, const uint32_t key[4])
{
	uint32_t block[2] = {load_le(bytes), load_le(bytes + 4)};
	roXTEA_Encipher(block, key, kRoProgramFileCycles);
	store_le(block[0], bytes);
	store_le(block[1], bytes + 4);
}

void decipher_at(uint8_t* bytes, const uint32_t key[4])
{
	uint32_t block[2] = {load_le(bytes), load_le(bytes + 4)};
	roXTEA_Decipher(block, key, kRoProgramFileCycles);
	store_le(block[0], bytes);
	store_le(block[1], bytes + 4);
}

}  // namespace

void roXTEA_Encipher(uint32_t block[2], const uint32_t key[4], uint32_t cycles)
{
	uint32_t v0 = block[0];
	uint32_t v1 = block[1];
	uint32_t sum = 0;
	for (uint32_t i = 0; i < cycles; i++) {
		v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
		sum += kDelta;
		v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
	}
	block[0] = v0;
	block[1] = v1;
}

void roXTEA_Decipher(uint32_t block[2], const uint32_t key[4], uint32_t cycles)
{
	uint32_t v0 = block[0];
	uint32_t v1 = block[1];
	uint32_t sum = kDelta * cycles;  // wraps: 0xB3380115 for 61 cycles
	for (uint32_t i = 0; i < cycles; i++) {
		// Takes the steps of roXTEA_Encipher backwards: v1 first, with the sum its step had used,
		// then v0 with the sum before kDelta was added.
		v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
		sum -= kDelta;
		v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
	}
	block[0] = v0;
	block[1] = v1;
}

void roProgramFile_WorkingKey(const char* material, uint32_t outKey[4])
{
	uint8_t bytes[16] = {};
	// At most 16 bytes of the text count; a shorter one leaves zeros behind it.
	if (material != nullptr)
		std::memcpy(bytes, material, strnlen(material, sizeof bytes));
	uint32_t key[4];
	for (int i = 0; i < 4; i++)
		key[i] = load_le(bytes + 4 * i);
	// key was copied before bytes changes, so both halves are enciphered under the same words.
	encipher_at(bytes, key);
	encipher_at(bytes + 8, key);
	for (int i = 0; i < 4; i++)
		outKey[i] = load_le(bytes + 4 * i);
}

void roProgramFile_Encipher(uint8_t* data, size_t length, const char* material)
{
	if (data == nullptr || length < 8)
		return;
	uint32_t key[4];
	roProgramFile_WorkingKey(material, key);
	for (size_t at = 0; at + 8 <= length; at += 8)
		encipher_at(data + at, key);
	// Covers a tail that fills no block. With 20 bytes the loop does 0 to 15 and this does 12 to
	// 19, so bytes 12 to 15 are enciphered twice; at a multiple of 8 the whole last block is.
	encipher_at(data + length - 8, key);
}

void roProgramFile_Decipher(uint8_t* data, size_t length, const char* material)
{
	if (data == nullptr || length < 8)
		return;
	uint32_t key[4];
	roProgramFile_WorkingKey(material, key);
	decipher_at(data + length - 8, key);
	for (size_t at = 0; at + 8 <= length; at += 8)
		decipher_at(data + at, key);
}
