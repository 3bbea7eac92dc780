#pragma once
#include <cstdint>
#include <vector>

#include "vnFocus.h"
#include "zString.h"

class zRecord;

// One way of choosing a rectangle on the current display.
struct vnFocusPreset {
	static constexpr uint32_t kFullScreen = 1;
	static constexpr uint32_t kCentered = 2;
	static constexpr uint32_t kRegionSelection = 4;

	zString title;
	uint32_t options = 0;
	bool hasRect = false;  // rect is set
	zRect rect;
	int32_t presetID = 0;  // given when the preset is added; 0 before

	void SetRect(const zRect& r)
	{
		rect = r;
		hasRect = true;
	}
	// The custom centred preset has both centred and region selection set.
	bool IsCustomCentered() const { return (options & 6) == 6; }
	bool IsRegionSelection() const { return (options & 6) == 4; }

	// The record form the menus and the main window exchange: "title",
	// "options" (uint32), "rect" only when set, "preset_id" (int32) only
	// when given. Reading takes what is there; missing values read as an
	// empty title, options 0, no rectangle and id 0.
	void ToRecord(zRecord& outRecord) const;
	static vnFocusPreset FromRecord(const zRecord& record);
};

// A rectangle focus: the current preset applied to the maximum rectangle
// (the current display's bounds).
class vnFocusRect : public vnFocus {
public:
	// Always 0. Full screen gives the maximum rectangle; otherwise the
	// preset's rectangle, or the maximum one when that is missing or at most
	// one pixel wide or high, centred in the maximum rectangle when asked.
	int32_t Rect(zRect& outRect) override;

	// Appends a copy under a new process-wide preset id; answers the id.
	int32_t AddPreset(const vnFocusPreset& preset);
	const std::vector<vnFocusPreset>& Presets() const { return fPresets; }
	const vnFocusPreset& Current() const { return fCurrent; }
	void SetCurrent(const vnFocusPreset& preset) { fCurrent = preset; }
	// Replaces the stored preset of the same id; nothing when none matches.
	void ChangePreset(const vnFocusPreset& preset);

	// The same in record form. Presets empties the list record and gives it
	// one child per preset, in order.
	void Presets(zRecord& outList) const;
	void Current(zRecord& outRecord) const { fCurrent.ToRecord(outRecord); }
	void SetCurrent(const zRecord& record) { fCurrent = vnFocusPreset::FromRecord(record); }
	void ChangePreset(const zRecord& record) { ChangePreset(vnFocusPreset::FromRecord(record)); }

	void SetMaximumRect(const zRect& rect) { fMaximumRect = rect; }
	const zRect& MaximumRect() const { return fMaximumRect; }

private:
	std::vector<vnFocusPreset> fPresets;  // in order of addition
	vnFocusPreset fCurrent;               // a copy of the preset in use
	zRect fMaximumRect;
};
