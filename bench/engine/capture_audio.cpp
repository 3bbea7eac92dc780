/*
 * Measures the cost of taking 48 kHz 16-bit audio to 44,100 Hz, in the capture renderer and in the
 * sox program. The renderer gets a generated tone through Tick and is read back through Render
 * five ticks later; sox converts the same tone from a temporary file, and its child processes' CPU
 * time is charged. The counter us/s_of_audio is the figure the two share.
 */
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "roAudioCaptureRenderer.h"
#include "roMediaFrame.h"
#include "wiSession.h"
#include "xRef.h"
#include "zRecord.h"

// The audio pass of a capture source: 10 s of a 48 kHz 16-bit stereo tone
// ticked in 10 ms pieces, each followed by the pass that reads it back as
// 44,100 Hz 32-bit float (the read from the real-time buffer and the
// libswresample conversion, one thread), beside the CPU time (user +
// system) of `sox in.wav -r 44100 out.wav` on the same 10 s, start-up
// included. Both give per second of audio.

namespace {

constexpr int32_t kSeconds = 10;

class ToneSession : public wiSession {
public:
	moMediaRecord fFormat;
	ToneSession()
	{
		fFormat.SetUInt32(kMoType, kMoTypeAudio);
		fFormat.SetInt32(kMoSampleRate, 48000);
		fFormat.SetInt32(kMoBitsPerSample, 16);
		fFormat.SetInt32(kMoChannels, 2);
	}
	int32_t InitializeSession(zRecord*, const char*, xCUnknown*, int32_t*) override { return 0; }
	int32_t UpdateDeviceSettings(zRecord*) override { return 0; }
	int32_t SetAction(wiTickAction*, int32_t, int32_t) override { return 0; }
	int32_t Start() override { return 0; }
	int32_t Stop() override { return 0; }
	int32_t CloseStreams() override { return 0; }
	int32_t ReopenStreams() override { return 0; }
	int32_t ReconfigureDeviceOutput(int32_t, zRecord*, const moMediaRecord*) override { return 0; }
	int32_t SetEnable(int32_t, int32_t, bool) override { return 0; }
	bool IsEnabled(int32_t, int32_t) override { return true; }
	int32_t GetConnectionFormat(int32_t, moMediaRecord* out, int32_t) override
	{
		return out->Copy(fFormat, true, true);
	}
	int32_t GetDescription(zRecord*) override { return 0; }
	bool IsRunning() override { return true; }
	int32_t StreamCount(int32_t) const override { return 1; }
};

std::vector<int16_t> tone()
{
	std::vector<int16_t> samples(size_t(48000) * kSeconds * 2);
	// n counts frames, and both channels get the same value. At 48,000 Hz the 1 kHz wave repeats
	// every 48 frames; n = 12 is its peak, about 16384 or half of full scale.
	for (size_t n = 0; n < samples.size() / 2; ++n)
		samples[2 * n] = samples[2 * n + 1] = int16_t(16384.0 * std::sin(2 * M_PI * 1000.0 * double(n) / 48000.0));
	return samples;
}

void BM_CapturePass48To44(benchmark::State& state)
{
	const std::vector<int16_t> samples = tone();
	moMediaRecord output;
	output.SetUInt32(kMoType, kMoTypeAudio);
	output.SetInt32(kMoSampleRate, 44100);
	output.SetInt32(kMoBitsPerSample, 32);
	output.SetInt32(kMoChannels, 2);
	for (auto _ : state) {
		// Made anew in each iteration, so every run starts without buffered audio and the set-up
		// is part of the time.
		xRef<ToneSession> session(new ToneSession());
		xRef<roAudioCaptureRenderer> renderer(new roAudioCaptureRenderer(session.Get(), 0, 0));
		roMediaFrame* frame = new roMediaFrame();
		// 441 frames are 10 ms at 44,100 Hz, just what a tick of 480 frames at 48,000 Hz brings
		// in, so reading keeps pace with writing.
		frame->Allocate(output, 441);
		moMediaRecord requested(output);
		roFrameRef out;
		out.frame = frame;
		out.format = &requested;
		roRenderContext context;
		// Times are in microseconds, 10,000 per tick. A tick is 480 frames, 960 samples or 1,920
		// bytes; the last one, i = 999, starts at sample 959,040 and ends exactly at the vector's
		// 960,000.
		for (int64_t i = 0; i < kSeconds * 100; ++i) {
			renderer->Tick(wiTickAction::kActionAudio, 1'000'000 + i * 10'000, samples.data() + i * 960,
				1920, 480, 100, double(i * 480), 0, session->fFormat);
			// Reading stays 50 ms behind writing: the pass at i = 5 asks for 1,000,000, the time
			// of the first tick.
			if (i >= 5) {
				context.systemTime = 1'000'000 + (i - 5) * 10'000;
				renderer->Render(nullptr, 0, &out, 1, &context);
			}
		}
		frame->Release();
	}
	// The rate is seconds of audio per second of work, and kInvert turns it over. Two iterations
	// in 0.004 s give 20 / 0.004 = 5,000, shown inverted as 200u, that is 200 microseconds per
	// second of audio.
	state.counters["us/s_of_audio"] = benchmark::Counter(
		double(state.iterations()) * kSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CapturePass48To44)->Unit(benchmark::kMillisecond);

// The system adds a child's time only once it has ended and been waited for. The total covers all
// such children so far, so callers take the difference of two readings.
double children_cpu_seconds()
{
	rusage usage{};
	getrusage(RUSAGE_CHILDREN, &usage);
	return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
		+ double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Time set by hand: sox's CPU time over the 10 s file.
void BM_Sox48To44(benchmark::State& state)
{
	// A writable array, because mkdtemp puts the real name in place of the X's.
	char folder[] = "/tmp/ro_capture_audio.XXXXXX";
	if (std::system("command -v sox >/dev/null 2>&1") != 0 || mkdtemp(folder) == nullptr) {
		state.SkipWithError("sox is not installed");
		return;
	}
	const std::string dir = folder;
	const std::vector<int16_t> samples = tone();
	if (FILE* raw = std::fopen((dir + "/in.raw").c_str(), "wbe")) {
		std::fwrite(samples.data(), 2, samples.size(), raw);
		std::fclose(raw);
	}
	// Raw samples carry no header, so the options must state their format. This step runs before
	// the timed loop and is not charged.
	std::system(("sox -t raw -r 48000 -e signed -b 16 -c 2 " + dir + "/in.raw " + dir + "/in.wav").c_str());
	const std::string command = "sox " + dir + "/in.wav -r 44100 " + dir + "/out.wav";
	for (auto _ : state) {
		const double before = children_cpu_seconds();
		// std::system returns after the shell has ended, so the second reading includes this run.
		if (std::system(command.c_str()) != 0) {
			state.SkipWithError("sox failed");
			// Leaves the loop instead of returning, so that the folder is still removed below.
			break;
		}
		state.SetIterationTime(children_cpu_seconds() - before);
	}
	std::system(("rm -rf " + dir).c_str());
	state.counters["us/s_of_audio"] = benchmark::Counter(
		double(state.iterations()) * kSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Sox48To44)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
