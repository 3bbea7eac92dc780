/*
 * Turns key parameters into a 256 by 256 table indexed by Cb * 256 + Cr, whose entries hold alpha
 * in the top byte and corrected Cb and Cr below it. roChromaKey_ComputeConstants reduces the key
 * to small integers, fill_alpha writes the alphas from them, and one of two spill corrections then
 * fills in the chroma. The alphas must be there first, because the corrections keep them and the
 * blue one also reads them.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "roChromaKeyParams.h"
#include "roChromaKeyer.h"
#include "zTrace.h"

namespace {

int32_t clamp_signed8(int32_t value)
{
	return std::clamp(value, -128, 127);
}

// Truncates toward zero into 0..255; NaN gives 0.
int32_t unsigned8_from(double value)
{
	if (!(value > 0.0))
		return 0;
	return value >= 255.0 ? 255 : int32_t(value);
}

// The key direction as a signed 8-bit unit vector; a key on one chroma axis
// reaches 128, which saturates to 127.
roChromaKeyConstants key_constants(const roChromaKeyParams& params, float dCb, float dCr,
	float dist)
{
	const double t = std::tan(double(params.keyAngle) * M_PI / 180.0);
	roChromaKeyConstants k;
	// Tangent and cotangent in sixteenths: 60 degrees gives 27 and 9. An angle of 0 gives 0 and
	// 255.
	k.acceptTg = unsigned8_from(16.0 * t);
	k.acceptCtg = unsigned8_from(16.0 / t);
	k.kx = clamp_signed8(int32_t(128.0f * dCb / dist));
	k.kz = clamp_signed8(int32_t(128.0f * dCr / dist));
	// Only the low byte counts; limit the float first so the conversion is
	// defined for any cut-off.
	const float gain = std::clamp(2.0f * 255.0f * params.keyCutoff / dist - 256.0f, -1.0e9f, 1.0e9f);
	k.kg = int32_t(int64_t(std::isnan(gain) ? 0.0f : gain) & 0xFF);
	return k;
}

uint32_t key_alpha(const roChromaKeyConstants& k, int32_t p, int32_t q)
{
	// Rotates the chroma so that x runs along the key direction and z across it. Colours on the
	// far side from the key have a negative x, hence a negative limit, and stay opaque.
	const int32_t x = clamp_signed8((p * k.kx + q * k.kz) >> 7);
	const int32_t z = clamp_signed8((q * k.kx - p * k.kz) >> 7);
	const int32_t limit = std::min((x * k.acceptTg) >> 4, 127);
	if (std::abs(z) > limit)
		return 255;
	// With the default parameters, Cb 98 and Cr 91 give x = 47 and z = -1, so kfg is 46. With kg =
	// 15, (46 * 15) >> 1 = 345 is limited to 255 and alpha is 0. Neutral chroma gives kfg = 0 and
	// alpha 255.
	const int32_t z1 = std::abs(clamp_signed8((z * k.acceptCtg) >> 4));
	const int32_t kfg = x > z1 ? x - z1 : 0;
	const int32_t kbg = std::min((kfg * k.kg) >> 1, 255);
	return uint32_t(255 - kbg);
}

void fill_alpha(const roChromaKeyConstants& k, uint32_t* table)
{
	for (int32_t u = 0; u < 256; u++) {
		for (int32_t v = 0; v < 256; v++) {
			const uint32_t a = key_alpha(k, u - 128, v - 128);
			table[u * 256 + v] = a * 0x01010101u;
		}
	}
}

// Green spill: near the green corner both chroma values are pushed up.
void correct_green_spill(uint32_t* table)
{
	for (int32_t u = 0; u < 256; u++) {
		for (int32_t v = 0; v < 256; v++) {
			const float fu = float(u) / 256.0f;
			const float fv = float(v) / 256.0f;
			// Half the squared distance from the corner where both values are 0. At u = v = 64, s
			// is 0.0625 and the lift is 45, so both become 109.
			const float s = (fv * fv + fu * fu) / 2.0f;
			int32_t lift = 0;
			if (s > 0.0f && s < 0.24f)
				lift = int32_t(std::max((0.24f - s) * 256.0f, 0.0f));
			uint32_t& entry = table[u * 256 + v];
			const uint32_t a = entry >> 24;
			entry = a << 24 | uint32_t((u + lift) & 0xFF) << 16 | uint32_t((v + lift) & 0xFF) << 8;
		}
	}
}

// Blue spill: strong Cb is pulled towards neutral in proportion to the
// transparency beside it; it never drops below 128.
void correct_blue_spill(uint32_t* table)
{
	for (int32_t u = 0; u < 256; u++) {
		for (int32_t v = 0; v < 256; v++) {
			int32_t corrected = u;
			if (u > 128) {
				// Reads the alpha one Cb step further out, stopping at 255. For u = 200 and h =
				// 204, 51 * 216 / 255 = 43 is taken off, leaving 157.
				const int32_t h = int32_t(table[std::min(u + 1, 255) * 256 + v] >> 24);
				if (h != 255)
					corrected = std::max(u - (255 - h) * (3 * u - 384) / 255, 128);
			}
			uint32_t& entry = table[u * 256 + v];
			entry = (entry >> 24) << 24 | uint32_t(corrected) << 16 | uint32_t(v) << 8;
		}
	}
}

void fill_opaque(uint32_t* table)
{
	for (uint32_t u = 0; u < 256; u++)
		for (uint32_t v = 0; v < 256; v++)
			table[u * 256 + v] = 0xFFu << 24 | u << 16 | v << 8;
}

}  // namespace

roChromaKeyTables::roChromaKeyTables()
	: keyTable(new uint32_t[kEntries]())
{
}

roChromaKeyTables::~roChromaKeyTables()
{
	delete[] keyTable;
}

bool roChromaKey_ComputeConstants(const roChromaKeyParams& params, roChromaKeyConstants* out)
{
	const float dCb = params.keyCb - 128.0f;
	const float dCr = params.keyCr - 128.0f;
	const float dist = std::sqrt(dCb * dCb + dCr * dCr);
	// A neutral key has no direction to key along. The negated comparison also catches NaN.
	if (!(dist > 0.0f) || !std::isfinite(dist))
		return false;
	*out = key_constants(params, dCb, dCr, dist);
	return true;
}

void roChromaKey_BuildTables(const roChromaKeyParams& params, roChromaKeyTables* tables)
{
	if (tables == nullptr)
		return;
	roChromaKeyConstants constants;
	if (!roChromaKey_ComputeConstants(params, &constants)) {
		zTrace::Default()->TraceNote("roChromaKey_BuildTables: bad distance?\n");
		// Without a usable key, tables built earlier stay in force; a first build gets plain
		// opaque entries, so that nothing is keyed out.
		if (!tables->built)
			fill_opaque(tables->keyTable);
		tables->built = true;
		return;
	}
	tables->built = true;
	fill_alpha(constants, tables->keyTable);
	// Finite here: the distance was.
	const int32_t keyCb = int32_t(std::clamp(params.keyCb, -1.0e6f, 1.0e6f));
	const int32_t keyCr = int32_t(std::clamp(params.keyCr, -1.0e6f, 1.0e6f));
	// The key is truncated first, so 127.9 still counts as below neutral. A key with either value
	// at 128 or more takes the blue correction.
	if (keyCb <= 127 && keyCr <= 127)
		correct_green_spill(tables->keyTable);
	else
		correct_blue_spill(tables->keyTable);
}
