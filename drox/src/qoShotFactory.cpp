/*
 * Makes, fills and deletes shots, where a shot is an event in the model paired with an asset in
 * the manager. The two point at each other: the asset holds the event's id under kKeyShotID, and
 * the event holds the asset's id as its source asset. The makers therefore create the event first,
 * then the asset, then write the asset's id back into the event. Track totals and the layer a shot
 * was created for are stored on the shot asset afterwards. The remaining functions walk the
 * model's shots by the asset their channels show.
 */
#include "qoShotFactory.h"

#include <algorithm>
#include <cstring>

#include "bAssetManager.h"
#include "bGuiHooks.h"
#include "bKeys.h"
#include "bModule.h"
#include "bShotModel.h"
#include "clVeilRecord.h"
#include "roObjectAccessor.h"
#include "roTheater.h"
#include "zFSPath.h"
#include "zRecord.h"

namespace {

// The shot's unique id is the base plus a suffix: base "cam1" gives "cam1_shot". A private asset
// goes through AddPrivateAsset, the others into the ordinary list.
int32_t add_shot_asset(bAssetManager* assets, const char* name, const zString& base, int32_t shotID,
	int32_t* outAssetID, bool isPrivate)
{
	zString unique(base);
	unique += "_shot";
	zRecord description;
	description.SetCString(kKeyName, name);
	description.SetCString(kKeyUniqueID, unique.String());
	description.SetCString(kKeyType, "shot");
	description.SetInt32(kKeyMediaType, kMediaShot);
	description.SetInt32(kKeyShotID, shotID);
	return isPrivate ? assets->AddPrivateAsset(description, outAssetID)
					 : assets->AddAsset(description, outAssetID, nullptr, false);
}

// The camera rule: video captures other than the model's camera are refused.
bool accepts_camera(bShotModel* model, const zRecord& asset)
{
	const bool videoCapture = std::strcmp(asset.AsCString("format", ""), "video") == 0
		&& std::strcmp(asset.AsCString(kKeyType, ""), "capture") == 0;
	if (!videoCapture)
		return true;
	const char* unique = asset.AsCString(kKeyUniqueID, "");
	const zString camera = model->CameraUniqueId();
	// An empty camera id sets no limit. The id "*" means the first capture asked about becomes the
	// model's camera, so this test has a side effect, and later captures must match that id
	// exactly.
	if (camera.Length() == 0)
		return true;
	if (std::strcmp(camera.String(), "*") == 0) {
		model->SetCameraUniqueId(unique);
		return true;
	}
	return std::strcmp(camera.String(), unique) == 0;
}

int32_t live_shot(bAssetManager* assets, bShotModel* model, int32_t assetID, const zRecord& description,
	int32_t sceneID, int32_t kind)
{
	bShotAccessor shot;
	int32_t result = new_shot_with_source(model, assetID, sceneID, &shot, kind);
	if (result != 0)
		return result;
	const int32_t type = description.AsInt32(kKeyMediaType, 0);
	// With a camera set in the model, a shot whose media type has one of these bits is called
	// "Camera" in place of the asset's own name.
	const bool camera = !(model->CameraUniqueId().Length() == 0) && (type & (2 | 4)) != 0;
	const zString name = camera ? zString("Camera") : zString(description.AsCString(kKeyName, ""));
	int32_t shotAsset = 0;
	result = add_shot_asset(assets, name.String(), zString(description.AsCString(kKeyUniqueID, "")),
		shot.GetRecordID(), &shotAsset, false);
	shot.SetSourceAsset(shotAsset);
	update_shot_track_counts(assets, shotAsset, &shot);
	zRecord update;
	// Records the normal layer for picture shots even when their channel sits on the overlay
	// layer, as it does for the kinds MakeShotForAsset passes. The key tells which layer's list
	// shows the shot, not where its channel is.
	update.SetInt32(kKeyCreatedForLayer, kind == kLayerAudio ? kLayerAudio : kLayerNormal);
	assets->UpdateAsset(shotAsset, update);
	return result;
}

// The layer a file's shot goes on: audio only for a file of nothing but
// audio tracks.
int32_t layer_for_file(const zRecord& file)
{
	// A single picture track of another sort is enough to rule out the audio layer: two audio
	// tracks and one still image go on the overlay layer.
	const bool onlyAudio = file.AsInt32(kKeyAudioTracks, 0) > 0 && file.AsInt32(kKeyVideoTracks, 0) == 0
		&& file.AsInt32(kKeyVeilTrackCount, 0) == 0 && file.AsInt32(kKeyStillImageTracks, 0) == 0
		&& file.AsInt32(kKeyAlphaTrackCount, 0) == 0;
	return onlyAudio ? kLayerAudio : kLayerOverlay;
}

// The kind a shot asset's track totals suggest; 0 when they suggest none.
int32_t derived_layer(const zRecord& shotAsset)
{
	// The order of the tests decides mixed shots. One alpha and one video track give the overlay
	// layer; one video and two audio tracks give the normal layer.
	if (shotAsset.AsInt32(kKeyAlphaTrackCount, 0) > 0)
		return kLayerOverlay;
	if (shotAsset.AsInt32(kKeyVideoTracks, 0) > 0 || shotAsset.AsInt32(kKeyStillImageTracks, 0) > 0)
		return kLayerNormal;
	if (shotAsset.AsInt32(kKeyAudioTracks, 0) > 0)
		return kLayerAudio;
	return 0;
}

// The alignment bits of a title's position letters.
uint32_t alignment_of(const char* letters)
{
	// Letters add up in any order, so "bl" and "lb" both give bottom and left; other characters
	// are ignored.
	uint32_t bits = 0;
	for (const char* c = letters; *c != 0; c++) {
		switch (*c) {
		case 'l': bits |= roObjectAccessor::kAlignLeft; break;
		case 't': bits |= roObjectAccessor::kAlignTop; break;
		case 'r': bits |= roObjectAccessor::kAlignRight; break;
		case 'b': bits |= roObjectAccessor::kAlignBottom; break;
		default: break;
		}
	}
	return bits;
}

}  // namespace

