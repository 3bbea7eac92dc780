/*
 * Tests the snapshot methods against a private X server painted with four solid colours. Some
 * tests run a Python client against a real presenter and compare the files it leaves in a
 * temporary folder with the screen; others call the executors directly, with a gate that can hold
 * an encode midway. Pictures arrive with the bottom screen row on top, so the comparisons map
 * picture row y to screen row bottom - y. Two tests need no X server: one checks calls without a
 * frame, the other the cropping arithmetic.
 */
#include "x11TestServer.h"

#include <X11/Xlib.h>
#include <stdlib.h>
#include <unistd.h>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "vnConfigurableSnapshot.h"
#include "vnRPC_Snapshot.h"
#include "vnRPC_SnapshotMouse.h"
#include "vnSnapshot_x11.h"
#include "vnTestPresenter.h"
#include "zRecord.h"
#include "zStringID.h"
#include "zQuonStrings.h"
#include "zTestPaths.h"
#include "zXML.h"
#include "zXMLRPC.h"
#include "vnFocusManager.h"
#include "vnRPC_Faults.h"
#include "vnRPC_SnapshotByDiffs.h"
#include "xRef.h"
#include "zCritical.h"

namespace {

constexpr int kSnapshotWidth = 640;
constexpr int kSnapshotHeight = 480;

// Solid blocks, so that JPEG keeps their colours closely.
struct Block {
	x11Rect rect;
	uint32_t rgb;
};
// The four quadrants fill the 640x480 screen and meet at x = 320 and y = 240, the edges which the
// sampling below keeps away from.
const Block kBlocks[] = {
	{ { 0, 0, 320, 240 }, 0xC03020 },
	{ { 320, 0, 320, 240 }, 0x20B040 },
	{ { 0, 240, 320, 240 }, 0x3050D0 },
	{ { 320, 240, 320, 240 }, 0xE0E0E0 },
};

uint32_t block_colour_at(int x, int y)
{
	for (const Block& b : kBlocks) {
		// The right and bottom limits are exclusive, so x = 319 belongs to the left block and x =
		// 320 to the right one. A point outside all blocks gives 0, which no block uses.
		if (x >= b.rect.x && x < b.rect.x + b.rect.width && y >= b.rect.y && y < b.rect.y + b.rect.height)
			return b.rgb;
	}
	return 0;
}

// An X server of the test's own whose screen shows the blocks.
class vnPaintedScreenTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		X11_REQUIRE_XVFB();
		ASSERT_TRUE(fServer.Start(kSnapshotWidth, kSnapshotHeight));
		fDisplay = x11OpenTestDisplay(fServer);
		ASSERT_TRUE(fDisplay);
		for (const Block& b : kBlocks)
			x11FillRoot(fDisplay.get(), b.rect, b.rgb);
	}
	// A skip or a fatal failure in the base SetUp returns only from that function, so a derived
	// SetUp has to ask here before it goes on.
	bool IsReady() { return !IsSkipped() && !HasFatalFailure(); }

	x11TestServer fServer;
	x11TestDisplay fDisplay;
};

class vnRPC_SnapshotTest : public vnPaintedScreenTest {
protected:
	void SetUp() override
	{
		vnPaintedScreenTest::SetUp();
		if (!IsReady())
			return;
		fPresenter = std::make_unique<vnTestPresenter>(fServer.Name());
		ASSERT_EQ(fPresenter->InitCheck(), 0);
		// mkdtemp writes the final name over the X characters, so this must be a writable array
		// and not a pointer to a literal.
		char folder[] = "/tmp/vnRPC_SnapshotTest.XXXXXX";
		ASSERT_NE(mkdtemp(folder), nullptr);
		fFolder = folder;
	}
	void TearDown() override
	{
		// The presenter stops before its client's folder is removed. This also runs when SetUp
		// ended early, when the pointer may be null and the folder name empty.
		fPresenter.reset();
		if (!fFolder.empty())
			std::filesystem::remove_all(fFolder);
	}

