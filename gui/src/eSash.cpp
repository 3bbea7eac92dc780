/*
 * Runs the contents of one window: a view tree held in a table, the glasses that act on it, and
 * the window's dialogs, timers and menu bar. Messages arrive in HandleMessage, which deals with
 * root view changes and resizes, then go through the router to handle_Default, where glasses come
 * first. Window properties are not kept here but passed to fSashData under fSashID.
 * CreateHierarchy comes before ListenToHierarchy and AttachToWindow. fMutex guards the glass,
 * dialog and timer state and is released before a glass or dialog is called back; views are
 * guarded by the table's lock.
 */
#include "eSash.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "eChooseFont.h"
#include "eDialog.h"
#include "eDialogGlass.h"
#include "eFilePanel.h"
#include "eGlass.h"
#include "ePatois.h"
#include "eRukVocabulary.h"
#include "eSashData.h"
#include "eView.h"
#include "zQuonStrings.h"
#include "zStringID.h"
#include "zTable.h"
#include "zTime.h"

namespace {

std::atomic<void (*)()> gBeep{nullptr};
// Exists for its return type: it turns the eDialog pointer into an eWindowDialog pointer, so that
// its address fits eWindowDialogFactory.
eWindowDialog* make_dialog(ePurse& purse, int32_t windowID, const eOSData& data, int32_t observerID)
{
	return eDialog::Factory(purse, windowID, data, observerID);
}

std::atomic<eWindowDialogFactory> gDialogFactory{make_dialog};

constexpr uint32_t kSashDialogAnswer = 'DlgW';
constexpr uint32_t kMsgResize = 'wSiz';

// Visitor for the walk in CreateHierarchy. The context is a pair on that method's stack, so it is
// valid only during the walk.
bool observe_command(zRecord& record, void* context)
{
	auto* pair = static_cast<std::pair<zTable*, int32_t>*>(context);
	pair->first->Observe(pair->second, record.RecordID(), kRukCommand);
	return true;
}

// The view a "listen_view" entry names: its "xpath" (names of children
// separated by "/", from the root view's first child), else its name.
eView* listened_view(eRootView& root, const zRecord& entry)
{
	const char* path = entry.AsCString("xpath", nullptr);
	if (path != nullptr) {
		// For "left/list" the first step takes four characters, "left", and moves past the slash;
		// the second finds no slash, takes "list" and stops at the terminator. Empty steps are
		// skipped, so "left//list" gives the same view. A missing child makes view null and ends
		// the loop, and an empty path yields the first child itself.
		eView* view = root.ChildView(0);
		const char* step = path;
		while (view != nullptr && *step != '\0') {
			const char* end = std::strchr(step, '/');
			const zString name(step, end != nullptr ? int32_t(end - step) : int32_t(std::strlen(step)));
			if (name.Length() > 0)
				view = view->ChildByName(name.String(), false);
			step = end != nullptr ? end + 1 : step + std::strlen(step);
		}
		return view;
	}
	const char* name = entry.AsCString(kRukName, nullptr);
	return name != nullptr ? root.ChildByName(name, true) : nullptr;
}

}  // namespace

void eSash::Beep()
{
	// The hook is loaded once into a local, so a change by another thread cannot turn it null
	// between the test and the call.
	if (auto beep = gBeep.load())
		beep();
}

void eSash::SetBeepHook(void (*beep)())
{
	gBeep.store(beep);
}

void eSash::SetDialogFactory(eWindowDialogFactory factory)
{
	// Null brings back the default, so the stored pointer is never null and new_dialog can call it
	// without a test.
	gDialogFactory.store(factory != nullptr ? factory : make_dialog);
}

eSash* eSash::Factory(ePurse& purse, eSashData* sashData, int32_t sashID, const zRecord&)
{
	return new eSash(purse, sashData, sashID);
}

// The menu bar starts as an empty record, so find_menu can search before MenuBar_Set has been
// called.
eSash::eSash(ePurse& purse, eSashData* sashData, int32_t sashID)
	: fPurse(purse), fSashData(sashData), fSashID(sashID), fMenuBar(new zRecord())
{
}

eSash::~eSash()
{
	// Glasses still in the list are owned here and deleted; one taken out by RemoveGlass belongs
	// to its caller. Each list entry of a dialog holds one reference, which is given back.
	for (eGlass* glass : fGlasses)
		delete glass;
	for (Entry& entry : fDialogs)
		entry.dialog->Release();
	for (Entry& entry : fNotices)
		entry.dialog->Release();
	delete fViewTable;
	delete fFilePanel;
	delete fMenuBar;
}

