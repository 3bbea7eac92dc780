/*
 * Holds the open windows and carries out requests that name them by window ID. Sashes write their
 * wishes into the sash table; the observer receives those changes when spin_observe drains the
 * main handler, and turns each known field into a call on the manager. Commands start at a window,
 * climb through its parents and end at the app. The first NewWindow call sets up the observer, so
 * table changes and posted key commands have no receiver before then.
 */
#include "eWindowManager.h"

#include <algorithm>
#include <cstring>

#include "eApp.h"
#include "eEventProtection.h"
#include "eGuiPlatform.h"
#include "ePatois.h"
#include "ePurse.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eTrackingState.h"
#include "eWindow.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr uint32_t kManagerWindowClosed = 'wClo';

// A record without a tag matches nothing, and strcmp is kept away from a null pointer.
bool is_tag(const zRecord& record, const char* tag)
{
	const char* own = record.AsCString(kVarXMLTag, nullptr);
	return own != nullptr && std::strcmp(own, tag) == 0;
}

// Looks at direct children only and returns the first match, which still belongs to the parent
// record.
const zRecord* child_with_tag(const zRecord& record, const char* tag)
{
	for (int32_t i = 0; i < record.ChildCount(); i++) {
		if (is_tag(*record.Child(uint32_t(i)), tag))
			return record.Child(uint32_t(i));
	}
	return nullptr;
}

}  // namespace

// "main": no thread of its own; a record posted to it kicks the loop,
// which drains it on the main thread.
class eWindowManager::MainHandler : public zObserverHandler {
public:
	explicit MainHandler(eWindowManager* manager) : zObserverHandler("main"), fManager(manager) {}
	void SignalQueue() override
	{
		// The flag is set before the kick, so a loop that wakes at once already finds it set.
		fManager->fMainQueued.store(true);
		fManager->KickMainMessageLoop(false);
	}

private:
	eWindowManager* const fManager;
};

// The only observer of the sash table: it carries out, on the main
// thread, what sashes ask of their windows, and routes the keymap
// commands posted to it.
class eWindowManager::Observer : public zObserver {
public:
	explicit Observer(eWindowManager* manager) : fManager(manager) {}

	// The two tests are independent: a table change goes to apply with its new values, while a
	// message that carries a command itself is run directly. A command without a window ID uses 0,
	// which finds no window and so goes straight to the app.
	void HandleMessage(uint32_t what, zRecord* message, zRecord* newValues, zRecord*) override
	{
		if (what == kRecordModified && newValues != nullptr)
			apply(zTable::Msg_RecordID(message), *newValues);
		if (message != nullptr && message->ExistsID(kRukCommand))
			fManager->Cmd_Execute(message->AsInt32(kRukWindowId, 0), message->AsCString(kRukCommand, ""));
	}

private:
	void apply(int32_t sashID, const zRecord& values);

	eWindowManager* const fManager;
};

