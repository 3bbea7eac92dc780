/*
 * Decides which picture stands for an asset: a cached one, one rendered into the cache, or a fixed
 * picture for audio or for no icon. Build asks the cache first, then either renders through
 * render_into_cache or, when rendering is not wanted, settles on a kind from the asset's record
 * and its shot. A picture handed out carries a reference that the caller releases, whether it is
 * fixed or cached.
 */
#include "qoAssetIconMaker.h"

#include <string>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bShotModel.h"
#include "clPicture.h"
#include "qoPictureCache.h"
#include "qoPictureRef.h"
#include "zRecord.h"

namespace {

// Whether the shot has video items and audio items, by their media type.
void shot_media(bShotModel* model, int32_t shotID, bool* outVideo, bool* outAudio, int32_t* outScene)
{
	bShotAccessor shot;
	// The outputs are added to and not cleared, so the caller sets them beforehand. Without a
	// model, a shot ID or a shot they stay as they were.
	if (model == nullptr || shotID == 0 || model->ShotById(shotID, &shot) != 0)
		return;
	bLayerAccessor overlay;
	if (shot.FindOverlayLayer(&overlay, false) == 0)
		*outScene = overlay.GetSceneID();
	bShotChannelIterator walk(&shot);
	for (walk.Start(); walk.fValid; walk.Next()) {
		bMediaAccessor item;
		*outVideo = *outVideo || walk.fChannel.VideoItemAt(&item, 0) == 0;
		*outAudio = *outAudio || walk.fChannel.AudioItemAt(&item, 0) == 0;
	}
}

}  // namespace

qoAssetIconMaker::qoAssetIconMaker(bAssetManager* assets, bShotModel* iconModel, qoPictureCache* cache,
	qoPictureRef* audio, qoPictureRef* noIcon)
	: fAssets(assets), fIconModel(iconModel), fCache(cache), fAudio(audio), fNoIcon(noIcon)
{
}

qoAssetIconMaker::~qoAssetIconMaker() = default;

qoPictureRef* qoAssetIconMaker::fixed(int32_t kind)
{
	qoPictureRef* picture = kind == kKindAudio ? fAudio : fNoIcon;
	// The caller gets a reference of its own, so a fixed picture is released just like a cached
	// one.
	if (picture != nullptr)
		picture->Retain();
	return picture;
}

int32_t qoAssetIconMaker::Build(int32_t assetID, bool render, bool forced, qoPictureRef** out, int32_t* outKind)
{
	if (out == nullptr || outKind == nullptr)
		return -1;
	*out = nullptr;
	*outKind = kKindUndecided;
	zRecord asset;
	if (fAssets->GetAsset(assetID, &asset) != 0)
		return -1;
	const std::string unique = asset.AsCString(kKeyUniqueID, "");
	qoPictureRef* cached = nullptr;
	fCache->Find(unique.c_str(), &cached);
	// A forced build passes over a cached picture, except for a blank shot, which keeps the one it
	// has. The reference from Find goes on to the caller.
	if (cached != nullptr && (!forced || asset.AsInt32(kKeyMediaType, 0) == kMediaBlankShot)) {
		*out = cached;
		*outKind = kKindPicture;
		return 0;
	}
	if (render)
		return render_into_cache(assetID, asset, cached, out, outKind);
	// Reached with a cached picture only when forced without rendering; the answer below does not
	// use it.
	if (cached != nullptr)
		cached->Release();
	qoPictureRef* placeholder = nullptr;
	*outKind = quick_kind(asset, &placeholder);
	*out = *outKind == kKindUndecided ? placeholder : fixed(*outKind);
	return 0;
}

int32_t qoAssetIconMaker::quick_kind(const zRecord& asset, qoPictureRef** outPlaceholder)
{
	const int32_t type = asset.AsInt32(kKeyMediaType, 0);
	// A file with 0 video and 2 audio tracks is audio; one with 0 of both stays undecided and is
	// left to a render.
	if ((type == kMediaFile && asset.AsInt32(kKeyVideoTracks, 0) == 0 && asset.AsInt32(kKeyAudioTracks, 0) != 0)
		|| type == kMediaLiveAudio)
		return kKindAudio;
	if (type != kMediaShot)
		return kKindUndecided;
	bool video = false;
	bool audio = false;
	int32_t scene = 0;
	shot_media(fIconModel, asset.AsInt32(kKeyShotID, 0), &video, &audio, &scene);
	// A shot that cannot be found has neither video nor audio here, so it ends as no icon.
	if (!video)
		return audio ? kKindAudio : kKindNoIcon;
	zRecord sceneAsset;
	// The cached picture of the shot's scene serves until a render; its reference passes through
	// Build to the caller.
	if (scene != 0 && fAssets->GetAsset(scene, &sceneAsset) == 0)
		fCache->Find(sceneAsset.AsCString(kKeyUniqueID, ""), outPlaceholder);
	return kKindUndecided;
}

// Renders into the cached picture under its handle's lock, or into a new
// picture that joins the cache.
int32_t qoAssetIconMaker::render_into_cache(int32_t assetID, const zRecord& asset, qoPictureRef* cached,
	qoPictureRef** out, int32_t* outKind)
{
	const std::string unique = asset.AsCString(kKeyUniqueID, "");
	clPicture* fresh = nullptr;
	int32_t kind;
	if (cached != nullptr) {
		kind = render(assetID, asset, cached->Lock());
		cached->Unlock();
	} else {
		fresh = new clPicture;
		kind = fresh->Create(kIconWidth, kIconHeight, 0, nullptr);
		if (kind == 0)
			kind = render(assetID, asset, fresh);
	}
	// A negative result is an error. With kErrNotReady the older cached picture is still handed
	// out next to the error; with another error its reference is dropped and the caller gets null.
	if (kind < 0) {
		delete fresh;
		if (kind != kErrNotReady && cached != nullptr) {
			cached->Release();
			cached = nullptr;
		}
		*out = cached;
		return kind;
	}
	// A picture cached earlier leaves the cache, as the next Build would otherwise find it and
	// report a picture again.
	if (kind == kKindAudio || kind == kKindNoIcon) {
		delete fresh;
		if (cached != nullptr) {
			fCache->Remove(unique.c_str());
			cached->Release();
		}
		*outKind = kind;
		*out = fixed(kind);
		return 0;
	}
	if (fresh != nullptr) {
		fCache->Add(fresh, unique.c_str(), &cached);
		// Another thread filed a picture first: that one stays.
		if (cached == nullptr)
			fCache->Find(unique.c_str(), &cached);
	}
	// Touched after the picture is in the cache, so that whoever redraws now finds it there.
	fAssets->TouchIconState(assetID);
	*outKind = kKindPicture;
	*out = cached;
	return 0;
}
