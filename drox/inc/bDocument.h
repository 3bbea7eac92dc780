#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "bOutputPasswords.h"
#include "xRef.h"
#include "zRecord.h"
#include "zString.h"

class bAssetManager;
class bDocumentFile;
class bSceneAssetSource;
class bShotModel;
class roBufferGroup;
class roMoldRegistry;
class roTheater;
class zObserverHandler;
class zTable;

// One document's data model and its file. The document's own small
// records (the dirty flag, the display name) live in a table of their
// own, "bDocument", so that windows can observe them; changing one posts
// 'Rmod' to its observers when the write lock is released.
//
// Abstract: the application's document supplies the file extension, the
// version it writes and the reading and writing of its own records.
// Load, Save and SaveAs run on the main thread.
class bDocument {
public:
	static constexpr uint32_t kLoadUpgrade = 1;       // upgrade an older file
	static constexpr uint32_t kLoadSettingsOnly = 2;  // keep our assets and shots

	bDocument();
	virtual ~bDocument();
	bDocument(const bDocument&) = delete;
	bDocument& operator=(const bDocument&) = delete;

	// Once, right after construction: the asset manager over the molds
	// (flow reports go to mainHandler), the scene asset source, the
	// theater and the live and icon models. The buffer group is retained.
	virtual int32_t Init(roBufferGroup* bufferGroup, roMoldRegistry* molds, zObserverHandler* mainHandler);

	// The extension without its dot, and the file version written.
	virtual const char* FileExtension() const = 0;
	virtual int32_t DocumentVersion() const = 0;

	uint32_t TableID() const;
	zTable* Table() const { return fTable.get(); }
	roBufferGroup* BufferGroup() const { return fBufferGroup.Get(); }
	bAssetManager* AssetManager() const { return fAssets.get(); }
	bSceneAssetSource* SceneAssetSource() const { return fScenes.get(); }
	roTheater* Theater() const { return fTheater.get(); }
	bShotModel* LiveModel() const { return fLiveModel.get(); }
	bShotModel* IconModel() const { return fIconModel.get(); }
	// The transition settings, which the application's document keeps.
	zRecord& TransitionData() { return fTransitionData; }
	// The asset of the one-quad scene; 0 when the document has none.
	int32_t OneQuadAssetId();
	int32_t DirtyRecordId() const { return fDirtyRecordID; }
	int32_t NameRecordId() const { return fNameRecordID; }

	bool IsDirty() const;
	void SetDirty(bool dirty);
	// Null removes the name, and the display name follows the path again.
	void SetPrettyName(const char* name);
	// The pretty name; else the path's leaf without its extension; else
	// "document_untitled" in the current language and a number this document
	// keeps for its life.
	void DisplayName(zString& out);

	int32_t GetPath(zString& out) const;  // -1 when none is set
	void SetPath(const char* path);       // null deletes it
	bool HasPath() const { return fPath != nullptr && fPath->Length() > 0; }

	// out = name, plus "." and the extension (FileExtension when null)
	// unless the name already ends in that extension or the document's
	// own. Whether anything was appended.
	bool AddFileExtension(zString& out, const char* name, const char* extension) const;

	// Frame shape of the document's video, by four-character type (unset
	// and unknown types read as 'ntsc', 720 x 480).
	void SetAspectRatioType(uint32_t type);
	uint32_t AspectRatioType(uint32_t def = 'ntsc') const;
	float AspectRatio() const;
	bool AspectRatioSize(int32_t* width, int32_t* height) const;  // false for a null pointer

	// A window hears 'Rmod' for every change of the record's variables.
	void Observe(int32_t observerID, int32_t recordID);
	void StopObserving(int32_t observerID, int32_t recordID);

	// The output settings that go with the chosen output preset.
	void SetOutputSettings(const char* preset, const zRecord& outputs);
	void ClearOutputPreset();
	bool HasOutputPreset() const;
	// A copy whose outputs have unique ids 'runi' that no two share: a
	// repeated or missing id is replaced by one past the largest.
	void GetOutputSettings(zString& preset, zRecord& out) const;
	zRecord& OutputRecord() { return fOutputs; }
	// Each output (a child) keeps its unique id 'runi' unless an earlier
	// one has it or it is above INT32_MAX less the number of outputs; the
	// others take the numbers after the largest, in order, which never
	// pass INT32_MAX. Whether any was given.
	static bool RenumberOutputIds(zRecord& outputs);

