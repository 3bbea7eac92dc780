#pragma once
#include <cstdint>
#include <memory>

#include "zColor.h"

class eResources;
class zRecord;

// The icon groups of buttons and icon views, from "icons.xml": elements
// at any depth, found by their name, whose attributes give the picture of
// each state (0 normal, 1 over, 2 down, 3 disabled, 4 on, 5 off), the
// text colours (states 0, 1 and 4 the normal colour, the others the down
// colour) and the transparency of disabled pictures. A state outside 0 to
// 5 is taken as the attribute's ID itself. Main thread.
class eIconGroups {
public:
	explicit eIconGroups(eResources* resources);  // not owned
	~eIconGroups();
	eIconGroups(const eIconGroups&) = delete;
	eIconGroups& operator=(const eIconGroups&) = delete;

	// Reads "icons.xml" as the store. 0; on failure the store is empty and
	// the error is answered.
	int32_t LoadIconGroupsFromDisk();
	// Appends copies of the record's children to the store, loading it
	// first when there is none; false when that load failed (the store is
	// then empty, so a later call adds).
	bool AddIcons(const zRecord& icons);

	// Unknown groups and missing attributes give the default. Texts stay
	// valid until the store changes.
	float GetDisabledAlpha(const char* group, float defaultAlpha);
	zColor GetIconFontColor(const char* group, int32_t state, zColor defaultColor);
	const char* GetIconName(const char* group, int32_t state, const char* defaultName);

private:
	const zRecord* find_group(const char* name);

	eResources* fResources;          // not owned
	std::unique_ptr<zRecord> fStore; // null until loaded
};