void eSash::CreateHierarchy(eView* tree)
{
	fRoot = new eRootView(fPurse);
	if (tree != nullptr)
		fRoot->AddChildView(tree);
	// The tree starts hidden and is shown through SetVisibility.
	fRoot->SetVisibility(false);
	fViewTable = new zTable("view hierarchy", 0, fRoot);
	fViewTable->LockWrite();
	// Every visited view has its command variable observed, which is how a command set on a view
	// comes back to handle_Default as a new value.
	std::pair<zTable*, int32_t> context{fViewTable, ObserverID()};
	fRoot->DoForEach(observe_command, &context, zRecord::kVisitParentFirst);
	// A snapshot request names its file and kind beside the rectangle: a
	// variable nobody observes is left out of the notice.
	for (zVarID variable : {kRukMinMax, kRukResizeBy, kRukSnapshot, zStringID::ID("filename"),
			 zStringID::ID("is_window")})
		fViewTable->Observe(ObserverID(), fRoot->RecordID(), variable);
	fViewTable->UnlockWrite();
}

void eSash::ListenToHierarchy(const zRecord& description)
{
	if (fViewTable == nullptr)
		return;
	fViewTable->LockWrite();
	for (int32_t i = 0; i < description.ChildCount(); i++) {
		const zRecord& entry = *description.Child(uint32_t(i));
		if (std::strcmp(entry.AsCString(kVarXMLTag, ""), "listen_view") != 0)
			continue;
		eView* view = listened_view(*fRoot, entry);
		if (view == nullptr)
			continue;
		const char* variable = entry.AsCString("variable", nullptr);
		// An entry without a "variable" listens to all variables of its view. With one, the text
		// is turned into its id first.
		observe_locked(view->RecordID(), variable != nullptr ? zStringID::ID(variable) : zTable::kAnyVariable);
	}
	fViewTable->UnlockWrite();
}

void eSash::AttachToWindow(eOSData_Provider* window)
{
	fWindow = window;
	if (fRoot == nullptr)
		return;
	fViewTable->LockWrite();
	// The root view gets the window before it is attached and laid out, because it answers
	// requests for platform data and gui locks from that pointer.
	fRoot->Initialize(window);
	fRoot->AttachToWindow();
	fRoot->Layout(fRoot->Frame());
	// The limits are copied under the lock and passed on after it is released, so fSashData is not
	// called with the view table locked.
	const zRect minMax = fRoot->MinMax();
	fViewTable->UnlockWrite();
	SetMinMax(minMax);
}

void eSash::DetachFromWindow()
{
	// Handlers go first, so the glasses no longer react while the views are being detached.
	for (eGlass* glass : glasses_copy())
		glass->RemoveHandlers();
	if (fRoot != nullptr) {
		fViewTable->LockWrite();
		fRoot->DetachFromWindow();
		fViewTable->UnlockWrite();
	}
}

void eSash::EmbedGlass(eGlass* glass)
{
	if (glass == nullptr)
		return;
	// Owner and handlers are set before the glass enters the list, so a loop over the glasses
	// meets only ones that are ready. InstallHandlers runs without fMutex, which is not recursive,
	// so the glass may call methods here that take it.
	glass->SetOwnerSash(this);
	glass->InstallHandlers();
	std::lock_guard<std::mutex> hold(fMutex);
	fGlasses.push_back(glass);
}

eGlass* eSash::RemoveGlass(eGlass* glass)
{
	{
		// Returns null for a glass that is not in the list. Otherwise the caller owns the glass
		// afterwards, and its timer slots are emptied so that OneShot_Fire cannot reach it.
		std::lock_guard<std::mutex> hold(fMutex);
		auto found = std::find(fGlasses.begin(), fGlasses.end(), glass);
		if (found == fGlasses.end())
			return nullptr;
		fGlasses.erase(found);
		if (fTickerGlass == glass)
			fTickerGlass = nullptr;
		if (fOneShotGlass == glass)
			fOneShotGlass = nullptr;
	}
	glass->RemoveHandlers();
	return glass;
}

