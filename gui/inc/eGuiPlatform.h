#pragma once
#include <cstdint>

class eApp;
class eWindowManager;
struct ePurse;

// The platform layer under the framework. A program's main calls
// Initialize before eApp::Run, on the main thread; argc and argv must
// outlive the layer. The layer is chosen once, before that, by SetLayer.
// Without one, Initialize answers zerr_unavailable and MakeWindowManager
// null, both saying on the error stream that no layer was installed.
// Tests choose the recording fake (eWindowManager_fake), which needs no
// display and whose start-up does nothing.
class eGuiPlatform {
public:
	struct Layer {
		int32_t (*initialize)(int& argc, char** argv);
		eWindowManager* (*make_window_manager)(eApp* app, ePurse& purse);
	};

	static void SetLayer(const Layer* layer);  // borrowed; null for none
	static void UseRecordingFake();
	static int32_t Initialize(int& argc, char** argv);
	static eWindowManager* MakeWindowManager(eApp* app, ePurse& purse);
};
