#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zString.h"
#include "zStringID.h"

class bAssetManager;
class bShotModel;
class zRecord;
class zStream;

// A document's XML file, read or written once. The file holds the assets
// (by unique id, never by the ids of one run), the chroma key
// configurations and the shots with their event trees; a document adds
// its own records around them (ReadRecord, WriteRecord).
//
// Reading goes ReadHeader, the upgrade chain on Root (bUpgradeDocument),
// ReadBody, then the document's own records. Main thread only. The
// shots and chroma keys are read under the theater's write lock and
// written under its read lock, so a render pass never sees half a shot;
// the asset manager's operations lock for themselves.
class bDocumentFile {
public:
	static constexpr int32_t kErrNewerVersion = -11301;
	static constexpr int32_t kErrOlderVersion = -11302;
	// Attributes, text nodes, leading white space of text dropped.
	static constexpr uint32_t kParseOptions = 11;
	// Attributes, text nodes, tab indentation.
	static constexpr uint32_t kWriteOptions = 15;

	// Neither is owned; both outlive the file.
	bDocumentFile(bAssetManager* assets, bShotModel* model);
	~bDocumentFile();
	bDocumentFile(const bDocumentFile&) = delete;
	bDocumentFile& operator=(const bDocumentFile&) = delete;

	// A variable whose values anywhere in a shot are asset ids: unique ids
	// in the file. The count of keys.
	int32_t AddAssetKey(zVarID id);

	// Parses the stream (options 11, or 3 with a header record that names
	// the top-level elements whose text matters) and checks "version"
	// against the expected one. 0; -1 when it does not parse;
	// kErrNewerVersion or kErrOlderVersion.
	int32_t ReadHeader(zStream* stream, int32_t expectedVersion, const zRecord& header);
	// Assets, chroma key configurations and shots into the document (the
	// shots move out of Root into the theater). -1 without "assets"
	// (nothing read) or without "shots" (the assets and keys are in).
	// version 2 or lower also drops the old splash shots.
	int32_t ReadBody(int32_t version);
	int32_t FileVersion(int32_t def) const;
	zRecord* Root() { return fRoot.get(); }
	// A copy of the first element of the name (depth first, the root
	// included) with its children and without record ids; -1 when none.
	int32_t ReadRecord(const char* elementName, zRecord& record);
	// Appends a copy of the record to the root under the name.
	void WriteRecord(const char* elementName, const zRecord& record);
	// The records written so far, then the assets, the chroma key
	// configurations and the shots, as the file of that version. The
	// stream's error, or 0.
	int32_t Write(zStream* stream, int32_t version);
	// Write, as the file at path, without ever damaging the file it
	// replaces: the whole text is made in memory, written beside the path
	// under a temporary name, flushed and renamed over it. The file names
	// path as its own. 0; Write's error, or zerr_disk_full or zerr_failed
	// when the file could not be written, flushed or renamed (the old file
	// then stands as it was, and no temporary file is left).
	int32_t WriteFile(const char* path, int32_t version);
	// The live capture assets of this computer that the file does not
	// know (by unique id), appended in asset order. -1 without an "assets"
	// element or when the list cannot be made.
	int32_t CollectNewDevices(std::vector<int32_t>* outIDs);

	// Where a stored path lies beside the moved document: the part after
	// the old folder (which must end there at a path separator) under the
	// new one. False when the path is not inside the old folder.
	bool MovedPath(const char* stored, zString* outPath) const;

private:
	struct AssetIndex;

	// The asset manager's assets by unique id, shot id and id, made once
	// per read or write so that linking stays linear in the file's size.
	void index_assets();
	int32_t find_unique(const char* uniqueID, bool withPrivate) const;
	int32_t find_unique_of(const zRecord* record, zVarID key, bool withPrivate) const;  // by the key's text
	int32_t read_assets();
	void read_asset(zRecord* asset);
	void add_asset(const zRecord& description, const std::string& unique);
	void read_chroma_keys();
	int32_t read_shots();
	void read_shot(int32_t eventID);
	void relink_channel(zRecord* channel, int32_t assetID);
	void read_filters(zRecord* event);
	void link_chroma_key(zRecord* channel);
	void remove_old_splash_shots();

	void write_assets(zRecord* assets);
	void write_chroma_keys(zRecord* keys);
	void write_shots(zRecord* shots);
	void write_events(zRecord* record, bool dropSources);
	void asset_keys_to_unique_ids(zRecord* record);
	void unique_ids_to_asset_keys(zRecord* record);
	zString unique_id_of(int32_t assetID);

	bAssetManager* fAssets;
	bShotModel* fModel;
	std::unique_ptr<zRecord> fRoot;
	zString fOriginalPath;
	zString fCurrentPath;
	bool fFromOtherSystem = false;
	std::string fOldFolder;  // of the original and the current path, for MovedPath
	std::string fNewFolder;
	std::vector<zVarID> fAssetKeys;
	std::unique_ptr<AssetIndex> fIndex;
};

// The upgrade chain of a parsed file, before its body is read: version 1
// still scales, version 2 object and build fields, version 3 capture
// devices re-linked to this computer's. The last step's result; 0 for
// the current version and any unknown one.
int32_t bUpgradeDocument(zRecord* root, int32_t fileVersion, bAssetManager* assets);
// The chain itself: the step from each version the file is below 4 at,
// oldest first, until one fails; -1 without a root.
using bUpgradeStep = std::function<int32_t(int32_t fromVersion, zRecord* root)>;
int32_t bRunUpgradeChain(zRecord* root, int32_t fileVersion, const bUpgradeStep& step);
int32_t bUpgradeFromVersion1(zRecord* root);
int32_t bUpgradeFromVersion2(zRecord* root);
// A capture asset of the file takes the unique id of this computer's
// device of the same name and address (and guid, when both have one),
// in the assets and everywhere in the shots. Always 0 (-1 without
// "assets").
int32_t bUpgradeFromVersion3(zRecord* root, bAssetManager* assets);