void eWindowManager::Observer::apply(int32_t sashID, const zRecord& values)
{
	// A sash that has no window yet, or whose lookup fails, has its change dropped here.
	int32_t id = 0;
	if (fManager->SashData()->GetWindowID(sashID, &id) != 0 || id == 0)
		return;
	eWindowManager& m = *fManager;
	// One change may hold several fields, and they are handled in this fixed order. Calls pass the
	// ID rather than a window pointer, so setters such as SetWindowTitle look the window up again
	// and do nothing once it has left the table.
	if (values.ExistsID(kRukCanClose))
		m.WinClose_WindowReponse(id, values.AsBool(kRukCanClose, false));
	if (values.ExistsID(kRukClosed))
		m.CloseWindow(id);
	// This field is tested by value, not by presence, so writing false starts no close session.
	if (values.AsBool(kRukTriggerClose, false))
		m.WinClose_StartSession(id, false);
	if (values.ExistsID(kSashTitle))
		m.SetWindowTitle(id, zString(values.AsCString(kSashTitle, "")));
	if (values.ExistsID(kRukMinMax))
		m.SetWindowMinMax(id, values.AsRect(kRukMinMax, zRect()));
	if (values.ExistsID(kRukResizeBy))
		m.RequestResizeBy(id, values.AsRect(kRukResizeBy, zRect()));
	// The presence of the field and its value mean different things: 500 starts a ticker, an
	// explicit 0 stops it, and a missing field leaves it alone. The one-shot below follows the
	// same rule.
	if (values.ExistsID(kRukTimeMilliseconds)) {
		const int32_t ms = values.AsInt32(kRukTimeMilliseconds, 0);
		ms != 0 ? m.StartTickerForWindow(id, ms) : m.StopTickerForWindow(id);
	}
	if (values.ExistsID(kSashOneShot)) {
		const int32_t ms = values.AsInt32(kSashOneShot, 0);
		ms != 0 ? m.StartOneShotForWindow(id, ms) : m.StopOneShotForWindow(id);
	}
	if (values.ExistsID(kRukCommand))
		m.Cmd_Execute(id, values.AsCString(kRukCommand, ""));
	if (values.ExistsID(kRukSnapshot)) {
		// Snapshot takes its rectangle by non-const reference, so it needs a local variable rather
		// than a temporary.
		zRect rect = values.AsRect(kRukSnapshot, zRect());
		m.Snapshot(id, rect, values.AsCString("filename", ""), values.AsBool("is_window", false));
	}
	if (values.ExistsID(kRukNoResize))
		m.DisableResizeForWindow(id, values.AsBool(kRukNoResize, false));
}

eWindowManager* eWindowManager::Factory(eApp* app, ePurse& purse)
{
	return eGuiPlatform::MakeWindowManager(app, purse);
}

eWindowManager::eWindowManager(eApp* app, ePurse& purse)
	: fApp(app), fMainHandler(std::make_unique<MainHandler>(this)), fPurse(purse)
{
	// Once attached to the main handler, the app gets its messages from the same drain as the
	// observer.
	if (fApp != nullptr)
		fMainHandler->AddObserver(fApp);
}

eWindowManager::~eWindowManager()
{
	detach_app();
	if (fObserver != nullptr)
		fObserver->RemoveFromOwner();
	// Windows leave the table before any of them is closed, so a lookup by ID during Close finds
	// none of them. Taking the last index first puts a child ahead of its parent, because a parent
	// must already be in the table when NewWindow looks it up.
	while (WindowCount() > 0) {
		eWindow* window = WindowByIdx(WindowCount() - 1);
		fWindows.Remove(window->WindowID());
		fClosing.push_back(window);
	}
	for (eWindow* window : fClosing) {
		window->Close();
		delete window;
	}
}

// The owner test leaves an app alone if it is attached to another handler or to none. This matters
// because a derived destructor may call this before the base destructor calls it again.
void eWindowManager::detach_app()
{
	if (fApp != nullptr && fApp->Owner() == fMainHandler.get())
		fMainHandler->RemoveObserver(fApp->ObserverID());
}

eHiero_OSConduit* eWindowManager::Hiero_OSConduit()
{
	// The conduit is made on first use and stays owned by the manager; callers only borrow the
	// pointer.
	if (fConduit == nullptr)
		fConduit = std::make_unique<eHiero_OSConduit>();
	return fConduit.get();
}

// The name argument is ignored: the result is the window at index 0, or -1 if no window is open.
int32_t eWindowManager::Hiero_FindWindow(eWindow** out, const char*)
{
	*out = WindowByIdx(0);
	return *out != nullptr ? 0 : -1;
}

int32_t eWindowManager::Hiero_WindowCount(int32_t& count)
{
	count = WindowCount();
	return 0;
}

int32_t eWindowManager::Hiero_WindowByIndex(eWindow** out, int32_t index)
{
	*out = WindowByIdx(index);
	return *out != nullptr ? 0 : -1;
}

