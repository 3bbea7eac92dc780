/*
 * Brings the shots of a service document into a fixed layer structure and keeps them on the
 * current camera and microphone. shot_sources reads picture, second and sound asset ids from a
 * shot, and apply_shot_structure writes them back as overlay, underlay and audio layers. Replacing
 * a device swaps sources first, then renames shots and requests icons, and finally restructures.
 * Several functions take the model's write lock while their caller already holds it, so the code
 * depends on that lock nesting.
 */
#include <algorithm>
#include <cstring>
#include <memory>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bShotModel.h"
#include "qoActions.h"
#include "qoAssetIconService.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoSettingsStore.h"
#include "roMoldRegistry.h"
#include "roObjectAccessor.h"
#include "roVolumeAccessor.h"
#include "zRecord.h"

namespace {

constexpr int32_t kMadeForNormal = kLayerNormal;  // 'bcly' of the shots the helpers work on
constexpr int32_t kAudioAndVideo = 4;
constexpr const char* kCapture = "capture";
constexpr const char* kPresenter = "rpc";
constexpr const char* kFormat = "format";

bShotModel* model_of(qoDocumentSession* session)
{
	// A missing session or document gives null, which is what callers test before they lock or
	// walk the model.
	return session != nullptr && session->Document() != nullptr ? session->Document()->LiveModel() : nullptr;
}

bAssetManager* assets_of(qoDocumentSession* session)
{
	return session != nullptr && session->Document() != nullptr ? session->Document()->AssetManager() : nullptr;
}

bool is_service_document(qoDocumentSession* session)
{
	return session->Document()->DocumentType() == qoDocument::kTypeService;
}

// The shot asset of each shot made for the normal layer, with its event.
std::vector<std::pair<int32_t, int32_t>> normal_layer_shots(qoDocumentSession* session)
{
	std::vector<std::pair<int32_t, int32_t>> shots;
	bShotModel* model = model_of(session);
	bAssetManager* assets = assets_of(session);
	bShotAccessor shot;
	// The walk ends at the first index for which ShotAt returns non-zero. Shots without an asset,
	// or whose asset cannot be read, are left out. Model and asset manager are used unchecked
	// here, so the session must have both. The ids are gathered first so that callers edit shots
	// from a finished list.
	for (int32_t i = 0; model->ShotAt(i, &shot) == 0; i++) {
		const int32_t assetID = shot.SourceAsset();
		zRecord asset;
		if (assetID != 0 && assets->GetAsset(assetID, &asset) == 0
			&& asset.AsInt32(kKeyCreatedForLayer, 0) == kMadeForNormal)
			shots.emplace_back(assetID, shot.GetRecordID());
	}
	return shots;
}

void attach(qoDocumentSession* session, int32_t eventID, bShotAccessor* shot)
{
	shot->Attach(eventID, model_of(session)->Theater(), roEventAccessor::kLockPerCall, nullptr);
}

// Channels B and C of the layer, where present, silenced.
void silence_other_channels(bLayerAccessor* layer)
{
	bChannelAccessor channel;
	if (layer->FindChannelB(&channel, false) == 0)
		silence_channel(&channel);
	if (layer->FindChannelC(&channel, false) == 0)
		silence_channel(&channel);
}

// A picture layer of the structure: the layer and its channel A, made when
// missing, the one-quad scene when it has none, B and C silenced.
void prepare_picture_layer(qoDocumentSession* session, bShotAccessor* shot, int32_t kind, bLayerAccessor* layer,
	bChannelAccessor* channel)
{
	shot->find_layer(layer, kind, true);
	layer->FindChannelA(channel, true);
	// A scene that is already set is kept; only id 0 counts as having none.
	if (layer->GetSceneID() == 0)
		layer->SetSceneID(session->Document()->OneQuadAssetId());
	silence_other_channels(layer);
}

// Sets the source only when it differs: setting it again would re-fit
// the object and touch the theater for nothing.
void set_source(bShotModel* model, bChannelAccessor* channel, int32_t assetID)
{
	if (channel->SourceAsset() != assetID)
		model->SetChannelSource(assetID, channel, kStructurePlacement);
}

bool has_presenter_source(bAssetManager* assets, bShotAccessor* shot)
{
	// Stops at the first channel whose source asset has the type "rpc". Channels with source 0 and
	// sources that cannot be read are passed over.
	bShotChannelIterator walk(shot);
	for (walk.Start(); walk.fValid; walk.Next()) {
		zRecord asset;
		const int32_t source = walk.fChannel.SourceAsset();
		if (source != 0 && assets->GetAsset(source, &asset) == 0
			&& std::strcmp(asset.AsCString(kKeyType, ""), kPresenter) == 0)
			return true;
	}
	return false;
}

void refresh_icon(qoDocumentSession* session, int32_t shotAssetID)
{
	if (session->AssetIconService() != nullptr)
		session->AssetIconService()->RequestIcon(shotAssetID);
}

int32_t asset_by_unique_id(qoDocumentSession* session, const zString& uniqueID)
{
	return uniqueID.Length() > 0 ? assets_of(session)->FindByUniqueId(uniqueID) : 0;
}

// The replacement of a live device: the layers it shows on, the model's
// unique id that follows it.
void replace_device(qoDocumentSession* session, int32_t oldID, int32_t newID, std::initializer_list<int32_t> kinds,
	void (bShotModel::*setUniqueID)(const char*))
{
	bShotModel* model = model_of(session);
	if (model == nullptr)
		return;
	model->LockWrite();
	// One list serves all the layer kinds, so a shot that showed the device in both overlay and
	// underlay is renamed and gets its icon once.
	std::vector<int32_t> changed;
	for (int32_t kind : kinds)
		replace_source_in_layer(session, kind, oldID, newID, changed);
	for (int32_t shotAssetID : changed) {
		// Must come after the swaps, because the name is built from the sources the shot has at
		// this moment.
		rename_shot(session, shotAssetID);
		refresh_icon(session, shotAssetID);
	}
	zRecord asset;
	// The member pointer decides which recorded id moves, the camera's or the microphone's. If the
	// new asset cannot be read, the old id stays recorded.
	if (assets_of(session)->GetAsset(newID, &asset) == 0)
		(model->*setUniqueID)(asset.AsCString(kKeyUniqueID, ""));
	restructure_all_shots(session);
	model->UnlockWrite();
	session->Document()->SetDirty(true);
}

// The first capture of the kind in place of the unavailable live device.
void restore_device(qoDocumentSession* session, roMoldRegistry* molds, const char* kind, int32_t oldID,
	void (*replace)(qoDocumentSession*, int32_t, int32_t))
{
	// An oldID of 0 counts as unavailable, so a document with no recorded device goes on and can
	// receive one. A device that is still available ends the work here.
	if (model_of(session) == nullptr || !is_service_document(session) || asset_is_available(session, oldID))
		return;
	zRecord captures;
	list_capture_sources(captures, session, molds, kind);
	if (!captures.HasChildren())
		return;
	// A capture is usable only when the document already has an asset with its unique id;
	// otherwise the result is 0 and nothing is replaced.
	const int32_t newID = asset_by_unique_id(session, zString(captures.Child(0)->AsCString(kKeyUniqueID, "")));
	if (newID == 0 || newID == oldID)
		return;
	replace(session, oldID, newID);
	// Removed only after replace has moved the channels in its layers to the new asset. Id 0
	// stands for no asset, so there is nothing to remove.
	if (oldID != 0)
		assets_of(session)->RemoveAsset(oldID);
}

}  // namespace

