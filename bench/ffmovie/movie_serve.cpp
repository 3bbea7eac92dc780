// The built-in server's cost: a live 640x360 H.264 program at 30 fps (a
// key frame a second) through the movie-format plug-in, with 0 players
// (the encoder alone, no server), 1, 8 and 32 players decoding it with
// `ffmpeg -i rtsp://127.0.0.1:7070/bench.sdp -f null -`. "cpu_ms_per_frame"
// is this process's processor time per frame written (encoding, and the
// server with its pipeline), measured over 5 s once the players play;
// the players' own processes are not counted. "threads" is how many more
// threads the process runs then than before the server started, and
// "threads_per_player" that over the players. The process runs in a
// network namespace of its own, so port 7070 is its own.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "jigManager.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "moPilt.h"
#include "xRef.h"
#include "zBoot.h"
#include "zQuon.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 360;
constexpr int kFps = 30;
constexpr int kWarmUpFrames = 3 * kFps;   // the players connect and start
constexpr int kMeasuredFrames = 5 * kFps;
constexpr int64_t kTimescale = 600;

bool set_up()
{
	static const bool ready = [] {
		zBoot::Startup();
		auto* manager = new jigManager;  // lives as long as the process
		manager->LoadFromPath(zTestPath("Z_PLUGINS_DIR"));
		moFiles::LoadAddons(*manager);
		return unshare(CLONE_NEWNET) == 0 && std::system("ip link set lo up") == 0;
	}();
	return ready;
}

int running_threads()
{
	int count = 0;
	for ([[maybe_unused]] const auto& each : std::filesystem::directory_iterator("/proc/self/task"))
		count++;
	return count;
}

double process_seconds()
{
	timespec now{};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
	return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

pid_t start_player()
{
	const pid_t pid = fork();
	if (pid == 0) {
		execlp("ffmpeg", "ffmpeg", "-nostdin", "-v", "quiet", "-i", "rtsp://127.0.0.1:7070/bench.sdp", "-f", "null",
			"-", static_cast<char*>(nullptr));
		_exit(127);
	}
	return pid;
}

void BM_ServeLive(benchmark::State& state)
{
	const int players = int(state.range(0));
	if (!set_up()) {
		state.SkipWithError("no network namespace of our own (needs root)");
		return;
	}
	std::vector<uint8_t> frame(size_t(kWidth) * 2 * kHeight);
	double cpu = 0;
	int threads = 0;
	for (auto _ : state) {
		xRef<moMovie> movie;
		moFiles::CreateMovieWithName(movie.Out(), "QuickTime");
		zRecord tracks;
		auto* track = new moMediaRecord(kMoTypeVideo);
		track->SetBool(kMoEnabled, true);
		track->SetCString(kMoCodecName, "H.264");
		track->SetInt32(kMoWidth, kWidth);
		track->SetInt32(kMoHeight, kHeight);
		track->SetFloat(kMoFPS, float(kFps));
		track->SetInt64(kMoTimescale, kTimescale);
		track->SetInt32("qt_kfe", kFps);
		tracks.AddChild(track);
		if (movie->CreateStreams(tracks) < 0) {
			state.SkipWithError("no streams");
			return;
		}
		xRef<moStream> video;
		movie->GetWriteStreamForType(kMoTypeVideo, video.Out());
		moMediaRecord format(*video->CreationFormat());
		format.SetInt32(kMoColourSpace, int32_t('2vuy'));
		format.SetInt32(kMoBytesPerRow, kWidth * 2);
		video->SetFormat(format);
		zRecord output;
		moOutputAccessor accessor(output);
		accessor.SetOutputType(kMoOutputNetworkStream);
		accessor.SetOutputEnabled(true);
		accessor.SetStreamingTransport(kMoTransportBuiltInServer);
		accessor.SetLocationOnServer("bench");
		accessor.SetServerViewersPerAddress(players);  // every player comes from 127.0.0.1
		zRecord result;
		const int threadsBefore = running_threads();
		if (players > 0 && movie->UpdateOutput(accessor, nullptr, result, kMoOutputAdd) != 0) {
			state.SkipWithError("the server did not start");
			return;
		}
		std::vector<pid_t> running;
		for (int i = 0; i < players; i++)
			running.push_back(start_player());
		zRecord extra;
		const auto start = std::chrono::steady_clock::now();
		double cpuStart = 0;
		for (int i = 0; i < kWarmUpFrames + kMeasuredFrames; i++) {
			if (i == kWarmUpFrames)
				cpuStart = process_seconds();
			for (size_t p = 0; p < frame.size(); p += 2) {
				frame[p] = 128;
				frame[p + 1] = uint8_t(16 + ((p / 2 + size_t(i) * 8) / 64) % 200);
			}
			video->WriteSample(frame.data(), uint32_t(frame.size()), i * kTimescale / kFps, 1, kTimescale / kFps,
				extra);
			std::this_thread::sleep_until(start + std::chrono::milliseconds((i + 1) * 1000 / kFps));  // a live pace
		}
		cpu += process_seconds() - cpuStart;
		threads += running_threads() - threadsBefore;
		movie->FinishWriting();
		for (pid_t pid : running) {
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
		}
	}
	state.counters["cpu_ms_per_frame"] =
		benchmark::Counter(cpu * 1000.0 / kMeasuredFrames, benchmark::Counter::kAvgIterations);
	state.counters["threads"] = benchmark::Counter(threads, benchmark::Counter::kAvgIterations);
	state.counters["threads_per_player"] =
		benchmark::Counter(players > 0 ? double(threads) / players : 0.0, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ServeLive)->Arg(0)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
