#include <benchmark/benchmark.h>
#include <linux/videodev2.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/wiVideoDevice.h"
#include "platform/wiVideoNegotiation.h"
#include "wiSinkHolder.h"
#include "wiVideoDelivery.h"
#include "wiVideoStream.h"

// Main-thread time per delivered 1280x720 picture of a video capture
// stream: one idle pass taking one picture from a device that always has
// one ready (no kernel, no copy on the device side), delivering it to a
// sink that keeps it in its own buffer as the capture renderer does:
//  - UYVY: Tick with the device's picture, the sink copies it;
//  - MJPEG (ffmpeg-made, 120 pictures, -q:v 3) decoded into the sink's
//    '2vuy' buffer at quality 2 (same size, no scaling);
// beside `ffmpeg -threads 1 -f mjpeg -i clip.mjpeg -pix_fmt uyvy422 -f null -`
// on the same pictures: its wall time and its CPU time (user + system)
// per picture, start-up included.

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

struct Clip {
	std::string folder;
	std::vector<std::vector<uint8_t>> jpegs;
	Clip()
	{
		char made[] = "/tmp/sorn_v4l2_bench.XXXXXX";
		if (mkdtemp(made) == nullptr)
			return;
		folder = made;
		if (std::system(("ffmpeg -v error -f lavfi -i testsrc=size=1280x720:rate=30 -frames:v 120 "
						 "-c:v mjpeg -q:v 3 -f mjpeg -y " + folder + "/clip.mjpeg").c_str())
			!= 0)
			return;
		split(read(folder + "/clip.mjpeg"));
	}
	~Clip()
	{
		if (!folder.empty())
			std::system(("rm -rf " + folder).c_str());
	}
	static std::vector<uint8_t> read(const std::string& path)
	{
		std::vector<uint8_t> data;
		if (FILE* file = std::fopen(path.c_str(), "rbe")) {
			uint8_t buffer[65536];
			size_t got = 0;
			while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
				data.insert(data.end(), buffer, buffer + got);
			std::fclose(file);
		}
		return data;
	}
	// The stream's pictures, each from its start-of-image marker to the
	// next one.
	void split(const std::vector<uint8_t>& data)
	{
		size_t start = 0;
		for (size_t i = 2; i + 1 < data.size(); ++i) {
			if (data[i] == 0xFF && data[i + 1] == 0xD8 && data[i - 2] == 0xFF && data[i - 1] == 0xD9) {
				jpegs.emplace_back(data.begin() + long(start), data.begin() + long(i));
				start = i;
			}
		}
		if (start < data.size())
			jpegs.emplace_back(data.begin() + long(start), data.end());
	}
};

const Clip& clip()
{
	static const Clip shared;
	return shared;
}

