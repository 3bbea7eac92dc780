#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "roBufferGroup.h"
#include "roVideoCaptureRenderer.h"
#include "wiSession.h"
#include "xRef.h"
#include "zRecord.h"

// The capture thread's side of a video capture source: one Tick of a
// 1920x1080 '2vuy' picture into the renderer's ring (a slot claimed, the
// picture copied, the slot committed, each under the buffer group's pass
// and the renderer's lock as the capture thread takes them), plain,
// flipped (negative height) and deinterlaced (flag 2), beside a plain
// memcpy of the same 4,147,200 bytes. A 16x2 tick gives the cost of a
// tick without its copy: the pass, the frame look-up and the lock holds.

namespace {

class StillSession : public wiSession {
public:
	moMediaRecord fFormat;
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
	bool IsRunning() override { return false; }
	int32_t StreamCount(int32_t) const override { return 1; }
};

moMediaRecord uyvy(int32_t width, int32_t height)
{
	moMediaRecord format;
	format.SetUInt32(kMoType, kMoTypeVideo);
	format.SetInt32(kMoWidth, width);
	format.SetInt32(kMoHeight, height);
	format.SetInt32(kMoBytesPerRow, width * 2);
	format.SetUInt32(kMoColourSpace, '2vuy');
	return format;
}

void run_ticks(benchmark::State& state, int32_t width, int32_t height, bool flipped, int32_t flags)
{
	xRef<StillSession> session(new StillSession());
	session->fFormat.Copy(uyvy(width, height), true, true);
	xRef<roBufferGroup> group(new roBufferGroup());
	xRef<roVideoCaptureRenderer> renderer(new roVideoCaptureRenderer(session.Get(), 0, 0));
	renderer->SetBufferGroup(group.Get());
	const moMediaRecord tick = uyvy(width, flipped ? -height : height);
	std::vector<uint8_t> picture(size_t(width) * 2 * size_t(height), 0x80);
	for (auto _ : state) {
		if (renderer->Tick(wiTickAction::kActionVideo, 0, picture.data(), int32_t(picture.size()), 1,
				1000, 0, flags, tick)
			!= 0) {
			state.SkipWithError("tick refused");
			break;
		}
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture.size()));
	renderer->SetBufferGroup(nullptr);
}

void BM_TickPlain(benchmark::State& state) { run_ticks(state, 1920, 1080, false, 0); }
void BM_TickFlipped(benchmark::State& state) { run_ticks(state, 1920, 1080, true, 0); }
void BM_TickDeinterlaced(benchmark::State& state) { run_ticks(state, 1920, 1080, false, 2); }
void BM_TickWithoutCopy(benchmark::State& state) { run_ticks(state, 16, 2, false, 0); }

void BM_Memcpy(benchmark::State& state)
{
	std::vector<uint8_t> source(size_t(1920) * 2 * 1080, 0x80);
	std::vector<uint8_t> destination(source.size());
	for (auto _ : state) {
		std::memcpy(destination.data(), source.data(), source.size());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

BENCHMARK(BM_TickPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickFlipped)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickDeinterlaced)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickWithoutCopy);

}  // namespace
