#pragma once
#include <cstdint>
#include <memory>

#include "vnFocus.h"
#include "vnFocusRect.h"
#include "vnFocusWindow.h"

// The presenter's focus: a rectangle focus and a window focus, one of which
// the mode selects. Made at start on the main thread; changed and read under
// the presenter's configuration lock.
class vnFocusManager : public vnFocus {
public:
	static constexpr uint32_t kModeRect = 'rect';
	static constexpr uint32_t kModeWindow = 'wind';

	// displayName: the X server whose windows the window focus lists.
	explicit vnFocusManager(const char* displayName);

	// The selected focus's rectangle, -1 for an unknown mode; in every case
	// limited to 2048 pixels on each side.
	int32_t Rect(zRect& outRect) override;

	void SetFocus(uint32_t mode) { fMode = mode; }
	uint32_t Focused() const { return fMode; }
	vnFocusWindow* FocusWindow() { return fWindowFocus.get(); }
	vnFocusRect* FocusRect() { return &fRectFocus; }
	bool CanFocusOn(uint32_t mode);

private:
	void initialize_focus_rect_presets();

	std::unique_ptr<vnFocusWindow> fWindowFocus;
	vnFocusRect fRectFocus;
	uint32_t fMode = kModeRect;
};
