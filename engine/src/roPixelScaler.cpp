/*
 * Resamples 8-bit pictures in two passes with tables of integer weights. Scale copies a picture
 * whose size stays the same; otherwise it gets one filter per direction, reusing an earlier one
 * when the sizes match, and reserves a ring of intermediate rows. For each output row, the source
 * rows the ring lacks go through the horizontal kernel, and the vertical kernel then sums the
 * ring's rows into bytes. The vertical filter must come before the ring, because its taps set the
 * ring's size.
 */
#include "roPixelScaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "roErrors.h"
#include "zErrors.h"

namespace {

// Intermediate rows beyond this are refused: only a wide destination a few
// rows high made from a tall source comes near it.
constexpr size_t kMaxRowsBytes = size_t(256) << 20;

// The weights of output i: a tent over its taps, quantised so that they sum
// to exactly one. Rounding the running total keeps every weight at least 0,
// however many taps share the sum.
void weigh_output(int32_t i, double scale, double radius, double* tent, roScaleFilter* filter)
{
	const int32_t taps = filter->taps;
	const double centre = (i + 0.5) * scale - 0.5;
	// The first whole position strictly inside the tent. Going from 4 pixels to 2, output 0 has
	// centre 0.5 and radius 2, so first is -1 and the taps at -1, 0, 1, 2 get tents 0.25, 0.75,
	// 0.75, 0.25.
	const int32_t first = int32_t(std::floor(centre - radius)) + 1;
	double sum = 0.0;
	for (int32_t t = 0; t < taps; ++t) {
		tent[t] = std::max(0.0, 1.0 - std::fabs(first + t - centre) / radius);
		sum += tent[t];
	}
	int32_t* index = &filter->index[size_t(i) * taps];
	int16_t* weight = &filter->weight[size_t(i) * taps];
	double running = 0.0;
	int32_t given = 0;
	for (int32_t t = 0; t < taps; ++t) {
		running += tent[t];
		// Each weight is the step between two rounded totals: the same example gives totals 2048,
		// 8192, 14336, 16384 and weights 2048, 6144, 6144, 2048. The last total is set outright,
		// so no rounding error is left in the sum.
		const int32_t total = t + 1 == taps ? kScaleWeightOne
			: int32_t(std::lround(running / sum * kScaleWeightOne));
		weight[t] = int16_t(total - given);
		given = total;
		// Positions past an edge repeat the edge pixel and keep their weight; -1 becomes 0 here,
		// so the indices are 0, 0, 1, 2.
		index[t] = std::clamp(first + t, 0, filter->sourceSize - 1);
	}
	for (int32_t k = 0; k < taps / 2; ++k)
		filter->pairWeight[size_t(i) * taps / 2 + k] =
			int32_t(uint16_t(weight[2 * k]) | uint32_t(uint16_t(weight[2 * k + 1])) << 16);
}

// The layout the vector plane kernel reads, for whole groups of four.
void group_by_four(roScaleFilter* filter)
{
	const int32_t taps = filter->taps;
	const int32_t pairs = taps / 2;
	const int32_t grouped = filter->destinationSize / 4 * 4;
	filter->groupedPairWeight.resize(size_t(grouped) * pairs);
	filter->groupConsecutive.assign(grouped / 4, 1);
	for (int32_t i = 0; i < grouped; ++i) {
		const int32_t* index = &filter->index[size_t(i) * taps];
		for (int32_t k = 0; k < pairs; ++k)
			filter->groupedPairWeight[(size_t(i / 4) * pairs + k) * 4 + i % 4] =
				filter->pairWeight[size_t(i) * pairs + k];
		// One repeated index clears the flag for the whole group, because the vector kernel may
		// then not fetch a pair with a single two-byte load from its first index.
		for (int32_t t = 1; t < taps; ++t)
			if (index[t] != index[0] + t)
				filter->groupConsecutive[i / 4] = 0;
	}
}

void build_filter(int32_t sourceSize, int32_t destinationSize, roScaleFilter* filter)
{
	const double scale = double(sourceSize) / double(destinationSize);
	const double radius = std::max(1.0, scale);
	// The open support (centre - radius, centre + radius) holds at most
	// ceil(2 x radius) whole positions.
	int32_t taps = int32_t(std::ceil(2.0 * radius));
	// From 3 pixels to 2 the radius is 1.5 and 3 taps become 4; for output 0 the last one lies
	// 1.75 from the centre, where the tent is cut to 0.
	taps += taps % 2;

	filter->sourceSize = sourceSize;
	filter->destinationSize = destinationSize;
	filter->taps = taps;
	filter->index.resize(size_t(destinationSize) * taps);
	filter->weight.resize(size_t(destinationSize) * taps);
	filter->pairWeight.resize(size_t(destinationSize) * taps / 2);
	std::vector<double> tent(taps);
	for (int32_t i = 0; i < destinationSize; ++i)
		weigh_output(i, scale, radius, tent.data(), filter);
	group_by_four(filter);
}

bool fits(const roScaleFilter& filter, int32_t sourceSize, int32_t destinationSize)
{
	return filter.sourceSize == sourceSize && filter.destinationSize == destinationSize;
}

template <int Channels>
void horizontal_plain(const uint8_t* row, const roScaleFilter& filter, int32_t first, int16_t* out)
{
	const int32_t taps = filter.taps;
	for (int32_t x = first; x < filter.destinationSize; ++x) {
		const int32_t* index = &filter.index[size_t(x) * taps];
		const int16_t* weight = &filter.weight[size_t(x) * taps];
		for (int32_t c = 0; c < Channels; ++c) {
			// Starting at half the divisor makes the shift round to nearest. A row of 255 gives
			// 255 x 16384 + 128, which shifts down to 16320 and fits int16_t.
			int32_t sum = 1 << (kScaleMiddleShift - 1);
			for (int32_t t = 0; t < taps; ++t)
				sum += weight[t] * row[index[t] * Channels + c];
			out[x * Channels + c] = int16_t(sum >> kScaleMiddleShift);
		}
	}
}

}  // namespace

