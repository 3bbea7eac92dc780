/*
 * Checks that a theater snapshot draws a two-source scene into memory the caller owns, and that a
 * refused snapshot writes nothing there. The fixture puts two paint sources in a cache and adds
 * two theater events carrying the same source IDs, 101 and 102. The tests then render through a
 * paint group, whose constructor arguments choose the step that fails. Destinations are prefilled
 * with 0xAB so that untouched bytes can be told from drawn ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "roErrors.h"
#include "roRendererCache.h"
#include "roTestPrograms.h"
#include "roTheater.h"
#include "roTheaterSnapshot.h"
#include "zErrors.h"

namespace {

constexpr int32_t kTightRow = roTheaterSnapshot::kWidth * 4;
constexpr int32_t kOwnRow = 768;  // 180 pixels of 4 bytes, rounded up to 64

// A scene of two sources at top level: A paints everything red, B paints
// the right half blue over it.
class roTheaterSnapshotTest : public ::testing::Test {
protected:
	roTheaterSnapshotTest() : fTheater(0, 1000000)
	{
		fA = new roPaintSource("A", 0xFFFF0000, &fLog, 360, 240);
		fCache.Add(fA, 101, 0, false);
		fCache.Add(new roPaintSource("B", 0xFF0000FF, &fLog, 360, 240, 0.5f, 1.0f), 102, 0, false);
		fTheater.LockWrite();
		fTheater.AddEvent(roTheater::kTypeSource, fTheater.GetMainSceneID(), nullptr, 101, 0, 0);
		fTheater.AddEvent(roTheater::kTypeSource, fTheater.GetMainSceneID(), nullptr, 102, 0, 0);
		fTheater.UnlockWrite();
	}
	~roTheaterSnapshotTest() override { fCache.Clear(); }

	// Builds the value from the bytes in memory order, first byte highest, so FF FF 00 00 reads as
	// 0xFFFF0000 whatever the machine's byte order.
	static uint32_t pixel(const std::vector<uint8_t>& picture, int32_t rowBytes, int32_t x, int32_t y)
	{
		const uint8_t* p = picture.data() + y * rowBytes + x * 4;
		return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
	}

	roOpLog fLog;
	roTheater fTheater;
	roRendererCache fCache;
	// Second pointer to the source handed to the cache, kept so that a test can make A fail after
	// setup.
	roPaintSource* fA;
};

TEST_F(roTheaterSnapshotTest, WritesTheSceneInTheCallersRows)
{
	auto* group = new roPaintGroup(&fLog);
	roTheaterSnapshot snapshot(group, 3, 42);
	EXPECT_EQ(snapshot.GetValue(), 42);
	EXPECT_EQ(roTheaterSnapshot::Width(), 180);
	EXPECT_EQ(roTheaterSnapshot::Height(), 120);
	for (int32_t rowBytes : {kOwnRow, kTightRow, 1000}) {
		SCOPED_TRACE(rowBytes);
		std::vector<uint8_t> picture(size_t(rowBytes) * 120, 0xAB);
		// Only the total size is passed, so the row length has to come from size / 120: 92160
		// gives 768, 86400 gives 720 and 120000 gives 1000.
		ASSERT_EQ(snapshot.Render(&fTheater, &fCache, int32_t(picture.size()), picture.data(), 0, nullptr), 0);
		for (int32_t y : {0, 60, 119}) {
			EXPECT_EQ(pixel(picture, rowBytes, 0, y), 0xFFFF0000u);
			// B starts at half of 180 pixels, so column 89 is the last red one and column 90 the
			// first blue.
			EXPECT_EQ(pixel(picture, rowBytes, 89, y), 0xFFFF0000u);
			EXPECT_EQ(pixel(picture, rowBytes, 90, y), 0xFF0000FFu);
			EXPECT_EQ(pixel(picture, rowBytes, 179, y), 0xFF0000FFu);
		}
	}
	EXPECT_EQ(group->OutputDevicesMade(), 1);

	// A failing source still gives a picture, and its failure.
	fA->renderResult = roerr_operation_failed;
	std::vector<uint8_t> picture(size_t(kOwnRow) * 120, 0xAB);
	EXPECT_EQ(snapshot.Render(&fTheater, &fCache, int32_t(picture.size()), picture.data(), 0, nullptr),
		roerr_operation_failed);
	EXPECT_EQ(pixel(picture, kOwnRow, 0, 0), 0xFFFF0000u);
	group->Release();
}

TEST_F(roTheaterSnapshotTest, RefusalsLeaveTheDestinationUntouched)
{
	struct Case {
		const char* name;
		bool refuseOutput;
		int32_t readError;
		bool refuseLayout;
		int32_t bytes;
		int32_t result;
	};
	// In the first case 86399 bytes leave 719 for a row, one less than 180 pixels need.
	const Case kCases[] = {
		{"one byte short of 120 rows", false, 0, false, kTightRow * 120 - 1, zerr_bad_argument},
		{"no output buffer", true, 0, false, kOwnRow * 120, roerr_snapshot_no_frame},
		{"the read-back fails", false, -29, false, kOwnRow * 120, -29},
		{"an output of its own rows of 768 bytes, no layout taken", false, 0, true, kOwnRow * 120, zerr_failed},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		auto* group = new roPaintGroup(&fLog, c.refuseOutput, c.readError, c.refuseLayout);
		{
			roTheaterSnapshot snapshot(group, 0, 0);
			std::vector<uint8_t> picture(size_t(kOwnRow) * 120, 0xAB);
			EXPECT_EQ(snapshot.Render(&fTheater, &fCache, c.bytes, picture.data(), 0, nullptr), c.result);
			EXPECT_EQ(std::count(picture.begin(), picture.end(), 0xAB), int64_t(picture.size()));
		}
		group->Release();
	}
	// No pass was left holding the theater.
	fTheater.LockWrite();
	fTheater.UnlockWrite();
}

}  // namespace
