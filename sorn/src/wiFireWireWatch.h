#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "wiUdevMonitor.h"

// What a FireWire device is, from its unit directories.
enum class wiFireWireUnit { kStorage, kCamcorder, kOther };

// The kind of a device from udev's "units" attribute of a FireWire node
// ("0x00609e:0x010483 0x00a02d:0x010001"): an SBP-2 unit makes it storage,
// else an AV/C unit a camcorder; anything else, or nothing, is other.
wiFireWireUnit wiFireWireUnitOf(const char* units);

// The settling delay of one batch of arrivals or departures, in
// microseconds: -1 (nothing is posted) when every device is storage or
// the batch is empty; else 1.5 s when its last device is a camcorder and
// 6 s when not.
int64_t wiFireWireSettleMicros(const std::vector<wiFireWireUnit>& batch);

// The FireWire hot-plug watch: udev's "firewire" devices on the calling
// thread's run loop. Each batch of arrivals (or of departures) posts one
// 'devA' (or 'devR') after its settling delay; devices present when the
// watch starts are not announced. How posts and delays are made is given,
// so tests run it on a clock of their own. The owner thread only.
class wiFireWireWatch {
public:
	static constexpr uint32_t kArrived = 'devA';
	static constexpr uint32_t kRemoved = 'devR';
	using Post = std::function<void(uint32_t what)>;
	// Calls fire once, delayMicros from now, on the owner thread.
	using Schedule = std::function<void(int64_t delayMicros, std::function<void()> fire)>;

	wiFireWireWatch(Post post, Schedule schedule);
	~wiFireWireWatch();
	wiFireWireWatch(const wiFireWireWatch&) = delete;
	wiFireWireWatch& operator=(const wiFireWireWatch&) = delete;

	// Watches udev on the calling thread's run loop. 0, or -1 when udev's
	// monitor cannot be made (nothing is watched then).
	int32_t Start();
	void Stop();

	// One batch as the monitor reads it: devices by sysfs path with their
	// units text ("" for a departure, whose kind the watch remembers).
	void Batch(bool arrived, const std::vector<std::pair<std::string, std::string>>& devices);

private:
	void read_monitor();

	Post fPost;
	Schedule fSchedule;
	std::map<std::string, wiFireWireUnit> fKnown;  // the kinds of the devices seen
	wiUdevMonitor fMonitor;
};
