/*
 * Sends Qt drag, drop and mouse events straight to a flow grid's viewport and checks what reaches
 * its data source. That source is also the grid's drag sink and drag source: the grid asks it
 * while a drag is over the cells, hands it the drop with an insert position, and asks it to begin
 * a drag when the pressed mouse has moved far enough. The tests register only the role they need,
 * and one registers none to see the drop refused.
 */
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "eDragRecord.h"
#include "ewGridTestKit.h"

namespace {

// A sample source that takes drops anywhere, shows the insert position
// while a drag is over it, and keeps what a drop brought.
class DropSamples : public rukSampleGridSource {
public:
	DropSamples(ePurse& purse, const zRecord& notification) : rukSampleGridSource(purse, 0, notification)
	{
		SetCanReorder(true);
	}
	int32_t Drag_Enter(int32_t, zRecord*, int32_t*, const zPoint& point, uint32_t, bool* highlight) override
	{
		return over(point, highlight);
	}
	int32_t Drag_Over(int32_t, zRecord*, int32_t*, const zPoint& point, uint32_t, bool* highlight) override
	{
		return over(point, highlight);
	}
	int32_t Drag_Leave(int32_t, zRecord*, const zPoint&, uint32_t) override
	{
		fDragOver = false;
		return 0;
	}
	int32_t Drag_Drop(int32_t, zRecord* drag, int32_t*, const zPoint&, uint32_t, int32_t viewInfo) override
	{
		// A drop ends a drag without a leave event, so the flag has to be cleared here too, or the
		// insert mark would stay painted.
		fDragOver = false;
		dropPosition = viewInfo;
		droppedFile = eDragRecord::GetFile(*drag, 0, "");
		return 0;
	}
	int32_t Drag_Begin(int32_t, const zPoint& point, zPoint*, zRecord*, clPicture**) override
	{
		begins++;
		beginPoint = point;
		return -1;  // nothing to drag: no nested drag loop in the test
	}
	// -1 means that no drop has arrived; the refusal test relies on it.
	int32_t dropPosition = -1;
	std::string droppedFile;
	int32_t begins = 0;
	zPoint beginPoint;

private:
	int32_t over(const zPoint& point, bool* highlight)
	{
		fDragPoint = point;
		fDragOver = true;
		*highlight = true;
		return 0;
	}
};

class ewGridDrags : public ewGridWindow {
protected:
	ewGridDrags() : fSource(fPurse, fNotification)
	{
		// Five cells at three a line leave the third place of the second line empty, and the tests
		// use that place as a point past the last cell.
		for (int32_t i = 0; i < 5; i++)
			fSource.AddFile("/clips/clip.mov");
		fFiles.setUrls({QUrl::fromLocalFile("/media/take one.mov")});
	}
	// fSource is destroyed before the base destructor runs, so the detach there would come too
	// late for it.
	~ewGridDrags() override { fRoot->DetachFromWindow(); }
	template <typename Event>
	bool Send(ewGridFlow* flow, const QPoint& point)
	{
		Event event(point, Qt::CopyAction, &fFiles, Qt::LeftButton, {});
		QApplication::sendEvent(flow->Area()->viewport(), &event);
		return event.isAccepted();
	}
	QColor MarkPixel(ewGridFlow* flow, int32_t cell, bool after)
	{
		// Samples inside the border of 2, which the picture does not cover: for cell 4 that is x
		// 37 on the left or 70 on the right, at y 33.
		zRect rect;
		EXPECT_EQ(flow->GetCellRect(&rect, flow->ContentRect(), cell), 0);
		const QImage pixels = Pixels(flow);
		return QColor(pixels.pixel(after ? rect.right - 1 : rect.left + 1, rect.top + 5));
	}
	DropSamples fSource;
	QMimeData fFiles;
};

TEST_F(ewGridDrags, ADropMarksTheInsertPositionAndReachesTheSource)
{
	ewGridFlow* flow = Flow(eGridDataSource::kLeftRightTopDown, &fSource, zPoint(0, 0), 3, 2);
	flow->DragSink_Register(&fSource);
	const QColor mark = flow->Area()->palette().color(QPalette::Active, QPalette::Highlight);
	const QColor plain = MarkPixel(flow, 4, false);
	ASSERT_NE(plain, mark);

	// The left half of cell 4: the drop goes before it.
	const QPoint before = CellCentre(flow, 4) - QPoint(kCellWidth / 4, 0);
	// The centre of cell 4 is x 53, and a quarter of 36 less gives 44, left of the middle.
	EXPECT_TRUE(Send<QDragEnterEvent>(flow, before));
	EXPECT_TRUE(Send<QDragMoveEvent>(flow, before));
	EXPECT_EQ(MarkPixel(flow, 4, false), mark);
	int32_t position = -1;
	EXPECT_EQ(flow->Drag_InsertInfoByPoint(zPoint(before.x(), before.y()), position), 0);
	EXPECT_EQ(position, 4);

	// Past the last cell: after the last one.
	const QPoint past(2 * kCellWidth + 20, kCellHeight + 5);
	EXPECT_TRUE(Send<QDragMoveEvent>(flow, past));
	EXPECT_EQ(MarkPixel(flow, 4, true), mark);
	EXPECT_EQ(MarkPixel(flow, 4, false), plain);

	// The last move was past the cells, so a position of 4 has to come from the drop's own point.
	EXPECT_TRUE(Send<QDropEvent>(flow, before));
	EXPECT_EQ(fSource.dropPosition, 4);
	EXPECT_EQ(fSource.droppedFile, "/media/take one.mov");
	EXPECT_EQ(MarkPixel(flow, 4, false), plain);
}

TEST_F(ewGridDrags, AGridWithoutASinkRefusesDrops)
{
	ewGridFlow* flow = Flow(eGridDataSource::kLeftRightTopDown, &fSource, zPoint(0, 0), 3, 2);
	EXPECT_FALSE(Send<QDragEnterEvent>(flow, CellCentre(flow, 1)));
	EXPECT_EQ(fSource.dropPosition, -1);
}

TEST_F(ewGridDrags, PressAndMoveAskTheViewsDragSourceOnce)
{
	ewGridFlow* flow = Flow(eGridDataSource::kLeftRightTopDown, &fSource, zPoint(0, 0), 3, 2);
	flow->DragSource_Register(&fSource);
	QWidget* viewport = flow->Area()->viewport();
	const QPoint press = CellCentre(flow, 2);
	QTest::mousePress(viewport, Qt::LeftButton, {}, press);
	// One pixel is less than the drag distance, so the source must not be asked yet.
	QMouseEvent nearby(QEvent::MouseMove, press + QPoint(1, 0), viewport->mapToGlobal(press), Qt::NoButton,
		Qt::LeftButton, {});
	QApplication::sendEvent(viewport, &nearby);
	EXPECT_EQ(fSource.begins, 0);
	// Each of the three moves is at least the drag distance from the press, yet only one may ask,
	// even though the source declines with -1.
	for (int32_t step = 1; step <= 3; step++) {
		const QPoint to = press + QPoint(0, step * QApplication::startDragDistance());
		QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
		QApplication::sendEvent(viewport, &move);
	}
	QTest::mouseRelease(viewport, Qt::LeftButton, {}, press);
	EXPECT_EQ(fSource.begins, 1);
	EXPECT_EQ(fSource.beginPoint, zPoint(press.x(), press.y()));
}

}  // namespace
