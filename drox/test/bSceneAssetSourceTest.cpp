#include "bAssetManagerFixture.h"

#include <atomic>

#include "bSceneAssetSource.h"
#include "roBufferGroup.h"
#include "roOGLInterfaces.h"
#include "soObjectLibrary.h"
#include "soScene.h"
#include "xRef.h"

namespace {

// A buffer group that offers a scene library, or answers nothing.
class SceneGroup : public roBufferGroup {
public:
	explicit SceneGroup(bool answers) : fAnswers(answers) {}

	int32_t QueryInterface(const char* name, void** out) override
	{
		if (!fAnswers || std::string(name) != kroXIOskAssets)
			return roBufferGroup::QueryInterface(name, out);
		fLibrary.AddRef();
		*out = static_cast<roXIOskAssets*>(&fLibrary);
		return 0;
	}

private:
	class Library : public roXIOskAssets {
	public:
		int32_t QueryInterface(const char*, void**) override { return -1; }
		int32_t AddRef() override { return ++fCount; }
		int32_t Release() override { return --fCount; }
		soOGLObjectLibrary* GetObjectLibrary() override { return &fObjects; }
		soOGLTextureSet* GetTextureSet() override { return fObjects.GetTextureSet(); }

		soOGLObjectLibrary fObjects{ true };
		std::atomic<int32_t> fCount{ 1 };
	};

	bool fAnswers;
	Library fLibrary;
};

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
	xRef<SceneGroup> group(new SceneGroup(true));
	bSceneAssetSource source(fManager.get(), group.Get());
	EXPECT_EQ(source.QuadAssetID(), 0) << "no such asset yet";
	const int32_t quad = Scene("one_quad", Z_OSK_SCENES "/one_quad.lws");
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
	xRef<SceneGroup> group(new SceneGroup(false));
	bSceneAssetSource source(fManager.get(), group.Get());
	const int32_t quad = Scene("one_quad", Z_OSK_SCENES "/one_quad.lws");
	soScene* scene = nullptr;
	EXPECT_EQ(source.GetScene(quad, &scene), -1);
	EXPECT_EQ(source.NewScene(), nullptr);
	bSceneAssetSource none(fManager.get(), nullptr);
	EXPECT_EQ(none.GetScene(quad, &scene), -1);
}

}  // namespace
