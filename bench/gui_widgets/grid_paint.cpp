// Grid painting beside Qt's item views, in one program, on images with
// no display (Qt on its offscreen platform).
//
// Flow grid: 2,000 cells, each a 160 x 90 picture with a drop shadow above
// a line of text ("eGridDrawCell_PictText"), flowing left to right in a
// view that holds them all (argument 0: without the shadows, as Qt
// draws); one full paint of the 1,280 x 800 visible
// part into a Cairo image (eGridFlow_pi::DrawWithClip with that clip).
// Beside it: a QListView in icon mode over a QStandardItemModel of the
// same 2,000 pictures and texts, 1,280 x 800, painted by QWidget::grab()
// (Qt paints the items it shows; no shadows).
//
// List: 5,000 rows x 4 text columns, the 40 visible rows painted with
// eGridList_pi::DrawRow over alternating rows into a Cairo image; beside
// it a QTableView over a QStandardItemModel of the same texts, sized to
// show 40 rows, painted by QWidget::grab().
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QListView>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTableView>
#include <cairo.h>
#include <memory>
#include <string>
#include <vector>

#include "eGridDrawCells.h"
#include "eGridFlow_pi.h"
#include "eGridList_pi.h"
#include "ePurse.h"
#include "eRuk.h"
#include "eRukVocabulary.h"
#include "grid_bench_kit.h"
#include "zBoot.h"
#include "zRecord.h"

namespace {

QApplication& application()
{
	static int argc = 1;
	static char name[] = "grid_paint";
	static char* argv[] = {name, nullptr};
	qputenv("QT_QPA_PLATFORM", "offscreen");
	static QApplication* app = new QApplication(argc, argv);  // lives for the program
	return *app;
}

zBootIncludeModule gRuk(eRuk::boot_Module);

struct Booted {
	Booted() { zBoot::Startup(); }
};

class BenchFlow : public eGridFlow_pi {
public:
	using eGridFlow_pi::eGridFlow_pi;
	void DrawDropMark(const eGridDrawData&, const zRect&, int32_t) override {}
};

class BenchList : public eGridList_pi {
public:
	using eGridList_pi::eGridList_pi;
	void native_columns_changed(const zRecord&) override {}
	void native_set_row_height(int32_t height) override { rowHeight = height; }
	int32_t rowHeight = 18;
};

QPixmap make_pixmap()
{
	QPixmap pixmap(160, 90);
	pixmap.fill(QColor(0x30, 0x70, 0xc0));
	return pixmap;
}

void BM_FlowGrid_Ours(benchmark::State& state)
{
	static Booted booted;
	auto picture = make_picture();
	GridBenchSource source(kFlowCells, 1, picture.get());
	source.SetOptions(state.range(0) != 0 ? eGridDataSource::kOptionDropShadow : 0);
	ePurse purse;
	eGridDrawCellManager registry;
	registry.RegisterFrameworkPainters();
	zRecord description;
	description.SetUInt32(kRukDirection, 'lrtd');
	auto cell = new zRecord("cell");
	cell->SetCString("draw_cell", "eGridDrawCell_PictText");
	description.AddChild(cell);
	BenchFlow flow(purse, description);
	flow.Initialize(&registry);
	flow.SetDataSource(&source);
	zRect view(0, 0, kWidth - 1, kHeight - 1);
	flow.NeedsToGrow(&view);

	cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
	cairo_t* context = cairo_create(image);
	eGridDrawData data;
	data.context = context;
	for (auto _ : state)
		flow.DrawWithClip(data, view, zRect(0, 0, kWidth - 1, kHeight - 1));
	cairo_destroy(context);
	cairo_surface_destroy(image);
}
BENCHMARK(BM_FlowGrid_Ours)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_FlowGrid_QListView(benchmark::State& state)
{
	application();
	QStandardItemModel model;
	const QPixmap pixmap = make_pixmap();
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
	for (auto _ : state)
		benchmark::DoNotOptimize(view.grab());
}
BENCHMARK(BM_FlowGrid_QListView)->Unit(benchmark::kMillisecond);

void BM_List_Ours(benchmark::State& state)
{
	static Booted booted;
	GridBenchSource source(kListRows, kListColumns, nullptr);
	ePurse purse;
	eGridDrawCellManager registry;
	registry.RegisterFrameworkPainters();
	zRecord description;
	description.SetCString("background", "eGridDrawBack_Alternating");
	auto columns = new zRecord("columns");
	for (int i = 0; i < kListColumns; i++) {
		auto column = new zRecord();
		eGridColumnRecord::SetColumnWidth(*column, kWidth / kListColumns);
		columns->AddChild(column);
	}
	description.AddChild(columns);
	BenchList list(purse, description);
	list.Initialize(&registry);
	list.SetDataSource(&source);
	list.drawcell_load(nullptr);
	const int32_t rowHeight = list.rowHeight;

	cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kVisibleRows * rowHeight);
	cairo_t* context = cairo_create(image);
	eGridDrawData data;
	data.context = context;
	const int32_t first = kListRows / 2;
	for (auto _ : state)
		for (int32_t i = 0; i < kVisibleRows; i++)
			list.DrawRow(data, first + i, zRect(0, i * rowHeight, kWidth - 1, (i + 1) * rowHeight - 1));
	cairo_destroy(context);
	cairo_surface_destroy(image);
}
BENCHMARK(BM_List_Ours)->Unit(benchmark::kMillisecond);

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
	view.horizontalHeader()->hide();
	for (int column = 0; column < kListColumns; column++)
		view.setColumnWidth(column, kWidth / kListColumns);
	view.resize(kWidth + 2, kVisibleRows * 18 + 2);
	view.scrollTo(model.index(kListRows / 2, 0), QAbstractItemView::PositionAtTop);
	view.show();
	QCoreApplication::processEvents();
	for (auto _ : state)
		benchmark::DoNotOptimize(view.grab());
}
BENCHMARK(BM_List_QTableView)->Unit(benchmark::kMillisecond);

}  // namespace
