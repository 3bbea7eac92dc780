/*
 * Checks that vnConfigurableSnapshot passes a grab to one of its displays with the right crop,
 * falls back to the last focus that worked, and opens, closes and mutes its displays together. The
 * fake displays record the crop and count the calls, while the focus returns whatever rectangle
 * and result a test has set. Expected crops have the form that vnSnapshot_x11 reads: left and top
 * in desktop coordinates, right and bottom as insets from the display's far edges.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "vnConfigurableSnapshot.h"
#include "vnFocus.h"
#include "xRef.h"

namespace {

// A display that remembers the crop it was asked for.
class FakeDisplay : public vnSnapshot {
public:
	explicit FakeDisplay(const zRect& bounds) : fBounds(bounds) {}

	vnSnapshotBuffer* NewBuffer() override { return new vnSnapBuff_x11(); }
	bool IsScreenSaverActive() override { return false; }
	int32_t MouseInfo(zRect&, zBuffer&, int32_t&, uint32_t&) override { return -1; }
	int32_t Grab(vnSnapshotBuffer** buffer, const zRect& crop, zRect*) override
	{
		lastCrop = crop;
		++grabs;
		// This fake makes no buffer itself, so a successful grab that began with an empty
		// reference shows that the caller supplied one.
		return *buffer != nullptr ? 0 : -1;
	}
	zRect MaximumRect() override { return fBounds; }

	zRect lastCrop;
	int32_t grabs = 0;
	int32_t opens = 0;
	int32_t closes = 0;

protected:
	int32_t do_open() override
	{
		++opens;
		return 0;
	}
	void do_close() override { ++closes; }

private:
	zRect fBounds;
};

class FixedFocus : public vnFocus {
public:
	int32_t Rect(zRect& outRect) override
	{
		outRect = rect;
		return result;
	}
	zRect rect;
	int32_t result = 0;
};

// Two displays side by side: 1440 × 900 at the origin, 1280 × 1024 to its right.
struct TwoDisplays {
	TwoDisplays()
	{
		source.AddDevice("Main", main);
		source.AddDevice("Side", side);
		source.AddDevice(nullptr, new FakeDisplay(zRect()));  // refused: no name
	}
	// Member initializers run before the constructor body, so both displays exist when AddDevice
	// gets them.
	FakeDisplay* main = new FakeDisplay(zRect(0, 0, 1439, 899));
	FakeDisplay* side = new FakeDisplay(zRect(1440, 0, 2719, 1023));
	vnConfigurableSnapshot source;
	FixedFocus focus;
};

TEST(vnConfigurableSnapshot, TurnsInsetsIntoADeviceCropOnTheChosenDisplay)
{
	struct GrabCase {
		const char* name;
		int32_t index;
		zRect focus;
		zRect insets;
		const char* device;
		zRect expectedCrop;
	};
	// On Main, a focus ending at 1119, 749 leaves 1439 - 1119 = 320 and 899 - 749 = 150; insets of
	// 30 and 40 raise these to 350 and 190. A focus from 1000 to 2000 covers 440 columns of Main
	// and 561 of Side, so Side is used. Where the focus runs past the display, the far inset turns
	// negative: 1439 - 1500 = -61.
	const GrabCase kCases[] = {
		{ "current display, no insets", 0, zRect(320, 150, 1119, 749), zRect(0, 0, 0, 0), "Main", zRect(320, 150, 320, 150) },
		{ "current display, insets", 0, zRect(320, 150, 1119, 749), zRect(10, 20, 30, 40), "Main", zRect(330, 170, 350, 190) },
		{ "negative insets count as none", 0, zRect(320, 150, 1119, 749), zRect(-100, -5, INT32_MIN, -1), "Main", zRect(320, 150, 320, 150) },
		{ "huge insets saturate", 1, zRect(1440, 0, 2719, 1023), zRect(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX), "Side", zRect(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX) },
		{ "focus mostly on the side display", -1, zRect(1000, 0, 2000, 500), zRect(0, 0, 0, 0), "Side", zRect(1000, 0, 719, 523) },
		{ "focus mostly on the main display", -1, zRect(400, 100, 1500, 500), zRect(0, 0, 0, 0), "Main", zRect(400, 100, -61, 399) },
		{ "equal overlaps keep the first display", -1, zRect(1340, 0, 1539, 899), zRect(0, 0, 0, 0), "Main", zRect(1340, 0, -100, 0) },
	};
	for (const GrabCase& c : kCases) {
		SCOPED_TRACE(c.name);
		TwoDisplays rig;
		ASSERT_EQ(rig.source.Device_Count(), 2);
		rig.source.SetCurrentDeviceByIndex(c.index);
		rig.focus.rect = c.focus;
		rig.source.SetFocus(&rig.focus);
		xRef<vnSnapshotBuffer> buffer;
		EXPECT_EQ(vnGrabInto(rig.source, buffer, c.insets, nullptr), 0);
		ASSERT_TRUE(buffer);
		FakeDisplay* used = rig.main->grabs > 0 ? rig.main : rig.side;
		EXPECT_EQ(rig.main->grabs + rig.side->grabs, 1);
		EXPECT_STREQ(used == rig.main ? "Main" : "Side", c.device);
		EXPECT_EQ(used->lastCrop, c.expectedCrop);
		// Insets change only the crop; the maximum rectangle remains the plain focus.
		EXPECT_EQ(rig.source.MaximumRect(), c.focus);
	}
}

TEST(vnConfigurableSnapshot, FallsBackToTheLastFocusAndFailsWithoutAny)
{
	TwoDisplays rig;
	rig.source.SetFocus(&rig.focus);
	rig.focus.result = -1;
	xRef<vnSnapshotBuffer> buffer;
	EXPECT_EQ(vnGrabInto(rig.source, buffer, zRect(0, 0, 0, 0), nullptr), -1);
	EXPECT_EQ(rig.source.MaximumRect(), zRect());
	// The failure comes before a buffer is made, so the reference stays empty.
	EXPECT_FALSE(buffer);

	// A window focus that worked once and then closed.
	rig.focus.result = 0;
	rig.focus.rect = zRect(1500, 10, 1599, 109);
	ASSERT_EQ(vnGrabInto(rig.source, buffer, zRect(0, 0, 0, 0), nullptr), 0);
	rig.focus.result = -1;
	EXPECT_EQ(vnGrabInto(rig.source, buffer, zRect(0, 0, 0, 0), nullptr), 0);
	EXPECT_EQ(rig.side->grabs, 2);
	// The remembered focus gives the same crop as before: 2719 - 1599 = 1120 and 1023 - 109 = 914.
	EXPECT_EQ(rig.side->lastCrop, zRect(1500, 10, 1120, 914));
	EXPECT_EQ(rig.source.MaximumRect(), zRect(1500, 10, 1599, 109));

	// With a current device and no focus, its bounds clamped to 2048.
	rig.source.SetCurrentDeviceByIndex(1);
	// Once a device is chosen, its bounds replace the remembered focus. At 1280 × 1024 they are
	// below the clamp and stay whole.
	EXPECT_EQ(rig.source.MaximumRect(), zRect(1440, 0, 2719, 1023));
}

TEST(vnConfigurableSnapshot, OpensMutesAndClosesEveryDeviceTogether)
{
	TwoDisplays rig;
	EXPECT_EQ(rig.source.Open(), 0);
	EXPECT_EQ(rig.source.Open(), 0);
	EXPECT_EQ(rig.main->opens, 1);
	rig.source.Close();
	// Two opens need two closes, so the first Close must not reach the displays.
	EXPECT_EQ(rig.side->closes, 0);
	rig.source.Close();
	EXPECT_EQ(rig.side->closes, 1);
	EXPECT_FALSE(rig.main->is_open());

	rig.source.Mute(true);
	EXPECT_TRUE(rig.main->IsMuted() && rig.side->IsMuted() && rig.source.IsMuted());
	rig.source.Mute(false);
	EXPECT_FALSE(rig.main->IsMuted() || rig.side->IsMuted());

	zString name;
	EXPECT_EQ(rig.source.Device_Name(1, name), 0);
	EXPECT_STREQ(name, "Side");
	EXPECT_EQ(rig.source.Device_Name(2, name), -1);
	EXPECT_EQ(rig.source.SetCurrentDeviceByIndex(5), -1);
	// The index is kept although no device has it and the call reported -1.
	EXPECT_EQ(rig.source.CurrentDeviceIndex(), 5);
}

}  // namespace
