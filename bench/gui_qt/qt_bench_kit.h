#pragma once
#include "ePurse.h"
#include "eWindowManager_qt.h"

class eWindow;

// The framework booted and Qt started on its offscreen platform, for one
// benchmark program's main(); ended in reverse when the object goes.
// When Qt cannot start, Started() is false and the program's name has
// said so on stderr; nothing is ended then.
class QtBenchApp {
public:
	QtBenchApp(const char* program, char* argv0);
	~QtBenchApp();
	QtBenchApp(const QtBenchApp&) = delete;
	QtBenchApp& operator=(const QtBenchApp&) = delete;

	bool Started() const { return fStarted; }

private:
	// Qt keeps the count and the list for the application's life.
	char fSwitch[10] = "-platform";
	char fPlatform[10] = "offscreen";
	char* fArgv[4] = {};
	int fArgc = 3;
	bool fStarted = false;
};

enum class QtBenchWindows { kNone, kOne };

// The framework's window manager on the started application. With one
// open window, kicks follow the one-pending rule; it is closed when the
// manager goes.
class QtBenchManager {
public:
	explicit QtBenchManager(QtBenchWindows windows = QtBenchWindows::kNone);
	~QtBenchManager();
	QtBenchManager(const QtBenchManager&) = delete;
	QtBenchManager& operator=(const QtBenchManager&) = delete;

	ePurse purse;
	eWindowManager_qt manager;

private:
	eWindow* fWindow = nullptr;
};
