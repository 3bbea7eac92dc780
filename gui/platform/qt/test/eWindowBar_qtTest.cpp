/*
 * Tests the toolbar built from a record description, first alone on a plain main window and then
 * inside a framework window. The fixture's Make builds the bar and collects the commands it runs
 * in fCommands, so a test triggers an action and then compares that list. Some commands arrive
 * through the event loop, so those tests pump events before they look. The last tests cover calls
 * from other threads, calls after the bar is gone, and the layout of menu bar, toolbar and
 * content.
 */
#include "eWindowBar_qt.h"

#include <QAction>
#include <QImage>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clTovar.h"
#include "eApp.h"
#include "eOSMenuBar.h"
#include "eOSMenuBar_qt.h"
#include "eQtTestKit.h"
#include "eRukVocabulary.h"
#include "ePurse.h"
#include "eResources.h"
#include "eSash.h"
#include "eTestFolder.h"
#include "eView.h"
#include "eWindowBar.h"
#include "eWindowManager_qt.h"
#include "eWindow_qt.h"
#include "xRef.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

// The name doubles as the title, so tests can find an item by its visible text. A null command
// leaves the command key unset, as for spaces and separators. The record is allocated here and
// handed on to a parent through AddChild.
zRecord* bar_item(const char* name, const char* command)
{
	auto* item = new zRecord();
	item->SetCString(kRukName, name);
	if (command != nullptr)
		item->SetCString(kRukCommand, command);
	item->SetCString(kTovarTitle, name);
	return item;
}

// The bar "a", flexible space, separator, "b".
void window_bar_sample(zRecord& bar)
{
	bar.SetCString(kRukName, "main");
	bar.AddChild(bar_item("a", "cmd_a"));
	bar.AddChild(bar_item("*space", nullptr));
	bar.AddChild(bar_item("-line", nullptr));
	bar.AddChild(bar_item("b", "cmd_b"));
}

class WindowBar : public ::testing::Test {
protected:
	// The callback stores a copy of the command text, so fCommands stays valid after the call. A
	// failed assertion here returns from Make alone, not from the test that called it.
	void Make(const zRecord& description, ePurse* purse = nullptr)
	{
		fBar = std::make_unique<eWindowBar_qt>(&fWindow, purse, [this](const char* command) {
			fCommands.push_back(command);
		});
		fBar->AttachToWindow(description);
		ASSERT_NE(fBar->ToolBar(), nullptr);
	}
	QAction* ActionAt(int index) const { return fBar->ToolBar()->actions().at(index); }

	QMainWindow fWindow;
	std::unique_ptr<eWindowBar_qt> fBar;
	std::vector<std::string> fCommands;
};

