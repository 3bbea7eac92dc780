/*
 * Draws asset icons by building a small scene for the asset and rendering it through the theater
 * snapshot into a picture. The constructor puts two sample shots and a looping transition between
 * them into the theater; render() then has build_scene() refill them by media type and passes the
 * chosen event and sample time to the snapshot. A builder answers with a kind: kKindPicture goes
 * on to rendering, while another value, an error or a kind such as audio, goes straight back to
 * the caller. The sample events are shared by successive renders, so fSampleLock spans both
 * building and rendering.
 */
#include "qoSnapshotIconMaker.h"

#include <algorithm>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bShotModel.h"
#include "clPicture.h"
#include "moClock.h"
#include "qoShotFactory.h"
#include "roFieldIDs.h"
#include "roObjectAccessor.h"
#include "roTheater.h"
#include "roTheaterSnapshot.h"
#include "zRecord.h"

namespace {

constexpr int64_t kTransitionMicros = 1000000;
constexpr float kTitleScale = 3.3f;
// A title is shown as it stands this long after it is put on: a line
// that scrolls in from an edge has come in by then.
constexpr int64_t kTitleSampleMicros = 3000000;
constexpr char kQuadID[] = "one_quad";

// The recursion covers the record itself and its children at any depth.
void remove_texts(zRecord* record)
{
	record->RemoveID('text');
	for (zRecord* child : record->Children())
		remove_texts(child);
}

// Whether the channels of the event hold video items, and audio items
// (with a source, when asked).
void media_of(roEventAccessor* event, bool withSource, bool* outVideo, bool* outAudio)
{
	// The two results are only ever raised to true, so the caller starts them at false, and a hit
	// on one channel survives the channels after it.
	bShotAccessor shot(event->GetRecordID(), event->GetTable(), roEventAccessor::kLockPerCall, nullptr);
	bShotChannelIterator walk(&shot);
	for (walk.Start(); walk.fValid; walk.Next()) {
		bMediaAccessor item;
		// With withSource set, an item whose source ID is 0 does not count; without it, the
		// presence of an item is enough.
		for (int32_t n = 0; walk.fChannel.VideoItemAt(&item, n) == 0; n++)
			*outVideo = *outVideo || !withSource || item.GetSourceID() != 0;
		for (int32_t n = 0; walk.fChannel.AudioItemAt(&item, n) == 0; n++)
			*outAudio = *outAudio || !withSource || item.GetSourceID() != 0;
	}
}

}  // namespace

// Builds the scene that later renders reuse: one parent shot, and under it the shots a and b and a
// transition that takes these two as inputs. The theater's write lock covers the whole set-up.
qoSnapshotIconMaker::qoSnapshotIconMaker(bAssetManager* assets, bShotModel* iconModel, roTheaterSnapshot* snapshot,
	qoPictureCache* cache, qoPictureRef* audio, qoPictureRef* noIcon)
	: qoAssetIconMaker(assets, iconModel, cache, audio, noIcon), fSnapshot(snapshot)
{
	roTheater* theater = iconModel->Theater();
	theater->LockWrite();
	int32_t a = 0;
	int32_t b = 0;
	theater->AddEvent(roTheater::kTypeShot, 0, &fSampleID, 0, 0, 0);
	theater->AddEvent(roTheater::kTypeShot, fSampleID, &a, 0, 0, 0);
	theater->AddEvent(roTheater::kTypeShot, fSampleID, &b, 0, 0, 0);
	theater->AddEvent(roTheater::kTypeTransition, fSampleID, &fTransitionID, 0, 0, 0);
	// The transition loops over a span of 1000000; build_transition picks its sample time within
	// it.
	theater->SetEventAction(fTransitionID, 0, kTransitionMicros, roTheater::kActionLoop);
	// The order matters: a is the first input and b the second, matching the A and B pictures that
	// build_transition puts into fShotA and fShotB.
	const int32_t inputs[2] = { a, b };
	theater->AddIndexEntries(fTransitionID, inputs, 2);
	fShotA.Attach(a, theater, roEventAccessor::kLockPerCall, nullptr);
	fShotB.Attach(b, theater, roEventAccessor::kLockPerCall, nullptr);
	bLayerAccessor overlay;
	if (fShotA.FindOverlayLayer(&overlay, true) == 0) {
		for (int32_t number = 1; number <= 3; number++) {
			bChannelAccessor channel;
			overlay.find_channel(&channel, number, true);
		}
	}
	theater->UnlockWrite();
}

