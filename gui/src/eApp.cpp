/*
 * Creates and owns the application-wide services, and handles messages, commands, quitting and the
 * loading of plug-ins, fonts and icons. Quitting takes several steps: Quit_Request asks the window
 * manager, Quit_Response takes the answer, and a posted kQuitConfirmed brings HandleMessage to
 * stop the loops. The window manager may be absent, so methods that use it test for null first.
 */
#include "eApp.h"
#include "eDialog.h"

#include <atomic>
#include <cstring>

#include "clFontManager.h"
#include "eGridDrawCell.h"
#include "eIconGroups.h"
#include "eOSMenuBar.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "eResourcePictures.h"
#include "eResources.h"
#include "eRukVocabulary.h"
#include "eTrackingState.h"
#include "eWindowManager.h"
#include "jigManager.h"
#include "jigPlugin.h"
#include "xRef.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTrace.h"
#include "zXML.h"

namespace {

// Atomic, so one thread can set the hook while another raises an alert.
std::atomic<eApp::AlertHook> gAlertHook{nullptr};

// Turns a null string into "", so the getters below can be used as C strings without a check.
const char* or_empty(const zString& text)
{
	return text.String() != nullptr ? text.String() : "";
}

}  // namespace

void eApp::SetAlertHook(AlertHook hook)
{
	gAlertHook.store(hook);
}

void eApp::alert(const char* message, const char* explanation)
{
	// Loaded once, so the pointer tested is the pointer called even if the hook changes in
	// between. With no hook the alert is dropped.
	if (const AlertHook hook = gAlertHook.load(); hook != nullptr)
		hook(message, explanation);
}

// fIconGroups and fPictures are built from fResources. Members are initialised in the order of
// their declaration in the class, so fResources must stay declared before both.
eApp::eApp()
	: fPhoenix(new ePhoenix()), fPlugins(new jigManager()), fResources(new eResources()),
	  fFontManager(new clFontManager()), fIconGroups(new eIconGroups(fResources)),
	  fTrackingState(new eApp_TrackingState()), fPictures(new eResourcePictures(fResources)),
	  fDrawCells(new eGridDrawCellManager())
{
	fDrawCells->RegisterFrameworkPainters();
	// fPurse shares these pointers; the destructor deletes the objects through the members
	// themselves.
	fPurse.drawCells = fDrawCells;
	fPurse.iconGroups = fIconGroups;
	fPurse.resources = fResources;
	fPurse.fontManager = fFontManager;
	fPurse.trackingState = fTrackingState;
	fPurse.pictures = fPictures;
}

eApp::~eApp()
{
	// Windows still open go with the window manager, before the handlers
	// their sashes are registered with.
	fTrackingState->SetWindowManager(nullptr);
	// Dialogs and the tracking state let go of the window manager before it is deleted, so neither
	// is left with a dangling pointer.
	eDialog::SetWindowManagerForDialogs(nullptr, nullptr);
	delete fWindowManager;
	for (zObserverHandler* handler : fHandlers) {
		handler->Stop();
		delete handler;
	}
	// The registered entries wrap plug-in pointers obtained through fPlugins, so fPhoenix goes
	// first.
	delete fPhoenix;
	delete fPlugins;
	delete fPictures;
	delete fDrawCells;
	delete fResources;
	delete fFontManager;
	delete fIconGroups;
	delete fTrackingState;
	delete fAppMenuBar;
}

void eApp::HandleMessage(uint32_t what, zRecord* message, zRecord*, zRecord*)
{
	switch (what) {
	case kQuitConfirmed:
		if (fWindowManager != nullptr)
			fWindowManager->QuitEventLoop();
		StopRunning();
		return;
	case kWindowClosed:
		// The application menu bar is put up once the last window is gone.
		if (fWindowManager != nullptr && fWindowManager->WindowCount() == 0)
			NoWindowsLeft();
		// A window-closed message may also carry a command, which runs after the menu bar has been
		// dealt with.
		[[fallthrough]];
	case kCommand:
		if (message != nullptr && message->ExistsID(kRukCommand))
			Cmd_Execute(message->AsCString(kRukCommand, ""));
		return;
	case kCommandLine:
		// Acts on a record with exactly one child, which is taken as the command line.
		if (message != nullptr && message->ChildCount() == 1)
			Startup_CommandLine(message->Child(0));
		return;
	default:
		return;
	}
}

bool eApp::Cmd_Execute(const char* command)
{
	if (HandleCommand(command))
		return true;
	// Reached when HandleCommand did not take the command, so a handled cmd_quit does not start a
	// second quit here.
	if (command != nullptr && std::strcmp(command, "cmd_quit") == 0)
		Quit_Request();
	return false;
}

void eApp::Quit_Request()
{
	// A repeated request is ignored while one is pending; a refusal in Quit_Response clears the
	// flag.
	if (fQuitInProgress)
		return;
	fQuitInProgress = true;
	// Without a window manager or a running loop there is nobody to ask, so the application stops
	// at once.
	if (fWindowManager != nullptr && IsRunning())
		fWindowManager->Quit_Request();
	else
		StopRunning();
}

