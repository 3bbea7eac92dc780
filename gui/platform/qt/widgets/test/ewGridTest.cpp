/*
 * Drives flow and list grids with mouse, key and help events, then checks the pixels of the
 * viewport, the rows selected in the data source and the attributes the view wrote. The fixture
 * lays the grids out at known cell sizes, so expected positions follow from plain arithmetic.
 * Selection, anchor and focus are set and read through the source. Tests with a worker thread join
 * it and then run events, because the widget thread does the painting and scrolling. Tests with a
 * local source detach the root before they return, so that no widget outlives its source.
 */
#include <QHelpEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTextDocument>
#include <QToolTip>
#include <cstdlib>
#include <string>
#include <thread>

#include "clTovar.h"
#include "eMacUtils.h"
#include "eRukVocabulary.h"
#include "eTestFolder.h"
#include "ewGridTestKit.h"

namespace {

using ewGrids = ewGridWindow;

QColor at(const QImage& image, int x, int y)
{
	return QColor(image.pixel(x, y));
}

QColor of(const zColor& color)
{
	return QColor(color.red, color.green, color.blue);
}

QColor highlight(ewGridHost* grid)
{
	// The palette may colour a selection differently in an inactive window, so the group is chosen
	// from the window's state at the time of the call.
	const QPalette::ColorGroup group = grid->Area()->isActiveWindow() ? QPalette::Active : QPalette::Inactive;
	return grid->Area()->palette().color(group, QPalette::Highlight);
}

QColor row_colour(int32_t row)
{
	// Rows count from 0, so the first row takes Color_List_B and the second Color_List_A.
	return of(eMacUtils::ToColor(row % 2 == 1 ? eMacUtils::Color_List_A : eMacUtils::Color_List_B));
}

TEST_F(ewGrids, AWindowShowsTheSamplePicturesAndTheRecordRowsWhereTheGeometryPutsThem)
{
	ewGridFlow* flow = Flow(eGridDataSource::kLeftRightTopDown, Samples(4), zPoint(0, 0), 3, 2);
	ewGridList* list = List(zPoint(0, 100));
	// The two grids have different sources, so cell 1 and row 2 stay selected side by side for the
	// pixel checks below.
	QTest::mouseClick(flow->Area()->viewport(), Qt::LeftButton, {}, CellCentre(flow, 1));
	QTest::mouseClick(list->Area()->viewport(), Qt::LeftButton, {}, RowCentre(list, 2, 0));

	eTestFolder folder;
	const std::string path = folder.Path() + "/grids.png";
	ASSERT_TRUE(fWindow.Widget()->grab().save(QString::fromStdString(path), "PNG"));
	// The shell returns a non-zero status when pngcheck is not installed as well as when the image
	// is bad, so the tool has to be on the path.
	EXPECT_EQ(std::system(("pngcheck -q " + path + " >/dev/null 2>&1").c_str()), 0);

	const QImage cells = Pixels(flow);
	for (int32_t i = 0; i < 4; i++) {
		SCOPED_TRACE(i);
		zRect cell;
		ASSERT_EQ(flow->GetCellRect(&cell, flow->ContentRect(), i), 0);
		EXPECT_EQ(cell.left, (i % 3) * kCellWidth);
		EXPECT_EQ(cell.top, (i / 3) * kCellHeight);
		const QImage picture = Picture(i);
		for (const QPoint& p : {QPoint(16, 12), QPoint(7, 7), QPoint(30, 20)})
			EXPECT_EQ(at(cells, cell.left + kBorder + p.x(), cell.top + kBorder + p.y()), QColor(picture.pixel(p)));
		// The border shows the row's background, or the selection.
		EXPECT_EQ(at(cells, cell.left, cell.top), i == 1 ? highlight(flow) : row_colour(i));
	}
	// The place after the last cell is background.
	EXPECT_EQ(at(cells, 2 * kCellWidth + 16, kCellHeight + 12), row_colour(0));

	const QImage rows = Pixels(list);
	const int32_t height = list->RowHeight();
	// The row height comes from the list, not from a constant; at 0 the samples below would all
	// fall on the same pixel line.
	ASSERT_GT(height, 0);
	EXPECT_EQ(list->Header()->count(), 2);
	EXPECT_EQ(list->Header()->model()->headerData(0, Qt::Horizontal).toString(), QString("Name"));
	// The list has four records, so rows 4 and 5 check the stripes below the last one.
	for (int32_t row = 0; row < 6; row++) {
		SCOPED_TRACE(row);
		// Right of the name's text, and past the rows the stripes go on.
		EXPECT_EQ(at(rows, 116, row * height + height / 2), row == 2 ? highlight(list) : row_colour(row));
	}
}

// kCheck is a left click like kClick, but lands in the list's second column, where the check box
// is.
enum Action { kClick, kShiftClick, kCommandClick, kDoubleClick, kRightClick, kKey, kShiftKey, kCheck };

struct Step {
	Action action;
	int32_t where;  // a cell, a row or a key
};

struct Case {
	const char* name;
	int32_t grid;  // 0 flow 'lrtd', 1 flow 'tdlr', both 3 x 2 over six cells; 2 the list
	std::vector<Step> steps;
	std::vector<int32_t> selected;
	// Counts only the changes made by this case's steps, not the running total the view keeps.
	int32_t selectionChanges;
	zVarID attribute;  // 0: none checked
	int32_t value;
};

TEST_F(ewGrids, MouseAndKeyActionsLeaveTheSelectionAndTheAttributes)
{
	// The second grid starts at x 150 because the first takes 3 x 36 = 108 pixels and its scroll
	// bar.
	ewGridFlow* flows[] = {
		Flow(eGridDataSource::kLeftRightTopDown, Samples(6), zPoint(0, 0), 3, 2),
		Flow(eGridDataSource::kTopDownLeftRight, Samples(6), zPoint(150, 0), 3, 2),
	};
	ewGridList* list = List(zPoint(0, 100));
	// In 'lrtd' the cells stand as 0 1 2 above 3 4 5, so right and down from 0 pass 1 and end at
	// 4; with the click that makes three changes. In 'tdlr' the columns are 0 1, 2 3 and 4 5, so
	// down and right pass 1 and end at 3. A step that leaves the selection as it was, such as left
	// from cell 0, adds no change. For a plain list click the part is the column: 0 for the name,
	// 1 for the check box.
	const Case kCases[] = {
		{"click", 0, {{kClick, 1}}, {1}, 1, kRukPartClick, ewGridFlow::kPartPicture},
		{"shift-click grows from the anchor", 0, {{kClick, 1}, {kShiftClick, 4}}, {1, 2, 3, 4}, 2, 0, 0},
		{"command-click inverts", 0, {{kClick, 1}, {kCommandClick, 3}, {kCommandClick, 1}}, {3}, 3, 0, 0},
		{"a click on the only selected cell", 0, {{kClick, 1}, {kClick, 1}}, {1}, 1, 0, 0},
		{"right then down, lrtd", 0, {{kClick, 0}, {kKey, Qt::Key_Right}, {kKey, Qt::Key_Down}}, {4}, 3, 0, 0},
		{"down then right, tdlr", 1, {{kClick, 0}, {kKey, Qt::Key_Down}, {kKey, Qt::Key_Right}}, {3}, 3, 0, 0},
		{"up, tdlr", 1, {{kClick, 3}, {kKey, Qt::Key_Up}}, {2}, 2, 0, 0},
		{"left from the first cell stays", 0, {{kClick, 0}, {kKey, Qt::Key_Left}}, {0}, 1, 0, 0},
		{"left wraps to the line above, lrtd", 0, {{kClick, 3}, {kKey, Qt::Key_Left}}, {2}, 2, 0, 0},
		{"shift-right grows", 0, {{kClick, 0}, {kShiftKey, Qt::Key_Right}, {kShiftKey, Qt::Key_Right}}, {0, 1, 2},
			3, 0, 0},
		{"a key without a focus takes the first cell", 0, {{kKey, Qt::Key_Down}}, {0}, 1, 0, 0},
		{"double click", 0, {{kDoubleClick, 2}}, {2}, 1, kRukDoubleClick, 2},
		{"context click", 1, {{kRightClick, 5}}, {5}, 1, kRukContextClick, 5},
		{"context click inside the selection keeps it", 0, {{kClick, 1}, {kShiftClick, 2}, {kRightClick, 2}},
			{1, 2}, 2, kRukContextClick, 2},
		{"list click and keys", 2, {{kClick, 1}, {kKey, Qt::Key_Down}, {kKey, Qt::Key_Down}, {kKey, Qt::Key_Up}},
			{2}, 4, kRukPartClick, 0},
		{"list down past the last row stays", 2, {{kClick, 3}, {kKey, Qt::Key_Down}}, {3}, 1, 0, 0},
		{"list double click", 2, {{kDoubleClick, 3}}, {3}, 1, kRukDoubleClick, 3},
		{"list check box", 2, {{kCheck, 0}}, {}, 0, kRukPartClick, 1},
		{"list click below the rows deselects", 2, {{kClick, 1}, {kClick, 6}}, {}, 2, 0, 0},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		ewGridHost* grid = c.grid < 2 ? static_cast<ewGridHost*>(flows[c.grid]) : list;
		eView* view = c.grid < 2 ? static_cast<eView*>(flows[c.grid]) : list;
		eGridDataSource* source = grid->GridSource();
		// The cases share the grids and their sources, so each starts with nothing selected and
		// with no anchor or focus. The case of a key without a focus depends on this.
		source->Select_DeselectAll();
		source->Select_SetAnchor(-1);
		source->Select_SetFocus(-1);
		// Read after the reset, so that a change counted for the reset itself is not taken for one
		// of the steps'.
		const int32_t changes = view->AsInt32(kRukSelectionChanged, 0);
		QWidget* viewport = grid->Area()->viewport();
		for (const Step& step : c.steps) {
			// The point matters to mouse steps only. Row 6 of the list is allowed although there
			// are four records, since RowCentre just multiplies the row height.
			const QPoint point = c.grid < 2 ? CellCentre(flows[c.grid], step.where)
											: RowCentre(list, step.where, step.action == kCheck ? 1 : 0);
			switch (step.action) {
			case kClick:
			case kCheck: QTest::mouseClick(viewport, Qt::LeftButton, {}, point); break;
			case kShiftClick: QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, point); break;
			case kCommandClick: QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, point); break;
			case kDoubleClick: QTest::mouseDClick(viewport, Qt::LeftButton, {}, point); break;
			case kRightClick: QTest::mouseClick(viewport, Qt::RightButton, {}, point); break;
			// Keys go to the scroll area, which holds the focus, while mouse events go to its
			// viewport, as Qt itself delivers them.
			case kKey: QTest::keyClick(grid->Area(), Qt::Key(step.where)); break;
			case kShiftKey: QTest::keyClick(grid->Area(), Qt::Key(step.where), Qt::ShiftModifier); break;
			}
		}
		EXPECT_EQ(eSelectedRows(source), c.selected);
		EXPECT_EQ(view->AsInt32(kRukSelectionChanged, 0) - changes, c.selectionChanges);
		if (c.attribute != 0) {
			EXPECT_EQ(view->AsInt32(c.attribute, -1), c.value);
		}
	}
	// The check box went on through the source.
	fRecords.Cursor_Set(0, 1);
	EXPECT_TRUE(fRecords.Cursor_GetCheckbox('done', false));
}

