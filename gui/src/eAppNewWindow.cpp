// Windows built from their descriptions: the window element names its
// sash, thread, menu bar, keymap and window bar, each found in the
// caller's override record when one is given, else in the store.
#include <cstdio>
#include <cstring>

#include "eApp.h"
#include "ePhoenix.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eSashData.h"
#include "eView.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zXPath.h"

namespace {

// A null text matches nothing, so an absent attribute can be passed straight in.
bool is(const char* text, const char* wanted)
{
	return text != nullptr && std::strcmp(text, wanted) == 0;
}

// Falls back to mac_menu_bar only when menu_bar is absent. A menu_bar that is present but empty is
// returned as it is, and choose_menu_bar then chooses nothing.
const char* menu_bar_name(const zRecord& window)
{
	const char* name = window.AsCString("menu_bar", nullptr);
	return name != nullptr ? name : window.AsCString("mac_menu_bar", nullptr);
}

}  // namespace

int32_t eApp::find_dna(const char* group, const char* name, zRecord& out, const zRecord* override)
{
	if (name == nullptr)
		return -1;
	char path[512];
	const int length = std::snprintf(path, sizeof(path), "/app/%s/*[@name='%s']", group, name);
	// snprintf returns the length it needed, so 512 or more means the path was cut short and would
	// ask for something else.
	if (length < 0 || size_t(length) >= sizeof(path))
		return -1;
	// An override replaces the store for this look-up: what it lacks is not searched for in the
	// store afterwards.
	if (override == nullptr)
		return fPhoenix->GetDNA(zString(path), &out);
	const zRecord* found = zXPath::Exact(override, path);
	if (found == nullptr)
		return -1;
	out.Copy(*found, true, true);
	return 0;
}

// Windows that name the same thread share one handler, started on first use and kept in fHandlers.
// Null when the name is missing or empty, or the thread will not run.
zObserverHandler* eApp::ObserverHandlerFor(const zRecord& threads)
{
	const char* name = threads.AsCString(kRukName, nullptr);
	if (name == nullptr || name[0] == '\0')
		return nullptr;
	if (is(name, "main"))
		return MainThreadObserverHandler();
	for (zObserverHandler* handler : fHandlers) {
		if (is(handler->Name(), name))
			return handler;
	}
	auto* handler = new zObserverHandler(name);
	// Only a running handler enters fHandlers, so after a failure the next request for this name
	// tries again.
	if (handler->Run(name) != 0) {
		delete handler;
		return nullptr;
	}
	fHandlers.push_back(handler);
	return handler;
}

// Leaves out as passed when no bar is named, or when "dialog" or "parent" is asked for without a
// parent window.
void eApp::choose_menu_bar(const zRecord& window, int32_t parentID, zRecord& out)
{
	const char* name = menu_bar_name(window);
	if (name == nullptr || name[0] == '\0')
		return;
	if (is(name, "foremost_window_menubar")) {
		const int32_t foremost = fWindowManager->ForemostWindowID();
		if (foremost == 0 || fWindowManager->Menu_CopyForWindowID(foremost, out) != 0)
			GetMenuBarRecord("main_menubar", out);
	} else if (is(name, "dialog") || is(name, "parent")) {
		if (parentID != 0)
			fWindowManager->Menu_CopyForWindowID(parentID, out);
	} else {
		GetMenuBarRecord(name, out);
	}
}

// With no parent window, "parent" is looked up like any other keymap name. Whatever fails,
// map_main is the last resort, and found tells whether even that was there.
void eApp::choose_keymap(const zRecord& window, int32_t parentID, const zRecord* override, zRecord& out,
	bool& found)
{
	const char* name = window.AsCString("keymap", nullptr);
	if (is(name, "parent") && parentID != 0)
		found = fWindowManager->Keymap_GetForWindowID(parentID, out) == 0;
	else if (is(name, "foremost_window_keymap"))
		found = fWindowManager->Keymap_GetForWindowID(fWindowManager->ForemostWindowID(), out) == 0;
	else
		found = find_dna("keymaps", name, out, override) == 0;
	if (!found) {
		out.MakeEmpty();
		found = find_dna("keymaps", "map_main", out, override) == 0;
	}
}

