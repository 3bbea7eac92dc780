/*
 * Keeps a grid's column descriptions and one cell painter per column, and draws a row by moving
 * the data source's cursor to each cell and handing that cell to its painter. The registry passed
 * to Initialize supplies the background and the painters, so it has to arrive before drawcell_load
 * builds the painter list. Painters and columns are matched by index alone. Cell data is read and
 * written inside a lock scope on the source, opened after the source is known to be non-null.
 */
#include "eGridList_pi.h"

#include <algorithm>

#include "eGridLocks.h"
#include "eRukVocabulary.h"

namespace {

constexpr const char* kListDefaultBackground = "eGridDrawBack_Plain";
constexpr const char* kListDefaultCellPainter = "eGridDrawCell_Text";
constexpr int32_t kDefaultColumnWidth = 100;

}  // namespace

eGridList_pi::eGridList_pi(ePurse& purse, const zRecord& description)
	: eView(purse, description), fColumns(eCopyChildByTag(description, kColumnsTag))
{
	SetInt32(kRukSelectionChanged, 0);
}

eGridList_pi::~eGridList_pi() = default;

eGridDrawBack* eGridList_pi::Initialize(const eGridDrawCellManager* registry)
{
	fRegistry = registry;
	// A null registry leaves fInitialized false, so a later call can still create the background.
	// Once it is set, further calls swap the registry but return the same background.
	if (!fInitialized && fRegistry != nullptr) {
		fInitialized = true;
		fBackground = fRegistry->NewDrawBack(AsCString("background", kListDefaultBackground), *this, Purse());
	}
	return fBackground.get();
}

void eGridList_pi::SetColumnInfo(const zRecord& columns)
{
	fColumns = std::make_unique<zRecord>(columns);
	native_columns_changed(*fColumns);
}

int32_t eGridList_pi::ColumnCount() const
{
	return fColumns != nullptr ? fColumns->ChildCount() : 0;
}

const zRecord* eGridList_pi::column_record(int32_t column) const
{
	if (fColumns == nullptr || column < 0 || column >= fColumns->ChildCount())
		return nullptr;
	return fColumns->Child(uint32_t(column));
}

void eGridList_pi::drawcell_load(const eGridDrawData*)
{
	int32_t rowHeight = 0;
	const int32_t columns = ColumnCount();
	// The list is built when it is empty or its size differs from the column count; otherwise the
	// painters stay as they are and no height is measured.
	if (fPainters.empty() || int32_t(fPainters.size()) != columns) {
		fPainters.clear();
		for (int32_t i = 0; i < columns; i++) {
			const zRecord* column = column_record(i);
			const char* name = eGridColumnRecord::GetColumnDrawCell(*column, kListDefaultCellPainter);
			// Without a registry the slot holds null; it is still pushed so that index i stays
			// column i.
			fPainters.push_back(fRegistry != nullptr ? fRegistry->NewDrawCell(name, *column, Purse()) : nullptr);
		}
		for (std::unique_ptr<eGridDrawCell>& painter : fPainters) {
			if (painter == nullptr || fSource == nullptr)
				continue;
			painter->SetBackground(fBackground.get());
			eGridReadLock lock(fSource);
			int32_t height = 0;
			if (painter->CellSize(fSource, nullptr, &height) == 0)
				rowHeight = std::max(rowHeight, height);
		}
		if (rowHeight != 0)
			native_set_row_height(rowHeight);
	}
	if (AsBool(kRukForceHeightUsingRowHeight, false)) {
		pin_to_row_height(rowHeight);
		ForceReLayout(0, 0);
	}
}

eGridDrawCell* eGridList_pi::drawcell_for_column(int32_t column) const
{
	if (column < 0 || column >= int32_t(fPainters.size()))
		return nullptr;
	return fPainters[size_t(column)].get();
}

uint32_t eGridList_pi::column_type(int32_t column) const
{
	const zRecord* record = column_record(column);
	return record != nullptr ? eGridColumnRecord::GetColumnType(*record, eGridColumnRecord::kText)
							 : eGridColumnRecord::kText;
}

uint32_t eGridList_pi::column_data_id(int32_t column) const
{
	const zRecord* record = column_record(column);
	return record != nullptr ? eGridColumnRecord::GetDataID(*record, 0) : 0;
}

bool eGridList_pi::get_checkbox_column(int32_t row, int32_t column)
{
	// Data ID 0 stands for no data, so such a column reads as unchecked without taking the lock.
	const uint32_t dataID = column_data_id(column);
	if (fSource == nullptr || dataID == 0)
		return false;
	eGridReadLock lock(fSource);
	if (fSource->Cursor_Set(row, column) != 0)
		return false;
	return fSource->Cursor_GetCheckbox(dataID, false);
}

void eGridList_pi::set_checkbox_column(int32_t row, int32_t column, bool value)
{
	const uint32_t dataID = column_data_id(column);
	if (fSource == nullptr || dataID == 0)
		return;
	eGridWriteLock lock(fSource);
	if (fSource->Cursor_Set(row, column) == 0)
		fSource->Cursor_SetCheckbox(dataID, value);
}

int32_t eGridList_pi::DrawRow(const eGridDrawData& data, int32_t row, const zRect& rowRect)
{
	if (fSource == nullptr)
		return -1;
	eGridReadLock lock(fSource);
	int32_t left = rowRect.left;
	for (int32_t column = 0; column < int32_t(fPainters.size()) && left <= rowRect.right; column++) {
		const int32_t width = eGridColumnRecord::GetColumnWidth(*column_record(column), kDefaultColumnWidth);
		const zRect cell(left, rowRect.top, std::min(rowRect.right, left + width - 1), rowRect.bottom);
		// The edge moves on before any skip, so a column without a painter leaves a gap instead of
		// shifting its neighbours. Edges are inclusive: from left 0, width 100 covers 0 to 99 and
		// the next column starts at 100. A negative width moves nothing back.
		left += std::max(width, 0);
		eGridDrawCell* painter = fPainters[size_t(column)].get();
		if (painter == nullptr || !cell.Valid() || fSource->Cursor_Set(row, column) != 0)
			continue;
		painter->Draw(data, fSource, cell);
	}
	return 0;
}
