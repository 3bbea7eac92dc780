#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bAssetManagerFixture.h"
#include "roBufferGroup.h"
#include "roRenderer.h"
#include "xRef.h"

namespace {

constexpr auto kAssetMoldDeadline = std::chrono::seconds(20);

zRecord device(const char* unique, const char* url, bool excluded = false)
{
	zRecord description;
	description.SetCString(kKeyType, "capture");
	if (url != nullptr)
		description.SetCString(kKeyUrl, url);
	description.SetCString(kKeyUniqueID, unique);
	description.SetCString(kKeyName, (std::string("Camera ") + unique).c_str());
	if (excluded)
		description.SetBool("excluded", true);
	return description;
}

}  // namespace

class bAssetMoldTest : public bAssetManagerFixture {
protected:
	void SetUp() override
	{
		bAssetManagerFixture::SetUp();
		fManager->SetBufferGroup(fGroup.Get());
	}

	bool Unavailable(int32_t id) { return Asset(id).AsBool(kKeyUnavailable, false); }

	int32_t Polls(int32_t id)
	{
		roRenderer* renderer = nullptr;
		if (fManager->CreateSourceRenderer(id, &renderer, 0, false) != 0)
			return -1;
		xRef<roRenderer> hold(renderer);
		return static_cast<bFakeRenderer*>(renderer)->Polls();
	}

	xRef<roBufferGroup> fGroup{ new roBufferGroup };
};

TEST_F(bAssetMoldTest, AddsEachDescribedDeviceOnce)
{
	fCapture->AddDescription(device("cam1", "/dev/video1"));
	fCapture->AddDescription(device("cam2", "/dev/video2", true));
	fCapture->AddDescription(device("cam3", "/dev/video3"));
	fCapture->AddDescription(device("cam4", nullptr));
	fCapture->Refuse("/dev/video3", -2002);

	zRecord errors;
	fManager->AddMoldAssets(&errors);
	EXPECT_NE(fManager->FindByUniqueId("cam1"), 0);
	EXPECT_EQ(fManager->FindByUniqueId("cam2"), 0) << "excluded";
	EXPECT_EQ(fManager->FindByUniqueId("cam3"), 0) << "failed";
	EXPECT_EQ(fManager->FindByUniqueId("cam4"), 0) << "no url";
	ASSERT_EQ(errors.ChildCount(), 1);
	EXPECT_EQ(errors.Child(0)->AsInt32("error", 0), -2002);
	EXPECT_STREQ(errors.Child(0)->AsCString(kKeyName, ""), "Camera cam3");

	fManager->AddMoldAssets(nullptr);
	EXPECT_EQ(fManager->AssetCount(0), 1) << "a device is added once";
}

TEST_F(bAssetMoldTest, UnpluggedDevicesComeAndGo)
{
	fCapture->AddDescription(device("cam1", "/dev/video1"));
	fCapture->AddDescription(device("cam2", "/dev/video2"));
	fManager->AddMoldAssets(nullptr);
	const int32_t cam1 = fManager->FindByUniqueId("cam1");
	const int32_t cam2 = fManager->FindByUniqueId("cam2");

	std::vector<int32_t> added;
	std::vector<int32_t> changed;
	fCapture->RemoveDescription("cam1");
	fManager->RefreshMoldAssets(&added, &changed);
	EXPECT_TRUE(added.empty());
	EXPECT_EQ(changed, std::vector<int32_t>{ cam1 });
	EXPECT_TRUE(Unavailable(cam1));
	EXPECT_FALSE(Unavailable(cam2));

	changed.clear();
	fManager->RefreshMoldAssets(&added, &changed);
	EXPECT_EQ(changed, std::vector<int32_t>{ cam1 }) << "still missing is reported again";

	changed.clear();
	fCapture->AddDescription(device("cam1", "/dev/video1"));
	fCapture->AddDescription(device("cam5", "/dev/video5"));
	fManager->RefreshMoldAssets(&added, &changed);
	EXPECT_EQ(changed, std::vector<int32_t>{ cam1 });
	EXPECT_FALSE(Unavailable(cam1));
	EXPECT_EQ(fManager->SourceCount(cam1), 1);
	EXPECT_EQ(Polls(cam1), 1) << "the remade renderer was polled with the group";
	ASSERT_EQ(added.size(), 1u);
	EXPECT_EQ(added[0], fManager->FindByUniqueId("cam5"));
	EXPECT_EQ(Polls(added[0]), 1);
	EXPECT_EQ(Polls(cam2), 0) << "a device that stayed is left alone";

	zRecord errors;
	fManager->CollectRendererErrors(&errors);
	EXPECT_EQ(errors.ChildCount(), 0);
}