	::testing::AssertionResult run_client(std::vector<std::string> arguments)
	{
		// The script gets the port and the output folder first; the command and its own arguments
		// follow.
		std::vector<std::string> command = { "python3", zTestPath("Z_TEST_DATA_DIR", "presenter_client.py"),
			std::to_string(fPresenter->Port()), fFolder };
		command.insert(command.end(), arguments.begin(), arguments.end());
		return x11RunProgram(command);
	}

	::testing::AssertionResult parse_reply(const char* name, zRecord* out)
	{
		const std::string xml = vnTestReadFile(fFolder + "/" + name);
		// A missing or empty file is rejected before parsing, so a client that wrote nothing is
		// reported as having no reply.
		if (xml.empty() || zXML::ParseBuffer(255, out, xml.data(), int32_t(xml.size())) < 0)
			return ::testing::AssertionFailure() << "no reply " << name;
		return ::testing::AssertionSuccess();
	}

	std::unique_ptr<vnTestPresenter> fPresenter;
	std::string fFolder;
};

TEST_F(vnRPC_SnapshotTest, AnXmlRpcClientChecksTheConnectionAndTheMaximumRect)
{
	ASSERT_TRUE(run_client({ "xmlrpc" }));
	EXPECT_EQ(vnTestReadFile(fFolder + "/xmlrpc.txt"),
		"CheckConnection 1.0.5\n"
		"Snapshot_MaximumRect 640 480\n"
		"GetMenus fault -1\n");
}

TEST_F(vnRPC_SnapshotTest, SnapshotAndMouseShapeMatchTheScreen)
{
	XWarpPointer(fDisplay.get(), 0, DefaultRootWindow(fDisplay.get()), 0, 0, 0, 0, 100, 200);
	// The client asks over another connection, so the pointer must have moved on the server before
	// the script starts.
	XSync(fDisplay.get(), False);
	ASSERT_TRUE(run_client({ "snapshot", "10", "20", "30", "40" }));

	zRecord reply;
	ASSERT_TRUE(parse_reply("snapshot.xml", &reply));
	EXPECT_STREQ(reply.AsCString(kVarXMLTag, ""), "response");
	EXPECT_EQ(reply.AsInt32("error", -1), 0);
	EXPECT_EQ(reply.AsUInt32("instance", 0), vnTestPresenter::kInstance);
	EXPECT_STREQ(reply.AsCString("picture", ""), "cid:id_snapshot_image");
	const zRect rect = reply.AsRect("rect", zRect());
	// The four arguments are insets from the left, top, right and bottom edges: 639 - 30 = 609 and
	// 479 - 40 = 439. With inclusive edges that makes 600 by 420 pixels.
	EXPECT_EQ(rect, zRect(10, 20, 609, 439));

	// The picture's top row is the rectangle's bottom row.
	vnTestPicture picture;
	ASSERT_TRUE(vnTestDecodeJPEG(vnTestReadFile(fFolder + "/snapshot.jpg"), &picture));
	ASSERT_EQ(picture.width, 600);
	ASSERT_EQ(picture.height, 420);
	for (int y = 10; y < picture.height; y += 40) {
		for (int x = 10; x < picture.width; x += 40) {
			// Picture point (10, 10), for example, is screen point (20, 429).
			const int screenX = rect.left + x;
			const int screenY = rect.bottom - y;
			if (std::abs(screenX - 320) < 12 || std::abs(screenY - 240) < 12)
				continue;  // JPEG blurs the block edges
			ASSERT_TRUE(vnTestCloseColour(picture.At(x, y), block_colour_at(screenX, screenY)))
				<< "at " << screenX << "," << screenY << ": " << std::hex << picture.At(x, y);
		}
	}

	// The shape the reply names is the cursor the X server shows, at the
	// pointer minus its hot spot.
	vnSnapshot_x11 display(fServer.Name(), 0);
	// The cursor is read a second time straight from the X server, which gives an answer
	// independent of the presenter to compare with.
	zRect cursorRect;
	zBuffer cursorPixels;
	int32_t rowBytes = 0;
	uint32_t colorSpace = 0;
	ASSERT_EQ(display.MouseInfo(cursorRect, cursorPixels, rowBytes, colorSpace), 0);
	const zPoint location = reply.AsPoint("mouse_location", zPoint(-1, -1));
	EXPECT_EQ(location.x, cursorRect.left);
	EXPECT_EQ(location.y, cursorRect.top);
	// The presenter was started for this test alone, so the first cursor it sees is number 1.
	EXPECT_EQ(reply.AsUInt32("mouse_id", 0), 1u);

	zRecord mouse;
	ASSERT_TRUE(parse_reply("mouse.xml", &mouse));
	EXPECT_EQ(mouse.AsInt32("width", 0), cursorRect.right - cursorRect.left + 1);
	EXPECT_EQ(mouse.AsInt32("height", 0), cursorRect.bottom - cursorRect.top + 1);
	EXPECT_EQ(mouse.AsInt32("rowbytes", 0), rowBytes);
	EXPECT_EQ(uint32_t(mouse.AsInt32("colorspace", 0)), kColorSpaceCursor);
	const std::string shape = vnTestReadFile(fFolder + "/mouse.bin");
	// The pixel buffer may be longer than the image, so the size to compare comes from the row
	// bytes and the inclusive height.
	const size_t shapeBytes = size_t(rowBytes) * size_t(cursorRect.bottom - cursorRect.top + 1);
	ASSERT_EQ(shape.size(), shapeBytes);
	EXPECT_EQ(memcmp(shape.data(), cursorPixels.Data(), shapeBytes), 0);
}

