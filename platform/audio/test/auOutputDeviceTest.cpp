#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "auOutputDevice.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kToneHz = 1000.0;
constexpr double kToneAmplitude = 0.5;
constexpr int32_t kCycle = 1024;
constexpr int64_t kCycleNanos = 23219955;

// An ALSA configuration of the test's own, so that no system file matters:
// "default" writes float frames as they come, "rate48" only takes 48 kHz
// 16-bit (ALSA itself may convert the sample format, never the rate, for
// us), "mulaw" only takes mu-law, which we cannot feed.
class auTestConfig {
public:
	auTestConfig()
	{
		char pattern[] = "/tmp/zaudio-test-XXXXXX";
		const char* dir = mkdtemp(pattern);
		EXPECT_NE(dir, nullptr);
		fDir = dir != nullptr ? dir : "/tmp";
		const std::string config = fDir + "/asound.conf";
		std::ofstream out(config);
		out << "pcm.!default {\n"
		       "  type file\n  slave.pcm { type null }\n"
		       "  file \"" << DefaultFile() << "\"\n  format raw\n}\n"
		       "pcm.rate48 {\n"
		       "  type plug\n"
		       "  slave {\n"
		       "    pcm { type file slave.pcm { type null } file \"" << Rate48File() << "\" format raw }\n"
		       "    rate 48000\n    format S16_LE\n    channels 2\n"
		       "  }\n}\n"
		       "pcm.mulaw {\n"
		       "  type mulaw\n  slave { pcm { type null } format S16_LE }\n}\n";
		out.close();
		setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
	}
	~auTestConfig()
	{
		std::remove(DefaultFile().c_str());
		std::remove(Rate48File().c_str());
		std::remove((fDir + "/asound.conf").c_str());
		rmdir(fDir.c_str());
	}
	std::string Dir() const { return fDir; }
	std::string DefaultFile() const { return fDir + "/default.raw"; }
	std::string Rate48File() const { return fDir + "/rate48.raw"; }

private:
	std::string fDir;
};

// Plays a 1 kHz tone, its phase taken from the sample time, and keeps what
// the test checks: how many frames were pulled, whether the time stamps
// advanced by one cycle each time, and the policy the thread ran under.
class auToneSource {
public:
	static void Render(void* context, const auCycleTime& time, float* samples, int32_t frames)
	{
		static_cast<auToneSource*>(context)->render(time, samples, frames);
	}

	// Waits until at least `frames` frames were pulled; false at the deadline.
	bool WaitForFrames(int64_t frames, std::chrono::seconds deadline)
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, deadline, [&] { return fFrames >= frames; });
	}
	int64_t Frames()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fFrames;
	}
	int64_t BadSteps()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fBadSteps;
	}
	int Policy()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fPolicy;
	}

private:
	void render(const auCycleTime& time, float* samples, int32_t frames)
	{
		for (int32_t i = 0; i < frames; ++i) {
			const double t = double(time.sampleTime + i) / auOutputDevice::kSampleRate;
			const float s = float(kToneAmplitude * std::sin(2 * kPi * kToneHz * t));
			samples[2 * i] = s;
			samples[2 * i + 1] = s;
		}
		std::lock_guard<std::mutex> lock(fLock);
		if (time.sampleTime == 0)
			fFrames = 0;
		// One cycle is 1024 / 44,100 s; stamps are whole nanoseconds. A thread
		// held up for several cycles may move its schedule forward, never back.
		else if (const int64_t step = time.hostNanos - fLastNanos;
			std::llabs(step - kCycleNanos) > 1 && step < 4 * kCycleNanos)
			++fBadSteps;
		fLastNanos = time.hostNanos;
		fFrames += frames;
		fPolicy = sched_getscheduler(0);
		fChanged.notify_all();
	}

	std::mutex fLock;
	std::condition_variable fChanged;
	int64_t fFrames = 0;
	int64_t fLastNanos = 0;
	int64_t fBadSteps = 0;
	int fPolicy = -1;
};

// The left channel of an interleaved raw file, as doubles.
template <typename T>
std::vector<double> read_left(const std::string& path, double scale)
{
	std::ifstream in(path, std::ios::binary);
	std::vector<double> left;
	T frame[2];
	while (in.read(reinterpret_cast<char*>(frame), sizeof frame))
		left.push_back(frame[0] / scale);
	return left;
}

