/*
 * Arranges the overlay and underlay pictures of a shot for a named layout, and can undo or swap
 * the arrangement. Apply is the common path: it records the layout's name in the shot, puts each
 * picture back to full frame and lets the layout's Arrange methods place it. current_layout_name
 * reads that recorded name and remove_picture_in_picture deletes it. Changes to a shot are made
 * under the model's write lock.
 */
#include "qoShotLayout.h"

#include "bAssetManager.h"
#include "bKeys.h"
#include "bShotModel.h"
#include "qoActions.h"
#include "qoAssetIconService.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoSettingsStore.h"
#include "roObjectAccessor.h"
#include "zRecord.h"

namespace {

constexpr uint32_t kBottomLeft = roObjectAccessor::kAlignBottom | roObjectAccessor::kAlignLeft;
constexpr int32_t kPlaceVideo = 4;
constexpr zVarID kLayoutCandidateAsset = 'asID';
constexpr const char* kLayoutPipCriteria = "glimova_available_for_pip";

void move_by(roObjectAccessor& object, float dx, float dy)
{
	const zFloatPoint at = object.GetPosition();
	// Adds to the position already there, so it belongs after a call that sets the position. From
	// (-0.3, -0.3), a step of 0.05 each way gives (-0.25, -0.25).
	object.SetPosition(zFloatPoint(at.x + dx, at.y + dy));
}

void turn_by(roObjectAccessor& object, float dx, float dy)
{
	const zFloatPoint at = object.GetRotation();
	object.SetRotation(zFloatPoint(at.x + dx, at.y + dy));
}

struct Medium {
	int32_t width = 0;
	int32_t height = 0;
	float aspect = bShotModel::kDefaultAspect;
};

Medium medium_of(bShotModel* model, bChannelAccessor* channel)
{
	Medium medium;
	model->ChannelMediaSize(channel, &medium.width, &medium.height);
	// The aspect is the model's, not that of the medium in the channel; only width and height
	// describe the medium.
	medium.aspect = model->AspectRatio();
	return medium;
}

// The object back at full frame: no user scale, turn, position or offset,
// then fitted to its medium and crop.
void reset_object(roObjectAccessor& object, const Medium& medium)
{
	// Gives the relative helpers a known start. Without it, applying the side-by-side layout twice
	// would turn the overlay from 0.5 on to 1.0.
	object.SetUserScale(zFloatPoint(1, 1));
	object.SetRotation(zFloatPoint(0, 0));
	object.SetPosition(zFloatPoint(0, 0));
	object.SetRotationOffset(zFloatPoint(0, 0));
	object.ApplyCrop(medium.width, medium.height, medium.aspect, nullptr);
}

void layout_refresh_icon(qoDocumentSession* session, int32_t shotAssetID)
{
	if (session->AssetIconService() != nullptr)
		session->AssetIconService()->RequestIcon(shotAssetID);
}

}  // namespace

// These do nothing, so a layout that defines only one of the two leaves the other picture at full
// frame, as reset_object put it. Picture in picture relies on this for its overlay.
void qoShotLayout::ArrangeOverlay(roObjectAccessor&, int32_t, int32_t, float) {}
void qoShotLayout::ArrangeUnderlay(roObjectAccessor&, int32_t, int32_t, float) {}

