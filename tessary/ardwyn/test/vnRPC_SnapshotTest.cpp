/*
 * Checks the snapshot RPC end to end against a virtual X screen painted with known colours. The
 * fixture starts the X server, paints it, starts a presenter on it and makes a scratch folder. A
 * Python client then calls the presenter over HTTP and leaves its replies in that folder, where
 * the tests read them back and compare them with the painted blocks and the live cursor. The last
 * test needs no server: it feeds rectangles straight to the crop arithmetic.
 */
#include "x11TestServer.h"

#include <X11/Xlib.h>
#include <stdlib.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "vnRPC_Snapshot.h"
#include "vnSnapshot_x11.h"
#include "vnTestPresenter.h"
#include "zRecord.h"
#include "zQuonStrings.h"
#include "zXML.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Solid blocks, so that JPEG keeps their colours closely.
struct Block {
	x11Rect rect;
	uint32_t rgb;
};
// The four blocks tile the whole kWidth x kHeight screen. Their inner edges, 320 and 240, are
// repeated in the picture check below, so the sizes must change together.
const Block kBlocks[] = {
	{ { 0, 0, 320, 240 }, 0xC03020 },
	{ { 320, 0, 320, 240 }, 0x20B040 },
	{ { 0, 240, 320, 240 }, 0x3050D0 },
	{ { 320, 240, 320, 240 }, 0xE0E0E0 },
};

uint32_t block_colour_at(int x, int y)
{
	// Right and bottom edges are exclusive: x 319 belongs to a left block, 320 to a right one. A
	// point off the screen gives 0.
	for (const Block& b : kBlocks) {
		if (x >= b.rect.x && x < b.rect.x + b.rect.width && y >= b.rect.y && y < b.rect.y + b.rect.height)
			return b.rgb;
	}
	return 0;
}