// The window is looked up by its ID first, so one that has left the table gives -1. The index is
// then set to 0, so callers must check the return value and not the index.
int32_t eWindowManager::Hiero_IndexForWindow(eWindow& window, int32_t& index)
{
	index = fWindows.IndexOf(WindowByID(window.WindowID()));
	if (index < 0) {
		index = 0;
		return -1;
	}
	return 0;
}

// An empty command counts as handled and returns 0; otherwise -1 means that neither a window in
// the parent chain nor the app took it.
int32_t eWindowManager::Hiero_ExecuteCommand(zRecord& record)
{
	return Cmd_Execute(record.AsInt32(kRukWindowId, 0), record.AsCString(kRukCommand, "")) ? 0 : -1;
}

int32_t eWindowManager::Hiero_ExecuteAppCommand(const char* command)
{
	return fApp != nullptr && fApp->Cmd_Execute(command) ? 0 : -1;
}

eWindow* eWindowManager::NewWindow(const zRecord& element, const zRecord& menuBar, int32_t parentID)
{
	// The observer joins the main handler before its ID is passed to the sash table, so that table
	// changes arrive on the main loop. Later windows share this one observer.
	if (fObserver == nullptr) {
		fObserver = std::make_unique<Observer>(this);
		fMainHandler->AddObserver(fObserver.get());
		fSashData.Observe(fObserver->ObserverID());
	}
	// Both arguments come from the same field, so "floating" alone decides here. A floating window
	// with "metal" gets 5 | 0x10, which is 0x15.
	const int32_t style = eWindowStyleWord(element, element.AsBool("floating", false));
	zRect frame(child_with_tag(element, "rect"), 0, 0, 100, 100);
	eWindow* parent = WindowByID(parentID);
	const char* titleKey = element.AsCString("title", nullptr);
	// The title in the description is a lookup key, not the text to show; without one the title is
	// empty.
	const zString title(titleKey != nullptr ? ePatois::Default()->Lookup(titleKey) : "");
	eWindow* window = NewWindow(menuBar, frame, title, style, parent);
	if (window == nullptr)
		return nullptr;
	// Add assigns the window ID, so the window can be found by ID before its menus are built. The
	// count is stored separately in fOpenCount and has to follow each change to the table.
	fWindows.Add(window);
	fOpenCount.store(fWindows.Count());
	window->Menu_Create();
	return window;
}

eWindow* eWindowManager::WindowByID(int32_t windowID) const
{
	// ID 0 stands for no window, which lets callers pass an unset parent or a missing field
	// without a check.
	return windowID != 0 ? fWindows.Find(windowID) : nullptr;
}

// Returns 0, the ID of no window, when none of the open windows is foremost.
int32_t eWindowManager::ForemostWindowID()
{
	for (int32_t i = 0; i < WindowCount(); i++) {
		if (WindowByIdx(i)->IsWindowForemost())
			return WindowByIdx(i)->WindowID();
	}
	return 0;
}

int32_t eWindowManager::MakeWindowForemost(int32_t windowID)
{
	eWindow* window = WindowByID(windowID);
	if (window == nullptr)
		return -1;
	window->MakeWindowForemost();
	return 0;
}

bool eWindowManager::IsWindowForemost(int32_t windowID)
{
	eWindow* window = WindowByID(windowID);
	return window != nullptr && window->IsWindowForemost();
}

// An unknown ID returns 0, so asking to close a window that is already gone is not an error.
int32_t eWindowManager::CloseWindow(int32_t windowID)
{
	eWindow* window = WindowByID(windowID);
	return window != nullptr ? CloseWindow(window) : 0;
}

void eWindowManager::DisableResizeForWindow(int32_t windowID, bool disabled)
{
	if (eWindow* window = WindowByID(windowID); window != nullptr)
		window->DisableResizing(disabled);
}

int32_t eWindowManager::Snapshot(int32_t windowID, zRect& rect, const char* fileName, bool wholeWindow)
{
	eWindow* window = WindowByID(windowID);
	return window != nullptr ? window->Snapshot(rect, fileName, wholeWindow) : -1;
}

