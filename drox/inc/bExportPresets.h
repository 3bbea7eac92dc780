#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "zString.h"
#include "zTable.h"

class moMediaRecord;
class zRecord;

// Keys the table writes on its records ("preset_supported" on each
// preset; "new_preset" and "delete_preset" on the root, set to the record
// ID of the preset added or deleted so that observers of the root hear
// an 'Rmod' naming the change).
constexpr zVarID kKeyPresetSupported = 'kBPs';
constexpr zVarID kKeyNewPreset = 'bPr+';
constexpr zVarID kKeyDeletePreset = 'bPr-';

// The platform name a preset's "only_for_os" must carry to be kept.
constexpr char kPresetPlatformName[] = "mac";

// How BuildPresetMenu titles its items.
enum class bPresetTitles {
	kNames,       // the stored names
	kWithFormat,  // "localised name (format)" while more than one format is supported
};

// The application's encoder presets: the table "export presets", whose one
// record below the table's own root (the preset root, "preset_list") holds
// the presets in order. Each preset is an element "preset" with "name",
// "type" ("encoder" for the ones we list), "uuid", "preset_supported" and
// as first child the encoder record of a movie format ("format" is the
// format's name byte for byte, its children the tracks).
//
// Loaded from the per-user file, which is first a copy of the shipped
// file and is merged with newer shipped presets; written back by Save.
// Every call is safe from any thread and takes the table's lock for its
// duration, except FindPreset, whose caller holds it; plug-ins (formats)
// are asked outside the lock. Changes reach the table's observers as
// 'Rmod' of the preset root. SetFileNames comes before Load.
class bExportPresets : public zTable {
public:
	bExportPresets();
	~bExportPresets();

	// The application's table, made on first use; DeleteDefault (the
	// document library's shutdown) frees it.
	static bExportPresets& Default();
	static void DeleteDefault();
	static void RegisterKeys();  // the field names of the keys above

	int32_t PresetRootID() const { return fRootID; }
	int32_t Version();
	int32_t SupportedFormatCount();

	void SetFileNames(const char* userFile, const char* resourceFile);
	// The per-user file under $XDG_CONFIG_HOME (else ~/.config) in
	// "Tolv Software", the folder made when missing: 0, or -1.
	int32_t UserFilePath(zString& out);
	// Start-up: installs the shipped file from resourcesFolder when the
	// user has none, loads the user's file and merges newer shipped
	// presets. A user file that does not parse is kept beside as ".bak"
	// and replaced by the shipped one. 0, or the failure of the last step.
	int32_t Load(const char* resourcesFolder, bool prepareNow);
	// Parses a preset file into the table: 0; -1 when it does not parse or
	// its root is not "preset_list" (the table then keeps what it had).
	// Presets without a uuid get one and the file is written back (a
	// write-back that fails is traced; the presets stay loaded).
	int32_t LoadFile(const char* path);
	int32_t Save();
	int32_t SaveToFile(const char* path);  // by temporary file and rename

	// Appends a preset ('kBPs' true, a copy of encoder as its encoder
	// record when given); two presets may share a name and lookups find
	// the first. indexOut gets its index. -1 without a preset root.
	int32_t AddPreset(const char* name, const zRecord* encoder, int32_t* indexOut);
	int32_t DeletePreset(const char* name);  // the first of that name, at any depth; -1 when none
	// The encoder record into the first encoder preset of the name, every
	// other preset of that name removed: one is left. Without one, as
	// AddPreset. Observers see it as a new preset ('bPr+'). 0, or -1.
	int32_t ReplacePreset(const char* name, const zRecord& encoder);
	// The first supported encoder preset of the name with an encoder
	// record, or null. The caller holds the lock; the table owns it.
	zRecord* FindPreset(const char* name);
	// Copies of the named preset's encoder record and uuid: 0, or -1.
	int32_t GetPreset(const char* name, zRecord* encoderOut, zString* uuidOut);
	int32_t SetPresetEncoder(const char* name, const zRecord& encoder);
	int32_t GetPresetFormat(const char* name, zString& formatOut);
	// The name of the first supported preset of the format (any format for
	// null or ""): 0; -1 with nameOut untouched when there is none.
	int32_t FindPresetForFormat(zString& nameOut, const char* format);
	int32_t GetPresetTrack(const char* name, uint32_t mediaType, moMediaRecord& trackOut);
	// Appends one item per supported encoder preset of the format (every
	// format for null or ""): 'titl', 'cmd.' the name, "idx" its number.
	void BuildPresetMenu(zRecord& menuOut, const char* format, bPresetTitles titles);
	// The format's summary of the preset and its total bit rate: 0, -1
	// when the preset or its format is missing, else the format's failure.
	int32_t DescribePreset(const char* name, zString& textOut);
	int32_t GetPresetBitRate(const char* name, int32_t* bitsPerSecond);
	// Each output (or document preset) with a name ('mPRS') and an encoder
	// record gives its settings to the table's preset of that name, or is
	// added when the table has none.
	void MergeDocumentPresets(const zRecord& outputs);
	// Writes the session description of a network output, made with the
	// preset's encoder, to path: the output is set up and taken down
	// without sending a sample. 0, or the failure, with no file made.
	int32_t SaveSDPFile(const char* preset, const zRecord& output, const zRecord* annotations, const char* path);

	// Empties the table and forgets its version and preparation; tests
	// start from it.
	void Clear();

private:
	struct Support;

	zRecord* root_locked() const;
	zRecord* find_locked(const char* name) const;
	bool assign_missing_uuids();
	int32_t set_encoder_locked(const char* name, const zRecord& encoder);
	int32_t add_preset_locked(const char* name, const zRecord* encoder, int32_t* indexOut);
	int32_t install_resource_copy(const char* resourcePath, const char* userPath);
	int32_t keep_broken_file(const char* userPath);
	int32_t merge_resource_file(const char* path);
	void prepare();
	void mark_supported();
	void drop_other_os_locked();

	int32_t fRootID = 0;
	zString fUserFileName;       // set before Load
	zString fResourceFileName;   // set before Load
	int32_t fVersion = 1;        // guarded by the table's lock
	int32_t fSupportedFormats = 0;  // guarded by the table's lock
	std::atomic<bool> fPrepared{false};
};
