#pragma once
#include <cstddef>

// Base64 (RFC 4648, standard alphabet, "=" padding, no line breaks). The
// trace log travels in this form inside an XML-RPC upload.

extern "C" {

// The output size for n input bytes, the terminating NUL included.
size_t Base64encode_len(size_t n);
// Writes the encoding of n bytes and a NUL into output, which holds
// Base64encode_len(n) bytes; returns the bytes written, the NUL included.
size_t Base64encode(char* output, const void* data, size_t n);

// An output size sufficient for decoding text, a NUL included: counts
// the leading characters that belong to the alphabet.
size_t Base64decode_len(const char* text);
// Decodes the leading run of alphabet characters (the first "=", NUL,
// blank, line break or other character ends it) into output, which holds
// Base64decode_len(text) bytes, and writes a NUL after the bytes; returns
// the number of bytes decoded. A final group of one character gives no
// byte, of two one byte, of three two bytes.
size_t Base64decode(void* output, const char* text);

}
