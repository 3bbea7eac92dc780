#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "roPixelConverter.h"
#include "roPixelConverterVImage.h"
#include "roPixelConverterVector.h"

// Pictures for the converter tests. Each one is allocated to exactly its
// rows x row bytes, so AddressSanitizer sees any byte read or written
// beyond it.
struct TestImage {
	int32_t width = 0;
	int32_t height = 0;
	int32_t rowBytes = 0;
	std::vector<uint8_t> bytes;

	TestImage(int32_t w, int32_t h, int32_t bytesPerRow, uint8_t fill = 0)
		: width(w), height(h), rowBytes(bytesPerRow), bytes(size_t(bytesPerRow) * size_t(h), fill)
	{
	}

	uint8_t* data() { return bytes.data(); }
	const uint8_t* data() const { return bytes.data(); }
	uint8_t* row(int32_t y) { return data() + size_t(y) * rowBytes; }
	const uint8_t* row(int32_t y) const { return data() + size_t(y) * rowBytes; }

	uint32_t Word(int32_t x, int32_t y) const
	{
		uint32_t word;
		std::memcpy(&word, row(y) + 4 * x, 4);
		return word;
	}
	void SetWord(int32_t x, int32_t y, uint32_t word) { std::memcpy(row(y) + 4 * x, &word, 4); }
	void FillWords(uint32_t word)
	{
		for (int32_t y = 0; y < height; ++y)
			for (int32_t x = 0; x < rowBytes / 4; ++x)
				SetWord(x, y, word);
	}
	void Randomise(std::mt19937& random)
	{
		for (uint8_t& b : bytes)
			b = uint8_t(random());
	}
};

// A 32-bit pixel from its channels; a '2vuy' word from its bytes in memory
// order.
constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
	return a << 24 | r << 16 | g << 8 | b;
}

constexpr uint32_t Word2vuy(uint32_t cb, uint32_t y0, uint32_t cr, uint32_t y1)
{
	return cb | y0 << 8 | cr << 16 | y1 << 24;
}

// Alphas that reach both blending extremes and the arithmetic between.
inline void RandomiseWithAlphaExtremes(TestImage* image, std::mt19937& random)
{
	image->Randomise(random);
	for (int32_t y = 0; y < image->height; ++y) {
		for (int32_t x = 0; x < image->width; ++x) {
			uint8_t& alpha = image->row(y)[4 * x + 3];
			switch (random() % 4) {
			case 0: alpha = 0; break;
			case 1: alpha = 255; break;
			default: break;
			}
		}
	}
}

struct ConverterKind {
	const char* name;
	std::unique_ptr<roPixelConverter> (*make)();
};

template <typename T>
std::unique_ptr<roPixelConverter> MakeConverter()
{
	return std::make_unique<T>();
}

// Every fixed-value case runs on both converters that Create can give.
inline const ConverterKind kConverterKinds[] = {
	{ "plain", MakeConverter<roPixelConverterVImage> },
	{ "vector", MakeConverter<roPixelConverterVector> },
};
