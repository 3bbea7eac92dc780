#pragma once
#include <cstdint>
#include <vector>

class bAssetManager;
class bChannelAccessor;
class bGuiHooks;
class bShotAccessor;
class bShotModel;
class roEventAccessor;
class roTheater;
class zRecord;

// Makes and unmakes shots: each is a shot event in the theater whose 'rsid'
// names its shot asset, and a shot asset whose 'bsid' names the event.
// Stateless.
namespace qoShotFactory {

// A new empty shot and its asset ("special_blank_shot" or "new_shot_name"
// localised). kind 0 records no created-for layer. The result of adding
// the asset.
int32_t NewShot(bAssetManager* assets, bShotModel* model, int32_t* outShotID, int32_t* outAssetID, int32_t kind,
	bool blank, bool isPrivate);
// A shot for a media file (the file's asset too, unless the document has
// it already): on the audio layer when the file has only audio tracks,
// else on the overlay layer with the scene. The shot asset is named by the
// file's name and gets 'bcly' kind, or with kind 0 and derive the kind its
// tracks suggest. The adding's failure (gui, which may be null, shows the
// alert), or the shot's; after a failure neither the shot nor a file asset
// this call added stays.
int32_t NewShotFromFile(bAssetManager* assets, const char* path, bShotModel* model, int32_t* outAssetID,
	int32_t sceneID, bGuiHooks* gui, int32_t kind, bool derive);
// A shot whose overlay layer (with the scene) shows the remote source on
// channel A, its asset named "rv_shot_name" localised. The new shot's id,
// 0 when nothing was made.
void NewRemoteSourceShot(bAssetManager* assets, bShotModel* model, int32_t* outShotID, int32_t remoteAssetID,
	int32_t sceneID);
// Places a title channel by the title's position letters ('dPos', "bl"
// when it names none) and its "width" and "height", at the user scale and
// keeping the aspect ratio. 0; -1 when the channel has no object geometry
// or the title no position.
int32_t SetDefaultTitlePosition(const zRecord& title, bChannelAccessor* channel, float aspect, float userScale);
// Removes the shot event named by the asset's 'bsid', then the asset; -1
// when the asset is missing or names no shot.
int32_t DeleteShotAsset(bAssetManager* assets, bShotModel* model, int32_t assetID);
// A shot for a live source ('medt' 2, 3 or 4); other assets get nothing
// and 0. Only the model's camera among video captures gets a shot: an
// empty camera id accepts any, "*" makes the first one the camera. An
// audio-and-video device also gets an audio shot. The last result.
int32_t MakeShotForAsset(int32_t assetID, bAssetManager* assets, bShotModel* model, int32_t sceneID);
// MakeShotForAsset for every asset in order, or for the one given (0 for
// all); how many calls answered 0.
int32_t MakeShotsForAssets(bAssetManager* assets, bShotModel* model, int32_t sceneID, int32_t assetID);
bool IsBlankShotAsset(bAssetManager* assets, int32_t assetID);
// Every channel showing the asset takes it again (its media items follow
// the asset's current sources) and its shot's change counter moves.
void ReloadShotsOfAsset(bShotModel* model, int32_t assetID);

}  // namespace qoShotFactory

// A new shot whose layer of the kind has channel A showing the asset (the
// scene on an overlay layer; audio sources only on the audio layer).
int32_t new_shot_with_source(bShotModel* model, int32_t assetID, int32_t sceneID, bShotAccessor* shot, int32_t kind);
// The track totals of the shot's sources into its shot asset.
void update_shot_track_counts(bAssetManager* assets, int32_t shotAssetID, bShotAccessor* shot);
// The shot assets of the shots with a channel showing the asset, each once.
void collect_shot_assets_showing(bShotModel* model, int32_t assetID, std::vector<int32_t>* outAssets);
// An empty type-2 event under the parent, attached in lock mode 3.
int32_t new_child_event(roTheater* theater, int32_t parentID, roEventAccessor* accessor);
// a when it is set and later than b, else b.
int64_t LaterTime(int64_t a, int64_t b);
