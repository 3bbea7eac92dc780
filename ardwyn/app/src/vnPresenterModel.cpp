/*
 * Holds the list of displays, the snapshot that captures from them, the focus and the lock that
 * guards them. AddDisplays() has to succeed before SelectFirstDisplay() has a device to select.
 * One device index addresses the records, the bounds and the snapshot's devices alike, so the
 * three must be filled in the same order.
 */
#include "vnPresenterModel.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include "vnSnapshot_x11.h"
#include "x11Displays.h"

namespace {

// The name shown for a display: the monitor's own, unless it has none or
// only the generic word.
zString display_title(const std::string& name, int32_t index)
{
	const QString generic = QCoreApplication::translate("loxeran", "Display");
	if (!name.empty() && QString::fromStdString(name) != generic)
		return zString(name.c_str());
	// Counted from 1 for the user: index 0 becomes "Display #1".
	QString numbered = QCoreApplication::translate("loxeran", "Display #%1").arg(index + 1);
	return zString(numbered.toUtf8().constData());
}

}  // namespace

vnPresenterModel::vnPresenterModel(const char* xDisplayName)
	: fXDisplayName(xDisplayName != nullptr ? xDisplayName : ""), fLock(zCritical::Factory(1)),
	  fFocus(xDisplayName)
{
}

vnPresenterModel::~vnPresenterModel()
{
	// The snapshot is opened at the end of AddDisplays(), so after a failure there it has nothing
	// to close.
	if (fOpened)
		fSnapshot.Close();
}

int32_t vnPresenterModel::AddDisplays()
{
	std::unique_ptr<x11Displays> displays;
	if (int32_t err = x11Displays::Create(XDisplayName(), &displays); err < 0)
		return err;
	std::vector<x11Display> list;
	if (int32_t err = displays->List(&list); err < 0)
		return err;
	for (size_t i = 0; i < list.size(); ++i) {
		const int32_t index = int32_t(i);
		const zString title = display_title(list[i].name, index);
		auto* entry = new zRecord();
		entry->SetCString("title", title);
		entry->SetInt32("device_index", index);
		// Numbered from 1 by position, so no two displays share a number
		// and a menu never checks two of them.
		entry->SetInt32(kScreenNumber, index + 1);
		fDevices.AddChild(entry);
		const x11Rect& b = list[i].bounds;
		// Right and bottom are inclusive: a display 1920 wide at x = 1920 ends at 3839.
		fDeviceBounds.emplace_back(b.x, b.y, b.x + b.width - 1, b.y + b.height - 1);
		fSnapshot.AddDevice(title, new vnSnapshot_x11(XDisplayName(), index));
	}
	fSnapshot.Open();
	fOpened = true;
	return 0;
}

void vnPresenterModel::SelectFirstDisplay()
{
	zCriticalLocker hold(fLock.get());
	fSnapshot.SetCurrentDeviceByIndex(0);
	fSnapshot.SetFocus(&fFocus);
}

void vnPresenterModel::FillDeviceRecord(zRecord& outRecord) const
{
	outRecord.Copy(fDevices, true, true);
}

void vnPresenterModel::CurrentDeviceRecord(zRecord& outRecord) const
{
	const int32_t index = fSnapshot.CurrentDeviceIndex();
	// Without a current device the caller's record is left untouched, so its own defaults apply.
	if (index < 0 || index >= fDevices.ChildCount())
		return;
	outRecord.Copy(*fDevices.Child(uint32_t(index)), true, true);
}

QScreen* vnPresenterModel::CurrentScreen() const
{
	const int32_t index = fSnapshot.CurrentDeviceIndex();
	if (index < 0 || size_t(index) >= fDeviceBounds.size())
		return QGuiApplication::primaryScreen();
	const zRect& b = fDeviceBounds[size_t(index)];
	const QRect bounds(b.left, b.top, b.right - b.left + 1, b.bottom - b.top + 1);
	const QList<QScreen*> screens = QGuiApplication::screens();
	for (QScreen* screen : screens) {
		if (screen->geometry() == bounds)
			return screen;
	}
	// No screen matches exactly, so the one containing the centre of the display is taken, and
	// failing that the primary screen.
	for (QScreen* screen : screens) {
		if (screen->geometry().contains(bounds.center()))
			return screen;
	}
	return QGuiApplication::primaryScreen();
}
