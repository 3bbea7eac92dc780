#pragma once
#include <cstdint>
#include <memory>

#include "eGridDrawCell.h"
#include "eView.h"

class eGridDataSource;

// The platform-independent half of a flow grid: equal cells flowing in
// rows ('lrtd': left to right, then down) or columns ('tdlr', the
// default, also taken for any other direction) over the view's frame;
// a description may write the direction as its four letters' text,
// drawn by the painter the "cell" child of the description names, with
// the background the view's "background" names. The native half derives
// from it and draws the drop mark. Writing `select_by_name` or `selected`
// changes the selection. Main thread; the source through its locks.
class eGridFlow_pi : public eView {
public:
	static constexpr const char* kCellTag = "cell";
	static constexpr int32_t kDropBefore = 1;
	static constexpr int32_t kDropAfter = 2;

	eGridFlow_pi(ePurse& purse, const zRecord& description);
	~eGridFlow_pi() override;

	void Initialize(const eGridDrawCellManager* registry) { fRegistry = registry; }  // borrowed
	virtual void SetDataSource(eGridDataSource* source) { fSource = source; }      // borrowed
	virtual void DataSource_DimensionChanged() {}
	// The mark of a drop before (mode 1) or after (2) the cell.
	virtual void DrawDropMark(const eGridDrawData& data, const zRect& cell, int32_t mode) = 0;

	// Made on first use; null without registry, cell description or a
	// known painter name.
	eGridDrawCell* draw_cell();
	// Whether the cells flow in rows: the direction 'lrtd', as a code or
	// as the text "lrtd".
	bool FlowsInRows();

	// Each answers 0, or -1 without painter, source or cell size.
	// Grows the rectangle to hold every cell, down ("v", the default) or
	// right ("h") as `grow` says.
	int32_t NeedsToGrow(zRect* viewRect);
	// The cell under a point relative to the frame's origin; the index
	// is not checked against the cell count (-1 left of or above the
	// cells).
	int32_t CellForPoint(const zPoint& point, int32_t* index);
	// A cell that exists, else -1.
	int32_t ObjectInfoByPoint(const zPoint& point, int32_t& info) override;
	// The cell a drop would go before: at most the cell count.
	int32_t Drag_InsertInfoByPoint(const zPoint& point, int32_t& position) override;
	int32_t GetCellRect(zRect* out, const zRect& viewRect, int32_t index);
	int32_t GetMediaRectForCell(zRect* out, const zRect& viewRect, int32_t index);
	// Draws the cells meeting the clip, fills the places and bands no
	// cell covers with the background, and marks a drop position.
	int32_t DrawWithClip(const eGridDrawData& data, const zRect& viewRect, const zRect& clip);

protected:
	void variable_changing(zVarID id, bool before, bool changed) override;

private:
	struct Geometry {
		int32_t width = 0;   // of a cell
		int32_t height = 0;
		int32_t columns = 1;
		int32_t rows = 1;
		bool byRows = false;  // 'lrtd'
	};
	// The painter's cell size at cursor (0, 0) and the grid the rectangle
	// holds; the source read-locked by the caller.
	int32_t geometry_locked(const zRect& viewRect, Geometry* out);
	static zRect cell_rect(const Geometry& grid, const zRect& viewRect, int32_t index);
	static int32_t cell_for_point(const Geometry& grid, const zPoint& point);
	// The highest index whose cell may meet the clip; -1 when none can.
	static int64_t last_cell_meeting(const Geometry& grid, const zRect& viewRect, const zRect& clip);
	void draw_empty_places(const eGridDrawData& data, const Geometry& grid, const zRect& viewRect,
		const zRect& clip, const zRect& drawn, int32_t next);
	void draw_drop_mark_locked(const eGridDrawData& data, const Geometry& grid,
		const zRect& viewRect);
	void select_locked(zVarID id);

	eGridDataSource* fSource = nullptr;  // borrowed
	std::unique_ptr<zRecord> fCell;      // null without a cell description
	const eGridDrawCellManager* fRegistry = nullptr;
	std::unique_ptr<eGridDrawCell> fPainter;
	std::unique_ptr<eGridDrawBack> fBackground;
};
