#include "bShotModelFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "moMediaKeys.h"
#include "qoPreviewModel.h"
#include "roMediaBuffer.h"
#include "roMemoryDisplayGroup.h"
#include "roPurgeTimer.h"
#include "roRendererCache.h"
#include "zRunLoop.h"

namespace {

using namespace std::chrono_literals;

// Every reading is an idle period later than the last, so each firing of
// the purge timer drops every renderer it finds.
std::atomic<int64_t> gPurgeNow{0};
int64_t racing_clock() { return gPurgeNow.fetch_add(roPurgeTimer::kIdleMicros + 1) + roPurgeTimer::kIdleMicros + 1; }

using bShotModelThreadTest = bShotModelFixture;

// Editing on one thread and a preview program building on another while
// the purge timer fires on the main run loop: every pass of the program
// and every edit sees whole shots, and purged renderers come back.
TEST_F(bShotModelThreadTest, EditingPreviewAndPurgeShareOneTheater)
{
	const int32_t clips[2] = { File("a.mov", { bFakeStream{ 'vido', '2vuy', false, false, 0, 320, 240 } }),
		File("b.mov", { bFakeStream{}, bFakeStream{ 'audo', 0 } }) };
	qoPreviewModel preview(fManager.get(), nullptr, fTheater.get());
	bShotAccessor shot;
	Shot({ kLayerOverlay, -kLayerNormal, kLayerUnderlay }, &shot);
	ASSERT_EQ(preview.SetSlotShot(&shot, kLayerNormal), 0);

	auto* group = new roMemoryDisplayGroup;
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, 32);
	format.SetInt32(kMoHeight, 24);
	format.SetUInt32(kMoColourSpace, '2vuy');
	roMediaBuffer* output = nullptr;
	ASSERT_EQ(group->CreateOutputDevice(nullptr, &format, 0, &output), 0);
	roPurgeTimer::Get()->SetClock(racing_clock);

	std::atomic<bool> stop{ false };
	std::atomic<int32_t> finished{ 0 };
	std::atomic<int32_t> buildFailures{ 0 };
	std::atomic<int32_t> builds{ 0 };
	std::thread editing([&] {
		for (int32_t i = 0; !stop.load(); i++) {
			bShotChannelIterator walk(&shot);
			for (walk.Start(); walk.fValid; walk.Next())
				fModel->SetChannelSource(clips[i % 2], &walk.fChannel, 6);
			bShotAccessor copy;
			if (fModel->DuplicateShot(&shot, &copy) == 0)
				fModel->RemoveShot(copy.GetRecordID());
		}
		finished++;
	});
	std::thread previewing([&] {
		std::unique_ptr<roRenderProgram> program(preview.CreateRenderProgram(group, output, 1, 0));
		while (!stop.load()) {
			if (program->Build(0, 0) != 0) {
				buildFailures++;
				continue;
			}
			program->Execute();
			builds++;
		}
		finished++;
	});

	// At least two firings of the timer, then the workers stop.
	const auto start = std::chrono::steady_clock::now();
	const auto limit = start + 20s;
	while (std::chrono::steady_clock::now() < limit && (std::chrono::steady_clock::now() - start < 3500ms || builds.load() < 4))
		zRunLoop::Main()->RunOnce(50000);
	stop = true;
	while (finished.load() < 2 && std::chrono::steady_clock::now() < limit)
		zRunLoop::Main()->RunOnce(50000);
	editing.join();
	previewing.join();
	roPurgeTimer::Get()->SetClock(nullptr);

	EXPECT_EQ(buildFailures.load(), 0);
	EXPECT_GE(builds.load(), 4);
	preview.PrimeShot(&shot);
	bChannelAccessor channel;
	bLayerAccessor layer;
	ASSERT_EQ(shot.FindUnderlayLayer(&layer, false), 0);
	ASSERT_EQ(layer.FindChannelA(&channel, false), 0);
	const int32_t asset = channel.SourceAsset();
	roRenderer* renderer = nullptr;
	EXPECT_TRUE(preview.RendererCache()->Find(fManager->SourceAt(asset, 0), &renderer));
	output->Release();
	group->Release();
}

}  // namespace
