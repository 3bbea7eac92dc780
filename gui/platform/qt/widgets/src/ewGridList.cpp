/*
 * Draws a list of equally high rows in columns under a Qt header, with check box columns painted
 * and toggled here. It joins the list logic of eGridList_pi to the scrolling, painting and input
 * of ewGridHost, which calls back for sizes, hits, steps and content. Changes of source or columns
 * go through PostReload, which reaches Reloaded on the area's thread and rebuilds the header.
 * Rectangles include their last pixel, and the header exists only while the list is attached to a
 * window.
 */
#include "ewGridList.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <algorithm>
#include <cairo.h>
#include <cstring>

#include "eGridDataSource.h"
#include "ePatois.h"
#include "ePurse.h"
#include "zRecord.h"

namespace {

QString localised(const char* key)
{
	// An empty key, a missing dictionary or a failed lookup all fall back to the key itself, so a
	// column title is never lost.
	const char* text = key[0] != '\0' && ePatois::Default() != nullptr ? ePatois::Default()->Lookup(key) : key;
	return QString::fromUtf8(text != nullptr ? text : key);
}

// Moves a row index one step up or down a single column of rows.
int32_t step_rows(int32_t row, int32_t rows, bool down)
{
	// An upward step is a downward step in mirrored rows: with 10 rows, row 3 becomes 6, steps to
	// 7 and maps back to 2. Where there is no next row the result is -1.
	int32_t r = down ? row : rows - 1 - row;
	int32_t column = 0;
	if (eGridDataSource::Do_CursorNext(eGridDataSource::kTopDownLeftRight, &r, &column, rows, 1) != 0)
		return -1;
	return down ? r : rows - 1 - r;
}

}  // namespace

ewGridList::ewGridList(ePurse& purse, const zRecord& description)
	: eGridList_pi(purse, description), ewGridHost(static_cast<eView&>(*this))
{
}

ewGridList::~ewGridList()
{
	// Done here while this object is still whole: by the time the base destructor runs, the
	// overrides the area calls, such as Resized and Scrolled, are gone.
	DestroyArea();
}

eView* ewGridList::Make(ePurse& purse, const char*, const zRecord& description)
{
	return new ewGridList(purse, description);
}

int32_t ewGridList::QueryInterface(const char* name, void** out)
{
	if (name == nullptr || out == nullptr || std::strcmp(name, "ewGridList_XI") != 0)
		return eGridList_pi::QueryInterface(name, out);
	// The caller gets a reference of its own. The cast matters because the class has several
	// bases, and the caller will read the void pointer as exactly this one.
	AddRef();
	*out = static_cast<ewGridList_XI*>(this);
	return 0;
}

int32_t ewGridList::SetDataSource(ePurse& purse, eGridDataSource* source)
{
	// The draw cells come before the source, because setting the source can run Reloaded, and with
	// it drawcell_load, at once.
	Initialize(purse.drawCells);
	SetDataSource(source);
	return 0;
}

void ewGridList::SetDataSource(eGridDataSource* source)
{
	// The list logic and the host each keep the source, so both must be told before the reload
	// uses it.
	eGridList_pi::SetDataSource(source);
	SetGridSource(source);
	PostReload();
}

int32_t ewGridList::Reload()
{
	PostReload();
	return 0;
}

void ewGridList::Reloaded()
{
	drawcell_load(nullptr);
	update_header();
}

void ewGridList::native_columns_changed(const zRecord&)
{
	PostReload();
}

void ewGridList::native_set_row_height(int32_t height)
{
	// Never below 1, because HitTest and PaintContent divide by the row height.
	fRowHeight = std::max(1, height);
}

void ewGridList::AttachToWindow()
{
	MakeArea();
	// MakeArea may have made nothing, and a header from an earlier call is kept.
	if (ewGridArea* area = Area(); area != nullptr && fHeader == nullptr) {
		fHeader = new QHeaderView(Qt::Horizontal, area);
		// The model is the header's child and is deleted with it.
		fHeader->setModel(new QStandardItemModel(fHeader));
		fHeader->setSectionResizeMode(QHeaderView::Fixed);
		fHeader->setStretchLastSection(false);
		update_header();
		// Visibility and ghosting may have been set before there was an area, so the current state
		// is applied now.
		SetAreaVisible(IsVisible(true));
		SetAreaGhosted(IsGhosted(true));
	}
	eGridList_pi::AttachToWindow();
}

void ewGridList::DetachFromWindow()
{
	// Dropped first: the header is a child of the area and is deleted along with it.
	fHeader = nullptr;
	DestroyArea();
	eGridList_pi::DetachFromWindow();
}

