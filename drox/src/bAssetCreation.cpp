/*
 * Turns files, remote addresses, titles and the built-in transitions into description records and
 * passes them to AddAsset or AddPrivateAsset, which do the real adding. What differs between the
 * kinds is the type text, the media type and where the unique id comes from. The rest of the code
 * answers whether a live asset carries picture or sound, and passes settings on to the renderers
 * or remote interfaces behind the assets' sources.
 */
#include "bAssetManager.h"
#include "bGuiHooks.h"
#include "bKeys.h"
#include "bModule.h"
#include "moMediaKeys.h"
#include "roRPCSettings.h"
#include "roRenderer.h"
#include "xRef.h"
#include "zErrors.h"
#include "zFSPath.h"
#include "zFormat.h"
#include "zRecord.h"

namespace {

// These ids are looked up to see whether a transition is already there, so changing one would add
// a second copy beside an asset that holds the old id.
constexpr char kCutID[] = "-- CUT --";
constexpr char kSmoothID[] = "-- SMOOTH --";

// The movie codes that have alerts of their own.
constexpr int32_t kErrMpegUnreadable = -1251;
constexpr int32_t kErrNoVideoCodec = -1007;
constexpr int32_t kErrNoDivXCodec = -1008;

// Shows one alert for a failed adding; codes without a case of their own get the general media
// text. gui is used untested, so the caller checks it for null first.
void alert_for(bGuiHooks* gui, int32_t err)
{
	switch (err) {
	case kErrMpegUnreadable:
		gui->AppModalAlert("unable_to_open_mpeg", "unable_to_open_mpeg_sub");
		break;
	case kErrNoVideoCodec:
		gui->AppModalAlert("unable_to_open_vid_codec", "unable_to_open_vid_codec_sub");
		break;
	case kErrNoDivXCodec:
		gui->AppModalAlert("unable_to_open_vid_codec", "unable_to_open_no_divx_codec_sub");
		break;
	default:
		gui->AppModalAlert("unable_to_open_media", "unable_to_open_media_sub");
		break;
	}
}

}  // namespace

int32_t bAssetManager::AddMediaFile(const char* path, bGuiHooks* gui, int32_t* outID, const char* name)
{
	// Cleared before the tests, so that a caller who ignores the result finds 0 and not an old id
	// after a bad argument.
	if (outID != nullptr)
		*outID = 0;
	if (path == nullptr)
		return zerr_bad_argument;
	// The same path is not added twice: the asset already holding this url is answered as a
	// success, and its name stays even when another name is passed.
	if (const int32_t existing = FindByUrl(path); existing != 0) {
		if (outID != nullptr)
			*outID = existing;
		return 0;
	}
	zRecord description;
	description.SetCString(kKeyType, "file");
	description.SetCString(kKeyUrl, path);
	// Without a name the last part of the path is used, so "/media/clip.mov" gives "clip.mov".
	description.SetCString(kKeyName, name != nullptr ? name : zFSPath(path).GetLeaf());
	const int32_t err = AddAsset(description, outID, nullptr, false);
	if (err != 0 && gui != nullptr)
		alert_for(gui, err);
	return err;
}

// The key serves as both name and unique id, which lets FindPrivateByUniqueId find the file again.
// Unlike AddMediaFile, this does not look for an asset with the same path first.
int32_t bAssetManager::AddPrivateFile(const char* path, const char* key, int32_t* outID, int32_t lazyTracks)
{
	if (path == nullptr || key == nullptr)
		return zerr_failed;
	zRecord description;
	description.SetCString(kKeyType, "file");
	description.SetInt32(kKeyMediaType, kMediaFile);
	description.SetCString(kKeyName, key);
	description.SetCString(kKeyUniqueID, key);
	description.SetCString(kKeyUrl, path);
	// A count of 0 leaves the variable out of the record instead of storing a zero.
	if (lazyTracks != 0)
		description.SetInt32(kKeyLazyTracks, lazyTracks);
	return AddPrivateAsset(description, outID);
}

// Under the write lock from the test to the adding, so that two models
// made at once add each transition once. Transitions make no renderers,
// so no mold runs under the lock.
void bAssetManager::AddBuiltInTransitions()
{
	bGuiHooks& gui = bGuiHooks::Current();
	const struct {
		const char* unique;
		const char* nameKey;
	} kTransitions[] = { { kCutID, "transition_Cut" }, { kSmoothID, "transition_Smooth" } };
	LockWrite();
	for (const auto& transition : kTransitions) {
		// This lookup takes the read lock while this thread already owns the write lock, so it
		// relies on the table letting the write owner lock again.
		if (FindByUniqueId(transition.unique) != 0)
			continue;
		zRecord description;
		description.SetInt32(kKeyMediaType, kMediaMatteTransition);
		description.SetCString(kKeyName, gui.Lookup(transition.nameKey).String());
		description.SetCString(kKeyUniqueID, transition.unique);
		AddAsset(description, nullptr, nullptr, false);
	}
	UnlockWrite();
}

