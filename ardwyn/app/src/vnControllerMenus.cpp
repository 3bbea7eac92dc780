// The controller's menus: the status menu, and the remote menus that the
// studio asks for and chooses from.
#include "vnController.h"

#include <QApplication>
#include <QMenu>

#include <cstring>

#include "vnFocusManager.h"
#include "vnMainWindow.h"
#include "vnPresenterModel.h"
#include "vnRemoteControl_qt.h"
#include "zTrace.h"

namespace {

QString title_of(const zRecord& record)
{
	return QString::fromUtf8(record.AsCString("title", ""));
}

// The first child whose "title" is exactly the text.
const zRecord* child_titled(const zRecord& list, const QString& title)
{
	// An untitled child reads as an empty title, so it is passed over first and cannot match an
	// empty text. Of several children with the same title, the first one listed wins.
	for (const zRecord* child : list.Children()) {
		if (child->ExistsName("title") && title_of(*child) == title)
			return child;
	}
	return nullptr;
}

}  // namespace

void vnController::BuildStatusMenu()
{
	if (fStatusMenu == nullptr || fModel == nullptr)
		return;
	fStatusMenu->clear();
	// Clearing the menu removes its actions but does not delete the submenus, which are children
	// of the menu and would pile up with every rebuild. They go once control is back in the event
	// loop, and the list is emptied so that it keeps no pointers to them.
	for (QMenu* submenu : fStatusSubmenus)
		submenu->deleteLater();
	fStatusSubmenus.clear();

	fStatusMenu->addAction("Show Loxeran", this, &vnController::ShowAppWindow);
	zCriticalLocker hold(fModel->Lock());
	vnFocusWindow* windows = fModel->Focus().FocusWindow();
	zRecord& applications = fModel->AppPopupData();
	// The list is shared with the main window's popups and is fetched here only when nothing has
	// filled it yet.
	if (!applications.HasChildren())
		windows->Applications(applications);
	fStatusMenu->addSeparator();
	for (const zRecord* application : applications.Children()) {
		zRecord list;
		// A failed query and an application without windows are treated alike: neither gets a
		// submenu.
		if (windows->WindowsForApplication(*application, list) < 0 || !list.HasChildren())
			continue;
		auto* submenu = new QMenu(title_of(*application), fStatusMenu.get());
		fStatusSubmenus.push_back(submenu);
		const QString applicationTitle = title_of(*application);
		for (const zRecord* window : list.Children()) {
			const QString windowTitle = title_of(*window);
			// The titles are captured by value, not the records: the window list ends with this
			// pass of the loop, and the application list may be refilled before the user clicks.
			submenu->addAction(windowTitle, this, [this, applicationTitle, windowTitle] {
				menu_app_window_selected(applicationTitle, windowTitle);
			});
		}
		fStatusMenu->addMenu(submenu);
	}

	vnApplicationInfo front;
	if (windows->FrontmostApplication(&front)) {
		// The application and its windows are kept in members because the actions below carry just
		// an index, which broadcast_window() looks up in the same list after this method has
		// returned.
		front.ToRecord(fStatusAppRecord);
		if (windows->WindowsForApplication(fStatusAppRecord, fStatusWinList) == 0 && fStatusWinList.HasChildren()) {
			fStatusMenu->addSeparator();
			QAction* heading = fStatusMenu->addAction(
				QCoreApplication::translate("loxeran", "Present %1 Window:").arg(title_of(fStatusAppRecord)));
			// Disabled, so the line serves as a heading and cannot be chosen.
			heading->setEnabled(false);
			for (int32_t i = 0; i < fStatusWinList.ChildCount(); ++i) {
				fStatusMenu->addAction(title_of(*fStatusWinList.Child(uint32_t(i))), this,
					[this, i] { broadcast_window(i); });
			}
		}
	}
	fStatusMenu->addSeparator();
	fStatusMenu->addAction("Quit Loxeran", qApp, &QCoreApplication::quit);
}

