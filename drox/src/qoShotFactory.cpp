#include "qoShotFactory.h"

#include <algorithm>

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

}  // namespace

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
