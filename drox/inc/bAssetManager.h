#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "xRef.h"
#include "zString.h"
#include "zTable.h"

class bAssetList;
class bGuiHooks;
class bFlowObserver;
class roBufferGroup;
class roMoldRegistry;
class roRenderer;
class roRendererCache;
class zObserverHandler;
class zRecord;

using bRendererList = std::vector<xRef<roRenderer>>;

// The assets of one document: an observable table named "asset manager"
// with one record per asset (media files, live sources, titles, scenes,
// transitions, filters, shots). Visible assets are children of the assets
// root in the order added; private ones are children of the table's root.
// Each child of an asset is one source (stream) whose master renderer the
// manager keeps in its own renderer cache under the source record's id.
// It also keeps filtered id lists for the windows (bAssetList), the
// missing-media substitute, the sample pictures and the scene folders.
//
// Locking: the table's reader-writer lock guards the records, the id
// lists and the folder and picture lists; every public operation takes it
// itself, and the holder of the write lock may call them again. Never call
// them while holding only the read lock: a lazy renderer or an id list may
// need the write lock. Lock order: a theater's lock before this table's;
// the renderer caches' locks inside; renderers are called under this lock
// only where no renderer waits for it.
//
// Renderers report their flow (roXIDataFlowNotification) from their own
// threads with their own lock held. The manager's listeners therefore
// never take the table lock: they post the bits and the ratio to the main
// thread's observer handler, whose delivery applies them through
// SetDataFlowBits and SetDeviceAspectRatio. A report for an asset removed
// in the meantime does nothing.
class bAssetManager : public zTable {
public:
	// Neither is owned; the handler must outlive the manager. Without a
	// handler flow reports are dropped.
	bAssetManager(roMoldRegistry* molds, zObserverHandler* mainHandler);
	virtual ~bAssetManager();

	// Setup, after construction, before the assets come.
	void SetBufferGroup(roBufferGroup* group);  // retained until replaced
	roBufferGroup* BufferGroup() const { return fBufferGroup; }
	void AddSceneFolders(const char* folder1, const char* folder2, const char* folder3);
	// Each path becomes a hidden file asset; -1 when one could not be added.
	int32_t SetSamplePictures(const std::vector<zString>& paths);
	int32_t SamplePicture(int32_t n);  // 0 past the end
	int32_t SetMissingMediaFile(const char* path);
	int32_t MissingMediaAsset();  // 0 when none

	// Adding and changing assets.
	// Makes the description's renderers through the molds (unless they are
	// lazy or the kind has none) and adds the asset under the assets root.
	// When no renderer can be made: the molds' code (or -1) with nothing
	// added, unless keep, which adds the asset unavailable ('bunl').
	// errors (may be null) collects the molds' reports.
	int32_t AddAsset(const zRecord& description, int32_t* outID, zRecord* errors, bool keep);
	int32_t AddPrivateAsset(const zRecord& description, int32_t* outID);
	int32_t SetAssetName(int32_t assetID, const char* name);
	// Copies every variable of the record into the asset as one change,
	// then brings the id lists up to date for it. -1 when missing.
	int32_t UpdateAsset(int32_t assetID, const zRecord& record);
	int32_t SetShotIdByUniqueId(const char* uniqueID, int32_t shotID);
	int32_t SetShotId(int32_t assetID, int32_t shotID);  // -1 when the asset is missing
	int32_t TouchIconState(int32_t assetID);  // reports 'icSt' changed
	// 'DtSt' := (bits & mask) | (old & ~mask); -1 when the asset is gone.
	int32_t SetDataFlowBits(int32_t assetID, int32_t mask, int32_t bits);
	int32_t SetDeviceAspectRatio(int32_t assetID, float ratio);
	int32_t RemoveAsset(int32_t assetID);

