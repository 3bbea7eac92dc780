/*
 * Turns bytes into lower-case hex text and back, two digits to a byte with the high half first, so
 * 0x2F becomes "2f".
 */
#include "mgHex.h"

namespace {

int digit_value(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

}  // namespace

std::string mgEncodeHex(const uint8_t* bytes, size_t length)
{
	static const char kDigits[] = "0123456789abcdef";
	std::string text;
	text.reserve(length * 2);
	for (size_t i = 0; i < length; i++) {
		text.push_back(kDigits[bytes[i] >> 4]);
		text.push_back(kDigits[bytes[i] & 0x0F]);
	}
	return text;
}

// Null or empty text gives no bytes and succeeds. A character that is no hex digit fails the call
// and leaves out empty, because the bytes are gathered aside and moved over only at the end.
bool mgDecodeHex(const char* text, std::vector<uint8_t>* out)
{
	out->clear();
	if (text == nullptr)
		return true;
	std::vector<uint8_t> bytes;
	for (size_t i = 0; text[i] != '\0' && text[i + 1] != '\0'; i += 2) {
		const int high = digit_value(text[i]);
		const int low = digit_value(text[i + 1]);
		if (high < 0 || low < 0)
			return false;
		bytes.push_back(uint8_t(high << 4 | low));
	}
	*out = std::move(bytes);
	return true;
}