TEST_F(bAssetMoldTest, RendererErrorsAreCollected)
{
	fCapture->SetStreams("/dev/dv0", { bFakeStream{ 'vido', '2vuy', false, false, -2002 } });
	fCapture->SetStreams("/dev/video1", { bFakeStream{} });
	Add(Description("capture", "/dev/dv0"));
	Add(Description("capture", "/dev/video1"));
	zRecord errors;
	fManager->CollectRendererErrors(&errors);
	ASSERT_EQ(errors.ChildCount(), 1);
	EXPECT_EQ(errors.Child(0)->AsInt32("error", 0), -2002);
	EXPECT_TRUE(errors.Child(0)->ExistsName("described_by")) << "with the renderer's description";

	bAssetManager unattached(&fMolds, nullptr);
	zRecord none;
	unattached.CollectRendererErrors(&none);
	EXPECT_EQ(none.ChildCount(), 0) << "no buffer group, no poll";
}

// A render pass holds the buffer group and waits for the table, while a
// refresh adds a device whose renderer must start within a pass of that
// group. The refresh polls only after it let the table go: both finish.
TEST_F(bAssetMoldTest, RefreshDoesNotWaitForARenderPassUnderTheTableLock)
{
	std::mutex lock;
	std::condition_variable changed;
	bool passHeld = false;
	bool moldInside = false;
	fCapture->SetCreateHook([&] {
		std::unique_lock<std::mutex> hold(lock);
		moldInside = true;
		changed.notify_all();
		changed.wait_for(hold, kAssetMoldDeadline, [&] { return passHeld; });
	});
	fCapture->AddDescription(device("cam9", "/dev/video9"));

	auto pass = std::async(std::launch::async, [&] {
		fGroup->BeginPass();
		{
			std::unique_lock<std::mutex> hold(lock);
			passHeld = true;
			changed.notify_all();
			changed.wait_for(hold, kAssetMoldDeadline, [&] { return moldInside; });
		}
		const int32_t found = fManager->FindByUniqueId("cam9");  // a scene asset, say
		fGroup->EndPass();
		return found;
	});
	auto refresh = std::async(std::launch::async, [&] {
		std::vector<int32_t> added;
		std::vector<int32_t> changedIDs;
		fManager->RefreshMoldAssets(&added, &changedIDs);
		return added;
	});
	if (refresh.wait_for(kAssetMoldDeadline) != std::future_status::ready ||
		pass.wait_for(kAssetMoldDeadline) != std::future_status::ready) {
		ADD_FAILURE() << "the refresh and the render pass wait for each other";
		std::abort();  // the threads cannot be taken back; fail rather than hang
	}
	const std::vector<int32_t> added = refresh.get();
	ASSERT_EQ(added.size(), 1u);
	// The molds run without the table lock, so the pass may read it before
	// the device is filed or after: either way it got the table.
	const int32_t found = pass.get();
	EXPECT_TRUE(found == 0 || found == added[0]) << found;
	EXPECT_EQ(Polls(added[0]), 1);
}

// While the molds make renderers for a refresh (a device plugged back in,
// a new one), another thread reads the table at once: nothing is made
// under the table lock.
TEST_F(bAssetMoldTest, RefreshMakesRenderersWithoutTheTableLock)
{
	fCapture->AddDescription(device("cam1", "/dev/video1"));
	fManager->AddMoldAssets(nullptr);
	const int32_t cam1 = fManager->FindByUniqueId("cam1");
	std::vector<int32_t> added;
	std::vector<int32_t> changed;
	fCapture->RemoveDescription("cam1");
	fManager->RefreshMoldAssets(&added, &changed);
	ASSERT_TRUE(Unavailable(cam1));

	// Only the refreshing thread adds to these. A reader that waits is
	// kept, not joined, so that the refresh can go on and let it in.
	std::vector<bool> readWhileMaking;
	std::vector<std::future<int32_t>> readers;
	fCapture->SetCreateHook([&] {
		readers.push_back(std::async(std::launch::async, [&] { return fManager->FindByUniqueId("cam1"); }));
		readWhileMaking.push_back(readers.back().wait_for(kAssetMoldDeadline / 2) == std::future_status::ready);
	});
	fCapture->AddDescription(device("cam1", "/dev/video1"));
	fCapture->AddDescription(device("cam6", "/dev/video6"));
	added.clear();
	changed.clear();
	fManager->RefreshMoldAssets(&added, &changed);
	fCapture->SetCreateHook(nullptr);
	EXPECT_EQ(readWhileMaking, (std::vector<bool>{ true, true })) << "one renderer for each device";
	EXPECT_EQ(changed, std::vector<int32_t>{ cam1 });
	EXPECT_FALSE(Unavailable(cam1));
	ASSERT_EQ(added.size(), 1u);
	EXPECT_EQ(Polls(added[0]), 1);
	EXPECT_EQ(Polls(cam1), 1);
}
