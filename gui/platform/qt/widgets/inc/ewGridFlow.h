#pragma once
#include "eGridFlow_pi.h"
#include "ewGridHost.h"
#include "ewGridInterfaces.h"

// "eGridFlow": the native half of the flow grid, a scrolled area over
// the cells the framework half lays out. The content is as wide and high
// as the visible area, grown as `grow` says ("v" down, "h" right) to hold
// every cell; the scroll bar of that axis is always there. Clicks write
// 'pclk' ('icon' on the cell's picture, 'cell' elsewhere), 'cclk' and
// 'dclk' with the cell's index; the arrow keys move through the cells in
// either order. Answers "ewGridFlow_XI".
class ewGridFlow : public eGridFlow_pi, public ewGridHost, public ewGridFlow_XI {
public:
	static constexpr int32_t kPartPicture = 'icon';
	static constexpr int32_t kPartCell = 'cell';
	static constexpr int32_t kDropMarkWidth = 3;

	ewGridFlow(ePurse& purse, const zRecord& description);
	~ewGridFlow() override;
	static eView* Make(ePurse& purse, const char* kind, const zRecord& description);

	int32_t QueryInterface(const char* name, void** out) override;
	int32_t AddRef() override { return ++fRefs; }
	int32_t Release() override { return --fRefs; }
	int32_t SetDataSource(ePurse& purse, eGridDataSource* source) override;
	void SetDataSource(eGridDataSource* source) override;
	int32_t Reload() override;
	int32_t RedrawCell(int32_t row, int32_t column) override;
	int32_t CellAtPoint(const zPoint& point, int32_t* index, zRect* rect) override;

	// The rectangle the cells are laid out in: the content's.
	zRect ContentRect() const { return fContent; }
	int32_t ObjectInfoByPoint(const zPoint& point, int32_t& info) override;
	// The cell a drop at a content point goes before (at most the count).
	int32_t Drag_InsertInfoByPoint(const zPoint& point, int32_t& position) override;
	void DataSource_DimensionChanged() override;
	void DrawDropMark(const eGridDrawData& data, const zRect& cell, int32_t mode) override;
	void AttachToWindow() override;
	void DetachFromWindow() override;
	void SetFrame(const zRect& frame) override;
	void VisibilityChanged() override;
	void GhostedChanged() override;

protected:
	void variable_changing(zVarID id, bool before, bool changed) override;
	// The grid has no child views: its `direction` orders the cells and
	// must not be measured as a layout direction.
	void compute_children_min_max(zRect* c) override { *c = zRect(0, 0, kUnlimited, kUnlimited); }
	QSize ContentSize() override;
	void PaintContent(const eGridDrawData& data, const zRect& exposed) override;
	int32_t HitTest(const QPoint& content, int32_t* row, int32_t* part) override;
	int32_t StepFrom(int32_t row, int key) override;
	zRect RowRect(int32_t row) override;

private:
	struct Grid {
		int32_t columns = 1;
		int32_t rows = 1;
		int32_t count = 0;
		bool byRows = false;
	};
	int32_t grid(Grid* out, zRect* first);
	int64_t index_at(const Grid& g, const zRect& first, int64_t x, int64_t y) const;
	void set_bar_policies();

	zRect fContent{0, 0, 0, 0};  // main thread
};