TEST_F(ewGrids, CellAtPointAnswersOnlyForCellsThatExist)
{
	ewGridFlow* flow = Flow(eGridDataSource::kLeftRightTopDown, Samples(5), zPoint(10, 10), 3, 2);
	ewGridFlow_XI* xi = nullptr;
	// The interface is given back with Release at the end of each test that asks for it.
	ASSERT_EQ(flow->QueryInterface("ewGridFlow_XI", reinterpret_cast<void**>(&xi)), 0);
	int32_t index = -1;
	zRect rect;
	EXPECT_EQ(xi->CellAtPoint(zPoint(kCellWidth + 5, kCellHeight + 5), &index, &rect), 0);
	EXPECT_EQ(index, 4);
	// The right and bottom edges belong to the cell, so the rectangle is 36, 28 to 71, 55.
	EXPECT_EQ(rect, zRect(kCellWidth, kCellHeight, 2 * kCellWidth - 1, 2 * kCellHeight - 1));
	// Where a sixth cell would be, and off the cells.
	for (const zPoint& p : {zPoint(2 * kCellWidth + 5, kCellHeight + 5), zPoint(-1, 5)}) {
		EXPECT_NE(xi->CellAtPoint(p, &index, &rect), 0);
		int32_t info = 0;
		EXPECT_NE(flow->ObjectInfoByPoint(p, info), 0);
	}
	xi->Release();
}

