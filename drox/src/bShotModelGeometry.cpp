#include "bSceneAssetSource.h"
#include "bShotModel.h"
#include "roObjectAccessor.h"
#include "soObjectKeys.h"
#include "soSceneTypes.h"

namespace {

// A scene reports where its object sits as a whole transform; the object
// geometry needs only its first eight channels, which are laid out and
// scaled as a placement is (scene units, radians, plain factors).
soObjectPlacement placement_of(const soObjectTransform& transform)
{
	const float* v = transform.value;
	return soObjectPlacement{ v[soObjectTransform::kPositionX], v[soObjectTransform::kPositionY],
		v[soObjectTransform::kPositionZ], v[soObjectTransform::kPitch], v[soObjectTransform::kHeading],
		v[soObjectTransform::kBank], v[soObjectTransform::kScaleX], v[soObjectTransform::kScaleY] };
}

}  // namespace

bool bShotModel::scene_placement(bLayerAccessor* layer, bChannelAccessor* channel, soObjectPlacement* out)
{
	const int32_t sceneID = layer->GetSceneID();
	if (fScenes == nullptr || sceneID == 0)
		return false;
	soObjectTransform transform;
	if (fScenes->FindObject(sceneID, channel->GetChannelID() - 1, &transform) != 0)
		return false;
	*out = placement_of(transform);
	return true;
}

void bShotModel::RefitMedia(int32_t assetID)
{
	if (fScenes == nullptr)
		return;
	bShotAccessor shot;
	for (int32_t s = 0; ShotAt(s, &shot) == 0; s++) {
		bShotChannelIterator walk(&shot);
		for (walk.Start(); walk.fValid; walk.Next()) {
			if (walk.fLayer.GetSceneID() == 0)
				continue;
			const bool matched = walk.fChannel.SourceAsset() == assetID;
			if (assetID != -1 && !matched)
				continue;
			// The object accessor takes no lock of its own; the theater's
			// lock is recursive, so each channel holds it for its change.
			LockWrite();
			refit_channel_locked(&walk.fLayer, &walk.fChannel, matched);
			UnlockWrite();
		}
	}
}

void bShotModel::refit_channel_locked(bLayerAccessor* layer, bChannelAccessor* channel, bool matched)
{
	roObjectAccessor object;
	if (channel->GetObjectAccessor(&object) != 0 || (!matched && !object.GetRespectAspectRatio()))
		return;
	int32_t width = 0;
	int32_t height = 0;
	soObjectPlacement placement;
	if (ChannelMediaSize(channel, &width, &height) && scene_placement(layer, channel, &placement))
		object.ApplyCrop(width, height, AspectRatio(), &placement);
}

int32_t bShotModel::upgrade_geometry(int32_t fileVersion, bool scaleVideo)
{
	int32_t result = 0;
	LockWrite();
	bShotAccessor shot;
	for (int32_t s = 0; ShotAt(s, &shot) == 0; s++) {
		bShotChannelIterator walk(&shot);
		for (walk.Start(); walk.fValid; walk.Next()) {
			roObjectAccessor object;
			int32_t width = 0;
			int32_t height = 0;
			if (!ChannelMediaSize(&walk.fChannel, &width, &height) || walk.fChannel.GetObjectAccessor(&object) != 0)
				continue;
			soObjectPlacement placement;
			const bool placed = scene_placement(&walk.fLayer, &walk.fChannel, &placement);
			// One channel that cannot be placed must not keep the others
			// in their old geometry: its error is reported after the walk.
			const int32_t err
				= object.ConvertLegacyPlacement(fileVersion, width, height, placed ? &placement : nullptr, scaleVideo);
			if (err != 0 && result == 0)
				result = err;
		}
	}
	UnlockWrite();
	return result;
}
