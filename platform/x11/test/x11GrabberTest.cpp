/*
 * Tests x11Grabber by comparing its pixels with a separate dump of the same screen. The fixture
 * starts a server, paints a known pattern and dumps the root; each test then makes its own
 * grabbers. Every test runs twice, with and without the MIT-SHM extension, so both ways of moving
 * pixels must give the same results. The last test adds threads, to show that errors on one
 * connection do not disturb grabs on others.
 */
#include <gtest/gtest.h>
#include <climits>
#include <thread>

#include "x11Grabber.h"
#include "x11TestServer.h"
#include "x11Windows.h"
#include "zErrors.h"

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

// Counts the grabbed pixels that differ from the dump, reading the grab as
// B, G, R, A bytes with opaque alpha.
int64_t count_mismatches(const x11Pixels& pixels, const x11DumpImage& dump)
{
	int64_t mismatches = 0;
	for (int32_t y = 0; y < pixels.rect.height; y++) {
		// Rows are stepped by rowBytes, as a row may be longer than its pixels.
		const uint8_t* row = pixels.data + size_t(y) * pixels.rowBytes;
		for (int32_t x = 0; x < pixels.rect.width; x++) {
			// The grab's rect is in screen coordinates: for a grab at (37, 53), its first pixel is
			// compared with the dump's pixel (37, 53).
			uint32_t rgb = dump.At(pixels.rect.x + x, pixels.rect.y + y);
			const uint8_t* pixel = row + x * 4;
			if (pixel[0] != uint8_t(rgb) || pixel[1] != uint8_t(rgb >> 8) || pixel[2] != uint8_t(rgb >> 16)
				|| pixel[3] != 0xFF)
				mismatches++;
		}
	}
	return mismatches;
}

// The grabbed rectangle is the wanted one clipped to the screen: {-20, -10, 100, 80} loses 20
// columns and 10 rows and becomes {0, 0, 80, 70}. An empty result is still a success. Near
// INT32_MAX, x + width does not fit in int32_t, so clipping must cope with that.
struct GrabCase {
	const char* name;
	x11Rect wanted;
	x11Rect grabbed;
};

// In this order the shared segment is made for the whole screen, reused for
// smaller grabs, and rebuilt after the empty ones.
const GrabCase kGrabCases[] = {
	{"whole screen", {0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight}},
	{"odd inner rectangle", {37, 53, 301, 199}, {37, 53, 301, 199}},
	{"last pixel", {kWidth - 1, kHeight - 1, 1, 1}, {kWidth - 1, kHeight - 1, 1, 1}},
	{"over the top-left corner", {-20, -10, 100, 80}, {0, 0, 80, 70}},
	{"over the bottom-right corner", {kWidth - 40, kHeight - 30, 100, 100}, {kWidth - 40, kHeight - 30, 40, 30}},
	{"wholly right of the screen", {kWidth + 10, 0, 50, 50}, {}},
	{"wholly above the screen", {0, -60, 50, 50}, {}},
	{"near the int32 limits", {INT32_MAX - 10, INT32_MAX - 10, 100, 100}, {}},
	{"zero width", {10, 10, 0, 5}, {}},
	{"larger than the screen", {-100, -100, 10000, 10000}, {0, 0, kWidth, kHeight}},
};

// The parameter tells whether the server offers shared memory.
class x11GrabberTest : public ::testing::TestWithParam<bool> {
protected:
	void SetUp() override
	{
		X11_REQUIRE_XVFB();
		bool sharedMemory = GetParam();
		ASSERT_TRUE(fServer.Start(kWidth, kHeight,
			sharedMemory ? std::vector<std::string>{} : std::vector<std::string>{"-extension", "MIT-SHM"}));
		x11TestDisplay painter = x11OpenTestDisplay(fServer);
		ASSERT_TRUE(painter);
		x11PaintPattern(painter.get());
		ASSERT_TRUE(x11DumpRoot(fServer, &fDump));
		ASSERT_EQ(fDump.width, kWidth);
		ASSERT_EQ(fDump.height, kHeight);
	}

	x11TestServer fServer;
	x11DumpImage fDump;
};

