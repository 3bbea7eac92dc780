/*
 * Checks how cursors are made from raw image bytes and how dynamic properties on a widget choose
 * its cursor. "tCur" holds a theme number and "CURS" an image; unknown numbers fall back to the
 * arrow.
 */
#include <gtest/gtest.h>

#include <QBitmap>
#include <QImage>
#include <QWidget>
#include <memory>

#include "eCursor_qt.h"
#include "ePurse.h"
#include "eTrackingState.h"
#include "eWindowManager_qt.h"

TEST(eCursor_qt, TheImageGivesItsPixelsMaskAndHotSpot)
{
	// One bit stands for one pixel, highest bit first: 0x80 sets the first pixel, and 0xC0 in the
	// mask covers the first two. The image must be complete, since 67 bytes give the arrow.
	QByteArray image(eCursor_qt::kImageBytes, '\0');
	image[0] = char(0x80);   // top-left pixel black
	image[32] = char(0xC0);  // and its right neighbour white, the rest clear
	image[65] = 3;           // hot spot 3 down
	image[67] = 5;           // and 5 across
	const QCursor cursor = eCursor_qt::FromImage(image);
	EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
	EXPECT_EQ(cursor.hotSpot(), QPoint(5, 3));
	const QImage mask = cursor.mask().toImage();
	EXPECT_NE(mask.pixelIndex(0, 0), mask.pixelIndex(2, 0));
	EXPECT_EQ(mask.pixelIndex(0, 0), mask.pixelIndex(1, 0));
	EXPECT_EQ(eCursor_qt::FromImage(QByteArray(67, '\0')).shape(), Qt::ArrowCursor);
}

TEST(eCursor_qt, AViewSettingACursorPropertyGetsThatCursor)
{
	ePurse purse;
	eTrackingState tracking;
	purse.trackingState = &tracking;
	// A dynamic property does not change a QWidget's cursor by itself, so the manager has to live
	// as long as the checks.
	eWindowManager_qt manager(nullptr, purse);
	QWidget widget;
	const struct {
		int theme;
		Qt::CursorShape shape;
	} themes[] = {{0, Qt::ArrowCursor}, {4, Qt::IBeamCursor}, {7, Qt::WaitCursor}, {10, Qt::PointingHandCursor},
		{18, Qt::ForbiddenCursor}, {99, Qt::ArrowCursor}, {-1, Qt::ArrowCursor}};
	for (const auto& t : themes) {
		SCOPED_TRACE(t.theme);
		widget.setProperty("tCur", t.theme);
		EXPECT_EQ(widget.cursor().shape(), t.shape);
	}
	// "tCur" is still set at this point, so the image takes precedence over the theme number.
	widget.setProperty("CURS", QByteArray(eCursor_qt::kImageBytes, '\0'));
	EXPECT_EQ(widget.cursor().shape(), Qt::BitmapCursor);
	// Setting an invalid QVariant removes a dynamic property.
	widget.setProperty("CURS", QVariant());
	widget.setProperty("tCur", QVariant());
	EXPECT_EQ(widget.cursor().shape(), Qt::ArrowCursor);
}
