/*
 * Builds a QMenu tree from a menu record and keeps it in step with later records, languages and
 * hot keys. FromRecord stores a copy of the description and makes one action per child, with a
 * nested eOSMenu_qt for a child that has children. Description children, Qt actions and fSubMenus
 * share one index, and the other methods rely on that. A chosen item goes to fChooser as its
 * action, which carries the command text as data and a number as a property; fOpener gets the
 * menu's ID just before it shows.
 */
#include "eOSMenu_qt.h"

#include <QAction>
#include <QFont>
#include <QMenu>
#include <cstring>

#include "eCmd16ID.h"
#include "eKeyBoard.h"
#include "ePatois.h"
#include "eRukVocabulary.h"
#include "zRecord.h"

namespace {

constexpr zVarID kTitle = 'titl';
constexpr zVarID kFontStyle = 'FSty';
// The command number an item was built with, before a hot key made it
// 'clos' or 'mini'.
constexpr const char* kBuiltNumber = "rukBuiltNumber";

// Bold is a 'b' anywhere in the style string; a missing style is plain.
bool is_bold(const zRecord& item)
{
	const char* style = item.AsCString(kFontStyle, nullptr);
	return style != nullptr && std::strchr(style, 'b') != nullptr;
}

const char* command_of(const zRecord& item)
{
	return item.AsCString(kRukCommand, "");
}

// Expects letters in lower case, as Sequence passes them: 'c' becomes Key_A + 2, which is Key_C.
// The result is 0 for a key without a Qt match, the space included.
int qt_key(int32_t key)
{
	if (key >= 'a' && key <= 'z')
		return Qt::Key_A + (key - 'a');
	if (key >= eKeyBoard::kKeyF1 && key <= eKeyBoard::kKeyF1 + 8)
		return Qt::Key_F1 + (key - eKeyBoard::kKeyF1);
	switch (key) {
	case eKeyBoard::kKeyLeftArrow: return Qt::Key_Left;
	case eKeyBoard::kKeyRightArrow: return Qt::Key_Right;
	case eKeyBoard::kKeyUpArrow: return Qt::Key_Up;
	case eKeyBoard::kKeyDownArrow: return Qt::Key_Down;
	case eKeyBoard::kKeyEnter: return Qt::Key_Enter;
	case eKeyBoard::kKeyReturn: return Qt::Key_Return;
	case eKeyBoard::kKeyEscape: return Qt::Key_Escape;
	case eKeyBoard::kKeyBackspace: return Qt::Key_Backspace;
	default: break;
	}
	// Qt's keys of printable ASCII are the characters themselves.
	return key > ' ' && key < 0x7f ? key : 0;
}

}  // namespace

eOSMenu_qt::eOSMenu_qt(Chooser chooser, Opener opener) : fChooser(std::move(chooser)), fOpener(std::move(opener)) {}

// Sub-menus go first: their QMenus are not children of ours.
eOSMenu_qt::~eOSMenu_qt()
{
	fSubMenus.clear();
	delete fMenu.data();
}

// A key without a translation is shown as it is, so plain text works as a title too.
QString eOSMenu_qt::Localized(const char* key)
{
	if (key == nullptr)
		return QString();
	const char* text = ePatois::Default() != nullptr ? ePatois::Default()->Lookup(key) : nullptr;
	return QString::fromUtf8(text != nullptr ? text : key);
}

// Qt takes '&' in a menu text as the mark of a mnemonic, so it is removed after the lookup, when
// translations have brought in theirs.
QString eOSMenu_qt::DisplayTitle(const char* key)
{
	return Localized(key).remove(QLatin1Char('&'));
}

// One or more dashes and nothing else: "---" is a separator, "-a" and the empty title are not.
bool eOSMenu_qt::IsSeparator(const char* title)
{
	if (title == nullptr || title[0] == '\0')
		return false;
	return title[std::strspn(title, "-")] == '\0';
}

QKeySequence eOSMenu_qt::Sequence(int32_t key, int32_t modifiers)
{
	// Both cases of a letter name the same key; Shift counts only through its own modifier bit.
	if (key >= 'A' && key <= 'Z')
		key += 'a' - 'A';
	const int code = qt_key(key);
	if (code == 0)
		return QKeySequence();
	Qt::KeyboardModifiers qtModifiers;
	// Qt's ControlModifier is the Ctrl key here, so Command-S becomes Ctrl+S, and the Control bit
	// moves to the Meta key to stay distinct from it.
	if ((modifiers & eKeyBoard::kCommand) != 0)
		qtModifiers |= Qt::ControlModifier;
	if ((modifiers & eKeyBoard::kControl) != 0)
		qtModifiers |= Qt::MetaModifier;
	if ((modifiers & eKeyBoard::kOption) != 0)
		qtModifiers |= Qt::AltModifier;
	if ((modifiers & eKeyBoard::kShift) != 0)
		qtModifiers |= Qt::ShiftModifier;
	return QKeySequence(QKeyCombination(qtModifiers, Qt::Key(code)));
}

