#include "bAssetManagerFixture.h"

#include "bSceneAssetSource.h"
#include "bSceneGroupFake.h"
#include "roBufferGroup.h"
#include "soScene.h"
#include "xRef.h"
#include "zTestPaths.h"

namespace {

class bSceneAssetSourceTest : public bAssetManagerFixture {
protected:
	int32_t Scene(const char* unique, const char* path)
	{
		zRecord description;
		description.SetCString(kKeyType, "scene");
		description.SetCString(kKeyUniqueID, unique);
		description.SetInt32(kKeyMediaType, kMediaScene);
		if (path != nullptr)
			description.SetCString(kKeyResolvedPath, path);
		return Add(description, true);
	}
};

TEST_F(bSceneAssetSourceTest, TheOneQuadSceneLoadsThroughItsAsset)
{
	xRef<bFakeSceneGroup> group(new bFakeSceneGroup(true));
	bSceneAssetSource source(fManager.get(), group.Get());
	EXPECT_EQ(source.QuadAssetID(), 0) << "no such asset yet";
	const int32_t quad = Scene("one_quad", zTestPath("Z_OSK_SCENES", "one_quad.lws").c_str());
	EXPECT_EQ(source.QuadAssetID(), quad);

	soScene* scene = nullptr;
	ASSERT_EQ(source.GetScene(source.QuadAssetID(), &scene), 0);
	ASSERT_NE(scene, nullptr);
	EXPECT_EQ(source.ReleaseScene(quad), 0);

	const int32_t unfound = Scene("lost", nullptr);
	EXPECT_EQ(source.GetScene(unfound, &scene), -1);
	EXPECT_NE(source.GetScene(Scene("broken", "/nonexistent/scene.lws"), &scene), 0);

	// The id found first stays, even once its asset is gone.
	EXPECT_EQ(fManager->RemoveAsset(quad), 0);
	EXPECT_EQ(source.QuadAssetID(), quad);
}

TEST_F(bSceneAssetSourceTest, AGroupWithoutSceneLibraryLoadsNothing)
{
	xRef<bFakeSceneGroup> group(new bFakeSceneGroup(false));
	bSceneAssetSource source(fManager.get(), group.Get());
	const int32_t quad = Scene("one_quad", zTestPath("Z_OSK_SCENES", "one_quad.lws").c_str());
	soScene* scene = nullptr;
	EXPECT_EQ(source.GetScene(quad, &scene), -1);
	EXPECT_EQ(source.NewScene(), nullptr);
	bSceneAssetSource none(fManager.get(), nullptr);
	EXPECT_EQ(none.GetScene(quad, &scene), -1);
}

}  // namespace