int32_t bAssetManager::AddRemoteSource(const char* address, zRecord* errors, int32_t* outID, int32_t quality,
	float fps)
{
	// The address becomes unique id and url alike, and also fills the place in the localised name
	// pattern. No search for an existing asset with that address is made here.
	if (address == nullptr)
		return zerr_bad_argument;
	zRecord description;
	description.SetCString(kKeyType, "rpc");
	description.SetInt32(kKeyMediaType, kMediaLiveVideo);
	description.SetCString(kKeyName,
		zFormatChecked(bGuiHooks::Current().Lookup("p_remote_viewing_name").String(), {address}).String());
	description.SetCString(kKeyUniqueID, address);
	description.SetCString(kKeyUrl, address);
	description.SetInt32(kMoQuality, quality);
	description.SetFloat(kMoFPS, fps);
	return AddAsset(description, outID, errors, false);
}

int32_t bAssetManager::AddTitleGraphic(const char* name, zRecord* errors, int32_t* outID)
{
	zRecord description;
	description.SetCString(kKeyType, "veil");
	description.SetInt32(kKeyMediaType, kMediaTitle);
	if (name != nullptr)
		description.SetCString(kKeyName, name);
	// Titles have no file or address to be known by, so the id is built from bUniqueMicros: a
	// value of 1234 gives "veil_title_1234".
	zString unique;
	unique.sprintf("veil_title_%lld", static_cast<long long>(bUniqueMicros()));
	description.SetCString(kKeyUniqueID, unique.String());
	// The new title starts with one empty "veil_graphic" child. The description takes over the
	// allocated record.
	description.AddChild(new zRecord("veil_graphic"), zRecord::kAppend);
	return AddAsset(description, outID, errors, false);
}

// Sets flags to true but does not clear them, so the caller must start both at false. A live
// audio-and-video asset with one video track and no audio tracks sets only the video flag; a live
// video asset sets it without looking at its track count. Either pointer may be null.
int32_t bAssetManager::GetMediaFlags(int32_t assetID, bool* outHasVideo, bool* outHasAudio)
{
	zRecord asset;
	const int32_t err = GetAsset(assetID, &asset);
	if (err != 0)
		return err;
	const int32_t type = asset.AsInt32(kKeyMediaType, kMediaNone);
	if (outHasVideo != nullptr &&
		(type == kMediaLiveVideo || (type == kMediaLiveAudioVideo && asset.AsInt32(kKeyVideoTracks, 0) != 0)))
		*outHasVideo = true;
	if (outHasAudio != nullptr &&
		(type == kMediaLiveAudio || (type == kMediaLiveAudioVideo && asset.AsInt32(kKeyAudioTracks, 0) != 0)))
		*outHasAudio = true;
	return 0;
}

void bAssetManager::ConfigureVideoRenderers(int32_t assetID, zRecord* settings)
{
	int32_t type = kMediaNone;
	// Assets that are missing or not live video are passed over silently, which lets
	// ConfigureAllVideoRenderers call this for every asset it walks.
	if (GetMediaType(assetID, &type) != 0 || (type != kMediaLiveVideo && type != kMediaLiveAudioVideo))
		return;
	const int32_t count = SourceCount(assetID);
	for (int32_t i = 0; i < count; i++) {
		roRenderer* renderer = nullptr;
		// A source whose renderer can't be had is skipped, and the others still get the settings.
		if (GetSourceRenderer(SourceAt(assetID, i), &renderer) != 0)
			continue;
		xRef<roRenderer> hold(renderer);
		renderer->Reconfigure(settings, nullptr);
	}
}

void bAssetManager::ConfigureAllVideoRenderers(zRecord* settings)
{
	// The walk goes by position and ends at the first id of 0, which AssetIdAt gives past the end.
	for (int32_t n = 0, id; (id = AssetIdAt(n, 0)) != 0; n++)
		ConfigureVideoRenderers(id, settings);
}

void bAssetManager::SetRemoteSourceSettingsAll(const zRecord& settings)
{
	for (int32_t n = 0, id; (id = AssetIdAt(n, 0)) != 0; n++) {
		const int32_t count = SourceCount(id);
		for (int32_t i = 0; i < count; i++) {
			roXIRPC_Settings* remote = nullptr;
			// Asking for the interface picks out the remote sources: a source that doesn't offer
			// it is skipped, so no media type test is needed.
			if (QueryAssetInterface(id, i, kroXIRPC_Settings, reinterpret_cast<void**>(&remote)) != 0)
				continue;
			xRef<roXIRPC_Settings> hold(remote);
			remote->SetSettings(settings);
		}
	}
}
