/*
 * Searches a text for a byte pattern, skipping by the text byte under the pattern's last position.
 */
#include "cBoyerMoore.h"

cBoyerMoore::cBoyerMoore(const unsigned char* pattern, int32_t length)
	: fPattern(pattern), fLength(pattern != nullptr && length >= 1 && length <= kMaxPattern ? length : 0)
{
	for (int32_t& shift : fShift)
		shift = fLength;
	// The last byte is left out, so no shift is 0: "abcb" gives a 3, b 2, c 1, others 4.
	for (int32_t i = 0; i < fLength - 1; i++)
		fShift[fPattern[i]] = fLength - 1 - i;
}

int32_t cBoyerMoore::FindIn(const unsigned char* text, int32_t length) const
{
	if (fLength == 0 || text == nullptr || length < fLength)
		return -1;
	int32_t last = fLength - 1;
	for (int32_t end = last; end < length; end += fShift[text[end]]) {
		int32_t i = 0;
		while (i < fLength && text[end - i] == fPattern[last - i])
			i++;
		if (i == fLength)
			return end - last;
	}
	return -1;
}
