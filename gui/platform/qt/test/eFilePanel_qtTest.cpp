/*
 * Drives the Qt file panel, colour picker and font panel through the records and observers the
 * framework uses. A file panel test opens the panel, answers its dialog, often from a zero timer,
 * and runs events until the result is posted to the observer. The colour picker blocks inside
 * AskUser, so its answer has to be queued with ActOnModal beforehand. The font panel is one shared
 * dialog, so the tests that use it end by uninstalling and installing it again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "eChooseFont.h"
#include "eChooseFont_qt.h"
#include "eWindowManager_qt.h"
#include "eWindow_qt.h"
#include "ePurse.h"
#include "eFilePanel_qt.h"
#include "eMacUtils.h"
#include "eQtTestKit.h"
#include "eTestFolder.h"
#include "clTovar.h"
#include "zColor.h"
#include "zTableTestKit.h"

namespace {

// Runs act on the application-modal widget once one shows, from a timer,
// so that it reaches into a nested loop; gives up after the deadline.
void ActOnModal(std::function<void(QWidget*)> act, int tries = 500)
{
	// 500 tries 10 ms apart give about five seconds. The action runs once, on the first modal
	// widget found, whatever its kind, so callers check the type themselves.
	QTimer::singleShot(10, [act, tries] {
		if (QWidget* modal = QApplication::activeModalWidget())
			act(modal);
		else if (tries > 0)
			ActOnModal(act, tries - 1);
	});
}

// A panel over a test window, its results posted to a test observer, on
// a folder holding a few files.
class eFilePanel_qtFixture : public ::testing::Test {
protected:
	eFilePanel_qtFixture()
	{
		// The names are picked for the filter cases: an upper-case extension, a lower-case one,
		// none at all, a hidden file and a different extension.
		for (const char* name : {"A.MOV", "b.mov", "noext", ".hidden.mov", "exists.txt"})
			fFolder.Write(name, "x");
		fFolder.Write("sub/inner.mov", "x");
		eOSData owner;
		fWindow.OSData(&owner);
		fPanel = std::make_unique<eFilePanel_qt>(fResults.ID(0), &owner);
		fWindow.Widget()->show();
		// The code, the options and the panel's unknown field "mine" are there to be found again
		// in the result.
		fRequest.SetUInt32(kVarWhat, 'Opn1');
		eFilePanelRecord::SetOptions(fRequest, 5);
		fRequest.SetCString("mine", "kept");
	}
	// Runs events until the panel's result arrives.
	std::unique_ptr<zRecord> Result()
	{
		// Take empties the observer, so what each round yields is gathered here.
		std::vector<zTestNote> notes;
		const bool arrived = eProcessEventsUntil([&] {
			std::vector<zTestNote> more = fResults.Take();
			notes.insert(notes.end(), more.begin(), more.end());
			return !notes.empty();
		});
		// Two notes are as wrong as none: a panel posts one result each time it is opened.
		if (!arrived || notes.size() != 1)
			return nullptr;
		// Copied, because the notes go away with this function.
		return std::make_unique<zRecord>(*notes[0].message);
	}
	// The names the open panel shows in its folder once the folder has loaded.
	std::set<std::string> Shown()
	{
		QFileDialog* dialog = fPanel->Dialog();
		auto* proxy = dialog->proxyModel();
		auto* files = qobject_cast<QFileSystemModel*>(proxy->sourceModel());
		const QModelIndex folder = files->index(QString::fromStdString(fFolder.Path()));
		// The folder loads in the background. The five entries are A.MOV, b.mov, noext, exists.txt
		// and sub, counted in the source model, before the panel's filters apply.
		eProcessEventsUntil([&] { return files->rowCount(folder) >= 5 && !files->canFetchMore(folder); });
		std::set<std::string> shown;
		// Rows are read through the proxy, where those the filters reject do not appear.
		const QModelIndex root = proxy->mapFromSource(folder);
		for (int i = 0; i < proxy->rowCount(root); i++)
			shown.insert(proxy->index(i, 0, root).data().toString().toStdString());
		return shown;
	}

	eTestFolder fFolder;
	eTestWindow fWindow;
	zTestObservers fResults{1};
	// Declared after the window and the observers, so it is destroyed before the window its dialog
	// hangs on and the observers it posts to.
	std::unique_ptr<eFilePanel_qt> fPanel;
	zRecord fRequest;
};

TEST_F(eFilePanel_qtFixture, CancelKeepsTheRequestAndAddsNothing)
{
	ASSERT_EQ(fPanel->OpenFile(fRequest, nullptr, nullptr, fFolder.Path().c_str()), 0);
	EXPECT_TRUE(fPanel->IsPanelOpen());
	QFileDialog* dialog = fPanel->Dialog();
	// Holds when the option is set. The tests need Qt's own dialog, since they reach into its
	// models and its line edit.
	EXPECT_FALSE(dialog->testOption(QFileDialog::DontUseNativeDialog) == false);
	EXPECT_EQ(dialog->parentWidget(), fWindow.Widget());
	EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
	// Fires once Result runs events, so the dialog is answered from the event loop as a user would
	// do it.
	QTimer::singleShot(0, dialog, &QDialog::reject);
	std::unique_ptr<zRecord> result = Result();
	ASSERT_NE(result, nullptr);
	EXPECT_FALSE(fPanel->IsPanelOpen());
	EXPECT_EQ(eFilePanelRecord::GetWhat(*result), uint32_t('Opn1'));
	EXPECT_EQ(eFilePanelRecord::GetOptions(*result), 5u);
	EXPECT_STREQ(result->AsCString("mine", ""), "kept");
	EXPECT_EQ(eFilePanelRecord::GetType(*result), eFilePanelRecord::kCancel);
	EXPECT_EQ(eFilePanelRecord::GetFileCount(*result), 0);
	// A location is added when files are chosen, not on cancel.
	EXPECT_FALSE(result->ExistsName("location"));
}

// The menus dim while a panel is open and come back when it ends, whether
// it was answered or cancelled: the window's keys work again.
TEST_F(eFilePanel_qtFixture, TheMenusAreRebuiltWhenThePanelOpensAndWhenItEnds)
{
	eMenuRebuildCounter rebuilds;
	fPanel->AddFilter("All", "*");
	for (const bool accept : {true, false}) {
		ASSERT_EQ(fPanel->OpenFile(fRequest, nullptr, nullptr, fFolder.Path().c_str()), 0);
		EXPECT_TRUE(eProcessEventsUntil([&] { return rebuilds.count > 0; })) << "opened";
		// Delivers what is still queued from the opening, so that the count set to zero next can
		// rise only through the panel's end.
		QCoreApplication::sendPostedEvents();
		rebuilds.count = 0;
		QFileDialog* dialog = fPanel->Dialog();
		QTimer::singleShot(0, dialog, [dialog, accept] {
			dialog->findChild<QLineEdit*>("fileNameEdit")->setText("b.mov");
			if (accept)
				static_cast<QDialog*>(dialog)->accept();  // the file dialog's own, virtually
			else
				dialog->reject();
		});
		// Also uses up the note, which the second pass would otherwise take for its own result.
		ASSERT_NE(Result(), nullptr);
		EXPECT_FALSE(fPanel->IsPanelOpen());
		EXPECT_TRUE(eProcessEventsUntil([&] { return rebuilds.count > 0; })) << (accept ? "answered" : "cancelled");
	}
}

TEST_F(eFilePanel_qtFixture, TheOpenPanelShowsWhatTheFiltersLetThrough)
{
	// Matching heeds case: "mov" lets b.mov through but not A.MOV. Adding "*" brings in A.MOV and
	// exists.txt, yet neither noext nor .hidden.mov. The folder sub shows in all three cases, even
	// without a filter.
	const struct {
		std::vector<const char*> filters;
		std::set<std::string> shown;
	} kCases[] = {
		{{"mov", "*"}, {"A.MOV", "b.mov", "exists.txt", "sub"}},
		{{"mov"}, {"b.mov", "sub"}},
		{{}, {"sub"}},
	};
	for (const auto& c : kCases) {
		// The sizes 4, 2 and 1 differ, which is enough to name the failing case.
		SCOPED_TRACE(c.shown.size());
		fPanel->EmptyFilters();
		for (const char* value : c.filters)
			fPanel->AddFilter(value, value);
		ASSERT_EQ(fPanel->OpenFile(fRequest, nullptr, nullptr, fFolder.Path().c_str()), 0);
		EXPECT_EQ(Shown(), c.shown);
		fPanel->Dialog()->reject();
		ASSERT_NE(Result(), nullptr);
	}
}

TEST_F(eFilePanel_qtFixture, SeveralFilesComeInThePanelsOrder)
{
	fPanel->AddFilter("All", "*");
	ASSERT_EQ(fPanel->OpenFile(fRequest, nullptr, nullptr, fFolder.Path().c_str()), 0);
	QFileDialog* dialog = fPanel->Dialog();
	QTimer::singleShot(0, dialog, [dialog] {
		// Quoted names are how the dialog's line edit takes several files; they are typed against
		// the alphabet to tell the panel's order from a sorted one.
		dialog->findChild<QLineEdit*>("fileNameEdit")->setText("\"b.mov\" \"A.MOV\"");
		static_cast<QDialog*>(dialog)->accept();  // the file dialog's own, virtually
	});
	std::unique_ptr<zRecord> result = Result();
	ASSERT_NE(result, nullptr);
	EXPECT_EQ(eFilePanelRecord::GetType(*result), eFilePanelRecord::kOpen);
	ASSERT_EQ(eFilePanelRecord::GetFileCount(*result), 2);
	EXPECT_EQ(std::string(eFilePanelRecord::GetFile(*result, 0, "").String()), fFolder / "b.mov");
	EXPECT_EQ(std::string(eFilePanelRecord::GetLocation(*result, "").String()), fFolder.Path());
	// Sorting is a separate step for the caller: before it b.mov comes first, after it A.MOV.
	eFilePanelRecord::Sort(*result);
	EXPECT_EQ(std::string(eFilePanelRecord::GetFile(*result, 0, "").String()), fFolder / "A.MOV");
}

TEST_F(eFilePanel_qtFixture, SavingOverAnExistingFileAsksFirst)
{
	ASSERT_EQ(fPanel->SaveFile(fRequest, "exists.txt", nullptr, fFolder.Path().c_str()), 0);
	QFileDialog* dialog = fPanel->Dialog();
	EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
	bool asked = false;
	ActOnModal([&asked](QWidget* modal) {
		auto* question = qobject_cast<QMessageBox*>(modal);
		// Any other modal widget is left alone and not tried again; asked then stays false and the
		// test fails.
		if (question == nullptr)
			return;
		asked = true;
		question->button(QMessageBox::Yes)->click();
	});
	// Accepting waits in the question's own event loop, so the answer had to be queued first. This
	// timer fires at 0 ms and the look for a modal widget at 10 ms, when the question is already
	// up.
	QTimer::singleShot(0, dialog, &QDialog::accept);
	std::unique_ptr<zRecord> result = Result();
	ASSERT_NE(result, nullptr);
	EXPECT_TRUE(asked);
	EXPECT_EQ(eFilePanelRecord::GetType(*result), eFilePanelRecord::kSave);
	ASSERT_EQ(eFilePanelRecord::GetFileCount(*result), 1);
	EXPECT_EQ(std::string(eFilePanelRecord::GetFile(*result, 0, "").String()), fFolder / "exists.txt");
	EXPECT_EQ(std::string(eFilePanelRecord::GetLocation(*result, "").String()), fFolder.Path());
}

TEST_F(eFilePanel_qtFixture, AModalOwnerGivesAnApplicationModalPanel)
{
	// Qt applies a changed modality when a window is next shown, hence the hiding and showing
	// around it.
	fWindow.Widget()->hide();
	fWindow.Widget()->setWindowModality(Qt::ApplicationModal);
	fWindow.Widget()->show();
	ASSERT_EQ(fPanel->OpenFile(fRequest, nullptr, nullptr, nullptr), 0);
	QFileDialog* dialog = fPanel->Dialog();
	EXPECT_EQ(dialog->parentWidget(), nullptr);
	EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
	dialog->reject();
	ASSERT_NE(Result(), nullptr);
}

// The owner is a real framework window's platform data: the open panel of
// a window-modal window is application-modal and stands alone; that of a
// document window is a sheet on it.
TEST(eFilePanel_qtOnAWindow, TheOwnersModalityComesFromTheRealWindow)
{
	ePurse purse;
	eWindowManager_qt manager(nullptr, purse);
	eWindow* document = manager.NewWindow(zRecord(), zRecord(), 0);
	zRecord modalElement;
	modalElement.SetBool("modal_to_window", true);
	// The window is made modal to the document, whose ID it is given.
	eWindow* modal = manager.NewWindow(modalElement, zRecord(), document->WindowID());
	const struct {
		const char* name;
		eWindow* owner;
		QWidget* parent;
		Qt::WindowModality modality;
	} kCases[] = {
		{"document window", document, static_cast<eWindow_qt*>(document)->Widget(), Qt::WindowModal},
		{"window-modal window", modal, nullptr, Qt::ApplicationModal},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		// The panel learns of its owner through this data alone, as in the fixture.
		eOSData owner;
		c.owner->OSData(&owner);
		zTestObservers results{1};
		eFilePanel_qt panel(results.ID(0), &owner);
		zRecord request;
		request.SetUInt32(kVarWhat, 'Opn1');
		ASSERT_EQ(panel.OpenFile(request, nullptr, nullptr, nullptr), 0);
		EXPECT_EQ(panel.Dialog()->parentWidget(), c.parent);
		EXPECT_EQ(panel.Dialog()->windowModality(), c.modality);
		panel.Dialog()->reject();
		// The result is awaited while the panel and its observer still exist; both go at the end
		// of each pass.
		EXPECT_TRUE(eProcessEventsUntil([&] { return !results.Take().empty(); }));
	}
	manager.CloseWindow(modal);
	manager.CloseWindow(document);
	// Carries out pending deferred deletions while the manager and the purse are still alive, as
	// no event loop runs after this.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(eChooseColor_qt, CancelLeavesTheColourAndAcceptTakesTheChannels)
{
	zColor colour(1, 2, 3, 77);
	QColor started;
	// Queued before AskUser, which does not return until the picker is closed.
	ActOnModal([&started](QWidget* modal) {
		if (auto* picker = qobject_cast<QColorDialog*>(modal)) {
			started = picker->currentColor();
			picker->reject();
		}
	});
	EXPECT_EQ(eChooseColor::AskUser(colour, nullptr), -1);
	// Without an initial colour the picker starts at black and not at the 1, 2, 3 held in the
	// variable.
	EXPECT_EQ(started, QColor(Qt::black));
	EXPECT_EQ(colour, zColor(1, 2, 3, 77));

	ActOnModal([](QWidget* modal) {
		if (auto* picker = qobject_cast<QColorDialog*>(modal)) {
			picker->setCurrentColor(QColor(10, 20, 30));
			picker->accept();
		}
	});
	const zColor initial(200, 100, 50, 255);
	EXPECT_EQ(eChooseColor::AskUser(colour, &initial), 0);
	// The three channels come from the picker, but the fourth value stays the variable's own 77
	// and is not the 255 of the initial colour.
	EXPECT_EQ(colour, zColor(10, 20, 30, 77));
}

TEST(eChooseFont_qt, ThePanelsChoiceReachesTheAskingObserver)
{
	zTestObservers observers(1);
	zRecord font;
	font.SetCString(kTovarTextID, "title");
	font.SetCString(kTovarFontFamily, "DejaVu Sans");
	font.SetInt32(kTovarFontSize, 12);
	eChooseFont::AskUser(font, observers.ID(0));
	QFontDialog* panel = eChooseFont_qt::Dialog();
	ASSERT_NE(panel, nullptr);
	EXPECT_TRUE(panel->isVisible());
	EXPECT_FALSE(panel->isModal());
	EXPECT_TRUE(observers.Take().empty());  // telling the selection is no choice

	QFont chosen("DejaVu Sans", 17);
	chosen.setBold(true);
	panel->setCurrentFont(chosen);
	// One change of font may post several notes, so the last one is checked.
	std::vector<zTestNote> notes = observers.Take();
	ASSERT_FALSE(notes.empty());
	const zRecord& note = *notes.back().message;
	EXPECT_STREQ(note.AsCString(kTovarFontFamily, ""), "DejaVu Sans");
	EXPECT_STREQ(note.AsCString(kTovarFontStyle, ""), "b");
	EXPECT_EQ(note.AsInt32(kTovarFontSize, 0), 17);
	// The ID from the request comes back in the note, so the observer can tell which text the
	// choice is for.
	EXPECT_STREQ(note.AsCString(kTovarTextID, ""), "title");

	// Asking again while the panel shows closes it, and changes made to the hidden panel then
	// reach nobody.
	eChooseFont::AskUser(font, observers.ID(0));
	EXPECT_FALSE(panel->isVisible());
	panel->setCurrentFont(QFont("DejaVu Sans", 20));
	EXPECT_TRUE(observers.Take().empty());
	// The panel goes, and with it the focus it held, for the tests after.
	eChooseFont_qt::Uninstall();
	eChooseFont_qt::Install();
}

// The panel follows a framework window's activation, but stays when it
// takes the activation itself.
TEST(eChooseFont_qt, ThePanelHidesWithItsWindowButNotForItself)
{
	ePurse purse;
	auto manager = std::make_unique<eWindowManager_qt>(nullptr, purse);
	auto* window = static_cast<eWindow_qt*>(manager->NewWindow(zRecord(), zRecord(), 0));
	window->Show(true);
	window->Widget()->activateWindow();
	ASSERT_TRUE(QTest::qWaitForWindowActive(window->Widget()));
	zRecord font;
	font.SetCString(kTovarTextID, "title");
	// Observer 0, because this test looks at visibility and not at notes.
	eChooseFont::AskUser(font, 0);
	QFontDialog* panel = eChooseFont_qt::Dialog();
	ASSERT_NE(panel, nullptr);
	// The window loses the activation here to the panel itself, which must not hide it.
	panel->activateWindow();
	ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
	EXPECT_TRUE(panel->isVisible());

	// The window is made active again first, so that the next widget takes the activation from it
	// and not from the panel.
	window->Widget()->activateWindow();
	ASSERT_TRUE(QTest::qWaitForWindowActive(window->Widget()));
	QWidget other;
	other.show();
	other.activateWindow();
	ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
	EXPECT_FALSE(panel->isVisible());
	// Qt's offscreen platform activates every window it shows, so the panel
	// shown back may take the activation from the window: it stays.
	window->Widget()->activateWindow();
	// Polled, because the panel may come back only after further events have run.
	EXPECT_TRUE(eProcessEventsUntil([panel] { return panel->isVisible(); }));

	manager->CloseWindow(window);
	EXPECT_FALSE(panel->isVisible());
	// The manager goes first and the deferred deletions run after it, in the reverse order of the
	// modality test above.
	manager.reset();
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	eChooseFont_qt::Uninstall();
	eChooseFont_qt::Install();
}

}  // namespace
