#pragma once
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "wiUtils.h"

// The FireWire camcorders and the isochronous channels in use. One per
// process (Default). The camcorder list is read from the bus at each call;
// the running table keeps one entry per running FireWire session, so that
// two sessions never receive on one channel of one bus. Safe from any
// thread.
class wiDeviceManager_fw {
public:
	// The name every camcorder's entry carries: what routes a session to
	// FireWire. Documents keep it inside unique ids: it never changes.
	static constexpr const char* kDVDigitizerName = "FireWire DV Camcorder";

	static wiDeviceManager_fw& Default();

	// Appends an entry for each camcorder sending DV or an MPEG-2
	// transport stream (HDV): the digitizer name, the camcorder's name as
	// input, video, guid "%llu-0" of its GUID. 0, or -1 when the bus
	// cannot be read; outCount (may be null) gets the number appended.
	int32_t FillDeviceList(std::vector<wiDeviceEntry>* list, int32_t* outCount);

	// Notes a running session on channel and bus: 0, or -2001 when a
	// session runs there already (the pair is noted in both cases, each
	// session removes its own). Channel -1 (none) notes nothing.
	int32_t AppendDeviceToRunning(int32_t channel, uint32_t bus);
	void RemoveDeviceFromRunning(int32_t channel, uint32_t bus);

private:
	std::mutex fLock;
	std::vector<std::pair<int32_t, uint32_t>> fRunning;  // guarded by fLock
};

// Merges the camcorder list into the device list: an entry whose guid a
// camcorder also has takes the camcorder's name (so it opens as a FireWire
// session, keeping its own input name) and the camcorder is not listed
// again; the other camcorders are appended.
void wiMergeFireWireEntries(std::vector<wiDeviceEntry>* list, std::vector<wiDeviceEntry> camcorders);