void qoShotLayout::Apply(int32_t shotAssetID, int32_t otherAssetID)
{
	bShotModel* model = fSession->Document()->LiveModel();
	model->LockWrite();
	bShotAccessor shot;
	if (!find_shot_by_asset(fSession, shotAssetID, &shot)) {
		// This early way out has to release the model lock itself, since nothing else here does.
		model->UnlockWrite();
		return;
	}
	if (zRecord* record = shot.LockWrite())
		record->SetCString(kShotLayoutField, Name());
	// Called even when LockWrite gave no record, so each lock call has its matching unlock.
	shot.UnlockWrite();

	bLayerAccessor layer;
	bChannelAccessor channel;
	roObjectAccessor object;
	shot.FindOverlayLayer(&layer, true);
	layer.FindChannelA(&channel, true);
	Medium medium = medium_of(model, &channel);
	if (channel.GetObjectAccessor(&object) == 0) {
		reset_object(object, medium);
		ArrangeOverlay(object, medium.width, medium.height, medium.aspect);
		// Fitted again because the fit in reset_object was made before the layout changed scale,
		// turn and position.
		object.ApplyCrop(medium.width, medium.height, medium.aspect, nullptr);
	}

	shot.FindUnderlayLayer(&layer, true);
	layer.FindChannelA(&channel, true);
	channel.SetSourceAsset(otherAssetID);
	model->SetChannelSource(otherAssetID, &channel, kPlaceVideo);
	// Brings back an underlay that remove_picture_in_picture had hidden; setting a source does not
	// by itself touch the opacity here.
	set_channel_visible(&channel, true);
	// Measured again, because the channel now stands for the underlay with its new source and the
	// overlay's size would not apply.
	medium = medium_of(model, &channel);
	if (channel.GetObjectAccessor(&object) == 0) {
		reset_object(object, medium);
		ArrangeUnderlay(object, medium.width, medium.height, medium.aspect);
		object.ApplyCrop(medium.width, medium.height, medium.aspect, nullptr);
	}
	layout_refresh_icon(fSession, shotAssetID);
	model->BumpChangeCount(shot.GetRecordID(), nullptr);
	model->UnlockWrite();
}

void qoLayoutPictureInPicture::ArrangeUnderlay(roObjectAccessor& object, int32_t width, int32_t height, float aspect)
{
	// Scale, align, then move. The margin of 0.05 is added to the aligned position, so moving
	// first would let the alignment overwrite it.
	object.SetUserScale(zFloatPoint(0.4f, 0.4f));
	object.SetAlignedPosition(kBottomLeft, width, height, aspect, nullptr);
	move_by(object, 0.05f, 0.05f);
}

void qoLayoutSideBySide::ArrangeOverlay(roObjectAccessor& object, int32_t width, int32_t height, float aspect)
{
	object.SetUserScale(zFloatPoint(0.5f, 0.5f));
	object.ApplyCrop(width, height, aspect, nullptr);
	object.SetAlignedPosition(roObjectAccessor::kAlignRight, width, height, aspect, nullptr);
	object.ApplyCrop(width, height, aspect, nullptr);
	// The turn starts from 0 after the reset, so the overlay ends at 0.5 and the underlay at -0.5,
	// facing opposite ways.
	turn_by(object, 0, 0.5f);
	move_by(object, -0.05f, 0);
}

void qoLayoutSideBySide::ArrangeUnderlay(roObjectAccessor& object, int32_t width, int32_t height, float aspect)
{
	object.SetUserScale(zFloatPoint(0.5f, 0.5f));
	// Turned before the crop and alignment, whereas the overlay is turned after them. The two
	// sequences are not interchangeable copies, so a change to one should not simply be carried
	// over to the other.
	turn_by(object, 0, -0.5f);
	object.ApplyCrop(width, height, aspect, nullptr);
	object.SetAlignedPosition(roObjectAccessor::kAlignLeft, width, height, aspect, nullptr);
	object.ApplyCrop(width, height, aspect, nullptr);
	move_by(object, 0.1f, 0);
}

void qoLayoutAngled::ArrangeOverlay(roObjectAccessor& object, int32_t, int32_t, float)
{
	object.SetUserScale(zFloatPoint(0.9f, 0.9f));
	// Stays on the object until the next reset_object, which sets the offset back to 0.
	object.SetRotationOffset(zFloatPoint(-2.0f, 0));
	turn_by(object, 0, 0.2f);
}

void qoLayoutAngled::ArrangeUnderlay(roObjectAccessor& object, int32_t width, int32_t height, float aspect)
{
	object.SetUserScale(zFloatPoint(0.4f, 0.4f));
	object.SetAlignedPosition(kBottomLeft, width, height, aspect, nullptr);
	object.ApplyCrop(width, height, aspect, nullptr);
	move_by(object, 0.1f, 0.1f);
	// Sets the turn outright instead of adding to it. After the reset both ways give -0.2, against
	// 0.2 for the overlay.
	object.SetRotation(zFloatPoint(0, -0.2f));
}

