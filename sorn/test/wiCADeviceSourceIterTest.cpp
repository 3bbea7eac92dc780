/*
 * Checks that a card's capture sources can be walked, found by name, selected, and set by index
 * through wiUtils. The fixture installs a factory that hands out a three-source fake for one
 * device name, so those tests need no sound hardware. The fake keeps its selection in globals: a
 * test drives the iterator or wiUtils and then reads there what was selected and how often. The
 * last test leaves the factory alone and uses a real card, if there is one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "wiCADeviceSourceIter.h"
#include "wiCaptureSourceMixer.h"
#include "wiUtils.h"

namespace {

// A card's capture-source control with three sources; the selection is
// shared so that a test can look at it after the mixer is gone.
int32_t gSelected = 1;
int32_t gSelections = 0;

class FakeMixer : public wiCaptureSourceMixer {
public:
	int32_t SourceCount() override { return int32_t(kNames.size()); }
	int32_t SourceName(int32_t index, zString* outName) override
	{
		if (index < 0 || index >= SourceCount())
			return -1;
		*outName = kNames[size_t(index)].c_str();
		return 0;
	}
	int32_t CurrentSource(int32_t* outIndex) override
	{
		*outIndex = gSelected;
		return 0;
	}
	int32_t SelectSource(int32_t index) override
	{
		if (index < 0 || index >= SourceCount())
			return -1;
		gSelected = index;
		// Counted apart from the index, so that selecting the source already current can be told
		// from not selecting at all.
		gSelections++;
		return 0;
	}

	const std::vector<std::string> kNames = {"Mic", "Line", "Front Mic"};
};

std::unique_ptr<wiCaptureSourceMixer> make_fake(const char* device)
{
	// Any other name gets no mixer, which plays the part of a device without a card. The name must
	// not be null here, since a std::string is built from it.
	if (std::string(device) != "hw:CARD=Fake,DEV=0")
		return nullptr;
	return std::make_unique<FakeMixer>();
}

class wiCADeviceSourceIterFake : public ::testing::Test {
protected:
	void SetUp() override
	{
		gSelected = 1;
		gSelections = 0;
		wiCaptureSourceMixer::SetFactory(make_fake);
	}
	// The factory is static state, so the fake is taken out again before a test outside this
	// fixture runs.
	void TearDown() override { wiCaptureSourceMixer::SetFactory(nullptr); }
};

TEST_F(wiCADeviceSourceIterFake, WalksNamesAndSelects)
{
	wiCADeviceSourceIter sources("hw:CARD=Fake,DEV=0");
	std::vector<std::string> names;
	std::vector<uint32_t> ids;
	for (sources.Init(); !sources.Done(); sources.Next()) {
		zString name;
		ASSERT_EQ(sources.CurrentName(name), 0);
		names.push_back(name.String());
		ids.push_back(sources.CurrentID());
		// The fixture starts with index 1 selected, so only the second name, Line, is active.
		EXPECT_EQ(sources.IsCurrentActive(), names.size() == 2);
	}
	EXPECT_EQ(names, (std::vector<std::string>{"Mic", "Line", "Front Mic"}));
	EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3}));
	// IDs are the index plus one, which leaves 0 free to mean that the walk has ended.
	EXPECT_EQ(sources.CurrentID(), 0u);
	zString none;
	EXPECT_EQ(sources.CurrentName(none), -1);

	// The walk above has ended, yet the search finds the third name, so it does not depend on
	// where the iterator stood. Selecting then hands the mixer index 2, not ID 3.
	ASSERT_EQ(sources.FindNamedSource("Front Mic"), 0);
	EXPECT_EQ(sources.SetCurrentToActive(), 0);
	EXPECT_EQ(gSelected, 2);
	EXPECT_TRUE(sources.IsCurrentActive());
}

TEST_F(wiCADeviceSourceIterFake, UnknownNameLeavesTheIteratorDone)
{
	wiCADeviceSourceIter sources("hw:CARD=Fake,DEV=0");
	EXPECT_EQ(sources.FindNamedSource("Rear Mic"), -1);
	EXPECT_TRUE(sources.Done());
	EXPECT_EQ(sources.FindNamedSource(nullptr), -1);
	EXPECT_EQ(sources.SetCurrentToActive(), -1);
	EXPECT_EQ(gSelections, 0);

	wiCADeviceSourceIter none("wiTestTone");
	EXPECT_TRUE(none.Done());
	EXPECT_EQ(none.CurrentID(), 0u);
	EXPECT_EQ(none.SetCurrentToActive(), int32_t('what'));
}

TEST_F(wiCADeviceSourceIterFake, SetDataSourceByIndex)
{
	struct Case {
		const char* device;
		int32_t index;
		int32_t result;
		int32_t selected;  // afterwards
		int32_t selections;
	};
	// An index past the end reports success but selects nothing, while a negative index or a
	// device without a mixer reports -1.
	const Case kCases[] = {
		{"hw:CARD=Fake,DEV=0", 0, 0, 0, 1},
		{"hw:CARD=Fake,DEV=0", 2, 0, 2, 1},
		{"hw:CARD=Fake,DEV=0", 3, 0, 1, 0},  // the number of sources: nothing changes
		{"hw:CARD=Fake,DEV=0", 7, 0, 1, 0},
		{"hw:CARD=Fake,DEV=0", -1, -1, 1, 0},
		{"wiTestTone", 0, -1, 1, 0},  // no card behind it
		{"", 0, -1, 1, 0},
		{nullptr, 0, -1, 1, 0},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(testing::Message() << (c.device ? c.device : "null") << " " << c.index);
		gSelected = 1;
		gSelections = 0;
		EXPECT_EQ(wiUtils::SetDataSourceForDeviceIDByIdx(c.device, c.index), c.result);
		EXPECT_EQ(gSelected, c.selected);
		EXPECT_EQ(gSelections, c.selections);
	}
}

// On a machine with a sound card: the first card with a capture-source
// control lists its sources, and selecting the one already current keeps
// the machine as it was.
TEST(wiCADeviceSourceIter, RealCaptureSourceIsListedAndSelected)
{
	std::vector<wiDeviceEntry> devices;
	wiUtils::FillDeviceListFromALSA(&devices);
	for (const wiDeviceEntry& device : devices) {
		if (std::string(device.guid.String()).rfind("hw:CARD=", 0) != 0)
			continue;
		wiCADeviceSourceIter sources(device.guid.String());
		if (sources.Done())
			continue;
		int32_t active = 0;
		for (sources.Init(); !sources.Done(); sources.Next()) {
			zString name;
			EXPECT_EQ(sources.CurrentName(name), 0);
			EXPECT_GT(name.Length(), 0);
			active += sources.IsCurrentActive();
		}
		// Each source added 0 or 1, so a sum of 1 means the real control has one current source.
		EXPECT_EQ(active, 1);
		for (sources.Init(); !sources.IsCurrentActive(); sources.Next()) {
		}
		EXPECT_EQ(sources.SetCurrentToActive(), 0);
		EXPECT_TRUE(sources.IsCurrentActive());
		return;
	}
	GTEST_SKIP() << "no sound card with a capture-source control";
}

}  // namespace
