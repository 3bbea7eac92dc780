#pragma once
#include <cstdint>
#include <functional>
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
	int32_t port = 0;    // where it is reached
	uint16_t node = 0;
	bool discovered = true;  // the node answered the AV/C status
	bool dv = false;         // its output plug sends DV
	uint8_t dvMode = 0;      // the DV mode byte (525 or 625 lines, SD or HD)
	bool mpeg2 = false;      // its output plug sends an MPEG-2 transport stream (HDV)
};

// The isochronous reception of whole DV frames from a camcorder's output
// plug 0, connected when opened.
class wiFireWireReceiver {
public:
	// Each frame on the receive thread: its bytes (valid only during the
	// call), its length and 0 for a whole frame or 2 for a damaged one.
	using FrameHandler = std::function<void(const uint8_t* frame, int32_t length, int32_t message)>;

	virtual ~wiFireWireReceiver() = default;  // disconnects
	virtual int32_t Channel() const = 0;  // the isochronous channel; 0 for none
	// Starts the receive thread. 0 or -1.
	virtual int32_t Start(FrameHandler handler) = 0;
	// Ends the receive thread: the handler is not called once it returns.
	virtual void Stop() = 0;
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
	// Connects to the device's output plug 0. 0; -1 when the connection
	// cannot be made (the channel is busy or the bus lacks bandwidth).
	virtual int32_t OpenReceiver(const wiFireWireDevice& device,
		std::unique_ptr<wiFireWireReceiver>* out) = 0;
};