void ro_horizontal_plain1(const uint8_t* row, const roScaleFilter& filter, int32_t first,
	int16_t* out)
{
	horizontal_plain<1>(row, filter, first, out);
}

// Sums reach at most 16384 x (255 << 6) plus the rounding: within 31 bits.
void ro_vertical_plain(const int16_t* const* rows, const int16_t* weights, int32_t taps,
	int32_t first, int32_t count, uint8_t* out)
{
	constexpr int32_t kShift = 14 + 14 - kScaleMiddleShift;
	for (int32_t k = first; k < count; ++k) {
		int32_t sum = 1 << (kShift - 1);
		for (int32_t t = 0; t < taps; ++t)
			sum += weights[t] * rows[t][k];
		out[k] = uint8_t(std::clamp(sum >> kShift, 0, 255));
	}
}

namespace {

void horizontal4_plain(const uint8_t* row, const roScaleFilter& filter, int16_t* out)
{
	horizontal_plain<4>(row, filter, 0, out);
}

void horizontal1_plain(const uint8_t* row, const roScaleFilter& filter, int16_t* out)
{
	horizontal_plain<1>(row, filter, 0, out);
}

void vertical_plain(const int16_t* const* rows, const int16_t* weights, int32_t taps,
	int32_t count, uint8_t* out)
{
	ro_vertical_plain(rows, weights, taps, 0, count, out);
}

}  // namespace

const roScaleKernels kPlainScaleKernels = {
	horizontal4_plain,
	horizontal1_plain,
	vertical_plain,
};

// A hit marks the other entry as older, so a miss replaces the less recently used one: sizes A, B,
// A, C overwrite B. The returned filter keeps its contents only until a later miss rebuilds that
// entry.
const roScaleFilter& roPixelScaler::horizontal_filter(int32_t sourceSize, int32_t destinationSize)
{
	for (int32_t i = 0; i < 2; ++i) {
		if (fits(fHorizontal[i], sourceSize, destinationSize)) {
			fOlderHorizontal = 1 - i;
			return fHorizontal[i];
		}
	}
	roScaleFilter& replaced = fHorizontal[fOlderHorizontal];
	build_filter(sourceSize, destinationSize, &replaced);
	fOlderHorizontal = 1 - fOlderHorizontal;
	return replaced;
}

int32_t roPixelScaler::reserve_rows(int32_t taps, int32_t count)
{
	const size_t values = size_t(taps) * size_t(count);
	if (values * sizeof(int16_t) > kMaxRowsBytes)
		return roerr_pixels_scale_failed;
	if (values > fRowsSize) {
		fRows.reset(new (std::nothrow) int16_t[values]);
		// The buffer only grows; a failed allocation records size 0, so the next call tries again
		// instead of using a null buffer.
		fRowsSize = fRows ? values : 0;
		if (!fRows)
			return roerr_pixels_scale_failed;
	}
	// Rows left from the previous call may belong to another picture, so every slot starts empty
	// even when the buffer is reused.
	fSlotRow.assign(taps, -1);
	fTapRows.resize(taps);
	return 0;
}

int32_t roPixelScaler::Scale(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
	int32_t sourceRowBytes, uint8_t* destination, int32_t destinationWidth,
	int32_t destinationHeight, int32_t destinationRowBytes, int32_t channels)
{
	if (sourceWidth == destinationWidth && sourceHeight == destinationHeight) {
		for (int32_t y = 0; y < sourceHeight; ++y)
			std::memcpy(destination + size_t(y) * destinationRowBytes,
				source + size_t(y) * sourceRowBytes, size_t(sourceWidth) * channels);
		return 0;
	}

	const roScaleFilter& horizontalFilter = horizontal_filter(sourceWidth, destinationWidth);
	if (!fits(fVertical, sourceHeight, destinationHeight))
		build_filter(sourceHeight, destinationHeight, &fVertical);
	const int32_t taps = fVertical.taps;
	const int32_t count = destinationWidth * channels;
	if (int32_t err = reserve_rows(taps, count); err < 0)
		return err;

	const roHorizontalKernel horizontal = channels == 4 ? fKernels.horizontal4 : fKernels.horizontal1;
	for (int32_t y = 0; y < destinationHeight; ++y) {
		const int32_t* index = &fVertical.index[size_t(y) * taps];
		// The rows of one output are at most taps consecutive rows, so they
		// hold distinct slots; once a row leaves the window it never returns.
		for (int32_t t = 0; t < taps; ++t) {
			const int32_t row = index[t];
			const int32_t slot = row % taps;
			int16_t* rowValues = fRows.get() + size_t(slot) * count;
			// Only rows new to the window are resampled. From 4 rows to 2, output 0 uses rows 0,
			// 0, 1, 2 and output 1 uses 1, 2, 3, 3, so the second runs the horizontal kernel just
			// once, for row 3.
			if (fSlotRow[slot] != row) {
				horizontal(source + size_t(row) * sourceRowBytes, horizontalFilter, rowValues);
				fSlotRow[slot] = row;
			}
			fTapRows[t] = rowValues;
		}
		fKernels.vertical(fTapRows.data(), &fVertical.weight[size_t(y) * taps], taps, count,
			destination + size_t(y) * destinationRowBytes);
	}
	return 0;
}