std::vector<eGlass*> eSash::glasses_copy()
{
	// Callers loop over a copy because a glass may call back into methods that take fMutex, or add
	// and remove glasses, during the loop. The copy holds plain pointers, so a glass must not be
	// deleted while such a loop still has to reach it.
	std::lock_guard<std::mutex> hold(fMutex);
	return fGlasses;
}

void eSash::HandleMessage(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues)
{
	// All conditions are needed: record ids are looked at only after the table id matches, since
	// another table may use the same number.
	const bool aboutRoot = what == kRecordModified && message != nullptr && fViewTable != nullptr
		&& message->AsInt32(kVarTableID, 0) == int32_t(fViewTable->TableID())
		&& zTable::Msg_RecordID(message) == fRoot->RecordID();
	if (aboutRoot && newValues != nullptr) {
		if (newValues->ExistsID(kRukMinMax)) {
			const zRect minMax = newValues->AsRect(kRukMinMax, zRect());
			// Limits that fSashData already holds, for instance those set by AttachToWindow, are
			// not written again.
			if (!(minMax == GetMinMax()))
				SetMinMax(minMax);
		}
		if (newValues->ExistsID(kRukSnapshot)) {
			// All three from the notice: the root record may already hold
			// the name of a later snapshot.
			const char* fileName = newValues->AsCString("filename", "");
			// An empty file name is passed on as null.
			fSashData->TriggerSnapshot(fSashID, newValues->AsRect(kRukSnapshot, zRect()),
				*fileName != '\0' ? fileName : nullptr, newValues->AsBool("is_window", false));
		}
		if (newValues->ExistsID(kRukResizeBy))
			fSashData->SetResizeByRequest(fSashID, newValues->AsRect(kRukResizeBy, zRect()));
	}
	if (what == kMsgResize && message != nullptr)
		Resize(message->AsInt32(kRukWidth, 0), message->AsInt32(kRukHeight, 0));
	// The router sees the message in every case, also after it was handled above.
	zObserverRouter::HandleMessage(what, message, newValues, oldValues);
}

bool eSash::handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues)
{
	// Glasses are asked in the order they were embedded, and the first that returns true ends the
	// search. Commands and dialog answers are looked at only when all have declined.
	for (eGlass* glass : glasses_copy()) {
		if (glass->handle_Default(what, message, newValues, oldValues))
			return true;
	}
	if (newValues != nullptr && newValues->ExistsID(kRukCommand)
		&& HandleCommand(newValues->AsCString(kRukCommand, "")))
		return true;
	if (what == kSashDialogAnswer && message != nullptr) {
		dialog_answer(*message);
		return true;
	}
	return zObserverRouter::handle_Default(what, message, newValues, oldValues);
}

bool eSash::HandleCommand(const char* command)
{
	// While the file panel is open, commands count as handled but do nothing. Menu_RebuildItem
	// dims the items under the same condition.
	if (IsFilePanelOpen())
		return true;
	for (eGlass* glass : glasses_copy()) {
		if (glass->HandleCommand(command))
			return true;
	}
	// Closing is the fallback, so a glass can take over "cmd_close" by returning true for it.
	if (command != nullptr && std::strcmp(command, "cmd_close") == 0) {
		TriggerCloseWindow();
		return true;
	}
	return false;
}

int32_t eSash::LockWrite()
{
	// With a window the lock goes through the window, otherwise straight to the view table. The
	// matching unlock makes the same choice again, so fWindow must not change between the two.
	if (fWindow != nullptr)
		fWindow->GUI_LockWrite();
	else
		table_lock(true);
	return 0;
}

int32_t eSash::UnlockWrite()
{
	if (fWindow != nullptr)
		fWindow->GUI_UnlockWrite();
	else
		table_unlock(true);
	return 0;
}

int32_t eSash::LockRead()
{
	if (fWindow != nullptr)
		fWindow->GUI_LockRead();
	else
		table_lock(false);
	return 0;
}

int32_t eSash::UnlockRead()
{
	if (fWindow != nullptr)
		fWindow->GUI_UnlockRead();
	else
		table_unlock(false);
	return 0;
}

void eSash::table_lock(bool write)
{
	if (fViewTable == nullptr)
		return;
	if (write)
		fViewTable->LockWrite();
	else
		fViewTable->LockRead();
}

void eSash::table_unlock(bool write)
{
	if (fViewTable == nullptr)
		return;
	if (write)
		fViewTable->UnlockWrite();
	else
		fViewTable->UnlockRead();
}

