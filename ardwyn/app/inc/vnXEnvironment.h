#pragma once
#include <string>

// What the presenter and the studio ask of the X server besides what Qt
// asks. Main thread.

// Whether the X display that $DISPLAY names can be opened; when not,
// outProblem gets a sentence for the user saying why, naming the variable
// and what the program needs the display for (a phrase such as "to show
// its windows").
bool vnXDisplayReachable(std::string& outProblem,
	const char* purpose = "to show its window and capture the screen");

// Whether a compositing manager owns the default screen (the owner of the
// selection _NET_WM_CM_S<screen>): only then does a translucent window show
// what lies beneath it. True off X11, where the platform blends by itself.
bool vnCompositingManagerRuns();
