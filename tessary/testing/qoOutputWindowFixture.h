#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "bDocumentFixture.h"
#include "bExportPresets.h"
#include "ePhoenix.h"
#include "eSashTestKit.h"
#include "eTestFolder.h"
#include "ewGridInterfaces.h"
#include "qoActions.h"
#include "qoAssetIconService.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoGlassTestKit.h"
#include "qoOutputWindowGlass.h"
#include "zTestPaths.h"

// A list grid as the widget plug-in makes one: it keeps the source it is
// given and counts reloads.
class qoFakeGrid : public eView, public ewGridList_XI {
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
	qoOutputListSource* Source() const { return dynamic_cast<qoOutputListSource*>(fSource); }

	int32_t fRefs = 0;
	int32_t fReloads = 0;
	eGridDataSource* fSource = nullptr;
};

inline eView* qoMakeFakeGrid(ePurse& purse, const char*, const zRecord& description)
{
	return new qoFakeGrid(purse, description);
}

// The output window of a document session, in the GUI framework's test
// sash, over the presets a derived fixture gives for the movie formats it
// loads. Dialogs are recorded; every text stands for its key unless the
// test sets it.
class qoOutputWindowFixture : public bDocumentFixture {
protected:
	// Loads the movie formats, once per process.
	virtual void LoadFormats() = 0;
	// The preset table's file: a "preset_list" of the formats' presets.
	virtual std::string Presets() = 0;

	void SetUp() override
	{
		bDocumentFixture::SetUp();
		LoadFormats();
		qoRecordingDialog::Install();
		ASSERT_EQ(setenv("XDG_CONFIG_HOME", (fFolder / "config").c_str(), 1), 0);
		fFolder.Write("presets.xml", Presets());
		bExportPresets& presets = bExportPresets::Default();
		presets.Clear();
		ASSERT_EQ(presets.LoadFile((fFolder / "presets.xml").c_str()), 0);

		fPhoenix.RegisterBuiltInViews();
		fPhoenix.RegisterView("ePopup", qoMakeFakePopup);
		fPhoenix.RegisterView("eGridList", qoMakeFakeGrid);
		for (const char* tag : {"eStaticText", "eButton", "eTextField"})
			fPhoenix.RegisterView(tag, qoMakePlainView);
		ASSERT_EQ(fPhoenix.Load(zString(zTestPath("QO_APP_RESOURCES_DIR", "export_gui.xml").c_str()), "pro"), 0);

		fClocks = std::make_unique<qoClockController>(fGroup.Get(), nullptr, 0);
		fSession = std::make_unique<qoDocumentSession>(fClocks.get(), NewDocument<qoDocument>(), &fHandler,
			std::make_unique<qoAssetIconService>(), nullptr);
	}
	void TearDown() override
	{
		Close();
		fSession.reset();
		fClocks.reset();
		bDocumentFixture::TearDown();
	}