qoSnapshotIconMaker::~qoSnapshotIconMaker() = default;

int32_t qoSnapshotIconMaker::quad_asset()
{
	// The asset found by the ordinary lookup wins over a private one with the same ID; 0 means
	// that neither exists.
	const int32_t visible = Assets()->FindByUniqueId(kQuadID);
	return visible != 0 ? visible : Assets()->FindPrivateByUniqueId(kQuadID);
}

int32_t qoSnapshotIconMaker::render(int32_t assetID, const zRecord& asset, clPicture* picture)
{
	// The picture must already have the icon's size, because the snapshot writes kIconHeight rows
	// straight into its pixels.
	if (picture->Width() != kIconWidth || picture->Height() != kIconHeight)
		return -1;
	// Held until the snapshot has rendered: another render would otherwise
	// rebuild the sample shot under this one, which then shows that
	// asset's picture and files it as this one's. The renderers the
	// snapshot runs never come back to the maker.
	std::lock_guard<std::mutex> hold(fSampleLock);
	// Defaults for the builders that leave them alone: fShotA at time 0. Transitions switch to the
	// parent sample event, a shot asset to its own shot, and titles and transitions set their own
	// time.
	int32_t sceneID = fShotA.GetRecordID();
	int64_t time = 0;
	// The model's write lock covers the building only and is let go before the snapshot renders;
	// from there on fSampleLock keeps another render from changing the scene.
	IconModel()->LockWrite();
	const int32_t kind = build_scene(assetID, asset, &sceneID, &time);
	IconModel()->UnlockWrite();
	if (kind != kKindPicture)
		return kind;
	uint32_t* pixels = nullptr;
	uint32_t rowBytes = 0;
	if (int32_t err = picture->LockPixels(&pixels, &rowBytes); err != 0)
		return err;
	mo_time_rec at;
	at.media_time = time;
	at.warped_time = double(time);
	// The size handed over is the row stride times the height, as rows may be padded: a stride of
	// 512 bytes and a height of 96 would give 49152.
	const int32_t err = fSnapshot->Render(IconModel()->Theater(), IconModel()->RendererCache(),
		int32_t(rowBytes) * kIconHeight, pixels, sceneID, &at);
	// Unlocked before the result is looked at, so a failed render does not leave the pixels
	// locked.
	picture->UnlockPixels();
	return err != 0 ? err : kKindPicture;
}

int32_t qoSnapshotIconMaker::build_scene(int32_t assetID, const zRecord& asset, int32_t* outSceneID,
	int64_t* outTime)
{
	// Live audio is settled by its type alone and builds nothing; types without a case of their
	// own go to build_plain.
	switch (asset.AsInt32(kKeyMediaType, 0)) {
	case kMediaLiveAudio:
		return kKindAudio;
	case kMediaScene:
		return build_3d_scene(assetID, asset);
	case kMediaMatteTransition:
	case kMediaEffectTransition:
		*outSceneID = fSampleID;
		return build_transition(assetID, asset, outTime);
	case kMediaTitle:
	case kMediaTitleTemplate:
		return build_title(assetID, outTime);
	case kMediaShot:
		return build_shot(asset, outSceneID);
	default:
		return build_plain(assetID);
	}
}

