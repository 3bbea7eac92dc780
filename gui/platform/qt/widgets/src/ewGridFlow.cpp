/*
 * Shows a data source's cells in a scrolled area, flowing in rows or in columns. The base view
 * supplies the cell geometry and the grid host the native area. ContentSize stores the measured
 * content in fContent, and painting, hit testing, drop positions and key steps all work from that
 * rectangle, so they depend on an up-to-date measurement. New sources and changed dimensions
 * therefore post a reload.
 */
#include "ewGridFlow.h"

#include <QKeyEvent>
#include <algorithm>
#include <cairo.h>
#include <cstring>

#include "eGridDataSource.h"
#include "ePurse.h"
#include "eRukVocabulary.h"

ewGridFlow::ewGridFlow(ePurse& purse, const zRecord& description)
	: eGridFlow_pi(purse, description), ewGridHost(static_cast<eView&>(*this))
{
}

ewGridFlow::~ewGridFlow()
{
	// Done in the body, while fContent and the other members still exist for the area to use.
	DestroyArea();
}

eView* ewGridFlow::Make(ePurse& purse, const char*, const zRecord& description)
{
	return new ewGridFlow(purse, description);
}

int32_t ewGridFlow::QueryInterface(const char* name, void** out)
{
	if (name == nullptr || out == nullptr || std::strcmp(name, "ewGridFlow_XI") != 0)
		return eGridFlow_pi::QueryInterface(name, out);
	AddRef();
	*out = static_cast<ewGridFlow_XI*>(this);
	return 0;
}

int32_t ewGridFlow::SetDataSource(ePurse& purse, eGridDataSource* source)
{
	// The painters are set up before the source, whose setter posts the reload.
	Initialize(purse.drawCells);
	SetDataSource(source);
	return 0;
}

void ewGridFlow::SetDataSource(eGridDataSource* source)
{
	// The base view and the grid host are both given the source, so they must be changed together.
	eGridFlow_pi::SetDataSource(source);
	SetGridSource(source);
	PostReload();
}

int32_t ewGridFlow::Reload()
{
	PostReload();
	return 0;
}

void ewGridFlow::DataSource_DimensionChanged()
{
	PostReload();
}

int32_t ewGridFlow::RedrawCell(int32_t row, int32_t)
{
	OnAreaThread([this, row] {
		GUI_LockRead();
		// Without a source or with a negative row the rectangle is empty: edges are inclusive, so
		// right -1 with left 0 is a width of 0.
		const zRect cell = GridSource() != nullptr && row >= 0 ? RowRect(row) : zRect(0, 0, -1, -1);
		GUI_UnlockRead();
		UpdateContent(cell);
	});
	return 0;
}

int32_t ewGridFlow::CellAtPoint(const zPoint& point, int32_t* index, zRect* rect)
{
	ewGridArea* area = Area();
	if (area == nullptr || GridSource() == nullptr)
		return -1;
	// The point is relative to the frame while cells are laid out in content coordinates. With an
	// offset of (0, 100), point (10, 20) tests content (10, 120), and a cell whose top is 90 is
	// returned with top -10.
	const QPoint offset = area->Offset();
	int32_t row = -1;
	int32_t part = 0;
	GUI_LockRead();
	const int32_t err = HitTest(QPoint(point.x, point.y) + offset, &row, &part);
	zRect cell = err == 0 ? RowRect(row) : zRect(0, 0, -1, -1);
	GUI_UnlockRead();
	if (err != 0)
		return -1;
	cell.Set(cell.left - offset.x(), cell.top - offset.y(), cell.right - offset.x(), cell.bottom - offset.y());
	if (index != nullptr)
		*index = row;
	if (rect != nullptr)
		*rect = cell;
	return 0;
}

int32_t ewGridFlow::ObjectInfoByPoint(const zPoint& point, int32_t& info)
{
	info = -1;
	return CellAtPoint(point, &info, nullptr);
}

