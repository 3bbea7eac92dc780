#pragma once
#include <cstddef>
#include <cstdint>

// The cipher of the chroma key's program file: XTEA on 64-bit blocks of two
// little-endian 32-bit words under a key of four little-endian words, run
// for a chosen number of cycles (32 is the published cipher, the program
// file uses 61).
constexpr uint32_t kRoProgramFileCycles = 61;

void roXTEA_Encipher(uint32_t block[2], const uint32_t key[4], uint32_t cycles);
void roXTEA_Decipher(uint32_t block[2], const uint32_t key[4], uint32_t cycles);

// The working key: the key material (a text, its first 16 bytes in a
// zero-filled buffer) with both 8-byte halves enciphered under itself.
void roProgramFile_WorkingKey(const char* material, uint32_t outKey[4]);

// A file is enciphered block by whole block from the start and then over
// its last 8 bytes, which overlap the last whole block when the length is
// not a multiple of 8; deciphering runs the other way round. Data shorter
// than 8 bytes is left as it is.
void roProgramFile_Encipher(uint8_t* data, size_t length, const char* material);
void roProgramFile_Decipher(uint8_t* data, size_t length, const char* material);

// The built-in key material, one build setting shared with the build step
// that enciphers the program file.
const char* roProgramFile_KeyMaterial();
