/*
 * Drives the popup view against real Qt widgets: as a push button with a menu, as a combo box, and
 * through a data glass that fills and reads it. Menus are trees of records; results are read back
 * from the popup's own fields, from the native widget and, for recorded views, from the list of
 * writes they keep. PopUp, or a click on a filled popup, returns only once the menu has closed, so
 * the keys that close it must be armed beforehand with when_menu_opens. Item indexes count from 0
 * and include separators and dimmed items.
 */
#include "ewPopup.h"

#include <QApplication>
#include <QComboBox>
#include <QStandardItemModel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "clTovar.h"
#include "eRukVocabulary.h"
#include "eSashTestKit.h"
#include "ewKinds.h"
#include "ewTestWindow.h"
#include "xRef.h"

namespace {

// Builds one menu record for the caller to hand to AddChild. A null command or sub-command leaves
// that field out altogether, which is how the tests tell an item without a command from one with
// an empty command.
zRecord* item(const char* title, const char* command, const char* subCommand = nullptr, bool dimmed = false)
{
	auto* r = new zRecord();
	r->SetCString(kTovarTitle, title);
	if (command != nullptr)
		r->SetCString(kRukCommand, command);
	if (subCommand != nullptr)
		r->SetCString(kRukSubCommand, subCommand);
	if (dimmed)
		r->SetBool(kRukDimmed, true);
	return r;
}

// Small, Large (a sub-command only), a separator, a dimmed item, Huge.
void sizes_menu(zRecord& menu)
{
	menu.AddChild(item("Small", "cmd_small"));
	menu.AddChild(item("Large", nullptr, "large"));
	menu.AddChild(item("---", nullptr));
	menu.AddChild(item("Dim", "cmd_dim", nullptr, true));
	menu.AddChild(item("Huge", "cmd_huge", "huge"));
}

// Once the popup's menu is open: runs the work, then types the keys into it.
void when_menu_opens(std::function<void()> work, std::vector<Qt::Key> keys)
{
	// The menu runs its own event loop inside PopUp, so the test's next line can't type into it. A
	// timer still fires in that loop, and it polls because the menu may not be up at the first
	// tick.
	auto* timer = new QTimer();
	QObject::connect(timer, &QTimer::timeout, timer, [timer, work, keys] {
		QWidget* menu = QApplication::activePopupWidget();
		if (menu == nullptr)
			return;
		// Stopped before the work and the keys, since those can process events and a second tick
		// would type the keys again. The timer is running its own slot here, so it is deleted
		// later rather than at once.
		timer->stop();
		timer->deleteLater();
		if (work)
			work();
		// An open submenu takes the keys from there on.
		for (Qt::Key key : keys)
			QTest::keyClick(QApplication::activePopupWidget() != nullptr ? QApplication::activePopupWidget() : menu, key);
	});
	timer->start(5);
}

const char* kOnePopup = "<ePopup name=\"popup\" command=\"cmd_popup\"/>";

using ewPopups = ewWindow;

TEST_F(ewPopups, PopUpSelectsStoresTheSubCommandAndSendsTheCommand)
{
	Build(kOnePopup);
	auto* popup = Find<ewRecorded<ewPopup>>("popup");
	ASSERT_NE(popup, nullptr);
	EXPECT_FALSE(popup->HasMenu());
	// With no menu filled in, PopUp returns -1 straight away; no keys are armed here to close one.
	EXPECT_EQ(popup->PopUp(), -1);
	zRecord menu;
	sizes_menu(menu);
	popup->FillFromMenu(menu);
	EXPECT_TRUE(popup->HasMenu());
	EXPECT_EQ(WidgetOf<QPushButton>("popup")->text(), QString("Small"));

	// A choice returns 0 and a dismissal 1. From item 0, one Down reaches Large at index 1; a
	// second skips the separator at 2 and the dimmed item at 3 and lands on Huge at 4. Large has
	// no command, so the popup's own cmd_popup is sent in its place.
	const struct {
		const char* name;
		std::vector<Qt::Key> keys;
		int32_t result;
		int32_t selected;
		const char* subCommand;  // null: not written
		const char* command;     // null: none sent
	} kCases[] = {
		{"the current item", {Qt::Key_Return}, 0, 0, nullptr, "cmd_small"},
		{"a sub-command only", {Qt::Key_Down, Qt::Key_Return}, 0, 1, "large", "cmd_popup"},
		{"past a separator and a dimmed item", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, 0, 4, "huge",
			"cmd_huge"},
		{"dismissed", {Qt::Key_Escape}, 1, 0, nullptr, nullptr},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		// Each row starts from Small with an empty write list. The stored sub-command isn't reset,
		// so a row that expects none checks the number of writes, not the value left by an earlier
		// row.
		popup->SetInt32(kRukSelected, 0, kNotifyNever);
		popup->writes.clear();
		std::vector<std::string> commands;
		when_menu_opens(nullptr, c.keys);
		EXPECT_EQ(popup->PopUp(), c.result);
		EXPECT_EQ(popup->AsInt32(kRukSelected, -1), c.selected);
		for (const auto& w : popup->writes)
			if (w.id == kRukCommand)
				commands.push_back(w.value);
		if (c.command != nullptr) {
			ASSERT_FALSE(commands.empty());
			// The first command write is the one sent; the popup's own command is written back
			// after it, so the last entry would be cmd_popup in each row with a choice.
			EXPECT_EQ(commands.front(), c.command);
		} else {
			EXPECT_TRUE(commands.empty());
		}
		EXPECT_EQ(popup->Count(kRukSubCommand), c.subCommand != nullptr ? 1 : 0);
		if (c.subCommand != nullptr) {
			EXPECT_STREQ(popup->AsCString(kRukSubCommand, ""), c.subCommand);
		}
		// The view keeps its own command.
		EXPECT_STREQ(popup->AsCString(kRukCommand, ""), "cmd_popup");
	}
	// The last row was dismissed after the selection went back to 0, so the button reads Small
	// again.
	EXPECT_EQ(WidgetOf<QPushButton>("popup")->text(), QString("Small"));
}

// A screen item with two children after a plain item: a child chosen in
// the submenu selects its top-level item and acts as the child.
TEST_F(ewPopups, AChildChosenInASubmenuActsAsItselfAndSelectsItsItem)
{
	Build(kOnePopup);
	auto* popup = Find<ewRecorded<ewPopup>>("popup");
	zRecord menu;
	menu.AddChild(item("New", nullptr, "new"));
	zRecord* screen = item("Screen", nullptr);
	screen->AddChild(item("Full", nullptr, "full"));
	screen->AddChild(item("Region", nullptr, "region"));
	menu.AddChild(screen);
	popup->FillFromMenu(menu);
	popup->SetInt32(kRukSelected, 0, kNotifyNever);
	popup->writes.clear();
	// Down moves from New to Screen, Right opens its submenu on Full, Down goes to Region and
	// Return takes it. The helper looks up the active popup for each key, so the later keys reach
	// the submenu.
	when_menu_opens(nullptr, {Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Return});
	EXPECT_EQ(popup->PopUp(), 0);
	// The index is that of Screen in the top-level menu, not Region's place in the submenu, while
	// the sub-command comes from Region.
	EXPECT_EQ(popup->AsInt32(kRukSelected, -1), 1);
	EXPECT_STREQ(popup->AsCString(kRukSubCommand, ""), "region");
	std::vector<std::string> commands;
	for (const auto& w : popup->writes)
		if (w.id == kRukCommand)
			commands.push_back(w.value);
	ASSERT_FALSE(commands.empty());
	// Neither Region nor Screen has a command, so the popup's own is sent.
	EXPECT_EQ(commands.front(), "cmd_popup");
}

// A click counts, and pops up only a menu with items.
TEST_F(ewPopups, AClickCountsAndPopsUpAMenuWithItems)
{
	Build(kOnePopup);
	auto* popup = Find<ewRecorded<ewPopup>>("popup");
	auto* button = WidgetOf<QPushButton>("popup");
	ASSERT_NE(button, nullptr);
	// No keys are armed for this click or the next, so a menu opening by mistake would hold the
	// test here.
	button->click();
	EXPECT_EQ(popup->AsInt32(kRukClicks, 0), 1);
	popup->FillFromMenu(zRecord());
	button->click();
	EXPECT_EQ(popup->AsInt32(kRukClicks, 0), 2);
	zRecord menu;
	sizes_menu(menu);
	popup->FillFromMenu(menu);
	popup->SetInt32(kRukSelected, 0, kNotifyNever);
	when_menu_opens(nullptr, {Qt::Key_Down, Qt::Key_Return});
	button->click();
	EXPECT_EQ(popup->AsInt32(kRukClicks, 0), 3);
	EXPECT_STREQ(popup->AsCString(kRukSubCommand, ""), "large");
}

// Popups of a set the window keeps one of on: the button shows 'valu' as
// pressed; a click alone changes nothing, a choice turns the popup on. A
// popup without 'valu' gets none.
TEST_F(ewPopups, APopupWithAValueShowsItAndAChoiceTurnsItOn)
{
	Build("<eFlow name=\"column\" direction=\"v\"><ePopup name=\"set\" command=\"cmd_set\"/>"
		  "<ePopup name=\"plain\" command=\"cmd_plain\"/></eFlow>");
	auto* set = Find<ewRecorded<ewPopup>>("set");
	auto* plain = Find<ewRecorded<ewPopup>>("plain");
	ASSERT_NE(set, nullptr);
	ASSERT_NE(plain, nullptr);
	zRecord menu;
	sizes_menu(menu);
	set->FillFromMenu(menu);
	plain->FillFromMenu(menu);
	// Writing the value, even as false, is what makes the button checkable; the plain popup never
	// gets one and stays an ordinary button.
	set->SetBool(kRukValue, false, kNotifyNever);
	auto* button = WidgetOf<QPushButton>("set");
	EXPECT_TRUE(button->isCheckable());
	EXPECT_FALSE(button->isChecked());

	set->writes.clear();
	when_menu_opens(nullptr, {Qt::Key_Escape});
	// Qt toggles a checkable button on a click by itself, so the popup has to bring the button
	// back to the stored value when the menu is dismissed.
	QTest::mouseClick(button, Qt::LeftButton);
	// The fallback is the opposite of the expected value, so a missing field would fail the check
	// as well.
	EXPECT_FALSE(set->AsBool(kRukValue, true));
	EXPECT_FALSE(button->isChecked()) << "a click without a choice leaves the popup off";
	EXPECT_EQ(set->Count(kRukValue), 0);

	when_menu_opens(nullptr, {Qt::Key_Down, Qt::Key_Return});
	QTest::mouseClick(button, Qt::LeftButton);
	EXPECT_EQ(set->AsInt32(kRukSelected, -1), 1);
	EXPECT_TRUE(set->AsBool(kRukValue, false));
	EXPECT_EQ(set->Count(kRukValue), 1);
	EXPECT_TRUE(button->isChecked());
	set->SetBool(kRukValue, false, kNotifyNever);
	EXPECT_FALSE(button->isChecked());

	when_menu_opens(nullptr, {Qt::Key_Return});
	QTest::mouseClick(WidgetOf<QPushButton>("plain"), Qt::LeftButton);
	// Two writes: the chosen item's command, then the popup's own put back.
	EXPECT_EQ(plain->Count(kRukCommand), 2);
	EXPECT_FALSE(plain->ExistsID(kRukValue));
	EXPECT_FALSE(WidgetOf<QPushButton>("plain")->isCheckable());
}

TEST_F(ewPopups, AMenuReplacedWhileOpenStaysAliveUntilTheChoice)
{
	Build(kOnePopup);
	auto* popup = Find<ewRecorded<ewPopup>>("popup");
	zRecord first;
	sizes_menu(first);
	popup->FillFromMenu(first);
	zRecord second;
	second.AddChild(item("Only", "cmd_only"));
	// The replacement runs inside the open menu's loop, before the keys. Down and Return then act
	// on the five-item menu still on screen, which gives Large at index 1.
	when_menu_opens([&] { popup->FillFromMenu(second); }, {Qt::Key_Down, Qt::Key_Return});
	EXPECT_EQ(popup->PopUp(), 0);
	// The choice is the open menu's item; the new menu holds from now on.
	EXPECT_EQ(popup->AsInt32(kRukSelected, -1), 1);
	EXPECT_STREQ(popup->AsCString(kRukSubCommand, ""), "large");
	// Index 1 lies past the end of the new one-item menu, so no item is current until the
	// selection is set to 0.
	EXPECT_EQ(popup->CurrentItem(), nullptr);
	popup->SetInt32(kRukSelected, 0);
	ASSERT_NE(popup->CurrentItem(), nullptr);
	EXPECT_STREQ(popup->CurrentItem()->AsCString(kTovarTitle, ""), "Only");
}

// The window closes while the menu is open: the views and their widgets
// go in the nested loop, and the choice made afterwards touches neither.
TEST_F(ewPopups, AViewDestroyedWhileItsMenuIsOpenEndsThePopUp)
{
	Build(kOnePopup);
	auto* popup = Find<ewRecorded<ewPopup>>("popup");
	zRecord menu;
	sizes_menu(menu);
	popup->FillFromMenu(menu);
	// Return is still typed after the view tree is gone, so PopUp has to notice the loss of its
	// view when the menu closes. From then on the popup pointer dangles, and only the returned -1
	// may be looked at.
	when_menu_opens(
		[&] {
			fRoot->DetachFromWindow();
			fRoot.reset();
		},
		{Qt::Key_Return});
	EXPECT_EQ(popup->PopUp(), -1);
}

TEST_F(ewPopups, ItemsAreFoundByTitleAndByAVariablesText)
{
	Build(kOnePopup);
	auto* popup = Find<ewPopup>("popup");
	void* found = nullptr;
	ASSERT_EQ(popup->QueryInterface("ePopup_XI", &found), 0);
	// The void pointer was handed out as an ePopup_XI, so it is cast back to that type first and
	// only then down to the derived interface. A direct cast could give a wrong address.
	xRef<ewPopup_XI> xi(static_cast<ewPopup_XI*>(static_cast<ePopup_XI*>(found)));
	zRecord menu;
	sizes_menu(menu);
	xi->FillFromMenu(menu);

	// The exact search minds case, so "huge" misses the item titled Huge while "hUGE" finds it at
	// 4 when case is ignored. After a miss the index is still -1.
	const struct {
		const char* title;
		bool flag;
		int32_t result;
		int32_t index;
	} kCases[] = {
		{"Huge", ewPopup_XI::kExact, 0, 4},
		{"huge", ewPopup_XI::kExact, -1, -1},
		{"hUGE", ewPopup_XI::kIgnoreCase, 0, 4},
		{"Tiny", ewPopup_XI::kIgnoreCase, -1, -1},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.title);
		int32_t index = -1;
		EXPECT_EQ(xi->IndexForTitle(&index, c.title, c.flag), c.result);
		EXPECT_EQ(index, c.index);
	}

