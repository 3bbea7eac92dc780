#pragma once
#include <array>
#include <cstdint>
#include <mutex>

// Measures the share of clock ticks a video consumer handles: the ticker
// adds one sample per taken frame, anyone asks for the rate. Safe from any
// thread.
class roFrameRateMeter {
public:
	// tick: the clock's tick sequence; frames taken and ticks skipped so far.
	void AddSample(int64_t tick, int64_t frames, int64_t skipped);
	// (frames + skipped ticks) per clock tick over the last 30 sample
	// intervals, times scale. roerr_consumer_rate_unknown until 31 samples
	// were added or when those samples span no tick; zerr_bad_argument
	// without an out value.
	int32_t Rate(float scale, float* outRate);

private:
	static constexpr int32_t kCapacity = 30;
	struct Sample {
		int64_t tick = 0;
		int64_t frames = 0;
		int64_t skipped = 0;
	};

	std::mutex fLock;
	std::array<Sample, kCapacity + 1> fSamples{};  // guarded by fLock
	int32_t fWriteIndex = 0;                       // guarded by fLock
	bool fFull = false;                            // guarded by fLock
};
