/*
 * Links video nodes to the sound cards that sit on the same hardware. wiUdevParent finds the sysfs
 * path of a device's USB parent or, failing that, its PCI parent, and a node and a card belong
 * together when these paths are equal. A paired node gets device 0 of the card, and the card's
 * entries leave the separate audio list.
 */
#include <libudev.h>

#include <algorithm>
#include <cstring>

#include "wiVideoDeviceList.h"

std::string wiUdevParent(const char* subsystem, const char* sysname)
{
	if (!subsystem || !sysname)
		return {};
	udev* context = udev_new();
	if (!context)
		return {};
	std::string path;
	udev_device* device = udev_device_new_from_subsystem_sysname(context, subsystem, sysname);
	if (device) {
		// Parents belong to the device and go with it.
		udev_device* parent =
			udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
		if (!parent)
			parent = udev_device_get_parent_with_subsystem_devtype(device, "pci", nullptr);
		// The path string belongs to the device too, so it is copied before the unref.
		if (parent && udev_device_get_syspath(parent))
			path = udev_device_get_syspath(parent);
		udev_device_unref(device);
	}
	udev_unref(context);
	return path;
}

void wiPairVideoWithSound(std::vector<wiVideoNode>* nodes, const std::vector<wiSoundCard>& cards,
	std::vector<wiDeviceEntry>* audioList)
{
	for (wiVideoNode& node : *nodes) {
		if (node.parent.empty())
			continue;
		auto card = std::find_if(cards.begin(), cards.end(),
			[&](const wiSoundCard& each) { return each.parent == node.parent; });
		if (card == cards.end())
			continue;
		// The closing comma keeps card "U1" from also matching entries of "U10".
		const std::string prefix = "hw:CARD=" + card->id + ",";
		node.soundDevice = prefix + "DEV=0";
		std::erase_if(*audioList, [&](const wiDeviceEntry& entry) {
			return std::strncmp(entry.guid.String(), prefix.c_str(), prefix.size()) == 0;
		});
	}
}
