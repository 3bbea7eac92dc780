#pragma once
#include <cmath>
#include <cstdint>

// Sample arithmetic shared by the scalar and vector mixers. Each helper is
// written to match its SSE2 instruction exactly (minps, maxps, cvttps2dq,
// paddsw), including what happens to a NaN, so both mixers agree bit for
// bit.

constexpr float kInt16MaxFloat = 32767.0f;
constexpr float kInt16MinFloat = -32768.0f;

// minps(x, limit): the limit when x is not below it, a NaN included.
inline float ro_min_like_sse(float x, float limit)
{
	return x < limit ? x : limit;
}

// maxps(x, limit): the limit when x is not above it, a NaN included.
inline float ro_max_like_sse(float x, float limit)
{
	return x > limit ? x : limit;
}

// Saturates in float first, so a huge product cannot overflow the integer
// conversion, then truncates towards zero. A NaN becomes 32767.
inline int16_t ro_float_to_int16(float x)
{
	x = ro_max_like_sse(ro_min_like_sse(x, kInt16MaxFloat), kInt16MinFloat);
	return static_cast<int16_t>(static_cast<int32_t>(x));
}

inline int16_t ro_add_saturated(int16_t a, int16_t b)
{
	int32_t sum = int32_t(a) + int32_t(b);
	if (sum > 32767)
		return 32767;
	if (sum < -32768)
		return -32768;
	return static_cast<int16_t>(sum);
}

// A 16-bit peak as a level: 32768 is 0 dB, silence minus infinity.
inline float ro_level_of_int16_peak(int16_t peak)
{
	return 20.0f * std::log10(float(peak) / 32768.0f);
}

inline float ro_level_of_float_peak(float peak)
{
	return 20.0f * std::log10(peak);
}

template <typename T>
inline void ro_store_peak(T* out, T peak)
{
	if (out != nullptr)
		*out = peak;
}
