/*
 * Presents several screen sources as one and sends each request to the chosen device or, without
 * one, to the device that overlaps the focus rectangle best. A grab turns the caller's insets into
 * the crop that device expects and remembers the focus, which later calls fall back on when the
 * focus gives no rectangle. Opening, muting and the ignore-diffs flag reach only the devices
 * already added, so devices are to be added first.
 */
#include "vnConfigurableSnapshot.h"

#include <algorithm>

#include "vnFocus.h"

namespace {

int32_t saturated(int64_t value)
{
	return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

vnConfigurableSnapshot::~vnConfigurableSnapshot() = default;

void vnConfigurableSnapshot::AddDevice(const char* name, vnSnapshot* source)
{
	// Ownership is taken before the check, so a source passed with a null name is deleted rather
	// than leaked.
	std::unique_ptr<vnSnapshot> owned(source);
	if (name == nullptr || owned == nullptr)
		return;
	fNames.emplace_back(name);
	fSources.push_back(std::move(owned));
}

int32_t vnConfigurableSnapshot::Device_Name(int32_t index, zString& outName) const
{
	if (index < 0 || index >= Device_Count())
		return -1;
	outName = fNames[size_t(index)];
	return 0;
}

vnSnapshot* vnConfigurableSnapshot::DeviceSnapshotByIndex(int32_t index) const
{
	if (index < 0 || index >= Device_Count())
		return nullptr;
	return fSources[size_t(index)].get();
}

int32_t vnConfigurableSnapshot::SetCurrentDeviceByIndex(int32_t index)
{
	// The index is stored even when no device has it; -1 only reports that.
	fCurrentIndex = index;
	return DeviceSnapshotByIndex(index) != nullptr ? 0 : -1;
}

void vnConfigurableSnapshot::SetFocus(vnFocus* focus)
{
	fFocus = focus;
	// A rectangle remembered from the previous focus must not serve the new one.
	fLastFocusRect = zRect(0, 0);
}

void vnConfigurableSnapshot::Mute(bool mute)
{
	vnSnapshot::Mute(mute);
	for (auto& source : fSources)
		source->Mute(mute);
}

void vnConfigurableSnapshot::SetIgnoreScreenDiffs(bool ignore)
{
	vnSnapshot::SetIgnoreScreenDiffs(ignore);
	for (auto& source : fSources)
		source->SetIgnoreScreenDiffs(ignore);
}

int32_t vnConfigurableSnapshot::do_open()
{
	for (auto& source : fSources)
		source->Open();
	// A device that fails to open does not fail the whole; it still counts as opened, so do_close
	// can close each one.
	return 0;
}

void vnConfigurableSnapshot::do_close()
{
	for (auto& source : fSources)
		source->Close();
}

bool vnConfigurableSnapshot::focus_rect(zRect* outRect)
{
	return fFocus != nullptr && fFocus->Rect(*outRect) == 0;
}

// The device showing the largest part of rect: one whose overlap is wider
// or taller than the best so far wins; ties keep the earlier device.
vnSnapshot* vnConfigurableSnapshot::device_for_rect(const zRect& rect) const
{
	vnSnapshot* chosen = nullptr;
	zRect best;
	for (const auto& source : fSources) {
		zRect overlap = source->MaximumRect();
		overlap.Intersection(rect);
		if (vnWidth64(overlap) > vnWidth64(best) || vnHeight64(overlap) > vnHeight64(best)) {
			best = overlap;
			chosen = source.get();
		}
	}
	return chosen;
}

vnSnapshot* vnConfigurableSnapshot::current_snapshot()
{
	if (vnSnapshot* current = CurrentDeviceSnapshot())
		return current;
	zRect focus;
	if (focus_rect(&focus))
		return device_for_rect(focus);
	return nullptr;
}

vnSnapshotBuffer* vnConfigurableSnapshot::NewBuffer()
{
	vnSnapshot* source = current_snapshot();
	return source != nullptr ? source->NewBuffer() : nullptr;
}

bool vnConfigurableSnapshot::IsScreenSaverActive()
{
	vnSnapshot* source = current_snapshot();
	return source != nullptr && source->IsScreenSaverActive();
}

int32_t vnConfigurableSnapshot::MouseInfo(zRect& outRect, zBuffer& outPixels, int32_t& outRowBytes, uint32_t& outColorSpace)
{
	vnSnapshot* source = current_snapshot();
	if (source == nullptr)
		return -1;
	return source->MouseInfo(outRect, outPixels, outRowBytes, outColorSpace);
}

zRect vnConfigurableSnapshot::MaximumRect()
{
	zRect rect;
	if (focus_rect(&rect))
		return rect;
	if (vnSnapshot* current = CurrentDeviceSnapshot()) {
		rect = current->MaximumRect();
		vnClampRectSize(rect, kMaxSnapshotSide);
		return rect;
	}
	// Only Grab sets this rectangle; a width of 1 or less means none is remembered.
	if (vnWidth64(fLastFocusRect) > 1)
		return fLastFocusRect;
	return zRect();
}

int32_t vnConfigurableSnapshot::Grab(vnSnapshotBuffer** buffer, const zRect& crop, zRect* outRect)
{
	if (buffer == nullptr)
		return -1;
	zRect focus;
	bool hasFocus = focus_rect(&focus);
	vnSnapshot* device = CurrentDeviceSnapshot();
	if (device == nullptr) {
		if (!hasFocus) {
			if (vnWidth64(fLastFocusRect) <= 1)
				return -1;
			focus = fLastFocusRect;
		}
		device = device_for_rect(focus);
		if (device == nullptr)
			return -1;
		// A remembered rectangle needs the same translation below as a live focus.
		hasFocus = true;
	}
	if (*buffer == nullptr)
		*buffer = device->NewBuffer();

	zRect deviceCrop = crop;
	if (hasFocus) {
		// Insets from the network: a negative one would reach past the focus.
		const zRect display = device->MaximumRect();
		// Left and top become global coordinates, right and bottom distances from the display's
		// edges. With a focus spanning 100 to 899 on a display whose right edge is 1919, insets of
		// 10 and 20 give left 110 and right 20 + 1020 = 1040, so the grab ends at 879. The sums
		// are made in 64 bits and clamped because a huge inset would overflow int32.
		deviceCrop.left = saturated(int64_t(std::max(crop.left, 0)) + focus.left);
		deviceCrop.top = saturated(int64_t(std::max(crop.top, 0)) + focus.top);
		deviceCrop.right = saturated(int64_t(std::max(crop.right, 0)) + (int64_t(display.right) - focus.right));
		deviceCrop.bottom = saturated(int64_t(std::max(crop.bottom, 0)) + (int64_t(display.bottom) - focus.bottom));
		fLastFocusRect = focus;
	}
	return device->Grab(buffer, deviceCrop, outRect);
}
