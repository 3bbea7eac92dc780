/*
 * Lists the AV/C nodes on the machine's FireWire ports and receives DV frames or transport packets
 * from one of them, using libraw1394, libavc1394 and libiec61883. Listing works on a temporary
 * handle, while a receiver owns a handle of its own from opening to destruction. Opening connects
 * the plugs, Start sets up the libiec61883 receiver and then the thread, and Stop undoes both but
 * keeps the connection, so a receiver can be started again. When connecting fails, the bus
 * registers are read to choose the error code.
 */
#include <libavc1394/avc1394.h>
#include <libiec61883/iec61883.h>
#include <libavc1394/rom1394.h>
#include <libraw1394/csr.h>
#include <libraw1394/raw1394.h>

#include <arpa/inet.h>
#include <poll.h>

#include <cerrno>

#include <atomic>
#include <thread>

#include "wiFireWire.h"

namespace {

// Null selects the libraw1394 bus. Atomic, so it can be replaced while another thread opens a bus.
std::atomic<wiFireWireBus::Opener> gOpener{nullptr};

constexpr quadlet_t kSignalFormatDV = 0x80;     // FMT byte: DVCR
constexpr quadlet_t kSignalFormatMPEG2 = 0xA0;  // FMT byte: MPEG-2 transport stream

// Asks the unit for the signal format of output plug 0. False when it
// does not answer.
bool ask_signal_format(raw1394handle_t handle, nodeid_t node, wiFireWireDevice* device)
{
	// The low byte of the first quadlet is the plug number, 0. The second goes out as all ones,
	// and the answer carries the format in its place.
	quadlet_t request[2] = {AVC1394_CTYPE_STATUS | AVC1394_SUBUNIT_TYPE_UNIT | AVC1394_SUBUNIT_ID_IGNORE
			| AVC1394_COMMAND_OUTPUT_PLUG_SIGNAL_FORMAT | 0,
		0xFFFFFFFF};
	unsigned int length = 0;
	quadlet_t* response = avc1394_transaction_block2(handle, node, request, 2, &length, 2);
	// A short answer, or one other than IMPLEMENTED, counts as none. A response that did arrive
	// must still be closed.
	if (response == nullptr || length < 2
		|| AVC1394_MASK_RESPONSE(response[0]) != AVC1394_RESPONSE_IMPLEMENTED) {
		if (response != nullptr)
			avc1394_transaction_block_close(handle);
		return false;
	}
	// The top byte is the format and the next one the mode: 0x80780000 gives DV with mode byte
	// 0x78.
	const quadlet_t format = response[1] >> 24;
	device->dv = format == kSignalFormatDV;
	device->dvMode = uint8_t(response[1] >> 16);
	device->mpeg2 = format == kSignalFormatMPEG2;
	avc1394_transaction_block_close(handle);
	return true;
}

constexpr uint64_t kPlugOutput0 = CSR_REGISTER_BASE + 0x904;  // oPCR[0] of IEC 61883-1

bool read_quadlet(raw1394handle_t handle, nodeid_t node, uint64_t address, uint32_t* out)
{
	quadlet_t value = 0;
	// Registers arrive in big-endian order. On failure the output is left alone, so the caller's
	// "unread" defaults survive.
	if (raw1394_read(handle, node, address, sizeof value, &value) != 0)
		return false;
	*out = ntohl(value);
	return true;
}

// What the resource manager has left and what plug 0 asks for, read
// after a connection failed: the registers say which of the two it was.
wiFireWireBusRoom read_room(raw1394handle_t handle, nodeid_t node)
{
	wiFireWireBusRoom room;
	// Bandwidth and channels are kept by the resource manager's node, the plug register by the
	// camcorder itself.
	const nodeid_t manager = raw1394_get_irm_id(handle);
	uint32_t value = 0;
	if (read_quadlet(handle, manager, CSR_REGISTER_BASE + CSR_BANDWIDTH_AVAILABLE, &value))
		room.bandwidthFree = int32_t(value & 0x1FFF);
	uint32_t high = 0;
	uint32_t low = 0;
	// The high register covers channels 0 to 31, which puts channel n at bit 63 - n. Unless both
	// halves are read, the value stays all ones and no channel looks taken.
	if (read_quadlet(handle, manager, CSR_REGISTER_BASE + CSR_CHANNELS_AVAILABLE_HI, &high)
		&& read_quadlet(handle, manager, CSR_REGISTER_BASE + CSR_CHANNELS_AVAILABLE_LO, &low))
		room.channelsFree = uint64_t(high) << 32 | low;
	room.bandwidthNeeded = iec61883_cmp_calc_bandwidth(handle, node, 0, -1);
	if (read_quadlet(handle, node, kPlugOutput0, &value)) {
		// For example, 0x81050000 means channel 5 with one point-to-point connection; bit 30 is
		// the broadcast connection.
		room.plugChannel = int32_t(value >> 16 & 0x3F);
		room.plugConnected = (value >> 24 & 0x3F) != 0 || (value >> 30 & 1) != 0;
	}
	return room;
}

// The node that has the GUID on the handle's port now; -1 when none.
int32_t find_node(raw1394handle_t handle, uint64_t guid)
{
	const int nodes = raw1394_get_nodecount(handle);
	for (int n = 0; n < nodes; ++n) {
		// 0xFFC0 addresses the local bus and the low six bits the node, so node 2 is 0xFFC2. As an
		// int32_t this stays positive and cannot be confused with -1.
		const auto node = nodeid_t(0xFFC0 | n);
		if (node != raw1394_get_local_id(handle) && rom1394_get_guid(handle, node) == guid)
			return node;
	}
	return -1;
}

class RawReceiver;
// The receiver whose thread is iterating: the bus-reset handler runs on
// that thread, inside the iteration.
thread_local RawReceiver* tIterating = nullptr;

// One connection and its receive thread, which waits on the handle's
// descriptor and lets libiec61883 assemble DV frames or transport packets.
// A bus reset is noted by the handler and dealt with after the iteration:
// the camcorder is looked for by GUID, the connection restored when it is
// there, and the handler told.
class RawReceiver : public wiFireWireReceiver {
public:
	~RawReceiver() override
	{
		// The thread uses the handle and the connection, so it ends first; the handle goes last
		// because disconnecting needs it.
		Stop();
		if (fChannel >= 0)
			iec61883_cmp_disconnect(fHandle, fNode, fOutputPlug, raw1394_get_local_id(fHandle),
				fInputPlug, unsigned(fChannel), unsigned(fBandwidth));
		raw1394_destroy_handle(fHandle);
	}
	static int32_t Open(const wiFireWireDevice& device, std::unique_ptr<wiFireWireReceiver>* out)
	{
		raw1394handle_t handle = raw1394_new_handle_on_port(device.port);
		if (handle == nullptr)
			return -1;
		// The receiver owns the handle from here on, so the failure return below also destroys it.
		auto receiver = std::unique_ptr<RawReceiver>(new RawReceiver(handle, device));
		receiver->fBandwidth = 1;  // ask for it
		receiver->fChannel = iec61883_cmp_connect(handle, device.node, &receiver->fOutputPlug,
			raw1394_get_local_id(handle), &receiver->fInputPlug, &receiver->fBandwidth);
		if (receiver->fChannel < 0)
			return wiFireWireConnectFailure(read_room(handle, device.node));
		raw1394_set_bus_reset_handler(handle, &RawReceiver::reset);
		*out = std::move(receiver);
		return 0;
	}
	int32_t Channel() const override { return fChannel < 0 ? 0 : fChannel; }
	int32_t Start(FrameHandler handler) override
	{
		Stop();
		fHandler = std::move(handler);
		// Cleared so that an old error is not taken for a lack of room.
		errno = 0;
		int started = -1;
		if (fMPEG2) {
			fPackets = iec61883_mpeg2_recv_init(fHandle, &RawReceiver::received_packet, this);
			started = fPackets != nullptr ? iec61883_mpeg2_recv_start(fPackets, fChannel) : -1;
		} else {
			fFrames = iec61883_dv_fb_init(fHandle, &RawReceiver::received_frame, this);
			started = fFrames != nullptr ? iec61883_dv_fb_start(fFrames, fChannel) : -1;
		}
		if (started != 0) {
			// The kernel's isochronous contexts or buffers are all taken.
			const bool noRoom = errno == EBUSY || errno == ENOSPC || errno == ENOMEM;
			// Closes whatever was set up. It comes after errno has been examined, since closing
			// may change it.
			Stop();
			return noRoom ? -2002 : -1;
		}
		// Stop left the flag set; it has to be cleared before the thread first tests it.
		fStop = false;
		fThread = std::thread([this] { receive(); });
		return 0;
	}
	void Stop() override
	{
		// The thread notices the flag after its current pass, and is joined before the objects its
		// iteration uses are closed. Not to be called from the frame handler, where the thread
		// would join itself.
		fStop = true;
		if (fThread.joinable())
			fThread.join();
		if (fFrames != nullptr)
			iec61883_dv_fb_close(fFrames);
		fFrames = nullptr;
		if (fPackets != nullptr)
			iec61883_mpeg2_close(fPackets);
		fPackets = nullptr;
	}

private:
	// A device that reports neither format is received as DV.
	RawReceiver(raw1394handle_t handle, const wiFireWireDevice& device)
		: fHandle(handle), fNode(device.node), fGuid(device.guid), fMPEG2(!device.dv && device.mpeg2)
	{
	}
	static int received_frame(unsigned char* data, int length, int complete, void* self)
	{
		static_cast<RawReceiver*>(self)->fHandler(data, length, complete ? kWhole : kDamaged);
		return 0;
	}
	static int received_packet(unsigned char* data, int length, unsigned int, void* self)
	{
		static_cast<RawReceiver*>(self)->fHandler(data, length, kWhole);
		return 0;
	}
	static int reset(raw1394handle_t handle, unsigned int generation)
	{
		// This handler replaces the library's default one, so it must record the new generation
		// itself, or later transactions would be refused as stale. The rest waits until the
		// iteration is over, because it needs transactions of its own.
		raw1394_update_generation(handle, generation);
		if (tIterating != nullptr)
			tIterating->fReset = true;
		return 0;
	}
	void after_reset()
	{
		// Cleared first: the transactions below may bring in another reset, which must stay noted
		// for the next pass.
		fReset = false;
		// A reset can renumber the nodes, so the old number proves nothing. If the camcorder is
		// gone the thread keeps running, and a later reset looks for it again.
		const int32_t node = find_node(fHandle, fGuid);
		if (node < 0) {
			fHandler(nullptr, 0, kDeviceGone);
			return;
		}
		fNode = nodeid_t(node);
		iec61883_cmp_reconnect(fHandle, fNode, &fOutputPlug, raw1394_get_local_id(fHandle), &fInputPlug,
			&fBandwidth, fChannel);
		fHandler(nullptr, 0, kBusReset);
	}
	void receive()
	{
		tIterating = this;
		pollfd ready{raw1394_get_fd(fHandle), POLLIN, 0};
		while (!fStop.load()) {
			// The 100 ms timeout limits how long Stop waits on a silent bus. A failed iteration
			// ends the loop.
			if (poll(&ready, 1, 100) > 0 && raw1394_loop_iterate(fHandle) < 0)
				break;
			if (fReset)
				after_reset();
		}
		tIterating = nullptr;
	}

