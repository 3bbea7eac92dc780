#pragma once
#include <QMenuBar>
#include <QPointer>
#include <memory>
#include <vector>

#include "eOSMenuBar.h"
#include "eOSMenu_qt.h"

class QAction;

class QWidget;

// A menu bar on a QMenuBar. A document window carries its own bar above
// its content; a bar made without a window (the application's) is kept as
// a model only, since Linux has no global menu bar. Hot keys from the
// keymap become window shortcuts of the first item with their command
// (command is Ctrl, control Meta, option Alt); an entry whose command is
// on no item goes to the window's keys without a menu item.
//
// A chosen item posts its whole command to the window manager with the
// window's ID; Command-W and Command-M alone also close and minimise the
// window. A menu about to open is first rebuilt by its window. Main
// thread.
class eOSMenuBar_qt : public eOSMenuBar {
public:
	static eOSMenuBar* Make(const eOSData& data);

	explicit eOSMenuBar_qt(QWidget* window);
	~eOSMenuBar_qt() override;

	void Build(const zRecord& menuBar, eCmd16ID* commands) override;
	void Install() override;
	// In place when only titles, checks, dimming or bold changed; else the
	// menu is built again and the hot keys assigned again.
	void RebuildMenu(const zRecord& menu, int32_t menuID, eCmd16ID* commands) override;
	void AssignKeymap(const zRecord& keymap, zRecord& nonMenuKeys) override;
	void SwitchLanguage(eCmd16ID* commands) override;

	QMenuBar* Bar() const { return fBar.data(); }
	int32_t MenuCount() const { return int32_t(fMenus.size()); }
	eOSMenu_qt* Menu(int32_t index) const { return fMenus[size_t(index)].get(); }
	eOSMenu_qt* FindByMenuID(int32_t menuID) const;

private:
	void assign_hotkeys(zRecord* nonMenuKeys);
	void chosen(QAction* action);
	void opening(int32_t menuID);

	QPointer<QWidget> fWindow;                        // the window's top-level widget, or null
	QPointer<QMenuBar> fBar;                          // owned by the window widget, or by us
	std::vector<std::unique_ptr<eOSMenu_qt>> fMenus;  // in bar order
	std::unique_ptr<zRecord> fKeymap;                 // the keymap last assigned
};
