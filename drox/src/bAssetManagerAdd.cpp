/*
 * Adds assets to the record table and takes them out again. When adding, add_asset has the
 * renderers made while the table is unlocked, then holds the write lock once while
 * insert_asset_locked attaches the record, files a child record for each renderer, updates the
 * kept lists and registers listeners. A child's record id is also the key of its renderer in
 * fCache, so removal must clear both. The functions named _locked here rely on the caller's lock.
 */
#include "bAssetManager.h"

#include "bAssetDataFlow.h"
#include "bKeys.h"
#include "bModule.h"
#include "moMediaKeys.h"
#include "roDataFlowListener.h"
#include "roRenderer.h"
#include "roRendererCache.h"
#include "zErrors.h"
#include "zFSPath.h"
#include "zFileStream.h"
#include "zRecord.h"

namespace {

constexpr uint32_t kAlphaColourSpace = 'rgba';  // a source with an alpha channel

// Kinds whose renderers are made when they are used, never when added.
bool makes_no_renderers(int32_t mediaType)
{
	return mediaType == kMediaScene || mediaType == kMediaMatteTransition || mediaType == kMediaShot ||
		mediaType == kMediaBlankShot;
}

int32_t media_type_for(const char* type, const std::vector<uint32_t>& formats)
{
	const zString text(type);
	if (text == "file")
		return kMediaFile;
	if (text == "capture") {
		// The number of formats decides before their types do: two or more give
		// kMediaLiveAudioVideo, and a type is looked at only when it stands alone.
		if (formats.size() > 1)
			return kMediaLiveAudioVideo;
		if (formats.size() == 1 && formats[0] == kMoTypeAudio)
			return kMediaLiveAudio;
		if (formats.size() == 1 && formats[0] == kMoTypeVideo)
			return kMediaLiveVideo;
		return kMediaNone;
	}
	if (text == "veil")
		return kMediaTitle;
	if (text == "veil_template")
		return kMediaTitleTemplate;
	if (text == "transition")
		return kMediaEffectTransition;
	if (text == "filter")
		return kMediaFilter;
	if (text == "border")
		return kMediaBorder;
	return kMediaNone;
}

void copy_text(zRecord* to, const zRecord& from, zVarID id)
{
	if (const char* text = from.AsCString(id, nullptr); text != nullptr)
		to->SetCString(id, text);
}

}  // namespace

int32_t bAssetManager::AddAsset(const zRecord& description, int32_t* outID, zRecord* errors, bool keep)
{
	return add_asset(description, outID, errors, fAssetsRootID, keep);
}

// The asset hangs under the root and not under fAssetsRootID, so it is not put on the kept lists;
// a failure leaves nothing in the table.
int32_t bAssetManager::AddPrivateAsset(const zRecord& description, int32_t* outID)
{
	return add_asset(description, outID, nullptr, RootID(), false);
}

int32_t bAssetManager::add_hidden_file(const char* path, int32_t* outID, int32_t lazyTracks)
{
	if (path == nullptr)
		return zerr_bad_argument;
	zRecord description;
	description.SetCString(kKeyUrl, path);
	description.SetCString(kKeyName, path);
	description.SetCString(kKeyType, "file");
	description.SetCString(kKeyUniqueID, zFSPath(path).GetLeaf());
	if (lazyTracks != 0)
		description.SetInt32(kKeyLazyTracks, lazyTracks);
	return add_asset(description, outID, nullptr, RootID(), false);
}