int32_t eOSMenu_qt::FromRecord(const zRecord& description, eCmd16ID* commands, int32_t flags, int32_t base)
{
	// The old copy is destroyed before the new one is filled, so the description passed in must
	// not be this menu's own stored record.
	fDescription = std::make_unique<zRecord>();
	fDescription->Copy(description, true, true);
	fSubMenus.clear();
	// In place, the QMenu object survives, so a menu bar or parent menu that shows it keeps its
	// entry. The aboutToShow connection survives as well, which is why it is made only for a new
	// QMenu.
	if ((flags & kInPlace) != 0 && fMenu != nullptr) {
		fMenu->clear();
	} else {
		delete fMenu.data();
		fMenu = new QMenu();
		QObject::connect(fMenu.data(), &QMenu::aboutToShow, [this] {
			if (fOpener)
				fOpener(MenuID());
		});
	}
	fMenu->setTitle(DisplayTitle(description.AsCString(kTitle, "")));
	fMenu->menuAction()->setData(description.AsInt32(kRukMenuId, 0));
	for (int32_t i = 0; i < fDescription->ChildCount(); i++)
		add_item(*fDescription->Child(uint32_t(i)), i, commands, flags, base);
	return 0;
}

void eOSMenu_qt::add_item(const zRecord& item, int32_t index, eCmd16ID* commands, int32_t flags, int32_t base)
{
	const char* command = command_of(item);
	// A positive ID from the command table wins. Otherwise a numbered menu counts from 1 within
	// its base: with base 0 the third item gets 3, its sub-menu gets base 0x300, and the first
	// item there 0x301. Without kNumbered the number is 0.
	int32_t number = commands != nullptr && command[0] != '\0' ? commands->ID(command) : 0;
	if (number <= 0)
		number = (flags & kNumbered) != 0 ? (base | (index + 1)) : 0;
	QAction* action = nullptr;
	if (item.HasChildren()) {
		auto sub = std::make_unique<eOSMenu_qt>(fChooser, fOpener);
		sub->FromRecord(item, commands, flags & ~kInPlace, number << 8);
		action = fMenu->addMenu(sub->Menu());
		// addMenu does not take ownership, so the sub-menu is kept here. Separators and plain
		// items push a null to keep fSubMenus aligned with the item index.
		fSubMenus.push_back(std::move(sub));
	} else if (IsSeparator(item.AsCString(kTitle, ""))) {
		action = fMenu->addSeparator();
		fSubMenus.push_back(nullptr);
	} else {
		action = fMenu->addAction(QString());
		// The whole command, however long: the item must run exactly it.
		action->setData(QByteArray(command));
		QObject::connect(action, &QAction::triggered, [this, action] {
			if (fChooser)
				fChooser(action);
		});
		fSubMenus.push_back(nullptr);
	}
	action->setProperty(kCommandProperty, number);
	// The second copy lets ClearHotkeys restore the number after Hotkey_Add has replaced it.
	action->setProperty(kBuiltNumber, number);
	set_item(action, item);
}

void eOSMenu_qt::set_item(QAction* action, const zRecord& item)
{
	if (action->isSeparator())
		return;
	action->setText(DisplayTitle(item.AsCString(kTitle, "")));
	action->setEnabled(!item.AsBool(kRukDimmed, false));
	// Only a checked item is made checkable, so that Qt does not tick an unchecked item by itself
	// when it is chosen.
	const bool checked = item.AsBool(kRukChecked, false);
	action->setCheckable(checked);
	action->setChecked(checked);
	QFont font = action->font();
	font.setBold(is_bold(item));
	action->setFont(font);
}

QAction* eOSMenu_qt::item_action(int32_t index) const
{
	const QList<QAction*> actions = fMenu->actions();
	return index >= 0 && index < actions.size() ? actions[index] : nullptr;
}

// Updates titles, dimming, checks and fonts without replacing any action, provided both records
// have the same shape. On -1 the items before the mismatch may already be updated, so the caller
// must build the menu again with FromRecord, as eOSMenuBar_qt::RebuildMenu does.
int32_t eOSMenu_qt::Rebuild(const zRecord& description)
{
	if (fDescription == nullptr || description.ChildCount() != fDescription->ChildCount()
		|| size_t(description.ChildCount()) != fSubMenus.size())
		return -1;
	for (int32_t i = 0; i < description.ChildCount(); i++) {
		zRecord* stored = fDescription->Child(uint32_t(i));
		const zRecord* fresh = description.Child(uint32_t(i));
		// The command is fixed in the action's data and hot keys are placed by it, so a changed
		// command needs a new action.
		if (stored == nullptr || fresh == nullptr || std::strcmp(command_of(*stored), command_of(*fresh)) != 0)
			return -1;
		// A plain item cannot turn into a sub-menu in place, nor a sub-menu into a plain item.
		if (fSubMenus[size_t(i)] == nullptr ? fresh->HasChildren() : !fresh->HasChildren())
			return -1;
		if (IsSeparator(stored->AsCString(kTitle, "")) != IsSeparator(fresh->AsCString(kTitle, "")))
			return -1;
		if (fSubMenus[size_t(i)] != nullptr && fSubMenus[size_t(i)]->Rebuild(*fresh) != 0)
			return -1;
		stored->SetCString(kTitle, fresh->AsCString(kTitle, ""));
		stored->SetBool(kRukDimmed, fresh->AsBool(kRukDimmed, false));
		stored->SetBool(kRukChecked, fresh->AsBool(kRukChecked, false));
		stored->SetCString(kFontStyle, fresh->AsCString(kFontStyle, ""));
		if (QAction* action = item_action(i); action != nullptr)
			set_item(action, *stored);
	}
	fMenu->setTitle(DisplayTitle(description.AsCString(kTitle, "")));
	return 0;
}

