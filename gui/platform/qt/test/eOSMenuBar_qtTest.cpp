/*
 * Checks how menu records become Qt menus and how a chosen item or a hot key travels back as a
 * command. The first tests work on a bar or a menu built straight from records: titles, numbering,
 * separators, hot keys, language, and whether a changed record is applied in place or builds the
 * actions anew. The later ones put the same bar in a managed window and follow commands to the
 * application, close requests to the manager, and rebuilds through the glass. The last runs a
 * separate probe program on a virtual X display.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QTest>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>

#include "eApp.h"
#include "eCmd16ID.h"
#include "eGlass.h"
#include "eOSMenuBar_qt.h"
#include "eOSMenu_qt.h"
#include "ePatois.h"
#include "eQtTestKit.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eView.h"
#include "eWindowManager_qt.h"
#include "eWindow_qt.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

constexpr zVarID kTitle = 'titl';

zRecord* item(const char* title, const char* command)
{
	auto* record = new zRecord();
	record->SetCString(kTitle, title);
	record->SetCString(kRukCommand, command);
	return record;
}

// A bar of two menus: "&File" (ID 11) with Open, Close and a second Open,
// and Edit (ID 12) with Copy and a sub-menu (ID 13) holding Deep.
void sample_bar(zRecord& bar)
{
	auto* file = new zRecord();
	file->SetCString(kTitle, "&File");
	file->SetInt32(kRukMenuId, 11);
	file->AddChild(item("O&pen", "cmd_open"));
	file->AddChild(item("menu_untranslated_close", "cmd_close"));
	// Shares its command with the first item, so the tests can tell which of the two receives the
	// hot key.
	file->AddChild(item("Open again", "cmd_open"));
	bar.AddChild(file);
	auto* edit = new zRecord();
	edit->SetCString(kTitle, "Edit");
	edit->SetInt32(kRukMenuId, 12);
	edit->AddChild(item("Copy", "cmd_copy"));
	auto* more = item("More", "");
	more->SetInt32(kRukMenuId, 13);
	more->AddChild(item("Deep", "cmd_deep"));
	edit->AddChild(more);
	bar.AddChild(edit);
}

// The "linux" field holds the key as text, for example "a-k", which AssignKeymap turns into
// Control+K.
zRecord* key_entry(const char* command, const char* hotkey)
{
	auto* entry = new zRecord();
	entry->SetCString(kRukCommand, command);
	entry->SetCString("linux", hotkey);
	return entry;
}

// Looks the action up on each call, because a rebuild may free the actions seen before. The index
// must exist, since QList::at has no answer for one out of range.
QAction* action_at(eOSMenu_qt* menu, int index)
{
	return menu->Menu()->actions().at(index);
}

class eOSMenuBar_qtFixture : public ::testing::Test {
protected:
	// One test calls this again by hand to start each case from a new bar; the assignments then
	// free the previous record and bar, while fCommands and fWindow carry on.
	void SetUp() override
	{
		fDescription = std::make_unique<zRecord>();
		sample_bar(*fDescription);
		fBar = std::make_unique<eOSMenuBar_qt>(&fWindow);
		fBar->Build(*fDescription, &fCommands);
	}

	// Members are destroyed from the last to the first, so the bar goes before the record, the
	// command table and the window it was built with.
	QWidget fWindow;
	eCmd16ID fCommands;
	std::unique_ptr<zRecord> fDescription;
	std::unique_ptr<eOSMenuBar_qt> fBar;
};

TEST_F(eOSMenuBar_qtFixture, TitlesLoseTheirAmpersandsAndUntranslatedKeysShowThemselves)
{
	ASSERT_EQ(fBar->MenuCount(), 2);
	const QList<QAction*> menus = fBar->Bar()->actions();
	ASSERT_EQ(menus.size(), 2);
	EXPECT_EQ(menus[0]->text(), "File");
	EXPECT_EQ(menus[0]->data().toInt(), 11);
	EXPECT_EQ(action_at(fBar->Menu(0), 0)->text(), "Open");
	EXPECT_EQ(action_at(fBar->Menu(0), 1)->text(), "menu_untranslated_close");
	// An action carries its command twice: the whole string as its data, and the number that
	// eCmd16ID gives it as a property.
	EXPECT_EQ(action_at(fBar->Menu(0), 0)->data().toByteArray(), "cmd_open");
	EXPECT_EQ(action_at(fBar->Menu(0), 0)->property(eOSMenu_qt::kCommandProperty).toInt(), fCommands.ID("cmd_open"));
	QMenu* sub = action_at(fBar->Menu(1), 1)->menu();
	ASSERT_NE(sub, nullptr);
	EXPECT_EQ(sub->actions().at(0)->text(), "Deep");
	// The search by ID also reaches menus nested inside others; 13 is the sub-menu under Edit.
	EXPECT_EQ(fBar->FindByMenuID(13)->Menu(), sub);
}

TEST_F(eOSMenuBar_qtFixture, OnlyAChangeOfShapeBuildsTheMenuAgain)
{
	struct Case {
		const char* name;
		void (*change)(zRecord& menu);
		bool rebuilt;
	};
	// The first four cases alter how an item looks and are applied to the existing action. The
	// other four alter the number of items, a command or the children, which needs new actions.
	// The lambdas capture nothing, so they convert to the plain function pointer in Case.
	const Case cases[] = {
		{"title", [](zRecord& m) { m.Child(0)->SetCString(kTitle, "Renamed"); }, false},
		{"check", [](zRecord& m) { m.Child(0)->SetBool(kRukChecked, true); }, false},
		{"dim", [](zRecord& m) { m.Child(0)->SetBool(kRukDimmed, true); }, false},
		{"bold", [](zRecord& m) { m.Child(0)->SetCString('FSty', "b"); }, false},
		{"added item", [](zRecord& m) { m.AddChild(item("New", "cmd_new")); }, true},
		{"removed item", [](zRecord& m) { delete m.RemoveChild(2); }, true},
		{"command", [](zRecord& m) { m.Child(0)->SetCString(kRukCommand, "cmd_other"); }, true},
		{"children", [](zRecord& m) { m.Child(0)->AddChild(item("Inner", "cmd_inner")); }, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		zRecord keymap;
		// Assigned before the rebuild, so the shortcut check at the end of the pass shows that the
		// hot key was carried over to the new actions.
		keymap.AddChild(key_entry("cmd_close", "a-k"));
		zRecord nonMenu;
		fBar->AssignKeymap(keymap, nonMenu);
		QMenu* menu = fBar->Menu(0)->Menu();
		// A rebuilt item is a new action: the mark set on the old one is
		// gone. (Its address says nothing: a new action may take the place
		// of the one just freed.)
		action_at(fBar->Menu(0), 0)->setProperty("eOriginalItem", true);
		// The change goes into a copy, so fDescription stays as the bar was built from it.
		zRecord changed;
		changed.Copy(*fDescription->Child(0), true, true);
		c.change(changed);
		fBar->RebuildMenu(changed, 11, &fCommands);
		EXPECT_EQ(fBar->Menu(0)->Menu(), menu);  // the bar keeps its menu either way
		EXPECT_EQ(!action_at(fBar->Menu(0), 0)->property("eOriginalItem").isValid(), c.rebuilt);
		// No case removes or reorders items 0 and 1, so these checks apply whether the actions
		// were kept or replaced.
		QAction* now = action_at(fBar->Menu(0), 0);
		EXPECT_EQ(now->text(), eOSMenu_qt::DisplayTitle(changed.Child(0)->AsCString(kTitle, "")));
		EXPECT_EQ(now->isChecked(), changed.Child(0)->AsBool(kRukChecked, false));
		EXPECT_EQ(now->isEnabled(), !changed.Child(0)->AsBool(kRukDimmed, false));
		EXPECT_EQ(now->font().bold(), c.name == std::string("bold"));
		// The hot key survives a full rebuild.
		EXPECT_EQ(action_at(fBar->Menu(0), 1)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));
	}
}

TEST_F(eOSMenuBar_qtFixture, HotKeysGoToTheFirstItemAndTheRestToTheNonMenuRecord)
{
	zRecord keymap;
	keymap.AddChild(key_entry("cmd_open", "a-o"));
	keymap.AddChild(key_entry("cmd_deep", "co-F5"));
	keymap.AddChild(key_entry("cmd_nowhere", "as-n"));
	keymap.AddChild(key_entry("cmd_copy", "not a key"));
	zRecord nonMenu;
	// Two entries set no shortcut, but for different reasons: cmd_nowhere has a readable key and
	// no item, so it moves to nonMenu, whereas cmd_copy has an item and an unreadable key, so it
	// is dropped. That is why nonMenu ends up with a single child.
	fBar->AssignKeymap(keymap, nonMenu);
	EXPECT_EQ(action_at(fBar->Menu(0), 0)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
	EXPECT_EQ(action_at(fBar->Menu(0), 0)->shortcutContext(), Qt::WindowShortcut);
	// The third item has the command cmd_open as well, but the first one already took the key.
	EXPECT_TRUE(action_at(fBar->Menu(0), 2)->shortcut().isEmpty());
	EXPECT_EQ(fBar->FindByMenuID(13)->Menu()->actions().at(0)->shortcut(),
		QKeySequence(Qt::META | Qt::ALT | Qt::Key_F5));
	EXPECT_TRUE(action_at(fBar->Menu(1), 0)->shortcut().isEmpty());
	ASSERT_EQ(nonMenu.ChildCount(), 1);
	EXPECT_STREQ(nonMenu.Child(0)->AsCString(kRukCommand, ""), "cmd_nowhere");
}

TEST_F(eOSMenuBar_qtFixture, CommandWAloneClosesAndCommandShiftWDoesNot)
{
	// A number of 0 stands for the item's ordinary number from eCmd16ID. The cases share one bar,
	// so "as-w" coming after "a-m" also shows that a new keymap takes the special number 'mini'
	// away again.
	const struct {
		const char* hotkey;
		int32_t number;
	} cases[] = {
		{"a-w", int32_t('clos')},
		{"a-m", int32_t('mini')},
		{"as-w", 0},
		{"c-w", 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.hotkey);
		zRecord keymap;
		keymap.AddChild(key_entry("cmd_close", c.hotkey));
		zRecord nonMenu;
		fBar->AssignKeymap(keymap, nonMenu);
		const int32_t number = action_at(fBar->Menu(0), 1)->property(eOSMenu_qt::kCommandProperty).toInt();
		EXPECT_EQ(number, c.number != 0 ? c.number : fCommands.ID("cmd_close"));
	}
}

TEST_F(eOSMenuBar_qtFixture, SubMenuItemsKeepTheirTitlesUntilBuiltAgain)
{
	ePatois* patois = ePatois::Default();
	patois->LoadLanguage("fr");
	zRecord language;
	for (const auto& [key, text] : {std::pair{"Copy", "Copier"}, std::pair{"Deep", "Profond"}}) {
		auto* entry = new zRecord(key);
		entry->SetCString("s", text);
		language.AddChild(entry);
	}
	patois->Load(language);
	// Switching gives the items of each top menu their new titles in place but leaves the
	// sub-menu's own items alone, so "Deep" stays for now.
	fBar->SwitchLanguage(&fCommands);
	EXPECT_EQ(action_at(fBar->Menu(1), 0)->text(), "Copier");
	EXPECT_EQ(fBar->FindByMenuID(13)->Menu()->actions().at(0)->text(), "Deep");
	zRecord added;
	added.Copy(*fDescription->Child(1), true, true);
	// One more item changes the shape of the menu, which forces a full build; that reads the
	// titles afresh, and "Deep" turns into "Profond".
	added.AddChild(item("Paste", "cmd_paste"));
	fBar->RebuildMenu(added, 12, &fCommands);
	EXPECT_EQ(fBar->FindByMenuID(13)->Menu()->actions().at(0)->text(), "Profond");
	// The default ePatois is shared by the whole process, so later tests would see French titles
	// without this.
	patois->LoadLanguage("en");
}

TEST(eOSMenu_qt, ThePopUpCommandComesWholeFromTheChosenItemOfASubMenu)
{
	// At a hundred characters, a command cut short on the way would fail the comparison below.
	const std::string longCommand(100, 'x');
	zRecord description;
	description.AddChild(item("Plain", "cmd_plain"));
	auto* more = item("More", "");
	more->AddChild(item("Long", longCommand.c_str()));
	description.AddChild(more);
	eOSMenu_qt menu(nullptr, nullptr);
	eCmd16ID commands;
	ASSERT_EQ(menu.FromRecord(description, &commands, eOSMenu_qt::kNumbered, 0), 0);
	QAction* deep = menu.Menu()->actions().at(1)->menu()->actions().at(0);
	zString command;
	ASSERT_EQ(menu.FindCommandForPopupResult(deep, command), 0);
	EXPECT_EQ(std::string(command.String()), longCommand);
	// An action that does not belong to the menu has no command to give, and the answer is -1.
	QAction stranger(nullptr);
	EXPECT_EQ(menu.FindCommandForPopupResult(&stranger, command), -1);
}

TEST(eOSMenu_qt, ItemsWithoutACommandAreNumberedFromTheBase)
{
	zRecord description;
	description.AddChild(item("One", ""));
	auto* more = item("Two", "");
	more->AddChild(item("Inner", ""));
	description.AddChild(more);
	eOSMenu_qt menu(nullptr, nullptr);
	// No item has a command, so the command table can be null. Numbers count up from the base:
	// 0x10 gives 0x11 and 0x12.
	ASSERT_EQ(menu.FromRecord(description, nullptr, eOSMenu_qt::kNumbered, 0x10), 0);
	const QList<QAction*> actions = menu.Menu()->actions();
	EXPECT_EQ(actions.at(0)->property(eOSMenu_qt::kCommandProperty).toInt(), 0x11);
	EXPECT_EQ(actions.at(1)->property(eOSMenu_qt::kCommandProperty).toInt(), 0x12);
	// A sub-menu uses its parent's number shifted left by 8 bits as its base, so the first item
	// under 0x12 is 0x1201.
	EXPECT_EQ(actions.at(1)->menu()->actions().at(0)->property(eOSMenu_qt::kCommandProperty).toInt(), (0x12 << 8) | 1);
}

TEST(eOSMenu_qt, OnlyDashesAloneMakeASeparator)
{
	// Dashes around a word do not count, nor does an empty or null title: there must be at least
	// one dash and nothing else.
	const struct {
		const char* title;
		bool separator;
	} kCases[] = {
		{"---", true}, {"-", true}, {"", false}, {nullptr, false}, {"--x", false}, {"-- SMOOTH --", false},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.title != nullptr ? c.title : "null");
		EXPECT_EQ(eOSMenu_qt::IsSeparator(c.title), c.separator);
	}
}

// Open, a separator, Close, another separator: the separators are lines in
// their items' places, so the hot key of Close lands on Close, and a
// separator that becomes an item (or the other way) builds the menu again.
TEST(eOSMenu_qt, DashesShowAsASeparatorLineInTheItemsPlace)
{
	zRecord description;
	description.AddChild(item("Open", "cmd_open"));
	description.AddChild(item("---", ""));
	description.AddChild(item("Close", "cmd_close"));
	description.AddChild(item("-", ""));
	eOSMenu_qt menu(nullptr, nullptr);
	eCmd16ID commands;
	ASSERT_EQ(menu.FromRecord(description, &commands, 0, 0), 0);
	const QList<QAction*> actions = menu.Menu()->actions();
	ASSERT_EQ(actions.size(), 4);
	EXPECT_FALSE(actions.at(0)->isSeparator());
	EXPECT_TRUE(actions.at(1)->isSeparator());
	EXPECT_EQ(actions.at(2)->text(), "Close");
	EXPECT_TRUE(actions.at(3)->isSeparator());
	// The 4 is the modifier bit for Control, and the key arrives in lower case. The actions
	// fetched above are still valid here, since nothing has rebuilt the menu yet.
	ASSERT_EQ(menu.Hotkey_Add("cmd_close", 'k', 4), 0);
	EXPECT_EQ(actions.at(2)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_K));
	menu.SwitchLanguage();
	// A change of language must not bring the dashes back as text on the line.
	EXPECT_TRUE(menu.Menu()->actions().at(1)->text().isEmpty());

	zRecord renamed;
	renamed.Copy(description, true, true);
	renamed.Child(0)->SetCString(kTitle, "Open Again");
	// Rebuild answers 0 when it could update the actions in place and -1 when the record no longer
	// has the same shape.
	EXPECT_EQ(menu.Rebuild(renamed), 0);
	EXPECT_TRUE(menu.Menu()->actions().at(1)->isSeparator());
	zRecord lined;
	lined.Copy(description, true, true);
	lined.Child(1)->SetCString(kTitle, "Middle");
	EXPECT_EQ(menu.Rebuild(lined), -1);
	// With the first separator restored, the remaining difference is Close turned into a line, so
	// this tests the opposite direction.
	lined.Child(1)->SetCString(kTitle, "---");
	lined.Child(2)->SetCString(kTitle, "---");
	EXPECT_EQ(menu.Rebuild(lined), -1);
}

// An application that logs the commands that reach it.
class CommandApp : public eApp {
public:
	int32_t Startup() override { return 0; }
	int32_t Startup_CommandLine(zRecord*) override { return 0; }
	const char* GUIVariantName() override { return nullptr; }
	bool HandleCommand(const char* command) override
	{
		fCommands.push_back(command);
		return true;
	}
	std::vector<std::string> fCommands;
};

// A window manager that logs the windows asked to close.
class ClosingManager : public eWindowManager_qt {
public:
	using eWindowManager_qt::eWindowManager_qt;
	// Does not call the base class, so the window stays open and the test can still ask for its
	// ID.
	void AttemptCloseWindow(int32_t windowID) override { fClosed.push_back(windowID); }
	std::vector<int32_t> fClosed;
};

// A window of the Qt window manager with the sample bar and a keymap.
class eOSMenuBar_qtWindowFixture : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Another test may have put its own maker in place.
		eOSMenuBar::SetMaker(eOSMenuBar_qt::Make);
		fManager = std::make_unique<ClosingManager>(&fApp, fApp.Purse());
		zRecord bar;
		sample_bar(bar);
		// Gives Copy a command of 4 + 96 = 100 characters, to show that the full string reaches
		// the application.
		bar.Child(1)->Child(0)->SetCString(kRukCommand, fLongCommand.c_str());
		zRecord element;
		fWindow = dynamic_cast<eWindow_qt*>(fManager->NewWindow(element, bar, 0));
		ASSERT_NE(fWindow, nullptr);
		fWindow->Menu_Create();
		zRecord keymap;
		keymap.AddChild(key_entry("cmd_close", "a-w"));
		fWindow->Keymap_Set(keymap);
		fBar = fWindow->Widget()->findChild<QMenuBar*>();
		ASSERT_NE(fBar, nullptr);
	}
	void TearDown() override
	{
		// The manager was given fApp and its purse, so it goes while both still exist. Objects it
		// left to deleteLater are then freed by hand, as no event loop follows.
		fManager.reset();
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	}

	const std::string fLongCommand = "cmd_" + std::string(96, 'l');
	CommandApp fApp;
	std::unique_ptr<ClosingManager> fManager;
	eWindow_qt* fWindow = nullptr;
	QMenuBar* fBar = nullptr;
};

}  // namespace

TEST_F(eOSMenuBar_qtWindowFixture, AChosenItemRunsItsWholeCommandInTheWindow)
{
	fWindow->Show(true);
	EXPECT_TRUE(fBar->isVisible());
	ASSERT_EQ(fBar->actions().size(), 2);
	EXPECT_EQ(fBar->actions().at(0)->text(), "File");
	// trigger acts as a click without opening the menu. The command is awaited by processing
	// events, so the test does not assume that it has arrived when trigger returns.
	fBar->actions().at(1)->menu()->actions().at(0)->trigger();
	ASSERT_TRUE(eProcessEventsUntil([this] { return !fApp.fCommands.empty(); }));
	EXPECT_EQ(fApp.fCommands, std::vector<std::string>{fLongCommand});
}

TEST_F(eOSMenuBar_qtWindowFixture, CommandWAsksToCloseTheWindow)
{
	fWindow->Show(true);
	fWindow->Widget()->activateWindow();
	// The shortcut has window context, so Qt honours it only while its window is active; without
	// this wait the key could come too early.
	ASSERT_TRUE(QTest::qWaitForWindowActive(fWindow->Widget()));
	QTest::keyClick(fWindow->Widget(), Qt::Key_W, Qt::ControlModifier);
	EXPECT_TRUE(eProcessEventsUntil([this] { return !fManager->fClosed.empty(); }));
	EXPECT_EQ(fManager->fClosed, std::vector<int32_t>{fWindow->WindowID()});
	// The key is bound to cmd_close, but as Control+W it carries the number 'clos', so the manager
	// is asked to close and the application sees no command.
	EXPECT_TRUE(fApp.fCommands.empty());
}


namespace {

// A glass that dims the item of its command each time its menu is rebuilt.
class DimmingGlass : public eGlass {
public:
	DimmingGlass(ePurse& purse, const std::string& command) : eGlass(purse), fCommand(command) {}
	void InstallHandlers() override {}
	void Menu_RebuildItem(zRecord& menu, const char*, const char* command) override
	{
		// The null test comes first because comparing a std::string with a null pointer is
		// undefined. Dimming changes the record, and the rebuild then carries it over to the
		// action.
		if (command != nullptr && command == fCommand) {
			menu.SetBool(kRukDimmed, true);
			fAsked++;
		}
	}
	const std::string fCommand;
	int fAsked = 0;
};

}  // namespace

TEST_F(eOSMenuBar_qtWindowFixture, AMenuAboutToShowIsRebuiltThroughTheWindowsSashAndGlasses)
{
	auto* sash = new eSash(fApp.Purse(), fManager->SashData(), fManager->SashData()->AddSash());
	sash->CreateHierarchy(new eView(fApp.Purse()));
	fWindow->InstallSash(sash);
	auto* glass = new DimmingGlass(fApp.Purse(), fLongCommand);
	fWindow->EmbedGlass(glass);
	// Fetches the action anew each time, so the checks look at what the menu holds after a rebuild
	// and not at an older pointer.
	const auto copy = [this] { return fBar->actions().at(1)->menu()->actions().at(0); };
	ASSERT_TRUE(copy()->isEnabled());

	// Raising the signal by hand starts the rebuild without opening the menu, which would need a
	// pop-up and someone to close it.
	emit fBar->actions().at(0)->menu()->aboutToShow();
	EXPECT_EQ(glass->fAsked, 0) << "only the menu about to show is rebuilt";
	emit fBar->actions().at(1)->menu()->aboutToShow();
	EXPECT_EQ(glass->fAsked, 1);
	EXPECT_FALSE(copy()->isEnabled());
	EXPECT_EQ(copy()->text(), "Copy") << "rebuilt in place";
}

// On a real display the user's Ctrl+Q reaches the application as the
// keymap's quit command (the probe presses it with xdotool).
TEST(eOSMenuBar_qtOnXvfb, CtrlQRunsTheKeymapsQuit)
{
	// Fails early with the name of the missing tool; otherwise the run below would just give a
	// non-zero status with no hint of the cause.
	for (const char* tool : {"xvfb-run", "Xvfb", "xdotool"}) {
		if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0)
			FAIL() << tool << " is not installed (scripts/deps installs it)";
	}
	// The probe is a program of its own because Qt picks its platform plugin when the application
	// object is made, so this process cannot change to xcb. The -a option makes xvfb-run look for
	// a free server number. The probe's exit status comes back through the shell, and 0 is the
	// pass.
	const std::string run = std::string("xvfb-run -a -s '-screen 0 640x480x24 -nolisten tcp' ") +
		"env QT_QPA_PLATFORM=xcb " + zTestPath("RUK_QT_KEY_PROBE");
	EXPECT_EQ(std::system(run.c_str()), 0);
}
