#pragma once

// What the presenter asks of the X server besides what Qt asks. Main
// thread.

// Whether a compositing manager owns the default screen (the owner of the
// selection _NET_WM_CM_S<screen>): only then does a translucent window show
// what lies beneath it. True off X11, where the platform blends by itself.
bool vnCompositingManagerRuns();
