#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "bFakeApp.h"
#include "bLogUploader.h"
#include "bUpdateCheck.h"
#include "eTestFolder.h"
#include "ewGridInterfaces.h"
#include "qoPrefsFakeApp.h"
#include "qoServiceGlassKit.h"
#include "zObserver.h"

// A list grid as the widget plug-in makes one: it keeps the source it is
// given and counts reloads.
class qoPrefsFakeGrid : public eView, public ewGridList_XI {
public:
	using eView::eView;
	int32_t QueryInterface(const char* name, void** out) override
	{
		if (std::strcmp(name, "ewGridList_XI") != 0)
			return eView::QueryInterface(name, out);
		AddRef();
		*out = static_cast<ewGridList_XI*>(this);
		return 0;
	}
	int32_t AddRef() override { return ++fRefs; }
	int32_t Release() override { return --fRefs; }
	int32_t SetDataSource(ePurse&, eGridDataSource* source) override
	{
		fSource = source;
		return 0;
	}
	int32_t Reload() override { return ++fReloads; }

	int32_t fRefs = 0;
	int32_t fReloads = 0;
	eGridDataSource* fSource = nullptr;
};

// The application's library side: preferences in memory (saved counts),
// the version, and the real update check and log upload against the
// settings given, their answers taken on the window's handler before the
// window's own copy arrives, as the application takes them.
class qoPrefsLibrary : public bFakeApp, public zObserver {
public:
	explicit qoPrefsLibrary(const qoServiceSettings& settings = {});
	~qoPrefsLibrary() override;

	const char* Version_Current() override { return "1.2.0"; }
	// Writes the record to the preferences file of the test's folder.
	void SavePrefs() override;
	// The record as the file holds it.
	void Reload();
	int32_t GetPrefsGroup(const char* name, zRecord& out) override;
	void CheckForUpdate() override;
	int32_t UpdateCheckStatus(uint32_t* status) override { return fChecker->Status(status); }
	void UpdateCheckAddObserver(int32_t id) override { fChecker->AddObserver(id); }
	void UploadDebugLog() override;
	int32_t LogUploadStatus(uint32_t* status) override { return fUploader->Status(status); }
	void LogUploadAddObserver(int32_t id) override { fUploader->AddObserver(id); }
	void GenerateDetailedTraceLogData() override { fDetails++; }
	void HandleMessage(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;

	int32_t fSaves = 0;
	int32_t fDetails = 0;
	int32_t fUploads = 0;
	std::unique_ptr<zRecord> fWebAddresses;
	std::unique_ptr<bUpdateChecker> fChecker;
	std::unique_ptr<bLogUploader> fUploader;

private:
	eTestFolder fFolder;
	eScopedVariable fConfig{"XDG_CONFIG_HOME", fFolder.Path()};
};

// A window over one of the application's descriptions whose handler the
// test pumps and may share with other observers.
class qoPrefsWindow {
public:
	qoPrefsWindow(ePurse& purse, ePhoenix& phoenix, const char* gui);
	~qoPrefsWindow();
	qoPrefsWindow(const qoPrefsWindow&) = delete;
	qoPrefsWindow& operator=(const qoPrefsWindow&) = delete;

	void Embed(eGlass* glass);
	void Pump() { fHandler.Pump(); }
	bool PumpUntil(const std::function<bool()>& condition) { return fHandler.PumpUntil(condition); }
	// As the user: a box clicked, a popup's choice, a text typed, a command.
	void Click(const char* view, bool on);
	void Choose(const char* popup, const char* subCommand);
	void Type(const char* view, const char* text);
	void Command(const char* command);
	// Answers the dialog asked last.
	void Answer(int32_t button, const char* text = nullptr);
	// Closes as the window's close box does: the glasses are asked.
	void Close();
	eView* View(const char* name) { return fSash->ViewFindByName(name); }
	std::string Title(const char* view);
	bool Ghosted(const char* view);
	bool Visible(const char* view);
	std::string SubCommand(const char* view);
	std::string PopupCommand(const char* view);  // the command of the current item
	std::string LastCommand();
	bool CloseAsked();
	qoServiceFakePopup* Popup(const char* view) { return dynamic_cast<qoServiceFakePopup*>(View(view)); }
	qoPrefsFakeGrid* Grid(const char* view) { return dynamic_cast<qoPrefsFakeGrid*>(View(view)); }

	eSash* fSash = nullptr;
	qoWakingHandler fHandler{"prefs window"};

private:
	eSashData fSashData;
	int32_t fSashID = 0;
	eFakeOSWindow fWindow;
};

// The view kinds of the descriptions as fakes, with the preferences' and
// the asset manager's descriptions loaded; recorded dialogs; texts from
// the English files of these windows.
struct qoPrefsKit {
	void SetUp();
	void TearDown();

	std::vector<std::string> fLog;
	std::unique_ptr<eFakePlatformHooks> fHooks;
	eResources fResources;
	ePurse fPurse;
	ePhoenix fPhoenix;
	qoServiceTexts fTexts;
};

class qoPrefsFixture : public ::testing::Test, public qoPrefsKit {
protected:
	void SetUp() override { qoPrefsKit::SetUp(); }
	void TearDown() override { qoPrefsKit::TearDown(); }
};

// Registers the fake kinds and loads the two descriptions.
void qoPrefsRegisterKinds(ePhoenix& phoenix);
// Adds the English texts of a resource file of ours.
void qoPrefsLoadTexts(qoServiceTexts& texts, const char* file);
