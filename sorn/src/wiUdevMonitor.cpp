/*
 * Ties a udev monitor for one subsystem to the calling thread's run loop. Start builds the
 * context, monitor, filter and loop source in turn, and a failure at any step unwinds through
 * Stop, which tests and then nulls each handle. ReceiveAll drains the waiting devices.
 */
#include "wiUdevMonitor.h"

#include <libudev.h>

wiUdevMonitor::~wiUdevMonitor()
{
	Stop();
}

int32_t wiUdevMonitor::Start(const char* subsystem, std::function<void()> readable)
{
	Stop();
	fUdev = udev_new();
	fLoop = zRunLoop::Current();
	if (fUdev != nullptr)
		fMonitor = udev_monitor_new_from_netlink(fUdev, "udev");
	if (fLoop == nullptr || fMonitor == nullptr
		|| udev_monitor_filter_add_match_subsystem_devtype(fMonitor, subsystem, nullptr) < 0
		|| udev_monitor_enable_receiving(fMonitor) < 0
		|| fLoop->AddSource(udev_monitor_get_fd(fMonitor), zRunLoop::kReadable,
			   [readable = std::move(readable)](zRunLoopID, uint32_t) { readable(); }, &fSource)
			!= 0) {
		Stop();
		return -1;
	}
	return 0;
}

void wiUdevMonitor::Stop()
{
	// The source goes first, while the monitor still keeps the watched descriptor open.
	if (fSource != 0 && fLoop != nullptr)
		fLoop->Remove(fSource);
	fSource = 0;
	fLoop = nullptr;
	if (fMonitor != nullptr)
		udev_monitor_unref(fMonitor);
	fMonitor = nullptr;
	if (fUdev != nullptr)
		udev_unref(fUdev);
	fUdev = nullptr;
}

int32_t wiUdevMonitor::ReceiveAll(const std::function<void(udev_device* device)>& take)
{
	int32_t count = 0;
	// fMonitor is read again each round, so a take that calls Stop ends the loop.
	while (fMonitor != nullptr) {
		udev_device* device = udev_monitor_receive_device(fMonitor);
		if (device == nullptr)
			break;
		take(device);
		udev_device_unref(device);
		++count;
	}
	return count;
}
