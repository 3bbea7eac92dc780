#pragma once
#include "eGridList_pi.h"
#include "ewGridHost.h"
#include "ewGridInterfaces.h"

class QHeaderView;

// "eGridList": the native half of the list grid, a scrolled area whose
// rows the column painters draw, under a header of the column titles
// (localised) and widths. A 'cbox' column shows a check box that a click
// toggles through the source, leaving the selection alone. Clicks write
// 'pclk' with the column clicked, 'cclk' and 'dclk' with the row; Up and
// Down move the focus row. Answers "ewGridList_XI".
class ewGridList : public eGridList_pi, public ewGridHost, public ewGridList_XI {
public:
	static constexpr int32_t kDefaultRowHeight = 18;
	static constexpr int32_t kDefaultColumnWidth = 100;
	static constexpr int32_t kCheckBoxSide = 12;

	ewGridList(ePurse& purse, const zRecord& description);
	~ewGridList() override;
	static eView* Make(ePurse& purse, const char* kind, const zRecord& description);

	int32_t QueryInterface(const char* name, void** out) override;
	int32_t AddRef() override { return ++fRefs; }
	int32_t Release() override { return --fRefs; }
	int32_t SetDataSource(ePurse& purse, eGridDataSource* source) override;
	void SetDataSource(eGridDataSource* source) override;
	int32_t Reload() override;

	int32_t RowHeight() const { return fRowHeight; }
	QHeaderView* Header() const { return fHeader; }
	void native_columns_changed(const zRecord& columns) override;
	void native_set_row_height(int32_t height) override;
	void AttachToWindow() override;
	void DetachFromWindow() override;
	void SetFrame(const zRect& frame) override;
	void VisibilityChanged() override;
	void GhostedChanged() override;
	void Resized() override;
	void Scrolled() override;

protected:
	QSize ContentSize() override;
	void PaintContent(const eGridDrawData& data, const zRect& exposed) override;
	int32_t HitTest(const QPoint& content, int32_t* row, int32_t* part) override;
	int32_t StepFrom(int32_t row, int key) override;
	zRect RowRect(int32_t row) override;
	bool PartClicked(int32_t row, int32_t part) override;
	void Reloaded() override;

private:
	int32_t column_width(int32_t column) const;
	int32_t columns_width() const;
	int32_t row_count();
	void fill_row(const eGridDrawData& data, const zRect& rect, bool selected, int32_t row);
	void draw_check_boxes(const eGridDrawData& data, int32_t row, const zRect& rowRect, bool selected);
	void update_header();

	int32_t fRowHeight = kDefaultRowHeight;
	QHeaderView* fHeader = nullptr;  // a child of the area
};
