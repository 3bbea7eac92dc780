// Live recording through the output manager: five seconds of the program
// at 30 ticks a second (1280x720 or 1920x1080, with 44.1 kHz stereo) go
// through the engine's consumers into the movie plug-in (H.264 as the
// plug-in always encodes it: veryfast, tuned for low latency; AAC) and a
// movie file, and with "/2" also to nginx-rtmp on loopback from the same
// job. "fps" is the video consumer's measured rate, "cpu_s_per_min" the
// process's processor time scaled to a minute of program. The program is
// a grey picture with a bright column moving 8 pixels a frame, and quiet
// sound (bPacedProgram.h); our source hands it to the consumer in '2vuy'.
// The anchor encodes the same picture, written out in BGRA (so ffmpeg
// converts each frame to 4:2:0, where our writer converts from '2vuy'),
// with a sine, at the same pace:
//   ffmpeg -benchmark -re -f rawvideo -pix_fmt bgra -s WxH -r 30 -i frames.bgra
//     -f lavfi -i sine=sample_rate=44100 -t 5 -c:v libx264 -preset veryfast
//     -tune zerolatency -c:a aac -ac 2 out.mov
// and for two outputs "-f tee" into the file and the same nginx.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../ffmovie/bench_ffmpeg.h"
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
constexpr int32_t kSeconds = 5;

double process_cpu_seconds()
{
	timespec now{};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
	return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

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
};

Peer& peer()
{
	static Peer made;
	static const bool started = [](Peer& p) {
		zBoot::Startup();
		auto* manager = new jigManager;  // lives as long as the process
		manager->LoadFromPath(zTestPath("Z_PLUGINS_DIR"));
		moFiles::LoadAddons(*manager);
		p.folder = fs::temp_directory_path() / ("bench-output-encode-" + std::to_string(getpid()));
		fs::create_directories(p.folder);
		p.nginx = std::make_unique<ffRTMPServer>(p.folder.string());
		return true;
	}(made);
	(void)started;
	return made;
}

zRecord output_of(int32_t type, uint32_t id, const std::string& url)
{
	zRecord record("output");
	moOutputAccessor output(record);
	output.SetOutputType(type);
	output.SetOutputEnabled(true);
	output.SetURL(url.c_str());
	output.SetLocationOnServer(std::string("k").append(std::to_string(id)).c_str());
	output.SetReplacesFile(true);
	record.SetUInt32(kKeyUniqueID, id);
	return record;
}

// Arguments: height (720 or 1080), outputs (1 the file, 2 also RTMP).
void BM_OursLiveRecording(benchmark::State& state)
{
	Peer& p = peer();
	const int32_t height = int32_t(state.range(0));
	const int32_t width = height * 16 / 9;
	uint32_t id = 1;
	for (auto _ : state) {
		bPacedTickers tickers(width, height);
		bOutputManager manager;
		int32_t session = 0;
		manager.CreateEmptySession(&tickers, &session, 0);
		const zRecord made = bPacedEncoder(width, height);
		zRecord encoders;
		encoders.AddChild(new zRecord(made));
		manager.SetSessionRecord(session, encoders);
		manager.CreateJob(session, made, "uuid");
		std::vector<zRecord> outputs;
		outputs.push_back(output_of(kMoOutputDiskFile, id++, (p.folder / "ours.mov").string()));
		if (state.range(1) == 2)
			outputs.push_back(output_of(kMoOutputNetworkStream, id++, p.nginx->URL()));
		zRecord result;
		for (const zRecord& output : outputs)
			manager.StartStopOutput(session, "uuid", moOutputAccessor(output), nullptr, kMoOutputAdd, result, nullptr);
		manager.StartSession(session, 0);
		const double cpu = process_cpu_seconds();
		tickers.Run(kSeconds);
		bOutputStatistics statistics;
		manager.GetStatistics(session, &statistics);
		for (const zRecord& output : outputs)
			manager.StartStopOutput(session, "uuid", moOutputAccessor(output), nullptr, kMoOutputRemove, result,
				nullptr);
		manager.DestroySession(session);
		state.counters["cpu_s_per_min"] = (process_cpu_seconds() - cpu) * 60.0 / kSeconds;
		state.counters["fps"] = statistics.framesPerSecond;
	}
}
BENCHMARK(BM_OursLiveRecording)->Args({ 720, 1 })->Args({ 720, 2 })->Args({ 1080, 1 })->Args({ 1080, 2 })
	->Unit(benchmark::kSecond)->Iterations(1);

void BM_FfmpegLiveRecording(benchmark::State& state)
{
	Peer& p = peer();
	const int32_t height = int32_t(state.range(0));
	const int32_t width = height * 16 / 9;
	const fs::path frames = p.folder / ("frames" + std::to_string(height) + ".bgra");
	if (!fs::exists(frames)) {
		std::ofstream out(frames, std::ios::binary);
		std::vector<char> frame(size_t(width) * size_t(height) * 4);
		for (int32_t i = 0; i < kPacedFps * kSeconds; i++) {
			const int32_t column = (i * 8) % width;  // the picture our source makes, in BGRA
			for (int32_t y = 0; y < height; y++) {
				for (int32_t x = 0; x < width; x++) {
					char* pixel = &frame[(size_t(y) * size_t(width) + size_t(x)) * 4];
					pixel[0] = pixel[1] = pixel[2] = char(x / 8 == column / 8 ? 235 : 96);
					pixel[3] = char(255);
				}
			}
			out.write(frame.data(), std::streamsize(frame.size()));
		}
	}
	const std::string file = (p.folder / "anchor.mov").string();
	const std::string target = state.range(1) == 2
		? "-f tee -map 0:v -map 1:a \"[f=mov]" + file + "|[f=flv]" + p.nginx->URL() + "/anchor\""
		: "'" + file + "'";
	for (auto _ : state) {
		const ffmpegRun run = run_ffmpeg("-re -f rawvideo -pix_fmt bgra -s " + std::to_string(width) + "x" +
			std::to_string(height) + " -r 30 -i '" + frames.string() + "' -f lavfi -i sine=sample_rate=44100 -t " +
			std::to_string(kSeconds) + " -c:v libx264 -preset veryfast -tune zerolatency -pix_fmt yuv420p "
			"-c:a aac -ac 2 " + target);
		if (run.wallSeconds < 0) {
			state.SkipWithError("ffmpeg failed");
			return;
		}
		state.counters["cpu_s_per_min"] = run.cpuSeconds * 60.0 / kSeconds;
		state.counters["fps"] = double(kPacedFps * kSeconds) / run.wallSeconds;
	}
}
BENCHMARK(BM_FfmpegLiveRecording)->Args({ 720, 1 })->Args({ 720, 2 })->Args({ 1080, 1 })->Args({ 1080, 2 })
	->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
