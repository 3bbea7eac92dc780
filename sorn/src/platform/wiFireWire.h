#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The edge between the capture library and FireWire: the nodes of every
// port, read from their configuration ROM, with the signal format of
// their output plug asked by AV/C. Tests put a fake bus in its place.
struct wiFireWireDevice {
	uint64_t guid = 0;
	std::string name;    // the configuration ROM's text
	std::string vendor;
	uint32_t bus = 0;    // the port and bus of the node
	bool discovered = true;  // the node answered the AV/C status
	bool dv = false;         // its output plug sends DV
	uint8_t dvMode = 0;      // the DV mode byte (525 or 625 lines, SD or HD)
	bool mpeg2 = false;      // its output plug sends an MPEG-2 transport stream (HDV)
};

class wiFireWireBus {
public:
	using Opener = std::unique_ptr<wiFireWireBus> (*)();
	// The machine's FireWire (libraw1394); a bus with no nodes when the
	// machine has no FireWire or the driver does not answer.
	static std::unique_ptr<wiFireWireBus> Open();
	// Replaces the platform bus (null puts it back). For tests.
	static void SetOpener(Opener opener);

	virtual ~wiFireWireBus() = default;
	// Every AV/C node of every port. 0, -1 when the bus cannot be read.
	virtual int32_t ListDevices(std::vector<wiFireWireDevice>* out) = 0;
};
