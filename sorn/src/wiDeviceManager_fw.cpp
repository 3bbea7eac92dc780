/*
 * Turns the DV and HDV devices on the FireWire bus into device entries, and keeps the table of
 * channel and bus pairs that running sessions use. Each listing reads the bus afresh, while the
 * table lives as long as the manager and is touched only under fLock. The merge joins camcorder
 * entries to a scanned list by guid.
 */
#include "wiDeviceManager_fw.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "platform/wiFireWire.h"
#include "wiDevIterator.h"
#include "zTrace.h"

wiDeviceManager_fw& wiDeviceManager_fw::Default()
{
	static wiDeviceManager_fw manager;
	return manager;
}

int32_t wiDeviceManager_fw::FillDeviceList(std::vector<wiDeviceEntry>* list, int32_t* outCount)
{
	if (outCount != nullptr)
		*outCount = 0;
	if (list == nullptr)
		return -22;
	std::vector<wiFireWireDevice> devices;
	if (wiFireWireBus::Open()->ListDevices(&devices) != 0)
		return -1;
	int32_t added = 0;
	int32_t undiscovered = 0;
	for (const wiFireWireDevice& device : devices) {
		if (!device.discovered)
			++undiscovered;
		if (!device.dv && !device.mpeg2)
			continue;
		wiDeviceEntry entry;
		entry.name = kDVDigitizerName;
		entry.input = wiUtils::ValidUTF8(device.name.c_str());
		entry.type = wiDevIterator::kDeviceVideo;
		char guid[32];
		// Decimal, at most 20 digits, so 32 bytes are enough with the suffix.
		// wiMergeFireWireEntries compares this text, so the other entries' guids must be written
		// the same way to match.
		std::snprintf(guid, sizeof guid, "%" PRIu64 "-0", device.guid);
		entry.guid = guid;
		list->push_back(std::move(entry));
		zTrace::Default()->TraceNote("                    %s \"%s\" \"%s\" %" PRIu64 " %s\n",
			kDVDigitizerName, device.name.c_str(), device.vendor.c_str(), device.guid,
			device.dv ? "dv" : "hdv");
		++added;
	}
	zTrace::Default()->TraceNote("wiDeviceManager_fw::FillDeviceList() - cnt %d, added %d, %d devs with no caps\n",
		int32_t(devices.size()), added, undiscovered);
	if (outCount != nullptr)
		*outCount = added;
	return 0;
}

int32_t wiDeviceManager_fw::AppendDeviceToRunning(int32_t channel, uint32_t bus)
{
	if (channel == -1)
		return 0;
	std::lock_guard<std::mutex> lock(fLock);
	const bool taken = std::find(fRunning.begin(), fRunning.end(), std::make_pair(channel, bus)) != fRunning.end();
	fRunning.emplace_back(channel, bus);
	return taken ? -2001 : 0;
}

void wiDeviceManager_fw::RemoveDeviceFromRunning(int32_t channel, uint32_t bus)
{
	std::lock_guard<std::mutex> lock(fLock);
	// Erases a single entry: when two sessions noted the same pair, the other one's stays.
	auto found = std::find(fRunning.begin(), fRunning.end(), std::make_pair(channel, bus));
	if (found != fRunning.end())
		fRunning.erase(found);
}

void wiMergeFireWireEntries(std::vector<wiDeviceEntry>* list, std::vector<wiDeviceEntry> camcorders)
{
	for (wiDeviceEntry& entry : *list) {
		if (entry.guid.Length() == 0)
			continue;
		auto same = std::find_if(camcorders.begin(), camcorders.end(),
			[&](const wiDeviceEntry& camcorder) { return camcorder.guid == entry.guid; });
		if (same == camcorders.end())
			continue;
		// The name is copied before the erase, which invalidates same. Once erased, the camcorder
		// is neither matched again nor appended below.
		entry.name = same->name;
		camcorders.erase(same);
	}
	for (wiDeviceEntry& camcorder : camcorders)
		list->push_back(std::move(camcorder));
}
