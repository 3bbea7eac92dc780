#pragma once
#include <cstddef>
#include <cstdint>

// MD5 message digests (RFC 1321). Preset files are checked by their MD5
// as 32 lower-case hexadecimal digits. A context belongs to one thread at
// a time.
struct zMD5Context {
	uint32_t bitCount[2];  // message length in bits, low word first
	uint32_t state[4];
	uint8_t input[64];     // the block being gathered
	uint8_t digest[16];    // set by zMD5Final
};

extern "C" {

void zMD5Init(zMD5Context* context);
void zMD5Update(zMD5Context* context, const void* bytes, size_t length);
// Pads the message and stores the digest in the context; the context must
// be initialised again before it takes further input.
void zMD5Final(zMD5Context* context);
// Writes the context's digest as 32 lower-case hexadecimal digits and a
// NUL into output (33 bytes).
void zMD5String(const zMD5Context* context, char* output);

}

// The MD5 of the bytes, written as 32 lower-case hexadecimal digits and a
// NUL into output (33 bytes): 0, or zerr_bad_argument when data or output
// is null.
int32_t md5_make_hash_return_hex(const void* data, size_t length, char* output);
