#pragma once
#include <cstdint>

class eCmd16ID;
class eSashData;
class eWindow;
class zRecord;

// What a window needs of the manager that made it: the shared sash table,
// the command-number table, command routing up the parent windows to the
// application, and the application's part in rebuilding menu items.
class eWindowManager {
public:
	virtual ~eWindowManager() = default;

	virtual eSashData* SashData() = 0;
	virtual eCmd16ID* CommandTable() = 0;
	// Runs the command for the window, its parents, then the application;
	// true when someone handled it.
	virtual bool Cmd_Execute(eWindow* window, const char* command) = 0;
	virtual void Menu_RebuildItem(zRecord& menu, const char* name, const char* command) = 0;
};
