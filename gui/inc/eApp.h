#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "ePurse.h"
#include "eXIPlugin.h"
#include "zObserver.h"
#include "zString.h"

class clFontManager;
class eApp_TrackingState;
class eGridDrawCellManager;
class eIconGroups;
class eOSMenuBar;
class ePhoenix;
class eResourcePictures;
class eResources;
class eSash;
class eWindow;
class eWindowManager;
class jigManager;
class zObserverHandler;
class zRecord;

// The application object: it owns every process-wide GUI service, and
// its Run is the whole life of a GUI program. The application derives
// from it and fills the start-up hooks; Run builds the window manager,
// loads fonts and languages, calls the hooks in a fixed order, builds the
// application menu bar and runs the loop until a confirmed quit.
//
// It is an observer on the main-thread handler: 'eaQr' (quit confirmed),
// 'wClo' (a window closed), 'eCmd' (a command) and 'cmLn' (a later
// command line, handled as the first when it holds exactly one parsed
// command-line record) reach it there. Main
// thread; other threads only post to it.
class eApp : public zObserver {
public:
	static constexpr uint32_t kQuitConfirmed = 'eaQr';
	static constexpr uint32_t kWindowClosed = 'wClo';
	static constexpr uint32_t kCommand = 'eCmd';
	static constexpr uint32_t kCommandLine = 'cmLn';

	// The alert the run shows when the language files are missing: the
	// platform's application-modal alert; none set, nothing is shown.
	using AlertHook = void (*)(const char* message, const char* explanation);
	static void SetAlertHook(AlertHook hook);

	eApp();
	~eApp() override;

	void HandleMessage(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	virtual void OnAppLaunch() {}
	virtual int32_t Startup() = 0;
	virtual int32_t Startup_CommandLine(zRecord* commandLine) = 0;
	virtual const char* GUIVariantName() = 0;
	virtual int32_t OpenDocument(const char*, bool) { return -1; }
	virtual void Startup_OSDoneLoadingDocuments() {}
	virtual void Scripting_Startup() {}
	virtual void Scripting_Shutdown() {}
	virtual int32_t Shutdown() { return 0; }
	virtual bool HandleCommand(const char*) { return false; }
	virtual void ModifierKeysModified(int32_t) {}
	// Starts a quit close session over every window, unless one runs.
	virtual void Quit_Request();
	virtual bool Cmd_Status(const char*, bool&, bool&) { return false; }
	virtual void OneShot_Fire(int32_t) {}
	virtual void NoWindowsLeft();     // installs the application menu bar again
	virtual void NoVisibleWindows();  // the same
	virtual void SwitchLanguage(const char* language);
	virtual void Menu_RebuildItem(zRecord&, const char*, const char*) {}

	// The whole run: with waitForOS false the documents-loaded hook runs
	// before scripting starts; with true the platform calls it once it
	// hears from the system. The result of Shutdown, of a failing start-up
	// hook, zerr_unavailable when no platform layer is installed
	// (eGuiPlatform), or -1 when the language files are missing.
	int32_t Run(bool waitForOS, zRecord* commandLine);

	void SetAppName(const char* name);
	const char* AppName() const;
	void Version_SetMarketing(const char* version);
	const char* Version_Marketing() const;
	// The revision is replaced only when given.
	void Version_SetCurrentVersionString(const char* version, const char* revision);
	const char* Version_Current() const;
	const char* Version_SVNRevision() const;
	void SetOtherUserUsingApplication(bool other) { fOtherUser = other; }
	bool IsOtherUserUsingApplication() const { return fOtherUser; }

	// The view plug-ins of a folder ("eXIPlugin", "eXIPluginList"): their
	// factories join after the built-in ones, which keep their tags. -1 for
	// no folder, else the loader's error or 0.
	int32_t LoadRukPlugins(const char* folder);
	// The resource's font table to the font manager: 0, -1 when missing or
	// unreadable (the manager keeps its defaults).
	int32_t LoadFontTable(const char* name);
	bool LoadIconGroups(const char* name);
	// HandleCommand, then "cmd_quit" asks to quit: true when HandleCommand
	// took the command.
	bool Cmd_Execute(const char* command);
	// From the window manager at the end of a quit: true posts 'eaQr' to
	// this object (delivered on the main thread even when sent from it).
	void Quit_Response(bool proceed);
	// From Quit_Request until the quit is refused or the run ends.
	bool IsQuitInProgress() const { return fQuitInProgress; }
	void OneShot_Start(int32_t id, int32_t milliseconds);
	zObserverHandler* MainThreadObserverHandler();
	bool CanShowWindow(const zString& windowName, const zString& guiName);
	// Copies "/app/sash/*[@name='name']", looked up in override when given,
	// else in the store: 0 or -1.
	int32_t GetSashDNA(const char* name, zRecord& out, const zRecord* override);
	// Copies the menus element with a fresh 'mnID' on every record. 0 or
	// -1; a null name answers 0 and leaves out alone.
	int32_t GetMenuBarRecord(const char* name, zRecord& out);
	int32_t AttachWindowBar(eWindow* window, zRecord& description);
	// A window from its description, the view tree and a sash (made from
	// the description when null). Null on any failure; the sash given is
	// then deleted, so the caller must not use it afterwards.
	eWindow* NewWindow(const zString& windowName, const zString& guiName, eSash* sash, int32_t parentID,
		bool floating, const zRecord* override);
	// The handler a threads element names: "main", one made before under
	// that name, or a new one running its own thread. Null without a name.
	zObserverHandler* ObserverHandlerFor(const zRecord& threads);

	eWindowManager* WindowManager() const { return fWindowManager; }
	// The plug-in manager the view plug-ins were loaded with; the
	// application loads its other plug-ins through it too.
	jigManager* Plugins() const { return fPlugins; }
	ePhoenix* Phoenix() const { return fPhoenix; }
	eResources* Resources() const { return fResources; }
	clFontManager* FontManager() const { return fFontManager; }
	ePurse& Purse() { return fPurse; }
	eOSMenuBar* AppMenuBar() const { return fAppMenuBar; }

private:
	static void alert(const char* message, const char* explanation);
	int32_t load_languages();
	void build_app_menu_bar();
	// The element named name in a group of the descriptions ("windows",
	// "gui", "sash", ...), or of override when given: 0 or -1.
	int32_t find_dna(const char* group, const char* name, zRecord& out, const zRecord* override);
	void choose_menu_bar(const zRecord& window, int32_t parentID, zRecord& out);
	void choose_keymap(const zRecord& window, int32_t parentID, const zRecord* override, zRecord& out, bool& found);
	eWindow* place_window(eWindow* window, eSash* sash, zObserverHandler* handler, const zRecord& element,
		int32_t parentID, const zRecord* override);

	eWindowManager* fWindowManager = nullptr;  // from Run
	ePhoenix* fPhoenix;
	std::vector<zObserverHandler*> fHandlers;  // each with its own thread
	jigManager* fPlugins;
	eResources* fResources;
	clFontManager* fFontManager;
	ePurse fPurse;
	eIconGroups* fIconGroups;
	eApp_TrackingState* fTrackingState;
	eResourcePictures* fPictures;
	eGridDrawCellManager* fDrawCells;  // the grid painters, the framework's registered at construction
	bool fQuitInProgress = false;
	eOSMenuBar* fAppMenuBar = nullptr;  // made once by Run
	zString fVersion;
	zString fRevision;
	zString fMarketing;
	zString fAppName;
	bool fOtherUser = false;
};