// The molds run before the table is locked: making a renderer may open a
// file or a device, and no reader should wait for that. The new asset
// starts as the description's variables, and the molds add their details
// to it.
int32_t bAssetManager::add_asset(const zRecord& description, int32_t* outID, zRecord* errors,
	int32_t parentID, bool keep)
{
	if (outID != nullptr)
		*outID = 0;
	auto asset = std::make_unique<zRecord>();
	asset->Copy(description, false, false);
	int32_t mediaType = description.AsInt32(kKeyMediaType, kMediaNone);
	bRendererList renderers;
	bool unavailable = false;
	if (description.AsInt32(kKeyLazyTracks, 0) == 0 && !makes_no_renderers(mediaType)) {
		int32_t err = make_renderers(description, errors, asset.get(), &renderers);
		if (err == 0 && renderers.empty())
			err = zerr_failed;  // nothing made is no success
		if (err != 0) {
			// Without keep the failure ends here, before the table is touched. With keep,
			// renderers from a partly successful call are dropped and the asset is filed as
			// unavailable with one placeholder child.
			if (!keep)
				return err;
			renderers.clear();
			unavailable = true;
		}
	}
	// A media type in the description wins. Otherwise it comes from the type text and, for a
	// capture, from the formats of the renderers made above.
	if (mediaType == kMediaNone) {
		std::vector<uint32_t> formats;
		for (const xRef<roRenderer>& renderer : renderers) {
			zRecord format;
			renderer->GetFormat(&format, 0);
			formats.push_back(format.AsUInt32(kMoType, 0));
		}
		mediaType = media_type_for(description.AsCString(kKeyType, ""), formats);
	}
	LockWrite();
	const int32_t id = insert_asset_locked(description, std::move(asset), renderers, mediaType, unavailable, parentID);
	UnlockWrite();
	if (id == 0)
		return zerr_failed;
	if (outID != nullptr)
		*outID = id;
	return 0;
}

int32_t bAssetManager::insert_asset_locked(const zRecord& description, std::unique_ptr<zRecord> made,
	const bRendererList& renderers, int32_t mediaType, bool unavailable, int32_t parentID)
{
	zRecord* parent = GetRecord(parentID);
	if (parent == nullptr)
		return 0;
	zRecord* asset = made.get();
	asset->RemoveID(kKeyRecordIndex);
	// The molds were given this record to add details to and may have changed these texts, so the
	// description's are put back; where it has none, the present value stays.
	copy_text(asset, description, kKeyUrl);
	copy_text(asset, description, kKeyName);
	copy_text(asset, description, kKeyType);
	asset->SetInt32(kKeyMediaType, mediaType);
	if (unavailable)
		asset->SetBool(kKeyUnavailable, true);
	asset->SetInt32(kKeyIconState, 0);

	const char* url = description.AsCString(kKeyUrl, nullptr);
	// A url without a unique id gets a generated one: if make_unique_id gives "k7" and the leaf is
	// "clip.mov", the result is "k7_clip.mov".
	if (url != nullptr && !description.ExistsID(kKeyUniqueID)) {
		zString unique;
		make_unique_id(unique);
		unique += "_";
		unique += zFSPath(url).GetLeaf();
		asset->SetCString(kKeyUniqueID, unique.String());
	} else {
		copy_text(asset, description, kKeyUniqueID);
	}
	if (mediaType == kMediaScene || mediaType == kMediaMatteTransition || mediaType == kMediaBorder) {
		zString path;
		if (url != nullptr && resolve_path_locked(url, &path))
			asset->SetCString(kKeyResolvedPath, path.String());
		asset->SetBool(kKeyDontSave, true);
	}
	if (mediaType == kMediaTitleTemplate || mediaType == kMediaEffectTransition || mediaType == kMediaFilter)
		asset->SetBool(kKeyDontSave, true);
	if (mediaType == kMediaTitle || mediaType == kMediaTitleTemplate)
		asset->SetInt32(kKeyVeilTrackCount, 1);

	// The record joins the table before its sources are made, because cache entries and listeners
	// are filed under its id. From here asset is only a borrowed pointer.
	const int32_t id = parent->AddChild(made.release(), zRecord::kAppend);
	if (id == 0)
		return 0;
	set_asset_sources_locked(renderers, asset);
	// Follows the setting of sources, so criteria are matched against a record that already has
	// its alpha track count.
	if (parentID == fAssetsRootID)
		lists_add_asset_locked(*asset);
	// Three lazy tracks give three empty children, an unavailable asset gives one, and the two
	// never add up because lazy assets skip make_renderers. They must come after
	// set_asset_sources_locked, which removes the children it finds.
	const int32_t placeholders = description.AsInt32(kKeyLazyTracks, 0) + (unavailable ? 1 : 0);
	for (int32_t i = 0; i < placeholders; i++)
		asset->AddChild(new zRecord, zRecord::kAppend);
	add_listeners_locked(renderers, id);
	return id;
}

