#pragma once
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "eCloseReason.h"
#include "eOSData.h"
#include "eWindowBar.h"
#include "eWindowDialog.h"
#include "zObserverRouter.h"
#include "zPoint.h"
#include "zRect.h"
#include "zString.h"
#include "zStringID.h"
#include "xRef.h"

struct ePurse;
struct zColor;
class eDialog;
class eDialogGlass;
class eFilePanel;
class eGlass;
class eRootView;
class eSashData;
class eView;
class zTable;

// The hub of one window: it owns the root view and the table "view
// hierarchy" of its views, the embedded glasses, the queue of window-modal
// dialogs and the menu-bar description. It is an observer router on the
// handler the window description names, so view changes, commands, posted
// records and dialog answers reach the glasses on that thread.
//
// A sash never changes its window itself: title, size limits, resizing,
// timers, snapshots, closing and commands are written into its record of
// the sash table, which the window manager carries out on the main thread.
//
// Locking: the view table's read-write lock guards the views. One sash
// mutex guards the glass list, the dialog queue and the ticker, one-shot
// and close fields, since a window whose handler is not the main one is
// called from two threads; glasses and dialogs are always called with it
// released (on a copy of the glass list). Lock order: the view lock, then
// the sash mutex, then the sash table's lock.
class eSash : public zObserverRouter {
public:
	// The platform's hooks: the refusal beep and the dialog maker. Set once
	// by the platform layer (or a test) before windows exist.
	static void SetBeepHook(void (*beep)());
	static void Beep();  // the hook's refusal sound; nothing without one
	// Null: the framework's own dialogs (eDialog::Factory).
	static void SetDialogFactory(eWindowDialogFactory factory);

	static eSash* Factory(ePurse& purse, eSashData* sashData, int32_t sashID, const zRecord& description);
	eSash(ePurse& purse, eSashData* sashData, int32_t sashID);
	// Deletes the embedded glasses, releases the queued dialogs, then the
	// view table with the view tree and the menu bar.
	~eSash() override;

	// Construction and wiring.
	void CreateHierarchy(eView* tree);  // takes the tree
	void ListenToHierarchy(const zRecord& description);
	virtual void AttachToWindow(eOSData_Provider* window);
	virtual void DetachFromWindow();
	void EmbedGlass(eGlass* glass);       // takes the glass
	eGlass* RemoveGlass(eGlass* glass);   // hands it back; null when not embedded here

