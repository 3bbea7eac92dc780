#include <gtest/gtest.h>

#include "roErrors.h"
#include "roFrameRateMeter.h"
#include "zErrors.h"

namespace {

TEST(FrameRateMeter, RateOverTheLastThirtyIntervals)
{
	struct Case {
		int32_t samples;
		int64_t ticksPerSample;  // clock ticks between samples
		int64_t skippedPerSample;
		int32_t result;
		float rate;
	};
	const Case cases[] = {
		{31, 2, 0, roerr_consumer_rate_unknown, 0.0f},  // not wrapped yet
		{32, 2, 0, 0, 29.97f / 2},                      // a frame every second tick
		{32, 2, 1, 0, 29.97f},                           // the other ticks needed none
		{100, 1, 0, 0, 29.97f},
		{40, 0, 0, roerr_consumer_rate_unknown, 0.0f},   // a clock that stands still
	};
	for (const Case& c : cases) {
		roFrameRateMeter meter;
		for (int32_t i = 0; i < c.samples; ++i)
			meter.AddSample(i * c.ticksPerSample, i, i * c.skippedPerSample);
		float rate = -1.0f;
		EXPECT_EQ(meter.Rate(29.97f, &rate), c.result) << c.samples;
		EXPECT_FLOAT_EQ(rate, c.rate) << c.samples;
		EXPECT_EQ(meter.Rate(29.97f, nullptr), zerr_bad_argument);
	}
}

}  // namespace