// A window of the frontmost application, as listed when the menu opened; it
// is neither brought to the front nor does it change the display.
void vnController::broadcast_window(int32_t windowIndex)
{
	// The menu passes indexes from 0 upwards, so the upper end is what needs checking.
	if (windowIndex >= fStatusWinList.ChildCount())
		return;
	const zRecord& window = *fStatusWinList.Child(uint32_t(windowIndex));
	zTrace::Default()->TraceNote("%s\n", window.AsCString("title", ""));
	// GuiFillFromFocusManager() takes this lock again further down, so the lock has to let the
	// thread that holds it enter a second time.
	zCriticalLocker hold(fModel->Lock());
	fModel->Focus().FocusWindow()->FocusOnWindow(fStatusAppRecord, window);
	fModel->Focus().SetFocus(vnFocusManager::kModeWindow);
	fMainWindow->GuiFillFromFocusManager();
}

// Finds both records again by title, because the lists may have changed since the menu was built.
// If the application or the window is no longer found, the focus stays as it was.
void vnController::menu_app_window_selected(const QString& applicationTitle, const QString& windowTitle)
{
	zCriticalLocker hold(fModel->Lock());
	const zRecord* application = child_titled(fModel->AppPopupData(), applicationTitle);
	if (application == nullptr)
		return;
	vnFocusWindow* windows = fModel->Focus().FocusWindow();
	zRecord list;
	windows->WindowsForApplication(*application, list);
	const zRecord* window = child_titled(list, windowTitle);
	if (window == nullptr)
		return;
	vnApplicationInfo info = vnApplicationInfo::FromRecord(*application);
	windows->MakeFrontmost(info, vnWindowInfo::FromRecord(*window));
	windows->FocusOnWindow(*application, *window);
	fModel->Focus().SetFocus(vnFocusManager::kModeWindow);
	// With index -1 no display is the current device while a window is the source.
	fModel->Snapshot().SetCurrentDeviceByIndex(-1);
	fMainWindow->GuiFillFromFocusManager();
}

void vnController::BuildRemoteMenus(zRecord& outMenus)
{
	// Emptied before the model is checked, so without a model the caller gets an empty record and
	// not an old menu.
	outMenus.MakeEmpty();
	if (fModel == nullptr)
		return;
	zCriticalLocker hold(fModel->Lock());
	// The applications come first: their loop treats each child of the record as an application,
	// and would do the same to display entries already there.
	add_application_entries(outMenus);
	add_screen_entries(outMenus);
}

// One entry per application with its windows as children; the focused
// application and window are checked while the focus is a window.
void vnController::add_application_entries(zRecord& menus)
{
	vnFocusManager& focus = fModel->Focus();
	vnFocusWindow* windows = focus.FocusWindow();
	windows->Applications(menus);
	const bool windowFocus = focus.Focused() == vnFocusManager::kModeWindow;
	zRecord focusedApplication;
	zRecord focusedWindow;
	if (windowFocus)
		windows->GetFocus(focusedApplication, focusedWindow);
	const int32_t pidLow = focusedApplication.AsInt32("pid_low", 0);
	const int32_t pidHigh = focusedApplication.AsInt32("pid_high", 0);
	const int32_t windowID = focusedWindow.AsInt32("window_id", 0);
	for (zRecord* application : menus.Children()) {
		// Both halves of the process id must agree. Without a window focus the compared values are
		// merely the default 0, so windowFocus has to rule the match out.
		const bool checked = windowFocus && application->AsInt32("pid_low", 0) == pidLow
			&& application->AsInt32("pid_high", 0) == pidHigh;
		application->SetBool("checked", checked);
		zRecord list;
		// On failure the application stays in the menu without children; choosing it does nothing,
		// since SetGuiFromMenuItemRecord() needs a child.
		if (windows->WindowsForApplication(*application, list) < 0)
			continue;
		for (const zRecord* window : list.Children()) {
			auto* entry = new zRecord(*window);
			entry->SetBool("checked", checked && window->AsInt32("window_id", 0) == windowID);
			application->AddChild(entry);
		}
	}
}

