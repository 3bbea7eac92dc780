#pragma once
#include <cstdint>

#include "zPoint.h"
#include "zRect.h"
#include "zString.h"

struct ePurse;
class eResources;
class eWindowBar_XI;
class eSash;
class eView;
class zObserverRouterBase;
class zRecord;
struct eDialogOptions;
class eDialogGlass;
class eFilePanel;

// The controller of a window's views, written by the application one per
// window or panel. It holds only its purse and its owner sash: every
// service forwards to the sash, and the sash calls the hooks below.
// Embedded glasses belong to the sash; RemoveGlass hands one back.
//
// Threads: view changes, commands of the window's views, posted records
// and dialog answers arrive on the thread of the sash's observer handler;
// commands from the window manager, ticks, one-shots, activation, tool
// tips, menu rebuilding, window information and close requests on the
// main thread. A glass of a window whose handler is not "main" is called
// from both; its own data is its own affair.
class eGlass {
public:
	explicit eGlass(ePurse& purse);
	virtual ~eGlass();
	eGlass(const eGlass&) = delete;
	eGlass& operator=(const eGlass&) = delete;

	// Hooks, called by the sash.
	virtual void SetOwnerSash(eSash* sash);
	virtual bool WindowPositionIsPointInPrefs() const;
	virtual void GetWindowInformation(zRecord& info);
	virtual void SetWindowInformation(const zRecord& info);
	virtual void WindowShown(bool shown);
	// Agrees at once; 0 without a sash.
	virtual int32_t State_CloseRequest();
	virtual void Activate(bool active);
	virtual void InstallHandlers() = 0;
	virtual void RemoveHandlers();
	virtual bool HandleCommand(const char* command);
	virtual bool handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	virtual void Ticker_Tick(int64_t milliseconds);
	virtual void Prefs_Changed(zRecord& prefs);
	virtual void Menu_RebuildItem(zRecord& menu, const char* name, const char* command);
	virtual bool TooltipForView(eView& view, zString& text, zRect& rect, zPoint& point);
	virtual void OneShot_Fire();
	virtual void WindowModalAlert_Response(int32_t question, int32_t button, bool checked);
	virtual void WindowModalRequest_Response(int32_t question, int32_t button, const char* text);
	virtual void WindowModalCustom_Response(int32_t question, const zRecord& result);

	// Services. Those marked "needs a sash" must not be called before the
	// glass is embedded; the others answer as noted when it is not.
	eSash* OwnerSash() const { return fSash; }
	eView* ViewByID(int32_t id);                // needs a sash
	eView* ViewFindByName(const char* name);    // needs a sash
	int32_t ViewIDByName(const char* name);     // needs a sash
	eView* RootView();                          // needs a sash
	void ghost_view(int32_t id, bool ghosted);  // needs a sash
	int32_t LockWrite();                        // -1
	int32_t UnlockWrite();                      // -1
	int32_t LockRead();                         // -1
	int32_t UnlockRead();                       // -1
	// Takes the caller's reference to handler in every case; 0 (and the
	// handler released) when no view has the name or there is no sash.
	int32_t AddViewHandler(zObserverRouterBase* handler, const char* viewName, uint32_t variable);
	void RemoveViewHandler(const char* viewName);
	void ObserveView(int32_t id, uint32_t variable);  // needs a sash
	void EmbedGlass(eGlass* glass);                   // needs a sash; the sash takes it
	eGlass* RemoveGlass(eGlass* glass);               // its argument without a sash
	void SetTitle(const zString& title);              // needs a sash
	void DisableResize(bool disabled);                // needs a sash
	void TriggerCloseWindow();
	void TriggerCommand(const char* command);
	int32_t Ticker_Start(int32_t milliseconds);  // -1
	int32_t Ticker_Stop();                       // -1
	int32_t OneShot_Start(int32_t milliseconds); // -1
	int32_t WindowID();                          // needs a sash
	int32_t SashObserverID();                    // needs a sash
	bool IsWindowActive();                       // false
	bool AnyWindowDialogsActive();               // false
	zRecord* MenuBar_Get();                      // null
	eWindowBar_XI* WindowBarXI();                // null; else a reference the caller releases
	zRecord* Menu_FindByName(const char* name);  // null
	zRecord* Menu_FindByCommand(const char* command);  // null
	int32_t WindowModalAlert(eDialogOptions& options);    // -1
	int32_t WindowNotice(eDialogOptions& options);        // -1
	int32_t WindowModalRequest(eDialogOptions& options);  // -1
	// Takes dialogGlass in every case; -1 (the glass deleted) without a sash.
	int32_t WindowModalCustom_Request(uint32_t which, const char* windowName, const char* guiName,
		eDialogGlass* dialogGlass, const zRecord* record);
	// The application-modal alert at once: the button (1, 2, 4) or 0. Main thread.
	int32_t AppModalAlert(eDialogOptions& options);
	eFilePanel* FilePanel();  // null
	// Answers the close request the sash put to this glass; its argument
	// without a sash.
	int32_t State_CloseResponse(bool canClose);
	eResources* Resources();
	ePurse* Purse() { return &fPurse; }

private:
	ePurse& fPurse;
	eSash* fSash = nullptr;
};
