#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "wiDVUtils.h"
#include "wiDecompressor.h"
#include "wiMPEGTSHandler.h"
#include "wiSinkHolder.h"

// Capture decoding beside the ffmpeg program doing the same work on the
// same files, one decoding thread on each side:
//  - DV (625/50 and 525/60, 4 s each made by ffmpeg) decoded and scaled
//    into a sink's '2vuy' buffer at the three qualities (second argument:
//    0 625/50, 1 525/60), beside
//    `ffmpeg -threads 1 [-lowres 1] -i pal.dv -pix_fmt uyvy422 -s WxH
//    -sws_flags <the same scaler> -f null -`; 525/60 is 4:1:1, which is
//    decoded whole and halved by averaging at qualities 0 and 1, beside
//    ffmpeg decoding it whole and scaling with "-sws_flags area";
//  - HDV (1440x1080 MPEG-2 and MP2 in MPEG-TS, 4 s) fed at full speed as
//    188-byte packets through the HDV handler, pictures delivered per
//    second at the three qualities (the handler sheds B and P frames when
//    its queue grows, counted as "shed"), beside
//    `ffmpeg -threads 1 -lowres N -i hdv.ts -pix_fmt uyvy422 -f null -`,
//    which decodes every picture.
// The files are made in /tmp at the first run and removed at exit.