// One entry per display, ahead of the applications and in the reverse of
// the device order, each with its "Full Screen" and "Select Screen Region"
// choices.
void vnController::add_screen_entries(zRecord& menus)
{
	vnFocusManager& focus = fModel->Focus();
	const bool rectFocus = focus.Focused() == vnFocusManager::kModeRect;
	int32_t currentScreen = -1;
	bool fullScreen = false;
	if (rectFocus) {
		zRecord current;
		fModel->CurrentDeviceRecord(current);
		// With no current device the record stays empty and this gives 0. Displays are numbered
		// from 1, and a device without a number reads as -2, so nothing is checked by accident.
		currentScreen = current.AsInt32(vnPresenterModel::kScreenNumber, 0);
		fullScreen = focus.FocusRect()->Current().options <= 1;
	}
	zRecord devices;
	fModel->FillDeviceRecord(devices);
	for (const zRecord* device : devices.Children()) {
		auto* entry = new zRecord(*device);
		const QString title = QString("Screen '%1'").arg(title_of(*device));
		entry->SetCString("title", title.toUtf8().constData());
		const bool checked = rectFocus && device->AsInt32(vnPresenterModel::kScreenNumber, -2) == currentScreen;
		entry->SetBool("checked", checked);
		entry->SetCString("id", vnRemoteControl_qt::kScreenDeviceID);

		// Both choices are copied from the entry before either is added to it, so they carry its
		// id and device index but not each other.
		auto* full = new zRecord(*entry);
		full->SetCString("title", "Full Screen");
		full->SetBool("checked", checked && fullScreen);
		full->SetBool("fullScreen", true);
		auto* region = new zRecord(*entry);
		region->SetCString("title", "Select Screen Region");
		// An options value above 1 counts as a region, so on the current display exactly one of
		// the two choices is checked.
		region->SetBool("checked", checked && !fullScreen);
		region->SetInt32("options", 4);
		entry->AddChild(full);
		entry->AddChild(region);
		menus.AddChild(entry, 0);
	}
}

void vnController::SetGuiFromMenuItemRecord(const zRecord& item)
{
	if (fModel == nullptr)
		return;
	// The item is a top-level entry of the remote menus, and its first child is the choice made in
	// it. An item without children is ignored.
	const zRecord* choice = item.HasChildren() ? item.Child(0) : nullptr;
	if (choice == nullptr)
		return;
	zCriticalLocker hold(fModel->Lock());
	vnFocusManager& focus = fModel->Focus();
	if (std::strcmp(item.AsCString("id", ""), vnRemoteControl_qt::kScreenDeviceID) != 0) {
		zRecord application;
		application.Copy(item, false, false);
		focus.FocusWindow()->FocusOnWindow(application, *choice);
		focus.SetFocus(vnFocusManager::kModeWindow);
		fModel->Snapshot().SetCurrentDeviceByIndex(-1);
		fMainWindow->GuiFillFromFocusManager();
		return;
	}

	focus.SetFocus(vnFocusManager::kModeRect);
	// The device is switched before the current display is asked for, so that the rectangle set
	// below is that of the chosen display.
	fModel->Snapshot().SetCurrentDeviceByIndex(item.AsInt32("device_index", 0));
	vnSnapshot* display = fModel->CurrentDisplay();
	if (display == nullptr)
		return;
	vnFocusRect* focusRect = focus.FocusRect();
	// Works on a copy of the current preset, changing just its options and rectangle.
	vnFocusPreset preset = focusRect->Current();
	preset.options = choice->AsUInt32("options", 0);
	if (preset.IsRegionSelection()) {
		ShowAppWindow();
		// Offers the region of the preset that was current until now.
		fMainWindow->SelectRegionPressed();
	}
	// The selector has merely been opened at this point, so the whole display is the source until
	// RegionSelectionComplete() delivers a region. If the user cancels, it stays so.
	preset.SetRect(display->MaximumRect());
	focusRect->ChangePreset(preset);
	focusRect->SetMaximumRect(display->MaximumRect());
	focusRect->SetCurrent(preset);
	fMainWindow->GuiFillFromFocusManager();
}
