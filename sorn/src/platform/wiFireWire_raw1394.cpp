#include <libavc1394/avc1394.h>
#include <libavc1394/rom1394.h>
#include <libraw1394/raw1394.h>

#include <atomic>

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

class RawBus : public wiFireWireBus {
public:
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
