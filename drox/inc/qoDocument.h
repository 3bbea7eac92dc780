#pragma once
#include <cstdint>
#include <memory>

#include "bDocument.h"
#include "zString.h"

class bAssetList;
class qoPreviewModel;
class qomDocState;

// The application's document: the document base with the preview model,
// the settings the main window, the outputs and scripting keep per
// document, and the five layer codes by which windows and scripts name
// the shot layers. Its settings are records of the document table, so
// windows observe them ('Rmod'); each is read under the table's read lock
// and written under its write lock.
class qoDocument : public bDocument {
public:
	static constexpr int32_t kVersion = 4;
	static constexpr int32_t kLayerCodeCount = 5;
	static constexpr int64_t kDefaultTransitionDuration = 1000000;  // microseconds
	static constexpr float kDefaultVolume = 0.7f;  // the engine's default source volume
	// The streaming service edition's document types; any other type,
	// none included, is an ordinary document.
	static constexpr uint32_t kTypeService = 'gliv';
	static constexpr uint32_t kTypeServicePro = 'gliP';

	qoDocument();
	~qoDocument() override;

	int32_t Init(roBufferGroup* bufferGroup, roMoldRegistry* molds, zObserverHandler* mainHandler) override;
	const char* FileExtension() const override;
	int32_t DocumentVersion() const override { return kVersion; }
	qoPreviewModel* PreviewModel() const { return fPreviewModel.get(); }

	// Layers, by code ('text', 'over', 'norm', 'undr', 'audi' in panel
	// order). The lookups set the code to 'norm' before they look.
	static const uint32_t* LayerCodes();
	static int32_t LayerCodeAt(uint32_t* code, int32_t index);      // -1 past the last
	static int32_t LayerName(uint32_t code, zString& out);           // -1 for an unknown code
	static int32_t LayerCodeFromName(uint32_t* code, const char* name);  // exact names; -1 unknown
	static int32_t LayerKindFromCode(uint32_t code);                  // normal's for any other
	// The asset key holding a shot's place in the layer's grid; normal's
	// for any other code.
	static zVarID LayerSortKey(uint32_t code);

	// The shots made for a layer in the order its grid shows them (by the
	// layer's sort key, then by asset id), and shot searches by name with
	// the text comparison's flags (z_match_method).
	int32_t LayerShotCount(uint32_t code);
	int32_t LayerShotAt(int32_t* outID, uint32_t code, int32_t index);
	int32_t FindLayerShotByName(int32_t* outID, uint32_t code, const char* name, int32_t matchFlags);
	// The shots the operator sees in the layers' grids: every layer's
	// shots, layer after layer in panel order. ShotAt answers -1 past the
	// last.
	int32_t ShotCount();
	int32_t ShotAt(int32_t* outID, int32_t index);
	int32_t FindShotByName(int32_t* outID, const char* name, int32_t matchFlags);
	// A shot for a media file on the layer, with the one-quad scene; the
	// document is dirty after it.
	int32_t AddMediaToLayer(uint32_t code, const char* path, int32_t* outID);
	int32_t DeleteShotAsset(int32_t assetID);

	// Auto-live: the stored choice, inverted while the operator holds the
	// key; the record holds the effective value.
	bool IsAutoLive() const;
	void SetAutoLive(bool on);
	void SetAutoLiveInverted(bool inverted);
	void SetSelectedShot(int32_t assetID);
	void SetLayerSelection(zVarID key, int32_t value);
	int32_t LayerSelection(zVarID key, int32_t def);
	void SetTransitionDuration(int64_t micros);
	int64_t TransitionDuration(int64_t def);
	static int64_t TransitionSpeedDuration(const char* name);  // the default for an unknown name
	// The speed a duration is shown as: the nearest of the five names.
	static const char* TransitionSpeedName(int64_t micros);
	void SetCurrentTransition(const char* uniqueID);
	void CurrentTransition(zString& out, const char* def);
	void BumpSwitchCount();
	void SetMasterVolume(float volume);
	float MasterVolume() const;
	void SetDocumentType(uint32_t type);
	uint32_t DocumentType() const;  // 0 when unset
	bool IsServiceDocument() const;
	void SetOutputAnnotations(const zRecord& annotations);
	void GetOutputAnnotations(zRecord& out) const;
	// The outputs; their unique ids are made distinct as they are set.
	void SetAdvancedOutput(const zRecord& outputs);
	void GetAdvancedOutput(zRecord& out) const;
	bool HasAdvancedOutput() const;
	void GetServicePrefs(zRecord& out) const;
	void SetServicePrefs(const zRecord& prefs);
	void GetLitePrefs(zRecord& out) const;
	void SetLitePrefs(const zRecord& prefs);
	void GetMainWindowState(qomDocState& view);
	int32_t SelectedTransitionSlot();
	// The presets carried by the document join the application's table,
	// which is saved.
	int32_t ApplyOutputPresets();
	// The private title of the unique id as a small veil over the
	// preview's top layer.
	void PlacePreviewOverlay(const char* uniqueID);

	enum Record : int32_t {
		kAutoLive, kSelectedShot, kLayerSelection, kTransitionDuration, kCurrentTransition, kSwitchCount,
		kMainWindowState, kVolume, kAdvancedOutput, kOutputAnnotations, kOutputPresets, kVisualStyle,
		kServicePrefs, kLitePrefs, kRecordCount
	};
	int32_t RecordId(Record record) const { return fRecordIDs[record]; }

protected:
	int32_t ReadState(bDocumentFile& file) override;
	int32_t WriteState(bDocumentFile& file) override;
	void StateWritten() override;
	bool NeedsSaveAfterLoad() override;

private:
	void set_value(Record record, zVarID id, const zRecord& values);
	void put_first_child(Record record, const zRecord& child);
	void get_first_child(Record record, zRecord& out) const;
	void copy_out(Record record, zRecord& out) const;
	void replace(Record record, const zRecord& with);
	void write_auto_live_locked();
	void rebuild_output_presets_locked();
	void store_service_prefs_locked();
	void remove_unused_sources();
	// The first shot asset of the list whose name matches.
	int32_t find_shot(bAssetList* list, const char* name, int32_t matchFlags, int32_t* outID);

	std::unique_ptr<qoPreviewModel> fPreviewModel;
	int32_t fRecordIDs[kRecordCount] = {};
	bool fAutoLive = true;
	bool fAutoLiveInverted = false;
	bool fPasswordsHeld = false;  // the last file read held output passwords
	bOutputPasswords fOutputPasswords;  // the service's entries of the advanced outputs
};
