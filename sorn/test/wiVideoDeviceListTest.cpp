/*
 * Checks how video nodes become entries of the device list: which inputs are listed, how the ids
 * are formed, which sound card goes with a camera, and that two scans give the same ids. Most
 * tests build their wiVideoNode values by hand and compare the entries through list_of. The scan
 * test puts in an opener that hands out fake cameras, and the last test uses the machine's own
 * nodes and is skipped where there are none.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/wiVideoDeviceList.h"
#include "wiFakeVideoDevice.h"

namespace {

struct Listed {
	std::string name, input, guid;
	bool operator==(const Listed&) const = default;
};

std::vector<Listed> list_of(const wiVideoNode& node)
{
	std::vector<wiDeviceEntry> entries;
	wiAppendVideoEntries(node, &entries);
	std::vector<Listed> out;
	for (const wiDeviceEntry& entry : entries) {
		// Video entries carry type 0; the audio entries built further down carry 1.
		EXPECT_EQ(entry.type, 0);
		out.push_back({entry.name.String(), entry.input.String(), entry.guid.String()});
	}
	return out;
}

// Builds the expected guid: the bus text's id in decimal, a dash and the input's index, so the
// third input ends in "-2".
std::string guid(const char* busInfo, int input)
{
	return std::to_string(wiVideoDeviceID(busInfo)) + "-" + std::to_string(input);
}

TEST(wiVideoDeviceListTest, InputRules)
{
	wiVideoNode grabber{"Grabber", "pci-0000:03:00.0", {"Composite", "S-Video", "Tuner"}, 1, true};
	EXPECT_EQ(list_of(grabber), (std::vector<Listed>{
		{"Grabber", "Composite", guid("pci-0000:03:00.0", 0)},
		{"Grabber", "S-Video", guid("pci-0000:03:00.0", 1)},
		{"Grabber", "Tuner", guid("pci-0000:03:00.0", 2)}}));

	// With the inputs no longer listed one by one, only the selected one is left, and its guid
	// keeps index 1 instead of starting again at 0.
	grabber.inputsAsDevices = false;
	EXPECT_EQ(list_of(grabber),
		(std::vector<Listed>{{"Grabber", "S-Video", guid("pci-0000:03:00.0", 1)}}));

	// A digitizer used as a whole gives one entry for its selected input, even though
	// inputsAsDevices is set.
	wiVideoNode eightBit{"AJA Kona   8-bit Digitizer", "pci-1", {"SDI 1", "SDI 2"}, 0, true};
	EXPECT_EQ(list_of(eightBit),
		(std::vector<Listed>{{"AJA Kona   8-bit Digitizer", "SDI 1", guid("pci-1", 0)}}));

	wiVideoNode tenBit{"Card AJA 10-bit", "pci-2", {"SDI"}, 0, true};
	EXPECT_TRUE(list_of(tenBit).empty());

	// A node without inputs is still listed once, with an empty input name and index 0.
	wiVideoNode bare{"Bare", "usb-1", {}, 0, true};
	EXPECT_EQ(list_of(bare), (std::vector<Listed>{{"Bare", "", guid("usb-1", 0)}}));
}

TEST(wiVideoDeviceListTest, DigitizerNamesAreComparedAsTheyStand)
{
	EXPECT_EQ(wiVideoDigitizerUse("ProIO Uncompressed 10 bit 422 Video"), wiDigitizerUse::kSkip);
	EXPECT_EQ(wiVideoDigitizerUse("AJA Kona 10-bit Digitizer"), wiDigitizerUse::kSkip);
	EXPECT_EQ(wiVideoDigitizerUse("ProIO Uncompressed 8 bit 422 Video"), wiDigitizerUse::kWhole);
	// The match may sit anywhere in the name, but its three blanks count.
	EXPECT_EQ(wiVideoDigitizerUse("Some AJA   8-bit card"), wiDigitizerUse::kWhole);
	EXPECT_EQ(wiVideoDigitizerUse("AJA Kona 8-bit Digitizer"), wiDigitizerUse::kUsable);  // one blank
	EXPECT_EQ(wiVideoDigitizerUse("UVC Camera"), wiDigitizerUse::kUsable);
}

TEST(wiVideoDeviceListTest, IdsDependOnlyOnTheBusAndAreFixed)
{
	// FNV-1a of the text: the same in every run and on every machine.
	EXPECT_EQ(wiVideoDeviceID(""), 14695981039346656037ull);
	// One round of the hash: the value for the empty text, xor 0x61, times the FNV prime, modulo
	// 2^64.
	EXPECT_EQ(wiVideoDeviceID("a"), 0xaf63dc4c8601ec8cull);
	EXPECT_NE(wiVideoDeviceID("usb-0000:00:14.0-1"), wiVideoDeviceID("usb-0000:00:14.0-2"));
	wiVideoNode first{"Cam", "usb-0000:00:14.0-1", {"Camera 1"}, 0, true};
	// Only the card name differs from the first node, so a renamed camera keeps its guid.
	wiVideoNode renamed{"Cam (2)", "usb-0000:00:14.0-1", {"Camera 1"}, 0, true};
	EXPECT_EQ(list_of(first)[0].guid, list_of(renamed)[0].guid);
}

}  // namespace

namespace {

wiDeviceEntry audio(const char* name, const char* guid)
{
	wiDeviceEntry entry;
	entry.name = name;
	entry.guid = guid;
	entry.type = 1;
	return entry;
}

TEST(wiVideoDeviceListTest, ACameraTakesItsOwnSoundCardOutOfTheAudioList)
{
	// The sixth field is the parent device's path, which is what ties a camera to a card; the last
	// one is the sound device that the pairing fills in.
	std::vector<wiVideoNode> nodes{
		{"C920", "usb-0000:00:14.0-1", {"Camera 1"}, 0, true, "/sys/devices/pci0/usb1/1-1", ""},
		{"Grabber", "pci-0000:03:00.0", {"Composite"}, 0, true, "/sys/devices/pci0/0000:03:00.0", ""},
		{"Loose", "platform:x", {"Camera 1"}, 0, true, "", ""},
	};
	const std::vector<wiSoundCard> cards{
		{"PCH", "/sys/devices/pci0/0000:00:1f.3"},
		{"C920", "/sys/devices/pci0/usb1/1-1"},
		{"C920b", "/sys/devices/pci0/usb1/1-1"},  // a second card there stays listed
	};
	// Card C920 has two devices: the camera takes DEV=0 as its sound, and DEV=1 leaves the list as
	// well.
	std::vector<wiDeviceEntry> audioList{audio("HDA Intel PCH", "hw:CARD=PCH,DEV=0"),
		audio("C920 USB Audio", "hw:CARD=C920,DEV=0"), audio("C920 second", "hw:CARD=C920,DEV=1"),
		audio("C920b", "hw:CARD=C920b,DEV=0"), audio("default", "default")};

	wiPairVideoWithSound(&nodes, cards, &audioList);
	EXPECT_EQ(nodes[0].soundDevice, "hw:CARD=C920,DEV=0");
	// No card shares the grabber's path, and the node after it has an empty path, which must not
	// match anything.
	EXPECT_EQ(nodes[1].soundDevice, "");
	EXPECT_EQ(nodes[2].soundDevice, "");
	std::vector<std::string> left;
	for (const wiDeviceEntry& entry : audioList)
		left.push_back(entry.guid.String());
	// The entries left over keep their order, and "default", which names no card, stays.
	EXPECT_EQ(left, (std::vector<std::string>{"hw:CARD=PCH,DEV=0", "hw:CARD=C920b,DEV=0", "default"}));
}

TEST(wiVideoDeviceListTest, UnknownDevicesHaveNoParent)
{
	EXPECT_EQ(wiUdevParent("video4linux", "video999"), "");
	EXPECT_EQ(wiUdevParent(nullptr, "video0"), "");
}

}  // namespace

namespace {

int32_t open_two_cameras(const char* path, std::unique_ptr<wiVideoDevice>* out)
{
	const std::string wanted(path);
	if (wanted != "/dev/video0" && wanted != "/dev/video2")
		return -1;  // the cameras' metadata nodes
	auto device = std::make_unique<wiFakeVideoDevice>();
	device->fCard = wanted == "/dev/video0" ? "Left" : "Right";
	// The bus text differs for each path; with the same text the two cameras would get equal ids.
	device->fBusInfo = "usb-" + wanted;
	device->fInputs = {"Camera 1", "Camera 2"};
	device->fInput = 1;
	*out = std::move(device);
	return 0;
}

TEST(wiVideoDeviceListTest, ScanningGivesTheSameIdsInTwoRuns)
{
	// Four paths are scanned but two of them fail to open, so two nodes are expected and no error.
	wiVideoDevice::SetOpener(open_two_cameras);
	const std::vector<std::string> paths{"/dev/video0", "/dev/video1", "/dev/video2", "/dev/video3"};
	std::vector<std::vector<std::string>> runs;
	for (int32_t run = 0; run < 2; ++run) {
		std::vector<wiVideoNode> nodes;
		wiScanVideoNodes(paths, &nodes);
		ASSERT_EQ(nodes.size(), 2u);
		EXPECT_EQ(nodes[0].name, "Left");
		EXPECT_EQ(nodes[1].selectedInput, 1);
		std::vector<wiDeviceEntry> entries;
		for (const wiVideoNode& node : nodes)
			wiAppendVideoEntries(node, &entries);
		std::vector<std::string> ids;
		for (const wiDeviceEntry& entry : entries)
			ids.push_back(entry.guid.String());
		runs.push_back(ids);
	}
	// The next test scans real nodes, so the fake opener has to be taken out again.
	wiVideoDevice::SetOpener(nullptr);
	// Two cameras with two inputs each make four ids.
	ASSERT_EQ(runs[0].size(), 4u);
	EXPECT_EQ(runs[0], runs[1]);
	std::vector<std::string> unique = runs[0];
	std::sort(unique.begin(), unique.end());
	// std::unique finds only neighbouring duplicates, hence the sort; it returns the end just when
	// no id occurs twice.
	EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
}

// On a machine with cameras, the list agrees with v4l2-ctl.
TEST(wiVideoDeviceListTest, RealCamerasAgreeWithV4l2Ctl)
{
	const std::vector<std::string> paths = wiVideoNodePaths();
	if (paths.empty())
		GTEST_SKIP() << "no /dev/video* node on this machine: no camera to compare";
	std::vector<wiVideoNode> nodes;
	wiScanVideoNodes(paths, &nodes);
	FILE* listing = popen("v4l2-ctl --list-devices 2>/dev/null", "r");
	ASSERT_NE(listing, nullptr);
	std::string text;
	char line[512];
	while (fgets(line, sizeof line, listing))
		text += line;
	pclose(listing);
	// The check goes one way: each scanned name must appear in the listing, but a camera found
	// only by v4l2-ctl goes unnoticed.
	for (const wiVideoNode& node : nodes)
		EXPECT_NE(text.find(node.name), std::string::npos) << node.name;
}

}  // namespace