// The client's own copy of the screen, painted from SnapshotByDiffs
// replies: each part at its section rectangle, the picture's top row being
// the rectangle's bottom row.
struct Canvas {
	// The canvas lives through all replies. A change the executor failed to send leaves old
	// colours here, which Mirrors then finds.
	std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kSnapshotWidth) * kSnapshotHeight, 0);

	::testing::AssertionResult Apply(const std::string& folder)
	{
		zRecord reply;
		const std::string xml = vnTestReadFile(folder + "/diffs.xml");
		if (zXML::ParseBuffer(255, &reply, xml.data(), int32_t(xml.size())) < 0)
			return ::testing::AssertionFailure() << "no reply";
		// Sections count from 1, and the first missing name ends the reply. One without changes
		// has no section 1 and succeeds without touching the canvas.
		for (int32_t section = 1;; ++section) {
			const std::string name = "section_rect_" + std::to_string(section);
			if (!reply.ExistsID(zStringID::ID(name.c_str())))
				return ::testing::AssertionSuccess();
			const zRect rect = reply.AsRect(name.c_str(), zRect());
			const std::string jpegPath = folder + "/diffs_" + std::to_string(section) + ".jpg";
			vnTestPicture picture;
			if (auto decoded = vnTestDecodeJPEG(vnTestReadFile(jpegPath), &picture); !decoded)
				return decoded;
			// Removing the picture once it is read keeps a later reply with the same section
			// number from being satisfied by this old file.
			std::filesystem::remove(jpegPath);
			// The picture must match its rectangle and lie on the canvas before any pixel is
			// written, because the index computed below is not checked again.
			if (picture.width != rect.right - rect.left + 1 || picture.height != rect.bottom - rect.top + 1
				|| rect.left < 0 || rect.top < 0 || rect.right >= kSnapshotWidth || rect.bottom >= kSnapshotHeight)
				return ::testing::AssertionFailure() << "part " << section << " does not fit its rectangle";
			for (int y = 0; y < picture.height; ++y) {
				for (int x = 0; x < picture.width; ++x)
					pixels[size_t(rect.bottom - y) * kSnapshotWidth + size_t(rect.left + x)] = picture.At(x, y);
			}
		}
	}

	// Sample points away from colour edges match the colour painted there.
	bool Mirrors(const std::vector<Block>& painted) const
	{
		for (const Block& b : painted) {
			// Samples start 8 pixels inside the block and are 16 apart. A block of 64x48 at (40,
			// 40) is read at x = 48, 64, 80 and y = 48, 64, six points in all.
			for (int y = b.rect.y + 8; y < b.rect.y + b.rect.height - 8; y += 16) {
				for (int x = b.rect.x + 8; x < b.rect.x + b.rect.width - 8; x += 16) {
					if (!vnTestCloseColour(pixels[size_t(y) * kSnapshotWidth + size_t(x)], b.rgb))
						return false;
				}
			}
		}
		return true;
	}
};

