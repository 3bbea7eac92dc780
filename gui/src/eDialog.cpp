#include "eDialog.h"

#include <mutex>

#include "eApp.h"
#include "eDialogGlass.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eView.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "zIDGenerator.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr uint32_t kDialogAnswer = 'DlgW';
constexpr size_t kIconNameCapacity = 64;  // 63 characters and the terminator

std::atomic<eDialog::Maker> gMaker{nullptr};

// The application and window manager that build dialog windows, and the
// application's icon name: set on the main thread, read by any starter.
std::mutex gLock;
eApp* gApplication = nullptr;
eWindowManager* gDialogWindowManager = nullptr;
char gAppIconName[kIconNameCapacity] = "";

}  // namespace

void eDialog::SetPlatformMaker(Maker maker)
{
	gMaker.store(maker);
}

eDialog* eDialog::Factory(ePurse& purse, int32_t windowID, const eOSData& data, int32_t observerID)
{
	if (Maker maker = gMaker.load())
		return maker(purse, windowID, data, observerID);
	return new eDialog(purse, windowID, data, observerID);
}

int32_t eDialog::AppModalAlert(ePurse& purse, eDialogOptions& options, int32_t observerID)
{
	eDialog* dialog = Factory(purse, 0, eOSData(), observerID);
	dialog->fType.store(kAppModalAlert);
	const int32_t button = dialog->AppModalAlert(options);
	dialog->Release();
	return button;
}

zRecord* eDialog::BuildRecord(int32_t dialogID, int32_t which, int32_t button, const char* text, bool checked)
{
	auto* record = new zRecord();
	record->SetUInt32(kVarWhat, kDialogAnswer);
	record->SetInt32(kRukDialogId, dialogID);
	record->SetInt32(kRukDialogWhat, which);
	record->SetInt32(kRukButton, button);
	record->SetBool(kRukChecked, checked);
	if (text != nullptr)
		record->SetCString(kRukText, text);
	return record;
}

void eDialog::Startup()
{
	SetWindowManagerForDialogs(nullptr, nullptr);
}

void eDialog::Shutdown()
{
	SetWindowManagerForDialogs(nullptr, nullptr);
}

void eDialog::SetWindowManagerForDialogs(eApp* app, eWindowManager* manager)
{
	std::lock_guard<std::mutex> hold(gLock);
	gApplication = app;
	gDialogWindowManager = manager;
}

void eDialog::SetApplicationIconName(const char* name)
{
	std::lock_guard<std::mutex> hold(gLock);
	gAppIconName[0] = '\0';
	if (name == nullptr)
		return;
	size_t length = 0;
	while (length + 1 < kIconNameCapacity && name[length] != '\0')
		length++;
	std::copy(name, name + length, gAppIconName);
	gAppIconName[length] = '\0';
}

zString eDialog::ApplicationIconName()
{
	std::lock_guard<std::mutex> hold(gLock);
	return zString(gAppIconName);
}

bool eDialog::RunAppCommand(const char* command)
{
	eWindowManager* manager = nullptr;
	eApp* app = dialog_services(&manager);
	return app != nullptr && command != nullptr && app->HandleCommand(command);
}

eDialog::eDialog(ePurse& purse, int32_t windowID, const eOSData&, int32_t observerID)
	: fPurse(purse),
	  fWindowID(windowID),
	  fObserverID(observerID),
	  fDialogID(int32_t(zIDGenerator::Generate('r'))),
	  fAnswer(std::make_shared<eDialogAnswer>())
{
}

// A custom dialog that never started still owns its glass, whose window
// never existed: it has no result to post.
eDialog::~eDialog()
{
	delete fGlass;
}

int32_t eDialog::AddRef()
{
	return fRefs.fetch_add(1) + 1;
}

int32_t eDialog::Release()
{
	const int32_t count = fRefs.fetch_sub(1) - 1;
	if (count == 0)
		delete this;
	return count;
}

void eDialog::Configure(uint32_t type, const char* iconName, const eDialogOptions& options)
{
	fOptions = std::make_unique<eDialogOptions>(options);
	fWhich = options.which;
	fIconName = iconName != nullptr ? iconName : "";
	fType.store(type);
}

void eDialog::ConfigureCustom(uint32_t which, const char* iconName, const char* windowName, const char* guiName,
	eDialogGlass* glass, const zRecord* record)
{
	fOptions.reset();
	fRecord.reset();
	fWhich = which;
	fIconName = iconName != nullptr ? iconName : "";
	fWindowName = windowName != nullptr ? windowName : "";
	fGUIName = guiName != nullptr ? guiName : "";
	delete fGlass;
	fGlass = glass;
	if (record != nullptr) {
		fRecord = std::make_unique<zRecord>();
		fRecord->Copy(*record, true, true);
	}
	fType.store(kCustom);
}

void eDialog::Start()
{
	start_now();
}

