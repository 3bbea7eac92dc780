/*
 * Sets up the window, painters, resources and sources that the grid tests share, and builds the
 * grids in it. Flow and List take the same path: describe the grid in a record, create the view,
 * Place it, set its data source and run pending events, so that a test gets a grid that is laid
 * out. The other helpers turn a cell or row into a viewport point and supply the pixels or
 * selected rows to compare. The fixture owns the sources that Samples makes; a source that a test
 * brings itself must stay alive until the root is detached.
 */
#include "ewGridTestKit.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <string>

#include "clPicture.h"
#include "eRukVocabulary.h"
#include "zQuonStrings.h"
#include "zTestPaths.h"

ewGridWindow::ewGridWindow()
{
	// Flow and List name their painters in the description, so the registry is filled before a
	// grid can be built.
	fRegistry.RegisterFrameworkPainters();
	fPurse.drawCells = &fRegistry;
	fResources.SetBasePaths(zString(zTestPath("Z_GRID_TEST_DATA_DIR")), zString());
	fPurse.resources = &fResources;
	fNotification.SetUInt32(kVarWhat, 'selc');
	fRoot->AttachToWindow();
	fWindow.Widget()->resize(400, 300);
	fWindow.Widget()->show();
}

ewGridWindow::~ewGridWindow()
{
	// The widgets go before the sources they show; the views keep only
	// borrowed pointers.
	fRoot->DetachFromWindow();
}

rukSampleGridSource* ewGridWindow::Samples(int32_t files)
{
	auto source = std::make_unique<rukSampleGridSource>(fPurse, 0, fNotification);
	for (int32_t i = 0; i < files; i++)
		source->AddFile(("/clips/" + std::to_string(i) + ".mov").c_str());
	fSamples.push_back(std::move(source));
	// The pointer stays good when fSamples grows, because the vector moves the owning pointers and
	// not the sources.
	return fSamples.back().get();
}

ewGridFlow* ewGridWindow::Flow(uint32_t direction, eGridDataSource* source, const zPoint& at, int32_t columns,
	int32_t rows)
{
	zRecord description;
	description.SetUInt32(kRukDirection, direction);
	description.SetCString("background", eGridDrawCellManager::kAlternating);
	auto cell = new zRecord();
	cell->SetCString(kVarXMLTag, "cell");
	cell->SetCString("draw_cell", eGridDrawCellManager::kPict);
	cell->SetInt32("border", kBorder);
	description.AddChild(cell);
	// The recording type keeps a log of attribute writes, and a test that needs the log casts back
	// to it.
	auto* flow = new ewRecorded<ewGridFlow>(fPurse, description);
	// Right and bottom are the last pixels inside, hence the - 1: two lines at y 0 end at 55.
	Place(flow, zRect(at.x, at.y, at.x + columns * kCellWidth + ScrollBarExtent() - 1, at.y + rows * kCellHeight - 1));
	flow->SetDataSource(fPurse, source);
	QCoreApplication::processEvents();
	return flow;
}

ewGridList* ewGridWindow::List(const zPoint& at)
{
	zRecord rows;
	const char* names[] = {"alpha", "beta", "gamma", "delta"};
	for (const char* name : names) {
		auto row = new zRecord();
		row->SetCString(kRukName, name);
		row->SetBool(zVarID('done'), false);
		rows.AddChild(row);
	}
	// fRecords belongs to the fixture, so a second call to List replaces the rows that an earlier
	// list shows.
	fRecords.SetRecord(rows);
	fRecords.SetColumnCount(2);

	zRecord description;
	description.SetCString("background", eGridDrawCellManager::kAlternating);
	auto columns = new zRecord();
	columns->SetCString(kVarXMLTag, "columns");
	auto name = new zRecord();
	eGridColumnRecord::SetColumnTitle(*name, "Name");
	// RowCentre repeats the widths 120 and 40; change them together.
	eGridColumnRecord::SetColumnWidth(*name, 120);
	eGridColumnRecord::SetDataID(*name, kRukName);
	auto done = new zRecord();
	eGridColumnRecord::SetColumnTitle(*done, "Done");
	eGridColumnRecord::SetColumnWidth(*done, 40);
	eGridColumnRecord::SetColumnType(*done, eGridColumnRecord::kCheckbox);
	eGridColumnRecord::SetDataID(*done, 'done');
	columns->AddChild(name);
	columns->AddChild(done);
	description.AddChild(columns);
	auto* list = new ewGridList(fPurse, description);
	Place(list, zRect(at.x, at.y, at.x + 199, at.y + 149));
	list->SetDataSource(fPurse, &fRecords);
	QCoreApplication::processEvents();
	return list;
}

void ewGridWindow::Place(eView* view, const zRect& frame)
{
	// Attached alone; adding a child lays every child out over the
	// root's frame, so the frames are given again.
	fRoot->AddChildView(view);
	view->AttachToWindow();
	view->compute_min_max();
	fFrames.push_back({view, frame});
	for (const auto& [placed, place] : fFrames)
		placed->SetFrame(place);
}

QPoint ewGridWindow::CellCentre(ewGridFlow* flow, int32_t index)
{
	zRect cell;
	// A failed EXPECT does not stop the function, so a point is returned even then.
	EXPECT_EQ(flow->GetCellRect(&cell, flow->ContentRect(), index), 0);
	const QPoint offset = flow->Area()->Offset();
	// The rectangle is in content coordinates; the scroll offset is taken off to get a viewport
	// point. Cell 4 of a three-column grid gives 53, 41 when nothing is scrolled.
	return QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2) - offset;
}

QPoint ewGridWindow::RowCentre(ewGridList* list, int32_t row, int32_t column)
{
	const int32_t left = column == 0 ? 0 : 120;
	const int32_t width = column == 0 ? 120 : 40;
	// Nothing checks the row against the record count, so a test can also aim below the last row.
	// For the check-box column x is 120 + 20 = 140.
	return QPoint(left + width / 2, row * list->RowHeight() + list->RowHeight() / 2) - list->Area()->Offset();
}

QImage ewGridWindow::Pixels(ewGridHost* grid)
{
	// A single pixel format lets the tests compare colours without regard to the format the grab
	// came in.
	return grid->Area()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage ewGridWindow::Picture(int32_t row)
{
	// The pictures take turns by row: with two of them, row 10 shows the first.
	const char* name = rukSampleGridSource::kPictureNames[row % rukSampleGridSource::kPictureCount];
	QImage image(QString::fromStdString(zTestPath("Z_GRID_TEST_DATA_DIR", name)));
	// Converted before the mark is drawn, since setPixel on an image with a colour table would
	// take an index and not a colour.
	image = image.convertToFormat(QImage::Format_RGB32);
	// The source's red mark.
	for (int32_t y = rukSampleGridSource::kMarkFirst; y <= rukSampleGridSource::kMarkLast; y++)
		for (int32_t x = rukSampleGridSource::kMarkFirst; x <= rukSampleGridSource::kMarkLast; x++)
			image.setPixel(x, y, 0xffff0000);
	return image;
}

int32_t ewGridWindow::ScrollBarExtent()
{
	return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

std::vector<int32_t> eSelectedRows(eGridDataSource* source)
{
	std::vector<int32_t> rows;
	for (int32_t row = 0; row < source->RowCount(); row++)
		if (source->Select_IsRow(row))
			rows.push_back(row);
	return rows;
}
