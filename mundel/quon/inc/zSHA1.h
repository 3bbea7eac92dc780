#pragma once
#include <cstddef>
#include <cstdint>

// SHA-1 message digests (RFC 3174), with that RFC's result codes. The
// streaming-service login carries the password as a SHA-1. A context
// belongs to one thread at a time.
constexpr int kSHA1Success = 0;
constexpr int kSHA1Null = 1;        // a null argument, or a message over 2^64 - 1 bits
constexpr int kSHA1StateError = 3;  // input after the digest was taken
constexpr size_t kSHA1HashSize = 20;

struct SHA1Context {
	uint32_t intermediateHash[5];
	uint32_t lengthLow;   // message length in bits
	uint32_t lengthHigh;
	int16_t blockIndex;   // bytes gathered in messageBlock
	uint8_t messageBlock[64];
	int computed;         // the digest was taken; no more input
	int corrupted;        // 0, or the code every later call returns
};

extern "C" {

// Starts a digest: kSHA1Success, or kSHA1Null for a null context.
int SHA1Reset(SHA1Context* context);
// Adds bytes. A length of 0 succeeds at once. An error is kept in the
// context and returned by every later call.
int SHA1Input(SHA1Context* context, const void* bytes, size_t length);
// Writes the 20-byte digest; it may be called again for the same digest,
// but no input is taken afterwards.
int SHA1Result(SHA1Context* context, uint8_t digest[kSHA1HashSize]);

}
