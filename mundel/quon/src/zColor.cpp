/*
 * Converts a colour between four 8-bit channels and 32-bit words whose names give the channel
 * order from the top byte down. Each setter reverses the getter of the same order:
 * SetABGR(0x80332211) stores red 0x11, green 0x22, blue 0x33 and alpha 0x80.
 */
#include "zColor.h"

#include <cstring>

namespace {

// Bytes a, b, c, d from the top byte of the word down.
uint32_t pack(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
	// Widened before shifting, since a byte of 128 or more shifted by 24 would overflow a signed
	// int.
	return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | d;
}

uint8_t byte_at(uint32_t v, int shift)
{
	return uint8_t(v >> shift);
}

}  // namespace

void zColor::SetRGBA(uint32_t v)
{
	Set(byte_at(v, 24), byte_at(v, 16), byte_at(v, 8), byte_at(v, 0));
}

void zColor::SetARGB(uint32_t v)
{
	Set(byte_at(v, 16), byte_at(v, 8), byte_at(v, 0), byte_at(v, 24));
}

void zColor::SetABGR(uint32_t v)
{
	Set(byte_at(v, 0), byte_at(v, 8), byte_at(v, 16), byte_at(v, 24));
}

void zColor::SetBGRA(uint32_t v)
{
	Set(byte_at(v, 8), byte_at(v, 16), byte_at(v, 24), byte_at(v, 0));
}

uint32_t zColor::RGBA() const { return pack(red, green, blue, alpha); }
uint32_t zColor::ARGB() const { return pack(alpha, red, green, blue); }
uint32_t zColor::ABGR() const { return pack(alpha, blue, green, red); }
uint32_t zColor::BGRA() const { return pack(blue, green, red, alpha); }

float zColor::Brightness() const
{
	// Single precision in this order, so stored results compare equal.
	float sum = float(red + green + blue);
	return sum / 765.0f * float(alpha) / 255.0f;
}

uint32_t zColor::PlatformUInt32() const
{
	static_assert(sizeof(zColor) == 4);
	uint32_t word;
	// Copies the object's bytes as they lie in memory, so the value depends on the host's byte
	// order.
	std::memcpy(&word, this, sizeof(word));
	return word;
}
