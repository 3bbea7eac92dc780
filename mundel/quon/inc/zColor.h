#pragma once
#include <cstdint>

// A colour of four 8-bit channels with alpha, held in the memory order
// red, green, blue, alpha; alpha 255 is opaque. The packed forms name the
// channels from the top byte down: RGBA() has red in bits 24-31.
struct zColor {
	uint8_t red = 0;
	uint8_t green = 0;
	uint8_t blue = 0;
	uint8_t alpha = 255;

	zColor() = default;  // opaque black
	zColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) : red(r), green(g), blue(b), alpha(a) {}
	explicit zColor(uint32_t rgba) { SetRGBA(rgba); }

	void Set(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
	{
		red = r;
		green = g;
		blue = b;
		alpha = a;
	}

	void SetRGBA(uint32_t v);
	void SetARGB(uint32_t v);
	void SetABGR(uint32_t v);
	void SetBGRA(uint32_t v);
	uint32_t RGBA() const;
	uint32_t ARGB() const;
	uint32_t ABGR() const;
	uint32_t BGRA() const;

	// Mean of the three channels scaled by alpha, between 0 and 1.
	float Brightness() const;
	// The four bytes as they lie in memory, read as one native word (on
	// a little-endian machine, ABGR()): what pixel buffers hold.
	uint32_t PlatformUInt32() const;

	bool operator==(const zColor&) const = default;
};