TEST_F(ewGrids, RedrawCellFromAWorkerRepaintsThatCellOnly)
{
	ewGridFlow* flow = Flow(eGridDataSource::kLeftRightTopDown, Samples(6), zPoint(0, 0), 3, 2);
	ewGridFlow_XI* xi = nullptr;
	ASSERT_EQ(flow->QueryInterface("ewGridFlow_XI", reinterpret_cast<void**>(&xi)), 0);
	ewGridArea* area = flow->Area();
	// The window's first paint has to be over before the count is read, or it would pass for the
	// repaint the worker asks for.
	ASSERT_TRUE(eProcessEventsUntil([&] { return area->PaintCount() > 0; }));
	QCoreApplication::processEvents();
	const int32_t paints = area->PaintCount();
	std::thread worker([xi] { xi->RedrawCell(4, 0); });
	worker.join();
	ASSERT_TRUE(eProcessEventsUntil([&] { return area->PaintCount() > paints; }));
	// QRect takes a width and a height, so cell 4 is 36, 28 with size 36 x 28; a larger area would
	// mean that neighbours were painted too.
	EXPECT_EQ(area->LastExposed(), QRect(kCellWidth, kCellHeight, kCellWidth, kCellHeight));
	xi->Release();
}

TEST_F(ewGrids, ReloadFromAWorkerAfterTheSourceGrewShowsTheNewCells)
{
	rukSampleGridSource* samples = Samples(6);
	ewGridFlow* flow = Flow(eGridDataSource::kLeftRightTopDown, samples, zPoint(0, 0), 3, 2);
	ewGridFlow_XI* xi = nullptr;
	ASSERT_EQ(flow->QueryInterface("ewGridFlow_XI", reinterpret_cast<void**>(&xi)), 0);
	QScrollBar* bar = flow->Area()->verticalScrollBar();
	// Six cells fill the two visible lines exactly, so there is nothing to scroll yet.
	EXPECT_EQ(bar->maximum(), 0);
	for (int32_t i = 0; i < 5; i++)
		samples->AddFile("/clips/more.mov");
	std::thread worker([xi] { xi->Reload(); });
	worker.join();
	// Eleven cells, three a line: four lines.
	ASSERT_TRUE(eProcessEventsUntil([&] { return bar->maximum() > 0; }));
	EXPECT_GE(flow->ContentRect().bottom + 1, 4 * kCellHeight);
	// The visible part is two lines, or 56 pixels. If the content is just the four lines, 112
	// pixels, the bar ends at 56.
	EXPECT_EQ(bar->maximum(), flow->ContentRect().bottom + 1 - 2 * kCellHeight);
	bar->setValue(bar->maximum());
	zRect cell;
	ASSERT_EQ(flow->GetCellRect(&cell, flow->ContentRect(), 10), 0);
	const QImage cells = Pixels(flow);
	EXPECT_EQ(at(cells, cell.left + kBorder + 16, cell.top + kBorder + 12 - bar->value()),
		QColor(Picture(10).pixel(16, 12)));
	xi->Release();
}

