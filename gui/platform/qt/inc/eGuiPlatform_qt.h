#pragma once
#include <cstdint>

// The Qt layer's start. Install chooses it as the framework's platform;
// eGuiPlatform::Initialize then makes the QApplication on the calling
// thread, which becomes the application's thread (argc and argv must
// outlive it), and eWindowManager::Factory makes eWindowManager_qt. Both
// on the process's main thread, before eApp::Run.
class eGuiPlatform_qt {
public:
	static void Install();
	// Deletes the QApplication made by Initialize; after the last window.
	static void Shutdown();
};
