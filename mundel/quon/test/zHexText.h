#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Lower-case hex text of bytes, as md5sum and sha1sum print digests.
inline std::string hex(const uint8_t* bytes, size_t count)
{
	static const char kHex[] = "0123456789abcdef";
	std::string text;
	for (size_t i = 0; i < count; i++) {
		text += kHex[bytes[i] >> 4];
		text += kHex[bytes[i] & 15];
	}
	return text;
}
