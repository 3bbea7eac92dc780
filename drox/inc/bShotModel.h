#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "bShotAccessors.h"
#include "zString.h"
#include "zStringID.h"

class bAssetManager;
class bAssetRendererCache;
class bMediaAccessor;
class bSceneAssetSource;
class roBufferGroup;
class roRenderProgram;
class roMediaBuffer;
class roRenderer;
class roRendererCache;
class roTheater;
struct soObjectPlacement;
class zRecord;

// One line of a take: the shot to put on the layer root of the kind (1 to
// 6), the transition asset to run from what was there (0 for none) and
// whether the copy goes on air invisible. A line without a shot is skipped.
struct bTakeEntry {
	int32_t kind = 0;
	bShotAccessor* shot = nullptr;
	int32_t transition = 0;
	bool invisible = false;
};
constexpr int32_t kTakeEntryCount = 5;

// The document's view of its theater: the shots under the shots list, six
// layer roots in the main scene on which the program is composed, and the
// model's own staging event. Several models share one theater and one
// asset manager; each has its own renderer cache, registered with the
// purge timer while the model lives. Every operation takes the theater's
// lock itself (write for changes, read for queries), always before the
// asset manager's lock.
class bShotModel {
public:
	// The scene asset source may be null.
	bShotModel(bAssetManager* assets, bSceneAssetSource* scenes, roTheater* theater);
	virtual ~bShotModel();
	bShotModel(const bShotModel&) = delete;
	bShotModel& operator=(const bShotModel&) = delete;

	// The caller owns the program; it composes with the document's scenes.
	virtual roRenderProgram* CreateRenderProgram(roBufferGroup* group, roMediaBuffer* output, int32_t value, int32_t flags);
	virtual roRendererCache* RendererCache();
	virtual int32_t TopLayerRoot() { return fLayerRoots[5]; }

	void LockWrite();
	void UnlockWrite();
	void LockRead();
	void UnlockRead();
	int32_t Observe(int32_t observerID, int32_t recordID, zVarID variableID);
	int32_t ObserveShot(int32_t observerID, int32_t eventID);
	int32_t StopObservingShot(int32_t observerID, int32_t eventID);
	int32_t ObserveVisibility(int32_t observerID);
	int32_t StopObservingVisibility(int32_t observerID);
	// The caller holds the write lock; -1 for id 0 or a missing record.
	int32_t BumpChangeCount(int32_t eventID, int32_t* outValue);

	roTheater* Theater() const { return fTheater; }
	int64_t TimeScale() const;
	int32_t LayerRootId(int32_t kind) const;  // 0 outside 1..6
	int32_t StagingEventId() const { return fStagingID; }
	void CurrentShotOfLayer(roEventAccessor* accessor, int32_t kind);
	int32_t ShotOnLayer(int32_t kind);
	int32_t LayerShowingShot(int32_t shotID);

	zRecord* ShotsRecord();  // the caller holds a lock
	int32_t ShotCount();
	int32_t ShotAt(int32_t index, bShotAccessor* shot);
	int32_t ShotById(int32_t eventID, bShotAccessor* shot);

	zRecord* ChromaKeyDataRecord();  // the caller holds a lock
	int32_t CutTransitionId() const { return fCutID; }
	int32_t SmoothTransitionId() const { return fSmoothID; }
	void SetCameraUniqueId(const char* text) { fCameraID = text != nullptr ? text : ""; }
	void SetAnyCamera() { fCameraID = "*"; }
	const zString& CameraUniqueId() const { return fCameraID; }
	void SetMicUniqueId(const char* text) { fMicID = text != nullptr ? text : ""; }
	void SetAnyMic() { fMicID = "*"; }
	const zString& MicUniqueId() const { return fMicID; }
	float AspectRatio() const { return fAspectRatio == 0.0f ? kDefaultAspect : fAspectRatio; }
	void SetAspectRatio(float ratio) { fAspectRatio = ratio == 0.0f ? kDefaultAspect : ratio; }
	int32_t TopOverlayLayer(bLayerAccessor* layer);

	int32_t NewShot(bShotAccessor* shot, bool isPrivate);
	int32_t DuplicateShot(bShotAccessor* source, bShotAccessor* shot);
	int32_t CopyShot(roEventAccessor* source, roEventAccessor* destination);
	virtual int32_t RemoveShot(int32_t eventID);

	// The renderer of a source, borrowed from the model's cache: valid
	// while the caller holds the theater's lock, under which the purge
	// timer drops entries. Null when none can be made.
	roRenderer* GetRenderer(int32_t sourceID, int32_t assetID, int32_t index);
	bool PrepareRenderer(int32_t sourceID, int32_t assetID, int32_t index);
	bool PrepareAssetRenderer(int32_t assetID, int32_t sourceID);
	// The asset manager's operation, under the theater's write lock.
	int32_t SetSourceDescription(int32_t assetID, const zRecord& record, int32_t* outStamp, int32_t index);
	// Placement flags: 2 audio sources, 4 video sources.
	int32_t SetChannelSource(int32_t assetID, bChannelAccessor* channel, int32_t placement);
	int32_t ReassignAssets(const std::vector<std::pair<int32_t, int32_t>>& pairs, std::vector<int32_t>* outShots);
	int32_t CollectShotsUsingAsset(int32_t assetID, std::vector<int32_t>* outShots);
	bool ChannelMediaSize(bChannelAccessor* channel, int32_t* outWidth, int32_t* outHeight);
	// Re-fits the channels of layers that have a scene of their own to
	// where that scene puts their object: those showing the asset, or with
	// -1 those that keep their picture's aspect ratio.
	void RefitMedia(int32_t assetID);
	// Converts the object geometry of every channel of a document written
	// at an older file version; the first channel's error, after all were
	// tried.
	int32_t upgrade_geometry(int32_t fileVersion, bool scaleVideo);