// Goes from the shot asset to the event id stored in its record, then has the model point the
// accessor at that event. Asset 0, an unreadable asset, an event id of 0 and a failed lookup all
// give false, and the accessor is to be used only after true.
bool find_shot_by_asset(qoDocumentSession* session, int32_t shotAssetID, bShotAccessor* shot)
{
	bAssetManager* assets = assets_of(session);
	zRecord asset;
	if (assets == nullptr || shotAssetID == 0 || assets->GetAsset(shotAssetID, &asset) != 0)
		return false;
	const int32_t eventID = asset.AsInt32(kKeyShotID, 0);
	return eventID != 0 && model_of(session)->ShotById(eventID, shot) == 0;
}

// Reads the structure without creating anything, since the find calls pass false. The audio
// layer's channel A decides the sound even if its source is 0; only when that layer or channel is
// missing does the picture's own audio count. With asset 7 in the overlay, an audio item in it and
// no audio layer, picture and sound are both 7. After a restructure 7 is found in the audio layer,
// so a second pass reads the same result.
qoShotSources shot_sources(bShotAccessor* shot)
{
	qoShotSources sources;
	bLayerAccessor layer;
	bChannelAccessor picture;
	bChannelAccessor channel;
	const bool hasPicture = shot->FindOverlayLayer(&layer, false) == 0 && layer.FindChannelA(&picture, false) == 0;
	if (hasPicture)
		sources.picture = picture.SourceAsset();
	if (shot->FindUnderlayLayer(&layer, false) == 0 && layer.FindChannelA(&channel, false) == 0)
		sources.second = channel.SourceAsset();
	if (shot->FindAudioLayer(&layer, false) == 0 && layer.FindChannelA(&channel, false) == 0) {
		sources.sound = channel.SourceAsset();
	} else if (hasPicture) {
		bMediaAccessor item;
		if (picture.AudioItemAt(&item, 0) == 0)
			sources.sound = sources.picture;
	}
	return sources;
}

