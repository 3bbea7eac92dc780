/*
 * Drives the icon service with a real worker thread but with time and painting under the tests'
 * control: gNow replaces the clock and FakeMaker fills each icon with one colour computed from the
 * asset id. A request posts a build to the worker, so a test calls Drain before it looks at the
 * result. Changes made to an asset reach the service through the observer handler only when Pump
 * runs. Each icon handed out is a counted handle that the test must release. The last test works
 * on the picture cache and its handles alone, without the service.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bShotModel.h"
#include "clPicture.h"
#include "qoAssetIconMaker.h"
#include "qoAssetIconService.h"
#include "qoPictureCache.h"
#include "qoPictureRef.h"
#include "qoWorkerThread.h"
#include "roTheater.h"
#include "zObserverHandler.h"
#include "zRecord.h"

namespace {

using namespace std::chrono_literals;

// Microseconds, starting at one second. It is atomic because several threads are running while a
// test moves it forward.
std::atomic<int64_t> gNow{ 1000000 };
int64_t test_clock() { return gNow.load(); }

// Paints each asset in a colour of its own, or reports a source not
// ready for the assets told so.
class FakeMaker : public qoAssetIconMaker {
public:
	using qoAssetIconMaker::qoAssetIconMaker;

	// The product wraps at 32 bits and its low 24 bits become the colour, with alpha always full.
	// Asset 1 gives 0xFF3779B1. The multiplier is odd, so ids that differ in their low 24 bits get
	// different colours.
	static uint32_t ColourOf(int32_t assetID) { return 0xFF000000u | (uint32_t(assetID) * 2654435761u & 0xFFFFFFu); }

	void SetNotReady(int32_t assetID, bool notReady)
	{
		// The test thread changes the set while the worker may be inside render, so both take the
		// lock.
		std::lock_guard<std::mutex> hold(fLock);
		if (notReady)
			fNotReady.insert(assetID);
		else
			fNotReady.erase(assetID);
	}
	int32_t Renders() const { return fRenders.load(); }

protected:
	int32_t render(int32_t assetID, const zRecord&, clPicture* picture) override
	{
		// Counted before the readiness check, so an attempt that ends in kErrNotReady counts as a
		// render too. The flow tests rely on this.
		fRenders++;
		{
			// Held for the lookup only; the painting below needs nothing that it guards.
			std::lock_guard<std::mutex> hold(fLock);
			if (fNotReady.count(assetID) != 0)
				return kErrNotReady;
		}
		uint32_t* pixels = nullptr;
		uint32_t rowBytes = 0;
		if (picture->LockPixels(&pixels, &rowBytes) != 0)
			return -1;
		// Rows are rowBytes apart, which may be more than the width, and the index counts 4-byte
		// pixels. With 720 bytes a row, pixel (5, 2) is at 1440 / 4 + 5 = 365.
		for (int32_t y = 0; y < picture->Height(); y++) {
			for (int32_t x = 0; x < picture->Width(); x++)
				pixels[size_t(y) * rowBytes / 4 + size_t(x)] = ColourOf(assetID);
		}
		picture->UnlockPixels();
		return kKindPicture;
	}

private:
	std::mutex fLock;
	std::set<int32_t> fNotReady;  // guarded by fLock
	std::atomic<int32_t> fRenders{ 0 };
};

// Reads one pixel under the handle's lock and leaves the caller's reference alone. It returns 0
// when the pixels can't be locked, which no test colour equals because they all have full alpha.
uint32_t pixel(qoPictureRef* handle, int32_t x, int32_t y)
{
	clPicture* picture = handle->Lock();
	uint32_t* pixels = nullptr;
	uint32_t rowBytes = 0;
	uint32_t value = 0;
	if (picture->LockPixels(&pixels, &rowBytes) == 0) {
		value = pixels[size_t(y) * rowBytes / 4 + size_t(x)];
		picture->UnlockPixels();
	}
	handle->Unlock();
	return value;
}

class qoAssetIconServiceTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The clock is a global, so an earlier test may have left it advanced.
		gNow = 1000000;
		fAssets = std::make_unique<bAssetManager>(nullptr, &fHandler);
		fTheater = std::make_unique<roTheater>(0, 1000000);
		fModel = std::make_unique<bShotModel>(fAssets.get(), nullptr, fTheater.get());
		fService = std::make_unique<qoAssetIconService>();
		fService->SetClock(test_clock);
		ASSERT_EQ(fService->Setup(fAssets.get(), fModel.get(), fModel.get(), {}), 0);
		// Made after Setup because it takes the cache and the two fixed pictures from the service.
		auto maker = std::make_unique<FakeMaker>(fAssets.get(), fModel.get(), fService->Cache(),
			fService->AudioPicture(), fService->NoIconPicture());
		// The plain pointer is taken before the move and is good for as long as the service keeps
		// the maker.
		fMaker = maker.get();
		fService->SetIconMaker(std::move(maker));
		fService->SetWorkerThread(&fWorker);
		fHandler.AddObserver(fService.get());
	}
	void TearDown() override
	{
		// The worker stops first so that no job can still be using the service or the assets when
		// they are destroyed. The rest goes in the reverse order of its creation, as each object
		// was given pointers to earlier ones.
		fWorker.Stop();
		fHandler.RemoveObserver(fService->ObserverID());
		fService.reset();
		fModel.reset();
		fTheater.reset();
		fAssets.reset();
	}

	// An asset of the media type with the track counts.
	int32_t Asset(int32_t mediaType, int32_t video = 1, int32_t audio = 0)
	{
		zRecord description;
		description.SetCString(kKeyType, "shot");
		description.SetInt32(kKeyMediaType, kMediaShot);
		int32_t id = 0;
		EXPECT_EQ(fAssets->AddAsset(description, &id, nullptr, false), 0);
		// A second step, because the unique id contains the asset id, which is known only after
		// AddAsset. It also replaces the shot media type with the wanted one.
		zRecord update;
		update.SetCString(kKeyUniqueID, ("asset" + std::to_string(id)).c_str());
		update.SetInt32(kKeyMediaType, mediaType);
		update.SetInt32(kKeyVideoTracks, video);
		update.SetInt32(kKeyAudioTracks, audio);
		EXPECT_EQ(fAssets->UpdateAsset(id, update), 0);
		return id;
	}

	// Every job posted so far has run.
	bool Drain()
	{
		// Posts a last job that fulfils a promise and waits for it, which works because the worker
		// runs jobs in the order posted. The result is false if that takes longer than ten
		// seconds.
		std::promise<void> done;
		fWorker.Post([](void* object, const void*) { static_cast<std::promise<void>*>(object)->set_value(); },
			&done, nullptr, false);
		return done.get_future().wait_for(10s) == std::future_status::ready;
	}
	void Pump()
	{
		// A result other than 0 ends the loop, when no message was left to deliver.
		while (fHandler.ObserveOneMessage() == 0) {
		}
	}
	// Returns null while no picture has been built. Otherwise the reference belongs to the caller,
	// who must release it.
	qoPictureRef* Icon(int32_t assetID)
	{
		qoPictureRef* icon = nullptr;
		EXPECT_EQ(fService->GetIcon(assetID, &icon, true), 0);
		return icon;
	}

	zObserverHandler fHandler{ "main" };
	std::unique_ptr<bAssetManager> fAssets;
	std::unique_ptr<roTheater> fTheater;
	std::unique_ptr<bShotModel> fModel;
	std::unique_ptr<qoAssetIconService> fService;
	FakeMaker* fMaker = nullptr;  // held by the service
	qoWorkerThread fWorker;
};

TEST_F(qoAssetIconServiceTest, QuickRequestsBuildOnceAndSoundIsAnsweredAtOnce)
{
	const int32_t movie = Asset(kMediaFile);
	std::promise<void> gate;
	std::shared_future<void> opened = gate.get_future().share();
	// Holds the worker so that both requests below arrive before the first build can start.
	// Without it the second call might already get a picture, or the two might not overlap.
	fWorker.Post([](void* object, const void*) { static_cast<std::shared_future<void>*>(object)->wait(); }, &opened,
		nullptr, false);
	EXPECT_EQ(Icon(movie), nullptr);
	EXPECT_EQ(Icon(movie), nullptr);
	gate.set_value();
	ASSERT_TRUE(Drain());
	EXPECT_EQ(fMaker->Renders(), 1);
	qoPictureRef* icon = Icon(movie);
	ASSERT_NE(icon, nullptr);
	EXPECT_EQ(icon->Picture()->Width(), 180);
	EXPECT_EQ(pixel(icon, 5, 5), FakeMaker::ColourOf(movie));
	icon->Release();

	// No video track and one audio track make it a sound, which gets the fixed audio picture
	// without waiting for the worker.
	const int32_t song = Asset(kMediaFile, 0, 1);
	qoPictureRef* sound = Icon(song);
	EXPECT_EQ(sound, fService->AudioPicture());
	sound->Release();
	ASSERT_TRUE(Drain());
	EXPECT_EQ(fMaker->Renders(), 1) << "no build for a sound";
	// An id that no asset has is refused at once.
	EXPECT_EQ(fService->RequestIcon(987654), -1);
}

// A sheet of 24 opaque cells, each of one colour: frame n's colour.
uint32_t cell_colour(int32_t n) { return 0xFF000000u | uint32_t(0x10 + n) << 16 | uint32_t(0x80 + n); }

TEST_F(qoAssetIconServiceTest, APendingAssetShowsTheBusyCellForFifteenSeconds)
{
	// Six columns and four rows of 32 x 32 cells. Pixel (70, 40) is in row 1, column 2, so it gets
	// the colour of cell 1 * 6 + 2 = 8.
	std::vector<uint32_t> sheet(192 * 128);
	for (int32_t y = 0; y < 128; y++) {
		for (int32_t x = 0; x < 192; x++)
			sheet[size_t(y) * 192 + size_t(x)] = cell_colour((y / 32) * 6 + x / 32);
	}
	fService->SetBusySheet(sheet.data(), 192 * 4);
	const int32_t camera = Asset(kMediaLiveVideo);
	ASSERT_EQ(fService->RequestIcon(camera), 0);
	ASSERT_TRUE(Drain());
	// The first build has succeeded, so the failing second one leaves an older picture over which
	// the busy cell can be drawn.
	fMaker->SetNotReady(camera, true);
	ASSERT_EQ(fService->RequestIcon(camera), 0);
	ASSERT_TRUE(Drain());
	ASSERT_TRUE(fService->IsPending(camera));

	// Thirty steps go past the 24 cells, so steps 24 to 29 must show cells 0 to 5 again.
	for (int32_t step = 0; step < 30; step++) {
		SCOPED_TRACE(step);
		qoPictureRef* icon = Icon(camera);
		ASSERT_NE(icon, nullptr);
		const int32_t frame = fService->TickCount() % 24;
		// The cell covers (74, 44) to (105, 75) of the 180 x 120 icon.
		EXPECT_EQ(pixel(icon, 74, 44), cell_colour(frame));
		EXPECT_EQ(pixel(icon, 105, 75), cell_colour(frame));
		// The cell is centred: (180 - 32) / 2 = 74 and (120 - 32) / 2 = 44. One pixel outside it
		// the camera's own picture must still show.
		EXPECT_EQ(pixel(icon, 73, 44), FakeMaker::ColourOf(camera));
		EXPECT_EQ(pixel(icon, 106, 75), FakeMaker::ColourOf(camera));
		icon->Release();
		// 40000 is more than a thirtieth of a second (33333), so this tick counts. The 20000 added
		// later is measured from that step and is too little.
		gNow += 40000;
		fService->Tick();
		EXPECT_EQ(fService->TickCount(), step + 1);
		gNow += 20000;
		fService->Tick();  // within a thirtieth of the last step: none
		EXPECT_EQ(fService->TickCount(), step + 1);
	}
	// The loop has used only 30 * 60000 microseconds, 1.8 seconds, so the mark was still due until
	// this jump.
	gNow += qoAssetIconService::kPendingMicros;
	fService->Tick();
	EXPECT_FALSE(fService->IsPending(camera));
	qoPictureRef* icon = Icon(camera);
	EXPECT_EQ(pixel(icon, 90, 60), FakeMaker::ColourOf(camera)) << "the busy mark is gone";
	icon->Release();
}

TEST_F(qoAssetIconServiceTest, DataFlowChangesRebuildAsTheValuesSay)
{
	const int32_t camera = Asset(kMediaLiveVideo);
	bShotAccessor shot;
	ASSERT_EQ(fModel->NewShot(&shot, false), 0);
	const int32_t shotAsset = Asset(kMediaShot);
	// Ties the shot to its own asset. With the camera as source of channel A, a change of the
	// camera then concerns two icons.
	shot.SetSourceAsset(shotAsset);
	bLayerAccessor layer;
	bChannelAccessor channel;
	ASSERT_EQ(shot.FindOverlayLayer(&layer, true), 0);
	ASSERT_EQ(layer.FindChannelA(&channel, true), 0);
	channel.SetSourceAsset(camera);

	// Returns how many renders one change causes. The change must be pumped to the service before
	// Drain, and the count read after it, or the builds would be missed.
	auto flow = [&](int32_t value) {
		const int32_t before = fMaker->Renders();
		fAssets->SetDataFlowBits(camera, 0xF, value);
		Pump();
		EXPECT_TRUE(Drain());
		return fMaker->Renders() - before;
	};
	EXPECT_EQ(flow(1), 0) << "1 without 0 before";
	EXPECT_EQ(flow(0), 2) << "the camera and its shot";
	fMaker->SetNotReady(camera, true);
	ASSERT_EQ(fService->RequestIcon(camera), 0);
	ASSERT_TRUE(Drain());
	// The same request leaves the camera pending further down, after flow values 4 and 0, so the
	// outcome depends on the values reported before.
	EXPECT_FALSE(fService->IsPending(camera)) << "a waiting camera only stops waiting";
	EXPECT_EQ(flow(4), 0);
	EXPECT_EQ(flow(0), 2);
	ASSERT_EQ(fService->RequestIcon(camera), 0);
	ASSERT_TRUE(Drain());
	EXPECT_TRUE(fService->IsPending(camera));
	EXPECT_EQ(flow(1), 2);
	EXPECT_TRUE(fService->IsPending(camera));
	// Stopped, it loses the busy mark and is rebuilt (from its last
	// picture now).
	fMaker->SetNotReady(camera, false);
	EXPECT_EQ(flow(0), 2);
	EXPECT_FALSE(fService->IsPending(camera));
}

// The worker renders while the main thread asks for icons and pumps flow
// changes that a camera thread reports, and a window thread reads the
// pixels of the handles it was given under their locks.
TEST_F(qoAssetIconServiceTest, IconsAreRenderedWhileWindowsReadThem)
{
	const int32_t assets[3] = { Asset(kMediaFile), Asset(kMediaLiveVideo), Asset(kMediaFile) };
	std::mutex handed;
	std::vector<qoPictureRef*> forWindow;  // guarded by handed
	std::atomic<bool> stop{ false };
	std::atomic<int32_t> reads{ 0 };
	// Takes handles from the back of the list and owns each one it takes, so it releases it after
	// reading. The list's lock is dropped before the pixels are read, which keeps the main thread
	// free to add more.
	std::thread window([&] {
		while (!stop.load()) {
			qoPictureRef* icon = nullptr;
			{
				std::lock_guard<std::mutex> hold(handed);
				if (!forWindow.empty()) {
					icon = forWindow.back();
					forWindow.pop_back();
				}
			}
			if (icon == nullptr) {
				std::this_thread::yield();
				continue;
			}
			const uint32_t value = pixel(icon, 90, 60);
			if (value != 0)
				reads++;
			icon->Release();
		}
	});
	// Switches the flow value between 0 and 1 from a thread of its own; the service hears of it
	// when the main thread takes messages.
	std::thread camera([&] {
		for (int32_t i = 0; i < 200 && !stop.load(); i++)
			fAssets->SetDataFlowBits(assets[1], 0xF, i % 2);
	});
	// Bounds both the loop and the later wait for a read, so a slow machine ends in a failed check
	// instead of a hang.
	const auto limit = std::chrono::steady_clock::now() + 20s;
	for (int32_t i = 0; i < 2000 && std::chrono::steady_clock::now() < limit; i++) {
		const int32_t asset = assets[i % 3];
		// Seven and three share no factor, so the forced rebuilds reach all three assets: i = 0, 7
		// and 14 give assets 0, 1 and 2.
		if (i % 7 == 0)
			fService->RequestIcon(asset);
		if (qoPictureRef* icon = Icon(asset); icon != nullptr) {
			std::lock_guard<std::mutex> hold(handed);
			forWindow.push_back(icon);
		}
		fHandler.ObserveOneMessage();
		gNow += 5000;
		fService->Tick();
	}
	// Joined before the last Pump, so no new change can arrive after it.
	camera.join();
	Pump();
	ASSERT_TRUE(Drain());
	// Built by now: the window reads each once more.
	for (int32_t asset : assets) {
		if (qoPictureRef* icon = Icon(asset); icon != nullptr) {
			std::lock_guard<std::mutex> hold(handed);
			forWindow.push_back(icon);
		}
	}
	while (reads.load() == 0 && std::chrono::steady_clock::now() < limit)
		std::this_thread::yield();
	stop = true;
	window.join();
	// The window thread has ended, so the handles it never took are released here without the
	// lock.
	for (qoPictureRef* icon : forWindow)
		icon->Release();
	EXPECT_GT(reads.load(), 0);
	// Three assets need three builds, so a higher count shows that some were rebuilt while being
	// read.
	EXPECT_GT(fMaker->Renders(), 3);
}

TEST(qoPictureCache, TheFirstPictureOfAnIdStays)
{
	qoPictureCache cache;
	auto* first = new clPicture;
	ASSERT_EQ(first->Create(4, 4, 0, nullptr), 0);
	qoPictureRef* kept = nullptr;
	cache.Add(first, "clip", &kept);
	ASSERT_NE(kept, nullptr);
	auto* second = new clPicture;
	ASSERT_EQ(second->Create(8, 8, 0, nullptr), 0);
	qoPictureRef* other = nullptr;
	// The id is taken, so no handle comes back and the first picture stays in place.
	cache.Add(second, "clip", &other);
	EXPECT_EQ(other, nullptr);
	qoPictureRef* found = nullptr;
	ASSERT_EQ(cache.Find("clip", &found), 0);
	EXPECT_EQ(found->Picture(), first);
	found->Release();
	EXPECT_EQ(cache.Find(nullptr, &found), -1);
	EXPECT_EQ(cache.Remove("clip"), 0);
	EXPECT_EQ(cache.Remove("clip"), -1);
	EXPECT_EQ(cache.Find("clip", &found), -1);
	EXPECT_EQ(kept->Picture()->Width(), 4) << "a holder keeps the picture after the cache let go";
	kept->Release();

	clPicture fixed;
	ASSERT_EQ(fixed.Create(2, 2, 0, nullptr), 0);
	// A new handle counts 1 and Retain makes it 2, so the two releases return 1 and 0. As the
	// picture is on the stack, MarkNotOwner must come before the last release, or the handle would
	// delete it.
	auto* handle = new qoPictureRef(&fixed);
	handle->MarkNotOwner();
	handle->Retain();
	EXPECT_EQ(handle->Release(), 1);
	EXPECT_EQ(handle->Release(), 0);
	EXPECT_EQ(fixed.Width(), 2) << "a fixed picture survives its last handle";
}

}  // namespace
