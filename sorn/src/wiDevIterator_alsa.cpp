/*
 * Builds one list of capture devices and hands it out an entry at a time. Init scans the sound
 * inputs, then the cameras, then merges in the camcorders; later calls only rewind the index,
 * unless the list came out empty. Refresh forces a new scan, and Next returns 1 with a device or 0
 * at the end.
 */
#include "wiDevIterator_alsa.h"

#include "platform/wiVideoDeviceList.h"
#include "wiDeviceManager_fw.h"
#include "zErrors.h"
#include "zTrace.h"

int32_t wiDevIterator_alsa::Init()
{
	fIndex = 0;
	if (fScanned && !fList.empty())
		return 0;
	fList.clear();
	wiUtils::FillDeviceListFromALSA(&fList);
	// Cameras come after the sound inputs; one that brings its own sound
	// card takes that card's entries out, since its session opens them.
	for (const wiVideoNode& node : wiListVideoNodes(&fList))
		wiAppendVideoEntries(node, &fList);
	std::vector<wiDeviceEntry> camcorders;
	// The result is not checked: if the bus cannot be read, camcorders stays empty and the other
	// devices are still listed.
	wiDeviceManager_fw::Default().FillDeviceList(&camcorders, nullptr);
	wiMergeFireWireEntries(&fList, std::move(camcorders));
	fScanned = true;
	return 0;
}

int32_t wiDevIterator_alsa::Reset()
{
	fIndex = 0;
	return 0;
}

int32_t wiDevIterator_alsa::Refresh()
{
	fList.clear();
	fScanned = false;
	return Init();
}

int32_t wiDevIterator_alsa::PrintAll()
{
	for (const wiDeviceEntry& entry : fList) {
		zTrace::Default()->TraceNote("name = %25s (%25s) %s\n", entry.name.String(),
			entry.input.String(), entry.type == kDeviceVideo ? "video" : "audio");
	}
	return 0;
}

int32_t wiDevIterator_alsa::Next(wi_dev* out)
{
	if (out == nullptr)
		return zerr_bad_argument;
	if (fIndex >= fList.size())
		return 0;
	const wiDeviceEntry& entry = fList[fIndex++];
	out->name = entry.name;
	out->type = entry.type;
	if (entry.input.Length() > 0)
		out->input = entry.input;
	if (entry.guid.Length() > 0)
		out->guid = entry.guid;
	return 1;
}
