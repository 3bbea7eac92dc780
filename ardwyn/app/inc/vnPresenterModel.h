#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "vnConfigurableSnapshot.h"
#include "vnFocusManager.h"
#include "zCritical.h"
#include "zRecord.h"
#include "zString.h"

class QScreen;

// What the main window, the status menu and the remote menus share: the
// configuration lock, the focus, the configurable source over every display
// and the device list, plus the lists the popups show. The device list, the
// display sources and the first items of the source popup share their
// indices and never change after AddDisplays.
//
// Main thread only, except that the snapshot executors read the focus and
// the source on their threads holding Lock(); every change of either on the
// main thread is made holding it too.
class vnPresenterModel {
public:
	static constexpr const char* kScreenNumber = "NSScreenNumber";

	// xDisplayName: the X server to capture (nullptr: $DISPLAY).
	explicit vnPresenterModel(const char* xDisplayName);
	~vnPresenterModel();
	vnPresenterModel(const vnPresenterModel&) = delete;
	vnPresenterModel& operator=(const vnPresenterModel&) = delete;

	// Lists the displays once: one device entry ("title", "device_index",
	// "NSScreenNumber", unique and never 0) and one source per display, the
	// primary display first; then opens the sources. 0, or the X server's
	// error (no display is added then).
	int32_t AddDisplays();
	// Display 0 becomes current and the focus drives the source.
	void SelectFirstDisplay();

	const char* XDisplayName() const { return fXDisplayName.Length() == 0 ? nullptr : fXDisplayName.String(); }
	zCritical* Lock() const { return fLock.get(); }
	vnFocusManager& Focus() { return fFocus; }
	vnConfigurableSnapshot& Snapshot() { return fSnapshot; }
	// The current display's source, null when the index names none.
	vnSnapshot* CurrentDisplay() const { return fSnapshot.CurrentDeviceSnapshot(); }

	int32_t DeviceCount() const { return fDevices.ChildCount(); }
	const zRecord& Devices() const { return fDevices; }
	// A copy of the whole device list, children included.
	void FillDeviceRecord(zRecord& outRecord) const;
	// A copy of the current display's entry; untouched when there is none.
	void CurrentDeviceRecord(zRecord& outRecord) const;
	// The screen that shows the current display (the primary one when none
	// does); null only when the application has no screen at all.
	QScreen* CurrentScreen() const;

	zRecord& AppPopupData() { return fAppPopupData; }
	zRecord& WinPopupData() { return fWinPopupData; }
	zRecord& RectPopupData() { return fRectPopupData; }

private:
	zString fXDisplayName;
	std::unique_ptr<zCritical> fLock;
	vnFocusManager fFocus;
	vnConfigurableSnapshot fSnapshot;
	zRecord fDevices;
	std::vector<zRect> fDeviceBounds;  // parallel to fDevices, global coordinates
	bool fOpened = false;
	zRecord fAppPopupData;
	zRecord fWinPopupData;
	zRecord fRectPopupData;
};
