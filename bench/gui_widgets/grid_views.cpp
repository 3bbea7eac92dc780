// The widget plug-in's grids as widgets, beside Qt's item views, in one
// program on Qt's offscreen platform.
//
// Flow: an "eGridFlow" of 2,000 cells, each a 160 x 90 picture above a
// line of text ("eGridDrawCell_PictText", no shadows, as Qt draws),
// flowing left to right in a 1,280 x 800 window; beside it a QListView in
// icon mode over a QStandardItemModel of the same pictures and texts.
// List: an "eGridList" of 5,000 rows x 4 text columns over alternating
// rows showing 40 rows; beside it a QTableView over the same texts.
//
// "Repaint": one full paint of the visible area (QWidget::grab() of the
// scrolled widget, both sides). "Scroll": one row down or up (alternating)
// through the vertical scroll bar, then the repaint Qt would do at once
// (viewport()->repaint(); Qt's views move the pixels they had and paint
// the uncovered strip, ours paint the whole area again).
// "DragMove": one QDragMoveEvent at a new point over the flow grid, sent
// to its viewport during a drag whose source accepts and shows the insert
// position (the drag record is built at the enter only).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QListView>
#include <QMimeData>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QUrl>
#include <QTableView>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "eGridDrawCells.h"
#include "eOSData.h"
#include "ePurse.h"
#include "eRuk.h"
#include "eRukVocabulary.h"
#include "ewGridFlow.h"
#include "ewGridList.h"
#include "grid_bench_kit.h"
#include "zBoot.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

QApplication& application()
{
	static int argc = 1;
	static char name[] = "grid_views";
	static char* argv[] = {name, nullptr};
	qputenv("QT_QPA_PLATFORM", "offscreen");
	static QApplication* app = new QApplication(argc, argv);  // lives for the program
	return *app;
}

zBootIncludeModule gRuk(eRuk::boot_Module);

struct Booted {
	Booted()
	{
		application();
		zBoot::Startup();
	}
};

// A top-level widget the views fill.
class BenchWindow : public eOSData_Provider {
public:
	BenchWindow() { widget.resize(kWidth, kHeight); }
	void OSData(eOSData* out) override
	{
		out->words[0] = reinterpret_cast<uintptr_t>(&widget);
		out->words[1] = reinterpret_cast<uintptr_t>(&widget);
	}
	void GUI_LockWrite() override { fLock.lock(); }
	void GUI_UnlockWrite() override { fLock.unlock(); }
	void GUI_LockRead() override { fLock.lock(); }
	void GUI_UnlockRead() override { fLock.unlock(); }
	QWidget widget;

private:
	std::recursive_mutex fLock;
};

// The sample rows; drops are accepted anywhere and shown as an insert
// position.
class BenchSource : public GridBenchSource {
public:
	BenchSource(int rows, int columns, clPicture* picture) : GridBenchSource(rows, columns, picture)
	{
		SetCanReorder(true);
	}
	int32_t Drag_Enter(int32_t, zRecord*, int32_t*, const zPoint& point, uint32_t modifiers, bool* highlight) override
	{
		return over(point, modifiers, highlight);
	}
	int32_t Drag_Over(int32_t, zRecord*, int32_t*, const zPoint& point, uint32_t modifiers, bool* highlight) override
	{
		return over(point, modifiers, highlight);
	}

private:
	int32_t over(const zPoint& point, uint32_t modifiers, bool* highlight)
	{
		fDragPoint = point;
		fDragModifiers = modifiers;
		fDragOver = true;
		*highlight = true;
		return 0;
	}
};

// A window holding one grid view over the whole of it.
struct GridWindow {
	GridWindow() : root(purse)
	{
		registry.RegisterFrameworkPainters();
		purse.drawCells = &registry;
		root.Initialize(&window);
		root.AttachToWindow();
	}
	void Add(eView* view)
	{
		root.AddChildView(view);
		view->AttachToWindow();
		view->compute_min_max();
		view->SetFrame(zRect(0, 0, kWidth - 1, kHeight - 1));
		window.widget.show();
	}
	~GridWindow() { root.DetachFromWindow(); }
	eGridDrawCellManager registry;
	ePurse purse;
	BenchWindow window;
	eRootView root;
};

zRecord flow_description()
{
	zRecord description;
	description.SetUInt32(kRukDirection, 'lrtd');
	auto cell = new zRecord();
	cell->SetCString(kVarXMLTag, "cell");
	cell->SetCString("draw_cell", eGridDrawCellManager::kPictText);
	description.AddChild(cell);
	return description;
}

zRecord list_description()
{
	zRecord description;
	description.SetCString("background", eGridDrawCellManager::kAlternating);
	auto columns = new zRecord();
	columns->SetCString(kVarXMLTag, "columns");
	for (int i = 0; i < kListColumns; i++) {
		auto column = new zRecord();
		eGridColumnRecord::SetColumnWidth(*column, kWidth / kListColumns);
		columns->AddChild(column);
	}
	description.AddChild(columns);
	return description;
}

// One row down or up, alternating, then the repaint.
void scroll_one_row(QAbstractScrollArea* area, int row, bool& down)
{
	QScrollBar* bar = area->verticalScrollBar();
	bar->setValue(bar->value() + (down ? row : -row));
	down = !down;
	area->viewport()->repaint();
}