// Takes over the sash at once: each failure path deletes it, so the caller must not touch it after
// a null return.
eWindow* eApp::NewWindow(const zString& windowName, const zString& guiName, eSash* sash, int32_t parentID,
	bool floating, const zRecord* override)
{
	zRecord element;
	zRecord sashElement;
	zRecord threads;
	if (fWindowManager == nullptr
		|| find_dna("windows", windowName.String(), element, override) != 0
		|| find_dna("sash", element.AsCString("sash", nullptr), sashElement, override) != 0
		|| find_dna("threads", element.AsCString("observer_handler", nullptr), threads, override)
			!= 0) {
		delete sash;
		return nullptr;
	}
	zObserverHandler* handler = ObserverHandlerFor(threads);
	// Stays 0 for a sash the caller brought, so that a failure removes only a table entry added
	// here.
	int32_t madeEntry = 0;
	if (handler != nullptr && sash == nullptr) {
		madeEntry = fWindowManager->SashData()->AddSash();
		sash = fPhoenix->NewWindowSash(fPurse, fWindowManager->SashData(), madeEntry, sashElement);
	}
	eView* root = nullptr;
	zRecord gui;
	if (sash != nullptr && find_dna("gui", guiName.String(), gui, override) == 0)
		fPhoenix->NewGUIFromXMLRecord(fPurse, gui, &root);
	// With a caller's sash the views can be built although the handler is missing, so root may
	// need deleting too.
	if (handler == nullptr || sash == nullptr || root == nullptr) {
		delete root;
		delete sash;
		if (madeEntry != 0)
			fWindowManager->SashData()->RemoveSash(madeEntry);
		return nullptr;
	}
	// From here on the views go with the sash, and a later failure deletes the sash alone.
	sash->CreateHierarchy(root);
	sash->ListenToHierarchy(sashElement);
	zRecord menuBar;
	choose_menu_bar(element, parentID, menuBar);
	element.SetBool("floating", floating);
	eWindow* window = fWindowManager->NewWindow(element, menuBar, parentID);
	if (window == nullptr) {
		delete sash;
		if (madeEntry != 0)
			fWindowManager->SashData()->RemoveSash(madeEntry);
		return nullptr;
	}
	return place_window(window, sash, handler, element, parentID, override);
}

eWindow* eApp::place_window(eWindow* window, eSash* sash, zObserverHandler* handler, const zRecord& element,
	int32_t parentID, const zRecord* override)
{
	zRecord keymap;
	bool hasKeymap = false;
	choose_keymap(element, parentID, override, keymap, hasKeymap);
	if (hasKeymap)
		window->Keymap_Set(keymap);
	handler->AddObserver(sash);
	window->InstallSash(sash);
	if (element.AsBool("center_as_dialog", false)) {
		zRect screen;
		if (parentID != 0 && fWindowManager->GetScreenRectForWindow(screen, parentID) == 0) {
			const zRect minMax = sash->GetMinMax();
			const int32_t width = minMax.left;
			const int32_t height = minMax.top;
			// The screen's right and bottom edges are inclusive, hence the + 1: edges 0 and 1919
			// with a width of 400 give (1919 - 0 + 1 - 400) / 2 = 760.
			window->MoveWindowTo(screen.left + (screen.right - screen.left + 1 - width) / 2,
				screen.top + (screen.bottom - screen.top + 1 - height) / 2);
		}
	}
	if (element.AsBool(kRukNoResize, false))
		fWindowManager->DisableResizeForWindow(window->WindowID(), true);
	// AttachWindowBar takes a record it may change, while element is const. Its result is ignored,
	// so a window without a bar is still returned.
	zRecord description;
	description.Copy(element, true, true);
	AttachWindowBar(window, description);
	return window;
}
