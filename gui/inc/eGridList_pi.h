#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "eGridDrawCell.h"
#include "eView.h"

class eGridDataSource;

// The platform-independent half of a list grid: rows by columns, each
// column drawn by the painter its column record names ("draw_cell",
// "eGridDrawCell_Text" by default), rows filled by the background the
// view's "background" names ("eGridDrawBack_Plain" by default). The
// native half derives from it, learns of new columns and of the row
// height through the two pure operations, and draws each visible row
// with DrawRow. Columns are the "columns" child of the view description.
// Main thread; the data source is read through its own locks.
class eGridList_pi : public eView {
public:
	static constexpr const char* kColumnsTag = "columns";

	eGridList_pi(ePurse& purse, const zRecord& description);
	~eGridList_pi() override;

	// Keeps the registry (borrowed); the first call makes the background.
	virtual eGridDrawBack* Initialize(const eGridDrawCellManager* registry);
	virtual void SetDataSource(eGridDataSource* source) { fSource = source; }  // borrowed
	// Replaces the columns by a copy and tells the native half.
	virtual void SetColumnInfo(const zRecord& columns);
	virtual void native_columns_changed(const zRecord& columns) = 0;
	virtual void native_set_row_height(int32_t height) = 0;
	virtual void pin_to_row_height(int32_t) {}

	// Makes the painters when the column count changed, tells the native
	// half the tallest cell, and pins the view to it when
	// force_height_using_row_height is set.
	void drawcell_load(const eGridDrawData* data);
	eGridDrawCell* drawcell_for_column(int32_t column) const;  // null when none
	uint32_t column_type(int32_t column) const;                // 'text' without a column
	uint32_t column_data_id(int32_t column) const;             // 0 without one
	eGridDrawBack* GetDrawBack() const { return fBackground.get(); }
	int32_t ColumnCount() const;
	// The column's record; null without one.
	const zRecord* column_record(int32_t column) const;
	bool get_checkbox_column(int32_t row, int32_t column);
	void set_checkbox_column(int32_t row, int32_t column, bool value);

	// Draws the row's cells side by side from rowRect's left, each as wide
	// as its column record says; a column without painter is left as it
	// is. Reads the source under its read lock. 0, or -1 without source.
	int32_t DrawRow(const eGridDrawData& data, int32_t row, const zRect& rowRect);

private:
	eGridDataSource* fSource = nullptr;  // borrowed
	std::unique_ptr<zRecord> fColumns;   // null without columns
	const eGridDrawCellManager* fRegistry = nullptr;
	std::vector<std::unique_ptr<eGridDrawCell>> fPainters;  // by column; entries may be null
	std::unique_ptr<eGridDrawBack> fBackground;
	bool fInitialized = false;
};