// Checks a recording of the tone window by window (0.1 s each): the right
// frequency by zero crossings, the right level by RMS, and no gap, jump or
// repeat anywhere, since a sine can never step further from one sample to
// the next than its steepest slope allows.
void expect_steady_tone(const std::vector<double>& samples, double rate, size_t skip)
{
	const size_t window = size_t(rate / 10);
	ASSERT_GT(samples.size(), skip + 20 * window) << "recording too short";
	const double maxStep = kToneAmplitude * 2 * kPi * kToneHz / rate * 1.02 + 2.0 / 32768;
	double worstStep = 0;
	for (size_t i = skip + 1; i < samples.size(); ++i)
		worstStep = std::max(worstStep, std::fabs(samples[i] - samples[i - 1]));
	EXPECT_LE(worstStep, maxStep) << "a discontinuity: a gap, a jump or a repeat";

	for (size_t start = skip; start + window <= samples.size(); start += window) {
		int crossings = 0;
		double power = 0;
		for (size_t i = start; i < start + window; ++i) {
			power += samples[i] * samples[i];
			if (i > start && (samples[i - 1] < 0) != (samples[i] < 0))
				++crossings;
		}
		const double rms = std::sqrt(power / window);
		SCOPED_TRACE(testing::Message() << "window at " << start / rate << " s");
		EXPECT_NEAR(crossings, 2 * kToneHz / 10, 2);
		EXPECT_NEAR(rms, kToneAmplitude / std::sqrt(2.0), 0.01);
		if (::testing::Test::HasFailure())
			return;
	}
}

class auOutputDeviceTest : public ::testing::Test {
protected:
	auTestConfig fConfig;
	auToneSource fTone;

	auOutputParams tone_params(const char* pcm)
	{
		auOutputParams params;
		params.pcmName = pcm;
		params.framesPerCycle = kCycle;
		params.render = &auToneSource::Render;
		params.context = &fTone;
		return params;
	}

	// Plays for `seconds` of audio and answers the elapsed wall time.
	double play(auOutputDevice& device, double seconds)
	{
		const auto start = std::chrono::steady_clock::now();
		EXPECT_EQ(device.Start(), 0);
		EXPECT_TRUE(fTone.WaitForFrames(int64_t(seconds * auOutputDevice::kSampleRate),
			std::chrono::seconds(60)));
		const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
		EXPECT_EQ(device.Stop(), 0);
		return elapsed.count();
	}
};

TEST_F(auOutputDeviceTest, PlaysToneOnDefaultDeviceInRealTime)
{
	auOutputDevice device;
	ASSERT_EQ(device.Open(tone_params(nullptr)), 0);
	EXPECT_FALSE(device.IsResampling());
	EXPECT_EQ(device.GetDeviceRate(), 44100);
	EXPECT_EQ(device.GetBufferBytes(), kCycle * 8);
	EXPECT_GT(device.GetLatencyFrames(), 0);

	const double elapsed = play(device, 3.0);
	EXPECT_FALSE(device.IsRunning());
	const std::vector<double> left = read_left<float>(fConfig.DefaultFile(), 1.0);
	// Stop drops what the device still held: at most the last cycle.
	EXPECT_NEAR(double(left.size()), double(fTone.Frames()), kCycle);
	expect_steady_tone(left, 44100, 0);
	// The file PCM takes frames at once: only the thread's own pacing keeps
	// the recording near real time. Bounds are loose; this is no speed test.
	const double framesPerSecond = double(left.size()) / elapsed;
	EXPECT_GT(framesPerSecond, 44100 * 0.5);
	EXPECT_LT(framesPerSecond, 44100 * 1.5);
	EXPECT_EQ(fTone.BadSteps(), 0);
}

TEST_F(auOutputDeviceTest, ResamplesForDeviceThatOnlyRuns48k)
{
	auOutputDevice device;
	ASSERT_EQ(device.Open(tone_params("rate48")), 0);
	EXPECT_TRUE(device.IsResampling());
	EXPECT_EQ(device.GetDeviceRate(), 48000);

	const double elapsed = play(device, 3.0);
	const std::vector<double> left = read_left<int16_t>(fConfig.Rate48File(), 32768.0);
	// The resampler's filter starts from silence: skip its first millisecond.
	expect_steady_tone(left, 48000, 48);
	const double framesPerSecond = double(left.size()) / elapsed;
	EXPECT_GT(framesPerSecond, 48000 * 0.5);
	EXPECT_LT(framesPerSecond, 48000 * 1.5);
}