eView* eSash::ViewFindByName(const char* name)
{
	if (fRoot == nullptr || name == nullptr)
		return nullptr;
	LockRead();
	eView* view = fRoot->ChildByName(name, true);
	UnlockRead();
	return view;
}

eView* eSash::ViewFindByPoint(const zPoint& point)
{
	if (fRoot == nullptr)
		return nullptr;
	LockRead();
	eView* view = fRoot->ChildByPoint(point, true);
	UnlockRead();
	return view;
}

eView* eSash::ViewFor(int32_t id)
{
	if (id == 0 || fViewTable == nullptr)
		return nullptr;
	// Id 0 means no view, and the cast gives null for a record that is not a view.
	return dynamic_cast<eView*>(fViewTable->GetRecord(id));
}

eView* eSash::ViewFindVisibleDefaultButton(eView* from)
{
	eView* view = from != nullptr ? from : fRoot;
	// The root is exempt from this test, so the search also works while the root is hidden. A
	// hidden or ghosted view below it rules out its whole subtree.
	if (view == nullptr || (view != fRoot && (!view->IsVisible(false) || view->IsGhosted(false))))
		return nullptr;
	if (view != fRoot && view->AsBool(kRukDefaultButton, false))
		return view;
	// Depth first in child order, so the first match wins if several buttons are marked as
	// default.
	for (int32_t i = 0; i < view->ChildViewCount(); i++) {
		if (eView* found = ViewFindVisibleDefaultButton(view->ChildView(i)))
			return found;
	}
	return nullptr;
}

void eSash::observe_locked(int32_t id, zVarID variable)
{
	// The caller holds the table's write lock. Only observations that succeeded are noted, because
	// RemoveHandlerByName uses the list to undo them.
	if (fViewTable->Observe(ObserverID(), id, variable) == 0)
		fObservations.emplace_back(id, variable);
}

void eSash::ObserveView(int32_t id, uint32_t variable)
{
	if (fViewTable == nullptr)
		return;
	fViewTable->LockWrite();
	observe_locked(id, variable);
	fViewTable->UnlockWrite();
}

int32_t eSash::AddHandlerByName(zObserverRouterBase* handler, const char* name, uint32_t variable)
{
	if (fRoot == nullptr || name == nullptr) {
		// The handler is taken over in every case: it is released here or below when there is no
		// view to attach it to, and the result is then 0.
		handler->Release();
		return 0;
	}
	fViewTable->LockWrite();
	eView* view = fRoot->ChildByName(name, true);
	int32_t id = 0;
	if (view != nullptr) {
		id = view->RecordID();
		observe_locked(id, variable);
		AddHandler(handler, kAnyWhat, int32_t(fViewTable->TableID()), id, variable);
	} else {
		handler->Release();
	}
	fViewTable->UnlockWrite();
	return id;
}

void eSash::RemoveHandlerByName(const char* name)
{
	if (fRoot == nullptr || name == nullptr)
		return;
	fViewTable->LockWrite();
	if (eView* view = fRoot->ChildByName(name, true)) {
		const int32_t id = view->RecordID();
		// Observing is stopped for each entry first and the entries are erased afterwards, since
		// erasing inside the loop would invalidate its iterators. The observations made by
		// CreateHierarchy are not in this list.
		for (const auto& [record, variable] : fObservations) {
			if (record == id)
				fViewTable->StopObserving(ObserverID(), record, variable);
		}
		std::erase_if(fObservations, [id](const auto& entry) { return entry.first == id; });
		RemoveHandlerByRecord(int32_t(fViewTable->TableID()), view->RecordID());
	}
	fViewTable->UnlockWrite();
}

void eSash::SetVisibility(bool visible)
{
	if (fRoot == nullptr)
		return;
	LockWrite();
	fRoot->SetVisibility(visible);
	UnlockWrite();
}

void eSash::Resize(int32_t width, int32_t height)
{
	if (fRoot == nullptr)
		return;
	LockWrite();
	fRoot->ResizeTo(width, height);
	UnlockWrite();
}

void eSash::SwitchLanguage(const char* language)
{
	if (fRoot == nullptr)
		return;
	LockWrite();
	fRoot->SwitchLanguage(language);
	UnlockWrite();
}

void eSash::SetTitle(const zString& title)
{
	fSashData->SetTitle(fSashID, title);
}