TEST_F(vnRPC_SnapshotTest, AClientApplyingDifferencesMirrorsTheScreen)
{
	// Later blocks lie over earlier ones; a block that a later one overlaps
	// is not sampled.
	std::vector<Block> painted(std::begin(kBlocks), std::end(kBlocks));
	const Block kSteps[] = {
		{ { 40, 40, 64, 48 }, 0xF0F020 },     // a small change in one block
		{ { 300, 200, 80, 80 }, 0x20F0F0 },   // across four blocks
		{ { 40, 40, 64, 48 }, 0x101010 },     // the first area again
		{ { 0, 400, 640, 80 }, 0x808080 },    // a wide band at the bottom
	};
	Canvas canvas;
	// Step 0 paints nothing and checks the first full picture. Each later step paints one more
	// block, so the loop runs once more than there are entries.
	for (size_t step = 0; step <= std::size(kSteps); ++step) {
		SCOPED_TRACE(step);
		if (step > 0) {
			const Block& b = kSteps[step - 1];
			x11FillRoot(fDisplay.get(), b.rect, b.rgb);
			painted.push_back(b);
		}
		std::vector<Block> visible;
		for (size_t i = 0; i < painted.size(); ++i) {
			bool covered = false;
			// Any overlap drops the whole earlier block, even if part of it still shows. The
			// second change touches all four quadrants, so from then on only the added blocks are
			// sampled.
			for (size_t later = i + 1; later < painted.size(); ++later)
				covered = covered || !x11Intersect(painted[i].rect, painted[later].rect).IsEmpty();
			if (!covered)
				visible.push_back(painted[i]);
		}
		bool mirrored = false;
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		// The X server reports a change with some delay, so the client runs again until the canvas
		// agrees. Every reply is applied, as the differences build on one another.
		while (!mirrored && std::chrono::steady_clock::now() < deadline) {
			ASSERT_TRUE(run_client({ "diffs" }));
			ASSERT_TRUE(canvas.Apply(fFolder));
			mirrored = canvas.Mirrors(visible);
		}
		EXPECT_TRUE(mirrored);
	}
}