// One channel per input, as far as there are sample pictures: a count
// from a document beyond them would only add empty channels, without end
// for an absurd one.
int32_t qoSnapshotIconMaker::build_3d_scene(int32_t assetID, const zRecord& asset)
{
	bLayerAccessor overlay;
	if (fShotA.FindOverlayLayer(&overlay, true) != 0)
		return -1;
	overlay.SetSceneID(assetID);
	overlay.RemoveAllChannels();
	const int32_t inputs = asset.AsInt32(kKeyInputCount, 0);
	// Starting at -1 makes an asset with no inputs, or one for which no channel could be had, an
	// error instead of an empty picture. After that the last source set decides.
	int32_t result = -1;
	for (int32_t i = 1; i <= inputs; i++) {
		// Channels count from 1 and sample pictures from 0: with 5 inputs and 3 sample pictures,
		// channels 1 to 3 get pictures 0 to 2 and the loop ends at i = 4.
		const int32_t sample = Assets()->SamplePicture(i - 1);
		if (sample == 0)
			break;
		bChannelAccessor channel;
		if (overlay.find_channel(&channel, i, true) == 0)
			result = IconModel()->SetChannelSource(sample, &channel, 6);
	}
	return result < 0 ? result : kKindPicture;
}

// Gives one side of a transition its picture: the private asset with this ID when there is one,
// otherwise the numbered sample picture. The result is that of SetChannelSource; an unknown media
// size merely skips the cropping.
int32_t qoSnapshotIconMaker::build_sample_side(bShotAccessor* shot, const char* privateID, int32_t sample, int32_t quad)
{
	bLayerAccessor overlay;
	bChannelAccessor channel;
	if (shot->FindOverlayLayer(&overlay, true) != 0)
		return -1;
	// Channels left by an earlier render, such as those of a 3D scene, have to go first or they
	// would still be part of this one.
	overlay.RemoveAllChannels();
	overlay.SetSceneID(quad);
	int32_t picture = Assets()->FindPrivateByUniqueId(privateID);
	if (picture == 0)
		picture = Assets()->SamplePicture(sample);
	if (overlay.find_channel(&channel, 1, true) != 0)
		return -1;
	const int32_t result = IconModel()->SetChannelSource(picture, &channel, 6);
	int32_t width = 0;
	int32_t height = 0;
	roObjectAccessor object;
	if (IconModel()->ChannelMediaSize(&channel, &width, &height) && channel.GetObjectAccessor(&object) == 0) {
		object.SetRespectAspectRatio(false);
		object.ApplyCrop(width, height, IconModel()->AspectRatio(), nullptr);
	}
	return result;
}

int32_t qoSnapshotIconMaker::build_transition(int32_t assetID, const zRecord& asset, int64_t* outTime)
{
	const int32_t quad = quad_asset();
	if (quad == 0)
		return -1;
	// Side B is built only when side A succeeded, so result holds the first error.
	int32_t result = build_sample_side(&fShotA, "A_transition", 0, quad);
	if (result == 0)
		result = build_sample_side(&fShotB, "B_transition", 1, quad);
	if (result != 0)
		return result;
	roTheater* theater = IconModel()->Theater();
	// A fraction of the transition's length: 0.5 gives a sample time of 500000, an icon_pos of
	// 0.25 gives 250000, and the cut stays at 0.
	float position = 0.5f;
	if (asset.AsInt32(kKeyMediaType, 0) == kMediaMatteTransition) {
		// The cut and smooth transitions are run with scene ID 0; another matte transition gives
		// its own asset ID as the scene.
		const bool builtIn = assetID == IconModel()->CutTransitionId() || assetID == IconModel()->SmoothTransitionId();
		position = assetID == IconModel()->CutTransitionId() ? 0.0f : asset.AsFloat("icon_pos", 0.5f);
		theater->SetEventInt32(fTransitionID, kRoFieldSceneID, builtIn ? 0 : assetID);
	} else {
		const int32_t source = Assets()->SourceAt(assetID, 0);
		if (source == 0)
			return -1;
		// The scene ID has to be cleared, because the event is shared and may still hold the scene
		// of a matte transition rendered before.
		theater->SetEventInt32(fTransitionID, kRoFieldSceneID, 0);
		theater->SetEventInt32(fTransitionID, kRoFieldSourceID, source);
		IconModel()->PrepareRenderer(source, assetID, 0);
	}
	*outTime = int64_t(double(position) * double(kTransitionMicros));
	return kKindPicture;
}