void bAssetManager::set_asset_sources_locked(const bRendererList& renderers, zRecord* asset)
{
	// Old sources go first, each with its cache entry. Remove hands back the reference the cache
	// held, so it is released here; a placeholder may have none.
	while (asset->HasChildren()) {
		zRecord* source = asset->RemoveChild(0);
		if (roRenderer* old = fCache->Remove(source->RecordID()); old != nullptr)
			old->Release();
		delete source;
	}
	const int32_t assetID = asset->RecordID();
	int32_t alphaTracks = 0;
	for (const xRef<roRenderer>& renderer : renderers) {
		const int32_t sourceID = asset->AddChild(new zRecord, zRecord::kAppend);
		zRecord format;
		renderer->GetFormat(&format, 0);
		if (format.AsUInt32(kMoColourSpace, 0) == kAlphaColourSpace)
			alphaTracks++;
		renderer->AddRef();  // for the cache, which takes it
		fCache->Add(renderer.Get(), sourceID, assetID, false);
	}
	if (alphaTracks > 0)
		asset->SetInt32(kKeyAlphaTrackCount, alphaTracks);
}

// The renderer tells a new listener its state at once, on this thread:
// the listener only posts, so the table lock held here is no danger.
void bAssetManager::add_listeners_locked(const bRendererList& renderers, int32_t assetID)
{
	for (const xRef<roRenderer>& renderer : renderers) {
		roXIDataFlowNotification* flow = nullptr;
		if (renderer->QueryInterface(kroXIDataFlowNotification, reinterpret_cast<void**>(&flow)) != 0)
			continue;
		// Takes over the reference from QueryInterface and drops it after each round. The listener
		// is registered with the asset's id, the key that RemoveAsset passes to RemoveListener.
		xRef<roXIDataFlowNotification> hold(flow);
		flow->AddListener(new bAssetDataFlowListener(assetID, fFlowObserver->ObserverID()));
	}
}

bool bAssetManager::resolve_path_locked(const char* url, zString* outPath) const
{
	// The url as given is tried first, then each scene folder in order: with folders /a and /b,
	// "x" is tried as x, /a/x and /b/x. When none exists, outPath is left alone.
	if (zFileStream::Exists(url)) {
		*outPath = url;
		return true;
	}
	for (const zString& folder : fSceneFolders) {
		zString path(folder);
		path += zFSPath::DirectoryString();
		path += url;
		if (zFileStream::Exists(path.String())) {
			*outPath = path;
			return true;
		}
	}
	return false;
}

int32_t bAssetManager::RemoveAsset(int32_t assetID)
{
	LockWrite();
	// The record is detached with its children still on it, so their ids can lead to the cache
	// entries below.
	zRecord* asset = asset_locked(assetID) != nullptr ? RemoveReturnRecord(assetID) : nullptr;
	if (asset == nullptr) {
		UnlockWrite();
		return zerr_failed;
	}
	for (const zRecord* source : asset->Children()) {
		xRef<roRenderer> renderer(fCache->Remove(source->RecordID()));
		roXIDataFlowNotification* flow = nullptr;
		if (renderer && renderer->QueryInterface(kroXIDataFlowNotification, reinterpret_cast<void**>(&flow)) == 0) {
			delete flow->RemoveListener(assetID);
			flow->Release();
		}
	}
	lists_remove_asset_locked(assetID);
	UnlockWrite();
	delete asset;
	return 0;
}