	// Matches on a field of the item, not its title; only Huge carries this sub-command. A search
	// without a match returns -1 and leaves the selection where it was.
	EXPECT_EQ(xi->SelectItemWhere(kRukSubCommand, "huge"), 0);
	EXPECT_EQ(popup->AsInt32(kRukSelected, -1), 4);
	EXPECT_EQ(WidgetOf<QPushButton>("popup")->text(), QString("Huge"));
	EXPECT_EQ(xi->SelectItemWhere(kRukCommand, "cmd_none"), -1);
	EXPECT_EQ(popup->AsInt32(kRukSelected, -1), 4);

	// Item 4 is the current one, so its new title shows on the button at once. The menu ends at 4,
	// which makes 5 out of range.
	EXPECT_EQ(xi->SetItemText(4, "Giant"), 0);
	EXPECT_EQ(WidgetOf<QPushButton>("popup")->text(), QString("Giant"));
	EXPECT_EQ(xi->SetItemText(5, "x"), -1);
	// The caller's menu is the popup's copy's source only.
	EXPECT_STREQ(menu.Child(4)->AsCString(kTovarTitle, ""), "Huge");
}

// The sash's window as a real Qt widget, so the plug-in's views make
// their widgets.
class QtSashWindow : public eFakeOSWindow {
public:
	QtSashWindow() { fWidget.resize(300, 200); }
	void OSData(eOSData* out) override
	{
		// Both words carry the same widget, passed as an integer.
		out->words[0] = reinterpret_cast<uintptr_t>(&fWidget);
		out->words[1] = reinterpret_cast<uintptr_t>(&fWidget);
	}

private:
	QWidget fWidget;
};

