#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bDocumentFixture.h"
#include "bFakeApp.h"
#include "bKeys.h"
#include "eDialogOptions.h"
#include "eFilePanel.h"
#include "ePhoenix.h"
#include "eResources.h"
#include "eRukVocabulary.h"
#include "eSashData.h"
#include "eSashTestKit.h"
#include "eView.h"
#include "ewGridInterfaces.h"
#include "roBufferGroup.h"
#include "xRef.h"
#include "qoActions.h"
#include "qoAssetIconService.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoPrefsFakeApp.h"
#include "qomTestKit.h"
#include "qomWindowGlass.h"
#include "zQuonStrings.h"

// A meter view of the description: it counts its resets and keeps the
// last level it was given. The view tree owns it; references are counted
// only to be checked.
class qomwMeter : public eView, public ewAudioMeter_XI {
public:
	using eView::eView;
	int32_t QueryInterface(const char* name, void** out) override;
	int32_t AddRef() override { return ++fReferences; }
	int32_t Release() override { return --fReferences; }
	void Reset() override { fResets++; }
	void SetLevel(double level) override { fLevel = level; }

	int32_t fReferences = 0;
	int32_t fResets = 0;
	double fLevel = -1;
};

// An alert or custom dialog as the main window asked it.
struct qomwAsked {
	int32_t id;
	uint32_t which;
	std::string message;
	std::string second;
	std::string window;
};

class qomwRecordingDialog : public eFakeDialog {
public:
	using eFakeDialog::eFakeDialog;
	void Configure(uint32_t type, const char* icon, const eDialogOptions& options) override
	{
		eFakeDialog::Configure(type, icon, options);
		gAsked.push_back({DialogID(), options.which, options.message.String(), options.secondMessage.String(), ""});
	}
	void ConfigureCustom(uint32_t which, const char* icon, const char* window, const char* gui, eDialogGlass* glass,
		const zRecord* record) override
	{
		gAsked.push_back({DialogID(), which, "", "", window});
		eFakeDialog::ConfigureCustom(which, icon, window, gui, glass, record);
	}
	static inline std::vector<qomwAsked> gAsked;
};

// A file panel that keeps what it was asked, answered by the test.
class qomwPanel : public eFakeFilePanel {
public:
	using eFakeFilePanel::eFakeFilePanel;
	int32_t SaveFile(const zRecord& request, const char* name, const char* message, const char* folder) override
	{
		fFolder = folder != nullptr ? folder : "";
		fName = name != nullptr ? name : "";
		return eFakeFilePanel::SaveFile(request, name, message, folder);
	}
	std::string fFolder;
	std::string fName;
};

// The application side: what was saved where, and the windows asked for.
class qomwApp : public qoPrefsApp {
public:
	explicit qomwApp(qoDocumentSession** session) : fSession(session) {}
	int32_t SaveDocumentAs(qoDocumentSession* session, const char* path) override
	{
		fSavedAs.push_back(path);
		return session->Document()->SaveAs(path);
	}
	int32_t OpenTransitionWindow(qoDocumentSession*, qoTickerSet*, int32_t, const zRecord* asset) override
	{
		fTransitionWindows.push_back(asset != nullptr ? asset->AsCString(kKeyUniqueID, "") : "");
		return 0;
	}
	qoDocumentSession** fSession;
	std::vector<std::string> fSavedAs;
	std::vector<std::string> fTransitionWindows;
};

// The library side: whether a newer version is announced.
class qomwLibrary : public bFakeApp {
public:
	bool IsNewVersionAvailable() override { return fNewer; }
	bool fNewer = false;
};

// A session over the document library's fakes whose main window is the
// real "glimova_pro_gui", filled by the opener, in the framework's test
// sash with the widgets faked. The video views answer no display, so the
// window starts with its no-picture alert.
class qomwFixture : public bFolderFixture<bDocumentFixture> {
protected:
	qomwFixture() : bFolderFixture<bDocumentFixture>("qomw") {}

	void SetUp() override;
	void TearDown() override;
	// The window made and its glasses embedded (assets added before); the
	// service and status glasses, when given, go into their slots.
	void Open(eGlass* service = nullptr, eGlass* status = nullptr);

	qoDocument* Document() { return fSession->Document(); }
	void Pump();
	void Command(const char* command);
	// The last alert's answer, as the dialog sends it.
	void Answer(int32_t button, bool checked = false);
	// The command the window sent itself, delivered as its window would.
	void DeliverTriggered();
	// The file panel ends with the files (none: cancelled).
	void FinishPanel(uint32_t outcome, const std::vector<std::string>& files);
	qomwPanel* Panel();
	eView* View(const char* name) { return fWindow->fSash->ViewFindByName(name); }
	// The answer to the window's last close request: -1 none yet.
	int32_t CloseAnswer();
	std::vector<uint32_t> AskedWhich();
	// A transition of the filter renderer's kind (media type 12).
	int32_t AddTransition(const char* name, const char* uniqueID);

	// Set before SetUp: the clocks get ALSA's null PCM as their audio
	// group, so the session has an audio output.
	bool fWithAudio = false;
	xRef<roBufferGroup> fAudioGroup;
	qomRecordingHooks fHooks;
	std::unique_ptr<eFakePlatformHooks> fPlatform;
	std::vector<std::string> fLog;
	ePurse fPurse;
	eResources fResources;
	ePhoenix fPhoenix;
	qomwLibrary fLibrary;
	qoDocumentSession* fSessionPtr = nullptr;
	qomwApp fApp{&fSessionPtr};
	std::unique_ptr<qoClockController> fClocks;
	std::unique_ptr<qoDocumentSession> fSession;
	std::unique_ptr<qomTestWindow> fWindow;
	qomWindowGlass* fGlass = nullptr;
	std::mutex fTakeLock;
	int32_t fTakes = 0;
};