TEST_F(WindowBar, MakesItsItemsInTheDefaultOrder)
{
	zRecord description;
	window_bar_sample(description);
	const std::string prefix = eWindowBar_qt::kItemPrefix;
	// The four described items give five identifiers, because the one "*space" item becomes two
	// flexible spaces. Item indexes and toolbar positions therefore part company after it: "b" is
	// item 3 but action 4.
	const std::vector<std::string> own = {prefix + "a", eWindowBar_qt::kFlexibleSpaceID,
		eWindowBar_qt::kFlexibleSpaceID, eWindowBar_qt::kSeparatorID, prefix + "b"};
	EXPECT_EQ(eWindowBar_qt::DefaultIdentifiers(description), own);
	// The allowed list is the default list with one more separator and one more flexible space at
	// its end, in that order.
	std::vector<std::string> allowed = own;
	allowed.push_back(eWindowBar_qt::kSeparatorID);
	allowed.push_back(eWindowBar_qt::kFlexibleSpaceID);
	EXPECT_EQ(eWindowBar_qt::AllowedIdentifiers(description), allowed);
	EXPECT_EQ(eWindowBar_qt::ItemIndexForIdentifier(description, prefix + "b"), 3);
	// An identifier that matches no item gives -1, which cannot be mistaken for the first item's
	// index 0.
	EXPECT_EQ(eWindowBar_qt::ItemIndexForIdentifier(description, prefix + "zz"), -1);

	Make(description);
	const QList<QAction*> actions = fBar->ToolBar()->actions();
	ASSERT_EQ(actions.size(), 5);
	EXPECT_EQ(actions[0]->text(), "a");
	for (int i : {1, 2}) {
		auto* spacer = fBar->ToolBar()->widgetForAction(actions[i]);
		ASSERT_NE(spacer, nullptr);
		EXPECT_EQ(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
	}
	EXPECT_TRUE(actions[3]->isSeparator());
	EXPECT_EQ(actions[4]->text(), "b");
	EXPECT_EQ(fWindow.toolBarArea(fBar->ToolBar()), Qt::TopToolBarArea);
}

TEST_F(WindowBar, ATriggeredItemRunsItsCommandByItsIndex)
{
	zRecord description;
	window_bar_sample(description);
	Make(description);
	QAction* b = ActionAt(4);
	// The action carries the item's index in the description, not its place on the toolbar: "b" is
	// action 4 but holds kCommandBase + 3.
	EXPECT_EQ(b->data().toUInt(), eWindowBar_qt::kCommandBase + 3);
	b->trigger();
	ASSERT_TRUE(eProcessEventsUntil([this] { return !fCommands.empty(); }));
	EXPECT_EQ(fCommands, std::vector<std::string>{"cmd_b"});
}

TEST_F(WindowBar, TheLastItemOfACommandWinsAndSelectionFollowsCommands)
{
	zRecord description;
	description.AddChild(bar_item("first", "cmd_same"));
	description.AddChild(bar_item("second", "cmd_same"));
	description.AddChild(bar_item("other", "cmd_other"));
	Make(description);
	// Both items name "cmd_same"; the later one takes over the registration, so lookups by command
	// find action 1 and action 0 can no longer be reached that way.
	EXPECT_EQ(fBar->ActionForCommand("cmd_same"), ActionAt(1));

	fBar->SelectByCommand("cmd_same");
	EXPECT_FALSE(ActionAt(0)->isChecked());  // no longer registered
	EXPECT_TRUE(ActionAt(1)->isChecked());
	EXPECT_FALSE(ActionAt(2)->isChecked());
	fBar->SelectByCommand("cmd_other");
	EXPECT_FALSE(ActionAt(1)->isChecked());
	EXPECT_TRUE(ActionAt(2)->isChecked());
	// An unknown command still clears the selection: "cmd_other" was checked before this call and
	// nothing is checked after it.
	fBar->SelectByCommand("cmd_unknown");
	EXPECT_FALSE(ActionAt(1)->isChecked());
	EXPECT_FALSE(ActionAt(2)->isChecked());

	// The result tells whether the command was found, not whether the picture loaded: -1 for an
	// unknown command, 0 for a known one even though its file is missing. EnableByCommand answers
	// -1 here although "cmd_other" exists.
	EXPECT_EQ(fBar->SetImageByCommand("cmd_unknown", "x.png"), -1);
	EXPECT_EQ(fBar->SetImageByCommand("cmd_other", "missing.png"), 0);
	EXPECT_EQ(fBar->EnableByCommand("cmd_other", false), -1);
}

TEST_F(WindowBar, PicturesComeFromTheBundleElseFromTheStyle)
{
	eTestFolder bundle;
	QImage red(8, 8, QImage::Format_ARGB32_Premultiplied);
	red.fill(QColor(255, 0, 0));
	ASSERT_TRUE(red.save(QString::fromStdString(bundle / "red.png"), "PNG"));
	QImage blue(8, 8, QImage::Format_ARGB32_Premultiplied);
	blue.fill(QColor(0, 0, 255));
	ASSERT_TRUE(blue.save(QString::fromStdString(bundle / "blue.png"), "PNG"));
	eResources resources;
	// The pictures are written to a temporary folder that serves as the first base path, so
	// "red.png" and "blue.png" resolve there and "missing.png" does not.
	resources.SetBasePaths(zString(bundle.Path().c_str()), zString());
	ePurse purse;
	purse.resources = &resources;

	zRecord description;
	zRecord* missing = bar_item("missing", "cmd_1");
	missing->SetCString(kRukIcon, "missing.png");
	zRecord* folder = bar_item("folder", "cmd_2");
	folder->SetCString("mac_icon", "fldr");
	zRecord* picture = bar_item("picture", "cmd_3");
	picture->SetCString(kRukIcon, "red.png");
	description.AddChild(missing);
	description.AddChild(folder);
	description.AddChild(picture);
	Make(description, &purse);
	QStyle* style = fBar->ToolBar()->style();
	// Icons are compared as pixels, since two QIcon objects have no equality of their own.
	// Converting both sides to RGB32 puts them in one format first, so a difference in storage
	// format cannot fail the test.
	const auto image = [](const QIcon& icon) { return icon.pixmap(8).toImage().convertToFormat(QImage::Format_RGB32); };
	// A picture that cannot be found falls back to the style's desktop icon, and the "fldr" code
	// gives the style's folder icon.
	EXPECT_EQ(image(ActionAt(0)->icon()), image(style->standardIcon(QStyle::SP_DesktopIcon)));
	EXPECT_EQ(image(ActionAt(1)->icon()), image(style->standardIcon(QStyle::SP_DirIcon)));
	EXPECT_EQ(image(ActionAt(2)->icon()).pixelColor(4, 4), QColor(255, 0, 0));

	EXPECT_EQ(fBar->SetImageByCommand("cmd_3", "blue.png"), 0);
	EXPECT_EQ(image(ActionAt(2)->icon()).pixelColor(4, 4), QColor(0, 0, 255));
	EXPECT_EQ(fBar->SetImageByCommand("cmd_3", "missing.png"), 0);  // keeps its picture
	EXPECT_EQ(image(ActionAt(2)->icon()).pixelColor(4, 4), QColor(0, 0, 255));
}

TEST_F(WindowBar, AnItemWithAMenuRunsItsCommandThenShowsTheMenuUnderItself)
{
	zRecord description;
	zRecord* item = bar_item("look", "cmd_look");
	auto* menu = new zRecord("menu");
	zRecord* choice = bar_item("Choice", "cmd_choice");
	choice->SetCString(kTovarTitle, "Choice");
	menu->AddChild(choice);
	item->AddChild(menu);
	description.AddChild(item);
	Make(description);
	fWindow.show();
	QWidget* button = fBar->ToolBar()->widgetForAction(ActionAt(0));
	ASSERT_NE(button, nullptr);

	// When the menu opens, the command has run; note where it is and choose.
	std::vector<std::string> commandsWhenShown;
	QPoint shownAt(-1, -1);
	QTimer poll;
	// The menu is handled from a timer because showing it may hold the thread in the menu's own
	// event loop, where timers still fire. Until a popup is active the handler does nothing and
	// waits for the next 10 ms tick.
	QObject::connect(&poll, &QTimer::timeout, [&] {
		auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
		if (popup == nullptr)
			return;
		// Copied before the choice is triggered, so the list shows what had run when the menu
		// opened: "cmd_look" alone, without "cmd_choice".
		commandsWhenShown = fCommands;
		shownAt = popup->pos();
		popup->actions().at(0)->trigger();
		popup->close();
	});
	poll.start(10);
	ActionAt(0)->trigger();
	ASSERT_TRUE(eProcessEventsUntil([this] { return fCommands.size() == 2; }));
	EXPECT_EQ(commandsWhenShown, std::vector<std::string>{"cmd_look"});
	EXPECT_EQ(fCommands, (std::vector<std::string>{"cmd_look", "cmd_choice"}));
	// The menu's top left corner must meet the button's bottom left corner, both in screen
	// coordinates.
	EXPECT_EQ(shownAt, button->mapToGlobal(QPoint(0, button->height())));
}

TEST_F(WindowBar, TheInterfaceQueuesCallsFromOtherThreadsAndOutlivesTheBar)
{
	zRecord description;
	window_bar_sample(description);
	Make(description);
	xRef<eWindowBar_XI> bar;
	ASSERT_EQ(fBar->QueryInterface(eWindowBar_XI::kName, reinterpret_cast<void**>(bar.Out())), 0);
	// An unknown interface name is refused with -1, and the null out pointer is accepted in that
	// case.
	EXPECT_EQ(fBar->QueryInterface("eOther_XI", nullptr), -1);

	int32_t queued = -1;
	std::thread glass([&] {
		queued = bar->SetImageByCommand("cmd_a", "missing.png");
		bar->SelectByCommand("cmd_b");
	});
	// Joining before this thread processes any event shows that the calls return without waiting
	// for it; calls that blocked on this thread would hang here. The 0 in queued means the request
	// was accepted, since its picture file does not exist.
	glass.join();
	EXPECT_EQ(queued, 0);
	// The selection made on the other thread takes effect once this thread runs its events.
	ASSERT_TRUE(eProcessEventsUntil([this] { return ActionAt(4)->isChecked(); }));
	EXPECT_FALSE(ActionAt(0)->isChecked());

	// The reference in bar keeps the interface object alive after the bar is destroyed. From then
	// on its calls report -1 on this thread and on others, and a selection does nothing, even with
	// a null command.
	fBar.reset();
	EXPECT_EQ(bar->SetImageByCommand("cmd_a", "x.png"), -1);
	bar->SelectByCommand(nullptr);
	EXPECT_EQ(bar->EnableByCommand("cmd_a", true), -1);
	std::thread late([&] { queued = bar->SetImageByCommand("cmd_a", "x.png"); });
	late.join();
	EXPECT_EQ(queued, -1);
}

// An application that takes every command.
class QuietApp : public eApp {
public:
	int32_t Startup() override { return 0; }
	int32_t Startup_CommandLine(zRecord*) override { return 0; }
	const char* GUIVariantName() override { return nullptr; }
};

zRecord* bar_menu_item(const char* title, const char* command)
{
	auto* item = new zRecord();
	item->SetCString(kTovarTitle, title);
	item->SetCString(kRukCommand, command);
	return item;
}

TEST(eWindow_qtBars, TheMenuBarAndTheWindowBarSitAboveTheContentWhichKeepsItsSize)
{
	// The maker is installed before the window creates its menu bar, so that Menu_Create has a Qt
	// menu bar to build.
	eOSMenuBar::SetMaker(eOSMenuBar_qt::Make);
	QuietApp app;
	auto manager = std::make_unique<eWindowManager_qt>(&app, app.Purse());
	zRecord menuBar;
	auto* file = new zRecord();
	file->SetCString(kTovarTitle, "File");
	file->AddChild(bar_menu_item("Open", "cmd_open"));
	menuBar.AddChild(file);
	zRecord element;
	auto* window = dynamic_cast<eWindow_qt*>(manager->NewWindow(element, menuBar, 0));
	ASSERT_NE(window, nullptr);
	zRect frame(100, 100, 499, 399);
	window->ResizeWindow(frame);
	// Taken before either bar exists; adding the bars must make the window grow rather than take
	// room from the content.
	const zRect before = window->ContentRect();

	eSash* sash = eSash::Factory(app.Purse(), manager->SashData(), manager->SashData()->AddSash(), zRecord());
	zRecord root;
	root.SetInt32(kRukMinWidth, 200);
	root.SetInt32(kRukMinHeight, 100);
	sash->CreateHierarchy(new eView(app.Purse(), root));
	window->InstallSash(sash);
	window->Menu_Create();
	zRecord description;
	window_bar_sample(description);
	ASSERT_EQ(window->AttachWindowBar(description), 0);
	window->Show(true);
	QCoreApplication::processEvents();

	auto* main = qobject_cast<QMainWindow*>(window->Widget());
	ASSERT_NE(main, nullptr);
	QMenuBar* menus = main->menuBar();
	QToolBar* tools = window->WindowBar()->ToolBar();
	QWidget* content = window->Content();
	ASSERT_TRUE(menus->isVisible());
	ASSERT_TRUE(tools->isVisible());
	EXPECT_GT(menus->height(), 0);
	// QRect's bottom() is top + height - 1, the last row inside, so a bottom no greater than the
	// next top means the two do not overlap.
	EXPECT_LE(menus->geometry().bottom(), tools->geometry().top());
	EXPECT_LE(tools->geometry().bottom(), content->geometry().top());
	const zRect after = window->ContentRect();
	EXPECT_EQ(after.Width(), before.Width());
	EXPECT_EQ(after.Height(), before.Height());
	// ContentRect is in screen coordinates: the main window's client top plus the content's offset
	// below the two bars.
	EXPECT_EQ(after.top, main->geometry().top() + content->geometry().top());

	// The glasses reach the bar through the sash.
	xRef<eWindowBar_XI> bar(sash->WindowBarXI());
	ASSERT_TRUE(bar);
	// Called on the GUI thread, the selection applies at once, so the next check needs no event
	// processing.
	bar->SelectByCommand("cmd_a");
	EXPECT_TRUE(window->WindowBar()->ActionForCommand("cmd_a")->isChecked());
	manager->CloseWindow(window);
	manager.reset();
	// Deferred deletions wait for an event loop, and none runs after this point, so they are
	// delivered by hand while app still exists.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