	// Finding and reading. The finds answer 0 when nothing matches.
	int32_t FindByUniqueId(const char* text);
	int32_t FindByUrl(const char* text);
	int32_t FindByName(const char* text);
	int32_t FindPrivateByUniqueId(const char* text);
	int32_t FindByShotId(int32_t shotID, int32_t* outAssetID);
	int32_t GetAsset(int32_t assetID, zRecord* record);  // a copy, children and ids included
	int32_t GetMediaType(int32_t assetID, int32_t* outType);
	int32_t IsAvailable(int32_t assetID, bool* outAvailable);
	int32_t SourceCount(int32_t assetID);
	int32_t SourceAt(int32_t assetID, int32_t n);
	int32_t AssetsRootID() const { return fAssetsRootID; }

	// Sources and renderers. A renderer handed out carries a reference.
	// The renderer to use for the source; lazy assets get theirs here.
	int32_t GetSourceRenderer(int32_t sourceID, roRenderer** outRenderer);
	// The renderer of the asset's source at index; with substitute, an
	// unavailable asset's video gets the missing-media renderer.
	int32_t CreateSourceRenderer(int32_t assetID, roRenderer** outRenderer, int32_t index, bool substitute);
	bool IsMissingMediaRenderer(roRenderer* renderer);
	int32_t GetSourceFormat(int32_t sourceID, zRecord* format);
	// The asset's sources in order, each with its media format's 'type',
	// read under one lock; known is false where the format cannot be had.
	struct SourceType {
		int32_t sourceID = 0;
		bool known = false;
		uint32_t type = 0;
	};
	std::vector<SourceType> SourceTypes(int32_t assetID);
	// Hands the record to the source's renderer, counts the asset's
	// 'time' up (into stamp when given) and adds the record's variables
	// the asset lacks. 0 when a renderer took it, else -1.
	int32_t SetSourceDescription(int32_t assetID, const zRecord& record, int32_t* outStamp, int32_t index);
	int32_t DescribeAssetSource(int32_t assetID, zRecord* record, int32_t flags, int32_t index);
	int32_t DescribeAssetSources(int32_t assetID, zRecord* record);
	int32_t QueryAssetInterface(int32_t assetID, int32_t index, const char* name, void** out);
	// Every renderer's status with the buffer group; failures become
	// "error" children of the record. Without the table lock: a capture
	// renderer starts its device here.
	void CollectRendererErrors(zRecord* record);

	// Assets from the molds: the devices and sources they describe.
	// Adds each described source not excluded, with a url and a unique id
	// no asset has yet; each failure becomes a child {"error", 'name'} of
	// errors (may be null).
	void AddMoldAssets(zRecord* errors);
	// After the molds rescan: live assets no mold describes any more are
	// marked unavailable, unavailable ones described again get renderers
	// again (both listed in changed), and new capture devices are added
	// (listed in added). Renderers are made before the table is locked,
	// so readers never wait for a device to open. The new renderers are
	// polled with the buffer group after the table lock is released: a
	// capture renderer starts its device there, which waits for a render
	// pass that may be waiting for this table.
	void RefreshMoldAssets(std::vector<int32_t>* added, std::vector<int32_t>* changed);

	// Creating assets from what the operator or the application names.
	// A media file (the one asset of that url when there is one); on
	// failure, with gui given, the alert that says why. The result.
	int32_t AddMediaFile(const char* path, bGuiHooks* gui, int32_t* outID, const char* name);
	// A hidden file under the key as unique id and name; -1 without path or key.
	int32_t AddPrivateFile(const char* path, const char* key, int32_t* outID, int32_t lazyTracks);
	// The cut and the smooth transition, each unless it exists already.
	void AddBuiltInTransitions();
	int32_t AddRemoteSource(const char* address, zRecord* errors, int32_t* outID, int32_t quality, float fps);
	int32_t AddTitleGraphic(const char* name, zRecord* errors, int32_t* outID);
	// The entries of an asset list file ("scene", "matte", "border",
	// "veil_graphic"; others skipped), added as private assets or visible
	// ones; relative urls missing where they are get baseFolder (may be
	// null) before them. -1 when the file cannot be read, else 0, also
	// when entries failed or the file does not parse.
	int32_t LoadAssetList(const char* path, bool isPrivate, const char* baseFolder);
	// Only ever sets the flags: video for live video (or live audio and
	// video with 'mvid'), audio likewise with 'maut'. GetAsset's result.
	int32_t GetMediaFlags(int32_t assetID, bool* outHasVideo, bool* outHasAudio);
	// Capture settings to the renderers of a live video source, or of all.
	void ConfigureVideoRenderers(int32_t assetID, zRecord* settings);
	void ConfigureAllVideoRenderers(zRecord* settings);
	// Presenter settings ("quality", "fps") to every presenter source.
	void SetRemoteSourceSettingsAll(const zRecord& settings);