namespace {

struct Files {
	std::string folder;
	std::vector<uint8_t> dv;
	std::vector<uint8_t> ntsc;
	std::vector<uint8_t> ts;
	Files()
	{
		char made[] = "/tmp/sorn_bench.XXXXXX";
		if (mkdtemp(made) == nullptr)
			return;
		folder = made;
		run("ffmpeg -v error -f lavfi -i testsrc=size=720x576:rate=25 -t 4 -target pal-dv -an -y " +
			folder + "/pal.dv");
		run("ffmpeg -v error -f lavfi -i testsrc=size=720x480:rate=30000/1001 -t 4 -target ntsc-dv -an -y " +
			folder + "/ntsc.dv");
		run("ffmpeg -v error -f lavfi -i testsrc=size=1440x1080:rate=25 -f lavfi "
			"-i sine=frequency=1000:sample_rate=48000 -t 4 -c:v mpeg2video -b:v 25M -maxrate 25M "
			"-bufsize 4M -g 15 -bf 2 -flags +ilme+ildct -top 1 -c:a mp2 -ac 2 -ar 48000 -b:a 384k "
			"-f mpegts -y " + folder + "/hdv.ts");
		dv = read(folder + "/pal.dv");
		ntsc = read(folder + "/ntsc.dv");
		ts = read(folder + "/hdv.ts");
	}
	~Files()
	{
		if (!folder.empty())
			run("rm -rf " + folder);
	}
	static int run(const std::string& command) { return std::system(command.c_str()); }
	static std::vector<uint8_t> read(const std::string& path)
	{
		std::vector<uint8_t> data;
		if (FILE* file = std::fopen(path.c_str(), "rbe")) {
			uint8_t buffer[65536];
			size_t got = 0;
			while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
				data.insert(data.end(), buffer, buffer + got);
			std::fclose(file);
		}
		return data;
	}
};

const Files& files()
{
	static const Files shared;
	return shared;
}

class BufferSink : public wiTickAction {
public:
	explicit BufferSink(size_t bytes) : fBuffer(bytes + 64) {}
	int32_t DataFlowChanged(wi_flow) override { return 0; }
	int32_t PrepareToRecieveTick(wi_action, int64_t, int32_t size, int32_t, int32_t, int32_t,
		int32_t, const moMediaRecord&, void** outBuffer) override
	{
		if (fBuffer.size() < size_t(size) + 64)
			fBuffer.resize(size_t(size) + 64);
		auto address = reinterpret_cast<uintptr_t>(fBuffer.data());
		*outBuffer = fBuffer.data() + ((64 - address % 64) % 64);
		return 0;
	}
	int32_t TickReceivedToBuffer(wi_action, int64_t, int32_t, int32_t, int32_t, int32_t) override
	{
		fPictures++;
		return 0;
	}
	int32_t Tick(wi_action, int64_t, const void*, int32_t, int32_t, int32_t, double, int32_t,
		const moMediaRecord&) override
	{
		return 0;
	}
	std::atomic<int64_t> fPictures{0};

private:
	std::vector<uint8_t> fBuffer;
};

const char* scaler_name(int32_t quality)
{
	return quality == 0 ? "fast_bilinear" : quality == 1 ? "bilinear" : "bicubic";
}

// The DV standard of a benchmark's second argument: 0 625/50, 1 525/60.
struct DVStandard {
	const char* file;
	uint32_t type;
	int32_t height;
	size_t frameBytes;
};
const DVStandard kStandards[] = {{"pal.dv", 'dvcp', 576, 144000}, {"ntsc.dv", 'dvc ', 480, 120000}};

void BM_DVDecodeIntoSink(benchmark::State& state)
{
	const Files& f = files();
	const auto quality = int32_t(state.range(0));
	const DVStandard& standard = kStandards[state.range(1)];
	const std::vector<uint8_t>& dv = state.range(1) == 0 ? f.dv : f.ntsc;
	const wiDVUtils::Output out = wiDVUtils::OutputForQuality(quality, 720, standard.height);
	wiDecompressor decompressor;
	decompressor.Initalize(out.width, out.height, '2vuy', out.rowBytes * out.height, 2997,
		out.codecQuality, false);
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoBytesPerRow, out.rowBytes);
	BufferSink sink(size_t(out.rowBytes) * out.height);
	wiSinkHolder holder;
	holder.Set(&sink);
	const size_t frames = dv.size() / standard.frameBytes;
	if (frames == 0) {
		state.SkipWithError("no DV file (ffmpeg missing?)");
		return;
	}
	size_t next = 0;
	for (auto _ : state) {
		decompressor.DecompressToAction(dv.data() + next * standard.frameBytes, int32_t(standard.frameBytes),
			standard.type, 720, standard.height, 0, 0, format, holder);
		next = (next + 1) % frames;
	}
	holder.Set(nullptr);
	state.counters["pictures/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// One run of a command over the file; the time is set by hand.
void run_ffmpeg(benchmark::State& state, const std::string& command, int64_t pictures)
{
	for (auto _ : state) {
		const auto start = std::chrono::steady_clock::now();
		if (std::system(command.c_str()) != 0) {
			state.SkipWithError("ffmpeg failed");
			return;
		}
		state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
	}
	state.counters["pictures/s"] = benchmark::Counter(double(pictures * state.iterations()),
		benchmark::Counter::kIsRate);
}

void BM_FfmpegDV(benchmark::State& state)
{
	const auto quality = int32_t(state.range(0));
	const DVStandard& standard = kStandards[state.range(1)];
	const bool fourOneOne = state.range(1) == 1;
	const wiDVUtils::Output out = wiDVUtils::OutputForQuality(quality, 720, standard.height);
	const std::string command = std::string("ffmpeg -v error -threads 1 ") +
		(quality < 2 && !fourOneOne ? "-lowres 1 " : "") + "-i " + files().folder + "/" + standard.file +
		" -pix_fmt uyvy422 -s " + std::to_string(out.width) + "x" + std::to_string(out.height) + " -sws_flags " +
		(quality < 2 && fourOneOne ? "area" : scaler_name(quality)) + " -f null -";
	const std::vector<uint8_t>& dv = fourOneOne ? files().ntsc : files().dv;
	run_ffmpeg(state, command, int64_t(dv.size() / standard.frameBytes));
}

void BM_HDVFedAtFullSpeed(benchmark::State& state)
{
	const Files& f = files();
	if (f.ts.empty()) {
		state.SkipWithError("no HDV stream (ffmpeg missing?)");
		return;
	}
	int64_t pictures = 0;
	int64_t shed = 0;
	for (auto _ : state) {
		BufferSink sink(1440 * 2 * 1088);
		wiSinkHolder video, audio;
		video.Set(&sink);
		audio.Set(&sink);
		const auto start = std::chrono::steady_clock::now();
		{
			wiMPEGTSHandler handler(video, audio);
			handler.ChangeOutputQuality(int32_t(state.range(0)), false);
			handler.DeliverTSPackets(int32_t(f.ts.size() / 188), f.ts.data());
			handler.Flush();
			while (handler.QueueCount(0) > 0 || handler.QueueCount(1) > 0)
				std::this_thread::sleep_for(std::chrono::microseconds(200));
			const wiMPEGVideoDecoder::Counts counts = handler.VideoCounts();
			shed += counts.skippedB + counts.skippedBP;
		}
		state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
		video.Set(nullptr);
		audio.Set(nullptr);
		pictures += sink.fPictures.load();
	}
	state.counters["pictures/s"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
	state.counters["pictures"] = double(pictures) / double(state.iterations());
	state.counters["shed"] = double(shed) / double(state.iterations());
}

// The same stream fed no faster than the decoder keeps up (at most 4
// packets waiting), so every picture is decoded: the like-for-like figure
// beside ffmpeg.
void BM_HDVEveryPicture(benchmark::State& state)
{
	const Files& f = files();
	if (f.ts.empty()) {
		state.SkipWithError("no HDV stream (ffmpeg missing?)");
		return;
	}
	int64_t pictures = 0;
	for (auto _ : state) {
		BufferSink sink(1440 * 2 * 1088);
		wiSinkHolder video, audio;
		video.Set(&sink);
		audio.Set(&sink);
		const auto start = std::chrono::steady_clock::now();
		{
			wiMPEGTSHandler handler(video, audio);
			handler.ChangeOutputQuality(int32_t(state.range(0)), false);
			for (size_t at = 0; at + 188 <= f.ts.size(); at += 188) {
				handler.DeliverTSPackets(1, f.ts.data() + at);
				while (handler.QueueCount(0) >= 4)
					std::this_thread::sleep_for(std::chrono::microseconds(100));
			}
			handler.Flush();
			const auto deadline = start + std::chrono::seconds(60);
			while (sink.fPictures.load() < 100 && std::chrono::steady_clock::now() < deadline)
				std::this_thread::sleep_for(std::chrono::microseconds(200));
		}
		state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
		video.Set(nullptr);
		audio.Set(nullptr);
		pictures += sink.fPictures.load();
	}
	state.counters["pictures/s"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
	state.counters["pictures"] = double(pictures) / double(state.iterations());
}

void BM_FfmpegHDV(benchmark::State& state)
{
	const std::string command = "ffmpeg -v error -threads 1 -lowres " +
		std::to_string(2 - state.range(0)) + " -i " + files().folder +
		"/hdv.ts -pix_fmt uyvy422 -f null -";
	run_ffmpeg(state, command, 100);
}

}  // namespace

BENCHMARK(BM_DVDecodeIntoSink)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FfmpegDV)->ArgsProduct({{0, 1, 2}, {0, 1}})->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HDVFedAtFullSpeed)->DenseRange(0, 2)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HDVEveryPicture)->DenseRange(0, 2)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegHDV)->DenseRange(0, 2)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
