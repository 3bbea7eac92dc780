/*
 * Draws repeatable test pictures from a seed and measures how far two results lie apart.
 * MakePicture and MakeScene fill the caller's frame and return the same frame, so a call can stand
 * inside another. Words copies a frame out without row padding, and MaxDifference and PSNR compare
 * such copies.
 */
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "moMediaKeys.h"
#include "roOGLTexture.h"

// Pictures for the effect tests, as ARGB words of the frame's rows.

// Changes across every row and column, so a blur shows.
inline roOGLTexture* MakePicture(roOGLTexture* frame, int32_t seed)
{
	const int32_t width = frame->AsInt32(kMoWidth, 0);
	const int32_t height = frame->AsInt32(kMoHeight, 0);
	// Words from one row to the next, which may be more than the width when rows are padded, so
	// pixels are addressed by it.
	const int32_t row = frame->AsInt32(kMoBytesPerRow, 0) / 4;
	auto* pixels = static_cast<uint32_t*>(frame->LockPixels());
	// With seed 0, pixel (1, 0) has red 37, green 0 and blue 11, which makes 0xFF25000B. Red wraps
	// between x = 6 (222) and x = 7 (3).
	for (int32_t y = 0; y < height; y++)
		for (int32_t x = 0; x < width; x++)
			pixels[y * row + x] = 0xFF000000u | uint32_t((x * 37 + seed) % 256) << 16
				| uint32_t((y * 53 + seed) % 256) << 8 | uint32_t(((x ^ y) * 11 + seed) % 256);
	frame->UnlockPixels();
	return frame;
}

// Smooth ramps under coloured 24-pixel blocks: edges and flat parts, no
// wrap-around steps.
inline roOGLTexture* MakeScene(roOGLTexture* frame, int32_t seed)
{
	const int32_t width = frame->AsInt32(kMoWidth, 0);
	const int32_t height = frame->AsInt32(kMoHeight, 0);
	const int32_t row = frame->AsInt32(kMoBytesPerRow, 0) / 4;
	auto* pixels = static_cast<uint32_t*>(frame->LockPixels());
	for (int32_t y = 0; y < height; y++)
		for (int32_t x = 0; x < width; x++) {
			// Every third block along a row or column is coloured; the seed moves the pattern.
			const bool block = ((x / 24 + y / 24 + seed) % 3) == 0;
			// The remainder is taken before 40 is added, so seed 5 gives 40 + 50 = 90. The ramp
			// reaches 255 in the last column, and std::max avoids dividing by zero when the
			// picture is one pixel wide.
			const uint32_t r = block ? uint32_t(40 + seed * 50 % 200) : uint32_t(x * 255 / std::max(width - 1, 1));
			const uint32_t g = block ? 220u : uint32_t(y * 255 / std::max(height - 1, 1));
			const uint32_t b = uint32_t((seed * 70 + (block ? 30 : 160)) % 256);
			pixels[y * row + x] = 0xFF000000u | r << 16 | g << 8 | b;
		}
	frame->UnlockPixels();
	return frame;
}

inline std::vector<uint32_t> Words(roOGLTexture* frame)
{
	const int32_t width = frame->AsInt32(kMoWidth, 0);
	const int32_t height = frame->AsInt32(kMoHeight, 0);
	const int32_t row = frame->AsInt32(kMoBytesPerRow, 0) / 4;
	std::vector<uint32_t> words;
	const auto* pixels = static_cast<const uint32_t*>(frame->LockPixelsForRead());
	// Appends only the visible width of each row, so pixel (x, y) is at y * width + x in the
	// result.
	for (int32_t y = 0; y < height; y++)
		words.insert(words.end(), pixels + y * row, pixels + y * row + width);
	frame->UnlockPixelsForRead();
	return words;
}

inline int32_t MaxDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
	// Different sizes count as 255, the largest difference a byte can have. Alpha is compared too.
	int32_t worst = a.size() == b.size() ? 0 : 255;
	for (size_t i = 0; i < a.size() && i < b.size(); i++)
		for (int32_t shift = 0; shift < 32; shift += 8)
			worst = std::max(worst, std::abs(int32_t((a[i] >> shift) & 0xFF) - int32_t((b[i] >> shift) & 0xFF)));
	return worst;
}

// Of the colour channels, over the pixels at least margin away from every
// edge of a width-wide picture.
inline double PSNR(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int32_t width, int32_t margin)
{
	if (a.size() != b.size() || width <= 0)
		return 0.0;
	const int32_t height = int32_t(a.size()) / width;
	double sum = 0.0;
	int64_t count = 0;
	for (int32_t y = margin; y < height - margin; y++)
		for (int32_t x = margin; x < width - margin; x++)
			for (int32_t shift = 0; shift < 24; shift += 8) {
				const size_t i = size_t(y) * width + x;
				const double d = double((a[i] >> shift) & 0xFF) - double((b[i] >> shift) & 0xFF);
				sum += d * d;
				count++;
			}
	// A margin that leaves no pixels answers 0, the same as unequal sizes.
	if (count == 0)
		return 0.0;
	// Equal pictures would divide by zero below, so they get a fixed high value.
	if (sum == 0.0)
		return 99.0;
	// A mean squared error of 1 gives about 48.1 dB.
	return 10.0 * std::log10(255.0 * 255.0 / (sum / double(count)));
}
