/*
 * Drives the executor that sends screen differences against a private X server: a test draws or
 * moves something, runs the worker's tick by hand, calls the method and checks the rectangles and
 * pictures that come back. Each reply carries a sequence number, and passing it to the next call
 * tells the executor what the caller already has. Source, focus and executors work under one
 * shared lock, which the tests take whenever they change the focus or the mute state after set-up.
 */
#include "x11TestServer.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>

#include "cMultipartRecord.h"
#include "vnConfigurableSnapshot.h"
#include "vnFocusManager.h"
#include "vnRPC_SnapshotByDiffs.h"
#include "vnRPC_SnapshotMouse.h"
#include "vnSnapshot_x11.h"
#include "vnTestPresenter.h"
#include "zCritical.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zStringID.h"
#include "xRef.h"
#include "zXMLRPC.h"

#include <X11/Xlib.h>

namespace {

constexpr int kDiffsWidth = 640;
constexpr int kDiffsHeight = 480;

TEST(vnRPC_SnapshotByDiffs, AlignsChangesOnA16PixelGridFromTheFullRect)
{
	struct TileCase {
		const char* name;
		zRect full;
		zRect changed;
		zRect expected;
	};
	// Edges are inclusive, so a tile ends 15 past a grid line: 100..130 becomes 96..143. With the
	// grid starting at 5, the left edge 30 is 25 in, rounds down to 16 and gives 21; the right
	// edge 40 is 35 in, falls in the tile 32..47 and gives 52. A change outside the full rectangle
	// gives the empty 0, 0, -1, -1.
	const TileCase kCases[] = {
		{ "insets rounded down", zRect(0, 0, 1279, 799), zRect(100, 37, 130, 60), zRect(96, 32, 143, 63) },
		{ "grid from a full rect at an offset", zRect(5, 3, 644, 482), zRect(30, 30, 40, 40), zRect(21, 19, 52, 50) },
		{ "cut at the full rect's edges", zRect(0, 0, 639, 479), zRect(600, 450, 900, 900), zRect(592, 448, 639, 479) },
		{ "entirely outside", zRect(0, 0, 639, 479), zRect(700, 10, 720, 20), zRect(0, 0, -1, -1) },
		{ "at the int32 limits", zRect(0, 0, 639, 479), zRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX),
			zRect(0, 0, 639, 479) },
	};
	for (const TileCase& c : kCases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(vnAlignedTile(c.full, c.changed), c.expected);
	}
}

struct Reply {
	int32_t result = 0;
	zRecord record;
	zRecord attachments;
	std::vector<std::string> images;

	bool Has(const char* name) const { return record.ExistsID(zStringID::ID(name)); }
	uint32_t Next() const { return record.AsUInt32("next_sequence_id", 0); }
	// A missing section gives an empty rectangle, so comparing it with a real one fails instead of
	// passing by accident.
	zRect Section(int32_t n) const
	{
		return record.AsRect(("section_rect_" + std::to_string(n)).c_str(), zRect(0, 0, -1, -1));
	}
};

