#pragma once
#include <cstdint>

#include "x11Rect.h"
#include "zRect.h"

// One X server per test program, with the Qt application on it:
//   LEFT  (0, 0, 1024 × 768) and RIGHT (1024, 0, 1024 × 768), RIGHT the
//   primary display, so the X11 layer lists RIGHT first, away from the origin;
//   the root painted with the X test pattern;
//   a window manager played by the test: the application "Viewer" (pid 777)
//   with the windows "Notes" and "Chart", "Chart" active.
// Tests skip when Xvfb is missing (vnAppTestWorld::Ready() is then false).
struct vnAppTestWorld {
	static constexpr int32_t kViewerPid = 777;
	static constexpr x11Rect kNotes{ 100, 100, 300, 200 };
	static constexpr x11Rect kChart{ 1100, 200, 400, 300 };
	static inline const zRect kRight{ 1024, 0, 2047, 767 };
	static inline const zRect kLeft{ 0, 0, 1023, 767 };

	static bool Ready();
	static const char* DisplayName();
	static uint32_t ChartWindow();
	// Paints the X test pattern again: a window that came and went leaves
	// the root's plain background where it was.
	static void RepaintPattern();
};

#define VN_REQUIRE_WORLD() \
	do { \
		if (!vnAppTestWorld::Ready()) \
			FAIL() << "Xvfb is not installed (scripts/deps installs it)"; \
	} while (0)

// Runs the Qt event loop until done() holds; false after thirty seconds, a
// bound for a hang on a loaded machine, not for speed.
template <class Done>
bool vnPumpUntil(Done done);

#include <QCoreApplication>
#include <QDeadlineTimer>

template <class Done>
bool vnPumpUntil(Done done)
{
	QDeadlineTimer deadline(30000);
	while (!done()) {
		if (deadline.hasExpired())
			return false;
		QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
	}
	return true;
}
