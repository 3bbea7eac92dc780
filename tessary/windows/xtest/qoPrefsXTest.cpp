// The preferences window and the asset manager on a real X display: an
// Xvfb of the test's own, Qt on xcb, the widget plug-in's kinds, the
// application's descriptions and English texts. xdotool is the operator's
// hand. With QO_SHOT_DIR set, the windows are kept there as PNG pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "bAssetManager.h"
#include "bDocumentFixture.h"
#include "bFakeApp.h"
#include "eGridDrawCell.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "eResources.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eSashData.h"
#include "eView.h"
#include "eTestFolder.h"
#include "eWindow.h"
#include "ewGridList.h"
#include "ewKinds.h"
#include "ewPopup.h"
#include "qoAssetIconService.h"
#include "qoAssetManagerGlass.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoPrefsFakeApp.h"
#include "qoPrefsGlass.h"
#include "qoTestSashWindow.h"
#include "qoTestWindowFixture.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

class qoPrefsX : public qoTestWindowFixture {
protected:
	void SetUp() override
	{
		qoTestWindowFixture::SetUp();
		if (IsSkipped() || HasFatalFailure())
			return;
		for (const char* file : {"patois_common_en.xml", "patois_prefs_en.xml", "patois_assetmgr_en.xml"})
			qoLoadTexts(zTestPath("TESSARY_RESOURCES_DIR"), file);
		fResources.SetBasePaths(zString(zTestPath("TESSARY_RESOURCES_DIR")), zString(""));
		fPurse.resources = &fResources;
		fPainters.RegisterFrameworkPainters();
		fPurse.drawCells = &fPainters;
		fPhoenix.RegisterBuiltInViews();
		fPhoenix.RegisterView("eStaticText", &ewStaticText::Make);
		fPhoenix.RegisterView("eButton", &ewButton::Make);
		fPhoenix.RegisterView("eCheckBox", &ewCheckBox::Make);
		fPhoenix.RegisterView("eTextField", &ewTextField::Make);
		fPhoenix.RegisterView("ePopup", &ewPopup::Make);
		fPhoenix.RegisterView("eGridList", &ewGridList::Make);
		for (const char* file : {"prefs_gui.xml", "asset_manager_gui.xml"})
			ASSERT_EQ(fPhoenix.Load(zString(zTestPath("TESSARY_RESOURCES_DIR", file).c_str()), "pro"), 0);
	}

	void Show(const char* gui, eGlass* glass, int width, int height)
	{
		ASSERT_NO_FATAL_FAILURE(OpenWindow("prefs window", fPurse, fPhoenix, gui, glass, width, height));
		fWindow->Widget()->activateWindow();
	}
	// The window's messages, and the commands its glasses sent through the
	// window, which the application's window manager would run.
	void Pump() override
	{
		qoTestWindowFixture::Pump();
		const std::string command = LastCommand();
		if (!command.empty()) {
			fWindow->Sashes().TriggerCommand(fWindow->SashID(), "");
			fSash->HandleCommand(command.c_str());
		}
	}
	std::string LastCommand()
	{
		return fWindow->SashRow().AsCString(kRukCommand, "");
	}
	QWidget* Widget(const char* view)
	{
		return qoWidgetOf(fSash, view);
	}
	bool Visible(const char* view)
	{
		QWidget* widget = Widget(view);
		return widget != nullptr && widget->isVisible();
	}
	// Clicks the middle of a row of a list grid.
	void ClickRow(const char* grid, int32_t row)
	{
		auto* list = dynamic_cast<ewGridList*>(fSash->ViewFindByName(grid));
		ASSERT_NE(list, nullptr);
		ASSERT_NE(list->Area(), nullptr);
		QWidget* rows = list->Area()->viewport();
		const QPoint at = rows->mapToGlobal(QPoint(20, row * list->RowHeight() + list->RowHeight() / 2));
		RunInBackground("xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1");
	}
	// Runs the events for at most the time, or until the condition holds.
	void Settle(int milliseconds, const std::function<bool()>& condition = [] { return false; })
	{
		eProcessEventsUntil(
			[&] {
				Pump();
				return condition();
			},
			std::chrono::milliseconds(milliseconds));
	}
	// The screen, once painted, as a PNG picture in QO_SHOT_DIR, when it is set.
	void Shot(const std::string& name)
	{
		const char* folder = std::getenv("QO_SHOT_DIR");
		if (folder == nullptr)
			return;
		for (QWidget* top : QApplication::topLevelWidgets())
			top->update();
		Settle(500);
		const std::string command = "xwd -root -silent -display " + std::string(fServer.Name()) + " | convert xwd:- "
			+ folder + "/" + name + ".png";
		EXPECT_EQ(std::system(command.c_str()), 0) << command;
	}

	qoPatoisTexts fTexts;  // the windows' texts through the language tables
	eResources fResources;
	eGridDrawCellManager fPainters;
	ePurse fPurse;
	ePhoenix fPhoenix;
};

