#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "eCloseReason.h"
#include "eOSData.h"
#include "zPoint.h"
#include "zRect.h"
#include "zString.h"

class eGlass;
class eOSMenuBar;
class eRootView;
class eSash;
class eView;
class eWindowManager;
class zRecord;

// The scripting conduit of a window: an empty object the remote-access
// events hang on to; made on first use, kept for the window's life.
class eHiero_OSConduit {
public:
	virtual ~eHiero_OSConduit() = default;
};

// The scripting face of a window.
class eHiero_RukWindow {
public:
	virtual ~eHiero_RukWindow() = default;
	virtual eHiero_OSConduit* Hiero_OSConduit() = 0;
	virtual int32_t Hiero_Get(zString* out, const char* name) = 0;
	virtual int32_t Hiero_Set(zString* oldOut, const char* name, const char* value) = 0;
	virtual int32_t Hiero_FindView(eView** out, const char* name) = 0;
	virtual void SetWindowTitle(const zString& title) = 0;
	virtual void WindowTitle(zString* out) = 0;
};

// The platform-free half of a window: title, frame, size limits, state,
// keymap and menu bar; it owns the window's sash and passes the platform's
// window events on to it. The platform half provides the operations left
// pure here. Main thread, except the lock operations, which any thread
// uses around the views.
class eWindow : public eOSData_Provider, public eHiero_RukWindow {
public:
	static constexpr uint32_t kRunning = 'runn';
	static constexpr uint32_t kClosing = 'clos';
	// PositionWindow: centred on the window given; any other request
	// centres the window on the screen.
	static constexpr uint32_t kPlaceOnParent = 'cpar';

	// Keeps a copy of the menu-bar record.
	eWindow(eWindowManager* manager, const zRecord& menuBar, zRect& frame, const zString& title, int32_t style,
		eWindow* parent);
	~eWindow() override;
	eWindow(const eWindow&) = delete;
	eWindow& operator=(const eWindow&) = delete;

	// The view locks through the window count their holders.
	void GUI_LockWrite() override;
	void GUI_UnlockWrite() override;
	void GUI_LockRead() override;
	void GUI_UnlockRead() override;
	void LockWrite() { GUI_LockWrite(); }
	void UnlockWrite() { GUI_UnlockWrite(); }
	int32_t LockDepth() const { return fLockDepth.load(); }

	// Platform.
	virtual void Show(bool shown) = 0;
	virtual zRect ContentRect() = 0;
	virtual zRect WindowRect() = 0;
	virtual void ResizeWindow(const zRect& frame) = 0;
	virtual void MakeWindowForemost() = 0;
	virtual bool IsWindowForemost() = 0;
	virtual void RequestResizeBy(const zRect& by) = 0;
	virtual void ContentFrameToWindowFrame(zRect* out, const zRect& content) = 0;
	virtual void WindowFrameToContentFrame(zRect* out, const zRect& window) = 0;
	virtual const char* platform_id() = 0;

	// What a platform half may refine; the defaults do nothing or say no.
	virtual void SetContentRect(const zRect&) {}
	virtual void SetWindowDocumentInfo(const char*) {}
	virtual bool GetWindowCurrentDocumentLocation(zString&) { return false; }
	virtual void MoveWindowTo(int32_t, int32_t) {}
	virtual void PositionWindow(uint32_t, eWindow*) {}
	virtual int32_t AttachWindowBar(zRecord&) { return -1; }
	virtual void Focus_GoToFirst() {}
	virtual int32_t Snapshot(zRect&, const char*, bool) { return -1; }
	virtual void SetAsDirty(bool) {}