void BM_Flow_Ours(benchmark::State& state)
{
	static Booted booted;
	auto picture = make_picture();
	BenchSource source(kFlowCells, 1, picture.get());
	GridWindow grid;
	auto* flow = new ewGridFlow(grid.purse, flow_description());
	grid.Add(flow);
	flow->SetDataSource(grid.purse, &source);
	QCoreApplication::processEvents();
	zRect cell;
	flow->GetCellRect(&cell, flow->ContentRect(), 0);
	const int row = cell.bottom - cell.top + 1;
	bool down = true;
	for (auto _ : state) {
		if (state.range(0) == 0)
			benchmark::DoNotOptimize(flow->Area()->grab());
		else
			scroll_one_row(flow->Area(), row, down);
	}
}
BENCHMARK(BM_Flow_Ours)->ArgName("scroll")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Flow_DragMove(benchmark::State& state)
{
	static Booted booted;
	auto picture = make_picture();
	BenchSource source(kFlowCells, 1, picture.get());
	GridWindow grid;
	auto* flow = new ewGridFlow(grid.purse, flow_description());
	grid.Add(flow);
	flow->SetDataSource(grid.purse, &source);
	flow->DragSink_Register(&source);
	QCoreApplication::processEvents();
	QMimeData files;
	files.setUrls({QUrl::fromLocalFile("/media/take one.mov")});
	QWidget* viewport = flow->Area()->viewport();
	QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, {});
	QApplication::sendEvent(viewport, &enter);
	const zRecord* record = flow->DragHelper().Record();
	int64_t rebuilt = 0;
	int step = 0;
	for (auto _ : state) {
		// Across the visible cells, a new insert position nearly every time.
		const QPoint point(37 * step % kWidth, 53 * step % kHeight);
		step++;
		QDragMoveEvent move(point, Qt::CopyAction, &files, Qt::LeftButton, {});
		QApplication::sendEvent(viewport, &move);
		rebuilt += flow->DragHelper().Record() != record ? 1 : 0;
	}
	state.counters["records_rebuilt"] = double(rebuilt);
	QDragLeaveEvent leave;
	QApplication::sendEvent(viewport, &leave);
}
BENCHMARK(BM_Flow_DragMove)->Unit(benchmark::kMicrosecond);

void BM_Flow_QListView(benchmark::State& state)
{
	application();
	QStandardItemModel model;
	QPixmap pixmap(160, 90);
	pixmap.fill(QColor(0x30, 0x70, 0xc0));
	for (int i = 0; i < kFlowCells; i++)
		model.appendRow(new QStandardItem(QIcon(pixmap), QString("Clip %1 of the evening show").arg(i)));
	QListView view;
	view.setViewMode(QListView::IconMode);
	view.setIconSize(QSize(160, 90));
	view.setUniformItemSizes(true);
	view.setModel(&model);
	view.resize(kWidth, kHeight);
	view.show();
	QCoreApplication::processEvents();
	const int row = view.sizeHintForIndex(model.index(0, 0)).height();
	bool down = true;
	for (auto _ : state) {
		if (state.range(0) == 0)
			benchmark::DoNotOptimize(view.grab());
		else
			scroll_one_row(&view, row, down);
	}
}
BENCHMARK(BM_Flow_QListView)->ArgName("scroll")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_List_Ours(benchmark::State& state)
{
	static Booted booted;
	BenchSource source(kListRows, kListColumns, nullptr);
	GridWindow grid;
	auto* list = new ewGridList(grid.purse, list_description());
	grid.Add(list);
	list->SetDataSource(grid.purse, &source);
	QCoreApplication::processEvents();
	// Sized to show 40 rows under the header, halfway down.
	const int header = list->Area()->viewport()->y();
	list->SetFrame(zRect(0, 0, kWidth - 1, header + kVisibleRows * list->RowHeight() - 1));
	list->Area()->verticalScrollBar()->setValue(kListRows / 2 * list->RowHeight());
	bool down = true;
	for (auto _ : state) {
		if (state.range(0) == 0)
			benchmark::DoNotOptimize(list->Area()->grab());
		else
			scroll_one_row(list->Area(), list->RowHeight(), down);
	}
}
BENCHMARK(BM_List_Ours)->ArgName("scroll")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_List_QTableView(benchmark::State& state)
{
	application();
	QStandardItemModel model(kListRows, kListColumns);
	for (int row = 0; row < kListRows; row++)
		for (int column = 0; column < kListColumns; column++)
			model.setItem(row, column, new QStandardItem(QString("Clip %1 of the evening show").arg(row)));
	QTableView view;
	view.setModel(&model);
	view.setAlternatingRowColors(true);
	view.verticalHeader()->hide();
	view.verticalHeader()->setDefaultSectionSize(18);
	for (int column = 0; column < kListColumns; column++)
		view.setColumnWidth(column, kWidth / kListColumns);
	view.resize(kWidth + 2, view.horizontalHeader()->sizeHint().height() + kVisibleRows * 18 + 2);
	view.scrollTo(model.index(kListRows / 2, 0), QAbstractItemView::PositionAtTop);
	view.show();
	QCoreApplication::processEvents();
	bool down = true;
	for (auto _ : state) {
		if (state.range(0) == 0)
			benchmark::DoNotOptimize(view.grab());
		else
			scroll_one_row(&view, 1, down);  // the table scrolls by items
	}
}
BENCHMARK(BM_List_QTableView)->ArgName("scroll")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
