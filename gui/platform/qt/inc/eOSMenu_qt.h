#pragma once
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "zString.h"

class QAction;
class eCmd16ID;
class zRecord;

// One menu on a QMenu, built from a menu description: its items in order,
// an item with children as a sub-menu. Each item's action holds its whole
// command as data and its 16-bit command number in the property
// kCommandProperty; a menu's menuAction() holds its framework menu ID.
// Titles are localised and shown with every "&" removed, so Qt makes no
// mnemonics of them; an item titled with dashes alone ("---") is a
// separator line, one action still, so actions and items keep one index.
// Main thread.
class eOSMenu_qt {
public:
	static constexpr const char* kCommandProperty = "rukCommandID";
	// Flags of FromRecord: empty the menu instead of making it; number the
	// items without a command number from the numbering base.
	static constexpr int32_t kInPlace = 1;
	static constexpr int32_t kNumbered = 2;

	// Told of every item chosen, with the item's action.
	using Chooser = std::function<void(QAction* action)>;
	// Told that a menu is about to open, with its framework menu ID.
	using Opener = std::function<void(int32_t menuID)>;

	eOSMenu_qt(Chooser chooser, Opener opener);
	~eOSMenu_qt();
	eOSMenu_qt(const eOSMenu_qt&) = delete;
	eOSMenu_qt& operator=(const eOSMenu_qt&) = delete;

	int32_t FromRecord(const zRecord& description, eCmd16ID* commands, int32_t flags, int32_t base);
	// Brings titles, check marks, dimming and bold up to date in place: 0,
	// or -1 when the shape differs (items, commands or sub-menus), and the
	// caller builds again.
	int32_t Rebuild(const zRecord& description);
	// Re-titles the menu and its own items; sub-menu items keep theirs
	// until the menu is built again.
	void SwitchLanguage();
	// Puts the key on the first item with the command (own items first,
	// then the sub-menus in item order): 0, or -1 when none has it.
	int32_t Hotkey_Add(const char* command, int32_t key, int32_t modifiers);
	void ClearHotkeys();
	eOSMenu_qt* FindByMenuID(int32_t menuID);
	// The command of an action chosen from this menu or one of its
	// sub-menus: 0, or -1 when the action is not one of them.
	int32_t FindCommandForPopupResult(const QAction* chosen, zString& out) const;

	QMenu* Menu() const { return fMenu.data(); }
	int32_t MenuID() const;
	int32_t ItemCount() const;
	const char* GetItemCommand(int32_t index) const;
	zString CurrentTitle() const;

	// The key's localised text, or the key itself where it has none.
	static QString Localized(const char* key);
	// The localised title with every "&" removed.
	static QString DisplayTitle(const char* key);
	// True for the title of a separator line: one or more dashes alone.
	static bool IsSeparator(const char* title);
	// The key of the framework (a character, F1 to F9 193 to 201, arrows
	// 28 to 31, Enter 3, Return 13, Escape 27, Backspace 8) with its
	// modifier bits as a Qt key sequence; empty for a key without one.
	static QKeySequence Sequence(int32_t key, int32_t modifiers);

private:
	void add_item(const zRecord& item, int32_t index, eCmd16ID* commands, int32_t flags, int32_t base);
	static void set_item(QAction* action, const zRecord& item);
	QAction* item_action(int32_t index) const;

	Chooser fChooser;
	Opener fOpener;
	QPointer<QMenu> fMenu;                              // owned
	std::unique_ptr<zRecord> fDescription;              // the description last built
	std::vector<std::unique_ptr<eOSMenu_qt>> fSubMenus;  // one per item, null for plain items
};