// A source without devices gives no frame buffer: nothing can be grabbed,
// and every method that needs a frame or the menus fails.
TEST(vnRPC_Snapshot, WithoutAFrameEveryImageCallFails)
{
	std::unique_ptr<zCritical> lock(zCritical::Factory(1));
	vnConfigurableSnapshot source;
	xRef<vnRPC_SnapshotMouse> mouse(new vnRPC_SnapshotMouse(lock.get(), &source, 1));
	// The null argument leaves the executor without menus, so the two menu methods fail although
	// it implements them.
	xRef<vnRPC_Snapshot> snapshot(new vnRPC_Snapshot(lock.get(), &source, mouse.Get(), nullptr));
	struct MethodCase { const char* method; bool implemented; int32_t result; };
	// Being implemented and succeeding are separate: the connection check and the maximum
	// rectangle work without a frame, while the image and menu methods are known but fail.
	// SnapshotByDiffs belongs to another executor and is refused here.
	const MethodCase kCases[] = {
		{ "checkconnection", true, 0 },
		{ "Snapshot_MaximumRect", true, 0 },
		{ "Snapshot", true, kFaultMethodFailed },
		{ "GetMenus", true, kFaultMethodFailed },
		{ "SetSourceFromMenuItem", true, kFaultMethodFailed },
		{ "SnapshotByDiffs", false, kFaultMethodFailed },
		{ "", false, kFaultMethodFailed },
	};
	for (const MethodCase& c : kCases) {
		SCOPED_TRACE(c.method);
		EXPECT_EQ(snapshot->RPC_ImplementsMethod(c.method), c.implemented);
		zRecord request;
		zXMLRPC(&request).SetMethod(c.method);
		zRecord reply;
		zRecord attachments;
		zList<cBuffer*> buffers;
		EXPECT_EQ(snapshot->RPC_ExecuteMethod(c.method, request, reply, attachments, buffers), c.result);
		EXPECT_TRUE(buffers.IsEmpty());
	}
}

TEST(vnRPC_Snapshot, ReplyRectanglesAreClampedLikeTheGrab)
{
	struct CropCase {
		const char* name;
		zRect max;
		zRect crop;
		zRect expected;
	};
	// The focus 100..4099 is cut to 2048 columns, ending at 100 + 2047 = 2147. In the last case
	// both edges still fit an int32, but right minus left does not, so a width worked out in 32
	// bits would overflow.
	const CropCase kCases[] = {
		{ "insets inwards", zRect(0, 0, 1023, 767), zRect(10, 20, 30, 40), zRect(10, 20, 993, 727) },
		{ "negative insets count as 0", zRect(0, 0, 1023, 767), zRect(-5, -5, -5, -5), zRect(0, 0, 1023, 767) },
		{ "a focus wider than 2048", zRect(100, 0, 4099, 999), zRect(0, 0, 0, 0), zRect(100, 0, 2147, 999) },
		{ "insets at the int32 limit", zRect(0, 0, 1023, 767), zRect(INT32_MAX, 0, INT32_MAX, 0),
			zRect(INT32_MAX, 0, 1023 - INT32_MAX, 767) },
	};
	for (const CropCase& c : kCases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(vnCroppedRect(c.max, c.crop), c.expected);
	}
}

// The executors called straight, without the server, with encoders the
// test can hold.
class vnRPC_SnapshotCallTest : public vnPaintedScreenTest {
protected:
	void SetUp() override
	{
		vnPaintedScreenTest::SetUp();
		if (!IsReady())
			return;
		fFocus = std::make_unique<vnFocusManager>(fServer.Name());
		fFocus->FocusRect()->SetMaximumRect(zRect(0, 0, kSnapshotWidth - 1, kSnapshotHeight - 1));
		fFocus->FocusRect()->SetCurrent(fFocus->FocusRect()->Presets()[0]);
		fSource.AddDevice("Screen", new vnSnapshot_x11(fServer.Name(), 0));
		fSource.SetCurrentDeviceByIndex(0);
		fSource.SetFocus(fFocus.get());
		fMouse.Reset(new vnRPC_SnapshotMouse(fLock.get(), &fSource, 5));
		// Both executors get their encoders from the same gate, so one Hold stops whichever of
		// them encodes next.
		fSnapshot.Reset(new vnRPC_Snapshot(fLock.get(), &fSource, fMouse.Get(), nullptr, fGate.Factory()));
		fDiffs.Reset(new vnRPC_SnapshotByDiffs(fLock.get(), &fSource, fMouse.Get(), fServer.Name(), fGate.Factory()));
	}

	// The rectangle carries four insets, not corners, so 0, 0, 0, 0 asks for the whole screen.
	std::unique_ptr<vnTestReply> snapshot(const zRect& crop)
	{
		zRecord parameters;
		parameters.SetInt32("crop_left", crop.left);
		parameters.SetInt32("crop_top", crop.top);
		parameters.SetInt32("crop_right", crop.right);
		parameters.SetInt32("crop_bottom", crop.bottom);
		return vnTestCall(*fSnapshot, "Snapshot", parameters);
	}

