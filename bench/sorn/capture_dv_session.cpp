/*
 * Measures how many DV frames per second a capture session gets through, next to an ffmpeg run
 * over the same clip. make_clip loads the clip into gFrames, which both benchmarks share. For the
 * session, FileBus stands in for the FireWire bus and hands out an EagerReceiver, whose thread
 * pushes frames into the session; the finished pictures reach a NullSink, and the benchmark thread
 * only watches its count. gSession must be set before the session starts, because the receiver
 * thread reads it.
 */
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "moMediaRecord.h"
#include "platform/wiFireWire.h"
#include "wiDVUtils.h"
#include "wiDeviceManager_fw.h"
#include "wiDevices.h"
#include "wiSession_fw.h"
#include "wiSorn.h"
#include "wiTickAction.h"
#include "xRef.h"
#include "zRecord.h"

// A FireWire DV session fed from a PAL DV file (ffmpeg-made, 4 s, 100
// frames) as fast as it takes the frames: the replaying receiver sends
// the next frame whenever a slot is free, and the "dv worker" delivers
// audio and decodes each picture at quality 2 (720x576 '2vuy', one
// thread) into a sink that only hands out a buffer. Beside
// `ffmpeg -threads 1 -i pal.dv -f null -` on the same file, which decodes
// the pictures and audio as well. Both in frames per second.

