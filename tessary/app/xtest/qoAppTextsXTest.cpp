// What the operator reads in the studio window's menus and pop-ups, as
// the application builds them from its own descriptions and language
// tables: the menu bar with each menu rebuilt as it opens, every pop-up
// of the window, the shot grid's context menu, the pop-ups of a service
// document's window, and those of the output window and the encoder
// details it opens, each read from the Qt menu on screen while it is
// open; and the name a duplicated shot gets.
// A text that is still a key (a word joined by underscores) or a
// separator shown as an item fails.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bAssetManager.h"
#include "eDialogOptions.h"
#include "eQtTestKit.h"
#include "eSash.h"
#include "eView.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "eWindow_qt.h"
#include "ewGridInterfaces.h"
#include "ewPopup.h"
#include "qoAppTestKit.h"
#include "qoAppXKit.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "xRef.h"
#include "zPoint.h"
#include "zRect.h"

namespace {

using qoAppXKit::ProcessUntil;

// A text no operator should meet: none at all, dashes that were meant as
// a separator line, or a localisation key that found no text.
bool is_raw(const std::string& text)
{
	if (text.find_first_not_of('-') == std::string::npos)
		return true;
	return text.find('_') != std::string::npos && text.find(' ') == std::string::npos;
}

// The items of a menu as shown, and the raw texts among them, each with
// the path of menus that leads to it.
struct Reading {
	std::vector<std::string> items;
	std::vector<std::string> raw;

	void Add(const std::string& where, const std::string& text)
	{
		items.push_back(where);
		if (is_raw(text))
			raw.push_back(where);
	}

