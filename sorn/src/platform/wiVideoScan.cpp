/*
 * Lists the /dev/video* nodes in numeric order, then opens each in turn to record its identity,
 * its inputs and the udev path of the hardware it belongs to; nodes that do not open or identify
 * themselves are left out.
 */
#include <glob.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "wiVideoDevice.h"
#include "wiVideoDeviceList.h"

std::vector<std::string> wiVideoNodePaths()
{
	std::vector<std::string> paths;
	glob_t found{};
	if (glob("/dev/video*", 0, nullptr, &found) == 0) {
		for (size_t i = 0; i < found.gl_pathc; ++i)
			paths.emplace_back(found.gl_pathv[i]);
	}
	globfree(&found);
	// By number: video10 after video9.
	std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
		// The number starts after the 10 characters of "/dev/video", so "/dev/video10" compares as
		// 10.
		return std::atoi(a.c_str() + 10) < std::atoi(b.c_str() + 10);
	});
	return paths;
}

void wiScanVideoNodes(const std::vector<std::string>& paths, std::vector<wiVideoNode>* out)
{
	for (const std::string& path : paths) {
		std::unique_ptr<wiVideoDevice> device;
		wiVideoNode node;
		node.path = path;
		if (wiVideoDevice::Open(path.c_str(), &device) != 0
			|| device->GetIdentity(&node.name, &node.busInfo) != 0)
			continue;
		// A device whose inputs cannot be read keeps its entry, with an empty input list.
		if (device->EnumInputs(&node.inputs) != 0 || device->GetInput(&node.selectedInput) != 0)
			node.inputs.clear();
		node.parent = wiUdevParent("video4linux", path.substr(path.rfind('/') + 1).c_str());
		out->push_back(std::move(node));
	}
}