// Installs no handlers, so the test calls the glass's transfer methods directly.
class Glass : public eDataGlass {
public:
	using eDataGlass::eDataGlass;
	void InstallHandlers() override {}
};

class ewGlassPopup : public eSashFixture {
protected:
	// Attaches the sash to the Qt window first, then adds the popup and three radio buttons to the
	// first child of the root under the write lock. The glass is embedded once the lock is
	// released. The radio buttons share group "g" and carry modes 10, 20 and 30.
	ewGlassPopup()
	{
		fQtWindow.fSash = fSash;
		fSash->AttachToWindow(&fQtWindow);
		zRecord description;
		fPopup = static_cast<ewPopup*>(ewPopup::Make(fPurse, "ePopup", description));
		fPopup->SetName("pop");
		fSash->LockWrite();
		eView* box = fSash->RootView()->ChildView(0);
		box->AddChildView(fPopup);
		for (int32_t i = 0; i < 3; i++) {
			auto* radio = static_cast<ewCheckBox*>(ewCheckBox::Make(fPurse, "eRadioButton", description));
			radio->SetCString(kRukRadioGroup, "g");
			radio->SetInt32("mode", (i + 1) * 10);
			box->AddChildView(radio);
			fRadios.push_back(radio);
		}
		fSash->UnlockWrite();
		fGlass = new Glass(fPurse);
		fSash->EmbedGlass(fGlass);
		fMenu.AddChild(item("1", "cmd_one"));
		fMenu.AddChild(item("2", "cmd_two"));
	}
	// Members are destroyed before the base fixture, so fQtWindow would be gone by the time the
	// base cleans up. Detaching in this body comes ahead of both.
	~ewGlassPopup() override
	{
		// The widgets go with the views, before their window.
		fSash->DetachFromWindow();
	}