qoShotSources get_shot_sources(qoDocumentSession* session, int32_t shotAssetID)
{
	bShotModel* model = model_of(session);
	if (model == nullptr)
		return {};
	model->LockRead();
	bShotAccessor shot;
	// Read under the lock and returned by value, so the caller needs no lock to use the ids.
	const qoShotSources sources = find_shot_by_asset(session, shotAssetID, &shot) ? shot_sources(&shot) : qoShotSources{};
	model->UnlockRead();
	return sources;
}

void set_shot_sources(qoDocumentSession* session, int32_t shotAssetID, const qoShotSources& sources)
{
	bShotModel* model = model_of(session);
	if (model == nullptr)
		return;
	model->LockWrite();
	bShotAccessor shot;
	if (find_shot_by_asset(session, shotAssetID, &shot))
		apply_shot_structure(session, &shot, sources);
	model->UnlockWrite();
}

// Writes the three sources into the shot. Overlay and audio layers are made when missing, the
// underlay only when there is a second source. The write lock is taken here too, so the function
// can be called with or without it held.
void apply_shot_structure(qoDocumentSession* session, bShotAccessor* shot, const qoShotSources& sources)
{
	bShotModel* model = model_of(session);
	model->LockWrite();
	bLayerAccessor overlay;
	bChannelAccessor picture;
	prepare_picture_layer(session, shot, kLayerOverlay, &overlay, &picture);
	bLayerAccessor underlay;
	bChannelAccessor second;
	bool hasSecond = false;
	if (sources.second != 0) {
		prepare_picture_layer(session, shot, kLayerUnderlay, &underlay, &second);
		// With no second source an existing underlay is still picked up, so that its old source is
		// overwritten. If it held 9 and second is now 0, set_source changes the channel from 9 to
		// 0; skipping it would leave 9 on show.
		hasSecond = true;
	} else if (shot->FindUnderlayLayer(&underlay, false) == 0) {
		hasSecond = underlay.FindChannelA(&second, false) == 0;
	}
	bLayerAccessor audio;
	bChannelAccessor sound;
	shot->FindAudioLayer(&audio, true);
	audio.FindChannelA(&sound, true);
	silence_other_channels(&audio);

	// Sound comes from the audio layer alone, so both picture channels are muted and the sound
	// channel is hidden. When picture and sound are the same asset 7, leaving out either half
	// would play it twice or show it twice.
	set_channel_muted(&picture, true);
	set_source(model, &picture, sources.picture);
	if (hasSecond) {
		set_channel_muted(&second, true);
		set_source(model, &second, sources.second);
	}
	set_channel_visible(&sound, false);
	set_source(model, &sound, sources.sound);

	bLayerAccessor other;
	// silence_layer hides and mutes channel A but leaves its source, so the media of these layers
	// remain in the shot.
	for (int32_t kind : {kLayerNormal, kLayerText}) {
		if (shot->find_layer(&other, kind, false) == 0)
			silence_layer(&other);
	}
	model->UnlockWrite();
}

void restructure_shot(qoDocumentSession* session, bShotAccessor* shot)
{
	bShotModel* model = model_of(session);
	if (model == nullptr || !is_service_document(session))
		return;
	model->LockWrite();
	// The sources are read before anything is rewritten, and under the same write lock, so no
	// other writer can come between reading and writing.
	apply_shot_structure(session, shot, shot_sources(shot));
	model->UnlockWrite();
}

void restructure_all_shots(qoDocumentSession* session)
{
	bShotModel* model = model_of(session);
	if (model == nullptr)
		return;
	model->LockWrite();
	// restructure_shot tests the document type itself, so in other documents this loop changes
	// nothing.
	for (const auto& entry : normal_layer_shots(session)) {
		bShotAccessor shot;
		attach(session, entry.second, &shot);
		restructure_shot(session, &shot);
	}
	model->UnlockWrite();
}