	bool HasAttachedAsset(const char* uniqueID, roEventAccessor* event);
	void DetachAsset(const char* uniqueID, roEventAccessor* event);
	void AttachAsset(const char* uniqueID, roEventAccessor* event);

	void PrimeShot(bShotAccessor* shot) { prime_shot(shot, true); }

	// Taking shots on air; times and durations in theater units. A take
	// writes under the theater's write lock, so a render pass sees all of
	// it or none; the shots are primed before.
	// Puts the shots of the table (kTakeEntryCount lines) on their layer
	// roots and, with a program transition asset, adds a transition over
	// the whole program. -1 with nothing changed while such a transition
	// is still in the theater; else the last taken line's result (-1 for
	// a kind without a layer root).
	int32_t Take(int64_t time, int64_t duration, const bTakeEntry* table, int32_t programTransition,
		const zRecord* transitionData);
	// Replaces the "transition_data" of the program transition running the
	// asset; -1 when none does.
	int32_t SetTakeTransitionData(int32_t assetID, const zRecord& data);
	// Copies the shot into the staging event (the accessor is attached to
	// it) for a one-off render: media already playing in the program are
	// left without a source there. 0.
	int32_t StageShot(int64_t time, bShotAccessor* shot, roEventAccessor* accessor);
	// Moves the media of each layer's current shot to the next or the
	// previous stream marker.
	void JumpToMarker(int64_t time, bool forward);

	static constexpr float kDefaultAspect = 1.5f;

protected:
	bAssetManager* Assets() const { return fAssets; }
	bSceneAssetSource* Scenes() const { return fScenes; }
	int32_t set_channel_source(int32_t assetID, bChannelAccessor* channel, int32_t number, int32_t placement);
	void prime_shot(bShotAccessor* shot, bool withTitles);

private:
	void create_layer_roots();
	int32_t current_shot_locked(int32_t kind);
	int32_t find_attached_locked(int32_t eventID, const char* uniqueID);
	void fit_channel(bChannelAccessor* channel, const zRecord& format, int32_t assetID);
	void hand_title(roRenderer* renderer, bChannelAccessor* channel);
	// Where the layer's scene puts the channel's object; false without a
	// scene of its own or an object for the channel's input.
	bool scene_placement(bLayerAccessor* layer, bChannelAccessor* channel, soObjectPlacement* out);
	void refit_channel_locked(bLayerAccessor* layer, bChannelAccessor* channel, bool matched);

	// The take's steps; the caller holds the write lock.
	int32_t take_layer_locked(int64_t time, int64_t duration, const bTakeEntry& entry);
	void refresh_edited_titles_locked(bShotAccessor* shot, int32_t onAirID);
	int32_t take_on_layer_root_locked(int32_t currentID, int32_t rootID, int64_t time, int64_t duration,
		const bTakeEntry& entry);
	void restart_transition_locked(zRecord* root, int64_t time, int64_t duration, const bTakeEntry& entry);
	void sync_shot_media_locked(int64_t time, int64_t channelDuration, int64_t transitionDuration, int32_t eventID,
		bool blanking);
	void seek_item_to_marker_locked(int64_t time, bMediaAccessor* item, bool relative, int32_t marker,
		int64_t explicitDuration);
	void add_program_transition_locked(int32_t assetID, int64_t time, int64_t duration, const zRecord* data);
	void jump_layer_to_marker_locked(int32_t kind, int64_t time, bool forward);
	roRenderer* cached_renderer_locked(int32_t sourceID);
	// Theater units from a value in the media's time scale; 0 when the
	// scale is not positive.
	int64_t to_theater_units(int64_t value, int64_t mediaScale) const;

	bAssetManager* fAssets;
	std::unique_ptr<bAssetRendererCache> fCache;
	roTheater* fTheater;
	bSceneAssetSource* fScenes;
	int32_t fLayerRoots[6] = {};  // normal, text, overlay, underlay, audio, top
	int32_t fStagingID = 0;
	int32_t fPrivateRootID = 0;
	int32_t fChromaKeyDataID = 0;
	int32_t fCutID = 0;
	int32_t fSmoothID = 0;
	zString fCameraID;
	zString fMicID;
	float fAspectRatio = kDefaultAspect;
};

// Re-fits a channel's picture to its media size with the model's aspect
// ratio and no transform; used by the shot editor and by
// bShotModel::CollectShotsUsingAsset.
void reset_layer_object_position(bShotModel* model, bLayerAccessor* layer, bChannelAccessor* channel);
