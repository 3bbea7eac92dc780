#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Settings bytes as text: two lower-case hexadecimal digits a byte, no
// separators, the form preset records keep a compressor's own settings in.

std::string mgEncodeHex(const uint8_t* bytes, size_t length);
// The bytes of text, two digits at a time; an odd last digit is dropped
// unread. False, with out emptied, when any digit read is not a
// hexadecimal one (signs, blanks and "0x" included): such a text stands
// for no settings at all. Null reads as empty.
bool mgDecodeHex(const char* text, std::vector<uint8_t>* out);
