#pragma once
#include <cstdint>
#include <vector>

struct SwrContext;

// Passes 16-bit interleaved capture audio through at its own rate, a few
// frames a second longer or shorter as asked, so that a device whose clock
// runs fast or slow delivers the count of the engine's clock
// (libswresample's compensation). One thread at a time.
class wiDriftResampler {
public:
	wiDriftResampler() = default;
	~wiDriftResampler();
	wiDriftResampler(const wiDriftResampler&) = delete;
	wiDriftResampler& operator=(const wiDriftResampler&) = delete;

	// Starts afresh for the channels and rate. 0, -22 for a format that is
	// not positive, -1 when libswresample cannot be set up.
	int32_t Init(int32_t channels, int32_t rate);
	// Adds delta frames (removes them when negative) spread over the next
	// distance output frames; a later call replaces an earlier one. 0, or
	// -1 before Init or for a delta larger than the distance.
	int32_t Compensate(int32_t delta, int32_t distance);
	// Converts frames of input into *out (resized to what came out). 0, or
	// -1 before Init or when libswresample fails.
	int32_t Process(const int16_t* in, int32_t frames, std::vector<int16_t>* out);
	// Frames taken in but not yet given out.
	int64_t Delay() const;

private:
	SwrContext* fContext = nullptr;
	int32_t fChannels = 0;
	int32_t fRate = 0;
};