bool current_layout_name(qoDocumentSession* session, int32_t shotAssetID, zString& out)
{
	// Emptied first, so false comes with an empty name. A shot that is not found, a record that
	// cannot be locked and a shot without a layout all look the same to the caller.
	out = "";
	bShotModel* model = session->Document()->LiveModel();
	model->LockRead();
	bShotAccessor shot;
	if (find_shot_by_asset(session, shotAssetID, &shot)) {
		if (const zRecord* record = shot.LockRead())
			out = record->AsCString(kShotLayoutField, "");
		shot.UnlockRead();
	}
	model->UnlockRead();
	return out.Length() > 0;
}

void swap_shot_media(qoDocumentSession* session, int32_t shotAssetID)
{
	bShotModel* model = session->Document()->LiveModel();
	model->LockWrite();
	bShotAccessor shot;
	bLayerAccessor over;
	bLayerAccessor under;
	bChannelAccessor picture;
	bChannelAccessor second;
	// Each find passes false, so nothing is created, and a shot that lacks either picture is left
	// unchanged.
	if (find_shot_by_asset(session, shotAssetID, &shot) && shot.FindUnderlayLayer(&under, false) == 0
		&& shot.FindOverlayLayer(&over, false) == 0 && under.FindChannelA(&second, false) == 0
		&& over.FindChannelA(&picture, false) == 0) {
		// Both ids are read before either is written. With picture 7 and second 9, reading the
		// picture after its change would give 9 for both channels.
		const int32_t pictureID = picture.SourceAsset();
		const int32_t secondID = second.SourceAsset();
		picture.SetSourceAsset(secondID);
		model->SetChannelSource(secondID, &picture, kPlaceVideo);
		second.SetSourceAsset(pictureID);
		model->SetChannelSource(pictureID, &second, kPlaceVideo);
	}
	model->UnlockWrite();
	layout_refresh_icon(session, shotAssetID);
}

void remove_picture_in_picture(qoDocumentSession* session, int32_t shotAssetID)
{
	bShotModel* model = session->Document()->LiveModel();
	model->LockWrite();
	bShotAccessor shot;
	if (find_shot_by_asset(session, shotAssetID, &shot)) {
		if (zRecord* record = shot.LockWrite())
			record->RemoveVariable(kShotLayoutField);
		shot.UnlockWrite();
		bLayerAccessor layer;
		bChannelAccessor channel;
		// The underlay is only hidden. Its source stays in the channel, so shot_sources still
		// reports it as the second source.
		if (shot.FindUnderlayLayer(&layer, false) == 0 && layer.FindChannelA(&channel, false) == 0)
			set_channel_visible(&channel, false);
		roObjectAccessor object;
		if (shot.FindOverlayLayer(&layer, false) == 0 && layer.FindChannelA(&channel, false) == 0
			&& channel.GetObjectAccessor(&object) == 0)
			reset_object(object, medium_of(model, &channel));
	}
	model->UnlockWrite();
	layout_refresh_icon(session, shotAssetID);
}

void pip_candidates(qoDocumentSession* session, zRecord& out)
{
	out.MakeEmpty();
	// Each candidate is a new record handed to the output list, holding just the asset id and the
	// name to show.
	auto add = [&out](int32_t assetID, const char* name) {
		auto* candidate = new zRecord;
		candidate->SetInt32(kLayoutCandidateAsset, assetID);
		candidate->SetCString(kKeyName, name);
		out.AddChild(candidate);
	};
	if (const int32_t camera = live_camera_asset(session))
		add(camera, "Live Input Camera");
	zRecord criteria;
	// Without actions or the named criteria the result is the live camera alone, if there is one.
	// This comes before NewList, so no asset list is left behind.
	if (session->Actions() == nullptr || session->Actions()->CriteriaByName(kLayoutPipCriteria, criteria) != 0)
		return;
	bAssetManager* assets = session->Document()->AssetManager();
	const int32_t list = assets->NewList();
	assets->FillList(list, criteria);
	for (int32_t i = 0; i < assets->AssetCount(list); i++) {
		const int32_t id = assets->AssetIdAt(i, list);
		zRecord asset;
		if (assets->GetAsset(id, &asset) == 0)
			add(id, asset.AsCString(kKeyName, ""));
	}
	assets->DeleteList(list);
}