zString eSash::GetTitle()
{
	zString title;
	fSashData->GetTitle(fSashID, &title);
	return title;
}

void eSash::SetMinMax(const zRect& minMax)
{
	fSashData->SetMinMax(fSashID, minMax);
}

zRect eSash::GetMinMax()
{
	zRect minMax;
	fSashData->GetMinMax(fSashID, &minMax);
	return minMax;
}

void eSash::DisableResize(bool disabled)
{
	fSashData->SetDisableResize(fSashID, disabled);
}

int32_t eSash::WindowID()
{
	// Stays 0 if fSashData does not fill in an id.
	int32_t id = 0;
	fSashData->GetWindowID(fSashID, &id);
	return id;
}

void eSash::TriggerCloseWindow()
{
	fSashData->TriggerClose(fSashID);
}

void eSash::TriggerCommand(const char* command)
{
	fSashData->TriggerCommand(fSashID, command != nullptr ? command : "");
}

void eSash::Close()
{
	fSashData->Close(fSashID);
}

int32_t eSash::Ticker_Start(int32_t milliseconds, eGlass* glass)
{
	{
		std::lock_guard<std::mutex> hold(fMutex);
		// One glass holds the ticker at a time. Even the holder gets -1 on a second start and must
		// call Ticker_Stop before changing the interval.
		if (fTickerGlass != nullptr)
			return -1;
		fTickerGlass = glass;
	}
	fSashData->SetTicker(fSashID, milliseconds);
	return 0;
}

int32_t eSash::Ticker_Stop()
{
	{
		std::lock_guard<std::mutex> hold(fMutex);
		fTickerGlass = nullptr;
	}
	fSashData->SetTicker(fSashID, 0);
	return 0;
}

int32_t eSash::OneShot_Start(int32_t milliseconds, eGlass* glass)
{
	{
		std::lock_guard<std::mutex> hold(fMutex);
		// Unlike the ticker, the holder may start again with a new delay. If A holds the timer, B
		// gets -1; once A passes 0 milliseconds the slot is free and B can start.
		if (fOneShotGlass != nullptr && fOneShotGlass != glass)
			return -1;
		fOneShotGlass = milliseconds != 0 ? glass : nullptr;
	}
	fSashData->SetOneShotTimer(fSashID, milliseconds);
	return 0;
}

void eSash::Ticker_Tick()
{
	// Microseconds become milliseconds, 2500000 to 2500, and the time is read once so that all
	// glasses get the same value.
	const int64_t now = zTime::MicroNow() / 1000;
	for (eGlass* glass : glasses_copy())
		glass->Ticker_Tick(now);
}

void eSash::OneShot_Fire()
{
	eGlass* glass = nullptr;
	{
		std::lock_guard<std::mutex> hold(fMutex);
		// The slot is emptied before the call, so the glass, or another one, can start a new
		// one-shot from inside OneShot_Fire.
		std::swap(glass, fOneShotGlass);
	}
	if (glass != nullptr)
		glass->OneShot_Fire();
}

void eSash::WindowBar_Set(eWindowBar_XI* bar)
{
	// Locals are destroyed in reverse order: the lock is released first, and then held lets go of
	// the old bar. The bar's cleanup therefore does not run under fWindowBarLock.
	xRef<eWindowBar_XI> held = xRef<eWindowBar_XI>::Retain(bar);
	std::lock_guard<std::mutex> lock(fWindowBarLock);
	std::swap(fWindowBar, held);
}

eWindowBar_XI* eSash::WindowBarXI()
{
	std::lock_guard<std::mutex> lock(fWindowBarLock);
	// Detach hands the copied reference to the caller, who must release it.
	return xRef<eWindowBar_XI>(fWindowBar).Detach();
}

void eSash::MenuBar_Set(const zRecord& menuBar)
{
	auto* copy = new zRecord();
	// The copy is complete before the old bar is deleted, so the argument may be the current bar
	// or a part of it. Records returned earlier by the Menu_Find methods end with the old bar.
	copy->Copy(menuBar, true, true);
	delete fMenuBar;
	fMenuBar = copy;
}

zRecord* eSash::find_menu(zVarID variable, const char* text)
{
	if (text == nullptr)
		return nullptr;
	return fMenuBar->FindChildByStrVariable(variable, text, false, 0xFFFFFFFF, zRecord::kMatchEqual);
}