int32_t eDialog::start_now()
{
	const uint32_t type = fType.load();
	if (type == kCustom)
		return WindowModalCustom_Start();
	if (fOptions == nullptr)
		return int32_t(type);
	if (type == kAppModalAlert)
		return AppModalAlert(*fOptions);
	if (type == kAlert)
		return WindowModalAlert_Start(*fOptions);
	if (type == kNotice)
		return window_modal_start(kNotice, "dialog_notice", "gui_alert", *fOptions);
	if (type == kRequest)
		return WindowModalRequest_Start(*fOptions);
	return int32_t(type);
}

int32_t eDialog::AppModalAlert(eDialogOptions&)
{
	return 0;
}

int32_t eDialog::WindowModalAlert_Start(eDialogOptions& options)
{
	return window_modal_start(kAlert, "dialog_alert", "gui_alert", options);
}

int32_t eDialog::WindowModalRequest_Start(eDialogOptions& options)
{
	return window_modal_start(kRequest, "dialog_request", "gui_request", options);
}

// Both or neither: the window manager is set and cleared on the main
// thread, where dialog windows are built, so a copy stays good there.
eApp* eDialog::dialog_services(eWindowManager** manager)
{
	std::lock_guard<std::mutex> hold(gLock);
	*manager = gDialogWindowManager;
	return gDialogWindowManager != nullptr ? gApplication : nullptr;
}

int32_t eDialog::window_modal_start(uint32_t type, const char* windowName, const char* guiName,
	eDialogOptions& options)
{
	fType.store(type);
	eWindowManager* manager = nullptr;
	eApp* app = dialog_services(&manager);
	if (app == nullptr || !app->CanShowWindow(zString(windowName), zString(guiName)))
		return ruk_cannot_open_dialog(options);
	fAnswer->done.store(false);
	fAnswer->button.store(options.cancelButton);
	auto* glass = new eSimpleDialogGlass(fPurse, fObserverID, fAnswer);
	if (fWindowID != 0)
		manager->MakeWindowForemost(fWindowID);
	// A notice floats over the window that asks, which it does not block.
	eWindow* window = app->NewWindow(zString(windowName), zString(guiName), nullptr, fWindowID, type == kNotice,
		nullptr);
	if (window == nullptr) {
		delete glass;
		return ruk_cannot_open_dialog(options);
	}
	window->EmbedGlass(glass);
	glass->SetDialogInfo(options.which, fDialogID);
	const zString icon = fIconName.Length() > 0 ? fIconName : ApplicationIconName();
	glass->SetupGUI(options, icon.String(), type);
	fit_and_place(*window, *manager);
	// Window-modal by its description: shown, never run in a loop of its
	// own; the answer comes when its glass goes.
	window->Show(true);
	return 0;
}

// The measure of the filled views reaches the window through the sash
// table only later: the window takes it before it shows, so that it opens
// at the size of its text, centred on the window that asks.
void eDialog::fit_and_place(eWindow& window, eWindowManager& manager)
{
	eSash* sash = window.Sash();
	if (sash != nullptr && sash->RootView() != nullptr) {
		sash->LockRead();
		const zRect limits = sash->RootView()->MinMax();
		sash->UnlockRead();
		manager.SetWindowMinMax(window.WindowID(), limits);
	}
	if (fWindowID != 0)
		manager.PositionWindow(eWindow::kPlaceOnParent, window.WindowID(), fWindowID);
}

int32_t eDialog::WindowModalCustom_Start()
{
	eDialogGlass* glass = fGlass;
	fGlass = nullptr;
	eWindowManager* manager = nullptr;
	eApp* app = dialog_services(&manager);
	eWindow* window = nullptr;
	if (app != nullptr && glass != nullptr) {
		glass->SetDialogInfo(fWhich, fDialogID);
		glass->SetDoneSignal(fAnswer);
		fAnswer->done.store(false);
		if (fWindowID != 0)
			manager->MakeWindowForemost(fWindowID);
		window = app->NewWindow(fWindowName, fGUIName, nullptr, fWindowID, false, fRecord.get());
	}
	if (window == nullptr) {
		// The queue must still move on: the entry ends with button 0.
		delete glass;
		post_answer(0);
		return -1;
	}
	if (fWindowID != 0)
		manager->PositionWindow(eWindow::kPlaceOnParent, window->WindowID(), fWindowID);
	window->EmbedGlass(glass);
	window->Show(true);
	return 0;
}

int32_t eDialog::ruk_cannot_open_dialog(eDialogOptions& options)
{
	const int32_t button = AppModalAlert(options);
	post_answer(button);
	return 0;
}

void eDialog::post_answer(int32_t button)
{
	fAnswer->button.store(button);
	fAnswer->done.store(true);
	if (fObserverID != 0)
		zObserverHandler::PostNotification(fObserverID, BuildRecord(fDialogID, int32_t(fWhich), button, nullptr, false));
}