void ewGridList::SetFrame(const zRect& frame)
{
	eGridList_pi::SetFrame(frame);
	SetAreaFrame(Frame());
}

void ewGridList::VisibilityChanged()
{
	eGridList_pi::VisibilityChanged();
	SetAreaVisible(IsVisible(true));
}

void ewGridList::GhostedChanged()
{
	eGridList_pi::GhostedChanged();
	SetAreaGhosted(IsGhosted(true));
}

void ewGridList::update_header()
{
	if (fHeader == nullptr)
		return;
	auto* model = static_cast<QStandardItemModel*>(fHeader->model());
	const int32_t columns = ColumnCount();
	model->setColumnCount(columns);
	for (int32_t i = 0; i < columns; i++) {
		const char* title = eGridColumnRecord::GetColumnTitle(*column_record(i), "");
		model->setHorizontalHeaderItem(i, new QStandardItem(localised(title)));
		fHeader->resizeSection(i, column_width(i));
	}
	const int height = columns > 0 ? fHeader->sizeHint().height() : 0;
	// The margin makes room above the viewport, and Resized then fits the header into it. Without
	// columns the margin is 0 and the header is hidden.
	Area()->SetTopMargin(height);
	fHeader->setVisible(columns > 0);
	Resized();
}

void ewGridList::Resized()
{
	ewGridHost::Resized();
	ewGridArea* area = Area();
	if (fHeader == nullptr || area == nullptr)
		return;
	const QRect viewport = area->viewport()->geometry();
	// The header fills the strip above the viewport: a viewport starting at y 24 gives a header 24
	// high.
	fHeader->setGeometry(viewport.left(), 0, viewport.width(), viewport.top());
	Scrolled();
}

void ewGridList::Scrolled()
{
	// The header is not part of the scrolled content, so it is shifted by hand to stay over its
	// columns.
	if (fHeader != nullptr && Area() != nullptr)
		fHeader->setOffset(Area()->horizontalScrollBar()->value());
}

int32_t ewGridList::column_width(int32_t column) const
{
	const zRecord* record = column_record(column);
	// A missing record or a negative width counts as 0, which keeps the sums of column widths from
	// shrinking.
	return record != nullptr ? std::max(0, eGridColumnRecord::GetColumnWidth(*record, kDefaultColumnWidth)) : 0;
}

int32_t ewGridList::columns_width() const
{
	// Summed in 64 bits and capped, so very wide columns cannot overflow the result.
	int64_t width = 0;
	for (int32_t i = 0; i < ColumnCount(); i++)
		width += column_width(i);
	return int32_t(std::min<int64_t>(width, INT32_MAX));
}

int32_t ewGridList::row_count()
{
	// Needs a source, and takes its read lock itself.
	eGridDataSource* source = GridSource();
	source->LockRead();
	const int32_t rows = std::max(0, source->RowCount());
	source->UnlockRead();
	return rows;
}

QSize ewGridList::ContentSize()
{
	// 200 million rows of 20 pixels would be 4 billion, beyond 32 bits, so the height is capped at
	// INT32_MAX.
	const int64_t height = int64_t(row_count()) * fRowHeight;
	return QSize(columns_width(), int(std::min<int64_t>(height, INT32_MAX)));
}

zRect ewGridList::RowRect(int32_t row)
{
	const int64_t top = int64_t(row) * fRowHeight;
	// With rows 20 high, row 3 covers 60 to 79. Without columns the rectangle is still one pixel
	// wide.
	return zRect(0, int32_t(top), std::max(1, columns_width()) - 1, int32_t(top + fRowHeight - 1));
}

void ewGridList::fill_row(const eGridDrawData& data, const zRect& rect, bool selected, int32_t row)
{
	if (!rect.Valid())
		return;
	eGridDrawBack_Auto background(GetDrawBack(), data, selected, row % 2, data.windowActive);
	background.Draw(rect);
}