	raw1394handle_t fHandle;
	nodeid_t fNode;
	const uint64_t fGuid;
	const bool fMPEG2;
	int fOutputPlug = -1;
	int fInputPlug = -1;
	int fBandwidth = 0;
	int fChannel = -1;
	iec61883_dv_fb_t fFrames = nullptr;
	iec61883_mpeg2_t fPackets = nullptr;
	FrameHandler fHandler;
	bool fReset = false;  // the receive thread's
	std::atomic<bool> fStop{false};
	std::thread fThread;
};

class RawBus : public wiFireWireBus {
public:
	int32_t OpenReceiver(const wiFireWireDevice& device, std::unique_ptr<wiFireWireReceiver>* out) override
	{
		return RawReceiver::Open(device, out);
	}

	int32_t ListDevices(std::vector<wiFireWireDevice>* out) override
	{
		out->clear();
		raw1394handle_t handle = raw1394_new_handle();
		if (handle == nullptr)
			return 0;  // no FireWire driver: no devices
		raw1394_portinfo ports[16];
		const int portCount = raw1394_get_port_info(handle, ports, 16);
		// The library may report more ports than the array holds, hence the second bound.
		for (int port = 0; port < portCount && port < 16; ++port) {
			if (raw1394_set_port(handle, port) < 0)
				continue;
			const int nodes = raw1394_get_nodecount(handle);
			for (int n = 0; n < nodes; ++n)
				add_node(handle, nodeid_t(0xFFC0 | n), uint32_t(port), out);
		}
		raw1394_destroy_handle(handle);
		return 0;
	}

private:
	static void add_node(raw1394handle_t handle, nodeid_t node, uint32_t port,
		std::vector<wiFireWireDevice>* out)
	{
		rom1394_directory directory{};
		if (rom1394_get_directory(handle, node, &directory) < 0)
			return;
		if (rom1394_get_node_type(&directory) == ROM1394_NODE_TYPE_AVC) {
			wiFireWireDevice device;
			device.guid = rom1394_get_guid(handle, node);
			device.name = directory.label != nullptr ? directory.label : "";
			if (directory.nr_textual_leafs > 0 && directory.textual_leafs[0] != nullptr)
				device.vendor = directory.textual_leafs[0];
			// Port in the upper half, bus number in the lower: port 1 with bus 0x3FF gives
			// 0x103FF.
			device.bus = port << 16 | (rom1394_get_bus_id(handle, node) & 0xFFFF);
			device.port = int32_t(port);
			device.node = node;
			// A node that does not answer is still listed, with both format flags false.
			device.discovered = ask_signal_format(handle, node, &device);
			out->push_back(std::move(device));
		}
		// The label and vendor were copied into strings above, so the directory can go.
		rom1394_free_directory(&directory);
	}
};

}  // namespace

int32_t wiFireWireConnectFailure(const wiFireWireBusRoom& room)
{
	// An unknown need of -1 never exceeds the free amount, so it falls through to the channel
	// test. Needing 1000 units with 800 left gives -2002.
	if (room.bandwidthFree >= 0 && room.bandwidthNeeded > room.bandwidthFree)
		return -2002;
	// Channel 5 is tested at bit 58, where a clear bit means taken. A connected plug occupies its
	// own channel, so that does not count against it. The range test comes first because -1 would
	// shift by 64.
	const bool plugChannelTaken = room.plugChannel >= 0 && !room.plugConnected
		&& (room.channelsFree >> (63 - room.plugChannel) & 1) == 0;
	if (room.channelsFree == 0 || plugChannelTaken)
		return -2001;
	return -1;
}

std::unique_ptr<wiFireWireBus> wiFireWireBus::Open()
{
	if (Opener opener = gOpener.load())
		return opener();
	return std::make_unique<RawBus>();
}

void wiFireWireBus::SetOpener(Opener opener)
{
	gOpener.store(opener);
}
