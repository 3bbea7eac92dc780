/*
 * Loads a scene asset by id into a scene whose objects and textures come from the library that the
 * buffer group exposes. LoadScene asks that library for the kind to load, looks up the asset's
 * resolved path, and fills a scene made by NewScene. The library is queried again on each use and
 * is not kept between calls.
 */
#include "bSceneAssetSource.h"

#include "bAssetManager.h"
#include "bKeys.h"
#include "roBufferGroup.h"
#include "roOGLInterfaces.h"
#include "soLightWaveScene.h"
#include "soObjectLibrary.h"
#include "soScene.h"
#include "soTextureSet.h"
#include "zRecord.h"

namespace {

// The group's scene library, or null when it does not answer.
xRef<roXIOskAssets> scene_library_of(roBufferGroup* group)
{
	roXIOskAssets* assets = nullptr;
	if (group == nullptr || group->QueryInterface(kroXIOskAssets, reinterpret_cast<void**>(&assets)) != 0)
		return xRef<roXIOskAssets>();
	return xRef<roXIOskAssets>(assets);
}

}  // namespace

bSceneAssetSource::bSceneAssetSource(bAssetManager* assets, roBufferGroup* bufferGroup)
	: roSceneCache(kReuseThreshold), fAssets(assets), fBufferGroup(xRef<roBufferGroup>::Retain(bufferGroup))
{
}

bSceneAssetSource::~bSceneAssetSource() = default;

int32_t bSceneAssetSource::QuadAssetID()
{
	// 0 stands for "not known yet", so a lookup that comes back with 0 is tried again on the next
	// call.
	int32_t id = fQuadAssetID.load();
	if (id == 0 && fAssets != nullptr) {
		id = fAssets->FindByUniqueId("one_quad");
		fQuadAssetID.store(id);
	}
	return id;
}

soScene* bSceneAssetSource::NewScene()
{
	const xRef<roXIOskAssets> library = scene_library_of(fBufferGroup.Get());
	if (library.Get() == nullptr)
		return nullptr;
	soOGLObjectLibrary* objects = library.Get()->GetObjectLibrary();
	soOGLTextureSet* textures = library.Get()->GetTextureSet();
	if (objects == nullptr || textures == nullptr)
		return nullptr;
	return soLightWaveScene_New(textures, objects);
}

int32_t bSceneAssetSource::LoadScene(int32_t assetId, soScene** out)
{
	if (out == nullptr || fAssets == nullptr)
		return -1;
	uint32_t kind = 0;
	if (const xRef<roXIOskAssets> library = scene_library_of(fBufferGroup.Get()); library.Get() != nullptr) {
		if (const soOGLObjectLibrary* objects = library.Get()->GetObjectLibrary(); objects != nullptr)
			kind = objects->Kind();
	}
	// The kind stays 0 when the group, its library or the object library is missing, so the load
	// stops before the asset is looked up.
	if (kind == 0)
		return -1;
	zRecord asset;
	if (const int32_t err = fAssets->GetAsset(assetId, &asset); err != 0)
		return err;
	const char* path = asset.AsCString(kKeyResolvedPath, nullptr);
	if (path == nullptr)
		return -1;
	soScene* scene = NewScene();
	if (scene == nullptr)
		return -1;
	if (const int32_t err = scene->Load(path, kind); err != 0) {
		// The scene belongs to this method until Load succeeds; on an error it is deleted here and
		// the caller's pointer keeps its old value.
		delete scene;
		return err;
	}
	*out = scene;
	return 0;
}
