#pragma once
#include <cstdint>
#include <functional>

#include "zRunLoop.h"

struct udev;
struct udev_device;
struct udev_monitor;

// One subsystem's udev events watched on the run loop of the thread that
// starts it: the udev context, the monitor filtered to the subsystem, and
// the monitor's descriptor as a source of that loop. The owner thread only.
class wiUdevMonitor {
public:
	wiUdevMonitor() = default;
	~wiUdevMonitor();
	wiUdevMonitor(const wiUdevMonitor&) = delete;
	wiUdevMonitor& operator=(const wiUdevMonitor&) = delete;

	// Stops what ran before, then watches subsystem; readable runs on this
	// thread's loop whenever events wait. 0, or -1 when there is no loop
	// or udev's monitor cannot be made (nothing is watched then).
	int32_t Start(const char* subsystem, std::function<void()> readable);
	// Removes the source and frees the monitor and context; safe when
	// nothing runs.
	void Stop();

	// The context while started (for enumerating), else null.
	udev* Context() const { return fUdev; }
	// Hands each waiting device to take, which must not keep it; the device
	// is freed after. The number handed.
	int32_t ReceiveAll(const std::function<void(udev_device* device)>& take);

private:
	udev* fUdev = nullptr;
	udev_monitor* fMonitor = nullptr;
	zRunLoop* fLoop = nullptr;
	zRunLoopID fSource = 0;
};