	// The windows the document had open, and where they were.
	void SetOpenWindows(const zRecord& record) { fOpenWindows.Copy(record, true, true); }
	void GetOpenWindows(zRecord& out) const { out.Copy(fOpenWindows, true, true); }
	void SetWindowInfo(const zRecord& record) { fWindowInfo.Copy(record, true, true); }
	void GetWindowInfo(zRecord& out) const { out.Copy(fWindowInfo, true, true); }

	// Reads the document at path. With kLoadUpgrade an older file goes
	// through the upgrade chain and leaves the document dirty; without it
	// bDocumentFile::kErrOlderVersion. A newer file:
	// bDocumentFile::kErrNewerVersion, nothing read. fileVersion (may be
	// null) is 0 until the version is known to be readable. newDevices
	// (may be null) gets the live capture assets the file does not know.
	int32_t Load(const char* path, uint32_t flags, int32_t* fileVersion,
		std::vector<int32_t>* newDevices = nullptr);
	// Writes the document over its path without ever damaging the file
	// there. -1 without a path; a failed write keeps the document dirty and
	// returns its error. Output passwords go to the Secret Service, never
	// into the file.
	int32_t Save();
	// Saves to path, which becomes the document's path only when the save
	// succeeded; a failure leaves the path (and the dirty flag) as they were.
	int32_t SaveAs(const char* path);
	// After a load of an older file (the version Load reported): converts
	// the object geometry of the live model's shots. 0 for a current file.
	int32_t UpgradeGeometry(int32_t fileVersion, bool scaleVideo);

	// The table record as an element of the file, under the table's read
	// lock; and back, its variables replaced by the element's and reported
	// (the caller holds the write lock, as ReadState does). -1 without the
	// record or the element.
	int32_t WriteTableRecord(bDocumentFile& file, const char* elementName, int32_t recordID) const;
	int32_t ReadTableRecord(bDocumentFile& file, const char* elementName, int32_t recordID);

protected:
	// The document's own records, from and into the file, under the
	// table's write lock.
	virtual int32_t ReadState(bDocumentFile& file) = 0;
	virtual int32_t WriteState(bDocumentFile& file) = 0;
	// Once the file of WriteState is written whole; never after a failed
	// save. Overrides call this one.
	virtual void StateWritten();
	// Before each load and save.
	virtual void PrepareFile(bDocumentFile& file);
	virtual bool NeedsSaveAfterLoad() { return false; }
	// Given the empty header record before a load.
	virtual void BeforeRead(zRecord& header) { (void)header; }
	// The upgrade chain on an older file's root, before its body is read.
	virtual int32_t UpgradeDocument(zRecord* root, int32_t fileVersion);
	// Its steps, from the version named; each the chain's own by default.
	virtual int32_t UpgradeFromVersion1(zRecord* root);
	virtual int32_t UpgradeFromVersion2(zRecord* root);
	virtual int32_t UpgradeFromVersion3(zRecord* root);

private:
	void read_settings(bDocumentFile& file);
	void write_settings(bDocumentFile& file);
	int32_t save_to(const char* path);

	std::unique_ptr<zTable> fTable;
	std::unique_ptr<roTheater> fTheater;
	std::unique_ptr<bAssetManager> fAssets;
	std::unique_ptr<bSceneAssetSource> fScenes;
	std::unique_ptr<bShotModel> fLiveModel;
	std::unique_ptr<bShotModel> fIconModel;
	xRef<roBufferGroup> fBufferGroup;
	zRecord fTransitionData{ "transition_data" };
	zString fOutputPreset;
	zRecord fOutputs;
	bOutputPasswords fOutputPasswords;  // the service's entries of fOutputs
	zRecord fOpenWindows;
	zRecord fWindowInfo;
	std::unique_ptr<zString> fPath;
	int32_t fDirtyRecordID = 0;
	bool fDirtyCache = false;
	int32_t fNameRecordID = 0;
	zRecord fPrefs{ "document_prefs" };
	int32_t fUntitledNumber = -1;
};
