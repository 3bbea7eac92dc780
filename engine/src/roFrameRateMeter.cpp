/*
 * Measures a rate over a ring of samples holding running totals. AddSample and Rate take the same
 * lock, and Rate reports nothing until the ring has wrapped once.
 */
#include "roFrameRateMeter.h"

#include "roErrors.h"
#include "zErrors.h"

void roFrameRateMeter::AddSample(int64_t tick, int64_t frames, int64_t skipped)
{
	std::lock_guard<std::mutex> lock(fLock);
	// Slots 0 to kCapacity are all used, so the wrap waits until the index has passed kCapacity.
	if (fWriteIndex > kCapacity) {
		fWriteIndex = 0;
		fFull = true;
	}
	fSamples[size_t(fWriteIndex)] = Sample{tick, frames, skipped};
	++fWriteIndex;
}

int32_t roFrameRateMeter::Rate(float scale, float* outRate)
{
	if (outRate == nullptr)
		return zerr_bad_argument;
	*outRate = 0.0f;
	std::lock_guard<std::mutex> lock(fLock);
	if (!fFull)
		return roerr_consumer_rate_unknown;
	const Sample& newest = fSamples[size_t(fWriteIndex == 0 ? kCapacity : fWriteIndex - 1)];
	// The next slot to be overwritten holds the oldest sample.
	const Sample& oldest = fSamples[size_t(fWriteIndex > kCapacity ? 0 : fWriteIndex)];
	int64_t ticks = newest.tick - oldest.tick;
	// A clock that stood still (or went back) gives no rate, not a division by zero.
	if (ticks <= 0)
		return roerr_consumer_rate_unknown;
	// Skipped frames count as handled: 60 frames and 5 skipped over 2000 ticks at scale 1000 give
	// 32.5.
	auto handled = int32_t((newest.frames - oldest.frames) + (newest.skipped - oldest.skipped));
	*outRate = float(handled) / float(ticks) * scale;
	return 0;
}
