// The tests run without a display: the GL layer opens the surfaceless
// display (it would take the X server of $DISPLAY), and Qt is offscreen.
#include <cstdlib>

namespace {

const bool gNoDisplay = [] {
	unsetenv("DISPLAY");
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	return true;
}();

}  // namespace
