/*
 * Lays out a source's rows as equal cells that flow in rows or in columns, and draws, measures and
 * hit-tests them. Nearly everything starts from geometry_locked, which creates the painter if
 * needed and works out cell size, columns and rows for a view rectangle; index and position are
 * then converted by plain arithmetic. Public methods take the source's lock, and the methods named
 * _locked expect it to be held. Drawing walks the cells that can meet the clip, then fills the
 * places left over and adds the drop mark.
 */
#include "eGridFlow_pi.h"

#include <algorithm>
#include <cairo.h>
#include <climits>
#include <cstring>

#include "eGridLocks.h"
#include "eRukVocabulary.h"

namespace {

constexpr const char* kDefaultBackground = "eGridDrawBack_Plain";
constexpr const char* kDefaultCellPainter = "eGridDrawCell_Text";
constexpr uint32_t kNameDataID = 'name';

int32_t clamp32(int64_t value)
{
	return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

int64_t ceil_div(int64_t a, int64_t b)
{
	// Rounds up for a of 0 or more and b above 0: 7 cells in lines of 3 need (7 + 2) / 3 = 3
	// lines. Geometry guarantees at least one row and column.
	return (a + b - 1) / b;
}

}  // namespace

eGridFlow_pi::eGridFlow_pi(ePurse& purse, const zRecord& description)
	: eView(purse, description), fCell(eCopyChildByTag(description, kCellTag))
{
	SetInt32(kRukSelectionChanged, 0);
}

eGridFlow_pi::~eGridFlow_pi() = default;

// Creates the background and the painter at first use and returns null while there is no registry
// or no cell description. The painter is made once, so later changes to the description do not
// reach it.
eGridDrawCell* eGridFlow_pi::draw_cell()
{
	if (fRegistry == nullptr)
		return nullptr;
	if (fBackground == nullptr)
		fBackground = fRegistry->NewDrawBack(AsCString("background", kDefaultBackground), *this, Purse());
	if (fPainter == nullptr && fCell != nullptr) {
		fPainter = fRegistry->NewDrawCell(fCell->AsCString("draw_cell", kDefaultCellPainter), *fCell, Purse());
		// The painter gets a bare pointer while the view keeps ownership, so the background must
		// stay as long as the painter does. A null background is passed on too.
		if (fPainter != nullptr)
			fPainter->SetBackground(fBackground.get());
	}
	return fPainter.get();
}

// Needs the source locked by the caller and leaves its cursor at the first cell, so set the cursor
// after this call and not before. On failure out is not written.
int32_t eGridFlow_pi::geometry_locked(const zRect& viewRect, Geometry* out)
{
	eGridDrawCell* painter = draw_cell();
	if (painter == nullptr || fSource == nullptr)
		return -1;
	// Every cell is as large as the first; the sample picture sizes it
	// even when the source has no rows.
	fSource->Cursor_Set(0, 0);
	Geometry grid;
	if (int32_t err = painter->CellSize(fSource, &grid.width, &grid.height); err < 0)
		return err;
	// Later code divides by these sizes, so a cell without an area is an error.
	if (grid.width <= 0 || grid.height <= 0)
		return -1;
	const int64_t width = int64_t(viewRect.right) - viewRect.left + 1;
	const int64_t height = int64_t(viewRect.bottom) - viewRect.top + 1;
	// Only whole cells count, but at least one: a 320 pixel view with 100 pixel cells has 3
	// columns, and a 60 pixel view still has 1.
	grid.columns = clamp32(std::max<int64_t>(1, width / grid.width));
	grid.rows = clamp32(std::max<int64_t>(1, height / grid.height));
	grid.byRows = FlowsInRows();
	*out = grid;
	return 0;
}

// Directions come from descriptions and scripts: anything but 'lrtd'
// flows in columns.
bool eGridFlow_pi::FlowsInRows()
{
	// The direction may be stored as text or as a four-character code, so both are tried.
	const char* text = AsCString(kRukDirection, nullptr);
	if (text != nullptr && std::strcmp(text, "lrtd") == 0)
		return true;
	return AsUInt32(kRukDirection, eGridDataSource::kTopDownLeftRight) == eGridDataSource::kLeftRightTopDown;
}

zRect eGridFlow_pi::cell_rect(const Geometry& grid, const zRect& viewRect, int32_t index)
{
	// With 3 columns of 100 by 50 cells flowing in rows, index 4 is column 1, row 1, which gives
	// 100 to 199 and 50 to 99. The 64-bit values keep a high index from overflowing before the
	// clamp.
	const int64_t column = grid.byRows ? index % grid.columns : index / grid.rows;
	const int64_t row = grid.byRows ? index / grid.columns : index % grid.rows;
	const int64_t left = viewRect.left + column * grid.width;
	const int64_t top = viewRect.top + row * grid.height;
	return zRect(clamp32(left), clamp32(top), clamp32(left + grid.width - 1), clamp32(top + grid.height - 1));
}

int64_t eGridFlow_pi::last_cell_meeting(const Geometry& grid, const zRect& viewRect, const zRect& clip)
{
	if (grid.byRows) {
		const int64_t line = (int64_t(clip.bottom) - viewRect.top) / grid.height;
		return line < 0 ? -1 : (line + 1) * grid.columns - 1;
	}
	const int64_t column = (int64_t(clip.right) - viewRect.left) / grid.width;
	return column < 0 ? -1 : (column + 1) * grid.rows - 1;
}

int32_t eGridFlow_pi::cell_for_point(const Geometry& grid, const zPoint& point)
{
	// Division rounds toward zero, so without this test a point just left of or above the view
	// would hit the first cell.
	if (point.x < 0 || point.y < 0)
		return -1;
	const int64_t row = point.y / grid.height;
	const int64_t column = point.x / grid.width;
	// Reverses cell_rect for a view at 0, 0: x 150 and y 60 with 3 columns of 100 by 50 give 1 + 3
	// * 1 = 4. The result is not limited to existing rows; callers do that.
	const int64_t index = grid.byRows ? column + int64_t(grid.columns) * row : column * grid.rows + row;
	return clamp32(index);
}

int32_t eGridFlow_pi::GetCellRect(zRect* out, const zRect& viewRect, int32_t index)
{
	if (out == nullptr || fSource == nullptr || index < 0)
		return -1;
	eGridReadLock lock(fSource);
	Geometry grid;
	if (int32_t err = geometry_locked(viewRect, &grid); err < 0)
		return err;
	*out = cell_rect(grid, viewRect, index);
	return 0;
}

int32_t eGridFlow_pi::GetMediaRectForCell(zRect* out, const zRect& viewRect, int32_t index)
{
	zRect cell;
	if (int32_t err = GetCellRect(&cell, viewRect, index); err < 0)
		return err;
	// GetCellRect succeeds only once the painter exists, and it has called CellSize on it, which
	// is what the picture and text painter needs for its text height.
	return fPainter->GetMediaRect(cell, out);
}

int32_t eGridFlow_pi::CellForPoint(const zPoint& point, int32_t* index)
{
	if (index == nullptr)
		return -1;
	*index = -1;
	if (fSource == nullptr)
		return -1;
	eGridReadLock lock(fSource);
	Geometry grid;
	if (int32_t err = geometry_locked(zRect(0, 0, Width() - 1, Height() - 1), &grid); err < 0)
		return err;
	*index = cell_for_point(grid, point);
	return 0;
}

int32_t eGridFlow_pi::ObjectInfoByPoint(const zPoint& point, int32_t& info)
{
	int32_t index = -1;
	info = -1;
	if (int32_t err = CellForPoint(point, &index); err < 0)
		return err;
	// CellForPoint has released its lock by now, so the row count is read under a new one. A null
	// source has already failed there.
	eGridReadLock lock(fSource);
	if (index < 0 || index >= fSource->RowCount())
		return -1;
	info = index;
	return 0;
}

int32_t eGridFlow_pi::Drag_InsertInfoByPoint(const zPoint& point, int32_t& position)
{
	position = -1;
	if (fSource == nullptr)
		return -1;
	eGridWriteLock lock(fSource);
	Geometry grid;
	if (int32_t err = geometry_locked(zRect(0, 0, Width() - 1, Height() - 1), &grid); err < 0)
		return err;
	// Half a cell is added so the gap nearest the pointer wins: with 100 pixel cells, x 140
	// inserts before cell 1 and x 160 before cell 2.
	const int32_t index = cell_for_point(grid, zPoint(point.x + grid.width / 2, point.y));
	if (index < 0)
		return -1;
	// A point past the last cell means the end, so the position can equal the row count.
	position = std::min(index, fSource->RowCount());
	return 0;
}

// Enlarges viewRect along the grow direction if the cells need more room; it never shrinks it. The
// other side is fixed by the current rectangle: 7 cells in 3 columns need 3 lines, or 150 pixels
// at 50 each.
int32_t eGridFlow_pi::NeedsToGrow(zRect* viewRect)
{
	if (viewRect == nullptr || fSource == nullptr)
		return -1;
	eGridReadLock lock(fSource);
	Geometry grid;
	if (int32_t err = geometry_locked(*viewRect, &grid); err < 0)
		return err;
	const int64_t cells = std::max(0, fSource->RowCount());
	const char grow = AsCString(kRukGrow, "v")[0];
	if (grow == 'h') {
		const int64_t needed = ceil_div(cells, grid.rows) * grid.width;
		if (int64_t(viewRect->right) - viewRect->left + 1 < needed)
			viewRect->right = clamp32(viewRect->left + needed);
	} else if (grow == 'v') {
		const int64_t needed = ceil_div(cells, grid.columns) * grid.height;
		if (int64_t(viewRect->bottom) - viewRect->top + 1 < needed)
			viewRect->bottom = clamp32(viewRect->top + needed);
	}
	return 0;
}

int32_t eGridFlow_pi::DrawWithClip(const eGridDrawData& data, const zRect& viewRect, const zRect& clip)
{
	if (data.context == nullptr || fSource == nullptr)
		return -1;
	eGridReadLock lock(fSource);
	Geometry grid;
	if (int32_t err = geometry_locked(viewRect, &grid); err < 0)
		return err;

	// The fills below cover whole bands: only the clip may change.
	cairo_t* context = data.context;
	cairo_save(context);
	cairo_rectangle(context, clip.left, clip.top, double(clip.right) - clip.left + 1,
		double(clip.bottom) - clip.top + 1);
	cairo_clip(context);

	zRect drawn;
	bool anyDrawn = false;
	// The walk ends at the last cell that can meet the clip: the cells
	// after it lie below (or right of) the clip, and a source may have
	// thousands.
	const int32_t count = fSource->RowCount();
	const int64_t last = last_cell_meeting(grid, viewRect, clip);
	int32_t next = 0;
	// Stops at the row count, past the clip, or when the source refuses the cursor; next is then
	// the first cell not walked, which the empty-place filling below depends on.
	for (; next < count && next <= last && fSource->Cursor_Set(next, 0) == 0; next++) {
		const zRect cell = cell_rect(grid, viewRect, next);
		if (!cell.Valid() || !cell.Intersects(clip))
			continue;
		// The result is not checked, so one cell that fails to draw does not stop the others.
		fPainter->Draw(data, fSource, cell);
		if (anyDrawn)
			drawn.Union(cell);
		else
			drawn = cell;
		anyDrawn = true;
	}
	if (anyDrawn && drawn.Valid()) {
		// Cells left unwalked are not empty places.
		draw_empty_places(data, grid, viewRect, clip, drawn, next < count && next > last ? INT32_MAX : next);
	} else {
		// No cell met the clip, as with an empty source, so the whole view gets the unselected
		// background.
		eGridDrawBack_Auto background(fBackground.get(), data, false, 0, true);
		background.Draw(viewRect);
	}
	// Comes after the cells and fills so that it lies on top, and before the restore so that the
	// clip still holds.
	draw_drop_mark_locked(data, grid, viewRect);
	cairo_restore(context);
	return 0;
}

void eGridFlow_pi::draw_empty_places(const eGridDrawData& data, const Geometry& grid,
	const zRect& viewRect, const zRect& clip, const zRect& drawn, int32_t next)
{
	eGridDrawBack_Auto background(fBackground.get(), data, false, 0, true);
	// The places after the last cell lie in its row or column, so fewer
	// than a row's or a column's worth are left to fill.
	const int64_t last = int64_t(next) + std::max(grid.columns, grid.rows);
	// With 7 cells in 3 columns, places 7 and 8 lie inside the drawn area and are filled, and
	// place 9 below it ends the loop. A next of INT32_MAX skips the loop, and the 64-bit counter
	// keeps the sum from overflowing.
	for (int64_t i = next; i < last && i < INT32_MAX; i++) {
		const zRect cell = cell_rect(grid, viewRect, int32_t(i));
		if (!cell.Intersects(drawn))
			break;
		background.Draw(cell);
	}
	// Four strips around the drawn area: above, left, right and below. They do not overlap, and a
	// side without room gives an invalid rectangle that is skipped.
	const zRect bands[] = {
		zRect(viewRect.left, viewRect.top, viewRect.right, drawn.top - 1),
		zRect(viewRect.left, drawn.top, drawn.left - 1, drawn.bottom),
		zRect(drawn.right + 1, drawn.top, viewRect.right, drawn.bottom),
		zRect(viewRect.left, drawn.bottom + 1, viewRect.right, viewRect.bottom),
	};
	for (const zRect& band : bands)
		if (band.Valid() && band.Intersects(clip))
			background.Draw(band);
}

void eGridFlow_pi::draw_drop_mark_locked(const eGridDrawData& data, const Geometry& grid,
	const zRect& viewRect)
{
	if (!fSource->CanReorder() || !fSource->Drag_IsOver())
		return;
	zPoint point;
	uint32_t modifiers = 0;
	fSource->Drag_GetPoint(&point, &modifiers);
	// The same half-cell shift as in Drag_InsertInfoByPoint, so the mark appears where the drop
	// would insert.
	int32_t index = cell_for_point(grid, zPoint(point.x + grid.width / 2, point.y));
	if (index < 0)
		return;
	int32_t mode = kDropBefore;
	const int32_t count = fSource->RowCount();
	if (index >= count) {
		// Past the end the mark goes behind the last cell. In an empty source this makes the index
		// -1, and no mark is drawn.
		index = count - 1;
		mode = kDropAfter;
	}
	if (index >= 0)
		DrawDropMark(data, cell_rect(grid, viewRect, index), mode);
}

void eGridFlow_pi::variable_changing(zVarID id, bool before, bool changed)
{
	eView::variable_changing(id, before, changed);
	// Acts only once a value has really changed, since the new one is read back from the view's
	// own variables.
	if (before || !changed || fSource == nullptr)
		return;
	if (id != kRukSelectByName && id != kRukSelected)
		return;
	{
		// The inner block releases the write lock before DataSource_DimensionChanged is called
		// below.
		eGridWriteLock lock(fSource);
		select_locked(id);
	}
	if (id == kRukSelected)
		DataSource_DimensionChanged();
}

// Needs the write lock, as it changes the selection and may move the cursor. The old selection is
// always dropped first, so a name that is not found leaves nothing selected.
void eGridFlow_pi::select_locked(zVarID id)
{
	fSource->Select_DeselectAll();
	if (id == kRukSelected) {
		fSource->Select_Row(AsInt32(kRukSelected, -1), true);
		return;
	}
	int32_t row = -1;
	int32_t column = -1;
	// The name matches as a part of a cell's text, and only the first matching row is selected.
	if (fSource->FindCellByString(kNameDataID, AsCString(kRukSelectByName, ""), &row, &column))
		fSource->Select_Row(row, true);
}