class vnRPC_SnapshotTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		X11_SKIP_WITHOUT_XVFB();
		ASSERT_TRUE(fServer.Start(kWidth, kHeight));
		fDisplay = x11OpenTestDisplay(fServer);
		ASSERT_TRUE(fDisplay);
		for (const Block& b : kBlocks)
			x11FillRoot(fDisplay.get(), b.rect, b.rgb);
		fPresenter = std::make_unique<vnTestPresenter>(fServer.Name());
		ASSERT_EQ(fPresenter->InitCheck(), 0);
		// mkdtemp overwrites the X's in place, so this must be a writable array.
		char folder[] = "/tmp/vnRPC_SnapshotTest.XXXXXX";
		ASSERT_NE(mkdtemp(folder), nullptr);
		fFolder = folder;
	}
	void TearDown() override
	{
		// gtest runs TearDown even when SetUp failed or skipped, so the presenter may be null and
		// the folder empty here. The presenter goes first, while the X server it draws from is
		// still running.
		fPresenter.reset();
		if (!fFolder.empty())
			std::filesystem::remove_all(fFolder);
	}

	::testing::AssertionResult run_client(std::vector<std::string> arguments)
	{
		std::vector<std::string> command = { "python3", Z_TEST_DATA_DIR "/presenter_client.py",
			std::to_string(fPresenter->Port()), fFolder };
		command.insert(command.end(), arguments.begin(), arguments.end());
		return x11RunProgram(command);
	}

	::testing::AssertionResult parse_reply(const char* name, zRecord* out)
	{
		const std::string xml = vnTestReadFile(fFolder + "/" + name);
		// A file that cannot be opened also reads as empty, so a reply the client never wrote
		// fails here.
		if (xml.empty() || zXML::ParseBuffer(255, out, xml.data(), int32_t(xml.size())) < 0)
			return ::testing::AssertionFailure() << "no reply " << name;
		return ::testing::AssertionSuccess();
	}

	// Members are destroyed in reverse order, so the display connection goes before its server.
	x11TestServer fServer;
	x11TestDisplay fDisplay;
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
	// The client's snapshot travels over other connections, so the warp must have reached the X
	// server before the client runs.
	XSync(fDisplay.get(), False);
	ASSERT_TRUE(run_client({ "snapshot", "10", "20", "30", "40" }));

	zRecord reply;
	ASSERT_TRUE(parse_reply("snapshot.xml", &reply));
	EXPECT_STREQ(reply.AsCString(kVarXMLTag, ""), "response");
	// The defaults in these reads differ from the expected values, so a missing field fails
	// instead of passing.
	EXPECT_EQ(reply.AsInt32("error", -1), 0);
	EXPECT_EQ(reply.AsUInt32("instance", 0), vnTestPresenter::kInstance);
	EXPECT_STREQ(reply.AsCString("picture", ""), "cid:id_snapshot_image");
	const zRect rect = reply.AsRect("rect", zRect());
	// The four arguments are insets and the edges are inclusive: right is 639 - 30 = 609 and
	// bottom 479 - 40 = 439, which makes the picture 609 - 10 + 1 = 600 by 439 - 20 + 1 = 420.
	EXPECT_EQ(rect, zRect(10, 20, 609, 439));

	// The picture's top row is the rectangle's bottom row.
	vnTestPicture picture;
	ASSERT_TRUE(vnTestDecodeJPEG(vnTestReadFile(fFolder + "/snapshot.jpg"), &picture));
	ASSERT_EQ(picture.width, 600);
	ASSERT_EQ(picture.height, 420);
	for (int y = 10; y < picture.height; y += 40) {
		for (int x = 10; x < picture.width; x += 40) {
			const int screenX = rect.left + x;
			// Picture row 10 is screen row 439 - 10 = 429. With this crop only picture row 210,
			// screen row 229, falls within 12 of a block edge and is skipped.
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
	zRect cursorRect;
	zBuffer cursorPixels;
	int32_t rowBytes = 0;
	uint32_t colorSpace = 0;
	ASSERT_EQ(display.MouseInfo(cursorRect, cursorPixels, rowBytes, colorSpace), 0);
	const zPoint location = reply.AsPoint("mouse_location", zPoint(-1, -1));
	EXPECT_EQ(location.x, cursorRect.left);
	EXPECT_EQ(location.y, cursorRect.top);
	EXPECT_EQ(reply.AsUInt32("mouse_id", 0), 1u);

	zRecord mouse;
	ASSERT_TRUE(parse_reply("mouse.xml", &mouse));
	EXPECT_EQ(mouse.AsInt32("width", 0), cursorRect.right - cursorRect.left + 1);
	EXPECT_EQ(mouse.AsInt32("height", 0), cursorRect.bottom - cursorRect.top + 1);
	EXPECT_EQ(mouse.AsInt32("rowbytes", 0), rowBytes);
	EXPECT_EQ(uint32_t(mouse.AsInt32("colorspace", 0)), kColorSpaceCursor);
	const std::string shape = vnTestReadFile(fFolder + "/mouse.bin");
	const size_t shapeBytes = size_t(rowBytes) * size_t(cursorRect.bottom - cursorRect.top + 1);
	// Asserted before the comparison, since memcmp would read past the end of a short file.
	ASSERT_EQ(shape.size(), shapeBytes);
	EXPECT_EQ(memcmp(shape.data(), cursorPixels.Data(), shapeBytes), 0);
}

TEST(vnRPC_Snapshot, ReplyRectanglesAreClampedLikeTheGrab)
{
	struct CropCase {
		const char* name;
		zRect max;
		// Insets from the left, top, right and bottom edges, not a rectangle of its own.
		zRect crop;
		zRect expected;
	};
	// In the first case right is 1023 - 30 = 993 and bottom 767 - 40 = 727. The wide focus spans
	// 4000 pixels and is cut to 2048, so right becomes 100 + 2047 = 2147. The last case expects an
	// inverted rectangle, left beyond right, to come back as it is.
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

}  // namespace