// A click on each row of the page list shows that page alone.
TEST_F(qoPrefsX, ClicksFlipTheFourPages)
{
	bFakeApp library;
	qoPrefsApp app;
	Show("prefs", new qoPrefsGlass(fPurse, &app, &library), 620, 380);
	// A control of each page, whose widget shows while its page does.
	const char* const pages[] = {"pref_open_last_document", "pref_perf_drop_shadows",
		"pref_update_check_for_updates", "pref_adv_scale_video"};
	const char* const names[] = {"general", "performance", "update", "advanced"};
	ASSERT_TRUE(Until([&] { return Visible(pages[0]); }));
	for (const int32_t row : {1, 2, 3, 0}) {
		ClickRow("prefs_pagelist", row);
		ASSERT_TRUE(Until([&] { return Visible(pages[row]); })) << names[row];
		for (int32_t other = 0; other < 4; other++)
			EXPECT_EQ(Visible(pages[other]), other == row) << names[other];
		Shot(std::string("prefs_") + names[row]);
	}
}

// A document whose file went missing is repaired through the open panel:
// the path typed into the panel, Return, apply.
class qoAssetManagerX : public qoPrefsX {
protected:
	void SetUp() override
	{
		qoPrefsX::SetUp();
		if (IsSkipped() || HasFatalFailure())
			return;
		fAssets.SetUp();
	}
	void TearDown() override
	{
		Close();
		fSession.reset();
		fClocks.reset();
		fAssets.TearDown();
		qoPrefsX::TearDown();
	}

	// The document library's fakes, set up and torn down by hand.
	struct Assets : bDocumentFixture {
		void SetUp() override { bDocumentFixture::SetUp(); }
		void TearDown() override { bDocumentFixture::TearDown(); }
		void TestBody() override {}
		using bDocumentFixture::fGroup;
		using bDocumentFixture::fHandler;
		using bDocumentFixture::NewDocument;
	} fAssets;
	std::unique_ptr<qoClockController> fClocks;
	std::unique_ptr<qoDocumentSession> fSession;
};

TEST_F(qoAssetManagerX, TheMissingFileIsRepairedThroughTheOpenPanel)
{
	eTestFolder folder;
	folder.Write("found.mov", "stand-in movie");
	fClocks = std::make_unique<qoClockController>(fAssets.fGroup.Get(), nullptr, 0);
	fSession = std::make_unique<qoDocumentSession>(fClocks.get(), fAssets.NewDocument<qoDocument>(), &fAssets.fHandler,
		std::make_unique<qoAssetIconService>(), nullptr);
	// The dialog lists the assets of the application's criteria files.
	fSession->AttachApplication(&fPurse, nullptr, nullptr, nullptr);
	bAssetManager* assets = fSession->Document()->AssetManager();
	int32_t missing = 0;
	ASSERT_EQ(assets->AddMediaFile("/media/missing.mov", nullptr, &missing, nullptr), 0);
	zRecord gone;
	gone.SetBool('bunl', true);
	ASSERT_EQ(assets->UpdateAsset(missing, gone), 0);

	auto* glass = new qoAssetManagerGlass(fPurse, 0, fSession.get(), 0);
	Show("asset_manager", glass, 640, 420);
	ClickRow("asset_manager_gridlist", 0);
	ASSERT_TRUE(Until([&] { return Widget("asset_button") != nullptr && Widget("asset_button")->isEnabled(); }));
	Shot("asset_manager");
	fSash->HandleCommand("cmd_browse");
	QFileDialog* panel = nullptr;
	ASSERT_TRUE(Until([&] {
		for (QWidget* top : QApplication::topLevelWidgets()) {
			if (auto* dialog = qobject_cast<QFileDialog*>(top); dialog != nullptr && dialog->isVisible())
				panel = dialog;
		}
		return panel != nullptr && panel->windowHandle() != nullptr && panel->windowHandle()->isExposed();
	}));
	panel->activateWindow();
	ASSERT_TRUE(Until([&] { return QApplication::focusWidget() != nullptr; }));
	Shot("asset_manager_panel");
	// No window manager gives the panel the keyboard: the hand does.
	const std::string focus = "xdotool windowfocus --sync " + std::to_string(panel->winId()) + " ";
	const auto typed = [&] {
		auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
		return field != nullptr && field->text().endsWith("found.mov");
	};
	// The panel's completer, filled by its own thread, may take a Return
	// and go to the folder, which empties the field: the hand then types
	// the path again.
	for (int attempt = 0; attempt < 4 && panel->isVisible(); attempt++) {
		if (!typed()) {
			RunInBackground(focus + "key ctrl+a type --delay 20 '" + folder / "found.mov" + "'");
			ASSERT_TRUE(Until(typed));
		}
		RunInBackground(focus + "key Return");
		Settle(1500, [&] { return !panel->isVisible(); });
	}
	const std::string found = folder / "found.mov";
	ASSERT_TRUE(Until([&] { return assets->FindByUrl(found.c_str()) != 0; }))
		<< "panel visible " << panel->isVisible() << " result " << panel->result() << " files "
		<< panel->selectedFiles().join(",").toStdString();
	const int32_t replacement = assets->FindByUrl(found.c_str());
	ASSERT_TRUE(Until([&] {
		const zRecord* row = nullptr;
		for (const zRecord* r : glass->WorkingRows().Children()) {
			if (r->RecordID() == missing)
				row = r;
		}
		return row != nullptr && row->AsInt32(kReassignNewAsset, 0) == replacement;
	}));
	Shot("asset_manager_repaired");
	fSash->HandleCommand("cmd_apply");
	Pump();
	zRecord asset;
	EXPECT_NE(assets->GetAsset(missing, &asset), 0) << "the missing file is gone once replaced";
}

}  // namespace
