#pragma once
#include <cstdint>

// Finds a byte pattern in a text (Horspool's variant of Boyer-Moore): the
// multipart reader's delimiter search. The pattern is not copied and must
// outlive the searcher. A pattern of 0 or more than 255 bytes disables the
// searcher: every search then answers -1.
class cBoyerMoore {
public:
	static constexpr int32_t kMaxPattern = 255;

	cBoyerMoore(const unsigned char* pattern, int32_t length);

	// The offset of the first match, or -1.
	int32_t FindIn(const unsigned char* text, int32_t length) const;

private:
	const unsigned char* fPattern;
	int32_t fLength;  // 0 when disabled
	int32_t fShift[256];
};