	void Open(int32_t jobType, bool add)
	{
		fWindow = std::make_unique<qoTestWindow>(fPurse, fPhoenix, "output_gui");
		fSash = fWindow->fSash;
		fGlass = new qoOutputWindowGlass(fOwner, fSession.get(), jobType, add, fSettings);
		fSash->EmbedGlass(fGlass);
		Pump();
	}
	void Close()
	{
		fWindow.reset();
		fSash = nullptr;
		fGlass = nullptr;
	}
	void Pump() { fWindow->Pump(); }
	// Pumps the window until the condition holds: false at the deadline.
	bool PumpUntil(const std::function<bool()>& condition, int32_t seconds = 20)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
		while (!condition()) {
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			if (fWindow->fHandler.ObserveOneMessage() != 0)
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		return true;
	}
	qoDocument* Document() { return fSession->Document(); }
	qoFakePopup* Popup(const char* name) { return dynamic_cast<qoFakePopup*>(fSash->ViewFindByName(name)); }
	qoFakeGrid* Grid() { return dynamic_cast<qoFakeGrid*>(fSash->ViewFindByName("output_advanced_grid")); }
	// The name of the view in the destination container ("" for none).
	std::string Destination()
	{
		eView* container = fSash->ViewFindByName("destination_container");
		return container != nullptr && container->ChildViewCount() == 1 ? container->ChildView(0)->Name() : "";
	}
	std::string Field(const char* name)
	{
		eView* field = fSash->ViewFindByName(name);
		return field != nullptr ? field->AsCString(kRukText, "") : "<none>";
	}
	std::string Title(const char* name)
	{
		eView* view = fSash->ViewFindByName(name);
		return view != nullptr ? view->AsCString('titl', "") : "<none>";
	}
	void Type(const char* name, const char* text)
	{
		fSash->LockWrite();
		fSash->ViewFindByName(name)->SetCString(kRukText, text, kNotifyNever);
		fSash->UnlockWrite();
	}
	// A click on the row's check box.
	void Enable(int32_t row)
	{
		qoOutputListSource* source = Grid()->Source();
		source->LockWrite();
		source->Cursor_Set(row, 0);
		source->Cursor_SetCheckbox(kMoOutEnabled, true);
		source->UnlockWrite();
	}
	// What the widget does when the operator picks an item: the selection,
	// then the item's command; a command the glass leaves goes on to it.
	void Choose(const char* popupName, const char* command)
	{
		qoFakePopup* popup = Popup(popupName);
		ASSERT_NE(popup, nullptr);
		const qoStrings commands = popup->Commands();
		const auto found = std::find(commands.begin(), commands.end(), command);
		ASSERT_NE(found, commands.end()) << command;
		fSash->LockWrite();
		popup->SetInt32(kRukSelected, int32_t(found - commands.begin()));
		popup->SetCString(kRukCommand, command, kNotifyAlways);
		popup->SetCString(kRukCommand, "", kNotifyNever);
		fSash->UnlockWrite();
		Pump();
	}
	void Answer(uint32_t question, int32_t button, const char* text = nullptr)
	{
		auto* answer = new zRecord();
		answer->SetInt32(kRukDialogId, eFakePlatformHooks::gNextID);
		answer->SetInt32(kRukDialogWhat, int32_t(question));
		answer->SetInt32(kRukButton, button);
		if (text != nullptr)
			answer->SetCString(kRukText, text);
		answer->SetUInt32(kVarWhat, 'DlgW');
		ASSERT_EQ(zObserverHandler::PostNotification(fSash->ObserverID(), answer), 0);
		Pump();
	}
	// Runs with an "xdg-open" first on the path that writes its argument
	// to $QO_OPEN_LOG.
	void WithFakeOpener(const std::function<void()>& run)
	{
		fFolder.Write("bin/xdg-open", "#!/bin/sh\necho \"$1\" >> \"$QO_OPEN_LOG\"\n");
		ASSERT_EQ(chmod((fFolder / "bin/xdg-open").c_str(), 0755), 0);
		const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
		setenv("PATH", (fFolder / "bin:" + path).c_str(), 1);
		run();
		setenv("PATH", path.c_str(), 1);
	}
	static qoStrings ReadLines(const std::string& path)
	{
		qoStrings lines;
		std::ifstream in(path);
		for (std::string line; std::getline(in, line);)
			lines.push_back(line);
		return lines;
	}

	std::vector<std::string> fDialogLog;
	eFakePlatformHooks fHooks{fDialogLog};
	ePurse fPurse;
	eTestFolder fFolder;
	ePhoenix fPhoenix;
	qoFakeOwner fOwner{fPurse, fPhoenix};
	qoTestTexts fTexts;
	qoOutputWindowSettings fSettings;
	std::unique_ptr<qoClockController> fClocks;
	std::unique_ptr<qoDocumentSession> fSession;
	std::unique_ptr<qoTestWindow> fWindow;
	eSash* fSash = nullptr;                 // the window's
	qoOutputWindowGlass* fGlass = nullptr;  // the window's
};
