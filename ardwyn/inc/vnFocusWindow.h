#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "vnFocus.h"
#include "zString.h"

class zRecord;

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

	// Record form: "title", "id", and the process id split into "pid_high"
	// and "pid_low" (int32 each; the high half is 0 here).
	void ToRecord(zRecord& outRecord) const;
	static vnApplicationInfo FromRecord(const zRecord& record);
};

struct vnWindowInfo {
	zString title;
	uint32_t windowID = 0;  // the X window id

	// Record form: "title" and "window_id" (int32; X ids use 29 bits).
	void ToRecord(zRecord& outRecord) const;
	static vnWindowInfo FromRecord(const zRecord& record);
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

	// The same in record form; a list record is emptied and gets one child
	// per entry.
	void FocusOnWindow(const zRecord& application, const zRecord& window);
	void GetFocus(zRecord& outApplication, zRecord& outWindow) const;
	void Applications(zRecord& outList);
	int32_t WindowsForApplication(const zRecord& application, zRecord& outList);

protected:
	vnApplicationInfo fApplication;
	vnWindowInfo fWindow;
};