	std::unique_ptr<vnTestReply> by_diffs(uint32_t sequenceID)
	{
		zRecord parameters;
		parameters.SetUInt32("sequence_id", sequenceID);
		return vnTestCall(*fDiffs, "SnapshotByDiffs", parameters);
	}

	// The colour a reply's picture shows at the screen point (x, y).
	static ::testing::AssertionResult shows(const vnTestReply& reply, int x, int y, uint32_t rgb)
	{
		if (reply.result != 0 || reply.images.size() != 1)
			return ::testing::AssertionFailure() << "result " << reply.result << ", no picture";
		vnTestPicture picture;
		if (auto decoded = vnTestDecodeJPEG(reply.images[0], &picture); !decoded)
			return decoded;
		const zRect rect = reply.record.AsRect("rect", zRect());
		// The size is checked before the lookup, because the mapping from screen to picture holds
		// only if one picture pixel stands for one screen pixel.
		if (picture.width != rect.Width() || picture.height != rect.Height())
			return ::testing::AssertionFailure() << "the picture is not the size of its rectangle";
		// For the whole screen, point (160, 120) is picture point (160, 479 - 120 = 359).
		const uint32_t seen = picture.At(x - rect.left, rect.bottom - y);
		if (!vnTestCloseColour(seen, rgb))
			return ::testing::AssertionFailure() << "shows " << std::hex << seen << " for " << rgb;
		return ::testing::AssertionSuccess();
	}

	// The lock, the focus, the source and the gate are declared before the executors that use
	// them, so they are still there while the executors are destroyed.
	std::unique_ptr<zCritical> fLock{zCritical::Factory(1)};
	std::unique_ptr<vnFocusManager> fFocus;
	vnConfigurableSnapshot fSource;
	vnEncodeGate fGate;
	xRef<vnRPC_SnapshotMouse> fMouse;
	xRef<vnRPC_Snapshot> fSnapshot;
	xRef<vnRPC_SnapshotByDiffs> fDiffs;
};

// The main thread changes the focus under the configuration lock; an encode
// running on the server's thread must not hold it up.
TEST_F(vnRPC_SnapshotCallTest, AFocusChangeDoesNotWaitForAnEncode)
{
	struct EncodeCase {
		const char* name;
		std::function<std::unique_ptr<vnTestReply>()> call;
	};
	const EncodeCase kCases[] = {
		{ "Snapshot", [this] { return snapshot(zRect(0, 0, 0, 0)); } },
		{ "SnapshotByDiffs, a whole frame", [this] { return by_diffs(0); } },
	};
	for (const EncodeCase& c : kCases) {
		SCOPED_TRACE(c.name);
		// The gate closes before the caller starts, so the encode cannot slip through before the
		// test is watching.
		fGate.Hold();
		std::unique_ptr<vnTestReply> reply;
		vnTestThread caller([&] { reply = c.call(); });
		const bool encoding = fGate.WaitUntilHeld(std::chrono::seconds(10));
		// If no encode came in time, the gate opens before the assertion leaves the test, so one
		// that starts late is not stuck at a closed gate.
		if (!encoding)
			fGate.Open();
		ASSERT_TRUE(encoding) << "no encode started";

		// An executor that kept the lock while encoding would block this thread at the locker.
		// Running it apart from the test, with a time limit, turns that into a failed check and
		// not a hang.
		vnTestThread change([this] {
			zCriticalLocker hold(fLock.get());
			fFocus->FocusRect()->SetCurrent(fFocus->FocusRect()->Presets()[3]);
			// The whole screen is selected again, so the next case starts from the same focus.
			fFocus->FocusRect()->SetCurrent(fFocus->FocusRect()->Presets()[0]);
		});
		EXPECT_TRUE(change.FinishesWithin(std::chrono::seconds(10))) << "the focus change waited for the encode";
		// The gate must open before the join, as the caller cannot finish while its encode is
		// held. The check above does not end the test on failure, so this point is reached either
		// way.
		fGate.Open();
		caller.Join();
		change.Join();
		// The reply is written by the caller's thread, so it is read only after the join.
		ASSERT_NE(reply, nullptr);
		EXPECT_EQ(reply->result, 0);
		EXPECT_EQ(reply->images.size(), 1u);
	}
}