TEST_P(x11GrabberTest, GrabsMatchTheScreenDumpAndClampToTheScreen)
{
	// The dump shows what the test drew, so it is a fair reference.
	int64_t patternMismatches = 0;
	for (int32_t y = 0; y < kHeight; y++) {
		for (int32_t x = 0; x < kWidth; x++)
			patternMismatches += fDump.At(x, y) != x11PatternPixel(x, y);
	}
	// The dump is checked against the pattern first; otherwise a bad dump would look like a fault
	// of the grabber.
	ASSERT_EQ(patternMismatches, 0);

	std::unique_ptr<x11Grabber> grabber;
	ASSERT_EQ(x11Grabber::Create(fServer.Name(), &grabber), 0);
	for (const GrabCase& c : kGrabCases) {
		SCOPED_TRACE(c.name);
		x11Pixels pixels;
		ASSERT_EQ(grabber->Grab(c.wanted, &pixels), 0);
		EXPECT_EQ(pixels.rect, c.grabbed);
		if (c.grabbed.IsEmpty()) {
			EXPECT_EQ(pixels.data, nullptr);
			continue;
		}
		ASSERT_NE(pixels.data, nullptr);
		EXPECT_GE(pixels.rowBytes, pixels.rect.width * 4);
		EXPECT_EQ(count_mismatches(pixels, fDump), 0);
	}
	// Asked after the grabs, so a run meant for shared memory cannot pass unnoticed on plain
	// requests.
	EXPECT_EQ(grabber->UsesSharedMemory(), GetParam());
}

TEST_P(x11GrabberTest, RefusesANegativeSizeAndClearsTheOutput)
{
	std::unique_ptr<x11Grabber> grabber;
	ASSERT_EQ(x11Grabber::Create(fServer.Name(), &grabber), 0);
	x11Pixels pixels;
	// A successful grab fills pixels first, so that the refused one has something to clear.
	ASSERT_EQ(grabber->Grab(x11Rect{0, 0, 20, 20}, &pixels), 0);
	EXPECT_EQ(grabber->Grab(x11Rect{0, 0, -1, 20}, &pixels), zerr_bad_argument);
	EXPECT_EQ(pixels.data, nullptr);
	EXPECT_EQ(pixels.rect, x11Rect());
	EXPECT_EQ(grabber->Grab(x11Rect{0, 0, 20, 20}, nullptr), zerr_bad_argument);
}

// Each thread has its grabber; a third makes requests that fail with X errors
// at the same time, which must reach only its own calls.
TEST_P(x11GrabberTest, GrabbersOnTwoThreadsBesideFailingRequests)
{
	// Runs on a thread of its own and writes only through its two pointers, while fDump is just
	// read, so no lock is needed. It stops at the first failure and leaves the code in outResult
	// for the test thread to check.
	auto grab_loop = [this](x11Rect area, int64_t* outMismatches, int32_t* outResult) {
		std::unique_ptr<x11Grabber> grabber;
		*outResult = x11Grabber::Create(fServer.Name(), &grabber);
		for (int i = 0; i < 40 && *outResult == 0; i++) {
			x11Pixels pixels;
			// The top-left corner moves in while the bottom-right stays: {0, 0, 300, 200} ends as
			// {39, 39, 261, 161} at i = 39. Both areas lie within the screen, so nothing may be
			// clipped and the grabbed rectangle must equal the wanted one.
			x11Rect wanted{area.x + i, area.y + i, area.width - i, area.height - i};
			*outResult = grabber->Grab(wanted, &pixels);
			if (*outResult == 0 && pixels.rect != wanted)
				*outResult = zerr_failed;
			if (*outResult == 0)
				*outMismatches += count_mismatches(pixels, fDump);
		}
	};
	int64_t mismatches[2] = {};
	int32_t results[2] = {};
	int32_t windowResult = 0;
	int32_t windowErrors = 0;
	std::thread first(grab_loop, x11Rect{0, 0, 300, 200}, &mismatches[0], &results[0]);
	std::thread second(grab_loop, x11Rect{200, 150, 400, 300}, &mismatches[1], &results[1]);
	std::thread failing([&] {
		std::unique_ptr<x11Windows> windows;
		windowResult = x11Windows::Create(fServer.Name(), &windows);
		for (int i = 0; i < 40 && windowResult == 0; i++) {
			x11Rect rect;
			// These ids are expected to name no window, so each of the 40 calls must fail, and
			// with zerr_not_found.
			windowErrors += windows->Rect(0x7FFFF00u + uint32_t(i), &rect) == zerr_not_found;
		}
	});
	// The threads write to locals of this test, so all three must be joined before the results are
	// read.
	first.join();
	second.join();
	failing.join();
	EXPECT_EQ(results[0], 0);
	EXPECT_EQ(results[1], 0);
	EXPECT_EQ(mismatches[0] + mismatches[1], 0);
	EXPECT_EQ(windowResult, 0);
	EXPECT_EQ(windowErrors, 40);
}

// The names replace the index in the test name, which then ends in /PlainRequests or
// /SharedMemory.
INSTANTIATE_TEST_SUITE_P(Transfer, x11GrabberTest, ::testing::Values(false, true),
	[](const ::testing::TestParamInfo<bool>& info) { return info.param ? "SharedMemory" : "PlainRequests"; });

}  // namespace