	// Id lists (see bAssetList). List id 0 stands for all assets in order,
	// as does a list never filled.
	int32_t NewList();
	void DeleteList(int32_t listID);
	int32_t FillList(int32_t listID, const zRecord& criteria);  // -1 for list 0 or unknown
	int32_t AssetIdAt(int32_t n, int32_t listID);  // 0 past the end
	int32_t AssetCount(int32_t listID);
	int32_t IndexOf(int32_t assetID, int32_t listID);  // -1 when absent
	void SortList(int32_t listID, zVarID variable);  // ties and missing records by id
	int32_t GetListCriteria(int32_t listID, zRecord* criteria);
	bAssetList* NewLiveSourceList();
	bAssetList* NewAudioFileList();
	bAssetList* NewFilledList(const zRecord& criteria);  // null when the fill fails

	roRendererCache* RendererCache() const { return fCache.get(); }

private:
	struct IdList;

	int32_t add_asset(const zRecord& description, int32_t* outID, zRecord* errors, int32_t parentID, bool keep);
	int32_t add_hidden_file(const char* path, int32_t* outID, int32_t lazyTracks);
	int32_t insert_asset_locked(const zRecord& description, std::unique_ptr<zRecord> made,
		const bRendererList& renderers, int32_t mediaType, bool unavailable, int32_t parentID);
	void set_asset_sources_locked(const bRendererList& renderers, zRecord* asset);
	void add_listeners_locked(const bRendererList& renderers, int32_t assetID);
	bool resolve_path_locked(const char* url, zString* outPath) const;
	std::vector<std::unique_ptr<zRecord>> mold_descriptions();
	struct LiveAsset;
	std::vector<LiveAsset> live_assets();
	bRendererList add_devices(const std::vector<const zRecord*>& devices, std::vector<int32_t>* added);
	int32_t make_renderers(const zRecord& description, zRecord* errors, zRecord* details, bRendererList* out);
	int32_t create_lazy_renderers(int32_t assetID);
	bool acquire_cached_locked(int32_t sourceID, roRenderer** outRenderer);
	zRecord* asset_locked(int32_t assetID) const;
	// Runs read (or change) on the asset under the table's read (or write)
	// lock: 0, or zerr_failed when assetID names no asset.
	int32_t read_asset(int32_t assetID, const std::function<void(const zRecord& asset)>& read);
	int32_t change_asset(int32_t assetID, const std::function<void(zRecord& asset)>& change);
	int32_t find_by_text(zVarID key, const char* text, bool privateAssets);

	IdList* list_locked(int32_t listID);
	void lists_add_asset_locked(const zRecord& asset);
	void lists_update_asset_locked(const zRecord& asset);
	void lists_remove_asset_locked(int32_t assetID);

	roMoldRegistry* const fMolds;
	zObserverHandler* const fMainHandler;
	std::unique_ptr<bFlowObserver> fFlowObserver;  // added to fMainHandler
	roBufferGroup* fBufferGroup = nullptr;  // one reference
	int32_t fAssetsRootID = 0;
	std::unique_ptr<roRendererCache> fCache;
	std::vector<int32_t> fSamplePictures;  // guarded by the table lock
	int32_t fMissingMediaID = 0;            // guarded by the table lock
	std::vector<std::unique_ptr<IdList>> fLists;  // guarded by the table lock; in creation order
	std::vector<zString> fSceneFolders;     // guarded by the table lock
};
