/*
 * Answers the document's questions about its shots, per layer and across layers, and adds, deletes
 * and overlays them. A query fills a fresh asset list, reads it and releases it before returning,
 * so an index holds only until the assets change. The document-wide index runs through the layers
 * in the order of LayerCodes(). Adding and deleting go through qoShotFactory with the live model
 * and mark the document dirty on success.
 */
#include "bAssetList.h"
#include "bAssetManager.h"
#include "bKeys.h"
#include "bShotAccessors.h"
#include "qoDocument.h"
#include "qoPreviewModel.h"
#include "qoShotFactory.h"
#include "roObjectAccessor.h"
#include "zBabel.h"

namespace {

zRecord layer_criteria(uint32_t code)
{
	zRecord criteria;
	criteria.SetInt32(kKeyCreatedForLayer, qoDocument::LayerKindFromCode(code));
	return criteria;
}

// An asset list filled once and released with the holder; a layer's list
// is in the order of the layer's grid.
struct ListHold {
	explicit ListHold(bAssetManager* assets, const zRecord& criteria) : list(assets->NewFilledList(criteria)) {}
	// Both LayerShotCount and LayerShotAt come through here, so a count and an index taken one
	// after the other refer to the same order.
	ListHold(bAssetManager* assets, uint32_t layerCode) : ListHold(assets, layer_criteria(layerCode))
	{
		if (list != nullptr)
			list->Sort(qoDocument::LayerSortKey(layerCode));
	}
	~ListHold()
	{
		if (list != nullptr)
			list->Release();
	}
	ListHold(const ListHold&) = delete;
	ListHold& operator=(const ListHold&) = delete;

	bAssetList* list;
};

constexpr int32_t kPlaceAsSource = 6;
constexpr float kOverlayOpacity = 0.65f;

}  // namespace

int32_t qoDocument::LayerShotCount(uint32_t code)
{
	ListHold hold(AssetManager(), code);
	return hold.list != nullptr ? hold.list->Count() : 0;
}

// Valid indexes run from 0 to LayerShotCount - 1; on failure outID keeps its old value.
int32_t qoDocument::LayerShotAt(int32_t* outID, uint32_t code, int32_t index)
{
	ListHold hold(AssetManager(), code);
	if (outID == nullptr || hold.list == nullptr || index < 0 || index >= hold.list->Count())
		return -1;
	*outID = hold.list->AssetAt(index);
	return 0;
}

int32_t qoDocument::ShotCount()
{
	int32_t count = 0;
	for (int32_t i = 0; i < kLayerCodeCount; ++i)
		count += LayerShotCount(LayerCodes()[i]);
	return count;
}

int32_t qoDocument::ShotAt(int32_t* outID, int32_t index)
{
	if (outID == nullptr || index < 0)
		return -1;
	for (int32_t i = 0; i < kLayerCodeCount; ++i) {
		const int32_t count = LayerShotCount(LayerCodes()[i]);
		if (index < count)
			return LayerShotAt(outID, LayerCodes()[i], index);
		// Turns the document-wide index into one within the next layer: with layers of 3 and 2
		// shots, index 4 becomes 1 in the second layer.
		index -= count;
	}
	return -1;
}

int32_t qoDocument::find_shot(bAssetList* list, const char* name, int32_t matchFlags, int32_t* outID)
{
	if (list == nullptr || name == nullptr || outID == nullptr)
		return -1;
	for (int32_t i = 0; i < list->Count(); i++) {
		zRecord asset;
		const int32_t id = list->AssetAt(i);
		if (AssetManager()->GetAsset(id, &asset) != 0 || asset.AsInt32(kKeyMediaType, 0) != kMediaShot)
			continue;
		// The first match in list order wins, so among shots of equal name the order of the list
		// decides.
		if (zBabel::Compare(asset.AsCString(kKeyName, ""), name, uint32_t(matchFlags)) == 0) {
			*outID = id;
			return 0;
		}
	}
	return -1;
}

int32_t qoDocument::FindLayerShotByName(int32_t* outID, uint32_t code, const char* name, int32_t matchFlags)
{
	ListHold hold(AssetManager(), code);
	return find_shot(hold.list, name, matchFlags, outID);
}

int32_t qoDocument::FindShotByName(int32_t* outID, const char* name, int32_t matchFlags)
{
	// Empty criteria name no layer; find_shot drops the assets that are not shots by their media
	// type.
	ListHold hold(AssetManager(), zRecord());
	return find_shot(hold.list, name, matchFlags, outID);
}

int32_t qoDocument::AddMediaToLayer(uint32_t code, const char* path, int32_t* outID)
{
	int32_t assetID = 0;
	// With derive off, the layer recorded for the shot comes from the code alone, not from the
	// file's tracks.
	const int32_t err = qoShotFactory::NewShotFromFile(AssetManager(), path, LiveModel(), &assetID,
		OneQuadAssetId(), nullptr, LayerKindFromCode(code), false);
	if (err != 0)
		return err;
	SetDirty(true);
	if (outID != nullptr)
		*outID = assetID;
	return 0;
}

int32_t qoDocument::DeleteShotAsset(int32_t assetID)
{
	const int32_t err = qoShotFactory::DeleteShotAsset(AssetManager(), LiveModel(), assetID);
	if (err == 0)
		SetDirty(true);
	return err;
}

void qoDocument::PlacePreviewOverlay(const char* uniqueID)
{
	if (uniqueID == nullptr || *uniqueID == '\0' || fPreviewModel == nullptr)
		return;
	qoPreviewModel* model = fPreviewModel.get();
	// One write hold covers the layer, its placement and its source, so other holders of the lock
	// do not meet a half-placed overlay. An unknown unique id gives asset 0 and changes no
	// channel.
	model->LockWrite();
	bLayerAccessor layer;
	const int32_t assetID = model->TopOverlayLayer(&layer) == 0 ? AssetManager()->FindPrivateByUniqueId(uniqueID) : 0;
	bChannelAccessor channel;
	if (assetID != 0 && layer.SetSceneID(OneQuadAssetId()) == 0 && layer.FindChannelA(&channel, true) == 0) {
		roObjectAccessor object;
		if (channel.GetObjectAccessor(&object) == 0) {
			object.SetPosition(zFloatPoint(-3.3f, 2.1f));
			object.SetUserScale(zFloatPoint(0.1f, 0.1f));
			object.SetOpacity(kOverlayOpacity);
			int32_t width = 0;
			int32_t height = 0;
			if (model->ChannelMediaSize(&channel, &width, &height))
				object.ApplyCrop(width, height, model->AspectRatio(), nullptr);
		}
		model->SetChannelSource(assetID, &channel, kPlaceAsSource);
	}
	model->UnlockWrite();
}