namespace {

std::vector<std::vector<uint8_t>> gFrames;
wiSession_fw* gSession = nullptr;
std::string gFolder;

// The clip's folder goes at exit.
struct Cleanup {
	// gCleanup is declared after gFolder and so destroyed before it, which leaves the path still
	// readable here.
	~Cleanup()
	{
		if (!gFolder.empty())
			std::system(("rm -rf " + gFolder).c_str());
	}
} gCleanup;

// Both benchmarks call this; once frames are loaded, later calls return at once. A failed step
// leaves gFrames empty, which the callers check for.
void make_clip()
{
	if (!gFrames.empty())
		return;
	char made[] = "/tmp/sorn_dv_bench.XXXXXX";
	if (mkdtemp(made) == nullptr)
		return;
	gFolder = made;
	if (std::system(("ffmpeg -v error -f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i "
					 "sine=frequency=1000:sample_rate=48000 -t 4 -target pal-dv -y " + gFolder + "/pal.dv").c_str())
		!= 0)
		return;
	FILE* file = std::fopen((gFolder + "/pal.dv").c_str(), "rbe");
	if (file == nullptr)
		return;
	std::vector<uint8_t> frame(wiDVUtils::kFrameBytes625);
	// Only whole frames are kept: a short read at the end of the file ends the loop.
	while (std::fread(frame.data(), 1, frame.size(), file) == frame.size())
		gFrames.push_back(frame);
	std::fclose(file);
}

class EagerReceiver : public wiFireWireReceiver {
public:
	// The thread must be joined before fThread is destroyed, as destroying a joinable std::thread
	// ends the program. After an earlier Stop this does nothing more.
	~EagerReceiver() override { Stop(); }
	int32_t Channel() const override { return 0; }
	int32_t Start(FrameHandler handler) override
	{
		fStop = false;
		fThread = std::thread([this, handler] {
			for (size_t i = 0; !fStop.load(); ++i) {
				// Holds back while the queue is within one of its slot count, so frames are not
				// pushed into a full session. fStop is tested here too, or Stop would wait forever
				// on a queue that no longer drains.
				while (gSession->QueuedFrames() >= wiSession_fw::kFrameSlots - 1 && !fStop.load())
					std::this_thread::yield();
				// The clip repeats without end: with 100 frames, i = 100 sends frame 0 again.
				const std::vector<uint8_t>& frame = gFrames[i % gFrames.size()];
				handler(frame.data(), int32_t(frame.size()), 0);
			}
		});
		return 0;
	}
	void Stop() override
	{
		fStop = true;
		if (fThread.joinable())
			fThread.join();
	}

private:
	std::atomic<bool> fStop{false};
	std::thread fThread;
};

class FileBus : public wiFireWireBus {
public:
	int32_t ListDevices(std::vector<wiFireWireDevice>* out) override
	{
		wiFireWireDevice camcorder;
		camcorder.guid = 1;
		// The benchmark asks for its device by this same name.
		camcorder.name = "File Cam";
		camcorder.dv = true;
		camcorder.dvMode = 0x80;
		*out = {camcorder};
		return 0;
	}
	int32_t OpenReceiver(const wiFireWireDevice&, std::unique_ptr<wiFireWireReceiver>* out) override
	{
		*out = std::make_unique<EagerReceiver>();
		return 0;
	}
};

class NullSink : public wiTickAction {
public:
	// A 720-pixel row takes 1440 bytes, rounded up to 1472; each picture overwrites the last. A
	// larger request gets a null buffer.
	std::vector<uint8_t> fBuffer = std::vector<uint8_t>(size_t(1472) * 576);  // rows of 64 bytes
	// Atomic because the benchmark thread polls it while the session delivers.
	std::atomic<int64_t> fPictures{0};
	int32_t DataFlowChanged(wi_flow) override { return 0; }
	int32_t PrepareToRecieveTick(wi_action, int64_t, int32_t size, int32_t, int32_t, int32_t, int32_t,
		const moMediaRecord&, void** out) override
	{
		*out = size_t(size) <= fBuffer.size() ? fBuffer.data() : nullptr;
		return 0;
	}
	int32_t TickReceivedToBuffer(wi_action, int64_t, int32_t, int32_t, int32_t, int32_t) override
	{
		fPictures.fetch_add(1);
		return 0;
	}
	int32_t Tick(wi_action, int64_t, const void*, int32_t, int32_t, int32_t, double, int32_t,
		const moMediaRecord&) override
	{
		return 0;
	}
};

void BM_DVSessionQuality2(benchmark::State& state)
{
	make_clip();
	if (gFrames.empty()) {
		state.SkipWithError("no DV file (ffmpeg missing?)");
		return;
	}
	// Installed before the session is created, so that a bus opened from here on is a FileBus.
	wiFireWireBus::SetOpener([] { return std::unique_ptr<wiFireWireBus>(new FileBus()); });
	wiSession* made = nullptr;
	wiDevices::CreateSession(&made, wiDeviceManager_fw::kDVDigitizerName);
	xRef<wiSession> session(made);
	gSession = static_cast<wiSession_fw*>(made);
	zRecord device;
	device.SetCString("name", "File Cam");
	int32_t index = 0;
	session->InitializeSession(&device, wiDeviceManager_fw::kDVDigitizerName, nullptr, &index);
	zRecord settings;
	settings.SetInt32(kWiQuality, 2);
	session->ReconfigureDeviceOutput(0, &settings, nullptr);
	NullSink video, audio;
	session->SetAction(&video, 0, 0);
	session->SetAction(&audio, 0, 1);
	session->Start();
	for (auto _ : state) {
		// One iteration is a clip's worth of further pictures, counted from the current total:
		// from 250 it waits for 350. The session keeps running between iterations.
		const int64_t target = video.fPictures.load() + int64_t(gFrames.size());
		// A stalled session ends in an error after a minute instead of hanging the run.
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while (video.fPictures.load() < target && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		if (video.fPictures.load() < target) {
			state.SkipWithError("the session delivers no pictures");
			break;
		}
	}
	// The sinks are declared after the session and so destroyed before it; delivery is stopped and
	// both are detached while they still exist.
	session->Stop();
	session->SetAction(nullptr, 0, 0);
	session->SetAction(nullptr, 0, 1);
	wiFireWireBus::SetOpener(nullptr);
	state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * double(gFrames.size()),
		benchmark::Counter::kIsRate);
}
// Wall time is needed, since the work runs on other threads while this one sleeps.
BENCHMARK(BM_DVSessionQuality2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FfmpegDV(benchmark::State& state)
{
	make_clip();
	if (gFrames.empty()) {
		state.SkipWithError("no DV file (ffmpeg missing?)");
		return;
	}
	const std::string command = "ffmpeg -v error -threads 1 -i " + gFolder + "/pal.dv -f null -";
	for (auto _ : state) {
		if (std::system(command.c_str()) != 0) {
			state.SkipWithError("ffmpeg failed");
			return;
		}
	}
	state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * double(gFrames.size()),
		benchmark::Counter::kIsRate);
}
// ffmpeg runs as a child process whose CPU time is not in this thread's figure, so wall time is
// used; it includes the program's start-up.
BENCHMARK(BM_FfmpegDV)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