// Always one picture ready, lent from the bench's own memory.
class ReadyDevice : public wiVideoDevice {
public:
	uint32_t fFormat = V4L2_PIX_FMT_UYVY;
	std::vector<std::vector<uint8_t>> fPictures;
	size_t fNext = 0;
	int32_t GetIdentity(std::string*, std::string*) override { return 0; }
	int32_t EnumInputs(std::vector<std::string>*) override { return 0; }
	int32_t GetInput(int32_t*) override { return 0; }
	int32_t SetInput(int32_t) override { return 0; }
	int32_t EnumFormats(std::vector<uint32_t>* out) override
	{
		*out = {fFormat};
		return 0;
	}
	int32_t GetFrameSize(int32_t* w, int32_t* h) override
	{
		*w = kWidth;
		*h = kHeight;
		return 0;
	}
	int32_t SetFormat(uint32_t, int32_t* w, int32_t* h, int32_t* bpr) override
	{
		*bpr = fFormat == V4L2_PIX_FMT_MJPEG ? 0 : *w * 2;
		(void)h;
		return 0;
	}
	int32_t QueryControls(std::vector<wiVideoControl>*) override { return 0; }
	int32_t GetControl(uint32_t, int32_t*) override { return -1; }
	int32_t SetControl(uint32_t, int32_t) override { return -1; }
	int32_t StartStreaming() override { return 0; }
	void StopStreaming() override {}
	bool fReady = false;
	int32_t TakeFrame(wiVideoFrame* out) override
	{
		if (!fReady)
			return 0;
		fReady = false;
		const std::vector<uint8_t>& picture = fPictures[fNext++ % fPictures.size()];
		*out = {picture.data(), int32_t(picture.size()), int64_t(fNext) * 33'333, 0};
		return 1;
	}
	void ReturnFrame(const wiVideoFrame&) override {}
};

class KeepingSink : public wiTickAction {
public:
	std::vector<uint8_t> fBuffer = std::vector<uint8_t>(size_t(kWidth) * 2 * kHeight);
	int32_t DataFlowChanged(wi_flow) override { return 0; }
	int32_t PrepareToRecieveTick(wi_action, int64_t, int32_t size, int32_t, int32_t, int32_t,
		int32_t, const moMediaRecord&, void** out) override
	{
		*out = size_t(size) <= fBuffer.size() ? fBuffer.data() : nullptr;
		return 0;
	}
	int32_t TickReceivedToBuffer(wi_action, int64_t, int32_t, int32_t, int32_t, int32_t) override
	{
		return 0;
	}
	int32_t Tick(wi_action, int64_t, const void* data, int32_t size, int32_t, int32_t, double,
		int32_t, const moMediaRecord&) override
	{
		std::memcpy(fBuffer.data(), data, std::min(size_t(size), fBuffer.size()));
		return 0;
	}
};

void run_stream(benchmark::State& state, ReadyDevice& device)
{
	wiVideoNegotiated negotiated;
	wiVideoDelivery delivery;
	if (wiNegotiateVideo(&device, "bench", 2, 0, &negotiated) != 0
		|| delivery.Configure(negotiated, wiVideoStream::kTimescale) != 0) {
		state.SkipWithError("negotiation failed");
		return;
	}
	KeepingSink sink;
	wiSinkHolder holder;
	holder.Set(&sink);
	wiVideoStream stream(device, delivery, holder);
	for (auto _ : state) {
		device.fReady = true;
		stream.Idle();
	}
	holder.Set(nullptr);
	state.counters["pictures/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MainThreadUYVY(benchmark::State& state)
{
	ReadyDevice device;
	device.fPictures.emplace_back(size_t(kWidth) * 2 * kHeight, uint8_t(0x80));
	run_stream(state, device);
}
BENCHMARK(BM_MainThreadUYVY)->Unit(benchmark::kMicrosecond);

void BM_MainThreadMJPEG(benchmark::State& state)
{
	if (clip().jpegs.empty()) {
		state.SkipWithError("no MJPEG clip (ffmpeg missing?)");
		return;
	}
	ReadyDevice device;
	device.fFormat = V4L2_PIX_FMT_MJPEG;
	device.fPictures = clip().jpegs;
	run_stream(state, device);
}
BENCHMARK(BM_MainThreadMJPEG)->Unit(benchmark::kMicrosecond);

double children_cpu_seconds()
{
	rusage usage{};
	getrusage(RUSAGE_CHILDREN, &usage);
	return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
		+ double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Time per picture, set by hand: the whole ffmpeg run over the clip
// divided by its pictures; "cpu_us/picture" is its CPU time.
void BM_FfmpegMJPEGToUYVY(benchmark::State& state)
{
	if (clip().jpegs.empty()) {
		state.SkipWithError("no MJPEG clip (ffmpeg missing?)");
		return;
	}
	const std::string command = "ffmpeg -v error -threads 1 -f mjpeg -i " + clip().folder +
		"/clip.mjpeg -pix_fmt uyvy422 -f null -";
	const double pictures = double(clip().jpegs.size());
	double cpu = 0;
	for (auto _ : state) {
		const double cpuBefore = children_cpu_seconds();
		const auto start = std::chrono::steady_clock::now();
		if (std::system(command.c_str()) != 0) {
			state.SkipWithError("ffmpeg failed");
			return;
		}
		state.SetIterationTime(
			std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / pictures);
		cpu += children_cpu_seconds() - cpuBefore;
	}
	state.counters["cpu_us/picture"] = cpu * 1e6 / pictures / double(state.iterations());
}
BENCHMARK(BM_FfmpegMJPEGToUYVY)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

}  // namespace