void eOSMenu_qt::SwitchLanguage()
{
	if (fDescription == nullptr)
		return;
	// The stored record holds the untranslated keys, so the same lookup now gives the text of the
	// current language.
	fMenu->setTitle(DisplayTitle(fDescription->AsCString(kTitle, "")));
	for (int32_t i = 0; i < fDescription->ChildCount(); i++) {
		if (QAction* action = item_action(i); action != nullptr && !action->isSeparator())
			action->setText(DisplayTitle(fDescription->Child(uint32_t(i))->AsCString(kTitle, "")));
	}
}

int32_t eOSMenu_qt::Hotkey_Add(const char* command, int32_t key, int32_t modifiers)
{
	if (fDescription == nullptr || command == nullptr || command[0] == '\0')
		return -1;
	// This menu's own items are tried before the sub-menus, and the first match takes the key. An
	// item that opens a sub-menu is passed over even when its command matches.
	for (int32_t i = 0; i < fDescription->ChildCount(); i++) {
		if (fSubMenus[size_t(i)] != nullptr || std::strcmp(command_of(*fDescription->Child(uint32_t(i))), command) != 0)
			continue;
		QAction* action = item_action(i);
		if (action == nullptr)
			return -1;
		action->setShortcut(Sequence(key, modifiers));
		action->setShortcutContext(Qt::WindowShortcut);
		// Command-W and Command-M alone also close and minimise the window.
		const bool alone = modifiers == eKeyBoard::kCommand;
		if (alone && (key == 'w' || key == 'W'))
			action->setProperty(kCommandProperty, int32_t('clos'));
		else if (alone && (key == 'm' || key == 'M'))
			action->setProperty(kCommandProperty, int32_t('mini'));
		return 0;
	}
	for (auto& sub : fSubMenus) {
		if (sub != nullptr && sub->Hotkey_Add(command, key, modifiers) == 0)
			return 0;
	}
	return -1;
}

void eOSMenu_qt::ClearHotkeys()
{
	for (QAction* action : fMenu->actions()) {
		action->setShortcut(QKeySequence());
		// Undoes the 'clos' or 'mini' set by Hotkey_Add; otherwise an item that lost Command-W
		// would still close the window.
		action->setProperty(kCommandProperty, action->property(kBuiltNumber));
	}
	for (auto& sub : fSubMenus) {
		if (sub != nullptr)
			sub->ClearHotkeys();
	}
}

eOSMenu_qt* eOSMenu_qt::FindByMenuID(int32_t menuID)
{
	// The search goes depth first, this menu before its sub-menus. MenuID is also 0 for a menu
	// without an ID, so a search for 0 finds the first such menu.
	if (MenuID() == menuID)
		return this;
	for (auto& sub : fSubMenus) {
		if (eOSMenu_qt* found = sub != nullptr ? sub->FindByMenuID(menuID) : nullptr; found != nullptr)
			return found;
	}
	return nullptr;
}

int32_t eOSMenu_qt::FindCommandForPopupResult(const QAction* chosen, zString& out) const
{
	if (chosen == nullptr || fMenu == nullptr)
		return -1;
	// The action of a sub-menu holds a menu ID as its data, not a command, so it does not count as
	// a result. When nothing matches, out is left unchanged.
	if (fMenu->actions().contains(const_cast<QAction*>(chosen)) && chosen->menu() == nullptr) {
		out = chosen->data().toByteArray().constData();
		return 0;
	}
	for (const auto& sub : fSubMenus) {
		if (sub != nullptr && sub->FindCommandForPopupResult(chosen, out) == 0)
			return 0;
	}
	return -1;
}

int32_t eOSMenu_qt::MenuID() const
{
	return fMenu != nullptr ? fMenu->menuAction()->data().toInt() : 0;
}

int32_t eOSMenu_qt::ItemCount() const
{
	return fDescription != nullptr ? fDescription->ChildCount() : 0;
}

const char* eOSMenu_qt::GetItemCommand(int32_t index) const
{
	// The command is read from the stored record, which FromRecord replaces, so don't keep the
	// pointer across a rebuild.
	if (fDescription == nullptr || index < 0 || index >= fDescription->ChildCount())
		return nullptr;
	return fDescription->Child(uint32_t(index))->AsCString(kRukCommand, nullptr);
}

zString eOSMenu_qt::CurrentTitle() const
{
	return zString(DisplayTitle(fDescription != nullptr ? fDescription->AsCString(kTitle, "") : "").toUtf8().constData());
}
