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

// The isochronous reception of a camcorder's output plug 0, connected
// when opened: whole DV frames from a DV camcorder, 188-byte transport
// packets from an HDV one.
class wiFireWireReceiver {
public:
	// What the handler is told, with the data or without (null, 0).
	enum Message : int32_t {
		kWhole = 0,       // a whole DV frame, or a run of transport packets
		kDamaged = 2,     // a DV frame damaged on the way
		kBusReset = 3,    // the bus was reset: the stream stops until the camcorder sends again
		kDeviceGone = 4,  // the camcorder left the bus
	};
	// Called on the receive thread: the bytes are valid only during the call.
	using FrameHandler = std::function<void(const uint8_t* data, int32_t length, int32_t message)>;

	virtual ~wiFireWireReceiver() = default;  // disconnects
	virtual int32_t Channel() const = 0;  // the isochronous channel; 0 for none
	// Starts the receive thread. 0; -2002 when the adapter has no room
	// for another reception; -1 otherwise.
	virtual int32_t Start(FrameHandler handler) = 0;
	// Ends the receive thread: the handler is not called once it returns.
	virtual void Stop() = 0;
};

// What the bus's isochronous resource manager has left when a connection
// fails, and what the camcorder's output plug asked for.
struct wiFireWireBusRoom {
	int32_t bandwidthFree = -1;    // allocation units; -1 when unread
	int32_t bandwidthNeeded = -1;  // of the plug at its speed; -1 when unknown
	uint64_t channelsFree = ~0ull; // bit 63 - n set: channel n is free
	int32_t plugChannel = -1;      // the channel the plug is set to send on; -1 when unread
	bool plugConnected = false;    // the plug sends already (a connection to overlay)
};

// Why a connection failed: -2002 when the bandwidth left is less than the
// plug needs; -2001 when no channel is free, or the plug's own channel is
// taken by another talker while the plug sends on none; -1 otherwise.
int32_t wiFireWireConnectFailure(const wiFireWireBusRoom& room);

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
	// Connects to the device's output plug 0: 0; -2001 when the channel
	// is busy, -2002 when the bus lacks the bandwidth, -1 for any other
	// failure (wiFireWireConnectFailure).
	virtual int32_t OpenReceiver(const wiFireWireDevice& device,
		std::unique_ptr<wiFireWireReceiver>* out) = 0;
};
