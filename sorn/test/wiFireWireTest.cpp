/*
 * Tests FireWire listing, session bookkeeping and hot-plug notices without needing a camcorder. A
 * fake bus, installed through SetOpener, answers from a table, while merging, unit kinds and
 * connection failures are checked by calling their functions with literal data. The watch runs on
 * a clock that the fixture moves by hand, so delays are exact and take no real time. Only the last
 * test asks the machine's own bus, and it skips when devices are attached. The opener and the list
 * of running sessions are shared by the process, so tests have to undo what later ones could trip
 * over.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/wiFireWire.h"
#include "wiDevIterator.h"
#include "wiDeviceManager_fw.h"
#include "wiDevices.h"
#include "wiFireWireWatch.h"
#include "wiUtils.h"

namespace {

// The opener takes no arguments, so the table reaches the fake bus as a global, which has to be
// filled before the list is asked for.
std::vector<wiFireWireDevice> gDevices;

class FakeBus : public wiFireWireBus {
public:
	int32_t ListDevices(std::vector<wiFireWireDevice>* out) override
	{
		*out = gDevices;
		return 0;
	}
	int32_t OpenReceiver(const wiFireWireDevice&, std::unique_ptr<wiFireWireReceiver>*) override { return -1; }
};

std::unique_ptr<wiFireWireBus> open_fake()
{
	return std::make_unique<FakeBus>();
}

wiFireWireDevice device(uint64_t guid, const char* name, bool dv, bool mpeg2)
{
	wiFireWireDevice d;
	d.guid = guid;
	d.name = name;
	d.vendor = "Maker";
	d.dv = dv;
	d.mpeg2 = mpeg2;
	return d;
}

wiDeviceEntry entry(const char* name, const char* input, const char* guid)
{
	wiDeviceEntry e;
	e.name = name;
	e.input = input;
	e.guid = guid;
	return e;
}

TEST(wiFireWire, OnlyCamcordersSendingDVOrHDVAreListed)
{
	// The middle device sends neither DV nor MPEG-2 and must be left out, which makes the expected
	// count 2.
	gDevices = {device(1001, "DV Cam", true, false), device(1002, "Audio Box", false, false),
		device(1003, "HDV Cam", false, true)};
	wiFireWireBus::SetOpener(open_fake);
	std::vector<wiDeviceEntry> list;
	int32_t count = 0;
	ASSERT_EQ(wiDeviceManager_fw::Default().FillDeviceList(&list, &count), 0);
	// Put back before the checks, since an ASSERT that fails would leave the test with the fake
	// bus still installed.
	wiFireWireBus::SetOpener(nullptr);
	EXPECT_EQ(count, 2);
	ASSERT_EQ(list.size(), 2u);
	EXPECT_STREQ(list[0].name.String(), wiDeviceManager_fw::kDVDigitizerName);
	EXPECT_STREQ(list[0].input.String(), "DV Cam");
	// The guid is written in decimal with "-0" after it. The merge test below relies on the same
	// form to recognise a device.
	EXPECT_STREQ(list[0].guid.String(), "1001-0");
	EXPECT_EQ(list[0].type, wiDevIterator::kDeviceVideo);
	EXPECT_STREQ(list[1].guid.String(), "1003-0");
}

TEST(wiFireWire, ASecondSessionOnTheSameChannelAndBusIsRefused)
{
	wiDeviceManager_fw& manager = wiDeviceManager_fw::Default();
	EXPECT_EQ(manager.AppendDeviceToRunning(63, 1), 0);
	// The refused call still leaves an entry behind, so each append, refused or not, needs a
	// remove of its own.
	EXPECT_EQ(manager.AppendDeviceToRunning(63, 1), -2001);
	EXPECT_EQ(manager.AppendDeviceToRunning(63, 2), 0);  // another bus
	// Channel -1 does not conflict with itself, so any number of such sessions may share a bus.
	EXPECT_EQ(manager.AppendDeviceToRunning(-1, 1), 0);
	EXPECT_EQ(manager.AppendDeviceToRunning(-1, 1), 0);
	manager.RemoveDeviceFromRunning(63, 1);  // the refused one's entry
	EXPECT_EQ(manager.AppendDeviceToRunning(63, 1), -2001);  // the first still runs
	// Two entries are left for this pair, the first session's and the one from the refusal just
	// above, hence two removes before the channel is free again.
	manager.RemoveDeviceFromRunning(63, 1);
	manager.RemoveDeviceFromRunning(63, 1);
	manager.RemoveDeviceFromRunning(63, 2);
	EXPECT_EQ(manager.AppendDeviceToRunning(63, 1), 0);
	manager.RemoveDeviceFromRunning(63, 1);
}

TEST(wiFireWire, CamcordersMergeIntoTheDeviceList)
{
	// The grabber shares guid 1001-0 with the first camcorder and is renamed in place, while
	// 1003-0 matches nothing and is appended: 3 + 2 - 1 = 4 entries. The webcam's empty guid
	// matches nothing either.
	std::vector<wiDeviceEntry> list{entry("USB Mic", "", "hw:CARD=Mic,DEV=0"),
		entry("DV Grabber", "Camcorder", "1001-0"), entry("Webcam", "Camera 1", "")};
	wiMergeFireWireEntries(&list, {entry(wiDeviceManager_fw::kDVDigitizerName, "DV Cam", "1001-0"),
									  entry(wiDeviceManager_fw::kDVDigitizerName, "HDV Cam", "1003-0")});
	ASSERT_EQ(list.size(), 4u);
	// Listed once, under the FireWire name, keeping its own input name.
	EXPECT_STREQ(list[1].name.String(), wiDeviceManager_fw::kDVDigitizerName);
	EXPECT_STREQ(list[1].input.String(), "Camcorder");
	EXPECT_STREQ(list[2].name.String(), "Webcam");
	EXPECT_STREQ(list[3].input.String(), "HDV Cam");
}

TEST(wiFireWire, UnitsGiveTheKindOfADevice)
{
	struct Case {
		const char* units;
		wiFireWireUnit want;
	};
	// Both halves of a unit have to match, so the same first half with another second half is
	// kOther. A device with camcorder and storage units counts as storage, and null, empty or
	// malformed text is kOther.
	const Case cases[] = {
		{"0x00a02d:0x010001", wiFireWireUnit::kCamcorder},
		{"0x00609e:0x010483", wiFireWireUnit::kStorage},
		{"0x00a02d:0x010001 0x00609e:0x010483", wiFireWireUnit::kStorage},
		{"0x00a02d:0x014001", wiFireWireUnit::kOther},  // an AV/C variant of other units
		{"", wiFireWireUnit::kOther},
		{"garbage", wiFireWireUnit::kOther},
		{nullptr, wiFireWireUnit::kOther},
	};
	for (const Case& c : cases)
		EXPECT_EQ(wiFireWireUnitOf(c.units), c.want) << (c.units ? c.units : "(null)");
}

// The watch on a clock of the test's own: posts are recorded with the
// delay they were scheduled at.
class wiFireWireWatchTest : public ::testing::Test {
protected:
	struct Posted {
		int64_t at;
		uint32_t what;
		bool operator==(const Posted&) const = default;
	};
	wiFireWireWatchTest()
		: fWatch([this](uint32_t what) { fPosted.push_back({fNow, what}); },
			  [this](int64_t delay, std::function<void()> fire) { fPending.push_back({fNow + delay, std::move(fire)}); })
	{
	}
	// Advances the clock, firing what is due in time order.
	void advance(int64_t micros)
	{
		const int64_t end = fNow + micros;
		// Searches again after each firing, so work that a firing schedules within the same span
		// also runs. The strict comparison keeps entries due at the same time in the order they
		// were added.
		for (;;) {
			auto next = fPending.end();
			for (auto it = fPending.begin(); it != fPending.end(); ++it) {
				if (it->first <= end && (next == fPending.end() || it->first < next->first))
					next = it;
			}
			if (next == fPending.end())
				break;
			// The clock stands at the entry's own time while it fires, so posts and new delays are
			// counted from there and not from the end of the span.
			fNow = next->first;
			// Taken out and erased before the call, because firing may add to fPending and so
			// invalidate the iterator.
			auto fire = std::move(next->second);
			fPending.erase(next);
			fire();
		}
		fNow = end;
	}
	int64_t fNow = 0;
	std::vector<std::pair<int64_t, std::function<void()>>> fPending;
	std::vector<Posted> fPosted;
	// Declared last, so the lists its callbacks write to are built before it and destroyed after
	// it.
	wiFireWireWatch fWatch;
};

TEST_F(wiFireWireWatchTest, EachBatchPostsOnceAfterItsDeviceSettles)
{
	const std::string camcorder = "0x00a02d:0x010001";
	const std::string disk = "0x00609e:0x010483";
	fWatch.Batch(true, {{"/sys/fw1", disk}});
	advance(10'000'000);
	EXPECT_TRUE(fPosted.empty());  // storage posts nothing

	fWatch.Batch(true, {{"/sys/fw2", camcorder}, {"/sys/fw2.0", camcorder}});
	// Stops one microsecond short of the 1.5 s settling time, so the next step of 1 pins the post
	// to exactly 11,500,000.
	advance(1'499'999);
	EXPECT_TRUE(fPosted.empty());
	advance(1);
	// A removal comes without units, so the watch has to remember what kind each path was when it
	// was added. The two paths again give one post.
	fWatch.Batch(false, {{"/sys/fw2", ""}, {"/sys/fw2.0", ""}});
	advance(2'000'000);
	fWatch.Batch(true, {{"/sys/fw3", "0x00005e:0x000001"}});
	advance(7'000'000);
	fWatch.Batch(false, {{"/sys/fw1", ""}});  // the disk leaves: nothing
	advance(7'000'000);
	// The camcorder added at 10.0 s posts at 11.5 s and its removal at 11.5 s posts at 13.0 s. The
	// device of another kind, added at 13.5 s, posts only after 6 s, at 19.5 s.
	const std::vector<Posted> want{{11'500'000, 'devA'}, {13'000'000, 'devR'}, {19'500'000, 'devA'}};
	EXPECT_EQ(fPosted, want);
}

// What the resource manager has left tells a busy channel from missing
// bandwidth after a failed connection.
TEST(wiFireWire, AFailedConnectionIsABusyChannelOrMissingBandwidth)
{
	constexpr uint64_t kAllFree = ~0ull;
	// The lowest bit of the mask belongs to channel 63, so clearing it takes just that channel.
	constexpr uint64_t kAllButChannel63 = ~1ull;
	struct Case {
		const char* name;
		wiFireWireBusRoom room;
		int32_t want;
	};
	// Bandwidth is judged first: 100 against a need of 200 gives -2002 even when no channel is
	// free. Then a missing or taken channel gives -2001, unless the plug already holds it through
	// its own connection. A bandwidth of -1 means unread and does not count as short.
	const Case cases[] = {
		{"bandwidth short", {100, 200, kAllFree, 63, false}, -2002},
		{"bandwidth short, no channel either", {100, 200, 0, 63, false}, -2002},
		{"no channel free", {4915, 200, 0, 63, false}, -2001},
		{"plug's channel taken", {4915, 200, kAllButChannel63, 63, false}, -2001},
		{"plug's channel is its own connection", {4915, 200, kAllButChannel63, 63, true}, -1},
		{"room enough", {4915, 200, kAllFree, 63, false}, -1},
		{"nothing read", {}, -1},
		{"bandwidth unread", {-1, 200, kAllFree, -1, false}, -1},
	};
	for (const Case& c : cases)
		EXPECT_EQ(wiFireWireConnectFailure(c.room), c.want) << c.name;
}

void count_notice(void* context, uint32_t)
{
	++*static_cast<int32_t*>(context);
}

TEST(wiFireWireMachine, WithoutFireWireTheListIsEmptyAndTheWatchStartsAndStops)
{
	std::vector<wiFireWireDevice> devices;
	ASSERT_EQ(wiFireWireBus::Open()->ListDevices(&devices), 0);
	if (!devices.empty())
		GTEST_SKIP() << "this machine has FireWire devices";
	std::vector<wiDeviceEntry> list;
	// The count may be null when the caller only wants the entries.
	EXPECT_EQ(wiDeviceManager_fw::Default().FillDeviceList(&list, nullptr), 0);
	EXPECT_TRUE(list.empty());
	EXPECT_EQ(wiDevices::StartDeviceWatch(42), 0);
	EXPECT_EQ(wiDevices::StopDeviceWatch(), 0);
	// Stopping a watch that is not running is no error, whereas removing the sound card
	// notifications twice is, as the calls below show.
	EXPECT_EQ(wiDevices::StopDeviceWatch(), 0);
	// Its address is handed over as the callback's context, so the notification must be removed
	// before this test returns.
	int32_t notices = 0;
	EXPECT_EQ(wiUtils::AddSoundCardNotifications(nullptr, nullptr), -1);
	EXPECT_EQ(wiUtils::AddSoundCardNotifications(count_notice, &notices), 0);
	EXPECT_EQ(wiUtils::RemoveSoundCardNotifications(), 0);
	EXPECT_EQ(wiUtils::RemoveSoundCardNotifications(), -1);
	EXPECT_EQ(notices, 0);
}

}  // namespace