	QtSashWindow fQtWindow;
	ewPopup* fPopup = nullptr;  // owned by the view tree
	std::vector<ewCheckBox*> fRadios;
	eDataGlass* fGlass = nullptr;  // owned by the sash
	zRecord fMenu;
};

TEST_F(ewGlassPopup, TheDataGlassRunsAgainstTheRealPopupAndRadioButtons)
{
	fGlass->LockWrite();
	const int32_t id = fGlass->Init_Popup("pop", fMenu);
	ASSERT_EQ(id, fPopup->RecordID());
	// Looks the item up by command: cmd_two belongs to index 1, whose title "2" then shows on the
	// button.
	fGlass->DataToScreen_PopupByCmd(id, fMenu, "cmd_two");
	fGlass->UnlockWrite();
	auto* button = qobject_cast<QPushButton*>(fPopup->Control().GetMacControl());
	ASSERT_NE(button, nullptr);
	EXPECT_EQ(button->text(), QString("2"));

	char buffer[64];
	fGlass->LockRead();
	EXPECT_STREQ(fGlass->ScreenToData_PopupTitle(id, "none", kRukCommand, &buffer), "cmd_two");
	// The menu's items have no sub-command, so the caller's fallback text comes back.
	EXPECT_STREQ(fGlass->ScreenToData_PopupTitle(id, "none", kRukSubCommand, &buffer), "none");
	fGlass->UnlockRead();
	fGlass->LockWrite();
	fGlass->DataToScreen_PopupByCmd(id, fMenu, "cmd_missing");
	EXPECT_EQ(fGlass->DataToScreen_PopupTitle(id, "2", false), 0);
	EXPECT_EQ(fPopup->AsInt32(kRukSelected, -1), 1);

	// Two buttons on: the first in the tree's order answers.
	fRadios[1]->SetBool(kRukValue, true, kNotifyNever);
	fRadios[2]->SetBool(kRukValue, true, kNotifyNever);
	// Buttons 1 and 2 are on with modes 20 and 30, so the answer is 20; -1 is the fallback passed
	// in.
	EXPECT_EQ(fGlass->ScreenToData_RadioGroup("g", "mode", -1), 20);
	fGlass->DataToScreen_RadioGroup("g", "mode", 30);
	fGlass->UnlockWrite();
	// Mode 30 belongs to button 2. Writing it must also turn off button 1, which was on until now.
	for (size_t i = 0; i < fRadios.size(); i++) {
		SCOPED_TRACE(i);
		auto* widget = qobject_cast<QAbstractButton*>(fRadios[i]->Control().GetMacControl());
		ASSERT_NE(widget, nullptr);
		EXPECT_EQ(widget->isChecked(), i == 2);
	}
}

