#pragma once
#include <cstdint>

#include "zRect.h"

class QWidget;
class clPicture;

// Takes the pixels of a rectangle of a widget. On a real display the
// screen's pixels of the window are read, so views drawn with OpenGL come
// out as shown; on the offscreen platform the widget paints itself into
// the capture (OpenGL views with their last frame). Main thread.
class eWindowSnapshot_qt {
public:
	// rect in the widget's coordinates, edges inclusive, clipped to the
	// widget. Fills the empty picture; -1 when nothing is left to take.
	static int32_t Capture(QWidget* widget, const zRect& rect, clPicture* out);
};
