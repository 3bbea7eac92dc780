#pragma once
#include <cstdint>
#include <mutex>

#include "zRecord.h"
#include "zString.h"

// The application's table of encoder presets, as the documents use it
// until the outputs arrive: each preset is a child "preset" with its name
// 'mPRS', its 'uuid' and its encoder record as first child. Kept in
// memory; Save only counts. Safe from any thread.
class bExportPresets {
public:
	static bExportPresets& Default();

	// 0 with a copy of the named preset's encoder record (and its uuid when
	// asked); -1 when the preset is missing or has no encoder record.
	int32_t GetPreset(const char* name, zRecord* out, zString* outUUID);
	// Adds or replaces the preset of that name.
	void AddPreset(const char* name, const zRecord& encoder, const char* uuid);
	// Every "preset" child of the record with a name and an encoder
	// record joins the table, replacing one of the same name.
	void MergeDocumentPresets(const zRecord& presets);
	int32_t Save();
	int32_t SaveCount();
	void Clear();

private:
	zRecord* find_locked(const char* name);

	std::mutex fLock;
	zRecord fPresets;      // guarded by fLock
	int32_t fSaves = 0;    // guarded by fLock
};
