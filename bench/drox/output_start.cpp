// How long a broadcast takes to start against nginx with its RTMP module on
// loopback. Ours: from asking the output manager for the start (making the
// preset's movie with its H.264 and AAC encoders at 1280x720, 44.1 kHz
// stereo, then connecting and publishing) to the start's answer, which is
// when the output job thread posts 'qoOs'. The anchor: from starting
//   ffmpeg -re -i x.mov -c copy -f flv rtmp://127.0.0.1:<port>/live/<key>
// to the first packet past the FLV header in nginx's recording of it
// (process start, reading the input's header and the publish included).
#include <benchmark/benchmark.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bKeys.h"
#include "bModule.h"
#include "bOutputManager.h"
#include "bPacedProgram.h"
#include "ffTestPeer.h"
#include "jigManager.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moOutputAccessor.h"
#include "moPilt.h"
#include "roEngineModule.h"
#include "zBoot.h"
#include "zQuon.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gDocuments(bModule_Bind);

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Peer {
	~Peer()
	{
		nginx.reset();
		std::error_code error;
		if (!folder.empty())
			fs::remove_all(folder, error);
	}

	fs::path folder;
	std::unique_ptr<ffRTMPServer> nginx;
	std::string movie;  // two seconds of H.264 and AAC for the anchor
};

// Made once; its nginx ends with the program.
Peer& peer()
{
	static Peer made;
	static const bool started = [](Peer& p) {
		zBoot::Startup();
		auto* manager = new jigManager;  // lives as long as the process
		manager->LoadFromPath(zTestPath("Z_PLUGINS_DIR"));
		moFiles::LoadAddons(*manager);
		p.folder = fs::temp_directory_path() / ("bench-output-start-" + std::to_string(getpid()));
		fs::create_directories(p.folder);
		p.nginx = std::make_unique<ffRTMPServer>(p.folder.string());
		p.movie = (p.folder / "x.mov").string();
		const std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=1280x720:rate=30 "
			"-f lavfi -i sine=sample_rate=44100 -t 10 -c:v libx264 -preset veryfast -c:a aac -ac 2 '" + p.movie + "'";
		if (std::system(make.c_str()) != 0)
			p.movie.clear();
		return true;
	}(made);
	(void)started;
	return made;
}

void BM_OursStartToStarted(benchmark::State& state)
{
	Peer& p = peer();
	if (p.nginx->Port() <= 0) {
		state.SkipWithError("nginx did not start");
		return;
	}
	int32_t key = 0;
	for (auto _ : state) {
		bOutputManager manager;
		int32_t id = 0;
		manager.CreateEmptySession(nullptr, &id, 0);
		zRecord output("output");
		moOutputAccessor accessor(output);
		accessor.SetOutputType(kMoOutputNetworkStream);
		accessor.SetOutputEnabled(true);
		accessor.SetURL(p.nginx->URL().c_str());
		accessor.SetLocationOnServer(("ours" + std::to_string(key++)).c_str());
		output.SetUInt32(kKeyUniqueID, 7);
		zRecord result;
		const auto begin = Clock::now();
		int32_t err = manager.CreateJob(id, bPacedEncoder(1280, 720), "uuid");
		if (err == 0)
			err = manager.StartStopOutput(id, "uuid", accessor, nullptr, kMoOutputAdd, result, nullptr);
		state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
		if (err != 0) {
			state.SkipWithError("the start failed");
			return;
		}
		manager.StartStopOutput(id, "uuid", accessor, nullptr, kMoOutputRemove, result, nullptr);
	}
}
BENCHMARK(BM_OursStartToStarted)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_FfmpegStartToFirstPacket(benchmark::State& state)
{
	Peer& p = peer();
	if (p.nginx->Port() <= 0 || p.movie.empty()) {
		state.SkipWithError("nginx or the input movie is missing");
		return;
	}
	constexpr uintmax_t kFlvHeaderBytes = 13;
	int32_t key = 0;
	for (auto _ : state) {
		const std::string name = "anchor" + std::to_string(key++);
		const fs::path recording = p.folder / (name + ".flv");
		const auto begin = Clock::now();
		ffPeerProcess ffmpeg("ffmpeg -nostdin -loglevel error -re -i '" + p.movie + "' -c copy -f flv " +
			p.nginx->URL() + "/" + name);
		std::error_code error;
		while (!(fs::exists(recording) && fs::file_size(recording, error) > kFlvHeaderBytes) &&
			Clock::now() - begin < std::chrono::seconds(10))
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
		ffmpeg.Stop(SIGTERM, 5000);
	}
}
BENCHMARK(BM_FfmpegStartToFirstPacket)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace
