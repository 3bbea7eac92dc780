#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bDocumentFixture.h"
#include "bGuiHooks.h"
#include "eDataGlass.h"
#include "eDialogOptions.h"
#include "ePhoenix.h"
#include "eSashTestKit.h"
#include "eResources.h"
#include "eTestFolder.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoServiceWindowServices.h"
#include "zObserverHandler.h"
#include "zRecord.h"

// What the tests of the streaming service's glasses share: fake view
// kinds, a window over one of the application's descriptions, the English
// texts, the main window's services, a recording file panel and dialogs,
// and a recording xdg-open.

using qoStrings = std::vector<std::string>;

// A popup as the widget plug-in makes one: its items are the menu it was
// filled from, its current item the selected one.
class qoServiceFakePopup : public eView, public ePopup_XI {
public:
	using eView::eView;
	int32_t QueryInterface(const char* name, void** out) override;
	int32_t AddRef() override { return ++fRefs; }
	int32_t Release() override { return --fRefs; }
	void FillFromMenu(const zRecord& menu) override;
	zRecord* CurrentItem() override;
	int32_t IndexForTitle(int32_t* index, const char* title, bool) override;
	int32_t SetItemText(int32_t, const char*) override { return -1; }
	// Keeps the menu it pops up with.
	int32_t PopUp() override
	{
		fShown.MakeEmpty();
		fShown.Copy(fItems, true, true);
		fPopUps++;
		return 0;
	}

	qoStrings Titles() const;
	qoStrings Commands() const;
	std::string CurrentTitle();

	int32_t fRefs = 0;
	zRecord fItems;
	zRecord fShown;  // the menu of the last PopUp
	int fPopUps = 0;
};

// A text field that notes when it takes the keyboard focus.
class qoFocusField : public eView {
public:
	using eView::eView;
	int32_t TakeFocus(int32_t) override
	{
		gFocused = Name();
		return 0;
	}
	static inline std::string gFocused;
};

// A save or open panel that keeps what it was asked and ends when the test says.
class qoRecordingPanel : public eFakeFilePanel {
public:
	using eFakeFilePanel::eFakeFilePanel;
	~qoRecordingPanel() override;
	int32_t SaveFile(const zRecord& request, const char* defaultName, const char* messageKey,
		const char* folder) override;
	int32_t OpenFile(const zRecord& request, const char* defaultName, const char* messageKey,
		const char* folder) override;
	// Answers with the file, or cancels for null.
	void Answer(const char* file);

	static inline qoRecordingPanel* gLast = nullptr;  // the panel made last, while it lives
	std::string fDefaultName;
	std::string fFolder;
	zRecord fFilters;
};

// Window-modal alerts and custom dialogs, as they were asked.
struct qoAsked {
	int32_t id;
	uint32_t type;
	eDialogOptions options;
	std::string window;  // custom dialogs
	std::string gui;
	uint32_t which = 0;
	std::shared_ptr<const zRecord> description = nullptr;  // of a custom dialog, when it came with one
};
class qoServiceRecordingDialog : public eFakeDialog {
public:
	using eFakeDialog::eFakeDialog;
	void Configure(uint32_t type, const char* icon, const eDialogOptions& options) override;
	void ConfigureCustom(uint32_t which, const char* icon, const char* window, const char* gui, eDialogGlass* glass,
		const zRecord* record) override;
	static inline std::vector<qoAsked> gAsked;
};

// Texts from the application's English file and the framework's buttons;
// any other key stands for itself.
class qoServiceTexts : public bGuiHooks {
public:
	qoServiceTexts();
	~qoServiceTexts() override;
	zString Lookup(const char* key) override;

	std::map<std::string, std::string> fTexts;
};

// The main window's services: settings by name, capture sources, the live
// input and what was done to it.
class qoFakeServices : public qoServiceWindowServices {
public:
	void LoadSettings(const char* name, zRecord& out) override;
	void SaveSettings(const char* name, const zRecord& settings) override;
	void VideoCaptureSources(zRecord& out) override { out.Copy(fCameras, true, false); }
	zString LiveInput() override { return zString(fLive.c_str()); }
	void ReplaceLiveInput(const char* uniqueID) override
	{
		fReplaced.push_back(uniqueID);
		fLive = uniqueID;
	}
	void RestoreLiveInput() override { fRestores++; }
	bool AnyOutputsRunning() override { return fOutputsRunning; }

	void AddCamera(const char* uniqueID, const char* name);

	std::map<std::string, std::unique_ptr<zRecord>> fSettings;
	zRecord fCameras;
	std::string fLive;
	qoStrings fReplaced;
	int fRestores = 0;
	bool fOutputsRunning = false;
};

// A handler pumped by the test that wakes it when something is queued.
class qoWakingHandler : public zObserverHandler {
public:
	using zObserverHandler::zObserverHandler;
	void SignalQueue() override;
	// Delivers what is queued until the condition holds: false at the
	// deadline.
	bool PumpUntil(const std::function<bool()>& condition,
		std::chrono::milliseconds deadline = std::chrono::seconds(20));
	void Pump();

private:
	std::mutex fLock;
	std::condition_variable fQueued;
	bool fPending = false;  // guarded by fLock
};

// The view kinds the descriptions use, as fakes, and the application's
// description file loaded.
void qoRegisterFakeKinds(ePhoenix& phoenix);

// One window: a sash of the GUI framework over a description of the
// application's resources, its messages pumped by the test. Going, it
// closes as a window does: the glasses' handlers are taken away, then the
// sash frees the glasses and the view tree.
class qoGlassWindow {
public:
	qoGlassWindow(ePurse& purse, ePhoenix& phoenix, const char* gui);
	~qoGlassWindow();
	qoGlassWindow(const qoGlassWindow&) = delete;
	qoGlassWindow& operator=(const qoGlassWindow&) = delete;

	void Embed(eGlass* glass);
	void Pump() { fHandler.Pump(); }
	bool PumpUntil(const std::function<bool()>& condition) { return fHandler.PumpUntil(condition); }
	// As the view's user: a text typed, a box clicked, a command sent.
	void Type(const char* view, const char* text);
	void Click(const char* view, bool on);
	void Command(const char* command);
	// Answers the dialog asked last with the record's variables.
	void Answer(int32_t button, zRecord* answer = nullptr);
	std::string Text(const char* view);
	std::string Title(const char* view);
	bool Value(const char* view);
	qoServiceFakePopup* Popup(const char* view);
	// What the glasses asked of the window: to close, a command.
	bool CloseAsked();
	std::string LastCommand();
	void ForgetCommand();

	eSash* fSash = nullptr;

private:
	eSashData fSashData;
	int32_t fSashID = 0;
	eFakeOSWindow fWindow;
	qoWakingHandler fHandler{"service glass"};
};

// A folder first on PATH holding a recording xdg-open.
class qoOpenRecorder {
public:
	qoOpenRecorder();
	// One address per line, sorted: once count of them are there (the
	// openers run on their own, in any order), or as they are after 20 s.
	qoStrings Opened(size_t count = 0) const;

private:
	eTestFolder fFolder;
	std::unique_ptr<eScopedVariable> fPath;
};

// A document session of the streaming service edition over the document
// library's fakes, the recording dialogs and save panel, the fake view
// kinds and the application's resources folder, for the tests of the
// glasses that work on a session.
class qoServiceSessionFixture : public bDocumentFixture {
protected:
	void SetUp() override;
	void TearDown() override;

	// A session whose document has the type ('gliv', 'gliP', or 0 for an
	// ordinary one).
	void MakeSession(uint32_t documentType);
	qoDocument* Document() const { return fSession->Document(); }

	std::vector<std::string> fLog;
	std::unique_ptr<eFakePlatformHooks> fHooks;
	eResources fResources;
	ePurse fPurse;
	ePhoenix fPhoenix;
	qoServiceTexts fTexts;
	qoFakeServices fServices;
	std::unique_ptr<qoClockController> fClocks;
	std::unique_ptr<qoDocumentSession> fSession;
	std::unique_ptr<qoGlassWindow> fWindow;  // goes before the session
};
