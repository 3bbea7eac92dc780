#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "eWindowDialog.h"
#include "zString.h"

class eApp;
class eWindow;
class eWindowManager;

// What a dialog and the glass running its window share: whether the
// window is done and the button it ended with. One per dialog, so that
// the dialogs of two windows never answer with each other's button; held
// by both, as either may go first.
struct eDialogAnswer {
	std::atomic<bool> done{false};
	std::atomic<int32_t> button{0};
};

// A dialog of the framework: the application-modal alert, or a
// window-modal alert, text request or custom dialog queued by a sash.
// Counted (one reference at creation). Window-modal dialogs are ordinary
// windows built from the application's descriptions ("dialog_alert" and
// "gui_alert", "dialog_request" and "gui_request", or the custom names)
// and run by a dialog glass, which posts the 'DlgW' answer to the asking
// sash when its window goes.
//
// The platform half overrides the application-modal alert and may move
// Start to the thread its windows live on. Without a platform the
// application-modal alert answers 0 at once.
class eDialog : public eWindowDialog {
public:
	static constexpr uint32_t kAppModalAlert = 'aAlt';

	using Maker = eDialog* (*)(ePurse& purse, int32_t windowID, const eOSData& data, int32_t observerID);
	// The platform's dialog maker; null gives plain dialogs. Before windows exist.
	static void SetPlatformMaker(Maker maker);
	// A new dialog with a fresh dialog ID and no type.
	static eDialog* Factory(ePurse& purse, int32_t windowID, const eOSData& data, int32_t observerID);
	// Shows an application-modal alert at once: the button (1, 2, 4) or 0.
	// Main thread.
	static int32_t AppModalAlert(ePurse& purse, eDialogOptions& options, int32_t observerID);
	// A new 'DlgW' answer record; text only when given.
	static zRecord* BuildRecord(int32_t dialogID, int32_t which, int32_t button, const char* text, bool checked);

	// Module boot and the window manager's life: the application and its
	// window manager that build dialog windows (main thread).
	static void Startup();
	static void Shutdown();
	static void SetWindowManagerForDialogs(eApp* app, eWindowManager* manager);
	// The icon dialogs show when their sash names none: 63 characters at most.
	static void SetApplicationIconName(const char* name);
	static zString ApplicationIconName();
	// The application's HandleCommand (a help command of an alert): false
	// without an application. Main thread.
	static bool RunAppCommand(const char* command);

	// The window's platform data is the platform's to use; the framework
	// builds dialog windows by the window ID.
	eDialog(ePurse& purse, int32_t windowID, const eOSData& data, int32_t observerID);

	int32_t AddRef() override;
	int32_t Release() override;
	int32_t DialogID() const override { return fDialogID; }
	uint32_t DialogType() const override { return fType.load(); }
	void Configure(uint32_t type, const char* iconName, const eDialogOptions& options) override;
	void ConfigureCustom(uint32_t which, const char* iconName, const char* windowName, const char* guiName,
		eDialogGlass* glass, const zRecord* record) override;
	// Runs start_now here; the platform half may move it to its thread.
	void Start() override;
	void Finished() override {}

	// The platform's application-modal alert: the button or 0.
	virtual int32_t AppModalAlert(eDialogOptions& options);
	// By type: the alert, request or custom start; an unconfigured or
	// unknown type answers the type. Where the platform's windows live.
	int32_t start_now();

protected:
	~eDialog() override;

	int32_t WindowModalAlert_Start(eDialogOptions& options);
	int32_t WindowModalRequest_Start(eDialogOptions& options);
	int32_t WindowModalCustom_Start();
	// The alert or request as an application-modal alert, its button
	// posted as the answer.
	int32_t ruk_cannot_open_dialog(eDialogOptions& options);
	void post_answer(int32_t button);

private:
	int32_t window_modal_start(uint32_t type, const char* windowName, const char* guiName, eDialogOptions& options);
	void fit_and_place(eWindow& window, eWindowManager& manager);
	static eApp* dialog_services(eWindowManager** manager);

	ePurse& fPurse;
	const int32_t fWindowID;    // the asking window; 0 for none
	const int32_t fObserverID;  // where the answer goes; 0 for none
	const int32_t fDialogID;
	std::atomic<int32_t> fRefs{1};
	// Written by Configure before Start and read by whoever starts it.
	std::atomic<uint32_t> fType{0};
	uint32_t fWhich = 0;
	zString fIconName;
	std::unique_ptr<eDialogOptions> fOptions;
	zString fWindowName;
	zString fGUIName;
	eDialogGlass* fGlass = nullptr;  // owned until the custom dialog starts
	std::unique_ptr<zRecord> fRecord;
	const std::shared_ptr<eDialogAnswer> fAnswer;
};