zRect eWindowManager::WindowRect(int32_t windowID)
{
	eWindow* window = WindowByID(windowID);
	return window != nullptr ? window->WindowRect() : zRect(0, 0, 0, 0);
}

zRect eWindowManager::WindowContentRect(int32_t windowID)
{
	eWindow* window = WindowByID(windowID);
	return window != nullptr ? window->ContentRect() : zRect(0, 0, 0, 0);
}

void eWindowManager::RequestResizeBy(int32_t windowID, const zRect& by)
{
	if (eWindow* window = WindowByID(windowID); window != nullptr)
		window->RequestResizeBy(by);
}

void eWindowManager::SetWindowMinMax(int32_t windowID, const zRect& minMax)
{
	if (eWindow* window = WindowByID(windowID); window != nullptr)
		window->SetWindowMinMax(minMax);
}

void eWindowManager::SetWindowTitle(int32_t windowID, const zString& title)
{
	if (eWindow* window = WindowByID(windowID); window != nullptr)
		window->SetWindowTitle(title);
}

void eWindowManager::SetWindowContentRect(int32_t windowID, const zRect& rect)
{
	if (eWindow* window = WindowByID(windowID); window != nullptr)
		window->SetContentRect(rect);
}

// An unknown againstID reaches the window as a null pointer, which means there is no reference
// window.
void eWindowManager::PositionWindow(uint32_t how, int32_t windowID, int32_t againstID)
{
	if (eWindow* window = WindowByID(windowID); window != nullptr)
		window->PositionWindow(how, WindowByID(againstID));
}

void eWindowManager::SetWindowDocumentInfo(int32_t windowID, const char* path)
{
	if (eWindow* window = WindowByID(windowID); window != nullptr)
		window->SetWindowDocumentInfo(path);
}

bool eWindowManager::GetWindowCurrentDocumentLocation(int32_t windowID, zString& out)
{
	eWindow* window = WindowByID(windowID);
	return window != nullptr && window->GetWindowCurrentDocumentLocation(out);
}

void eWindowManager::SetWindowAsDirty(int32_t windowID, bool dirty)
{
	if (eWindow* window = WindowByID(windowID); window != nullptr)
		window->SetAsDirty(dirty);
}

// The menu bar is copied into the caller's record, so later edits to that record do not touch the
// sash. On -1 the record is left unchanged.
int32_t eWindowManager::Menu_CopyForWindowID(int32_t windowID, zRecord& out)
{
	eWindow* window = WindowByID(windowID);
	if (window == nullptr || window->Sash() == nullptr)
		return -1;
	out.Copy(*window->Sash()->MenuBar_Get(), true, true);
	return 0;
}

int32_t eWindowManager::Keymap_GetForWindowID(int32_t windowID, zRecord& out)
{
	eWindow* window = WindowByID(windowID);
	return window != nullptr ? window->Keymap_Get(out) : -1;
}

void eWindowManager::SwitchLanguage(const char* language)
{
	for (int32_t i = 0; i < WindowCount(); i++)
		WindowByIdx(i)->SwitchLanguage(language);
}

void eWindowManager::Prefs_Changed(zRecord& prefs)
{
	for (int32_t i = 0; i < WindowCount(); i++)
		WindowByIdx(i)->Prefs_Changed(prefs);
}

void eWindowManager::SetLiveWindowResizing(bool live)
{
	for (int32_t i = 0; i < WindowCount(); i++)
		WindowByIdx(i)->SetLiveResize(live);
}

void eWindowManager::ForceAllWindowsToNotBeDirty()
{
	for (int32_t i = 0; i < WindowCount(); i++)
		WindowByIdx(i)->SetAsDirty(false);
}

// Runs the same Menu_Create step that NewWindow uses, for each open window.
void eWindowManager::Menu_Reload()
{
	for (int32_t i = 0; i < WindowCount(); i++)
		WindowByIdx(i)->Menu_Create();
}

