#pragma once
#include <cstdint>
#include <functional>

#include "zString.h"

class zRecord;

// What the document library asks of the GUI framework: localised texts,
// menu items and alerts. The GUI layer installs its implementation at
// start-up; until then the base answers as the framework does for a key
// without a translation (the key itself), writes plain menu item records
// and shows no alert.
//
// Install belongs to start-up and shutdown on the main thread; Current,
// Lookup and PostToMainThread are safe from any thread once installed.
class bGuiHooks {
public:
	virtual ~bGuiHooks() = default;

	// The current language's text for the key; the key itself when it has
	// no translation, "" for null.
	virtual zString Lookup(const char* key);
	// Appends an item with the title and check mark to a menu description
	// record ('titl', 'chk.', an empty 'cmd.').
	virtual void AddMenuItem(zRecord* menu, const char* title, bool checked);
	// An application-modal alert whose message and second message are
	// localisation keys.
	virtual void AppModalAlert(const char* messageKey, const char* secondKey);
	// Runs work later on the main thread, in the order posted; from any
	// thread. The base runs nothing and answers false.
	virtual bool PostToMainThread(std::function<void()> work);

	// The installed hooks (not owned), or the base when none is; null
	// puts the base back.
	static void Install(bGuiHooks* hooks);
	static bGuiHooks& Current();
};
