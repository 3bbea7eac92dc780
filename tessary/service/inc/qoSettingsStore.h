#pragma once
#include <cstdint>
#include <vector>

#include "zString.h"

class bChannelAccessor;
class bLayerAccessor;
class bShotAccessor;
class bShotModel;
class qoDocument;
class qoDocumentSession;
class roMoldRegistry;
class zRecord;

// The streaming service edition's named settings, kept in the document as
// children of its service preferences ("glimova_prefs"), each tagged with
// its name as its XML element name: "settings", "login", "dialogs".
// Every save marks the document changed; the setters save only when the
// value differs, so a window writing what it read leaves the document
// clean. The document is borrowed and outlives the store. Main thread.
class qoSettingsStore {
public:
	explicit qoSettingsStore(qoDocument* document) : fDocument(document) {}

	// A copy of the named record with its children and ids; out is
	// emptied when there is none (or no document).
	void Load(const char* name, zRecord& out) const;
	// Replaces the named record by a copy (or appends one) and marks the
	// document changed.
	void Save(const char* name, const zRecord& record);
	zString GetString(const char* name, const char* key) const;  // "" when missing
	void SetString(const char* name, const char* key, const char* value);
	void SetBool(const char* name, const char* key, bool value);

private:
	qoDocument* fDocument;  // borrowed
};

// The service edition's shots have a fixed structure: the picture on the
// overlay layer's channel A, an optional second medium on the underlay
// layer's channel A, the sound on the audio layer's channel A; every other
// channel is silenced (hidden and muted) and the picture channels are
// muted. The helpers below keep that structure on the document session's
// live model. They take the theater's write lock for every change and its
// read lock to read; a lock already held by the caller is re-entered.
// Shots are named by their shot asset id unless a shot accessor is given.
// Main thread.

// The three sources of a shot: 0 where there is none.
struct qoShotSources {
	int32_t picture = 0;
	int32_t second = 0;
	int32_t sound = 0;
};

// A channel counts as muted below this volume; silencing writes
// kSilentLevel as opacity and volume.
constexpr float kMutedBelow = 0.0001f;
constexpr float kSilentLevel = 0.00001f;
// The placement the structure sets its sources with: audio and video.
constexpr int32_t kStructurePlacement = 6;

// Points the accessor at the shot of the shot asset; false when the asset
// or its shot is missing.
bool find_shot_by_asset(qoDocumentSession* session, int32_t shotAssetID, bShotAccessor* shot);
// Under the read lock; all 0 when the shot is missing.
qoShotSources get_shot_sources(qoDocumentSession* session, int32_t shotAssetID);
// The caller holds the theater's lock. The sound falls back to the picture
// when the audio layer or its channel A is missing and the picture's
// channel carries sound.
qoShotSources shot_sources(bShotAccessor* shot);
// Applies the structure with these sources; nothing when the shot is
// missing.
void set_shot_sources(qoDocumentSession* session, int32_t shotAssetID, const qoShotSources& sources);
// The structure on one shot, under the write lock. Applying it again with
// the same sources changes nothing in the theater.
void apply_shot_structure(qoDocumentSession* session, bShotAccessor* shot, const qoShotSources& sources);
// Only in a 'gliv' document: the structure again with the shot's own
// sources.
void restructure_shot(qoDocumentSession* session, bShotAccessor* shot);
// restructure_shot on every shot made for the normal layer.
void restructure_all_shots(qoDocumentSession* session);
// The shot asset's name from its picture's name and its sound's
// ("picture : sound" when they differ).
void rename_shot(qoDocumentSession* session, int32_t shotAssetID);
void rename_shot_from_sources(qoDocumentSession* session, bShotAccessor* shot);
zString asset_name(qoDocumentSession* session, int32_t assetID);  // "" for 0 or a missing asset
bool asset_is_available(qoDocumentSession* session, int32_t assetID);
// The caller holds the write lock; nothing when the channel has no record.
void set_channel_visible(bChannelAccessor* channel, bool visible);
void set_channel_muted(bChannelAccessor* channel, bool muted);
void silence_channel(bChannelAccessor* channel);
void silence_layer(bLayerAccessor* layer);
// Whether a shot made for the normal layer shows a presenter ("rpc") source.
bool has_screencast_shot(qoDocumentSession* session);
// Into out (emptied): copies of the molds' capture descriptions of the
// kind ("video" or "audio") that carry a unique id. For "audio" also the
// other captures whose asset exists with media type 4 (audio and video).
void list_capture_sources(zRecord& out, qoDocumentSession* session, roMoldRegistry* molds, const char* kind);
// Every channel of the layer kind showing oldID in the shots made for the
// normal layer shows newID; the changed shots' assets go into changed once.
void replace_source_in_layer(qoDocumentSession* session, int32_t layerKind, int32_t oldID, int32_t newID,
	std::vector<int32_t>& changed);
// The live camera (picture and second medium) or microphone (sound) is
// replaced in every shot; the model's unique id follows; the shots are
// restructured and renamed and the document is marked changed.
void replace_shot_source(qoDocumentSession* session, int32_t oldID, int32_t newID);
void replace_microphone(qoDocumentSession* session, int32_t oldID, int32_t newID);
// Only in a 'gliv' document whose live camera (microphone) is not
// available: the first capture of that kind takes its place and the old
// asset goes.
void restore_live_input(qoDocumentSession* session, roMoldRegistry* molds);
void restore_live_microphone(qoDocumentSession* session, roMoldRegistry* molds);
// The asset's objects fitted again everywhere, the shots on air taken
// again and their icons refreshed.
void refit_asset_everywhere(qoDocumentSession* session, int32_t assetID);
// The asset ids of the model's live camera and microphone: 0 when none.
int32_t live_camera_asset(qoDocumentSession* session);
int32_t live_microphone_asset(qoDocumentSession* session);