// Shown enlarged at the title's own default position, where its lines
// are (a title that names none, at its bottom left).
int32_t qoSnapshotIconMaker::build_title(int32_t assetID, int64_t* outTime)
{
	bLayerAccessor overlay;
	bChannelAccessor channel;
	const int32_t quad = quad_asset();
	if (fShotA.FindOverlayLayer(&overlay, true) != 0)
		return -1;
	overlay.RemoveAllChannels();
	if (overlay.FindChannelA(&channel, true) != 0)
		return -1;
	overlay.SetSceneID(quad);
	zRecord title;
	// A positive answer means that the title was described. Zero counts as a failure but is no
	// error code, so it becomes zerr_failed; a negative value is passed on.
	if (int32_t described = Assets()->DescribeAssetSource(assetID, &title, 0, 0); described <= 0)
		return described < 0 ? described : zerr_failed;
	remove_texts(&title);
	if (int32_t err = IconModel()->SetChannelSource(assetID, &channel, 6); err != 0)
		return err;
	// The record has lost its 'text' entries by now. The rest is used twice: to place the channel
	// at a scale of 3.3 and as the channel's veil graphic.
	qoShotFactory::SetDefaultTitlePosition(title, &channel, IconModel()->AspectRatio(), kTitleScale);
	channel.SetVeilGraphic(title);
	// Without an action a source stands at its start whatever the time.
	bMediaAccessor item;
	for (int32_t n = 0; channel.VideoItemAt(&item, n) == 0; n++)
		item.SetAction(0, 0, 0);
	*outTime = kTitleSampleMicros;
	return kKindPicture;
}

int32_t qoSnapshotIconMaker::build_shot(const zRecord& asset, int32_t* outSceneID)
{
	// Works on the asset's own shot and leaves the sample shots untouched. A shot ID that does not
	// resolve gives kKindNoIcon, not an error.
	bShotAccessor shot;
	if (IconModel()->ShotById(asset.AsInt32(kKeyShotID, 0), &shot) != 0)
		return kKindNoIcon;
	IconModel()->PrimeShot(&shot);
	bool video = false;
	bool audio = false;
	// Items count here even without a source. Video outranks audio: a shot with both is rendered,
	// one with audio alone gives kKindAudio, and one with neither gives kKindNoIcon.
	media_of(&shot, false, &video, &audio);
	if (!video)
		return audio ? kKindAudio : kKindNoIcon;
	*outSceneID = shot.GetRecordID();
	return kKindPicture;
}

int32_t qoSnapshotIconMaker::build_plain(int32_t assetID)
{
	bLayerAccessor overlay;
	bChannelAccessor channel;
	if (fShotA.FindOverlayLayer(&overlay, true) != 0)
		return -1;
	overlay.SetSceneID(quad_asset());
	overlay.RemoveAllChannels();
	if (overlay.FindChannelA(&channel, true) != 0)
		return -1;
	IconModel()->SetChannelSource(assetID, &channel, 6);
	bool video = false;
	bool audio = false;
	// What the asset turned out to hold is read back from the sample shot, counting items that
	// have a source. Audio without video gives kKindAudio; with neither, the scene is still
	// rendered.
	media_of(&fShotA, true, &video, &audio);
	return !video && audio ? kKindAudio : kKindPicture;
}
