/*
 * Computes MD5 digests from data given in pieces. zMD5Init must come first, then zMD5Update as
 * often as needed, then zMD5Final, which fills the digest that zMD5String turns into hex. Between
 * calls the context holds the four-word state, the bit count and up to 63 bytes that do not yet
 * fill a block. md5_make_hash_return_hex runs the whole sequence for data held in one piece.
 */
#include "zMD5.h"

#include <bit>
#include <cstring>

#include "zErrors.h"

namespace {

constexpr uint32_t kSine[64] = {
	0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
	0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
	0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
	0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
	0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
	0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
	0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
	0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Building the word byte by byte gives the same result on any host byte order and lets p be
// unaligned.
inline uint32_t load_le32(const uint8_t* p)
{
	return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void store_le32(uint8_t* p, uint32_t v)
{
	p[0] = uint8_t(v);
	p[1] = uint8_t(v >> 8);
	p[2] = uint8_t(v >> 16);
	p[3] = uint8_t(v >> 24);
}

// The compression function: folds one 64-byte block into the state. The
// loops unroll fully, so the table indexes and shifts become constants.
void transform(uint32_t state[4], const uint8_t* block)
{
	uint32_t x[16];
	for (int i = 0; i < 16; i++)
		x[i] = load_le32(block + 4 * i);

	uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
#pragma GCC unroll 64
	for (int i = 0; i < 64; i++) {
		uint32_t f;
		int word;
		if (i < 16) {
			f = d ^ (b & (c ^ d));
			word = i;
		} else if (i < 32) {
			f = c ^ (d & (b ^ c));
			// Each group of 16 steps uses every word of the block once, in its own order; here i =
			// 16 to 19 take words 1, 6, 11 and 0.
			word = (5 * i + 1) % 16;
		} else if (i < 48) {
			f = b ^ c ^ d;
			word = (3 * i + 5) % 16;
		} else {
			f = c ^ (b | ~d);
			word = (7 * i) % 16;
		}
		uint32_t next = b + std::rotl(a + f + kSine[i] + x[word], kShift[i / 16][i % 4]);
		a = d;
		d = c;
		c = b;
		b = next;
	}
	state[0] += a;
	state[1] += b;
	state[2] += c;
	state[3] += d;
}

}  // namespace

void zMD5Init(zMD5Context* context)
{
	context->bitCount[0] = 0;
	context->bitCount[1] = 0;
	context->state[0] = 0x67452301;
	context->state[1] = 0xefcdab89;
	context->state[2] = 0x98badcfe;
	context->state[3] = 0x10325476;
}

void zMD5Update(zMD5Context* context, const void* bytes, size_t length)
{
	const uint8_t* in = static_cast<const uint8_t*>(bytes);
	uint64_t bits = uint64_t(context->bitCount[1]) << 32 | context->bitCount[0];
	// The byte count modulo 64 is also the number of bytes waiting in input, so no separate field
	// is needed: after 70 bytes the count is 560 bits, and (560 >> 3) & 63 is 6.
	size_t used = (bits >> 3) & 63;
	bits += uint64_t(length) << 3;  // the length counts modulo 2^64 bits
	context->bitCount[0] = uint32_t(bits);
	context->bitCount[1] = uint32_t(bits >> 32);

	if (used > 0) {
		size_t take = 64 - used;
		if (length < take) {
			std::memcpy(context->input + used, in, length);
			return;
		}
		std::memcpy(context->input + used, in, take);
		transform(context->state, context->input);
		in += take;
		length -= take;
	}
	for (; length >= 64; in += 64, length -= 64)
		transform(context->state, in);
	if (length > 0)
		std::memcpy(context->input, in, length);
}

void zMD5Final(zMD5Context* context)
{
	uint8_t length[8];
	// Saved before the padding, because the zMD5Update calls below go on counting.
	store_le32(length, context->bitCount[0]);
	store_le32(length + 4, context->bitCount[1]);

	// A 1 bit, zeros up to 56 bytes modulo 64, then the 64-bit length.
	static const uint8_t kPadding[64] = {0x80};
	size_t used = (context->bitCount[0] >> 3) & 63;
	// With 3 bytes waiting, 53 of padding reach 56. With 60 waiting the length no longer fits, so
	// 60 bytes of padding run on to position 56 of the next block. The 8 length bytes then
	// complete that block, and nothing is left waiting.
	zMD5Update(context, kPadding, used < 56 ? 56 - used : 120 - used);
	zMD5Update(context, length, sizeof(length));

	for (int i = 0; i < 4; i++)
		store_le32(context->digest + 4 * i, context->state[i]);
}

// The output needs room for 33 characters: 32 digits and the terminator.
void zMD5String(const zMD5Context* context, char* output)
{
	static const char kHex[] = "0123456789abcdef";
	for (int i = 0; i < 16; i++) {
		output[2 * i] = kHex[context->digest[i] >> 4];
		output[2 * i + 1] = kHex[context->digest[i] & 15];
	}
	output[32] = '\0';
}

int32_t md5_make_hash_return_hex(const void* data, size_t length, char* output)
{
	// Null data is refused even when length is 0.
	if (data == nullptr || output == nullptr)
		return zerr_bad_argument;
	zMD5Context context;
	zMD5Init(&context);
	zMD5Update(&context, data, length);
	zMD5Final(&context);
	zMD5String(&context, output);
	return 0;
}
