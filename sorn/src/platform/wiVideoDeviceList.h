#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "wiUtils.h"

// What the device list needs of one capture device node.
struct wiVideoNode {
	std::string name;     // the driver's card name
	std::string busInfo;  // where the device sits ("usb-0000:00:14.0-1")
	std::vector<std::string> inputs;
	int32_t selectedInput = 0;
	// The device shows each of its inputs as a device of its own; a
	// device that does not is listed once, for its selected input.
	bool inputsAsDevices = true;
	std::string parent = {};       // the USB device or PCI function it hangs off (udev)
	std::string soundDevice = {};  // the capture PCM of its own sound card, once paired
	std::string path = {};         // the node that opens it ("/dev/video0")
};

// An ALSA card as udev shows it.
struct wiSoundCard {
	std::string id;      // the card's id ("C920")
	std::string parent;  // as wiVideoNode::parent
};

// The video nodes of the machine ("/dev/video0", ...), in number order.
std::vector<std::string> wiVideoNodePaths();
// Appends a node for each path that opens as a capture device (metadata
// and output nodes do not), with its udev parent.
void wiScanVideoNodes(const std::vector<std::string>& paths, std::vector<wiVideoNode>* out);

// The USB device or PCI function above a device of a subsystem
// ("video4linux" "video0", "sound" "card1"), as a sysfs path; empty when
// udev does not know the device or it sits on neither bus.
std::string wiUdevParent(const char* subsystem, const char* sysname);

// Pairs each node with the first card on the same parent: the node's sound
// device becomes that card's first capture PCM, and the card's entries
// leave the audio list, since the camera's session opens its sound.
void wiPairVideoWithSound(std::vector<wiVideoNode>* nodes, const std::vector<wiSoundCard>& cards,
	std::vector<wiDeviceEntry>* audioList);

// Uncompressed digitizers that the capture path cannot take (10-bit ones,
// left out) or can take only as one device (8-bit ones, never split into
// their inputs); every other name is usable.
enum class wiDigitizerUse { kSkip, kWhole, kUsable };
wiDigitizerUse wiVideoDigitizerUse(const char* name);

// The 64-bit id of a device, derived from its bus information alone, so
// it stays the same across runs and renumbered nodes.
uint64_t wiVideoDeviceID(const std::string& busInfo);

// Appends the node's entries: none for a skipped digitizer; one with no
// input name for a node without inputs; one for the selected input of a
// node that is listed whole; else one per input, in input order. Each
// guid is "%llu-%llu" of the device id and the input index.
void wiAppendVideoEntries(const wiVideoNode& node, std::vector<wiDeviceEntry>* list);

// The machine's ALSA cards with their udev parents.
std::vector<wiSoundCard> wiListSoundCards();

// The capture nodes as the device list and the sessions see them: the
// machine's, each paired with its own sound card, whose entries then leave
// audioList (when given).
std::vector<wiVideoNode> wiListVideoNodes(std::vector<wiDeviceEntry>* audioList);
// Replaces the scan of the machine's nodes (null puts it back); the
// pairing with sound cards still applies. For tests; call it while no one
// lists devices.
using wiVideoNodeLister = std::vector<wiVideoNode> (*)();
void wiSetVideoNodeLister(wiVideoNodeLister lister);

// The node and input a device record names: the node whose id and the
// input the guid gives ("%llu-%llu"), else the node named url with the
// input named inputName (its selected input when it has none). 0, or -1
// when nothing matches.
int32_t wiFindVideoInput(const std::vector<wiVideoNode>& nodes, const char* url, const char* guid,
	const char* inputName, size_t* outNode, int32_t* outInput);
