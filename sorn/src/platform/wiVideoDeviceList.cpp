/*
 * Turns a capture node into device list entries. The card name decides whether the node is left
 * out, listed once or split into one entry per input, and each entry's guid joins a hash of the
 * bus information to an input index. wiFindVideoInput hashes the bus information again to match a
 * guid, so the hash and the guid layout must change together.
 */
#include "wiVideoDeviceList.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "wiDevIterator.h"

wiDigitizerUse wiVideoDigitizerUse(const char* name)
{
	if (!name)
		return wiDigitizerUse::kUsable;
	if (std::strcmp(name, "ProIO Uncompressed 10 bit 422 Video") == 0
		|| std::strcmp(name, "AJA Kona 10-bit Digitizer") == 0 || std::strstr(name, "AJA 10-bit"))
		return wiDigitizerUse::kSkip;
	if (std::strcmp(name, "ProIO Uncompressed 8 bit 422 Video") == 0
		|| std::strcmp(name, "AJA Kona   8-bit Digitizer") == 0 || std::strstr(name, "AJA   8-bit"))
		return wiDigitizerUse::kWhole;
	return wiDigitizerUse::kUsable;
}

uint64_t wiVideoDeviceID(const std::string& busInfo)
{
	// FNV-1a: fixed by its definition, unlike std::hash.
	uint64_t hash = 14695981039346656037ull;
	for (unsigned char byte : busInfo) {
		hash ^= byte;
		hash *= 1099511628211ull;
	}
	return hash;
}

namespace {

void append_entry(const wiVideoNode& node, int32_t input, std::vector<wiDeviceEntry>* list)
{
	wiDeviceEntry entry;
	entry.name = node.name.c_str();
	entry.type = wiDevIterator::kDeviceVideo;
	// An input outside the list, such as the -1 passed for a node without inputs, leaves the input
	// name unset and puts index 0 in the guid.
	const bool named = input >= 0 && input < int32_t(node.inputs.size());
	if (named)
		entry.input = node.inputs[size_t(input)].c_str();
	// Two 20-digit numbers, the dash and the terminator take 42 bytes, so 48 hold the longest
	// guid.
	char guid[48];
	std::snprintf(guid, sizeof guid, "%" PRIu64 "-%" PRIu64, wiVideoDeviceID(node.busInfo),
		uint64_t(named ? input : 0));
	entry.guid = guid;
	list->push_back(std::move(entry));
}

}  // namespace

void wiAppendVideoEntries(const wiVideoNode& node, std::vector<wiDeviceEntry>* list)
{
	const wiDigitizerUse use = wiVideoDigitizerUse(node.name.c_str());
	if (use == wiDigitizerUse::kSkip)
		return;
	if (node.inputs.empty())
		append_entry(node, -1, list);
	else if (use == wiDigitizerUse::kWhole || !node.inputsAsDevices)
		append_entry(node, node.selectedInput, list);
	else {
		for (int32_t input = 0; input < int32_t(node.inputs.size()); ++input)
			append_entry(node, input, list);
	}
}
