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

#include "clPicture.h"
#include "eGridDataSource.h"
#include "eGridDrawCells.h"
#include "eGridFlow_pi.h"
#include "eGridList_pi.h"
#include "ePurse.h"
#include "eRuk.h"
#include "eRukVocabulary.h"
#include "zBoot.h"
#include "zRecord.h"

namespace {

constexpr int kFlowCells = 2000;
constexpr int kListRows = 5000;
constexpr int kListColumns = 4;
constexpr int kVisibleRows = 40;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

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

// Rows of texts, one picture for every cell, nothing selected.
class BenchSource : public eGridDataSource {
public:
	BenchSource(int rows, int columns, clPicture* picture) : fColumns(columns), fPicture(picture)
	{
		for (int i = 0; i < rows; i++)
			fTexts.push_back("Clip " + std::to_string(i) + " of the evening show");
	}
	void LockRead() override {}
	void UnlockRead() override {}
	void LockWrite() override {}
	void UnlockWrite() override {}
	int32_t RowCount() override { return int32_t(fTexts.size()); }
	int32_t ColCount() override { return fColumns; }
	void Select_DeselectAll() override {}
	void Select_Row(int32_t, bool) override {}
	bool Select_IsRow(int32_t) override { return false; }
	int32_t Cursor_Set(int32_t row, int32_t column) override
	{
		if (row < 0 || row >= RowCount() || column < 0 || column >= fColumns)
			return -1;
		fRow = row;
		fColumn = column;
		return 0;
	}
	int32_t Cursor_Get(int32_t* row, int32_t* column) override
	{
		*row = fRow;
		*column = fColumn;
		return 0;
	}
	int32_t Cursor_Next(uint32_t direction) override
	{
		return Do_CursorNext(direction, &fRow, &fColumn, RowCount(), fColumns);
	}
	const char* Cursor_GetString(uint32_t, const char*) override { return fTexts[size_t(fRow)].c_str(); }
	clPicture* Cursor_GetPictureBegin(uint32_t, clPicture*, void**) override { return fPicture; }

private:
	int fColumns;
	clPicture* fPicture;
	std::vector<std::string> fTexts;
	int32_t fRow = 0;
	int32_t fColumn = 0;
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

std::unique_ptr<clPicture> make_picture()
{
	auto picture = std::make_unique<clPicture>();
	picture->Create(160, 90, 0, nullptr);
	picture->DrawColor(zColor(0x30, 0x70, 0xc0, 0xff), zRect(0, 0, 159, 89), false);
	picture->DrawColor(zColor(0xf0, 0xc0, 0x20, 0xff), zRect(20, 20, 79, 59), false);
	return picture;
}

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
	BenchSource source(kFlowCells, 1, picture.get());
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
	BenchSource source(kListRows, kListColumns, nullptr);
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
