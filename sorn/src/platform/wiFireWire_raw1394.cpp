#include <libavc1394/avc1394.h>
#include <libiec61883/iec61883.h>
#include <libavc1394/rom1394.h>
#include <libraw1394/raw1394.h>

#include <poll.h>

#include <atomic>
#include <thread>

#include "wiFireWire.h"

namespace {

std::atomic<wiFireWireBus::Opener> gOpener{nullptr};

constexpr quadlet_t kSignalFormatDV = 0x80;     // FMT byte: DVCR
constexpr quadlet_t kSignalFormatMPEG2 = 0xA0;  // FMT byte: MPEG-2 transport stream

// Asks the unit for the signal format of output plug 0. False when it
// does not answer.
bool ask_signal_format(raw1394handle_t handle, nodeid_t node, wiFireWireDevice* device)
{
	quadlet_t request[2] = {AVC1394_CTYPE_STATUS | AVC1394_SUBUNIT_TYPE_UNIT | AVC1394_SUBUNIT_ID_IGNORE
			| AVC1394_COMMAND_OUTPUT_PLUG_SIGNAL_FORMAT | 0,
		0xFFFFFFFF};
	unsigned int length = 0;
	quadlet_t* response = avc1394_transaction_block2(handle, node, request, 2, &length, 2);
	if (response == nullptr || length < 2
		|| AVC1394_MASK_RESPONSE(response[0]) != AVC1394_RESPONSE_IMPLEMENTED) {
		if (response != nullptr)
			avc1394_transaction_block_close(handle);
		return false;
	}
	const quadlet_t format = response[1] >> 24;
	device->dv = format == kSignalFormatDV;
	device->dvMode = uint8_t(response[1] >> 16);
	device->mpeg2 = format == kSignalFormatMPEG2;
	avc1394_transaction_block_close(handle);
	return true;
}

// One connection and its receive thread, which waits on the handle's
// descriptor and lets libiec61883 assemble the frames.
class RawReceiver : public wiFireWireReceiver {
public:
	~RawReceiver() override
	{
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
		auto receiver = std::unique_ptr<RawReceiver>(new RawReceiver(handle, device.node));
		receiver->fBandwidth = 1;  // ask for it
		receiver->fChannel = iec61883_cmp_connect(handle, device.node, &receiver->fOutputPlug,
			raw1394_get_local_id(handle), &receiver->fInputPlug, &receiver->fBandwidth);
		if (receiver->fChannel < 0)
			return -1;
		*out = std::move(receiver);
		return 0;
	}
	int32_t Channel() const override { return fChannel < 0 ? 0 : fChannel; }
	int32_t Start(FrameHandler handler) override
	{
		Stop();
		fHandler = std::move(handler);
		fFrames = iec61883_dv_fb_init(fHandle, &RawReceiver::received, this);
		if (fFrames == nullptr || iec61883_dv_fb_start(fFrames, fChannel) != 0)
			return -1;
		fStop = false;
		fThread = std::thread([this] { receive(); });
		return 0;
	}
	void Stop() override
	{
		fStop = true;
		if (fThread.joinable())
			fThread.join();
		if (fFrames != nullptr)
			iec61883_dv_fb_close(fFrames);
		fFrames = nullptr;
	}

private:
	RawReceiver(raw1394handle_t handle, nodeid_t node) : fHandle(handle), fNode(node) {}
	static int received(unsigned char* data, int length, int complete, void* self)
	{
		static_cast<RawReceiver*>(self)->fHandler(data, length, complete ? 0 : 2);
		return 0;
	}
	void receive()
	{
		pollfd ready{raw1394_get_fd(fHandle), POLLIN, 0};
		while (!fStop.load()) {
			if (poll(&ready, 1, 100) > 0 && raw1394_loop_iterate(fHandle) < 0)
				break;
		}
	}

	raw1394handle_t fHandle;
	nodeid_t fNode;
	int fOutputPlug = -1;
	int fInputPlug = -1;
	int fBandwidth = 0;
	int fChannel = -1;
	iec61883_dv_fb_t fFrames = nullptr;
	FrameHandler fHandler;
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
			device.bus = port << 16 | (rom1394_get_bus_id(handle, node) & 0xFFFF);
			device.port = int32_t(port);
			device.node = node;
			device.discovered = ask_signal_format(handle, node, &device);
			out->push_back(std::move(device));
		}
		rom1394_free_directory(&directory);
	}
};

}  // namespace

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
