/*
 * Implements the window manager, its windows and their menu bar without native ones, by recording
 * requests as lines of text. Windows write to the manager's log, while a menu bar keeps its own.
 * The message loop sleeps on a condition variable; KickMainMessageLoop wakes it, and it then calls
 * spin_observe to deliver the queued messages.
 */
#include "eWindowManager_fake.h"

#include <chrono>

#include "zRecord.h"

namespace {

// The order is left, top, right, bottom, so a default window frame reads "0 0 100 100".
std::string rect_text(const zRect& r)
{
	return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " "
		+ std::to_string(r.bottom);
}

}  // namespace

eOSMenuBar* eOSMenuBar_fake::Make(const eOSData&)
{
	return new eOSMenuBar_fake();
}

void eOSMenuBar_fake::Build(const zRecord& menuBar, eCmd16ID*)
{
	fMenuCount = menuBar.ChildCount();
	fLog.push_back("build " + std::to_string(fMenuCount));
}

void eOSMenuBar_fake::RebuildMenu(const zRecord&, int32_t menuID, eCmd16ID*)
{
	fLog.push_back("rebuild " + std::to_string(menuID));
}

void eOSMenuBar_fake::AssignKeymap(const zRecord& keymap, zRecord& nonMenuKeys)
{
	// Each keymap entry is copied and reported as a non-menu key, since this menu bar claims none
	// for itself.
	for (int32_t i = 0; i < keymap.ChildCount(); i++) {
		auto* entry = new zRecord();
		entry->Copy(*keymap.Child(uint32_t(i)), false, false);
		nonMenuKeys.AddChild(entry);
	}
	fLog.push_back("keymap " + std::to_string(keymap.ChildCount()));
}

void eWindow_fake::OSData(eOSData* out)
{
	out->words[0] = reinterpret_cast<uintptr_t>(this);
	out->words[1] = reinterpret_cast<uintptr_t>(this);
}

void eWindow_fake::RequestResizeBy(const zRect& by)
{
	log("resize by " + rect_text(by));
}

void eWindow_fake::MoveWindowTo(int32_t left, int32_t top)
{
	log("move " + std::to_string(left) + " " + std::to_string(top));
	// The far edges shift by the distance moved, so this must happen before left and top are
	// overwritten. A frame of 10 10 110 60 moved to 30 20 becomes 30 20 130 70.
	fFrame.right += left - fFrame.left;
	fFrame.bottom += top - fFrame.top;
	fFrame.left = left;
	fFrame.top = top;
}

void eWindow_fake::SetWindowTitle(const zString& title)
{
	eWindow::SetWindowTitle(title);
	log(std::string("title ") + (title.String() != nullptr ? title.String() : ""));
}

void eWindow_fake::SetWindowMinMax(const zRect& minMax)
{
	eWindow::SetWindowMinMax(minMax);
	log("min max " + rect_text(minMax));
}

void eWindow_fake::DisableResizing(bool disabled)
{
	eWindow::DisableResizing(disabled);
	log(disabled ? "no resize" : "resize");
}

// Only logs the request and reports success; no file is written.
int32_t eWindow_fake::Snapshot(zRect& rect, const char* fileName, bool wholeWindow)
{
	log("snapshot " + rect_text(rect) + " " + fileName + (wholeWindow ? " window" : " content"));
	return 0;
}

// Prefixes the line with the window ID, as in "w3 title Notes". The cast requires that the
// window's manager is an eWindowManager_fake.
void eWindow_fake::log(const std::string& line)
{
	std::string entry = "w";
	entry += std::to_string(WindowID());
	entry += ' ';
	entry += line;
	static_cast<eWindowManager_fake*>(fManager)->fLog.push_back(entry);
}

// The flag remembers whether this manager installed the menu maker, so the destructor does not
// clear one that was there before.
eWindowManager_fake::eWindowManager_fake(eApp* app, ePurse& purse)
	: eWindowManager(app, purse), fOwnsMenuMaker(eOSMenuBar::SetMakerIfNone(eOSMenuBar_fake::Make))
{
}

eWindowManager_fake::~eWindowManager_fake()
{
	// Detaches the app while this class's KickMainMessageLoop can still be called; the base
	// destructor runs too late for that.
	detach_app();
	if (fOwnsMenuMaker)
		eOSMenuBar::SetMaker(nullptr);
}

eWindow* eWindowManager_fake::NewWindow(const zRecord& menuBar, zRect& frame, const zString& title, int32_t style,
	eWindow* parent)
{
	fLog.push_back("window " + std::to_string(style) + " " + rect_text(frame));
	return new eWindow_fake(this, menuBar, frame, title, style, parent);
}

void eWindowManager_fake::KickMainMessageLoop(bool)
{
	fKicks.fetch_add(1);
	{
		// The flag changes under the lock that the loop waits with, so a kick cannot slip in
		// between its test and its sleep.
		std::lock_guard<std::mutex> hold(fLoopLock);
		fKicked = true;
	}
	fWake.notify_one();
	// On the main thread the loop cannot be waiting at this moment. The call returns at once
	// unless tracking is on, and otherwise the flag leaves the work to the next loop pass.
	if (std::this_thread::get_id() == fMainThread)
		spin_observe(true);
}

void eWindowManager_fake::QuitEventLoop()
{
	fLog.push_back("quit loop");
	std::lock_guard<std::mutex> hold(fLoopLock);
	fQuit = true;
}

// Returns 0 after a quit and -1 when the idle limit passes with neither a kick nor a quit.
int32_t eWindowManager_fake::MessageLoop()
{
	fLog.push_back("loop");
	for (;;) {
		{
			std::unique_lock<std::mutex> hold(fLoopLock);
			// The condition is tested before sleeping, so a kick sent before the loop started is
			// still seen.
			if (!fWake.wait_for(hold, std::chrono::milliseconds(fIdleLimitMillis), [this] { return fKicked || fQuit; }))
				return -1;
			// Quit is tested first, so a kick that is pending at the same time is not served.
			if (fQuit)
				return 0;
			fKicked = false;
		}
		// The lock is released by now, because spin_observe may kick the loop again and that takes
		// the same mutex.
		spin_observe(false);
	}
}

void eWindowManager_fake::GetOSData(int32_t windowID, eOSData& out)
{
	if (eWindow* window = WindowByID(windowID); window != nullptr)
		window->OSData(&out);
}

// Timers are only logged and never fire here.
void eWindowManager_fake::StartTickerForWindow(int32_t windowID, int32_t milliseconds)
{
	fLog.push_back("ticker " + std::to_string(windowID) + " " + std::to_string(milliseconds));
}

void eWindowManager_fake::StopTickerForWindow(int32_t windowID)
{
	fLog.push_back("ticker " + std::to_string(windowID) + " stop");
}

void eWindowManager_fake::StartOneShotForWindow(int32_t windowID, int32_t milliseconds)
{
	fLog.push_back("one-shot " + std::to_string(windowID) + " " + std::to_string(milliseconds));
}

void eWindowManager_fake::StopOneShotForWindow(int32_t windowID)
{
	fLog.push_back("one-shot " + std::to_string(windowID) + " stop");
}

void eWindowManager_fake::StartOneShotForApp(int32_t id, int32_t milliseconds)
{
	fLog.push_back("app one-shot " + std::to_string(id) + " " + std::to_string(milliseconds));
}

// Known windows all get the same screen; for an unknown ID the caller's rectangle stays unchanged.
int32_t eWindowManager_fake::GetScreenRectForWindow(zRect& out, int32_t windowID)
{
	if (WindowByID(windowID) == nullptr)
		return -1;
	out = fScreen;
	return 0;
}
