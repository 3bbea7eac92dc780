#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "vnSnapshot.h"
#include "zString.h"

class vnFocus;

// The single source the snapshot executors use: every display source under
// its name, the current device and the focus. Its grab crop holds four
// insets (left, top, right, bottom) measured inwards from the focus
// rectangle's edges; a negative inset counts as 0, so a crop never grows
// the grab past the focus. Not locked inside (see vnSnapshot).
class vnConfigurableSnapshot : public vnSnapshot {
public:
	vnConfigurableSnapshot() = default;
	~vnConfigurableSnapshot() override;

	// Takes the source, even when refused: a source without a name is
	// deleted at once, the others with this object.
	void AddDevice(const char* name, vnSnapshot* source);
	int32_t Device_Count() const { return int32_t(fSources.size()); }
	int32_t Device_Name(int32_t index, zString& outName) const;  // -1 for a missing index
	int32_t CurrentDeviceIndex() const { return fCurrentIndex; }
	vnSnapshot* DeviceSnapshotByIndex(int32_t index) const;
	vnSnapshot* CurrentDeviceSnapshot() const { return DeviceSnapshotByIndex(fCurrentIndex); }
	// Stores the index whatever it is (-1: the focus chooses the device);
	// 0 when a device exists at it, else -1.
	int32_t SetCurrentDeviceByIndex(int32_t index);
	// The focus is not owned. Forgets the last focus rectangle.
	void SetFocus(vnFocus* focus);

	void Mute(bool mute) override;
	void SetIgnoreScreenDiffs(bool ignore) override;

	vnSnapshotBuffer* NewBuffer() override;
	bool IsScreenSaverActive() override;
	int32_t MouseInfo(zRect& outRect, zBuffer& outPixels, int32_t& outRowBytes, uint32_t& outColorSpace) override;
	int32_t Grab(vnSnapshotBuffer** buffer, const zRect& crop, zRect* outRect) override;
	zRect MaximumRect() override;

protected:
	int32_t do_open() override;
	void do_close() override;

private:
	bool focus_rect(zRect* outRect);
	vnSnapshot* device_for_rect(const zRect& rect) const;
	vnSnapshot* current_snapshot();

	std::vector<zString> fNames;
	std::vector<std::unique_ptr<vnSnapshot>> fSources;  // parallel to fNames
	int32_t fCurrentIndex = -1;
	vnFocus* fFocus = nullptr;
	zRect fLastFocusRect = zRect(0, 0);  // width 0: none yet
};