// Paints the rows touching the exposed part and carries the stripes on below the last row and
// right of the last column.
void ewGridList::PaintContent(const eGridDrawData& data, const zRect& exposed)
{
	eGridDataSource* source = GridSource();
	const int32_t width = columns_width();
	int32_t rows = row_count();
	// With rows 20 high, an exposed part from 45 to 95 paints rows 2 to 4, as row 5 starts at 100.
	// The 64-bit index keeps the products from overflowing.
	for (int64_t row = std::max(0, exposed.top / fRowHeight); row * fRowHeight <= exposed.bottom; row++) {
		const zRect rowRect(0, int32_t(row * fRowHeight), std::max(width, exposed.right + 1) - 1,
			int32_t(row * fRowHeight + fRowHeight - 1));
		bool exists = false;
		bool selected = false;
		if (row < rows) {
			source->LockRead();
			exists = source->Cursor_Set(int32_t(row), 0) == 0;
			selected = exists && source->Select_IsRow(int32_t(row));
			source->UnlockRead();
		}
		if (!exists) {
			// The cells end at the first row the cursor cannot reach.
			rows = int32_t(std::min<int64_t>(rows, row));
			// With rows lowered to this index, the rows that follow skip the source and are filled
			// as plain unselected stripes.
			fill_row(data, zRect(exposed.left, rowRect.top, exposed.right, rowRect.bottom), false, int32_t(row));
			continue;
		}
		DrawRow(data, int32_t(row), zRect(0, rowRect.top, width - 1, rowRect.bottom));
		draw_check_boxes(data, int32_t(row), rowRect, selected);
		// Fills what lies right of the columns: columns 300 wide with 499 exposed leave 300 to
		// 499. When the columns reach further, the rectangle is invalid and fill_row skips it.
		fill_row(data, zRect(width, rowRect.top, rowRect.right, rowRect.bottom), selected, int32_t(row));
	}
}

void ewGridList::draw_check_boxes(const eGridDrawData& data, int32_t row, const zRect& rowRect, bool selected)
{
	int32_t left = 0;
	for (int32_t column = 0; column < ColumnCount(); column++) {
		const int32_t width = column_width(column);
		const zRect cell(left, rowRect.top, left + width - 1, rowRect.bottom);
		left += width;
		if (column_type(column) != eGridColumnRecord::kCheckbox || !cell.Valid())
			continue;
		// Covers whatever DrawRow put in the cell, so the box stands on a clean row background.
		fill_row(data, cell, selected, row);
		const bool checked = get_checkbox_column(row, column);
		cairo_t* context = data.context;
		// The half pixel puts the one-pixel outline on pixel centres, where cairo draws it sharp.
		const double x = cell.left + (width - kCheckBoxSide) / 2 + 0.5;
		const double y = cell.top + (fRowHeight - kCheckBoxSide) / 2 + 0.5;
		cairo_save(context);
		cairo_rectangle(context, x, y, kCheckBoxSide - 1, kCheckBoxSide - 1);
		cairo_set_source_rgb(context, 1, 1, 1);
		// Keeps the path, so the same rectangle can be stroked as the outline.
		cairo_fill_preserve(context);
		cairo_set_source_rgb(context, 0.35, 0.35, 0.35);
		cairo_set_line_width(context, 1);
		cairo_stroke(context);
		if (checked) {
			cairo_move_to(context, x + 2.5, y + kCheckBoxSide / 2.0);
			cairo_line_to(context, x + kCheckBoxSide / 2.5, y + kCheckBoxSide - 3.5);
			cairo_line_to(context, x + kCheckBoxSide - 3, y + 2.5);
			cairo_set_source_rgb(context, 0, 0, 0);
			cairo_set_line_width(context, 2);
			cairo_stroke(context);
		}
		cairo_restore(context);
	}
}

// Returns 0 when the point is on a row, even right of the columns. With rows 20 high and columns
// 100 and 50 wide, (120, 45) is row 2, part 1, while x 160 gives part -1.
int32_t ewGridList::HitTest(const QPoint& content, int32_t* row, int32_t* part)
{
	if (content.y() < 0 || content.x() < 0)
		return -1;
	const int32_t index = content.y() / fRowHeight;
	if (index >= row_count())
		return -1;
	*row = index;
	*part = -1;  // right of the columns
	int64_t left = 0;
	for (int32_t column = 0; column < ColumnCount(); column++) {
		// Adding the width before comparing means a column of width 0 can never be hit.
		left += column_width(column);
		if (content.x() < left) {
			*part = column;
			break;
		}
	}
	return 0;
}

// Returning true tells Press that the click is used up, so toggling a check box does not change
// the selection.
bool ewGridList::PartClicked(int32_t row, int32_t part)
{
	if (part < 0 || column_type(part) != eGridColumnRecord::kCheckbox)
		return false;
	set_checkbox_column(row, part, !get_checkbox_column(row, part));
	UpdateContent(RowRect(row));
	return true;
}

int32_t ewGridList::StepFrom(int32_t row, int key)
{
	// Left and Right lead nowhere in a list; -1 leaves the selection as it is.
	if (key != Qt::Key_Up && key != Qt::Key_Down)
		return -1;
	return step_rows(row, row_count(), key == Qt::Key_Down);
}
