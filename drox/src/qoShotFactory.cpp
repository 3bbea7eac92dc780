#include "qoShotFactory.h"

#include <algorithm>
#include <cstring>

#include "bAssetManager.h"
#include "bGuiHooks.h"
#include "bKeys.h"
#include "bModule.h"
#include "bShotModel.h"
#include "roTheater.h"
#include "zRecord.h"

namespace {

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
	const bool camera = !(model->CameraUniqueId().Length() == 0) && (type & (2 | 4)) != 0;
	const zString name = camera ? zString("Camera") : zString(description.AsCString(kKeyName, ""));
	int32_t shotAsset = 0;
	result = add_shot_asset(assets, name.String(), zString(description.AsCString(kKeyUniqueID, "")),
		shot.GetRecordID(), &shotAsset, false);
	shot.SetSourceAsset(shotAsset);
	update_shot_track_counts(assets, shotAsset, &shot);
	zRecord update;
	update.SetInt32(kKeyCreatedForLayer, kind == kLayerAudio ? kLayerAudio : kLayerNormal);
	assets->UpdateAsset(shotAsset, update);
	return result;
}

}  // namespace

int32_t new_shot_with_source(bShotModel* model, int32_t assetID, int32_t sceneID, bShotAccessor* shot, int32_t kind)
{
	bLayerAccessor layer;
	bChannelAccessor channel;
	if (model->NewShot(shot, false) != 0 || shot->find_layer(&layer, kind, true) != 0
		|| layer.FindChannelA(&channel, true) != 0)
		return -1;
	if (kind == kLayerOverlay)
		layer.SetSceneID(sceneID);
	return model->SetChannelSource(assetID, &channel, kind == kLayerAudio ? 2 : 6);
}

void update_shot_track_counts(bAssetManager* assets, int32_t shotAssetID, bShotAccessor* shot)
{
	constexpr zVarID kTotals[5] = { kKeyVideoTracks, kKeyAudioTracks, kKeyVeilTrackCount, kKeyStillImageTracks,
		kKeyAlphaTrackCount };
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
	for (int32_t i = 0; i < 5; i++)
		update.SetInt32(kTotals[i], sums[i]);
	assets->UpdateAsset(shotAssetID, update);
}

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
	if (type == kMediaLiveAudioVideo && result == 0) {
		zRecord audio(asset);
		zString name(asset.AsCString(kKeyName, ""));
		name += " Audio";
		zString unique(asset.AsCString(kKeyUniqueID, ""));
		unique += "_audio_shot";
		audio.SetCString(kKeyName, name.String());
		audio.SetCString(kKeyUniqueID, unique.String());
		result = live_shot(assets, model, assetID, audio, sceneID, kLayerAudio);
	}
	return result;
}

int32_t qoShotFactory::MakeShotsForAssets(bAssetManager* assets, bShotModel* model, int32_t sceneID, int32_t assetID)
{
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
	make_unique_id(base);
	const zString name = bGuiHooks::Current().Lookup(blank ? "special_blank_shot" : "new_shot_name");
	int32_t assetID = 0;
	const int32_t result = add_shot_asset(assets, name.String(), base, shot.GetRecordID(), &assetID, isPrivate);
	if (outAssetID != nullptr)
		*outAssetID = assetID;
	shot.SetSourceAsset(assetID);
	if (kind != 0) {
		zRecord update;
		update.SetInt32(kKeyCreatedForLayer, kind);
		if (blank)
			update.SetInt32(kKeyBlankShot, 1);
		assets->UpdateAsset(assetID, update);
	}
	return result;
}

int32_t qoShotFactory::DeleteShotAsset(bAssetManager* assets, bShotModel* model, int32_t assetID)
{
	zRecord asset;
	if (assets->GetAsset(assetID, &asset) != 0)
		return -1;
	const int32_t shotID = asset.AsInt32(kKeyShotID, 0);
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
		if (changed)
			model->BumpChangeCount(shot.GetRecordID(), nullptr);
	}
	model->UnlockWrite();
}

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
	accessor->Attach(id, theater, roEventAccessor::kLockPerCall, nullptr);
	return 0;
}

int64_t LaterTime(int64_t a, int64_t b) { return a != 0 && a > b ? a : b; }
