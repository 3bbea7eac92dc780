#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "vnFocus.h"
#include "zString.h"

// An application that shows windows. The texts come from other processes
// and arrive cleaned (valid UTF-8, nothing XML forbids).
struct vnApplicationInfo {
	zString title;    // the name shown to the user
	zString id;       // the application's class name
	int32_t pid = 0;  // 0 when its windows do not say
	bool operator==(const vnApplicationInfo& o) const
	{
		return pid == o.pid && ::strcmp(id, o.id) == 0;
	}
};

struct vnWindowInfo {
	zString title;
	uint32_t windowID = 0;  // the X window id
};

// A focus on one window of one application. Not locked inside: callers hold
// the presenter's configuration lock.
class vnFocusWindow : public vnFocus {
public:
	// The window focus of this platform on the X server named (nullptr:
	// $DISPLAY). Never null; without a server or a window manager that lists
	// windows, CanFocusOnWindows answers false.
	static std::unique_ptr<vnFocusWindow> Factory(const char* displayName);

	void FocusOnWindow(const vnApplicationInfo& application, const vnWindowInfo& window);
	void GetFocus(vnApplicationInfo* outApplication, vnWindowInfo* outWindow) const;

	virtual bool CanFocusOnWindows() = 0;
	// The applications that show at least one titled window; empty when
	// windows cannot be listed.
	virtual void Applications(std::vector<vnApplicationInfo>* outApplications) = 0;
	// Whether an application has the focus now; fills outApplication when given.
	virtual bool FrontmostApplication(vnApplicationInfo* outApplication) = 0;
	// Asks for the window (or, without one, the application's first window)
	// to be brought to the front.
	virtual int32_t MakeFrontmost(const vnApplicationInfo& application, const vnWindowInfo& window) = 0;
	// The application's titled windows; a title of exactly one space does
	// not count. Always 0.
	virtual int32_t WindowsForApplication(const vnApplicationInfo& application, std::vector<vnWindowInfo>* outWindows) = 0;

protected:
	vnApplicationInfo fApplication;
	vnWindowInfo fWindow;
};
