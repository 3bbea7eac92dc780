/*
 * Checks captured window pixels in two ways: in process, against a known pattern shown by a label,
 * and on a virtual X display, against what xwd read there. The fixture supplies the window for the
 * in-process tests, while the X test runs a separate probe program and compares the picture files
 * found in its folder. Both compare pixel by pixel through a helper that locks the picture for
 * each read, and they count mismatches so that a shifted image gives one failure rather than
 * thousands.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "clPicture.h"
#include "ePurse.h"
#include "eTestFolder.h"
#include "eTrackingState.h"
#include "eWindowManager_qt.h"
#include "eWindowSnapshot.h"
#include "eWindowSnapshot_qt.h"
#include "eWindow_qt.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

// Every pixel different from its neighbours, so that an offset shows.
QImage pattern(int width, int height)
{
	// qRgb sets full alpha, so the premultiplied format keeps the colours as given. Pixel (10, 20)
	// is red 70, green 260 & 0xff = 4, blue 90; its right neighbour is 77, 4, 93.
	QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
	for (int y = 0; y < height; y++)
		for (int x = 0; x < width; x++)
			image.setPixel(x, y, qRgb((x * 7) & 0xff, (y * 13) & 0xff, ((x + y) * 3) & 0xff));
	return image;
}

uint32_t pixel_at(clPicture& picture, int32_t x, int32_t y)
{
	uint32_t* pixels = nullptr;
	uint32_t rowBytes = 0;
	EXPECT_EQ(picture.LockPixels(&pixels, &rowBytes), 0);
	// The row length is in bytes and may exceed the picture's width, so the index steps by
	// rowBytes / 4 pixels: with 480 bytes a row, (3, 2) is at 2 * 120 + 3 = 243.
	const uint32_t value = pixels[size_t(y) * (rowBytes / 4) + size_t(x)];
	picture.UnlockPixels();
	return value;
}

// A 300 x 200 window whose content shows the pattern.
class SnapshotFixture : public ::testing::Test {
protected:
	SnapshotFixture()
	{
		fPurse.trackingState = &fTracking;
		fManager = std::make_unique<eWindowManager_qt>(nullptr, fPurse);
		// Rectangle edges are inclusive: 0 to 299 is 300 pixels.
		zRect frame(0, 0, 299, 199);
		fWindow = dynamic_cast<eWindow_qt*>(fManager->NewWindow(zRecord(), zRecord(), 0));
		fWindow->ResizeWindow(frame);
		auto* label = new QLabel(fWindow->Widget());
		label->setPixmap(QPixmap::fromImage(fPattern));
		label->setGeometry(0, 0, 300, 200);
	}
	~SnapshotFixture() override
	{
		fManager->CloseWindow(fWindow);
		fManager.reset();
		// Carries out pending deleteLater calls, which would otherwise wait for an event loop.
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	}

	QImage fPattern = pattern(300, 200);
	// Declared before the purse that points to it, so it is destroyed after it.
	eTrackingState fTracking;
	ePurse fPurse;
	std::unique_ptr<eWindowManager_qt> fManager;
	eWindow_qt* fWindow = nullptr;
	eTestFolder fFolder;
};

}  // namespace

TEST_F(SnapshotFixture, CapturesTheWidgetsPixels)
{
	ASSERT_NE(fWindow, nullptr);
	clPicture picture;
	ASSERT_EQ(eWindowSnapshot_qt::Capture(fWindow->Widget(), zRect(10, 20, 129, 99), &picture), 0);
	ASSERT_EQ(picture.Width(), 120);
	ASSERT_EQ(picture.Height(), 80);
	int mismatches = 0;
	// Picture (0, 0) is window (10, 20). Alpha is compared too, so the capture must be opaque.
	for (int y = 0; y < 80; y++)
		for (int x = 0; x < 120; x++)
			mismatches += pixel_at(picture, x, y) != fPattern.pixel(x + 10, y + 20) ? 1 : 0;
	EXPECT_EQ(mismatches, 0);
	clPicture none;
	EXPECT_EQ(eWindowSnapshot_qt::Capture(fWindow->Widget(), zRect(400, 400, 410, 410), &none), -1);
}

TEST_F(SnapshotFixture, SnapshotWritesTheJpegOrAnswersMinusOne)
{
	ASSERT_NE(fWindow, nullptr);
	zRect rect(0, 0, 299, 199);
	const std::string path = fFolder / "shot.png";
	EXPECT_EQ(fWindow->Snapshot(rect, path.c_str(), true), 0);
	// The extension asked for is replaced: the JPEG lands beside the .png path, which stays
	// absent.
	EXPECT_TRUE(std::filesystem::exists(fFolder / "shot.jpg"));
	EXPECT_FALSE(std::filesystem::exists(path));
	// A regular file used as a folder makes the next path impossible to create.
	fFolder.Write("plain", "x");
	EXPECT_EQ(fWindow->Snapshot(rect, (fFolder / "plain/shot.png").c_str(), true), -1);
	EXPECT_EQ(fWindow->Snapshot(rect, nullptr, true), -1);
}

namespace {

bool has_tool(const char* name)
{
	return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The colour of a pixel without its alpha.
uint32_t rgb_at(clPicture& picture, int32_t x, int32_t y)
{
	return pixel_at(picture, x, y) & 0xffffffu;
}

}  // namespace

// On a real display the snapshot reads the screen: its pixels equal what
// xwd reads of the same window, except the corner cells.
TEST(SnapshotOnXvfb, MatchesXwdExceptTheCornerCells)
{
	for (const char* tool : {"xvfb-run", "Xvfb", "xwd", "convert", "pngcheck"}) {
		if (!has_tool(tool))
			FAIL() << tool << " is not installed (scripts/deps installs it)";
	}
	eTestFolder folder;
	const std::string run = std::string("xvfb-run -a -s '-screen 0 640x480x24 -nolisten tcp' ") +
		"env QT_QPA_PLATFORM=xcb " + zTestPath("RUK_QT_SNAPSHOT_PROBE") + " '" + folder.Path() + "'";
	ASSERT_EQ(std::system(run.c_str()), 0);
	for (const char* name : {"whole.png", "part.png"})
		EXPECT_EQ(std::system(("pngcheck -q '" + (folder / name) + "'").c_str()), 0) << name;
	clPicture whole, part, xwd;
	ASSERT_EQ(whole.ReadFromFile((folder / "whole.png").c_str()), 0);
	ASSERT_EQ(part.ReadFromFile((folder / "part.png").c_str()), 0);
	ASSERT_EQ(xwd.ReadFromFile((folder / "xwd.png").c_str()), 0);
	ASSERT_EQ(xwd.Width(), 320);
	ASSERT_EQ(whole.Width(), 320);
	ASSERT_EQ(part.Width(), 100);
	int mismatches = 0;
	for (int32_t y = 0; y < 240; y++) {
		for (int32_t x = 0; x < 320; x++) {
			// The bounds are tested first, so the 6 x 6 tables are never indexed outside; a zero
			// cell leaves the screen's pixel expected.
			const bool inLeft = x < 6 && y < 6 && eWindowSnapshot::kLeftCorner[y][x] != 0;
			const bool inRight = x >= 314 && y < 6 && eWindowSnapshot::kRightCorner[y][x - 314] != 0;
			uint32_t expected = rgb_at(xwd, x, y);
			if (inLeft || inRight) {
				const uint32_t v = inLeft ? eWindowSnapshot::kLeftCorner[y][x] : eWindowSnapshot::kRightCorner[y][x - 314];
				// One grey level fills all three channels: 0x80 becomes 0x808080.
				expected = v << 16 | v << 8 | v;
			}
			mismatches += rgb_at(whole, x, y) != expected ? 1 : 0;
		}
	}
	EXPECT_EQ(mismatches, 0);
	// The part begins at window (10, 20), clear of the corner cells, so even its own corners must
	// match the screen.
	mismatches = 0;
	for (int32_t y = 0; y < 80; y++)
		for (int32_t x = 0; x < 100; x++)
			mismatches += rgb_at(part, x, y) != rgb_at(xwd, x + 10, y + 20) ? 1 : 0;
	EXPECT_EQ(mismatches, 0);
}