void eApp::Quit_Response(bool proceed)
{
	if (!proceed) {
		fQuitInProgress = false;
		return;
	}
	// Stopping is left to a posted message instead of being done inside this call. fQuitInProgress
	// stays set, so later requests are ignored.
	auto* note = new zRecord();
	note->SetUInt32(kVarWhat, kQuitConfirmed);
	zObserverHandler::PostNotification(ObserverID(), note);
}

void eApp::NoWindowsLeft()
{
	if (fAppMenuBar != nullptr)
		fAppMenuBar->Install();
}

void eApp::NoVisibleWindows()
{
	if (fAppMenuBar != nullptr)
		fAppMenuBar->Install();
}

void eApp::SwitchLanguage(const char* language)
{
	// The language is loaded first, because the font manager is given the one that ePatois then
	// reports as current, which need not be the name passed in.
	ePatois::Default()->LoadLanguage(language);
	fFontManager->SwitchLanguage(ePatois::Default()->CurrentLanguage());
	if (fWindowManager != nullptr)
		fWindowManager->SwitchLanguage(language);
}

void eApp::OneShot_Start(int32_t id, int32_t milliseconds)
{
	if (fWindowManager != nullptr)
		fWindowManager->StartOneShotForApp(id, milliseconds);
}

// Returns null without a window manager, so callers must check.
zObserverHandler* eApp::MainThreadObserverHandler()
{
	return fWindowManager != nullptr ? fWindowManager->MainEventLoop_ObserverHandler() : nullptr;
}

void eApp::SetAppName(const char* name)
{
	fAppName = name;
}

const char* eApp::AppName() const
{
	return or_empty(fAppName);
}

void eApp::Version_SetMarketing(const char* version)
{
	fMarketing = version;
}

const char* eApp::Version_Marketing() const
{
	return or_empty(fMarketing);
}

void eApp::Version_SetCurrentVersionString(const char* version, const char* revision)
{
	fVersion = version;
	// A null revision keeps the one set earlier.
	if (revision != nullptr)
		fRevision = revision;
}

const char* eApp::Version_Current() const
{
	return or_empty(fVersion);
}

const char* eApp::Version_SVNRevision() const
{
	return or_empty(fRevision);
}

// Loads the folder, then registers what it offers in two passes: plug-ins found singly, then those
// handed out by lists. A null folder gives -1, and a load error is returned before anything is
// registered.
int32_t eApp::LoadRukPlugins(const char* folder)
{
	if (folder == nullptr)
		return -1;
	const int32_t result = fPlugins->LoadFromPath(folder);
	if (result != 0)
		return result;
	jigIterator single(*fPlugins, "eXIPlugin");
	for (single.Init(); !single.Done(); single.Next()) {
		void* plugin = nullptr;
		if (single.GetInterface(&plugin) == 0 && plugin != nullptr)
			fPhoenix->RegisterEntry(new ePluginPhoenix(static_cast<eXIPlugin*>(plugin)));
	}
	jigIterator lists(*fPlugins, "eXIPluginList");
	for (lists.Init(); !lists.Done(); lists.Next()) {
		xRef<eXIPluginList> list;
		// A list that cannot be obtained is passed over and the rest still load.
		if (lists.GetInterface(reinterpret_cast<void**>(list.Out())) != 0 || list.Get() == nullptr)
			continue;
		const int32_t count = list->Count();
		for (int32_t i = 0; i < count; i++) {
			if (eXIPlugin* item = list->Item(i); item != nullptr)
				fPhoenix->RegisterEntry(new ePluginPhoenix(item));
		}
	}
	return 0;
}

// Returns -1 if the resource is not found or does not parse, so the font manager never sees a
// partly read table.
int32_t eApp::LoadFontTable(const char* name)
{
	zString path;
	if (fResources->GetResourcePath(name, &path, false) != 0)
		return -1;
	zRecord root;
	if (zXML::ParseFile(zXML::kOptAttributes, &root, path.String()) != 0)
		return -1;
	fFontManager->AddTable(root);
	return 0;
}

// Reports success as true, unlike LoadFontTable, where 0 is success.
bool eApp::LoadIconGroups(const char* name)
{
	zString path;
	if (fResources->GetResourcePath(name, &path, false) != 0)
		return false;
	zRecord root;
	if (zXML::ParseFile(zXML::kOptAttributes, &root, path.String()) != 0)
		return false;
	return fIconGroups->AddIcons(root);
}

// Runs the message loop between Start and Stop, and returns once that loop ends. Without a manager
// tracking is not started at all.
void eApp_TrackingState::RunTrackingMessageLoop()
{
	if (fManager == nullptr)
		return;
	Start();
	fManager->KickMainMessageLoop(false);
	Stop();
}
