#include "eOSMenuBar_qt.h"

#include <QAction>
#include <QMenu>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>

#include "eKeyBoard.h"
#include "ePatois.h"
#include "eRukVocabulary.h"
#include "eWindowManager_qt.h"
#include "eWindow_qt.h"
#include "zObserverHandler.h"
#include "zRecord.h"

namespace {

// The keymap's platform attribute on this system.
constexpr const char* kPlatformID = "linux";

}  // namespace

eOSMenuBar* eOSMenuBar_qt::Make(const eOSData& data)
{
	return new eOSMenuBar_qt(reinterpret_cast<QWidget*>(data.words[0]));
}

eOSMenuBar_qt::eOSMenuBar_qt(QWidget* window) : fWindow(window), fBar(new QMenuBar(window))
{
	fBar->setNativeMenuBar(false);
	fBar->hide();
}

// The menus go before the bar: removing their actions from a bar that
// still lives keeps it consistent.
eOSMenuBar_qt::~eOSMenuBar_qt()
{
	fMenus.clear();
	delete fBar.data();
}

void eOSMenuBar_qt::Build(const zRecord& menuBar, eCmd16ID* commands)
{
	fMenus.clear();
	fBar->clear();
	for (int32_t i = 0; i < menuBar.ChildCount(); i++) {
		auto menu = std::make_unique<eOSMenu_qt>([this](QAction* action) { chosen(action); },
			[this](int32_t menuID) { opening(menuID); });
		menu->FromRecord(*menuBar.Child(uint32_t(i)), commands, 0, 0);
		fBar->addMenu(menu->Menu());
		fMenus.push_back(std::move(menu));
	}
}

void eOSMenuBar_qt::Install()
{
	if (fWindow == nullptr || fBar == nullptr)
		return;
	// A framework window's bar goes above its content, never over it.
	if (auto* main = qobject_cast<QMainWindow*>(fWindow->window())) {
		main->setMenuBar(fBar);
		fBar->show();
		return;
	}
	fBar->setGeometry(0, 0, fWindow->width(), fBar->sizeHint().height());
	fBar->show();
	fBar->raise();
}

eOSMenu_qt* eOSMenuBar_qt::FindByMenuID(int32_t menuID) const
{
	for (const auto& menu : fMenus) {
		if (eOSMenu_qt* found = menu->FindByMenuID(menuID); found != nullptr)
			return found;
	}
	return nullptr;
}

void eOSMenuBar_qt::RebuildMenu(const zRecord& menu, int32_t menuID, eCmd16ID* commands)
{
	eOSMenu_qt* found = FindByMenuID(menuID);
	if (found == nullptr || found->Rebuild(menu) == 0)
		return;
	found->FromRecord(menu, commands, eOSMenu_qt::kInPlace, 0);
	assign_hotkeys(nullptr);
}

void eOSMenuBar_qt::AssignKeymap(const zRecord& keymap, zRecord& nonMenuKeys)
{
	fKeymap = std::make_unique<zRecord>();
	fKeymap->Copy(keymap, true, true);
	assign_hotkeys(&nonMenuKeys);
}

void eOSMenuBar_qt::SwitchLanguage(eCmd16ID*)
{
	for (auto& menu : fMenus)
		menu->SwitchLanguage();
	assign_hotkeys(nullptr);
}

// Every key is assigned again from nothing, so a key whose item went away
// or whose text changed with the language leaves no shortcut behind.
void eOSMenuBar_qt::assign_hotkeys(zRecord* nonMenuKeys)
{
	if (fKeymap == nullptr)
		return;
	for (auto& menu : fMenus)
		menu->ClearHotkeys();
	for (int32_t i = 0; i < fKeymap->ChildCount(); i++) {
		const zRecord& entry = *fKeymap->Child(uint32_t(i));
		const char* text = entry.AsCString(kPlatformID, nullptr);
		if (text == nullptr || text[0] == '\0')
			continue;
		int32_t key = 0;
		int32_t modifiers = 0;
		if (eKeyBoard::ParseHotkeyString(ePatois::Default()->Lookup(text), &key, &modifiers) != 0)
			continue;
		const char* command = entry.AsCString(kRukCommand, "");
		bool placed = false;
		for (auto& menu : fMenus) {
			if (menu->Hotkey_Add(command, key, modifiers) == 0) {
				placed = true;
				break;
			}
		}
		if (!placed && nonMenuKeys != nullptr) {
			auto* copy = new zRecord();
			copy->Copy(entry, true, true);
			nonMenuKeys->AddChild(copy);
		}
	}
}

void eOSMenuBar_qt::chosen(QAction* action)
{
	eWindow_qt* window = eWindow_qt::ForWidget(fWindow.data());
	if (window == nullptr)
		return;
	eWindowManager_qt* manager = window->ManagerQt();
	const int32_t windowID = window->WindowID();
	const int32_t number = action->property(eOSMenu_qt::kCommandProperty).toInt();
	// The close runs from the loop: closing deletes this bar, its menus and
	// the action still emitting. Once the bar is gone, nothing runs.
	if (number == int32_t('clos')) {
		QTimer::singleShot(0, fBar.data(),
			[manager, windowID] { manager->Protect([manager, windowID] { manager->AttemptCloseWindow(windowID); }); });
		return;
	}
	if (number == int32_t('mini')) {
		fWindow->window()->showMinimized();
		return;
	}
	auto* note = new zRecord();
	note->SetCString(kRukCommand, action->data().toByteArray().constData());
	note->SetInt32(kRukWindowId, windowID);
	zObserverHandler::PostNotification(manager->WinMgrObserverID(), note);
}

void eOSMenuBar_qt::opening(int32_t menuID)
{
	eWindow_qt* window = eWindow_qt::ForWidget(fWindow.data());
	if (window == nullptr)
		return;
	window->ManagerQt()->Protect([window, menuID] { window->Menu_Rebuild(menuID); });
}
