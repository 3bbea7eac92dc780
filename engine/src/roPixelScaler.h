#pragma once
#include <cstdint>
#include <memory>
#include <vector>

// The converters' resampler: a separable tent filter whose support widens
// with the reduction, so a smaller picture averages every source pixel
// instead of skipping some, and an enlarged one interpolates linearly.
// Pixel centres line up ((x + 0.5) x scale - 0.5), edges repeat outwards.
//
// Arithmetic is integer throughout: weights in 1/16384, the horizontal
// pass keeps 6 fraction bits in 16-bit intermediates, the vertical pass
// rounds to the nearest byte. The plain and SSE2 kernels therefore give
// the same bytes.

// The weights of one direction: for each output sample, `taps` source
// indices (repeated at the edges) and weights that sum to 16384.
struct roScaleFilter {
	int32_t sourceSize = 0;
	int32_t destinationSize = 0;
	int32_t taps = 0;                 // always even, so the vector code can pair them
	std::vector<int32_t> index;       // destinationSize x taps, each in [0, sourceSize)
	std::vector<int16_t> weight;      // destinationSize x taps
	std::vector<int32_t> pairWeight;  // weight[2k] | weight[2k + 1] << 16, for madd
	// pairWeight again for each whole group of four outputs, the four
	// outputs' words of one pair side by side: [group][pair][output].
	std::vector<int32_t> groupedPairWeight;
	// For each whole group of four: whether every output's taps are
	// consecutive source positions (nothing repeated at an edge).
	std::vector<uint8_t> groupConsecutive;
};

constexpr int32_t kScaleWeightOne = 1 << 14;
constexpr int32_t kScaleMiddleShift = 8;  // horizontal sums keep 14 - 8 = 6 fraction bits

// Horizontal pass of one source row into destinationSize x channels
// intermediates.
using roHorizontalKernel = void (*)(const uint8_t* row, const roScaleFilter& filter,
	int16_t* out);
// Vertical pass: the weighted sum of taps intermediate rows, count values.
using roVerticalKernel = void (*)(const int16_t* const* rows, const int16_t* weights,
	int32_t taps, int32_t count, uint8_t* out);

struct roScaleKernels {
	roHorizontalKernel horizontal4;  // 32-bit pixels
	roHorizontalKernel horizontal1;  // 8-bit planes
	roVerticalKernel vertical;
};

extern const roScaleKernels kPlainScaleKernels;
extern const roScaleKernels kVectorScaleKernels;

// Plain kernels from output (or value) `first` on, for the remainder of the
// vector loops.
void ro_horizontal_plain1(const uint8_t* row, const roScaleFilter& filter, int32_t first,
	int16_t* out);
void ro_vertical_plain(const int16_t* const* rows, const int16_t* weights, int32_t taps,
	int32_t first, int32_t count, uint8_t* out);

// Holds the filters of the last sizes and the intermediate rows between
// calls; one thread at a time.
class roPixelScaler {
public:
	explicit roPixelScaler(const roScaleKernels& kernels) : fKernels(kernels) {}

	// Resamples pixels of `channels` bytes (1 or 4). The caller has checked
	// every size (1 ... 16384) and row bytes; roerr_pixels_scale_failed
	// when the working memory cannot be had.
	int32_t Scale(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
		int32_t sourceRowBytes, uint8_t* destination, int32_t destinationWidth,
		int32_t destinationHeight, int32_t destinationRowBytes, int32_t channels);

private:
	int32_t reserve_rows(int32_t taps, int32_t count);

	const roScaleFilter& horizontal_filter(int32_t sourceSize, int32_t destinationSize);

	const roScaleKernels& fKernels;
	// Two horizontal filters: a '2vuy' picture scales planes of two widths.
	roScaleFilter fHorizontal[2];
	int32_t fOlderHorizontal = 0;
	roScaleFilter fVertical;
	std::unique_ptr<int16_t[]> fRows;  // taps intermediate rows, slot = source row % taps
	size_t fRowsSize = 0;              // in int16 values
	std::vector<int32_t> fSlotRow;     // source row held by each slot, -1 for none
	std::vector<const int16_t*> fTapRows;
};