// On failure the shot may already exist, with the accessor attached to it, if only the layer,
// channel or source step failed. NewShotFromFile uses that to remove the half-made shot.
int32_t new_shot_with_source(bShotModel* model, int32_t assetID, int32_t sceneID, bShotAccessor* shot, int32_t kind)
{
	bLayerAccessor layer;
	bChannelAccessor channel;
	if (model->NewShot(shot, false) != 0 || shot->find_layer(&layer, kind, true) != 0
		|| layer.FindChannelA(&channel, true) != 0)
		return -1;
	// Only the overlay layer takes the scene; for other kinds sceneID is unused.
	if (kind == kLayerOverlay)
		layer.SetSceneID(sceneID);
	return model->SetChannelSource(assetID, &channel, kind == kLayerAudio ? 2 : 6);
}

void update_shot_track_counts(bAssetManager* assets, int32_t shotAssetID, bShotAccessor* shot)
{
	constexpr zVarID kTotals[5] = { kKeyVideoTracks, kKeyAudioTracks, kKeyVeilTrackCount, kKeyStillImageTracks,
		kKeyAlphaTrackCount };
	// Sums are per channel, not per distinct asset: two channels showing the same file with one
	// video track give a total of 2. A channel whose source asset is not found adds nothing.
	int32_t sums[5] = {};
	bShotChannelIterator walk(shot);
	for (walk.Start(); walk.fValid; walk.Next()) {
		zRecord source;
		if (assets->GetAsset(walk.fChannel.SourceAsset(), &source) != 0)
			continue;
		for (int32_t i = 0; i < 5; i++)
			sums[i] += source.AsInt32(kTotals[i], 0);
	}
	zRecord update;
	// Zero totals are written too, so counts from an earlier source do not linger.
	for (int32_t i = 0; i < 5; i++)
		update.SetInt32(kTotals[i], sums[i]);
	assets->UpdateAsset(shotAssetID, update);
}

