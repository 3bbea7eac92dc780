#pragma once
#include <atomic>
#include <map>
#include <string>

#include "roSceneCache.h"
#include "soLightWaveScene.h"
#include "soObjectLibrary.h"
#include "soSceneObject.h"
#include "soTextureSet.h"
#include "zErrors.h"
#include "zTestPaths.h"

class soObjectLibrary;
class soTextureSet;

// The document's scene asset source as the tests give it: asset 1 is the
// one-quad scene file, other ids are scene texts the test registers (or,
// with no text, a scene of one empty item list). Scenes share the texture
// set and library given (both may be null for scenes without objects).
class roTestSceneCache : public roSceneCache {
public:
	static constexpr int32_t kQuadID = 1;

	roTestSceneCache(int32_t threshold, soTextureSet* textures, soObjectLibrary* library, roMicroClock clock = nullptr)
		: roSceneCache(threshold, clock), fTextures(textures), fLibrary(library)
	{
	}

	int32_t QuadAssetID() override { return kQuadID; }
	soScene* NewScene() override
	{
		fNewScenes++;
		return new soLightWaveScene(fTextures, fLibrary);
	}
	int32_t Loads() const { return fLoads.load(); }
	int32_t NewScenes() const { return fNewScenes.load(); }
	int32_t fFailWith = 0;  // LoadScene's answer when non-zero
	std::map<int32_t, std::string> fTexts;  // scene files by asset id

protected:
	int32_t LoadScene(int32_t assetId, soScene** out) override
	{
		fLoads++;
		if (fFailWith != 0)
			return fFailWith;
		auto* scene = new soLightWaveScene(fTextures, fLibrary);
		int32_t err = 0;
		if (assetId == kQuadID && fLibrary != nullptr) {
			err = scene->Load(zTestPath("Z_OSK_SCENES", "one_quad.lws").c_str(), kSoOGLLibraryKind);
		} else {
			const auto found = fTexts.find(assetId);
			const std::string text = found != fTexts.end() ? found->second : "LWSC\n3\n\nFirstFrame 1\nLastFrame 60\n";
			err = scene->LoadText(text.data(), text.size(), "empty.lws", kSoOGLLibraryKind);
		}
		if (err != 0) {
			delete scene;
			return err;
		}
		*out = scene;
		return 0;
	}

private:
	soTextureSet* fTextures;
	soObjectLibrary* fLibrary;
	std::atomic<int32_t> fLoads{0};
	std::atomic<int32_t> fNewScenes{0};
};