// A pause hides the screen: while it lasts no reply shows anything newer
// than the picture taken when it began, whatever the caller asks.
TEST_F(vnRPC_SnapshotCallTest, WhilePausedNoReplyShowsAWindowOpenedAfterThePause)
{
	const zRect whole(0, 0, 0, 0);
	fSource.Mute(true);
	// No picture has been taken yet, so a paused call has nothing older to show and fails with its
	// own fault code.
	EXPECT_EQ(snapshot(whole)->result, kFaultPausedNoPicture);
	fSource.Mute(false);
	// This takes the picture that the paused calls below must repeat. Point (160, 120) lies in the
	// top left block.
	ASSERT_TRUE(shows(*snapshot(whole), 160, 120, 0xC03020));

	fSource.Mute(true);
	Display* display = fDisplay.get();
	// The window covers 100..299 by 80..239 and so hides the sampled point on the real screen.
	Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 80, 200, 160, 0, 0, 0x10F010);
	XMapWindow(display, window);
	XSync(display, False);
	vnSnapshot_x11 screen(fServer.Name(), 0);
	ASSERT_EQ(screen.Open(), 0);
	xRef<vnSnapshotBuffer> direct;
	// The insets leave a single pixel: 639 - 479 = 160 and 479 - 359 = 120 are the right and
	// bottom edges as well as the left and top ones.
	ASSERT_EQ(vnGrabInto(screen, direct, zRect(160, 120, kSnapshotWidth - 161, kSnapshotHeight - 121), nullptr), 0);
	ASSERT_EQ(direct->Width(), 1);
	// Byte 1 is the green channel, 0xF0 in the window and 0x30 in the block beneath. Without this
	// proof the paused checks could pass simply because the window had not appeared.
	EXPECT_EQ(direct->Data()[1], 0xF0) << "the window is on the screen";
	screen.Close();

	struct PausedCase {
		const char* name;
		zRect crop;
		bool tickFirst;
	};
	const PausedCase kCases[] = {
		{ "the same rectangle", whole, false },
		{ "after the worker's tick", whole, true },
		{ "a rectangle of another size", zRect(10, 10, 10, 10), false },
	};
	for (const PausedCase& c : kCases) {
		SCOPED_TRACE(c.name);
		// A tick during the pause must not replace the kept picture with a new grab.
		if (c.tickFirst)
			fSnapshot->SignalThread_Work();
		auto reply = snapshot(c.crop);
		EXPECT_TRUE(shows(*reply, 160, 120, 0xC03020));
		// The kept picture comes back with its own rectangle, even for a call that asks for insets
		// of 10.
		EXPECT_EQ(reply->record.AsRect("rect", zRect()), zRect(0, 0, kSnapshotWidth - 1, kSnapshotHeight - 1));
	}
	auto diffs = by_diffs(0);
	EXPECT_EQ(diffs->result, 0);
	// The difference method answers a pause with success, the muted flag and no picture, unlike
	// Snapshot, which repeats the old one.
	EXPECT_TRUE(diffs->record.AsBool("muted", false));
	EXPECT_TRUE(diffs->images.empty());

	fSource.Mute(false);
	// After the pause the window must show at once, which proves the kept picture is no longer
	// used.
	EXPECT_TRUE(shows(*snapshot(whole), 160, 120, 0x10F010));
}

}  // namespace
