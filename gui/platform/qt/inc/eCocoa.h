#pragma once
#include <cstdint>

struct ePurse;

// Small bridges from the framework to the desktop: the layer's start-up,
// the application's name, opening URLs and the application's icon. The
// platform's own copy, paste and select-all live in Qt's text widgets,
// so there is no separate edit menu to install. Main thread.
class eCocoa {
public:
	// The platform layer's start-up (eGuiPlatform::Initialize); called by
	// main before anything else of the GUI. Its result.
	static int32_t Initialize(int& argc, char** argv);
	// The name the running application presents (Qt's application name
	// and display name).
	static void ChangeInfoPlistBundleName(const char* name);
	static void SetCocoaMenu() {}
	static void UnsetCocoaMenu() {}
	// Hands the URL to a handler the program registered for its scheme,
	// else to the desktop (xdg-open, run without a shell). True when it
	// was handed on.
	static bool OpenURL(const char* url);
	// The bundle's PNG of that name, scaled smoothly to 128 x 128, becomes
	// the windows' icon. 0, or -1 when the picture does not load.
	static int32_t SetApplicationIconImage(ePurse& purse, const char* name);

	static constexpr int kIconSide = 128;
};