	// Reads the menu and its sub-menus; with rebuild, each menu is first
	// told it is about to show, so that its window rebuilds it as it does
	// for the operator.
	void Read(QMenu* menu, const std::string& path, bool rebuild)
	{
		if (rebuild)
			emit menu->aboutToShow();
		for (QAction* action : menu->actions()) {
			if (action->isSeparator())
				continue;
			const std::string text = action->text().toStdString();
			const std::string where = path + " > " + text;
			Add(where, text);
			if (action->menu() != nullptr)
				Read(action->menu(), where, rebuild);
		}
	}
};

// Runs open, which shows a pop-up menu and returns once it is gone; the
// menu is read while it is open, then the item with the text given is
// chosen with the keyboard, or the menu dismissed. False when none opened.
bool read_popup(const std::string& path, Reading& reading, const std::function<void()>& open,
	const QString& choose = QString())
{
	bool seen = false;
	QTimer timer;
	QObject::connect(&timer, &QTimer::timeout, [&] {
		auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
		if (menu == nullptr)
			return;
		timer.stop();
		reading.Read(menu, path, false);
		seen = true;
		for (QAction* action : menu->actions())
			if (!choose.isEmpty() && action->text() == choose)
				menu->setActiveAction(action);
		if (menu->activeAction() != nullptr && menu->activeAction()->text() == choose)
			QTest::keyClick(menu, Qt::Key_Return);
		else
			menu->close();
	});
	timer.start(5);
	open();
	// A glass that makes its menu on the click may show it a turn later.
	if (!seen)
		eProcessEventsUntil([&] { return seen; }, std::chrono::milliseconds(10000));
	return seen;
}

// The views of the tree that answer the pop-up interface, depth first.
void find_popups(eView* view, std::vector<eView*>& out)
{
	if (view == nullptr)
		return;
	void* popup = nullptr;
	if (view->QueryInterface("ePopup_XI", &popup) == 0) {
		xRef<ewPopup_XI> held(static_cast<ewPopup_XI*>(static_cast<ePopup_XI*>(popup)));
		out.push_back(view);
	}
	for (int32_t i = 0; i < view->ChildViewCount(); i++)
		find_popups(view->ChildView(i), out);
}

// Every pop-up of the window that has a menu, opened as its button opens
// it; how many opened.
int read_popups(eWindow* window, const std::string& path, Reading& reading)
{
	std::vector<eView*> views;
	find_popups(window->Sash()->RootView(), views);
	int opened = 0;
	for (eView* view : views) {
		void* raw = nullptr;
		if (view->QueryInterface("ePopup_XI", &raw) != 0)
			continue;
		xRef<ewPopup_XI> popup(static_cast<ewPopup_XI*>(static_cast<ePopup_XI*>(raw)));
		if (popup->HasMenu() && read_popup(path + " " + view->Name(), reading, [&popup] { popup->PopUp(); }))
			opened++;
	}
	return opened;
}

QWidget* window_widget(eWindow* window)
{
	auto* own = dynamic_cast<eWindow_qt*>(window);
	return own != nullptr ? own->Widget() : nullptr;
}

// A right click on the grid's first cell, as the operator's mouse gives it.
void context_click_first_cell(eWindow* window, const char* gridName)
{
	eView* grid = window->Sash()->ViewFindByName(gridName);
	ASSERT_NE(grid, nullptr) << gridName;
	void* raw = nullptr;
	ASSERT_EQ(grid->QueryInterface("ewGridFlow_XI", &raw), 0);
	const xRef<ewGridFlow_XI> flow(static_cast<ewGridFlow_XI*>(raw));
	int32_t index = -1;
	zRect cell;
	ASSERT_TRUE(ProcessUntil([&] {
		for (int32_t step = 2; step < 80; step += 4)
			if (flow->CellAtPoint(zPoint(step, step), &index, &cell) == 0 && index == 0)
				return true;
		return false;
	})) << "the grid shows no cell";
	auto* content = dynamic_cast<eWindow_qt*>(window)->Content();
	const zRect frame = grid->Frame();
	const QPoint inContent(frame.left + (cell.left + cell.right) / 2, frame.top + (cell.top + cell.bottom) / 2);
	QWidget* target = content->childAt(inContent);
	ASSERT_NE(target, nullptr);
	QTest::mouseClick(target, Qt::RightButton, {}, target->mapFrom(content, inContent));
}

// A click in the middle of the view, as the operator's mouse gives it.
void click_view(eWindow* window, const char* name)
{
	eView* view = window->Sash()->ViewFindByName(name);
	ASSERT_NE(view, nullptr) << name;
	ASSERT_TRUE(ProcessUntil([&] { return view->Width() > 1; })) << name << " is not laid out";
	auto* content = dynamic_cast<eWindow_qt*>(window)->Content();
	const zRect frame = view->Frame();
	const QPoint centre((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
	QWidget* target = content->childAt(centre);
	ASSERT_NE(target, nullptr) << name;
	QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(content, centre));
}

std::set<int32_t> window_ids(eWindowManager* manager)
{
	std::set<int32_t> ids;
	for (int32_t i = 0; i < manager->WindowCount(); i++)
		ids.insert(manager->WindowByIdx(i)->WindowID());
	return ids;
}

// The window that opened since the ids were taken.
eWindow* new_window(eWindowManager* manager, const std::set<int32_t>& before)
{
	for (int32_t i = 0; i < manager->WindowCount(); i++)
		if (before.count(manager->WindowByIdx(i)->WindowID()) == 0)
			return manager->WindowByIdx(i);
	return nullptr;
}

TEST(AppTextsX, EveryMenuAndPopUpOfTheStudioWindowShowsTextsAndSeparatorLines)
{
	qoAppTestKit::FolderTree tree;
	qoAppTestKit::TestApp app(tree);
	Reading reading;
	app.fScenario = [&](qoAppTestKit::TestApp&) {
		qoDocumentSession* session = nullptr;
		ASSERT_EQ(app.SessionAt(0, &session), 0);
		eWindowManager* manager = app.WindowManager();
		eWindow* studio = manager->WindowByID(session->MainWindowID());
		ASSERT_NE(studio, nullptr);

		QMenuBar* bar = window_widget(studio)->findChild<QMenuBar*>();
		ASSERT_NE(bar, nullptr) << "the studio window has no menu bar";
		for (QAction* menu : bar->actions()) {
			ASSERT_NE(menu->menu(), nullptr);
			const std::string text = menu->text().toStdString();
			reading.Add("menu bar > " + text, text);
			reading.Read(menu->menu(), "menu bar > " + text, true);
		}
		EXPECT_GE(read_popups(studio, "studio", reading), 4) << "the transition and duration pop-ups";

		// The menu of the normal layer's first shot, the Blank Shot of every
		// new document: in the service edition, then in an ordinary document
		// (as one opened from an older file), where it also moves the shot
		// to another layer. Its Duplicate Shot names the copy.
		const struct {
			uint32_t type;
			size_t items;
			const char* choose;
		} kEditions[] = {{qoDocument::kTypeServicePro, 2, ""}, {0, 11, "Duplicate Shot"}};
		for (const auto& edition : kEditions) {
			session->Document()->SetDocumentType(edition.type);
			const size_t before = reading.items.size();
			EXPECT_TRUE(read_popup(
				"shot grid", reading, [&] { context_click_first_cell(studio, "qom_gridflow"); }, edition.choose))
				<< "no context menu on the shot";
			EXPECT_EQ(reading.items.size(), before + edition.items);
		}
		session->Document()->SetDocumentType(qoDocument::kTypeServicePro);
		bAssetManager* assets = session->Document()->AssetManager();
		EXPECT_TRUE(ProcessUntil([&] { return assets->FindByName("Copy of Blank Shot") > 0; }))
			<< "the copy of the Blank Shot has another name";

		// A service document's window adds the service area, whose pop-ups
		// make their menus as they are clicked. (The screencast's comes
		// from the presenter, which does not run here.)
		qoDocumentSession* service = app.CreateSession();
		ASSERT_NE(service, nullptr);
		service->Document()->SetDocumentType(qoDocument::kTypeService);
		ASSERT_EQ(app.OpenMainWindow(service), 0);
		eWindow* serviceWindow = manager->WindowByID(service->MainWindowID());
		ASSERT_NE(serviceWindow, nullptr);
		for (const char* name :
			{"glimova_live_input", "glimova_modify_picture", "glimova_modify_sound", "glimova_add_pip"}) {
			const std::string path = std::string("service ") + name;
			EXPECT_TRUE(read_popup(path, reading, [&] { click_view(serviceWindow, name); })) << name << " showed no menu";
		}

		const std::set<int32_t> windows = window_ids(manager);
		ASSERT_EQ(app.OpenOutputWindow(session, 0, 0), 0);
		eWindow* outputs = nullptr;
		ASSERT_TRUE(ProcessUntil([&] { return (outputs = new_window(manager, windows)) != nullptr; }));
		EXPECT_GE(read_popups(outputs, "outputs", reading), 1) << "the preset pop-up";

		// The encoder details, as the preset pop-up's Edit item opens them.
		const std::set<int32_t> withOutputs = window_ids(manager);
		ASSERT_EQ(app.OpenEncoderDetails("glimova_encoder_high_hd"), 0);
		eWindow* details = nullptr;
		ASSERT_TRUE(ProcessUntil([&] { return (details = new_window(manager, withOutputs)) != nullptr; }));
		EXPECT_GE(read_popups(details, "encoder details", reading), 1) << "the preset pop-up";

		// The copy made the document dirty: the quit's question is answered
		// Don't Save.
		qoAppTestKit::SetAlertAnswer(eDialogOptions::kButtonThird);
		app.AnswerDialogWindows();
	};
	ASSERT_EQ(app.RunToLoop(), 0);
	qoAppTestKit::TakeAlerts();
	EXPECT_TRUE(reading.raw.empty()) << ::testing::PrintToString(reading.raw);
	EXPECT_GE(reading.items.size(), 100u) << ::testing::PrintToString(reading.items);
}

}  // namespace