void rename_shot_from_sources(qoDocumentSession* session, bShotAccessor* shot)
{
	bShotModel* model = model_of(session);
	model->LockRead();
	// Only the ids and the event are read under the lock; the names are looked up from the asset
	// manager afterwards.
	const qoShotSources sources = shot_sources(shot);
	const int32_t eventID = shot->GetRecordID();
	model->UnlockRead();
	zString name = asset_name(session, sources.picture);
	const zString sound = asset_name(session, sources.sound);
	// Picture "Desk" and sound "Mic" give "Desk : Mic". Equal names appear once, and a missing
	// picture name leaves the sound name without a separator.
	if (sound.Length() > 0 && std::strcmp(sound, name) != 0) {
		if (name.Length() > 0)
			name += " : ";
		name += sound;
	}
	int32_t shotAssetID = 0;
	if (assets_of(session)->FindByShotId(eventID, &shotAssetID) == 0 && shotAssetID != 0)
		assets_of(session)->SetAssetName(shotAssetID, name);
}

void rename_shot(qoDocumentSession* session, int32_t shotAssetID)
{
	bShotAccessor shot;
	if (model_of(session) != nullptr && find_shot_by_asset(session, shotAssetID, &shot))
		rename_shot_from_sources(session, &shot);
}

zString asset_name(qoDocumentSession* session, int32_t assetID)
{
	zRecord asset;
	// Every failure gives an empty name, which rename_shot_from_sources can test by length and
	// join without a special case.
	if (assetID == 0 || assets_of(session) == nullptr || assets_of(session)->GetAsset(assetID, &asset) != 0)
		return zString("");
	return zString(asset.AsCString(kKeyName, ""));
}

bool asset_is_available(qoDocumentSession* session, int32_t assetID)
{
	zRecord asset;
	if (assetID == 0 || assets_of(session) == nullptr || assets_of(session)->GetAsset(assetID, &asset) != 0)
		return false;
	// An asset without the flag counts as available, while one that is missing or cannot be read
	// was already refused above.
	return !asset.AsBool(kKeyUnavailable, false);
}

void set_channel_visible(bChannelAccessor* channel, bool visible)
{
	roObjectAccessor object;
	if (channel->GetObjectAccessor(&object) != 0 || channel->EnsureRecord() == nullptr)
		return;
	// Hiding only lowers the opacity, so the channel keeps its source and can be shown again. The
	// comparison avoids writing a value that is already there.
	const float opacity = visible ? 1.0f : kSilentLevel;
	if (object.GetOpacity() != opacity)
		object.SetOpacity(opacity);
}

void set_channel_muted(bChannelAccessor* channel, bool muted)
{
	roVolumeAccessor volume;
	if (channel->GetVolumeAccessor(&volume) != 0)
		return;
	// Compares which side of kMutedBelow the volume is on, not the exact level. An audible channel
	// asked to be audible keeps its own level; only one below the limit is raised to 1.0.
	if ((volume.GetVolume() < kMutedBelow) != muted)
		volume.SetVolume(muted ? kSilentLevel : 1.0f);
}

void silence_channel(bChannelAccessor* channel)
{
	set_channel_visible(channel, false);
	set_channel_muted(channel, true);
}

void silence_layer(bLayerAccessor* layer)
{
	bChannelAccessor channel;
	if (layer->FindChannelA(&channel, false) == 0)
		silence_channel(&channel);
}

bool has_screencast_shot(qoDocumentSession* session)
{
	bShotModel* model = model_of(session);
	if (model == nullptr)
		return false;
	model->LockRead();
	bool found = false;
	for (const auto& entry : normal_layer_shots(session)) {
		bShotAccessor shot;
		attach(session, entry.second, &shot);
		// The assignment inside the condition keeps the answer past the break, so both ways out of
		// the loop reach UnlockRead.
		if ((found = has_presenter_source(assets_of(session), &shot)))
			break;
	}
	model->UnlockRead();
	return found;
}

