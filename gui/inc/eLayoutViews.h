#pragma once
#include <cstdint>

#include "eView.h"

// The layout containers: views that arrange their children rather than
// only pin them. Each reads its settings, and its children's, whenever it
// lays out, so changing an attribute and calling ForceReLayout rearranges
// it. Common sizes lay out without allocating (working entries on the
// stack for 16 flow children, 64 table rows and 8 table columns). Main
// thread, like every view.

// Stacks its visible children along "direction" (horizontal by default)
// with "gap" between them and shares the free length by "weight" (0: fixed
// at the minimum); "align" gives every child the previous one's
// across-edges, "center" centres the whole run. Lengths are computed in 64
// bits: when the minima exceed the room, the free length is 0 rather than
// wrapping, and every child gets its minimum.
class eFlow : public eView {
public:
	static constexpr int32_t kStackEntries = 16;

	eFlow(ePurse& purse, const zRecord& description) : eView(purse, description) {}

	void Layout(const zRect& frame) override;

protected:
	void compute_children_min_max(zRect* c) override;
};

// Rows of cells: its child views are the rows, their children the cells.
// Row heights come from the rows' and cells' minima, maxima and weights
// (rows weight 0 by default, columns 1), column widths likewise; "row_gap"
// and "col_gap" (default "gap") separate them; "even_distribution" gives
// every column but the last the same width and the last its own minimum.
// The column entries are sized by the widest row, so a row with more cells
// than the first one has its extra cells measured and placed too. Free
// space is never negative: a table smaller than its minima lays its rows
// and columns out at their minima, one after another, without overlap.
class eTable : public eView {
public:
	static constexpr int32_t kStackRows = 64;
	static constexpr int32_t kStackColumns = 8;

	// One row or column.
	struct Entry {
		int32_t minimum = 0;
		int32_t maximum = kUnlimited;
		int32_t weight = 0;
		int32_t length = 0;
	};

	eTable(ePurse& purse, const zRecord& description) : eView(purse, description) {}

	void Layout(const zRect& frame) override;
	// The rows, and the cells of the widest row; both 0 without a child.
	void calculate_row_col_counts(int32_t* rows, int32_t* columns) const;
	void compute_table_data(Entry* rows, Entry* columns, int32_t rowCount, int32_t columnCount) const;

protected:
	void compute_children_min_max(zRect* c) override;
};

// Panes and bars in turn along "direction" (horizontal by default). Each
// bar's "value", a fraction of the inner length, places it; the pane
// before it may collapse ("can_close"), or only open to "open_size" or
// close ("toggle"). "value" is clamped to 0..1 first (NaN is 0), since it
// comes from descriptions, preferences and scripts; with
// "splitter_sets_bar_value" the corrected position is written back, unless
// the splitter has no length.
class eSplitter : public eView {
public:
	eSplitter(ePurse& purse, const zRecord& description) : eView(purse, description) {}

	const char* TypeName() override;
	void Layout(const zRect& frame) override;

protected:
	void compute_children_min_max(zRect* c) override;
};