zRecord* eSash::Menu_FindByName(const char* name)
{
	return find_menu(kRukName, name);
}

zRecord* eSash::Menu_FindByCommand(const char* command)
{
	return find_menu(kRukCommand, command);
}

bool eSash::IsWindowActive()
{
	std::lock_guard<std::mutex> hold(fMutex);
	return fWindowActive;
}

eFilePanel* eSash::FilePanel()
{
	eOSData data;
	if (fWindow != nullptr)
		fWindow->OSData(&data);
	if (!data.IsInWindow())
		return nullptr;
	std::lock_guard<std::mutex> hold(fMutex);
	// The panel is made on the first request that has platform data and then reused. Its filters
	// are emptied on each call, so callers set theirs after fetching it.
	if (fFilePanel == nullptr)
		fFilePanel = eFilePanel::Factory(ObserverID(), &data);
	if (fFilePanel != nullptr)
		fFilePanel->EmptyFilters();
	return fFilePanel;
}

bool eSash::IsFilePanelOpen()
{
	std::lock_guard<std::mutex> hold(fMutex);
	return fFilePanel != nullptr && fFilePanel->IsPanelOpen();
}

int32_t eSash::ChooseColor_AskUser(zColor& colour, const zColor* initial)
{
	return eChooseColor::AskUser(colour, initial);
}

int32_t eSash::ChooseFont_AskUser(const zRecord& font)
{
	return eChooseFont::AskUser(font, ObserverID());
}

bool eSash::AnyWindowDialogsActive()
{
	std::lock_guard<std::mutex> hold(fMutex);
	return !fDialogs.empty();
}

void eSash::SetAppIconName(const char* name)
{
	std::lock_guard<std::mutex> hold(fMutex);
	fAppIconName = name != nullptr ? name : "";
}

zString eSash::AppIconName()
{
	std::lock_guard<std::mutex> hold(fMutex);
	return fAppIconName;
}

int32_t eSash::WindowModalAlert(eGlass& glass, eDialogOptions& options)
{
	eWindowDialog* dialog = configured_dialog(eWindowDialog::kAlert, options);
	return dialog != nullptr ? queue_dialog(glass, dialog) : -1;
}

int32_t eSash::WindowNotice(eGlass& glass, eDialogOptions& options)
{
	eWindowDialog* dialog = configured_dialog(eWindowDialog::kNotice, options);
	if (dialog == nullptr)
		return -1;
	{
		// The notice is listed before it starts, so that dialog_answer can find it however early
		// the answer comes. The extra reference below covers the case where that answer releases
		// the list's own.
		std::lock_guard<std::mutex> hold(fMutex);
		fNotices.push_back({dialog, &glass});
	}
	dialog->AddRef();
	dialog->Start();
	dialog->Release();
	return 0;
}

int32_t eSash::WindowModalRequest(eGlass& glass, eDialogOptions& options)
{
	eWindowDialog* dialog = configured_dialog(eWindowDialog::kRequest, options);
	return dialog != nullptr ? queue_dialog(glass, dialog) : -1;
}

int32_t eSash::WindowModalCustom_Request(eGlass& glass, uint32_t which, const char* windowName, const char* guiName,
	eDialogGlass* dialogGlass, const zRecord* record)
{
	eOSData data;
	eWindowDialog* dialog = new_dialog(data);
	if (dialog == nullptr) {
		// dialogGlass is taken over even on failure, so the caller must not delete it after -1.
		delete dialogGlass;
		return -1;
	}
	dialog->ConfigureCustom(which, AppIconName().String(), windowName, guiName, dialogGlass, record);
	return queue_dialog(glass, dialog);
}

eDialog* eSash::Dialog_New()
{
	eOSData data;
	if (fWindow != nullptr)
		fWindow->OSData(&data);
	// Goes straight to eDialog::Factory, whatever SetDialogFactory installed, and the dialog
	// enters neither list.
	return eDialog::Factory(fPurse, WindowID(), data, ObserverID());
}

// An alert, notice or request with the options; null while the window
// has no platform data.
eWindowDialog* eSash::configured_dialog(uint32_t type, const eDialogOptions& options)
{
	eOSData data;
	eWindowDialog* dialog = new_dialog(data);
	if (dialog != nullptr)
		dialog->Configure(type, AppIconName().String(), options);
	return dialog;
}