	// Routing.
	void HandleMessage(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	bool handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	virtual bool HandleCommand(const char* command);

	// Views. The locks go through the attached window, which counts its
	// holders.
	int32_t LockWrite();
	int32_t UnlockWrite();
	int32_t LockRead();
	int32_t UnlockRead();
	// The view table's own lock, for the window that counts its holders.
	void table_lock(bool write);
	void table_unlock(bool write);
	zTable* ViewTable() const { return fViewTable; }
	eRootView* RootView() const { return fRoot; }
	eView* ViewFindByName(const char* name);
	eView* ViewFindByPoint(const zPoint& point);
	eView* ViewFor(int32_t id);  // no lock taken
	eView* ViewFindVisibleDefaultButton(eView* from);
	void ObserveView(int32_t id, uint32_t variable);
	int32_t AddHandlerByName(zObserverRouterBase* handler, const char* name, uint32_t variable);
	void RemoveHandlerByName(const char* name);
	void SetVisibility(bool visible);
	void Resize(int32_t width, int32_t height);
	virtual void SwitchLanguage(const char* language);

	// Sash-table requests.
	int32_t SashID() const { return fSashID; }
	eSashData* SashData() const { return fSashData; }
	void SetTitle(const zString& title);
	zString GetTitle();
	void SetMinMax(const zRect& minMax);
	zRect GetMinMax();
	void DisableResize(bool disabled);
	int32_t WindowID();
	void TriggerCloseWindow();
	void TriggerCommand(const char* command);
	virtual void Close();
	int32_t Ticker_Start(int32_t milliseconds, eGlass* glass);
	int32_t Ticker_Stop();
	int32_t OneShot_Start(int32_t milliseconds, eGlass* glass);

	// Menus, window state, dialogs.
	void MenuBar_Set(const zRecord& menuBar);
	// The window's bar: the sash keeps a reference of its own. Any thread;
	// WindowBarXI adds a reference the caller releases (null without a bar).
	void WindowBar_Set(eWindowBar_XI* bar);
	eWindowBar_XI* WindowBarXI();
	ePurse& Purse() { return fPurse; }
	zRecord* MenuBar_Get() const { return fMenuBar; }
	zRecord* Menu_FindByName(const char* name);
	zRecord* Menu_FindByCommand(const char* command);
	bool IsWindowActive();
	// The window's file panel, made on first use and its filters emptied:
	// null while the window has no platform data or there is no platform
	// panel. Main thread.
	eFilePanel* FilePanel();
	bool IsFilePanelOpen();
	// The colour and font panels for this window; the chosen font is
	// posted to this sash. Main thread.
	int32_t ChooseColor_AskUser(zColor& colour, const zColor* initial);
	int32_t ChooseFont_AskUser(const zRecord& font);
	bool AnyWindowDialogsActive();
	void SetAppIconName(const char* name);
	zString AppIconName();
	int32_t WindowModalAlert(eGlass& glass, eDialogOptions& options);
	// An alert shown at once in a window of its own that blocks neither
	// this window, nor its close, nor its queued dialogs; its answer comes
	// as an alert's. -1 without platform data.
	int32_t WindowNotice(eGlass& glass, eDialogOptions& options);
	int32_t WindowModalRequest(eGlass& glass, eDialogOptions& options);
	// Takes dialogGlass in every case; record is copied (may be null).
	int32_t WindowModalCustom_Request(eGlass& glass, uint32_t which, const char* windowName, const char* guiName,
		eDialogGlass* dialogGlass, const zRecord* record);
	// A dialog for this window that is not queued (an application-modal
	// alert); the caller releases it.
	eDialog* Dialog_New();
	int32_t StateGlass_CloseResponse(eGlass* glass, bool canClose);

	// Calls from the window, on the main thread.
	void Activate(bool active);
	void WindowShown(bool shown);
	virtual void Ticker_Tick();
	virtual void OneShot_Fire();
	void Prefs_Changed(zRecord& prefs);
	void Menu_RebuildItem(zRecord& menu, const char* name, const char* command);
	bool TooltipForView(eView& view, zString& text, zRect& rect, zPoint& point);
	bool WindowPositionIsPointInPrefs();
	void GetWindowInformation(zRecord& info);
	void SetWindowInformation(const zRecord& info);
	// A window's close is refused with a beep while its dialogs are queued;
	// a quit drops them instead (see the definition).
	int32_t State_CloseRequest(eCloseReason reason = eCloseReason::kWindow);

	// Message records for others to send; the caller owns them.
	static zRecord* Msg_CloseWindow();
	static zRecord* Msg_MouseMove(int32_t x, int32_t y);
	static zRecord* Msg_Resize(int32_t width, int32_t height);

private:
	struct Entry {
		eWindowDialog* dialog;  // one reference
		eGlass* glass;
	};

	std::vector<eGlass*> glasses_copy();
	eWindowDialog* new_dialog(eOSData& data);
	eWindowDialog* configured_dialog(uint32_t type, const eDialogOptions& options);
	int32_t queue_dialog(eGlass& glass, eWindowDialog* dialog);
	void dialog_answer(zRecord& message);
	void can_close(bool canClose);
	void observe_locked(int32_t id, zVarID variable);
	zRecord* find_menu(zVarID variable, const char* text);

	ePurse& fPurse;
	eSashData* const fSashData;  // borrowed; outlives every sash
	const int32_t fSashID;
	eOSData_Provider* fWindow = nullptr;  // borrowed while attached
	eRootView* fRoot = nullptr;           // owned by the view table
	zTable* fViewTable = nullptr;         // owned
	zRecord* fMenuBar;                    // owned
	std::mutex fWindowBarLock;
	xRef<eWindowBar_XI> fWindowBar;       // under fWindowBarLock
	// What this sash observes beyond commands and the root's requests,
	// so that a view's observations can be ended; under the view lock.
	std::vector<std::pair<int32_t, zVarID>> fObservations;

	std::mutex fMutex;
	std::vector<eGlass*> fGlasses;   // owned, in embedding order
	std::vector<Entry> fDialogs;     // the showing one first
	std::vector<Entry> fNotices;     // shown, unanswered
	eGlass* fTickerGlass = nullptr;
	eGlass* fOneShotGlass = nullptr;
	eGlass* fAskedGlass = nullptr;
	bool fClosing = false;
	bool fWindowActive = false;
	eFilePanel* fFilePanel = nullptr;  // owned; made on the main thread, read under fMutex
	zString fAppIconName;
};
