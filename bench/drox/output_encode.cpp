// Live recording through the output manager: five seconds of the program
// at 30 ticks a second (1280x720 or 1920x1080, with 44.1 kHz stereo) go
// through the engine's consumers into the movie plug-in (H.264 as the
// plug-in always encodes it: veryfast, tuned for low latency; AAC) and a
// movie file, and with "/2" also to nginx-rtmp on loopback from the same
// job. "fps" is the video consumer's measured rate, "cpu_s_per_min" the
// process's processor time scaled to a minute of program.
// The anchor encodes the same from memory at the same pace:
//   ffmpeg -benchmark -re -f rawvideo -pix_fmt bgra -s WxH -r 30 -i frames.bgra
//     -f lavfi -i sine=sample_rate=44100 -t 5 -c:v libx264 -preset veryfast
//     -tune zerolatency -c:a aac -ac 2 out.mov
// and for two outputs "-f tee" into the file and the same nginx.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../ffmovie/bench_ffmpeg.h"
#include "bKeys.h"
#include "bModule.h"
#include "bOutputManager.h"
#include "ffTestPeer.h"
#include "jigManager.h"
#include "moClock.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moOutputAccessor.h"
#include "moPilt.h"
#include "roEngineModule.h"
#include "roMediaBuffer.h"
#include "roMediaConsumer.h"
#include "xRef.h"
#include "zBoot.h"
#include "zQuon.h"
#include "zRecord.h"

namespace {

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gDocuments(bModule_Bind);

namespace fs = std::filesystem;
constexpr int32_t kFps = 30;
constexpr int32_t kRate = 44100;
constexpr int32_t kSeconds = 5;

double process_cpu_seconds()
{
	timespec now{};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
	return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

class PictureSource : public roMediaBuffer {
public:
	PictureSource(int32_t width, int32_t height) : fWidth(width), fHeight(height)
	{
		SetUInt32(kMoType, kMoTypeVideo, kNotifyNever);
		SetInt32(kMoWidth, width, kNotifyNever);
		SetInt32(kMoHeight, height, kNotifyNever);
		SetUInt32(kMoColourSpace, '2vuy', kNotifyNever);
		SetInt32(kMoBytesPerRow, width * 2, kNotifyNever);
	}
	int32_t SetOutputFormat(zRecord* format) override
	{
		fBytesPerRow = format->AsInt32(kMoBytesPerRow, 0);
		return 0;
	}
	int32_t ReadOutput(void* destination, int32_t bytes, int32_t* outLength) override
	{
		const int32_t size = fBytesPerRow * fHeight;
		if (size > bytes)
			return -1;
		auto* pixels = static_cast<uint8_t*>(destination);
		for (int32_t i = 0; i < size; i++)
			pixels[i] = uint8_t((i + fFrame * 7) & 0xff);
		fFrame++;
		*outLength = size;
		return 0;
	}

private:
	const int32_t fWidth;
	const int32_t fHeight;
	int32_t fBytesPerRow = 0;
	int32_t fFrame = 0;
};

class SoundSource : public roMediaBuffer {
public:
	SoundSource()
	{
		SetUInt32(kMoType, kMoTypeAudio, kNotifyNever);
		SetInt32(kMoBitsPerSample, 32, kNotifyNever);
		SetInt32(kMoSampleRate, kRate, kNotifyNever);
		SetInt32(kMoChannels, 2, kNotifyNever);
	}
	int32_t SetOutputFormat(zRecord*) override { return 0; }
	int32_t ReadOutput(void* destination, int32_t bytes, int32_t* outLength) override
	{
		std::fill_n(static_cast<uint8_t*>(destination), bytes, 0);
		*outLength = bytes;
		return 0;
	}
};

class PacedTickers : public bOutputTickers {
public:
	PacedTickers(int32_t width, int32_t height) : fPicture(new PictureSource(width, height)) {}
	roMediaBuffer* VideoTarget() override { return fPicture.Get(); }
	roMediaBuffer* AudioTarget() override { return fSound.Get(); }
	void SetStartTime(uint32_t type, roMediaConsumer* consumer, int64_t) override
	{
		(type == kMoTypeVideo ? fVideo : fAudio) = consumer;
	}
	void GetClockTimes(mo_time_rec* video, mo_time_rec* audio) override
	{
		video->media_time = 0;
		audio->media_time = 0;
	}
	void Run(int32_t seconds)
	{
		const auto begin = std::chrono::steady_clock::now();
		for (int32_t tick = 0; tick < seconds * kFps; tick++) {
			const int64_t micros = int64_t(tick) * 1000000 / kFps;
			mo_time_rec time{};
			time.media_time = micros;
			time.tick_sequence = tick;
			if (fVideo != nullptr && fVideo->NeedsSample(micros))
				fVideo->PushSample(micros, time);
			if (fAudio != nullptr)
				fAudio->PushSample(micros, time);
			std::this_thread::sleep_until(begin + std::chrono::microseconds(micros + 1000000 / kFps));
		}
	}

private:
	xRef<PictureSource> fPicture;
	xRef<SoundSource> fSound{ new SoundSource };
	roMediaConsumer* fVideo = nullptr;  // the benchmark's thread only
	roMediaConsumer* fAudio = nullptr;
};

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
		manager->LoadFromPath(Z_PLUGINS_DIR);
		moFiles::LoadAddons(*manager);
		p.folder = fs::temp_directory_path() / ("bench-output-encode-" + std::to_string(getpid()));
		fs::create_directories(p.folder);
		p.nginx = std::make_unique<ffRTMPServer>(p.folder.string());
		return true;
	}(made);
	(void)started;
	return made;
}

zRecord encoder(int32_t width, int32_t height)
{
	zRecord record("encoder");
	record.SetCString("format", "QuickTime");
	auto* video = new moMediaRecord(kMoTypeVideo);
	video->SetBool(kMoEnabled, true);
	video->SetCString(kMoCodecName, "H.264");
	video->SetInt32(kMoWidth, width);
	video->SetInt32(kMoHeight, height);
	video->SetFloat(kMoFPS, float(kFps));
	record.AddChild(video);
	auto* audio = new moMediaRecord(kMoTypeAudio);
	audio->SetBool(kMoEnabled, true);
	audio->SetCString(kMoCodecName, "MPEG-4 Audio");
	audio->SetInt32(kMoSampleRate, kRate);
	audio->SetInt32(kMoChannels, 2);
	record.AddChild(audio);
	return record;
}

zRecord output_of(int32_t type, uint32_t id, const std::string& url)
{
	zRecord record("output");
	moOutputAccessor output(record);
	output.SetOutputType(type);
	output.SetOutputEnabled(true);
	output.SetURL(url.c_str());
	output.SetLocationOnServer(("k" + std::to_string(id)).c_str());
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
		PacedTickers tickers(width, height);
		bOutputManager manager;
		int32_t session = 0;
		manager.CreateEmptySession(&tickers, &session, 0);
		const zRecord made = encoder(width, height);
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
		for (int32_t i = 0; i < kFps * kSeconds; i++) {
			std::fill(frame.begin(), frame.end(), char(i));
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
		state.counters["fps"] = double(kFps * kSeconds) / run.wallSeconds;
	}
}
BENCHMARK(BM_FfmpegLiveRecording)->Args({ 720, 1 })->Args({ 720, 2 })->Args({ 1080, 1 })->Args({ 1080, 2 })
	->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
