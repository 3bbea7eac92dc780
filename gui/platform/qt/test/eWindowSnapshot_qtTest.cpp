#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <filesystem>

#include "clPicture.h"
#include "ePurse.h"
#include "eTestFolder.h"
#include "eTrackingState.h"
#include "eWindowManager_qt.h"
#include "eWindowSnapshot.h"
#include "eWindowSnapshot_qt.h"
#include "eWindow_qt.h"
#include "zRecord.h"

namespace {

// Every pixel different from its neighbours, so that an offset shows.
QImage pattern(int width, int height)
{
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
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	}

	QImage fPattern = pattern(300, 200);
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
	EXPECT_TRUE(std::filesystem::exists(fFolder / "shot.jpg"));
	EXPECT_FALSE(std::filesystem::exists(path));
	fFolder.Write("plain", "x");
	EXPECT_EQ(fWindow->Snapshot(rect, (fFolder / "plain/shot.png").c_str(), true), -1);
	EXPECT_EQ(fWindow->Snapshot(rect, nullptr, true), -1);
}