// Returns 0 also when there is nothing to make, as for a missing asset or one that is not a live
// source.
int32_t qoShotFactory::MakeShotForAsset(int32_t assetID, bAssetManager* assets, bShotModel* model, int32_t sceneID)
{
	zRecord asset;
	if (assets->GetAsset(assetID, &asset) != 0)
		return 0;
	const int32_t type = asset.AsInt32(kKeyMediaType, 0);
	if (type != kMediaLiveVideo && type != kMediaLiveAudio && type != kMediaLiveAudioVideo)
		return 0;
	int32_t result = 0;
	if (accepts_camera(model, asset))
		result = live_shot(assets, model, assetID, asset, sceneID, type == kMediaLiveAudio ? kLayerAudio : kLayerOverlay);
	// A refused camera leaves result at 0, so a source with both sound and picture still gets its
	// audio shot. A failed first shot stops the second.
	if (type == kMediaLiveAudioVideo && result == 0) {
		zRecord audio(asset);
		zString name(asset.AsCString(kKeyName, ""));
		name += " Audio";
		zString unique(asset.AsCString(kKeyUniqueID, ""));
		// Keeps the second shot's unique id apart from the first: for an asset "cap",
		// add_shot_asset makes "cap_shot" of the first and "cap_audio_shot_shot" of this one.
		unique += "_audio_shot";
		audio.SetCString(kKeyName, name.String());
		audio.SetCString(kKeyUniqueID, unique.String());
		result = live_shot(assets, model, assetID, audio, sceneID, kLayerAudio);
	}
	return result;
}

int32_t qoShotFactory::MakeShotsForAssets(bAssetManager* assets, bShotModel* model, int32_t sceneID, int32_t assetID)
{
	// The model stays locked for writing over the whole pass. An assetID of 0 means going through
	// the manager's full list, where MakeShotForAsset passes over what is not a live source, shot
	// assets included.
	model->LockWrite();
	int32_t made = 0;
	if (assetID != 0) {
		zRecord asset;
		if (assets->GetAsset(assetID, &asset) == 0 && MakeShotForAsset(assetID, assets, model, sceneID) == 0)
			made++;
	} else {
		const int32_t all = assets->NewList();
		assets->FillList(all, zRecord());
		for (int32_t i = 0; i < assets->AssetCount(all); i++) {
			if (MakeShotForAsset(assets->AssetIdAt(i, all), assets, model, sceneID) == 0)
				made++;
		}
		assets->DeleteList(all);
	}
	model->UnlockWrite();
	return made;
}

int32_t qoShotFactory::NewShot(bAssetManager* assets, bShotModel* model, int32_t* outShotID, int32_t* outAssetID,
	int32_t kind, bool blank, bool isPrivate)
{
	bShotAccessor shot;
	model->LockWrite();
	const int32_t made = model->NewShot(&shot, false);
	model->UnlockWrite();
	if (made != 0)
		return made;
	if (outShotID != nullptr)
		*outShotID = shot.GetRecordID();
	zString base;
	// There is no source asset to take an id from, so a new one is made as the base.
	make_unique_id(base);
	const zString name = bGuiHooks::Current().Lookup(blank ? "special_blank_shot" : "new_shot_name");
	int32_t assetID = 0;
	const int32_t result = add_shot_asset(assets, name.String(), base, shot.GetRecordID(), &assetID, isPrivate);
	if (outAssetID != nullptr)
		*outAssetID = assetID;
	shot.SetSourceAsset(assetID);
	// A kind of 0 skips this update as a whole, the blank mark with it.
	if (kind != 0) {
		zRecord update;
		update.SetInt32(kKeyCreatedForLayer, kind);
		if (blank)
			update.SetInt32(kKeyBlankShot, 1);
		assets->UpdateAsset(assetID, update);
	}
	return result;
}

