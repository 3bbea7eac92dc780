#include "vnFocusManager.h"

vnFocusManager::vnFocusManager(const char* displayName)
	: fWindowFocus(vnFocusWindow::Factory(displayName))
{
	initialize_focus_rect_presets();
}

int32_t vnFocusManager::Rect(zRect& outRect)
{
	int32_t err = -1;
	if (fMode == kModeRect)
		err = fRectFocus.Rect(outRect);
	else if (fMode == kModeWindow)
		err = fWindowFocus->Rect(outRect);
	vnClampRectSize(outRect, kMaxSnapshotSide);
	return err;
}

bool vnFocusManager::CanFocusOn(uint32_t mode)
{
	if (mode == kModeRect)
		return true;
	if (mode == kModeWindow)
		return fWindowFocus->CanFocusOnWindows();
	return false;
}

void vnFocusManager::initialize_focus_rect_presets()
{
	struct Row { const char* title; uint32_t options; bool hasRect; zRect rect; bool makeCurrent; };
	const Row kPresets[] = {
		{ "Full Screen", vnFocusPreset::kFullScreen, false, zRect(), true },
		// Its rectangle comes later from the region selector.
		{ "Select Screen Region", vnFocusPreset::kRegionSelection, false, zRect(), true },
		{ "800x600, Centered", vnFocusPreset::kCentered, true, zRect(0, 0, 799, 599), false },
		{ "320x240, Centered", vnFocusPreset::kCentered, true, zRect(0, 0, 319, 239), false },
		// Its size comes later from the width and height fields.
		{ "Custom, Centered", vnFocusPreset::kCentered | vnFocusPreset::kRegionSelection, false, zRect(), false },
	};
	for (const Row& row : kPresets) {
		vnFocusPreset preset;
		preset.title = row.title;
		preset.options = row.options;
		if (row.hasRect)
			preset.SetRect(row.rect);
		fRectFocus.AddPreset(preset);
		// The preset as built, without its id: the start-up code picks the
		// real one from the screen menu.
		if (row.makeCurrent)
			fRectFocus.SetCurrent(preset);
	}
}
