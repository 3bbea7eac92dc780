/*
 * Lists the machine's video nodes paired with their sound cards, and finds the node and input that
 * a saved record means. Nodes come from the installed lister or a scan, and the ALSA cards are
 * matched to them by udev parent. Lookup tries the guid first, since it depends on the bus
 * position, and falls back to the card and input names.
 */
#include <alsa/asoundlib.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "wiVideoDeviceList.h"

namespace {

std::atomic<wiVideoNodeLister> gLister{nullptr};

std::vector<wiVideoNode> scan_machine()
{
	std::vector<wiVideoNode> nodes;
	wiScanVideoNodes(wiVideoNodePaths(), &nodes);
	return nodes;
}

std::string card_id(int card)
{
	snd_ctl_t* control = nullptr;
	const std::string name = "hw:" + std::to_string(card);
	if (snd_ctl_open(&control, name.c_str(), 0) < 0)
		return {};
	snd_ctl_card_info_t* info = nullptr;
	snd_ctl_card_info_alloca(&info);
	std::string id;
	if (snd_ctl_card_info(control, info) >= 0)
		id = snd_ctl_card_info_get_id(info);
	snd_ctl_close(control);
	return id;
}

// The input of the node a guid names; -1 when it names none of its inputs.
int32_t input_for_guid(const wiVideoNode& node, uint64_t deviceID, uint64_t inputID)
{
	if (wiVideoDeviceID(node.busInfo) != deviceID)
		return -1;
	// Matches the guid written for a node without inputs, which carries index 0.
	if (node.inputs.empty())
		return inputID == 0 ? 0 : -1;
	return inputID < node.inputs.size() ? int32_t(inputID) : -1;
}

}  // namespace

std::vector<wiSoundCard> wiListSoundCards()
{
	std::vector<wiSoundCard> cards;
	int card = -1;
	// Starting from -1 yields the first card, and card becomes -1 again after the last.
	while (snd_card_next(&card) >= 0 && card >= 0) {
		wiSoundCard each;
		each.id = card_id(card);
		if (each.id.empty())
			continue;
		each.parent = wiUdevParent("sound", ("card" + std::to_string(card)).c_str());
		cards.push_back(std::move(each));
	}
	return cards;
}

std::vector<wiVideoNode> wiListVideoNodes(std::vector<wiDeviceEntry>* audioList)
{
	const wiVideoNodeLister lister = gLister.load();
	std::vector<wiVideoNode> nodes = lister ? lister() : scan_machine();
	// With no nodes there is nothing to pair, so the sound cards are not opened.
	if (nodes.empty())
		return nodes;
	std::vector<wiDeviceEntry> ignored;
	wiPairVideoWithSound(&nodes, wiListSoundCards(), audioList ? audioList : &ignored);
	return nodes;
}

void wiSetVideoNodeLister(wiVideoNodeLister lister)
{
	gLister.store(lister);
}

int32_t wiFindVideoInput(const std::vector<wiVideoNode>& nodes, const char* url, const char* guid,
	const char* inputName, size_t* outNode, int32_t* outInput)
{
	if (!outNode || !outInput)
		return -22;
	uint64_t deviceID = 0;
	uint64_t inputID = 0;
	char end = 0;
	// The trailing %c detects extra text: "12-3" converts two values and is accepted, "12-3x"
	// converts three and is not.
	if (guid && std::sscanf(guid, "%" SCNu64 "-%" SCNu64 "%c", &deviceID, &inputID, &end) == 2) {
		for (size_t i = 0; i < nodes.size(); ++i) {
			const int32_t input = input_for_guid(nodes[i], deviceID, inputID);
			if (input >= 0) {
				*outNode = i;
				*outInput = input;
				return 0;
			}
		}
	}
	for (size_t i = 0; url && i < nodes.size(); ++i) {
		const wiVideoNode& node = nodes[i];
		if (node.name != url)
			continue;
		if (!inputName || !*inputName || node.inputs.empty()) {
			*outNode = i;
			*outInput = node.selectedInput;
			return 0;
		}
		// If this node lacks the named input, the search goes on to the next node with the same
		// card name.
		for (size_t input = 0; input < node.inputs.size(); ++input) {
			if (node.inputs[input] == inputName) {
				*outNode = i;
				*outInput = int32_t(input);
				return 0;
			}
		}
	}
	return -1;
}