int32_t qoShotFactory::NewShotFromFile(bAssetManager* assets, const char* path, bShotModel* model,
	int32_t* outAssetID, int32_t sceneID, bGuiHooks* gui, int32_t kind, bool derive)
{
	if (outAssetID != nullptr)
		*outAssetID = 0;
	if (path == nullptr)
		return -1;
	// A file asset the document had before stays whatever happens here:
	// other shots may show it.
	const bool known = assets->FindByUrl(path) != 0;
	int32_t fileID = 0;
	if (const int32_t err = assets->AddMediaFile(path, gui, &fileID, nullptr); err != 0)
		return err;
	zRecord file;
	assets->GetAsset(fileID, &file);

	bShotAccessor shot;
	int32_t shotAsset = 0;
	model->LockWrite();
	// The file's own tracks choose the layer the channel sits on; the kind argument only affects
	// the layer recorded on the asset further down.
	int32_t result = new_shot_with_source(model, fileID, sceneID, &shot, layer_for_file(file));
	if (result == 0) {
		zString base;
		// A fresh base, not the file's unique id, lets several shots of one file have different
		// ids.
		make_unique_id(base);
		result = add_shot_asset(assets, zFSPath(path).GetLeaf(), base, shot.GetRecordID(), &shotAsset, false);
	}
	if (result == 0)
		shot.SetSourceAsset(shotAsset);
	else if (shot.GetRecordID() != 0)
		model->RemoveShot(shot.GetRecordID());
	model->UnlockWrite();
	if (result != 0) {
		if (!known)
			assets->RemoveAsset(fileID);
		return result;
	}

	// Must come before the totals are read back, because derived_layer judges by the sums written
	// here.
	update_shot_track_counts(assets, shotAsset, &shot);
	zRecord totals;
	assets->GetAsset(shotAsset, &totals);
	// An explicit kind wins over the derived one. With kind 0 and derive on, a file with one video
	// track and no alpha is recorded for the normal layer; with derive off nothing is recorded.
	const int32_t created = kind != 0 ? kind : derive ? derived_layer(totals) : 0;
	if (created != 0) {
		zRecord update;
		update.SetInt32(kKeyCreatedForLayer, created);
		assets->UpdateAsset(shotAsset, update);
	}
	if (outAssetID != nullptr)
		*outAssetID = shotAsset;
	return 0;
}

void qoShotFactory::NewRemoteSourceShot(bAssetManager* assets, bShotModel* model, int32_t* outShotID,
	int32_t remoteAssetID, int32_t sceneID)
{
	if (outShotID != nullptr)
		*outShotID = 0;
	int32_t shotID = 0;
	int32_t shotAsset = 0;
	// The shot is recorded for the normal layer, while the remote source goes on its overlay layer
	// below. If NewShot fails, outShotID stays 0.
	if (NewShot(assets, model, &shotID, &shotAsset, kLayerNormal, false, false) != 0)
		return;
	// NewShot gave the asset the general name for new shots; this replaces it.
	zRecord update;
	update.SetCString(kKeyName, bGuiHooks::Current().Lookup("rv_shot_name").String());
	assets->UpdateAsset(shotAsset, update);
	bShotAccessor shot;
	bLayerAccessor layer;
	bChannelAccessor channel;
	if (model->ShotById(shotID, &shot) == 0 && shot.FindOverlayLayer(&layer, true) == 0
		&& layer.FindChannelA(&channel, true) == 0) {
		layer.SetSceneID(sceneID);
		model->SetChannelSource(remoteAssetID, &channel, 6);
	}
	if (outShotID != nullptr)
		*outShotID = shotID;
}

