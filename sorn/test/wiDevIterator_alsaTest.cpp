/*
 * Checks the list of sound inputs and cameras, and the wiUtils helpers that look devices up and
 * clean their names. The list tests walk an iterator to its end, reduce the entries to sets of
 * guids or unique ids, and compare those with what arecord prints, what another process prints or
 * what a table of video nodes holds. An iterator needs Init or Refresh before it is walked. The
 * ALSA test configuration, the video node lister and ALSA's error handler belong to the whole
 * process, so the tests that change them put them back once they have their results.
 */
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "wiAlsaTestConfig.h"
#include "wiDevIterator.h"
#include "wiDevices.h"
#include "wiTestCommand.h"
#include "wiSorn.h"
#include "wiUtils.h"
#include "platform/wiVideoDeviceList.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "xRef.h"
#include "zBuffer.h"
#include "zTrace.h"
#include "zTestPaths.h"

namespace {

// Goes on only while Next answers 1, so an error ends the walk just as the end of the list does.
// The iterator is left at its end; another walk needs Reset, Refresh or a repeated Init first.
std::vector<wiDevIterator::wi_dev> walk(wiDevIterator* iterator)
{
	std::vector<wiDevIterator::wi_dev> devices;
	wiDevIterator::wi_dev dev;
	while (iterator->Next(&dev) == 1) {
		devices.push_back(dev);
		// Next leaves fields alone that the device has no value for, so without a fresh entry one
		// device's input name would show up on the next.
		dev = wiDevIterator::wi_dev();
	}
	return devices;
}

// A set drops duplicates, so comparing its size with the number of devices also tells whether the
// guids are unique.
std::set<std::string> guids(const std::vector<wiDevIterator::wi_dev>& devices)
{
	std::set<std::string> set;
	for (const auto& dev : devices)
		set.insert(dev.guid.String());
	return set;
}

// What arecord names: every PCM of `arecord -L` and "hw:CARD=<id>,DEV=<n>"
// for every capture device of `arecord -l`.
std::set<std::string> arecord_devices()
{
	std::set<std::string> names;
	std::istringstream pcms(wiRunCommand("arecord -L 2>/dev/null"));
	for (std::string line; std::getline(pcms, line);) {
		// arecord -L prints a PCM's name in the first column and its description on indented lines
		// below, which must not be taken for names.
		if (!line.empty() && line[0] != ' ' && line[0] != '\t')
			names.insert(line);
	}
	std::istringstream cards(wiRunCommand("arecord -l 2>/dev/null"));
	for (std::string line; std::getline(cards, line);) {
		char id[64] = {};
		int card = 0, device = 0;
		// The line "card 1: Mic [USB Mic], device 0: USB Audio" gives "hw:CARD=Mic,DEV=0". The
		// bracketed text is matched but not stored, so a full match counts 3, and the width of 63
		// leaves room for the terminator in id.
		if (std::sscanf(line.c_str(), "card %d: %63s [%*[^]]], device %d:", &card, id, &device) == 3)
			names.insert(std::string("hw:CARD=") + id + ",DEV=" + std::to_string(device));
	}
	return names;
}

TEST(wiDevIterator_alsa, ListsWhatArecordListsWithTheTestTone)
{
	// Without arecord the expected set would be empty and the comparison would say nothing about
	// the iterator.
	if (wiRunCommand("command -v arecord").empty())
		GTEST_SKIP() << "arecord is not installed";
	xRef<wiDevIterator> iterator(wiDevices::CreateDeviceIterator());
	ASSERT_EQ(iterator->Init(), 0);
	const std::vector<wiDevIterator::wi_dev> devices = walk(iterator.Get());
	EXPECT_EQ(guids(devices), arecord_devices());
	bool found = false;
	for (const auto& dev : devices) {
		EXPECT_EQ(dev.type, wiDevIterator::kDeviceAudio);
		if (dev.guid == kTestTonePCM) {
			found = true;
			EXPECT_STREQ(dev.name.String(), kTestToneName);
			zString id;
			dev.get_unique_id(id);
			EXPECT_STREQ(id.String(), "Vantrel test tone::wiTestTone");
		}
	}
	EXPECT_TRUE(found);
	EXPECT_EQ(iterator->PrintAll(), 0);
}

TEST(wiDevIterator_alsa, InitKeepsItsListAndRefreshScansAgain)
{
	xRef<wiDevIterator> iterator(wiDevices::CreateDeviceIterator());
	ASSERT_EQ(iterator->Init(), 0);
	const std::set<std::string> first = guids(walk(iterator.Get()));
	wiRewriteTestConfig({"wiSecondTone"});
	// The configuration now holds one more PCM, but a second Init only rewinds the list it has, so
	// the walk below must still give the first set.
	ASSERT_EQ(iterator->Init(), 0);
	EXPECT_EQ(guids(walk(iterator.Get())), first);
	ASSERT_EQ(iterator->Refresh(), 0);
	const std::set<std::string> again = guids(walk(iterator.Get()));
	// Put back as soon as the new guids are copied. Reset at the end rewinds without scanning, so
	// that walk still counts the second tone.
	wiRewriteTestConfig({});
	EXPECT_EQ(again.count("wiSecondTone"), 1u);
	EXPECT_EQ(again.size(), first.size() + 1);
	EXPECT_EQ(iterator->Reset(), 0);
	EXPECT_EQ(walk(iterator.Get()).size(), again.size());
}

// Next copies the input and guid only when the entry has them: a reused
// entry keeps the previous values otherwise.
TEST(wiDevIterator_alsa, ReusedEntryKeepsWhatAnEmptyPlaceDoesNotOverwrite)
{
	xRef<wiDevIterator> iterator(wiDevices::CreateDeviceIterator());
	ASSERT_EQ(iterator->Init(), 0);
	wiDevIterator::wi_dev dev;
	dev.input = "kept input";
	// Relies on the first entry being one with a guid but no input name, so the preset input
	// survives while the guid is filled in.
	ASSERT_EQ(iterator->Next(&dev), 1);
	EXPECT_STREQ(dev.input.String(), "kept input");
	EXPECT_GT(dev.guid.Length(), 0);
	EXPECT_EQ(iterator->Next(nullptr), -22);
}

// The program lists the same unique ids from a process of its own.
TEST(wiDevIterator_alsa, UniqueIDsAreTheSameInAnotherProcess)
{
	xRef<wiDevIterator> iterator(wiDevices::CreateDeviceIterator());
	ASSERT_EQ(iterator->Init(), 0);
	std::set<std::string> ours;
	for (const auto& dev : walk(iterator.Get())) {
		zString id;
		dev.get_unique_id(id);
		ours.insert(id.String());
	}
	// Starts as a failure, so the check below passes only if a status of 0 was really written.
	int status = -1;
	std::istringstream listed(wiRunCommand(std::string(zTestPath("Z_WICAPTURE")) + " 2>&1", &status));
	EXPECT_EQ(status, 0);
	std::set<std::string> theirs;
	for (std::string line; std::getline(listed, line);) {
		// The leading spaces are part of the key. Searching backwards from position 0 can match
		// only at the start of the line, which makes it a prefix test.
		const std::string key = "    unique id: ";
		if (line.rfind(key, 0) == 0)
			theirs.insert(line.substr(key.size()));
	}
	EXPECT_EQ(ours, theirs);
}

TEST(wiUtils, FindsDevicesByGuidFirstThenByName)
{
	zString device;
	// The guid matches although the name does not, so the guid decides; the name is tried in the
	// next call, where the guid is empty.
	ASSERT_EQ(wiUtils::GetDeviceIDForName("no such name", kTestTonePCM, &device), 0);
	EXPECT_STREQ(device.String(), kTestTonePCM);
	ASSERT_EQ(wiUtils::GetDeviceIDForName(kTestToneName, "", &device), 0);
	EXPECT_STREQ(device.String(), kTestTonePCM);
	EXPECT_EQ(wiUtils::GetDeviceIDForName("no such name", "nor guid", &device), -1);
	moMediaRecord format;
	ASSERT_EQ(wiUtils::FillFormatForStream(kTestTonePCM, &format), 0);
	EXPECT_EQ(format.AsInt32(kMoChannels, 0), 2);
	EXPECT_EQ(format.AsInt32(kMoSampleRate, 0), 48000);
	EXPECT_EQ(format.AsInt32(kMoBitsPerSample, 0), 16);
	EXPECT_EQ(wiUtils::FillFormatForStream("wiNoSuchPCM", &format), wierr_no_such_device);
	// A PCM definition instead of a listed name opens nothing, runs nothing.
	const std::string marker = wiTestFolder() + "/format_ran";
	// ALSA's file plugin runs a command when its file name begins with a bar, so the marker would
	// appear if this string were ever opened as a PCM.
	const std::string command = "file:'|touch " + marker + "'";
	moMediaRecord untouched;
	EXPECT_EQ(wiUtils::FillFormatForStream(command.c_str(), &untouched), wierr_no_such_device);
	EXPECT_EQ(untouched.AsInt32(kMoChannels, 0), 0);
	EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(wiUtils, NamesAreValidUTF8)
{
	struct Case {
		const char* in;
		const char* out;
	};
	// Each byte that cannot be part of a valid sequence becomes its own U+FFFD, written EF BF BD.
	// The cut sequence E2 82 therefore gives two of them and the surrogate ED A0 80 gives three,
	// while valid text passes unchanged.
	const Case kCases[] = {
		{"USB Audio", "USB Audio"},
		{"Micro\xC3\xA9", "Micro\xC3\xA9"},
		{"bad \xE9 byte", "bad \xEF\xBF\xBD byte"},
		{"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
		{"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
		{"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
	};
	for (const Case& c : kCases)
		EXPECT_STREQ(wiUtils::ValidUTF8(c.in).String(), c.out);
}

// ALSA's complaint about a PCM it does not know goes to the trace log, not
// to the terminal.
TEST(wiUtils, ALSAMessagesGoToTheTraceLog)
{
	wiUtils::RouteALSAMessagesToTrace();
	// Empties what was buffered earlier, so that it is not counted as output of the ALSA call.
	std::fflush(stderr);
	FILE* caught = std::tmpfile();
	ASSERT_NE(caught, nullptr);
	const int terminal = dup(STDERR_FILENO);
	ASSERT_GE(terminal, 0);
	// The swap is made on the descriptor rather than on the stream, so it also catches what a
	// library writes to stderr by itself.
	dup2(fileno(caught), STDERR_FILENO);
	snd_pcm_t* pcm = nullptr;
	const int opened = snd_pcm_open(&pcm, "wiNoSuchPCMAnywhere", SND_PCM_STREAM_CAPTURE, 0);
	// Flushed while the temporary file is still in place; later the text would go to the terminal
	// and be missed in the count.
	std::fflush(stderr);
	dup2(terminal, STDERR_FILENO);
	close(terminal);
	// A null handler brings back ALSA's default one for the tests that follow.
	snd_lib_error_set_handler(nullptr);
	std::fseek(caught, 0, SEEK_END);
	const long printed = std::ftell(caught);
	std::fclose(caught);
	EXPECT_LT(opened, 0);
	EXPECT_EQ(printed, 0);

	zBuffer log;
	ASSERT_EQ(zTrace::GetCurrentLog(log), 0);
	const std::string text(reinterpret_cast<const char*>(log.Data()), log.Length());
	// The PCM's name is searched for from this position on, so it has to come after ALSA's prefix
	// and not just anywhere in the log.
	const size_t at = text.find("ALSA lib ");
	ASSERT_NE(at, std::string::npos) << text;
	EXPECT_NE(text.find("wiNoSuchPCMAnywhere", at), std::string::npos) << text;
}

}  // namespace

namespace {

// Two nodes with three inputs between them, which must become three entries, in node order and
// then input order.
std::vector<wiVideoNode> two_cameras()
{
	wiVideoNode tuner;
	tuner.name = "Tuner Card";
	tuner.busInfo = "pci-0000:03:00.0";
	tuner.inputs = {"Composite", "S-Video"};
	wiVideoNode webcam;
	webcam.name = "Webcam";
	webcam.busInfo = "usb-0000:00:14.0-1";
	webcam.inputs = {"Camera 1"};
	return {tuner, webcam};
}

TEST(wiDevIterator_alsa, CamerasFollowTheSoundInputs)
{
	// Set before Refresh because the scan is what asks the lister for its nodes; afterwards the
	// walk works on the scanned list.
	wiSetVideoNodeLister(two_cameras);
	xRef<wiDevIterator> iterator(wiDevices::CreateDeviceIterator());
	ASSERT_EQ(iterator->Refresh(), 0);
	const std::vector<wiDevIterator::wi_dev> devices = walk(iterator.Get());
	wiSetVideoNodeLister(nullptr);
	ASSERT_GE(devices.size(), 3u);
	// The cameras are the last three entries: with 8 devices first is 5, and entries 0 to 4 must
	// be sound. The check above keeps this unsigned subtraction from wrapping.
	const size_t first = devices.size() - 3;
	for (size_t i = 0; i < first; ++i)
		EXPECT_EQ(devices[i].type, wiDevIterator::kDeviceAudio);
	const char* const wanted[][2] = {{"Tuner Card", "Composite"}, {"Tuner Card", "S-Video"},
		{"Webcam", "Camera 1"}};
	for (size_t i = 0; i < 3; ++i) {
		EXPECT_EQ(devices[first + i].type, wiDevIterator::kDeviceVideo);
		EXPECT_STREQ(devices[first + i].name.String(), wanted[i][0]);
		EXPECT_STREQ(devices[first + i].input.String(), wanted[i][1]);
	}
	// Equal sizes mean that no guid occurs twice, not even for the two inputs of the one tuner.
	EXPECT_EQ(guids(devices).size(), devices.size());
}

}  // namespace