TEST_F(ewGrids, WritingSelectedOrSelectByNameSelectsAndCountsAChange)
{
	ewGridFlow* flow = Flow(eGridDataSource::kLeftRightTopDown, Samples(6), zPoint(0, 0), 3, 2);
	eGridDataSource* source = flow->GridSource();
	const int32_t changes = flow->AsInt32(kRukSelectionChanged, 0);
	flow->SetInt32(kRukSelected, 3);
	EXPECT_EQ(eSelectedRows(source), std::vector<int32_t>{3});
	// A name that matches nothing clears the selection, and this counts as the second change.
	flow->SetCString(kRukSelectByName, "no such clip");
	EXPECT_EQ(eSelectedRows(source), std::vector<int32_t>{});
	EXPECT_EQ(flow->AsInt32(kRukSelectionChanged, 0) - changes, 2);
}

// A sample source with a tip for each cell, in markup: a document's
// names are anybody's text.
class TippedSamples : public rukSampleGridSource {
public:
	using rukSampleGridSource::rukSampleGridSource;
	bool TooltipForCell(int32_t row, zString* text) override
	{
		*text = ("<b>clip</b> " + std::to_string(row) + " <img src=\"/clips/tip.png\">").c_str();
		return true;
	}
};

// The text a tool tip shows, as the user reads it.
QString shown_tip_text()
{
	QTextDocument shown;
	// Reading the tip as HTML turns escaped characters back into the source's text, while markup
	// passed on unescaped would lose its tags here and fail the comparison.
	shown.setHtml(QToolTip::text());
	return shown.toPlainText();
}