	virtual void SetLiveResize(bool live) { fLiveResize = live; }
	virtual bool LiveResize() { return fLiveResize; }
	virtual void DisableResizing(bool disabled) { fResizingDisabled = disabled; }
	bool IsResizingDisabled() const { return fResizingDisabled; }
	virtual void Notice_OSHasResized(int32_t width, int32_t height);
	void SetWindowTitle(const zString& title) override;
	void WindowTitle(zString* out) override;
	virtual void SetWindowMinMax(const zRect& minMax) { fMinMax = minMax; }
	virtual void GetWindowMinMax(zRect* out) { *out = fMinMax; }
	virtual void GetWindowInformation(zRecord& info);
	virtual void SetWindowInformation(const zRecord& info);
	virtual void Activate(bool active);
	virtual void InstallSash(eSash* sash);  // takes the sash
	virtual void Menu_Rebuild(int32_t menuID);
	virtual void Keymap_Set(const zRecord& keymap);
	virtual bool HandleCommand(const char* command);
	virtual void SwitchLanguage(const char* language);
	// 0 when closed; -1, and nothing done, while a view lock taken through
	// the window is held (the platform half asks again later).
	virtual int32_t Close();

	// Scripting.
	eHiero_OSConduit* Hiero_OSConduit() override;
	int32_t Hiero_Get(zString* out, const char* name) override;
	int32_t Hiero_Set(zString* oldOut, const char* name, const char* value) override;
	int32_t Hiero_FindView(eView** out, const char* name) override;

	void EmbedGlass(eGlass* glass);
	eRootView* RootView();
	bool Cmd_Execute(const char* command);
	void TriggerCloseWindow();
	void TriggerCommand(const char* command);
	void Menu_RebuildItem(zRecord& menu, const char* name, const char* command);
	// Under the view lock: the view under the point (content coordinates)
	// gives its frame to rect and makes point relative to its corner, then
	// the sash's glasses write the tip. False when no view is there.
	bool TooltipForPoint(zPoint& point, zString& text, zRect& rect);
	void Menu_Create();
	bool MenuBar_Exists();
	int32_t Keymap_Get(zRecord& out);
	// The command of a key without a menu item: 0, or -1 when none.
	int32_t Keymap_NonMenuCommandForKey(const char* key, int32_t modifiers, zString& command);
	int32_t State_CloseRequest(eCloseReason reason = eCloseReason::kWindow);
	void State_CloseCancel() { fState = kRunning; }
	void Prefs_Changed(zRecord& prefs);
	void Ticker_Tick();
	void OneShot_Fire();

	eSash* Sash() const { return fSash; }
	eWindow* Parent() const { return fParent; }
	// The manager calls it when the parent window closes before this one.
	void ForgetParent() { fParent = nullptr; }
	int32_t Style() const { return fStyle; }
	int32_t WindowID() const { return fWindowID; }
	void SetWindowID(int32_t id) { fWindowID = id; }
	const zRect& Frame() const { return fFrame; }
	uint32_t State() const { return fState; }
	bool IsClosed() const { return fClosed; }
	eOSMenuBar* MenuBar() const { return fMenuBar; }

protected:
	eWindowManager* const fManager;
	eWindow* fParent;  // cleared when the parent closes first
	eSash* fSash = nullptr;  // owned
	zString fTitle;
	const int32_t fStyle;
	zRect fFrame;

private:
	zRect fMinMax{0, 0, 0x7fffffff, 0x7fffffff};
	bool fClosed = false;
	int32_t fWindowID = 0;
	bool fFontPanelWasVisible = false;  // main thread: the font panel as this window left it
	std::unique_ptr<eHiero_OSConduit> fConduit;
	std::unique_ptr<zRecord> fKeymap;
	eOSMenuBar* fMenuBar = nullptr;  // owned
	// Counts view locks taken through the window by any thread; readers
	// share the view lock, so the count cannot live under it.
	std::atomic<int32_t> fLockDepth{0};
	std::unique_ptr<zRecord> fNonMenuKeys;
	bool fLiveResize = true;
	std::unique_ptr<zRecord> fMenuBarDescription;  // until the sash takes it
	bool fResizingDisabled = false;
	uint32_t fState = kRunning;
};
