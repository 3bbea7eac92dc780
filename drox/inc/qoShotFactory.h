#pragma once
#include <cstdint>
#include <vector>

class bAssetManager;
class bShotModel;
class roEventAccessor;
class roTheater;

// Makes and unmakes shots: each is a shot event in the theater whose 'rsid'
// names its shot asset, and a shot asset whose 'bsid' names the event.
// Stateless.
namespace qoShotFactory {

// A new empty shot and its asset ("special_blank_shot" or "new_shot_name"
// localised). kind 0 records no created-for layer. The result of adding
// the asset.
int32_t NewShot(bAssetManager* assets, bShotModel* model, int32_t* outShotID, int32_t* outAssetID, int32_t kind,
	bool blank, bool isPrivate);
// Removes the shot event named by the asset's 'bsid', then the asset; -1
// when the asset is missing or names no shot.
int32_t DeleteShotAsset(bAssetManager* assets, bShotModel* model, int32_t assetID);
bool IsBlankShotAsset(bAssetManager* assets, int32_t assetID);
// Every channel showing the asset takes it again (its media items follow
// the asset's current sources) and its shot's change counter moves.
void ReloadShotsOfAsset(bShotModel* model, int32_t assetID);

}  // namespace qoShotFactory

// The shot assets of the shots with a channel showing the asset, each once.
void collect_shot_assets_showing(bShotModel* model, int32_t assetID, std::vector<int32_t>* outAssets);
// An empty type-2 event under the parent, attached in lock mode 3.
int32_t new_child_event(roTheater* theater, int32_t parentID, roEventAccessor* accessor);
// a when it is set and later than b, else b.
int64_t LaterTime(int64_t a, int64_t b);
