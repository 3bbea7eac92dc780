#pragma once
#include <cstdint>
#include <functional>

class QWidget;

// What the application's X tests share: waits that serve the events,
// where the layout hook says a view is, and the server's own picture of a
// window. The server is the one DISPLAY names, the layout folder the one
// RUK_LAYOUT_DIR names.
namespace qoAppXKit {

// Serves events until the condition holds, at most a minute; the
// condition's last answer.
bool ProcessUntil(const std::function<bool()>& condition);

// The frame the layout hook gives a view of a window: left, top, width,
// height on the screen.
struct Frame {
	int left = 0, top = 0, width = 0, height = 0;
};
bool FrameOf(int32_t windowID, const char* view, Frame* out);

// The pixel at the screen point (x, y) of the window as the server holds
// it, as 0x00RRGGBB; false when the dump fails or the point is outside.
bool WindowPixel(QWidget* window, int x, int y, uint32_t* out);
// How many colours the window shows as the server holds it; 0 when the
// dump fails.
int ColourCount(QWidget* window);
// The window as the server holds it, as a PNG in VANTREL_GRAB_DIR when
// that is set.
void Grab(QWidget* window, const char* name);

}  // namespace qoAppXKit