void ewGridFlow::variable_changing(zVarID id, bool before, bool changed)
{
	eGridFlow_pi::variable_changing(id, before, changed);
	// Acts only after a write that really changed the value, and only once there is a source to
	// select in.
	if (before || !changed || GridSource() == nullptr)
		return;
	// A new `selected` repaints through DataSource_DimensionChanged.
	if (id == kRukSelected || id == kRukSelectByName)
		SelectionChanged();
	if (id == kRukSelectByName)
		PostReload();
}

void ewGridFlow::AttachToWindow()
{
	MakeArea();
	set_bar_policies();
	// The area is new at each attach, so it is given the view's present visibility and ghosting
	// here.
	SetAreaVisible(IsVisible(true));
	SetAreaGhosted(IsGhosted(true));
	eGridFlow_pi::AttachToWindow();
}

void ewGridFlow::set_bar_policies()
{
	ewGridArea* area = Area();
	if (area == nullptr)
		return;
	// The content's size follows the visible area's on the other axis: a
	// bar that came and went would change it again.
	const bool across = AsCString(kRukGrow, "v")[0] == 'h';
	area->setHorizontalScrollBarPolicy(across ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
	area->setVerticalScrollBarPolicy(across ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
}

void ewGridFlow::DetachFromWindow()
{
	DestroyArea();
	eGridFlow_pi::DetachFromWindow();
}

void ewGridFlow::SetFrame(const zRect& frame)
{
	eGridFlow_pi::SetFrame(frame);
	SetAreaFrame(Frame());
}

void ewGridFlow::VisibilityChanged()
{
	eGridFlow_pi::VisibilityChanged();
	SetAreaVisible(IsVisible(true));
}

void ewGridFlow::GhostedChanged()
{
	eGridFlow_pi::GhostedChanged();
	SetAreaGhosted(IsGhosted(true));
}

QSize ewGridFlow::ContentSize()
{
	const QSize visible = Area()->viewport()->size();
	// Edges are inclusive: a viewport 300 wide gives right 299. One of width 0 counts as 1, so the
	// content is never empty before it grows.
	zRect content(0, 0, std::max(1, visible.width()) - 1, std::max(1, visible.height()) - 1);
	NeedsToGrow(&content);
	// Kept for the geometry calls, which must use the same rectangle as the size reported to the
	// area.
	fContent = content;
	return QSize(content.right + 1, content.bottom + 1);
}

void ewGridFlow::PaintContent(const eGridDrawData& data, const zRect& exposed)
{
	DrawWithClip(data, fContent, exposed);
}

void ewGridFlow::DrawDropMark(const eGridDrawData& data, const zRect& cell, int32_t mode)
{
	cairo_t* context = data.context;
	// After the cell, the mark lies inside its right edge: for a cell from 0 to 99 and a mark 2
	// wide, x is 98. Otherwise it starts at the left edge.
	const double x = mode == kDropAfter ? cell.right + 1 - kDropMarkWidth : cell.left;
	cairo_save(context);
	cairo_rectangle(context, x, cell.top, kDropMarkWidth, double(cell.bottom) - cell.top + 1);
	cairo_set_source_rgb(context, data.highlight.red / 255.0, data.highlight.green / 255.0,
		data.highlight.blue / 255.0);
	cairo_fill(context);
	cairo_restore(context);
}

// Derives the grid from the first cell's rectangle, taking every cell to be that size. A source
// must be set. Returns -1 when there is no first cell rectangle to measure.
int32_t ewGridFlow::grid(Grid* out, zRect* first)
{
	if (GetCellRect(first, fContent, 0) != 0)
		return -1;
	const int32_t width = first->right - first->left + 1;
	const int32_t height = first->bottom - first->top + 1;
	Grid g;
	// Only whole cells count: 400 of width with cells of 120 gives 3 columns. The minimum of 1
	// keeps later divisions by columns and rows valid.
	g.columns = std::max(1, (fContent.right - fContent.left + 1) / width);
	g.rows = std::max(1, (fContent.bottom - fContent.top + 1) / height);
	g.byRows = FlowsInRows();
	eGridDataSource* source = GridSource();
	source->LockRead();
	g.count = std::max(0, source->RowCount());
	source->UnlockRead();
	*out = g;
	return 0;
}

// The place of a content point in the grid, whether or not a cell is
// there; -1 outside the grid's columns and lines.
int64_t ewGridFlow::index_at(const Grid& g, const zRect& first, int64_t x, int64_t y) const
{
	// Tested before dividing, because integer division rounds toward zero: -5 / 100 is 0 and would
	// pass for the first column.
	if (x < fContent.left || y < fContent.top)
		return -1;
	const int64_t column = (x - fContent.left) / (first.right - first.left + 1);
	const int64_t line = (y - fContent.top) / (first.bottom - first.top + 1);
	if (column >= g.columns || line >= g.rows)
		return -1;
	return g.byRows ? column + line * g.columns : column * g.rows + line;
}

int32_t ewGridFlow::HitTest(const QPoint& content, int32_t* row, int32_t* part)
{
	Grid g;
	zRect first;
	if (grid(&g, &first) != 0)
		return -1;
	const int64_t index = index_at(g, first, content.x(), content.y());
	// The framework's point lookup leaves the index unchecked.
	if (index < 0 || index >= g.count)
		return -1;
	zRect media;
	*row = int32_t(index);
	*part = GetMediaRectForCell(&media, fContent, *row) == 0 && media.Contains(zPoint(content.x(), content.y()))
		? kPartPicture
		: kPartCell;
	return 0;
}

int32_t ewGridFlow::Drag_InsertInfoByPoint(const zPoint& point, int32_t& position)
{
	position = -1;
	Grid g;
	zRect first;
	if (GridSource() == nullptr || grid(&g, &first) != 0)
		return -1;
	// A drop goes before the cell whose middle lies right of the point.
	const int64_t index = index_at(g, first, int64_t(point.x) + (first.right - first.left + 1) / 2, point.y);
	if (index < 0)
		return -1;
	// An empty place after the last cell gives the count itself, meaning a drop at the end.
	position = int32_t(std::min<int64_t>(index, g.count));
	return 0;
}

zRect ewGridFlow::RowRect(int32_t row)
{
	zRect cell(0, 0, -1, -1);
	GetCellRect(&cell, fContent, row);
	return cell;
}

int32_t ewGridFlow::StepFrom(int32_t row, int key)
{
	Grid g;
	zRect first;
	if (grid(&g, &first) != 0)
		return -1;
	// The reverse of index_at: splits the index into line and column by the direction of flow.
	int32_t line = g.byRows ? row / g.columns : row % g.rows;
	int32_t column = g.byRows ? row % g.columns : row / g.rows;
	// Right steps along the lines, Down down the columns; Left and Up are
	// the same steps over the mirrored grid.
	const bool back = key == Qt::Key_Left || key == Qt::Key_Up;
	const uint32_t order = key == Qt::Key_Left || key == Qt::Key_Right ? eGridDataSource::kLeftRightTopDown
																		 : eGridDataSource::kTopDownLeftRight;
	if (back) {
		// In a grid of 4 columns, column 2 mirrors to 1; if the step then gives 2, mirroring back
		// gives column 1, one to the left.
		line = g.rows - 1 - line;
		column = g.columns - 1 - column;
	}
	if (eGridDataSource::Do_CursorNext(order, &line, &column, g.rows, g.columns) != 0)
		return -1;
	if (back) {
		line = g.rows - 1 - line;
		column = g.columns - 1 - column;
	}
	const int64_t index = g.byRows ? column + int64_t(line) * g.columns : int64_t(column) * g.rows + line;
	return index < g.count ? int32_t(index) : -1;
}
