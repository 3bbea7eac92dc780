/*
 * Computes SHA-1 over a message supplied in pieces. SHA1Reset must come first; SHA1Input then
 * hashes each full 64-byte block and buffers the remainder, and SHA1Result pads that remainder and
 * writes the digest. Between calls blockIndex stays below 64. Input after the digest, or past the
 * length limit, leaves an error in the context that SHA1Result returns until the next reset.
 */
#include "zSHA1.h"

#include <bit>
#include <cstring>

namespace {

inline uint32_t load_be32(const uint8_t* p)
{
	return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline void store_be32(uint8_t* p, uint32_t v)
{
	p[0] = uint8_t(v >> 24);
	p[1] = uint8_t(v >> 16);
	p[2] = uint8_t(v >> 8);
	p[3] = uint8_t(v);
}

// Folds one 64-byte block into the hash. The message schedule is kept as
// a ring of 16 words; the loop unrolls fully.
void process_block(uint32_t hash[5], const uint8_t* block)
{
	uint32_t w[16];
	for (int i = 0; i < 16; i++)
		w[i] = load_be32(block + 4 * i);

	uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3], e = hash[4];
#pragma GCC unroll 80
	for (int t = 0; t < 80; t++) {
		// Slot t & 15 still holds word t - 16 until it is overwritten here. At t = 16 this reads
		// slots 13, 8, 2 and 0, then replaces slot 0.
		if (t >= 16)
			w[t & 15] = std::rotl(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
		uint32_t f, k;
		if (t < 20) {
			// Picks the bit of c where b is 1 and the bit of d where b is 0.
			f = d ^ (b & (c ^ d));
			k = 0x5a827999;
		} else if (t < 40) {
			f = b ^ c ^ d;
			k = 0x6ed9eba1;
		} else if (t < 60) {
			// The majority of the three bits.
			f = (b & c) | (d & (b | c));
			k = 0x8f1bbcdc;
		} else {
			f = b ^ c ^ d;
			k = 0xca62c1d6;
		}
		uint32_t temp = std::rotl(a, 5) + f + e + k + w[t & 15];
		e = d;
		d = c;
		c = std::rotl(b, 30);
		b = a;
		a = temp;
	}
	hash[0] += a;
	hash[1] += b;
	hash[2] += c;
	hash[3] += d;
	hash[4] += e;
}

// A 1 bit, zeros up to 56 bytes modulo 64, then the 64-bit bit length.
void pad_message(SHA1Context* context)
{
	uint8_t* block = context->messageBlock;
	size_t used = size_t(context->blockIndex);
	block[used++] = 0x80;
	// The length needs the last 8 bytes. With 55 bytes buffered, the 0x80 makes 56 and the length
	// still fits; with 56 it makes 57, so this block is zero-filled and hashed and the length goes
	// into another.
	if (used > 56) {
		std::memset(block + used, 0, 64 - used);
		process_block(context->intermediateHash, block);
		used = 0;
	}
	std::memset(block + used, 0, 56 - used);
	store_be32(block + 56, context->lengthHigh);
	store_be32(block + 60, context->lengthLow);
	process_block(context->intermediateHash, block);
}

}  // namespace

int SHA1Reset(SHA1Context* context)
{
	if (context == nullptr)
		return kSHA1Null;
	context->lengthLow = 0;
	context->lengthHigh = 0;
	context->blockIndex = 0;
	context->intermediateHash[0] = 0x67452301;
	context->intermediateHash[1] = 0xefcdab89;
	context->intermediateHash[2] = 0x98badcfe;
	context->intermediateHash[3] = 0x10325476;
	context->intermediateHash[4] = 0xc3d2e1f0;
	context->computed = 0;
	context->corrupted = kSHA1Success;
	return kSHA1Success;
}

int SHA1Input(SHA1Context* context, const void* bytes, size_t length)
{
	// Empty input succeeds before any other check, even with null pointers or after the digest was
	// taken.
	if (length == 0)
		return kSHA1Success;
	if (context == nullptr || bytes == nullptr)
		return kSHA1Null;
	if (context->computed) {
		context->corrupted = kSHA1StateError;
		return kSHA1StateError;
	}
	if (context->corrupted != kSHA1Success)
		return context->corrupted;

	// A message of 2^64 bits or more has no length to pad with: refuse
	// the input that would reach it, and every call after it.
	uint64_t bits = uint64_t(context->lengthHigh) << 32 | context->lengthLow;
	// Dividing the remaining room by 8 avoids multiplying length first, which could overflow.
	if (length > (UINT64_MAX - bits) / 8) {
		context->corrupted = kSHA1Null;
		return kSHA1Null;
	}
	bits += uint64_t(length) * 8;
	context->lengthLow = uint32_t(bits);
	context->lengthHigh = uint32_t(bits >> 32);

	const uint8_t* in = static_cast<const uint8_t*>(bytes);
	size_t used = size_t(context->blockIndex);
	if (used > 0) {
		size_t take = 64 - used;
		// Too little to complete the block: just buffer it, with nothing hashed yet.
		if (length < take) {
			std::memcpy(context->messageBlock + used, in, length);
			context->blockIndex = int16_t(used + length);
			return kSHA1Success;
		}
		std::memcpy(context->messageBlock + used, in, take);
		process_block(context->intermediateHash, context->messageBlock);
		in += take;
		length -= take;
	}
	for (; length >= 64; in += 64, length -= 64)
		process_block(context->intermediateHash, in);
	// Fewer than 64 bytes are left, possibly none; they start the next block.
	std::memcpy(context->messageBlock, in, length);
	context->blockIndex = int16_t(length);
	return kSHA1Success;
}

int SHA1Result(SHA1Context* context, uint8_t digest[kSHA1HashSize])
{
	if (context == nullptr || digest == nullptr)
		return kSHA1Null;
	if (context->corrupted != kSHA1Success)
		return context->corrupted;
	// Padding changes the hash, so it runs once; a repeated call writes the same digest again.
	if (!context->computed) {
		pad_message(context);
		// The message is gone from the context once the digest is taken.
		std::memset(context->messageBlock, 0, sizeof(context->messageBlock));
		context->lengthLow = 0;
		context->lengthHigh = 0;
		context->computed = 1;
	}
	for (int i = 0; i < 5; i++)
		store_be32(digest + 4 * i, context->intermediateHash[i]);
	return kSHA1Success;
}
