/*
 * Translates presets, applications and windows between their structs and zRecord, so that the
 * record overloads can delegate to the typed ones. Writers empty the target first, and readers
 * supply a default for a missing field. The list calls gather structs in a vector, which fill_list
 * then turns into child records.
 */
#include <cstdint>
#include <memory>
#include <vector>

#include "vnFocusRect.h"
#include "vnFocusWindow.h"
#include "zRecord.h"

namespace {

template <class Item>
void fill_list(const std::vector<Item>& items, zRecord& outList)
{
	outList.MakeEmpty();
	for (const Item& item : items) {
		auto child = std::make_unique<zRecord>();
		item.ToRecord(*child);
		// The list takes over the raw pointer here; until this release the unique_ptr frees the
		// child if ToRecord throws.
		outList.AddChild(child.release());
	}
}

}  // namespace

void vnFocusPreset::ToRecord(zRecord& outRecord) const
{
	outRecord.MakeEmpty();
	outRecord.SetCString("title", title, kNotifyNever);
	outRecord.SetUInt32("options", options, kNotifyNever);
	if (hasRect)
		outRecord.SetRect("rect", rect, kNotifyNever);
	// Id 0 means no id: it is left out, and FromRecord reads the gap back as 0.
	if (presetID != 0)
		outRecord.SetInt32("preset_id", presetID, kNotifyNever);
}

vnFocusPreset vnFocusPreset::FromRecord(const zRecord& record)
{
	vnFocusPreset preset;
	preset.title = record.AsCString("title", "");
	preset.options = record.AsUInt32("options", 0);
	// Tested first so that a record without a rectangle stays distinct from one holding an empty
	// rectangle.
	if (record.ExistsID(zStringID::ID("rect")))
		preset.SetRect(record.AsRect("rect", zRect()));
	preset.presetID = record.AsInt32("preset_id", 0);
	return preset;
}

void vnFocusRect::Presets(zRecord& outList) const
{
	fill_list(fPresets, outList);
}

void vnApplicationInfo::ToRecord(zRecord& outRecord) const
{
	outRecord.MakeEmpty();
	outRecord.SetCString("title", title, kNotifyNever);
	outRecord.SetCString("id", id, kNotifyNever);
	// Must stay 0, because FromRecord turns a record with any other high half into pid 0.
	outRecord.SetInt32("pid_high", 0, kNotifyNever);
	outRecord.SetInt32("pid_low", pid, kNotifyNever);
}

vnApplicationInfo vnApplicationInfo::FromRecord(const zRecord& record)
{
	vnApplicationInfo application;
	application.title = record.AsCString("title", "");
	application.id = record.AsCString("id", "");
	// A record whose high half is set names no process of this machine.
	application.pid = record.AsInt32("pid_high", 0) == 0 ? record.AsInt32("pid_low", 0) : 0;
	return application;
}

void vnWindowInfo::ToRecord(zRecord& outRecord) const
{
	outRecord.MakeEmpty();
	outRecord.SetCString("title", title, kNotifyNever);
	// The unsigned id travels as a signed number and is cast back on reading: 0x80000001 goes out
	// as -2147483647 and returns unchanged.
	outRecord.SetInt32("window_id", int32_t(windowID), kNotifyNever);
}

vnWindowInfo vnWindowInfo::FromRecord(const zRecord& record)
{
	vnWindowInfo window;
	window.title = record.AsCString("title", "");
	window.windowID = uint32_t(record.AsInt32("window_id", 0));
	return window;
}

void vnFocusWindow::FocusOnWindow(const zRecord& application, const zRecord& window)
{
	FocusOnWindow(vnApplicationInfo::FromRecord(application), vnWindowInfo::FromRecord(window));
}

void vnFocusWindow::GetFocus(zRecord& outApplication, zRecord& outWindow) const
{
	fApplication.ToRecord(outApplication);
	fWindow.ToRecord(outWindow);
}

void vnFocusWindow::Applications(zRecord& outList)
{
	std::vector<vnApplicationInfo> applications;
	Applications(&applications);
	fill_list(applications, outList);
}

int32_t vnFocusWindow::WindowsForApplication(const zRecord& application, zRecord& outList)
{
	std::vector<vnWindowInfo> windows;
	int32_t err = WindowsForApplication(vnApplicationInfo::FromRecord(application), &windows);
	// Runs even when err reports a failure, so outList does not keep entries from before the call.
	fill_list(windows, outList);
	return err;
}