// The executor's own ticks are run by the test (SignalThread_Work), so that
// every step is deterministic; the handler would run one after each reply.
class vnRPC_SnapshotByDiffsTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		X11_REQUIRE_XVFB();
		ASSERT_TRUE(fServer.Start(kDiffsWidth, kDiffsHeight));
		fDisplay = x11OpenTestDisplay(fServer);
		ASSERT_TRUE(fDisplay);
		// A known background goes on the screen before anything is grabbed, so pixels outside a
		// later change can be checked too.
		x11FillRoot(fDisplay.get(), x11Rect{0, 0, kDiffsWidth, kDiffsHeight}, 0x305070);
		fLock.reset(zCritical::Factory(1));
		fFocus = std::make_unique<vnFocusManager>(fServer.Name());
		fFocus->FocusRect()->SetMaximumRect(zRect(0, 0, kDiffsWidth - 1, kDiffsHeight - 1));
		// Preset 0 covers the whole maximum rectangle, which the full-frame expectations of the
		// tests rely on.
		fFocus->FocusRect()->SetCurrent(fFocus->FocusRect()->Presets()[0]);
		fSource.AddDevice("Screen", new vnSnapshot_x11(fServer.Name(), 0));
		fSource.SetCurrentDeviceByIndex(0);
		fSource.SetFocus(fFocus.get());
		fMouse.Reset(new vnRPC_SnapshotMouse(fLock.get(), &fSource, 77));
		fDiffs.Reset(new vnRPC_SnapshotByDiffs(fLock.get(), &fSource, fMouse.Get(), fServer.Name()));
	}

	std::unique_ptr<Reply> call(uint32_t sequenceID)
	{
		zRecord request;
		zXMLRPC writer(&request);
		writer.SetMethod("SnapshotByDiffs");
		zRecord parameters;
		parameters.SetCString("quality", "high");
		parameters.SetUInt32("sequence_id", sequenceID);
		writer.AppendStructParam(parameters);
		auto reply = std::make_unique<Reply>();
		zList<cBuffer*> buffers;
		// Section 0 is set aside for the XML reply before the executor runs, so the first picture
		// becomes part 1 and agrees with section_rect_1.
		cMultipartRecord(&reply->attachments).AddSection(0, "text/xml; charset=UTF-8");
		reply->result = fDiffs->RPC_ExecuteMethod("snapshotbydiffs", request, reply->record, reply->attachments, buffers);
		// The bytes are copied with their explicit size, since JPEG data contains zeros, and
		// before the release below gives the buffers up.
		for (cBuffer* buffer : buffers)
			reply->images.emplace_back(static_cast<const char*>(buffer->Data()), size_t(buffer->Size()));
		buffers.RemoveAndReleaseAll();
		return reply;
	}

	// Members are destroyed in reverse order, so the executors go first, then the source, the
	// focus and the lock they hold raw pointers to, and the X server last. Keep this order when
	// adding fields.
	x11TestServer fServer;
	x11TestDisplay fDisplay;
	std::unique_ptr<zCritical> fLock;
	std::unique_ptr<vnFocusManager> fFocus;
	vnConfigurableSnapshot fSource;
	xRef<vnRPC_SnapshotMouse> fMouse;
	xRef<vnRPC_SnapshotByDiffs> fDiffs;

	// An unmanaged window of one colour, mapped and drawn.
	Window make_window(const x11Rect& rect, uint32_t rgb)
	{
		Display* display = fDisplay.get();
		Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), rect.x, rect.y,
			unsigned(rect.width), unsigned(rect.height), 0, 0, rgb);
		XMapWindow(display, window);
		// The sync makes the server finish creating and mapping the window before its id is used
		// over other connections.
		XSync(display, False);
		return window;
	}

	void focus_on(Window window)
	{
		zCriticalLocker hold(fLock.get());
		vnWindowInfo info;
		info.windowID = uint32_t(window);
		fFocus->FocusWindow()->FocusOnWindow(vnApplicationInfo(), info);
		fFocus->SetFocus(vnFocusManager::kModeWindow);
	}

	::testing::AssertionResult focus_reaches(const zRect& expected)
	{
		zRect rect;
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		// The rectangle is polled because the focus learns of a window's move with a delay. The
		// inner block gives the lock up before each sleep, so a thread that needs it to update the
		// position can get in.
		while (std::chrono::steady_clock::now() < deadline) {
			{
				zCriticalLocker hold(fLock.get());
				if (fFocus->Rect(rect) == 0 && rect == expected)
					return ::testing::AssertionSuccess();
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		return ::testing::AssertionFailure() << "the window stays at " << rect.left << "," << rect.top;
	}
};

TEST_F(vnRPC_SnapshotByDiffsTest, SendsAFullFrameThenOnlyTheChangedTiles)
{
	const zRect full(0, 0, kDiffsWidth - 1, kDiffsHeight - 1);
	auto first = call(0);
	ASSERT_EQ(first->result, 0);
	EXPECT_EQ(first->images.size(), 1u);
	EXPECT_EQ(first->Section(1), full);
	EXPECT_EQ(first->record.AsRect("rect", zRect()), full);
	EXPECT_EQ(first->Next(), 3u);
	EXPECT_STREQ(first->record.AsCString("picture", ""), "cid:id_snapshot_image");

	// The tick after the first call grabs another full frame.
	fDiffs->SignalThread_Work();
	auto second = call(first->Next());
	ASSERT_EQ(second->images.size(), 1u);
	EXPECT_EQ(second->Section(1), full);
	// A second whole frame moves the number from 3 to 5, while the single tile further down moves
	// it by one.
	EXPECT_EQ(second->Next(), 5u);

	// What the X server reported before the first grab arrives once; then
	// a tick without changes gives a reply without parts.
	uint32_t held = second->Next();
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	// Each round passes on the number of the reply before it, otherwise tiles already delivered
	// would come back and the loop would not settle. If the deadline passes first, the checks on
	// the quiet reply fail.
	for (bool settled = false; !settled && std::chrono::steady_clock::now() < deadline;) {
		fDiffs->SignalThread_Work();
		auto reply = call(held);
		settled = reply->images.empty();
		held = reply->Next();
	}
	fDiffs->SignalThread_Work();
	auto quiet = call(held);
	EXPECT_TRUE(quiet->images.empty());
	EXPECT_FALSE(quiet->Has("picture"));
	EXPECT_EQ(quiet->Next(), held);

	// A change reaches the caller as one aligned tile, once the X server has
	// reported it.
	x11FillRoot(fDisplay.get(), x11Rect{100, 37, 31, 24}, 0xF0F020);
	std::unique_ptr<Reply> changed;
	deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	do {
		fDiffs->SignalThread_Work();
		// The quiet reply's number stays right for every try, because a reply without pictures
		// does not advance it.
		changed = call(quiet->Next());
		if (changed->images.empty())
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
	} while (changed->images.empty() && std::chrono::steady_clock::now() < deadline);
	ASSERT_EQ(changed->images.size(), 1u);
	EXPECT_EQ(changed->Section(1), zRect(96, 32, 143, 63));
	EXPECT_EQ(changed->Next(), quiet->Next() + 1);
	vnTestPicture tile;
	ASSERT_TRUE(vnTestDecodeJPEG(changed->images[0], &tile));
	ASSERT_EQ(tile.width, 48);
	ASSERT_EQ(tile.height, 32);
	// The picture's top row is the tile's bottom row (screen row 63).
	EXPECT_TRUE(vnTestCloseColour(tile.At(10, 32 - 1 - (45 - 32)), 0xF0F020));
	// Picture point (10, 18) above is screen point (106, 45), inside the fill. Point (1, 1) is
	// screen point (97, 62), left of the fill and below it, where the tile still shows the
	// background.
	EXPECT_TRUE(vnTestCloseColour(tile.At(1, 1), 0x305070));

	struct SequenceCase {
		const char* name;
		uint32_t sequenceID;
		size_t images;
	};
	const SequenceCase kCases[] = {
		{ "the caller has the tile", changed->Next(), 0 },
		{ "the caller lacks the tile", quiet->Next(), 1 },
		{ "nothing held: a full frame", 0, 1 },
		{ "a number from another run: a full frame", changed->Next() + 1000, 1 },
		{ "a number at the int32 limit: a full frame", UINT32_MAX, 1 },
	};
	for (const SequenceCase& c : kCases) {
		SCOPED_TRACE(c.name);
		auto reply = call(c.sequenceID);
		ASSERT_EQ(reply->result, 0);
		EXPECT_EQ(reply->images.size(), c.images);
		// No tick runs between these calls, and the number stays the same whatever the caller
		// sent, even when a full frame is returned.
		EXPECT_EQ(reply->Next(), changed->Next());
		// The caller that lacks only the tile also gets one picture, but of the tile, so it is
		// left out of the full-frame check.
		if (c.images == 1 && c.sequenceID != quiet->Next()) {
			EXPECT_EQ(reply->Section(1), full);
		}
	}
}

TEST_F(vnRPC_SnapshotByDiffsTest, MutingAndAResizedFocusResendTheWholeFrame)
{
	auto first = call(0);
	ASSERT_EQ(first->result, 0);
	{
		zCriticalLocker hold(fLock.get());
		fSource.Mute(true);
	}
	auto muted = call(first->Next());
	ASSERT_EQ(muted->result, 0);
	EXPECT_TRUE(muted->record.AsBool("muted", false));
	// A muted reply gives no number, so the caller keeps the one it had and uses it again after
	// the pause.
	EXPECT_FALSE(muted->Has("next_sequence_id"));
	EXPECT_TRUE(muted->images.empty());
	{
		zCriticalLocker hold(fLock.get());
		fSource.Mute(false);
	}
	auto unmuted = call(first->Next());
	ASSERT_EQ(unmuted->images.size(), 1u);
	EXPECT_EQ(unmuted->Section(1), zRect(0, 0, kDiffsWidth - 1, kDiffsHeight - 1));
	EXPECT_GT(unmuted->Next(), first->Next());

	{
		zCriticalLocker hold(fLock.get());
		fFocus->FocusRect()->SetCurrent(fFocus->FocusRect()->Presets()[3]);  // 320x240, centred
	}
	auto resized = call(unmuted->Next());
	ASSERT_EQ(resized->images.size(), 1u);
	// Centred in 640x480, a 320x240 rectangle starts at (640 - 320) / 2 = 160 and (480 - 240) / 2
	// = 120 and ends at 479 and 359.
	EXPECT_EQ(resized->Section(1), zRect(160, 120, 479, 359));
	EXPECT_EQ(resized->record.AsRect("rect", zRect()), zRect(160, 120, 479, 359));
	vnTestPicture picture;
	ASSERT_TRUE(vnTestDecodeJPEG(resized->images[0], &picture));
	EXPECT_EQ(picture.width, 320);
	EXPECT_EQ(picture.height, 240);
}

// A window that moves, or another window of the same size, is a new
// rectangle, not a failed grab: the next reply carries it whole.
TEST_F(vnRPC_SnapshotByDiffsTest, AMovedOrAnotherWindowIsSentWhole)
{
	const Window window = make_window(x11Rect{100, 80, 192, 144}, 0xE04020);
	// The twin has the same size, so only its place, its id and its colour can tell the two apart.
	// None of the positions used below makes the windows overlap.
	const Window twin = make_window(x11Rect{400, 300, 192, 144}, 0x20A0E0);
	focus_on(window);
	ASSERT_TRUE(focus_reaches(zRect(100, 80, 291, 223)));
	auto first = call(0);
	ASSERT_EQ(first->result, 0);
	EXPECT_EQ(first->Section(1), zRect(100, 80, 291, 223));
	fDiffs->SignalThread_Work();
	// The caller is now level with the executor, so a whole picture in the steps below must come
	// from the changed rectangle.
	uint32_t held = call(first->Next())->Next();

	struct Step {
		const char* name;
		const char* moveX;   // null: focus on the twin instead
		const char* moveY;
		bool tickBetween;    // the worker's tick, signalled by the last reply, runs after the change
		zRect expected;
		uint32_t rgb;
	};
	const Step kSteps[] = {
		{ "moved, with the worker's tick after the move", "300", "40", true, zRect(300, 40, 491, 183), 0xE04020 },
		{ "moved, the call first", "20", "250", false, zRect(20, 250, 211, 393), 0xE04020 },
		{ "another window of the same size", nullptr, nullptr, true, zRect(400, 300, 591, 443), 0x20A0E0 },
	};
	for (const Step& step : kSteps) {
		SCOPED_TRACE(step.name);
		if (step.moveX != nullptr) {
			// Setting DISPLAY through env points xdotool at the test's own server without changing
			// this process's environment.
			ASSERT_TRUE(x11RunProgram({ "env", std::string("DISPLAY=") + fServer.Name(), "xdotool", "windowmove",
				std::to_string(window), step.moveX, step.moveY }));
		} else {
			focus_on(twin);
		}
		// The focus must know the new position before the tick runs, or the tick would grab the
		// old rectangle and the step would not test what its name says.
		ASSERT_TRUE(focus_reaches(step.expected));
		if (step.tickBetween)
			fDiffs->SignalThread_Work();
		auto reply = call(held);
		ASSERT_EQ(reply->result, 0);
		ASSERT_EQ(reply->images.size(), 1u);
		EXPECT_EQ(reply->Section(1), step.expected);
		EXPECT_EQ(reply->record.AsRect("rect", zRect()), step.expected);
		vnTestPicture picture;
		ASSERT_TRUE(vnTestDecodeJPEG(reply->images[0], &picture));
		ASSERT_EQ(picture.width, 192);
		ASSERT_EQ(picture.height, 144);
		// The picture's centre is well inside the window, so its colour shows which of the two
		// windows was grabbed.
		EXPECT_TRUE(vnTestCloseColour(picture.At(96, 72), step.rgb)) << std::hex << picture.At(96, 72);
		held = reply->Next();
	}
}

}  // namespace
