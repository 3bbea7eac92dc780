/*
 * Renders a real icon from end to end, from a described clip to a picture in the cache. The first
 * request for the icon puts the work on a worker thread, a marker job shows when that work is
 * over, and a second request must then find the finished picture. The models share one theater and
 * one scene source, so the order in which the pieces are torn down matters.
 */
#include "bAssetManagerFixture.h"

#include <chrono>
#include <future>
#include <memory>

#include "bSceneAssetSource.h"
#include "bShotModel.h"
#include "clPicture.h"
#include "qoAssetIconService.h"
#include "qoPictureRef.h"
#include "qoWorkerThread.h"
#include "roMemoryDisplayGroup.h"
#include "roTheater.h"
#include "xRef.h"
#include "zTestPaths.h"

namespace {

using namespace std::chrono_literals;

// The service as the application sets it up: the real icon maker over a
// theater snapshot into memory renders a file's icon at the snapshot's
// size into the cache.
class qoIconServiceSetupTest : public bAssetManagerFixture {};

TEST_F(qoIconServiceSetupTest, TheSnapshotMakerRendersIcons)
{
	zRecord quad;
	quad.SetCString(kKeyType, "scene");
	quad.SetInt32(kKeyMediaType, kMediaScene);
	quad.SetCString(kKeyUniqueID, "one_quad");
	int32_t quadID = 0;
	ASSERT_EQ(fManager->AddPrivateAsset(quad, &quadID), 0);
	xRef<roMemoryDisplayGroup> group(new roMemoryDisplayGroup);
	auto scenes = std::make_unique<bSceneAssetSource>(fManager.get(), group.Get());
	auto theater = std::make_unique<roTheater>(0, 1000000);
	auto iconModel = std::make_unique<bShotModel>(fManager.get(), scenes.get(), theater.get());
	auto liveModel = std::make_unique<bShotModel>(fManager.get(), scenes.get(), theater.get());
	qoWorkerThread worker;
	auto service = std::make_unique<qoAssetIconService>();
	const std::string resources = zTestPath("TESSARY_RESOURCES_DIR");
	ASSERT_EQ(service->Setup(group.Get(), iconModel.get(), liveModel.get(), fManager.get(), scenes.get(),
				  { zString((resources + "/A.jpg").c_str()), zString((resources + "/B.jpg").c_str()),
					  zString((resources + "/C.jpg").c_str()) }),
		0);
	service->SetWorkerThread(&worker);

	fFiles->SetStreams("/media/clip.mov", { bFakeStream{} });
	const int32_t clip = Add(Description("file", "/media/clip.mov"));
	qoPictureRef* icon = nullptr;
	// This first request is made for its effect. The picture it hands back may be null or a
	// stand-by one, so it is only released.
	ASSERT_EQ(service->GetIcon(clip, &icon, true), 0);
	if (icon != nullptr)
		icon->Release();
	// The marker is posted after the icon request, so once it has run, the render queued before it
	// has run too.
	std::promise<void> done;
	worker.Post([](void* object, const void*) { static_cast<std::promise<void>*>(object)->set_value(); }, &done,
		nullptr, false);
	ASSERT_EQ(done.get_future().wait_for(30s), std::future_status::ready);
	ASSERT_EQ(service->GetIcon(clip, &icon, true), 0);
	ASSERT_NE(icon, nullptr);
	// The no-icon picture is also a valid answer from the service, so a non-null pointer alone
	// would not prove that the render worked.
	EXPECT_NE(icon, service->NoIconPicture());
	clPicture* picture = icon->Lock();
	EXPECT_EQ(picture->Width(), 180);
	EXPECT_EQ(picture->Height(), 120);
	icon->Unlock();
	icon->Release();
	// The worker stops first so that no job can still reach the service. The service goes before
	// the models it was set up with, and the models go before the theater they point to, which
	// lives until the end of the scope.
	worker.Stop();
	service.reset();
	liveModel.reset();
	iconModel.reset();
}

}  // namespace
