#include "bShotModelFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "moMediaKeys.h"
#include "qoPreviewModel.h"
#include "roMediaBuffer.h"
#include "roMemoryDisplayGroup.h"
#include "roPurgeTimer.h"
#include "roRenderProgram.h"
#include "roRendererCache.h"
#include "zBonsai.h"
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

namespace {

using bShotTakeThreadTest = bShotModelFixture;

// What a pass sees of two layers taken together: each root idle or in
// transition, and both showing shots of the same take.
struct PassCheck {
	int32_t broken = 0;
	int32_t mixed = 0;
};

// Takes of two layers at once on one thread, a ticker rendering the
// program on another: every pass sees each take whole or not at all, and
// once the transitions have run out the engine leaves each root idle.
TEST_F(bShotTakeThreadTest, PassesSeeWholeTakesAndSpentTransitionsGo)
{
	const int32_t clips[2] = { File("a.mov", { bFakeStream{} }), File("b.mov", { bFakeStream{} }) };
	bShotAccessor over[2];
	bShotAccessor normal[2];
	for (int32_t i = 0; i < 2; i++) {
		for (bShotAccessor* shot : { &over[i], &normal[i] }) {
			Shot({ kLayerOverlay }, shot);
			bLayerAccessor layer;
			bChannelAccessor channel;
			ASSERT_EQ(shot->FindOverlayLayer(&layer, false), 0);
			ASSERT_EQ(layer.FindChannelA(&channel, false), 0);
			ASSERT_EQ(fModel->SetChannelSource(clips[i], &channel, 6), 0);
		}
	}
	auto* group = new roMemoryDisplayGroup;
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, 32);
	format.SetInt32(kMoHeight, 24);
	format.SetUInt32(kMoColourSpace, '2vuy');
	roMediaBuffer* output = nullptr;
	ASSERT_EQ(group->CreateOutputDevice(nullptr, &format, 0, &output), 0);
	const int32_t roots[2] = { fModel->LayerRootId(kLayerOverlay), fModel->LayerRootId(kLayerNormal) };

	// The index (0 or 1) of the take a root's current copy came from; -1
	// before any.
	auto take_of = [&](int32_t root, const bShotAccessor* shots) {
		const zRecord* record = fTheater->GetRecord(root);
		const zRecord* current = record->Child(record->ChildCount() == 3 ? 1 : 0);
		const int32_t shown = current->AsInt32('besi', 0);
		return shown == shots[0].GetRecordID() ? 0 : shown == shots[1].GetRecordID() ? 1 : -1;
	};
	std::atomic<int64_t> now{ 1000 };
	std::atomic<bool> stop{ false };
	std::atomic<int32_t> passes{ 0 };
	std::atomic<int32_t> takes{ 0 };
	PassCheck check;
	std::thread ticker([&] {
		std::unique_ptr<roRenderProgram> program(fModel->CreateRenderProgram(group, output, 1, 0));
		while (!stop.load()) {
			mo_time_rec time;
			time.media_time = now.fetch_add(5000);
			program->SetRenderParams(time);
			if (program->Build(0, 0) != 0)
				continue;
			// The program's read hold covers the pass; this look is inside it.
			fTheater->LockRead();
			for (int32_t root : roots) {
				const int32_t children = fTheater->GetRecord(root)->ChildCount();
				if (children != 1 && children != 3)
					check.broken++;
			}
			if (take_of(roots[0], over) != take_of(roots[1], normal))
				check.mixed++;
			fTheater->UnlockRead();
			program->Execute();
			passes++;
		}
	});
	std::thread taking([&] {
		for (int32_t i = 0; i < 400 && !stop.load(); i++) {
			bTakeEntry table[kTakeEntryCount];
			table[0] = bTakeEntry{ kLayerOverlay, &over[i % 2], fModel->SmoothTransitionId(), false };
			table[1] = bTakeEntry{ kLayerNormal, &normal[i % 2], fModel->CutTransitionId(), false };
			fModel->Take(now.load(), 20000, table, 0, nullptr);
			takes++;
		}
	});
	const auto limit = std::chrono::steady_clock::now() + 20s;
	while (takes.load() < 400 && std::chrono::steady_clock::now() < limit)
		std::this_thread::yield();
	taking.join();
	// Well past every transition: the passes now remove what is spent.
	now.fetch_add(10 * 1000000);
	const int32_t seen = passes.load();
	while (passes.load() < seen + 3 && std::chrono::steady_clock::now() < limit)
		std::this_thread::yield();
	stop = true;
	ticker.join();

	EXPECT_EQ(takes.load(), 400);
	EXPECT_GE(passes.load(), seen + 3);
	EXPECT_EQ(check.broken, 0);
	EXPECT_EQ(check.mixed, 0);
	for (int32_t root : roots)
		EXPECT_EQ(Children(root), 1);
	fTheater->LockRead();
	EXPECT_EQ(fTheater->Index()->Count(), 0u) << "the spent transitions' index entries go with them";
	fTheater->UnlockRead();
	output->Release();
	group->Release();
}

}  // namespace