// Null while the window has no platform data.
eWindowDialog* eSash::new_dialog(eOSData& data)
{
	if (fWindow != nullptr)
		fWindow->OSData(&data);
	if (!data.IsInWindow())
		return nullptr;
	return gDialogFactory.load()(fPurse, WindowID(), data, ObserverID());
}

int32_t eSash::queue_dialog(eGlass& glass, eWindowDialog* dialog)
{
	bool first = false;
	{
		std::lock_guard<std::mutex> hold(fMutex);
		fDialogs.push_back({dialog, &glass});
		// Only a dialog that finds the queue empty starts now. With A showing, B makes the size 2
		// and waits; the answer to A erases it, and dialog_answer then starts B from the front.
		first = fDialogs.size() == 1;
	}
	// The temporary reference keeps the dialog alive while it starts, even
	// when its answer is handled on another thread meanwhile.
	dialog->AddRef();
	if (first)
		dialog->Start();
	dialog->Release();
	return 0;
}

void eSash::dialog_answer(zRecord& message)
{
	const int32_t id = message.AsInt32(kRukDialogId, 0);
	Entry entry{nullptr, nullptr};
	bool notice = false;
	{
		std::lock_guard<std::mutex> hold(fMutex);
		// The entry leaves its list under the lock, so a repeated answer finds nothing and is
		// ignored, as is one for a dialog dropped by a quit.
		for (std::vector<Entry>* list : {&fNotices, &fDialogs}) {
			auto found = std::find_if(list->begin(), list->end(),
				[id](const Entry& e) { return e.dialog->DialogID() == id; });
			if (found != list->end()) {
				entry = *found;
				notice = list == &fNotices;
				list->erase(found);
				break;
			}
		}
	}
	if (entry.dialog == nullptr)
		return;
	const int32_t question = message.AsInt32(kRukDialogWhat, 0);
	const int32_t button = message.AsInt32(kRukButton, 0);
	const uint32_t type = entry.dialog->DialogType();
	// The glass is told outside fMutex and before the dialog is finished and released, so the
	// dialog still exists during the response.
	if (type == eWindowDialog::kAlert || type == eWindowDialog::kNotice)
		entry.glass->WindowModalAlert_Response(question, button, message.AsBool(kRukChecked, false));
	else if (type == eWindowDialog::kRequest)
		entry.glass->WindowModalRequest_Response(question, button, message.AsCString(kRukText, ""));
	else
		entry.glass->WindowModalCustom_Response(question, message);
	entry.dialog->Finished();
	entry.dialog->Release();
	// A notice stands outside the queue: its answer starts no other dialog.
	if (notice)
		return;
	eWindowDialog* next = nullptr;
	{
		std::lock_guard<std::mutex> hold(fMutex);
		if (!fDialogs.empty()) {
			// The next dialog stays at the front while it is showing, which keeps later ones
			// waiting. Its reference is taken under the lock, before another thread could answer
			// and release it.
			next = fDialogs.front().dialog;
			next->AddRef();
		}
	}
	if (next != nullptr) {
		next->Start();
		next->Release();
	}
}

// A quit does not wait for the window's dialogs: their windows are this
// window's children, asked before it in the same quit and closed with it,
// and their answers have no one left to reach. Dropping the queue also
// lets a glass's own question (save the changes?) come up at once rather
// than behind a dialog nobody answers; should the quit be refused after
// all, the dialog's window stays and its late answer is passed over.
int32_t eSash::State_CloseRequest(eCloseReason reason)
{
	eGlass* first = nullptr;
	std::vector<Entry> dropped;
	{
		std::lock_guard<std::mutex> hold(fMutex);
		// Swapping empties the queue in one step, so on a quit the test below goes on to the
		// glasses. The dropped dialogs are released later, outside the lock.
		if (reason == eCloseReason::kQuit)
			dropped.swap(fDialogs);
		if (!fDialogs.empty()) {
			first = nullptr;
		} else if (!fGlasses.empty()) {
			fClosing = true;
			// Begins a round of questions with the first glass. The others are asked in turn from
			// StateGlass_CloseResponse as each one agrees.
			fAskedGlass = fGlasses.front();
			first = fAskedGlass;
		}
	}
	for (Entry& entry : dropped)
		entry.dialog->Release();
	if (first != nullptr)
		return first->State_CloseRequest();
	// Reached with dialogs still queued or with no glasses at all. The first case beeps and
	// refuses, the second allows the close. Notices are not counted, so they do not hold a window
	// open.
	if (AnyWindowDialogsActive()) {
		Beep();
		can_close(false);
		return 0;
	}
	can_close(true);
	return 0;
}

