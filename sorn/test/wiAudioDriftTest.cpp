#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "moMediaRecord.h"
#include "wiAudioStream.h"
#include "wiPcmInput.h"
#include "wiTickAction.h"
#include "zRecord.h"

namespace {

using namespace std::chrono_literals;

constexpr int32_t kRate = 48000;
constexpr int32_t kChannels = 2;
constexpr int32_t kPeriodFrames = 480;          // 10 ms: a read wakes once this much is in
constexpr int64_t kRingFrames = kRate / 5;      // 200 ms, as the ALSA stream asks for
constexpr int64_t kRunMicros = 600'000'000;     // ten simulated minutes
constexpr int64_t kBacklogFrames = kRate / 20;  // 50 ms

// Time as the capture thread sees it: it moves only when the thread
// sleeps or waits for the device, so ten minutes pass in a moment.
class SimulatedClock : public wiCaptureClock {
public:
	int64_t MicroNow() override { return fNow; }
	void SleepUntil(int64_t micros) override { fNow = std::max(fNow, micros); }
	int64_t fNow = 0;
};

// A capture device whose clock runs `ppm` fast or slow: it fills a ring
// of 200 ms in simulated time, a read waits (in simulated time) for a
// period, and a ring that overflows loses its frames, as ALSA's does.
// After the run it fails, which ends the capture thread.
class DriftingPcm : public wiPcmInput {
public:
	DriftingPcm(SimulatedClock& clock, double ppm) : fClock(clock), fRate(kRate * (1.0 + ppm * 1e-6)) {}
	wiPcmFormat Format() const override { return {kChannels, kRate, 16}; }
	int32_t Start() override { return 0; }
	void Stop() override {}
	bool PacesItself() const override { return true; }
	int64_t Overruns() const override { return fOverruns; }

	int32_t Read(void* buffer, int32_t frames, int32_t timeoutMillis) override
	{
		if (fClock.fNow >= kRunMicros) {
			std::lock_guard<std::mutex> lock(fLock);
			fEnded = true;
			fEndedChanged.notify_all();
			return -1;
		}
		int64_t available = produced(fClock.fNow) - fConsumed;
		if (available > kRingFrames) {
			++fOverruns;
			fConsumed = produced(fClock.fNow);
			return 0;
		}
		if (available < kPeriodFrames) {
			const auto ready = int64_t(std::ceil(double(fConsumed + kPeriodFrames) * 1e6 / fRate));
			if (ready - fClock.fNow > int64_t(timeoutMillis) * 1000) {
				fClock.fNow += int64_t(timeoutMillis) * 1000;
				return 0;
			}
			fClock.fNow = ready;
			available = produced(fClock.fNow) - fConsumed;
		}
		fFullest = std::max(fFullest, available);
		const int32_t count = int32_t(std::min<int64_t>(frames, available));
		auto* samples = static_cast<int16_t*>(buffer);
		for (int32_t i = 0; i < count * kChannels; ++i)
			samples[i] = int16_t((fConsumed * 37 + i) % 20000 - 10000);
		fConsumed += count;
		return count;
	}

	bool WaitForEnd()
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fEndedChanged.wait_for(lock, 120s, [&] { return fEnded; });
	}

	int64_t fOverruns = 0;
	int64_t fFullest = 0;  // the most frames the ring held at a read

private:
	int64_t produced(int64_t micros) const { return int64_t(double(micros) * fRate / 1e6); }

	SimulatedClock& fClock;
	const double fRate;
	int64_t fConsumed = 0;
	std::mutex fLock;
	std::condition_variable fEndedChanged;
	bool fEnded = false;  // guarded by fLock
};

// Measures the delivered frames against the engine's clock at each tick.
class ScheduleSink : public wiTickAction {
public:
	int32_t DataFlowChanged(wi_flow) override { return 0; }
	int32_t PrepareToRecieveTick(wi_action, int64_t, int32_t, int32_t, int32_t, int32_t, int32_t,
		const moMediaRecord&, void** outBuffer) override
	{
		*outBuffer = nullptr;
		return 0;
	}
	int32_t TickReceivedToBuffer(wi_action, int64_t, int32_t, int32_t, int32_t, int32_t) override
	{
		return 0;
	}
	int32_t Tick(wi_action, int64_t time, const void*, int32_t size, int32_t count, int32_t, double position,
		int32_t, const moMediaRecord&) override
	{
		EXPECT_EQ(size, count * kChannels * 2);
		if (int64_t(position) != fDelivered)
			++fGaps;
		fDelivered = int64_t(position) + count;
		const int64_t nominal = time * kRate / 1'000'000;
		fWorstBacklog = std::max(fWorstBacklog, std::abs(fDelivered - nominal));
		fLastTime = time;
		return 0;
	}
	int64_t fDelivered = 0;
	int64_t fWorstBacklog = 0;
	int64_t fGaps = 0;
	int64_t fLastTime = 0;
};

SimulatedClock* gClock = nullptr;
double gPpm = 0;
DriftingPcm* gPcm = nullptr;

int32_t open_drifting(const char*, std::unique_ptr<wiPcmInput>* out)
{
	auto pcm = std::make_unique<DriftingPcm>(*gClock, gPpm);
	gPcm = pcm.get();
	*out = std::move(pcm);
	return 0;
}

// A card whose clock is 0.5 % off, for ten minutes: read as it delivers,
// its ring never overflows, and drift compensation keeps the frames
// delivered on the engine's clock.
TEST(wiAudioStreamDrift, ACardOffByHalfAPercentNeitherOverrunsNorDrifts)
{
	for (const double ppm : {5000.0, -5000.0, 0.0}) {
		SCOPED_TRACE(ppm);
		SimulatedClock clock;
		gClock = &clock;
		gPpm = ppm;
		wiPcmInput::SetOpener(open_drifting);
		zRecord device;
		wiAudioStream stream(device, "drifting");
		ASSERT_EQ(stream.Open(), 0);
		DriftingPcm* pcm = gPcm;
		ScheduleSink sink;
		stream.Sink().Set(&sink);
		stream.SetClock(&clock);
		ASSERT_EQ(stream.StartCapture(), 0);
		ASSERT_TRUE(pcm->WaitForEnd());
		stream.StopCapture();
		stream.Sink().Set(nullptr);
		wiPcmInput::SetOpener(nullptr);

		EXPECT_EQ(pcm->fOverruns, 0);
		EXPECT_LT(pcm->fFullest, kBacklogFrames);
		EXPECT_EQ(sink.fGaps, 0);
		EXPECT_LT(sink.fWorstBacklog, kBacklogFrames);
		const double nominal = double(sink.fLastTime) * kRate / 1e6;
		EXPECT_GT(sink.fLastTime, kRunMicros - 1'000'000);
		EXPECT_NEAR(double(sink.fDelivered), nominal, nominal * 0.001);

		const wiAudioStatistics statistics = stream.Statistics();
		EXPECT_EQ(statistics.overruns, 0);
		EXPECT_EQ(statistics.resyncs, 0);
		// 0.5 % of ten minutes is three seconds of frames.
		const double mended = double(kRate) * 600.0 * std::abs(ppm) * 1e-6;
		EXPECT_NEAR(double(ppm > 0 ? statistics.droppedFrames : statistics.insertedFrames), mended,
			mended * 0.01 + kBacklogFrames);
		EXPECT_LT(ppm > 0 ? statistics.insertedFrames : statistics.droppedFrames, kBacklogFrames);
	}
}

}  // namespace