bool eWindowManager::Cmd_Execute(eWindow* window, const char* command)
{
	// An empty command counts as handled, so it neither climbs the parents nor reaches the app.
	if (command == nullptr || command[0] == '\0')
		return true;
	// The first window to accept the command ends the walk. For a dialog whose parent is a
	// document window, the order is dialog, document, app.
	for (eWindow* w = window; w != nullptr; w = w->Parent()) {
		if (w->HandleCommand(command))
			return true;
	}
	return fApp != nullptr && fApp->HandleCommand(command);
}

bool eWindowManager::Cmd_Execute(int32_t windowID, const char* command)
{
	return Cmd_Execute(WindowByID(windowID), command);
}

// Turns a numeric menu command back into its string and hands it to the window's sash, not to
// Cmd_Execute. A number without a string does nothing.
void eWindowManager::Cmd_TriggerByID(eWindow* window, int16_t commandNumber)
{
	const char* command = fCommands.String(commandNumber);
	if (window != nullptr && window->Sash() != nullptr && command != nullptr)
		window->Sash()->TriggerCommand(command);
}

bool eWindowManager::Cmd_Status(const char* command, bool& enabled, bool& checked)
{
	return fApp != nullptr && fApp->Cmd_Status(command, enabled, checked);
}

void eWindowManager::Menu_RebuildItem(zRecord& item, const char* name, const char* command)
{
	if (fApp != nullptr)
		fApp->Menu_RebuildItem(item, name, command);
}

// True means only that the command was posted. It runs later, when the main handler delivers the
// note to Observer::HandleMessage, which reads the same two fields that are set here.
bool eWindowManager::PostKeyCommand(int32_t windowID, const char* key, int32_t modifiers)
{
	eWindow* window = WindowByID(windowID);
	zString command;
	if (window == nullptr || fObserver == nullptr || window->Keymap_NonMenuCommandForKey(key, modifiers, command) != 0)
		return false;
	auto* note = new zRecord();
	note->SetCString(kRukCommand, command.String());
	note->SetInt32(kRukWindowId, windowID);
	return zObserverHandler::PostNotification(fObserver->ObserverID(), note) == 0;
}

int32_t eWindowManager::WinMgrObserverID() const
{
	return fObserver != nullptr ? fObserver->ObserverID() : 0;
}

// Takes ownership of the new object and lets go of the one held before.
void eWindowManager::SetRPC(eRPC* rpc)
{
	fRPC.reset(rpc);
}

void eWindowManager::spin_observe(bool onlyWhenTracking)
{
	const bool tracking = fPurse.trackingState != nullptr && fPurse.trackingState->IsTracking();
	// This return comes before Enter, so it needs no matching Exit; every path below must reach
	// the Exit at the end.
	if (onlyWhenTracking && !tracking)
		return;
	const bool outermost = eEventProtection::Enter();
	// A nested call normally drains nothing, which keeps a handler from being entered again while
	// it runs. Tracking is the exception, since messages must still flow while it holds the
	// thread.
	if (outermost || tracking) {
		// Cleared before the drain, so a signal that arrives while messages are being handled sets
		// it again and is not lost.
		fMainQueued.store(false);
		while (fMainHandler->ObserveOneMessage() == 0) {
		}
		// A false result asks for another pass, so the loop is kicked again to retry the removal
		// later.
		if (!remove_deleted_windows())
			KickMainMessageLoop(true);
		release_queued_windows();
	}
	eEventProtection::Exit();
}

void eWindowManager::call_os_done_loading_documents()
{
	if (fDocumentsLoaded || fApp == nullptr)
		return;
	// Set before the call, so that a nested call from the app cannot report the end of loading
	// twice. Without an app the flag stays clear and a later call can still report it.
	fDocumentsLoaded = true;
	fApp->Startup_OSDoneLoadingDocuments();
}

// The first document that fails to open ends the list, but the app is still told that loading is
// done, even for an empty list.
void eWindowManager::OpenDocuments(const std::vector<std::string>& paths)
{
	for (const std::string& path : paths) {
		if (fApp == nullptr || fApp->OpenDocument(path.c_str(), false) != 0)
			break;
	}
	call_os_done_loading_documents();
}