int32_t eSash::StateGlass_CloseResponse(eGlass*, bool canClose)
{
	eGlass* next = nullptr;
	{
		std::lock_guard<std::mutex> hold(fMutex);
		// Without a round in progress the answer is simply returned and fSashData is not told.
		if (fAskedGlass == nullptr)
			return canClose;
		auto found = std::find(fGlasses.begin(), fGlasses.end(), fAskedGlass);
		// With glasses A, B and C, a yes from A moves on to B; a no from B ends the round with a
		// refusal and C is not asked. A yes from the last glass ends it with permission to close.
		if (canClose && found != fGlasses.end() && found + 1 != fGlasses.end()) {
			next = *(found + 1);
			fAskedGlass = next;
		} else {
			fAskedGlass = nullptr;
			fClosing = false;
		}
	}
	// Called after the lock is released, because a glass may answer at once by calling this method
	// again.
	if (next != nullptr)
		next->State_CloseRequest();
	else
		can_close(canClose);
	return canClose;
}

void eSash::can_close(bool canClose)
{
	fSashData->CanClose(fSashID, canClose);
}

void eSash::Activate(bool active)
{
	// The glasses are told first, so fWindowActive still holds the former state during their
	// Activate calls.
	for (eGlass* glass : glasses_copy())
		glass->Activate(active);
	std::lock_guard<std::mutex> hold(fMutex);
	fWindowActive = active;
}

void eSash::WindowShown(bool shown)
{
	for (eGlass* glass : glasses_copy())
		glass->WindowShown(shown);
}

void eSash::Prefs_Changed(zRecord& prefs)
{
	for (eGlass* glass : glasses_copy())
		glass->Prefs_Changed(prefs);
}

void eSash::Menu_RebuildItem(zRecord& menu, const char* name, const char* command)
{
	if (IsFilePanelOpen()) {
		menu.SetBool(kRukDimmed, true);
		return;
	}
	for (eGlass* glass : glasses_copy())
		glass->Menu_RebuildItem(menu, name, command);
}

bool eSash::TooltipForView(eView& view, zString& text, zRect& rect, zPoint& point)
{
	bool shown = false;
	if (const char* tip = view.AsCString(kRukTip, nullptr)) {
		// The view's tip is a key for the translation lookup. Every glass is then asked as well
		// and can replace the text, even when the view has its own tip.
		text = ePatois::Default()->Lookup(tip);
		shown = true;
	}
	for (eGlass* glass : glasses_copy()) {
		if (glass->TooltipForView(view, text, rect, point))
			shown = true;
	}
	return shown;
}

bool eSash::WindowPositionIsPointInPrefs()
{
	for (eGlass* glass : glasses_copy()) {
		if (glass->WindowPositionIsPointInPrefs())
			return true;
	}
	return false;
}

void eSash::GetWindowInformation(zRecord& info)
{
	// All glasses write into the same record in list order.
	for (eGlass* glass : glasses_copy())
		glass->GetWindowInformation(info);
}

void eSash::SetWindowInformation(const zRecord& info)
{
	for (eGlass* glass : glasses_copy())
		glass->SetWindowInformation(info);
}

zRecord* eSash::Msg_CloseWindow()
{
	auto* message = new zRecord();
	message->SetUInt32(kVarWhat, 'wClo');
	return message;
}

zRecord* eSash::Msg_MouseMove(int32_t x, int32_t y)
{
	auto* message = new zRecord();
	message->SetUInt32(kVarWhat, 'wMMv');
	message->SetInt32('xxxx', x);
	message->SetInt32('yyyy', y);
	return message;
}

zRecord* eSash::Msg_Resize(int32_t width, int32_t height)
{
	auto* message = new zRecord();
	// HandleMessage recognises this code and reads the same two variables back, so a message made
	// with 640 and 480 ends in Resize(640, 480). As with the other Msg_ methods, the record is new
	// and is the caller's to pass on or delete.
	message->SetUInt32(kVarWhat, kMsgResize);
	message->SetInt32(kRukWidth, width);
	message->SetInt32(kRukHeight, height);
	return message;
}