TEST_F(ewGrids, ToolTipsComeFromTheSourceForTheCellUnderThePointer)
{
	TippedSamples source(fPurse, 0, fNotification);
	for (int32_t i = 0; i < 3; i++)
		source.AddFile("/clips/tip.mov");
	ewGridFlow* flow = Flow(eGridDataSource::kLeftRightTopDown, &source, zPoint(0, 0), 3, 2);
	QWidget* viewport = flow->Area()->viewport();
	const QPoint point = CellCentre(flow, 2);
	// The help event is sent directly, so the test need not wait for the pointer to rest.
	QHelpEvent help(QEvent::ToolTip, point, viewport->mapToGlobal(point));
	QApplication::sendEvent(viewport, &help);
	EXPECT_EQ(shown_tip_text(), QString("<b>clip</b> 2 <img src=\"/clips/tip.png\">")) << "as plain text";
	// Below the cells there is nothing to tell.
	const QPoint below(5, kCellHeight + 5);
	QHelpEvent none(QEvent::ToolTip, below, viewport->mapToGlobal(below));
	QApplication::sendEvent(viewport, &none);
	// Qt may close a tip with a short delay, hence the wait.
	EXPECT_TRUE(eProcessEventsUntil([] { return !QToolTip::isVisible(); }));
	fRoot->DetachFromWindow();
}

// A sample source whose cells offer one menu item.
class MenuSamples : public rukSampleGridSource {
public:
	using rukSampleGridSource::rukSampleGridSource;
	int32_t Cursor_GetContextMenu(zRecord* menu) override
	{
		auto* item = new zRecord();
		item->SetCString(kTovarTitle, "Open");
		item->SetCString(kRukCommand, "cmd_open");
		menu->AddChild(item);
		return 0;
	}
};

TEST_F(ewGrids, AContextClickShowsTheSourcesMenuAndSendsTheChosenCommand)
{
	MenuSamples source(fPurse, 0, fNotification);
	for (int32_t i = 0; i < 3; i++)
		source.AddFile("/clips/menu.mov");
	// The cast holds because Flow creates its grid as an ewRecorded<ewGridFlow>.
	auto* flow = static_cast<ewRecorded<ewGridFlow>*>(
		Flow(eGridDataSource::kLeftRightTopDown, &source, zPoint(0, 0), 3, 2));
	flow->SetCString(kRukCommand, "cmd_grid", kNotifyNever);
	flow->writes.clear();
	// Once the menu is open, its first item is chosen.
	bool chosen = false;
	// The timer is set before the click because an open menu can run its own event loop inside the
	// click, and code after the click would then wait for the menu to close.
	QTimer::singleShot(0, [&chosen] {
		// A failed ASSERT leaves only this function, not the test; chosen then stays false and the
		// check after the click reports it.
		ASSERT_TRUE(eProcessEventsUntil([] { return QApplication::activePopupWidget() != nullptr; }));
		QWidget* menu = QApplication::activePopupWidget();
		QTest::keyClick(menu, Qt::Key_Down);
		QTest::keyClick(menu, Qt::Key_Return);
		chosen = true;
	});
	QTest::mouseClick(flow->Area()->viewport(), Qt::RightButton, {}, CellCentre(flow, 1));
	EXPECT_TRUE(chosen);
	EXPECT_EQ(flow->AsInt32(kRukContextClick, -1), 1);
	std::vector<std::string> commands;
	for (const auto& write : flow->writes)
		if (write.id == kRukCommand)
			commands.push_back(write.value);
	// The chosen item's command is written first, then the grid's own is put back, so the view
	// ends with the command it had.
	EXPECT_EQ(commands, (std::vector<std::string>{"cmd_open", "cmd_grid"}));
	fRoot->DetachFromWindow();
}

}  // namespace