TEST_F(auOutputDeviceTest, RestartsAfterStop)
{
	auOutputDevice device;
	ASSERT_EQ(device.Open(tone_params("rate48")), 0);
	for (int run = 0; run < 3; ++run) {
		SCOPED_TRACE(run);
		ASSERT_EQ(device.Start(), 0);
		EXPECT_EQ(device.Start(), 0) << "a second Start while playing does nothing";
		EXPECT_TRUE(device.IsRunning());
		EXPECT_TRUE(fTone.WaitForFrames(4 * kCycle, std::chrono::seconds(30)));
		EXPECT_EQ(device.Stop(), 0);
		EXPECT_EQ(device.Stop(), 0);
		EXPECT_FALSE(device.IsRunning());
	}
	// Left running: the destructor stops the thread and closes the device.
	EXPECT_EQ(device.Start(), 0);
}

TEST_F(auOutputDeviceTest, RefusesWhatItCannotPlay)
{
	struct Case {
		const char* what;
		const char* pcm;
		int32_t frames;
		bool render;
		int32_t result;
	};
	const Case cases[] = {
		{ "unknown device", "no_such_device", kCycle, true, zerr_audio_no_device },
		{ "only mu-law", "mulaw", kCycle, true, zerr_audio_unsupported_format },
		{ "no callback", nullptr, kCycle, false, zerr_bad_argument },
		{ "empty cycle", nullptr, 0, true, zerr_bad_argument },
		{ "huge cycle", nullptr, 1 << 20, true, zerr_bad_argument },
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		auOutputDevice device;
		auOutputParams params = tone_params(c.pcm);
		params.framesPerCycle = c.frames;
		if (!c.render)
			params.render = nullptr;
		EXPECT_EQ(device.Open(params), c.result);
		EXPECT_EQ(device.Start(), zerr_audio_bad_state) << "a failed Open leaves it closed";
		EXPECT_EQ(device.GetDeviceRate(), 0);
	}

	auOutputDevice device;
	ASSERT_EQ(device.Open(tone_params(nullptr)), 0);
	EXPECT_EQ(device.Open(tone_params(nullptr)), zerr_audio_bad_state);
}

// Under an empty ALSA configuration no named device opens, not even
// "null"; the silent device still does and runs in real time.
TEST_F(auOutputDeviceTest, TheSilentDeviceOpensWithoutAnyConfiguration)
{
	const std::string empty = fConfig.Dir() + "/empty.conf";
	std::ofstream(empty).close();
	setenv("ALSA_CONFIG_PATH", empty.c_str(), 1);
	for (const char* pcm : { "default", "null" }) {
		SCOPED_TRACE(pcm);
		auOutputDevice device;
		EXPECT_EQ(device.Open(tone_params(pcm)), zerr_audio_no_device);
	}
	auOutputDevice device;
	auOutputParams params = tone_params("no_such_device");
	params.silent = true;
	ASSERT_EQ(device.Open(params), 0);
	EXPECT_EQ(device.GetDeviceRate(), 44100);
	const double elapsed = play(device, 2.0);
	const double framesPerSecond = double(fTone.Frames()) / elapsed;
	EXPECT_GT(framesPerSecond, 44100 * 0.5);
	EXPECT_LT(framesPerSecond, 44100 * 1.5);
	std::remove(empty.c_str());
}

// Whether the process may use SCHED_RR at all, tried on a thread of its own.
bool may_run_realtime()
{
	bool allowed = false;
	std::thread probe([&] {
		sched_param param{};
		param.sched_priority = 1;
		allowed = pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
	});
	probe.join();
	return allowed;
}

TEST_F(auOutputDeviceTest, RealTimeOnlyWhereAllowed)
{
	const bool allowed = may_run_realtime();
	struct Case {
		const char* what;
		bool noRealtime;
		int policy;
	};
	const Case cases[] = {
		{ "turned off", true, SCHED_OTHER },
		{ "asked for", false, allowed ? SCHED_RR : SCHED_OTHER },
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		if (c.noRealtime)
			setenv("Z_NO_REALTIME", "1", 1);
		else
			unsetenv("Z_NO_REALTIME");
		auToneSource tone;
		auOutputParams params = tone_params(nullptr);
		params.context = &tone;
		auOutputDevice device;
		ASSERT_EQ(device.Open(params), 0);
		ASSERT_EQ(device.Start(), 0);
		EXPECT_TRUE(tone.WaitForFrames(kCycle, std::chrono::seconds(30)));
		EXPECT_EQ(device.Stop(), 0);
		EXPECT_EQ(tone.Policy(), c.policy);
	}
	setenv("Z_NO_REALTIME", "1", 1);
}

}  // namespace
