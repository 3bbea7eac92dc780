/*
 * Turns udev's FireWire events into delayed notices of arrival and departure. Start lists the
 * devices already present, then the monitor's callback gathers what is waiting into one batch per
 * direction, and Batch sorts the devices by kind, picks a delay and schedules a single post. The
 * map of known kinds links the two directions, since a departing device is judged by what was
 * stored when it was first seen.
 */
#include "wiFireWireWatch.h"

#include <libudev.h>

#include <cstring>
#include <sstream>

namespace {

constexpr uint32_t kSpecifierSBP2 = 0x00609e;
constexpr uint32_t kVersionSBP2 = 0x010483;
constexpr uint32_t kSpecifierAVC = 0x00a02d;
constexpr uint32_t kVersionAVC = 0x010001;
constexpr int64_t kCamcorderSettleMicros = 1'500'000;
constexpr int64_t kOtherSettleMicros = 6'000'000;

}  // namespace

wiFireWireUnit wiFireWireUnitOf(const char* units)
{
	if (units == nullptr)
		return wiFireWireUnit::kOther;
	bool camcorder = false;
	std::istringstream words(units);
	for (std::string word; words >> word;) {
		unsigned specifier = 0;
		unsigned version = 0;
		if (std::sscanf(word.c_str(), "%x:%x", &specifier, &version) != 2)
			continue;
		// Storage ends the search at once while a camcorder is only noted, so a device with both
		// units is storage whatever their order.
		if (specifier == kSpecifierSBP2 && version == kVersionSBP2)
			return wiFireWireUnit::kStorage;
		camcorder = camcorder || (specifier == kSpecifierAVC && version == kVersionAVC);
	}
	return camcorder ? wiFireWireUnit::kCamcorder : wiFireWireUnit::kOther;
}

int64_t wiFireWireSettleMicros(const std::vector<wiFireWireUnit>& batch)
{
	// An empty batch leaves this true and returns -1, so back() below is reached only with at
	// least one device.
	bool allStorage = true;
	for (wiFireWireUnit unit : batch)
		allStorage = allStorage && unit == wiFireWireUnit::kStorage;
	if (allStorage)
		return -1;
	// Storage followed by a camcorder waits 1.5 s; a camcorder followed by storage waits 6 s.
	return batch.back() == wiFireWireUnit::kCamcorder ? kCamcorderSettleMicros : kOtherSettleMicros;
}

wiFireWireWatch::wiFireWireWatch(Post post, Schedule schedule)
	: fPost(std::move(post)), fSchedule(std::move(schedule))
{
}

wiFireWireWatch::~wiFireWireWatch()
{
	Stop();
}

int32_t wiFireWireWatch::Start()
{
	// The monitor listens before the scan, so a device plugged in between the two still raises its
	// event.
	if (fMonitor.Start("firewire", [this] { read_monitor(); }) != 0)
		return -1;
	udev* context = fMonitor.Context();
	// The devices present now are remembered, not announced.
	udev_enumerate* present = udev_enumerate_new(context);
	if (present != nullptr) {
		udev_enumerate_add_match_subsystem(present, "firewire");
		udev_enumerate_scan_devices(present);
		udev_list_entry* entry = nullptr;
		udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(present))
		{
			const char* path = udev_list_entry_get_name(entry);
			udev_device* device = udev_device_new_from_syspath(context, path);
			if (device != nullptr) {
				fKnown[path] = wiFireWireUnitOf(udev_device_get_sysattr_value(device, "units"));
				udev_device_unref(device);
			}
		}
		udev_enumerate_unref(present);
	}
	return 0;
}

void wiFireWireWatch::Stop()
{
	fMonitor.Stop();
}

// Everything the monitor holds now is one batch per direction.
void wiFireWireWatch::read_monitor()
{
	std::vector<std::pair<std::string, std::string>> arrived;
	std::vector<std::pair<std::string, std::string>> removed;
	fMonitor.ReceiveAll([&](udev_device* device) {
		const char* action = udev_device_get_action(device);
		const char* path = udev_device_get_syspath(device);
		const char* units = udev_device_get_sysattr_value(device, "units");
		if (action == nullptr || path == nullptr)
			return;
		if (std::strcmp(action, "add") == 0)
			arrived.emplace_back(path, units != nullptr ? units : "");
		else if (std::strcmp(action, "remove") == 0)
			removed.emplace_back(path, "");
	});
	if (!arrived.empty())
		Batch(true, arrived);
	if (!removed.empty())
		Batch(false, removed);
}

void wiFireWireWatch::Batch(bool arrived, const std::vector<std::pair<std::string, std::string>>& devices)
{
	std::vector<wiFireWireUnit> units;
	for (const auto& [path, text] : devices) {
		if (arrived) {
			units.push_back(wiFireWireUnitOf(text.c_str()));
			fKnown[path] = units.back();
		} else {
			auto known = fKnown.find(path);
			// A device that was never recorded counts as other, so its departure is still posted,
			// after 6 s.
			units.push_back(known != fKnown.end() ? known->second : wiFireWireUnit::kOther);
			if (known != fKnown.end())
				fKnown.erase(known);
		}
	}
	const int64_t delay = wiFireWireSettleMicros(units);
	if (delay < 0)
		return;
	const uint32_t what = arrived ? kArrived : kRemoved;
	// The closure holds its own copy of the post function and the code, not the watch, so it can
	// fire after the watch is gone.
	fSchedule(delay, [post = fPost, what] { post(what); });
}