// Fills the list with copies of the capture descriptions that fit the kind. Without a registry or
// a kind, the list is left empty.
void list_capture_sources(zRecord& out, qoDocumentSession* session, roMoldRegistry* molds, const char* kind)
{
	out.MakeEmpty();
	if (molds == nullptr || kind == nullptr)
		return;
	const bool audio = std::strcmp(kind, "audio") == 0;
	std::unique_ptr<roMoldIterator> walk(molds->NewIterator());
	zRecord description;
	while (walk && walk->Next(&description)) {
		const char* type = description.AsCString(kKeyType, "");
		const char* uniqueID = description.AsCString(kKeyUniqueID, nullptr);
		const char* format = description.AsCString(kFormat, nullptr);
		bool wanted = std::strcmp(type, kCapture) == 0 && uniqueID != nullptr && format != nullptr;
		// A device of another format can still serve as a microphone. For kind "audio" and format
		// "video" it is accepted when the asset with its unique id has media type 4; for kind
		// "video" the format must match exactly.
		if (wanted && std::strcmp(format, kind) != 0) {
			int32_t mediaType = 0;
			const int32_t assetID = audio && assets_of(session) != nullptr ? assets_of(session)->FindByUniqueId(uniqueID) : 0;
			wanted = assetID != 0 && assets_of(session)->GetMediaType(assetID, &mediaType) == 0
				&& mediaType == kAudioAndVideo;
		}
		if (wanted) {
			// The list needs its own copy because the description is emptied and reused for the
			// next step of the walk.
			auto* copy = new zRecord;
			copy->Copy(description, true, false);
			out.AddChild(copy);
		}
		description.MakeEmpty();
	}
	if (walk)
		walk->Finish();
}

void replace_source_in_layer(qoDocumentSession* session, int32_t layerKind, int32_t oldID, int32_t newID,
	std::vector<int32_t>& changed)
{
	bShotModel* model = model_of(session);
	model->LockWrite();
	for (const auto& entry : normal_layer_shots(session)) {
		bShotAccessor shot;
		attach(session, entry.second, &shot);
		bLayerAccessor layer;
		if (shot.find_layer(&layer, layerKind, false) != 0)
			continue;
		bool touched = false;
		bChannelAccessor channel;
		for (int32_t n = 0; layer.ChannelAt(&channel, n) == 0; n++) {
			// Tests every channel ChannelAt returns, not just A. With an oldID of 0 the channels
			// without a source match, which is how a first device gets into the layers.
			if (channel.SourceAsset() != oldID)
				continue;
			model->SetChannelSource(newID, &channel, kStructurePlacement);
			touched = true;
		}
		// The caller passes the same vector for several layers, so the search keeps each shot
		// asset in it once.
		if (touched && std::find(changed.begin(), changed.end(), entry.first) == changed.end())
			changed.push_back(entry.first);
	}
	model->UnlockWrite();
}

void replace_shot_source(qoDocumentSession* session, int32_t oldID, int32_t newID)
{
	replace_device(session, oldID, newID, {kLayerOverlay, kLayerUnderlay}, &bShotModel::SetCameraUniqueId);
}

void replace_microphone(qoDocumentSession* session, int32_t oldID, int32_t newID)
{
	replace_device(session, oldID, newID, {kLayerAudio}, &bShotModel::SetMicUniqueId);
}

int32_t live_camera_asset(qoDocumentSession* session)
{
	// The asset is looked up from the recorded unique id on each call; 0 means no model, no
	// recorded id or no matching asset.
	return model_of(session) != nullptr ? asset_by_unique_id(session, model_of(session)->CameraUniqueId()) : 0;
}

int32_t live_microphone_asset(qoDocumentSession* session)
{
	return model_of(session) != nullptr ? asset_by_unique_id(session, model_of(session)->MicUniqueId()) : 0;
}

void restore_live_input(qoDocumentSession* session, roMoldRegistry* molds)
{
	// An id of 0 from live_camera_asset is passed on deliberately: restore_device treats it as a
	// device to be filled in.
	restore_device(session, molds, "video", live_camera_asset(session), &replace_shot_source);
}

void restore_live_microphone(qoDocumentSession* session, roMoldRegistry* molds)
{
	restore_device(session, molds, "audio", live_microphone_asset(session), &replace_microphone);
}

void refit_asset_everywhere(qoDocumentSession* session, int32_t assetID)
{
	bShotModel* model = model_of(session);
	if (model == nullptr)
		return;
	model->LockWrite();
	model->RefitMedia(assetID);
	model->UnlockWrite();
	bShotAccessor shot;
	// The write lock is already released here. The walk covers every shot in the model, whether or
	// not it uses the asset, and asks for a retake and an icon for each.
	for (int32_t i = 0; model->ShotAt(i, &shot) == 0; i++) {
		if (session->Actions() != nullptr)
			session->Actions()->RetakeShot(shot.GetRecordID());
		refresh_icon(session, shot.SourceAsset());
	}
}
