/*
 * Arranges child views as a table in which each child is a row and that row's children are its
 * cells. compute_table_data() gathers limits and weights into one entry per row and per column.
 * compute_children_min_max() sums those entries into the table's own limits, while Layout() turns
 * them into lengths, by weight or evenly, and then places rows and cells.
 */
#include <algorithm>

#include "eLayoutViews.h"
#include "eRuk.h"
#include "eWorkArray.h"

namespace {

int32_t table_int32(int64_t value)
{
	return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The sum of the minima with the gaps between them, and of the maxima
// (unlimited once one is), both saturated.
void sum_entries(const eTable::Entry* entries, int32_t count, int32_t gap, int32_t* minimum, int32_t* maximum)
{
	int32_t low = 0;
	int32_t high = 0;
	for (int32_t i = 0; i < count; i++) {
		low = eView::AddSizes(low, entries[i].minimum);
		// Gaps lie between entries, so the first adds none: minima of 10, 20 and 30 with a gap of
		// 5 give 70.
		if (i > 0)
			low = eView::AddSizes(low, gap);
		if (high != eView::kUnlimited)
			high = entries[i].maximum >= eView::kUnlimited ? eView::kUnlimited : eView::AddSizes(high, entries[i].maximum);
	}
	*minimum = low;
	*maximum = high;
}

// Shares the free length by weight in order: each entry takes its part of
// what is left, so the remainders pass on and the last weighted entry
// takes the rest; no entry grows past its maximum.
void distribute(eTable::Entry* entries, int32_t count, int64_t free)
{
	// A negative weight counts as zero, here and below, so it cannot shrink the sum that is
	// divided by.
	int64_t weights = 0;
	for (int32_t i = 0; i < count; i++)
		weights += std::max(0, entries[i].weight);
	for (int32_t i = 0; i < count; i++) {
		eTable::Entry& entry = entries[i];
		const int64_t weight = std::max(0, entry.weight);
		// With 100 free and three weights of 1 the parts are 100 / 3 = 33, 67 / 2 = 33 and 34 / 1
		// = 34, so no unit is lost. Once the remaining weights are zero nothing is added.
		int64_t add = weights != 0 ? (free * weight) / weights : 0;
		// Limits can contradict each other; if the maximum lies below the minimum, the entry adds
		// nothing and keeps its minimum.
		if (int64_t(entry.minimum) + add > entry.maximum)
			add = std::max<int64_t>(0, int64_t(entry.maximum) - entry.minimum);
		entry.length = table_int32(int64_t(entry.minimum) + add);
		// What a capped entry could not take stays in free, but only later entries can still
		// receive it.
		free -= add;
		weights -= weight;
	}
}

}  // namespace

// Counts the rows that exist and takes the widest as the number of columns. Null children are not
// counted, so later loops keep a row index r apart from the child index i.
void eTable::calculate_row_col_counts(int32_t* rows, int32_t* columns) const
{
	*rows = 0;
	*columns = 0;
	for (int32_t i = 0; i < ChildViewCount(); i++) {
		const eView* row = ChildView(i);
		if (row == nullptr)
			continue;
		(*rows)++;
		*columns = std::max(*columns, row->ChildViewCount());
	}
}

// Fills both arrays from the views' limits. Columns start with weight 1 and rows with weight 0, so
// by default spare width is shared out and spare height is not.
void eTable::compute_table_data(Entry* rows, Entry* columns, int32_t rowCount, int32_t columnCount) const
{
	for (int32_t j = 0; j < columnCount; j++)
		columns[j] = Entry{0, kUnlimited, 1, 0};
	for (int32_t i = 0, r = 0; i < ChildViewCount() && r < rowCount; i++) {
		const eView* row = ChildView(i);
		if (row == nullptr)
			continue;
		Entry& entry = rows[r++];
		entry = Entry{0, kUnlimited, row->AsInt32(kRukWeight, 0), 0};
		entry.minimum = std::max(entry.minimum, row->MinMax().top);
		entry.maximum = std::min(entry.maximum, row->MinMax().bottom);
		for (int32_t j = 0; j < row->ChildViewCount() && j < columnCount; j++) {
			const eView* cell = row->ChildView(j);
			if (cell == nullptr)
				continue;
			// Only a cell that sets a weight changes its column's; if several rows do, the lowest
			// one wins.
			if (cell->ExistsID(kRukWeight))
				columns[j].weight = cell->AsInt32(kRukWeight, 1);
			const zRect& limits = cell->MinMax();
			// A cell narrows two entries at once, its row by height and its column by width. The
			// largest minimum and the smallest maximum win.
			entry.minimum = std::max(entry.minimum, limits.top);
			entry.maximum = std::min(entry.maximum, limits.bottom);
			columns[j].minimum = std::max(columns[j].minimum, limits.left);
			columns[j].maximum = std::min(columns[j].maximum, limits.right);
		}
	}
}

void eTable::compute_children_min_max(zRect* c)
{
	*c = zRect(0, 0, 0, 0);
	int32_t rowCount = 0;
	int32_t columnCount = 0;
	calculate_row_col_counts(&rowCount, &columnCount);
	if (rowCount == 0)
		return;
	eWorkArray<Entry, kStackRows> rows(rowCount);
	// Room for at least one entry, so that &columns[0] is valid even when no row has a cell.
	eWorkArray<Entry, kStackColumns> columns(std::max(columnCount, 1));
	compute_table_data(&rows[0], &columns[0], rowCount, columnCount);
	const int32_t gap = std::max(0, AsInt32(kRukGap, 0));
	// The row gap falls back to the general gap if it is not set, as does the column gap.
	sum_entries(&rows[0], rowCount, std::max(0, AsInt32(kRukRowGap, gap)), &c->top, &c->bottom);
	sum_entries(&columns[0], columnCount, std::max(0, AsInt32(kRukColGap, gap)), &c->left, &c->right);
}

void eTable::Layout(const zRect& frame)
{
	int32_t rowCount = 0;
	int32_t columnCount = 0;
	calculate_row_col_counts(&rowCount, &columnCount);
	if (rowCount == 0)
		return;
	zRect inner = frame;
	adjust_for_border(&inner);
	const int32_t gap = std::max(0, AsInt32(kRukGap, 0));
	const int32_t rowGap = std::max(0, AsInt32(kRukRowGap, gap));
	const int32_t columnGap = std::max(0, AsInt32(kRukColGap, gap));
	eWorkArray<Entry, kStackRows> rows(rowCount);
	eWorkArray<Entry, kStackColumns> columns(std::max(columnCount, 1));
	compute_table_data(&rows[0], &columns[0], rowCount, columnCount);

	int32_t rowMinimum = 0;
	int32_t columnMinimum = 0;
	int32_t unused = 0;
	sum_entries(&rows[0], rowCount, rowGap, &rowMinimum, &unused);
	sum_entries(&columns[0], columnCount, columnGap, &columnMinimum, &unused);
	const int64_t innerWidth = std::max<int64_t>(0, int64_t(inner.right) - inner.left + 1);
	const int64_t innerHeight = std::max<int64_t>(0, int64_t(inner.bottom) - inner.top + 1);
	// If the minima need more than there is, the free length is 0 and the rows keep their minima,
	// running past the inner area.
	distribute(&rows[0], rowCount, std::max<int64_t>(0, innerHeight - rowMinimum));

	// An even distribution needs at least one column, since the width is divided by their number.
	bool even = AsBool("even_distribution", false) && columnCount > 0;
	if (even) {
		const int64_t width = innerWidth / columnCount;
		for (int32_t j = 0; j < columnCount - 1 && even; j++) {
			// One tested column whose limits exclude the common width calls off the even
			// distribution.
			even = width >= columns[j].minimum && width <= columns[j].maximum;
			columns[j].length = table_int32(width);
		}
		columns[columnCount - 1].length = columns[columnCount - 1].minimum;
	}
	// Sets the length of each column anew, so nothing remains of an abandoned even attempt.
	if (!even)
		distribute(&columns[0], columnCount, std::max<int64_t>(0, innerWidth - columnMinimum));

	// Positions run in 64 bits and are narrowed only when a rectangle is built, so a long table
	// saturates at the edge of the range.
	int64_t y = inner.top;
	for (int32_t i = 0, r = 0; i < ChildViewCount() && r < rowCount; i++) {
		eView* row = ChildView(i);
		if (row == nullptr)
			continue;
		const int64_t height = rows[r++].length;
		row->SetFrame(zRect(inner.left, table_int32(y), inner.right, table_int32(y + height - 1)));
		int64_t x = inner.left;
		for (int32_t j = 0; j < row->ChildViewCount() && j < columnCount; j++) {
			eView* cell = row->ChildView(j);
			const int64_t width = columns[j].length;
			if (cell != nullptr) {
				const zRect area(table_int32(x), table_int32(y), table_int32(x + width - 1), table_int32(y + height - 1));
				zRect placed;
				PinView(cell, &placed, area);
				cell->SetFrame(placed);
			}
			// Moves on even where a cell is null, so the cells after it stay in their columns.
			x += width + columnGap;
		}
		y += height + rowGap;
	}
}