// Returns -1 without touching the channel when the title has no position letters. Width and height
// come from the title's record and count as 0 if absent.
int32_t qoShotFactory::SetDefaultTitlePosition(const zRecord& title, bChannelAccessor* channel, float aspect,
	float userScale)
{
	zRecord description(title);
	const char* letters = clVeilRecord(description).DefaultPosition("bl");
	if (letters == nullptr || *letters == 0)
		return -1;
	const int32_t width = title.AsInt32("width", 0);
	const int32_t height = title.AsInt32("height", 0);
	roTheater* theater = channel->GetTable();
	// The hold makes scale, position and crop one change to others using the theater. A channel
	// without a theater is handled without a lock.
	if (theater != nullptr)
		theater->LockWrite();
	roObjectAccessor object;
	int32_t result = channel->GetObjectAccessor(&object) == 0 ? 0 : -1;
	if (result == 0) {
		object.SetUserScale(zFloatPoint(userScale, userScale));
		object.SetRespectAspectRatio(true);
		object.SetAlignedPosition(alignment_of(letters), width, height, aspect, nullptr);
		object.ApplyCrop(width, height, aspect, nullptr);
	}
	if (theater != nullptr)
		theater->UnlockWrite();
	return result;
}

int32_t qoShotFactory::DeleteShotAsset(bAssetManager* assets, bShotModel* model, int32_t assetID)
{
	zRecord asset;
	if (assets->GetAsset(assetID, &asset) != 0)
		return -1;
	const int32_t shotID = asset.AsInt32(kKeyShotID, 0);
	// An asset without a shot id is refused, so a plain media file cannot be removed by this way.
	// The event goes first, while the asset that names it still exists.
	if (shotID == 0)
		return -1;
	model->RemoveShot(shotID);
	return assets->RemoveAsset(assetID);
}

bool qoShotFactory::IsBlankShotAsset(bAssetManager* assets, int32_t assetID)
{
	zRecord asset;
	return assets->GetAsset(assetID, &asset) == 0 && asset.AsBool(kKeyBlankShot, false);
}

void qoShotFactory::ReloadShotsOfAsset(bShotModel* model, int32_t assetID)
{
	model->LockWrite();
	bShotAccessor shot;
	for (int32_t s = 0; model->ShotAt(s, &shot) == 0; s++) {
		bool changed = false;
		bShotChannelIterator walk(&shot);
		for (walk.Start(); walk.fValid; walk.Next()) {
			if (walk.fChannel.SourceAsset() != assetID)
				continue;
			model->SetChannelSource(assetID, &walk.fChannel, 6);
			changed = true;
		}
		// Raised once for each shot, however many of its channels show the asset.
		if (changed)
			model->BumpChangeCount(shot.GetRecordID(), nullptr);
	}
	model->UnlockWrite();
}

// Appends to outAssets and keeps what it already holds, adding no id twice. Takes no lock itself,
// so a caller that needs a steady shot list holds the model's lock around it.
void collect_shot_assets_showing(bShotModel* model, int32_t assetID, std::vector<int32_t>* outAssets)
{
	bShotAccessor shot;
	for (int32_t s = 0; model->ShotAt(s, &shot) == 0; s++) {
		bShotChannelIterator walk(&shot);
		for (walk.Start(); walk.fValid; walk.Next()) {
			if (walk.fChannel.SourceAsset() != assetID)
				continue;
			const int32_t shotAsset = shot.SourceAsset();
			if (std::find(outAssets->begin(), outAssets->end(), shotAsset) == outAssets->end())
				outAssets->push_back(shotAsset);
			// One matching channel settles the shot, so the rest need no look.
			break;
		}
	}
}

int32_t new_child_event(roTheater* theater, int32_t parentID, roEventAccessor* accessor)
{
	theater->LockWrite();
	int32_t id = 0;
	theater->AddEvent(roTheater::kTypeShot, parentID, &id, 0, 0, 0);
	theater->UnlockWrite();
	if (id == 0)
		return -1;
	// Attached after the unlock, since the accessor is set to take the lock for each call.
	accessor->Attach(id, theater, roEventAccessor::kLockPerCall, nullptr);
	return 0;
}

// A zero in a is treated as no time and gives b, even a negative b: (0, -5) gives -5, while (7, 5)
// gives 7.
int64_t LaterTime(int64_t a, int64_t b) { return a != 0 && a > b ? a : b; }
