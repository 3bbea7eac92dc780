/*
 * Converts bytes to Base64 text and back, with a decoding table built from the alphabet at compile
 * time. The caller sizes the output with the matching length function first. Decoding takes the
 * leading run of alphabet characters, so padding, white space or the closing null ends it.
 */
#include "zBase64.h"

#include <array>
#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kNotInAlphabet = 0xff;

constexpr std::array<uint8_t, 256> make_decode_table()
{
	std::array<uint8_t, 256> table{};
	table.fill(kNotInAlphabet);
	for (uint8_t i = 0; i < 64; i++)
		table[uint8_t(kAlphabet[i])] = i;
	return table;
}

constexpr std::array<uint8_t, 256> kDecode = make_decode_table();

inline uint8_t value_of(char c)
{
	// The cast keeps a negative char from indexing before the table.
	return kDecode[uint8_t(c)];
}

size_t alphabet_run(const char* text)
{
	size_t k = 0;
	while (value_of(text[k]) != kNotInAlphabet)
		k++;
	return k;
}

}  // namespace

size_t Base64encode_len(size_t n)
{
	// Four characters for each started group of three bytes, plus the null: 4 bytes give 6 / 3 * 4
	// + 1 = 9.
	return (n + 2) / 3 * 4 + 1;
}

size_t Base64encode(char* output, const void* data, size_t n)
{
	const uint8_t* in = static_cast<const uint8_t*>(data);
	char* out = output;
	for (; n >= 3; in += 3, n -= 3) {
		uint32_t group = uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
		out[0] = kAlphabet[group >> 18];
		out[1] = kAlphabet[(group >> 12) & 63];
		out[2] = kAlphabet[(group >> 6) & 63];
		out[3] = kAlphabet[group & 63];
		out += 4;
	}
	if (n > 0) {
		uint32_t group = uint32_t(in[0]) << 16 | (n == 2 ? uint32_t(in[1]) << 8 : 0);
		out[0] = kAlphabet[group >> 18];
		out[1] = kAlphabet[(group >> 12) & 63];
		out[2] = n == 2 ? kAlphabet[(group >> 6) & 63] : '=';
		out[3] = '=';
		out += 4;
	}
	*out++ = '\0';
	// The count includes the closing null, unlike that of Base64decode.
	return size_t(out - output);
}

size_t Base64decode_len(const char* text)
{
	// An upper bound: QUI= has a run of 3 and yields 4 here, though it decodes to 2 bytes and a
	// null.
	return (alphabet_run(text) + 3) / 4 * 3 + 1;
}

size_t Base64decode(void* output, const char* text)
{
	const char* in = text;
	uint8_t* out = static_cast<uint8_t*>(output);
	size_t k = alphabet_run(text);
	for (; k >= 4; in += 4, k -= 4) {
		uint32_t group = uint32_t(value_of(in[0])) << 18 | uint32_t(value_of(in[1])) << 12 |
			uint32_t(value_of(in[2])) << 6 | value_of(in[3]);
		out[0] = uint8_t(group >> 16);
		out[1] = uint8_t(group >> 8);
		out[2] = uint8_t(group);
		out += 3;
	}
	// Two leftover characters hold one byte and three hold two; a single one has only 6 bits and
	// is dropped.
	if (k >= 2) {
		uint32_t group = uint32_t(value_of(in[0])) << 18 | uint32_t(value_of(in[1])) << 12 |
			(k == 3 ? uint32_t(value_of(in[2])) << 6 : 0);
		*out++ = uint8_t(group >> 16);
		if (k == 3)
			*out++ = uint8_t(group >> 8);
	}
	*out = '\0';
	return size_t(out - static_cast<uint8_t*>(output));
}