TEST_F(ewPopups, AComboBoxListsTheItemsAndAChoiceInItActsAsInTheMenu)
{
	Build("<ePopup name=\"popup\" command=\"cmd_popup\" combo_box=\"1\"/>");
	auto* popup = Find<ewRecorded<ewPopup>>("popup");
	ASSERT_NE(popup, nullptr);
	zRecord menu;
	sizes_menu(menu);
	popup->FillFromMenu(menu);
	auto* combo = WidgetOf<QComboBox>("popup");
	ASSERT_NE(combo, nullptr);
	// The separator takes a row too, so combo rows and item indexes agree: row 3 is the dimmed
	// item and row 4 is Huge.
	ASSERT_EQ(combo->count(), 5);
	EXPECT_EQ(combo->currentText(), QString("Small"));
	EXPECT_EQ(combo->itemText(4), QString("Huge"));
	auto* model = qobject_cast<QStandardItemModel*>(combo->model());
	ASSERT_NE(model, nullptr);
	EXPECT_FALSE(model->item(3)->isEnabled());

	// The user picks Huge: selected, its sub-command kept, its command sent.
	combo->setCurrentIndex(4);
	// Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it
	// to stand in for the user.
	emit combo->activated(4);
	EXPECT_EQ(popup->AsInt32(kRukSelected, -1), 4);
	EXPECT_STREQ(popup->AsCString(kRukSubCommand, ""), "huge");
	EXPECT_EQ(popup->Count(kRukCommand), 2);  // sent, then the view's own put back
	// A program write moves the box.
	popup->SetInt32(kRukSelected, 1, kNotifyNever);
	EXPECT_EQ(combo->currentText(), QString("Large"));
}

}  // namespace
