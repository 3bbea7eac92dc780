/*
 * Feeds the output grid with rows and gives the window access to the selected output. The list
 * source keeps two separate positions: the selection, and a cursor that the grid places on a cell
 * before asking for its text or checkbox. The grid target follows the selection only, copying that
 * record out for editing and writing the edited one back.
 */
#include <cinttypes>

#include "bExportPresets.h"
#include "bGuiHooks.h"
#include "bOutputManager.h"
#include "moOutputAccessor.h"
#include "qoOutputWindowGlass.h"

zRecord* qoOutputListSource::SelectedRecord() const
{
	// The upper bound matters after a removal, when fSelected may lie past the last row.
	return fSelected >= 0 && fSelected < fOutputs.ChildCount() ? fOutputs.Child(uint32_t(fSelected)) : nullptr;
}

int32_t qoOutputListSource::RowCount()
{
	return fOutputs.ChildCount();
}

// Holds one row at a time: selecting row 5 replaces row 3, while deselecting row 5 leaves row 3
// selected.
void qoOutputListSource::Select_Row(int32_t row, bool selected)
{
	if (selected && row >= 0 && row < fOutputs.ChildCount())
		fSelected = row;
	else if (!selected && row == fSelected)
		fSelected = -1;
}

int32_t qoOutputListSource::Cursor_Set(int32_t row, int32_t column)
{
	// Stored even when out of range; the result is then -1 and cursor_record gives null.
	fCursorRow = row;
	fCursorColumn = column;
	return row >= 0 && row < RowCount() && column >= 0 && column < kColumnCount ? 0 : -1;
}

int32_t qoOutputListSource::Cursor_Get(int32_t* row, int32_t* column)
{
	*row = fCursorRow;
	*column = fCursorColumn;
	return 0;
}

int32_t qoOutputListSource::Cursor_Next(uint32_t direction)
{
	return Do_CursorNext(direction, &fCursorRow, &fCursorColumn, RowCount(), kColumnCount);
}

zRecord* qoOutputListSource::cursor_record() const
{
	return fCursorRow >= 0 && fCursorRow < fOutputs.ChildCount() ? fOutputs.Child(uint32_t(fCursorRow)) : nullptr;
}

// The text lives in fText, so a returned pointer to it lasts only until the next call.
const char* qoOutputListSource::Cursor_GetString(uint32_t dataID, const char* defaultText)
{
	zRecord* record = cursor_record();
	fText = "";
	if (record == nullptr)
		return fText.String();
	const moOutputAccessor output(*record);
	const char* preset = output.PresetName() != nullptr ? output.PresetName() : "";
	bExportPresets& presets = bExportPresets::Default();
	if (dataID == kColumnSummary) {
		zString format;
		if (presets.GetPresetFormat(preset, format) == 0)
			get_destination_summary(fText, format, output, nullptr, false);
	} else if (dataID == kColumnPreset) {
		if (preset[0] != '\0')
			fText = bGuiHooks::Current().Lookup(preset);
	} else if (dataID == kColumnBitRate) {
		int32_t bits = 0;
		// Whole thousands, rounded down: 1500999 bits show as "1500 k".
		if (presets.GetPresetBitRate(preset, &bits) == 0 && bits > 0)
			fText.sprintf("%ld k", long(bits / 1000));
		else
			fText = bGuiHooks::Current().Lookup("p:unknown");
	} else {
		return defaultText;
	}
	return fText.String();
}

bool qoOutputListSource::Cursor_GetCheckbox(uint32_t dataID, bool defaultValue)
{
	zRecord* record = cursor_record();
	if (record == nullptr || dataID != kMoOutEnabled)
		return defaultValue;
	return moOutputAccessor(*record).OutputEnabled();
}

void qoOutputListSource::Cursor_SetCheckbox(uint32_t dataID, bool value)
{
	zRecord* record = cursor_record();
	if (record != nullptr && dataID == kMoOutEnabled)
		moOutputAccessor(*record).SetOutputEnabled(value);
}

bool qoOutputGridTarget::GetOutput(zString& preset, zRecord& out) const
{
	const zRecord* record = fSource.SelectedRecord();
	if (record == nullptr)
		return false;
	out.MakeEmpty();
	out.Copy(*record, true, true);
	const char* name = moOutputAccessor(*record).PresetName();
	preset = name != nullptr ? name : "";
	return true;
}

void qoOutputGridTarget::SetOutput(const char* preset, const zRecord& output)
{
	zRecord* record = fSource.SelectedRecord();
	if (record == nullptr)
		return;
	// The record is emptied first, so output must not be the selected record itself. The preset
	// name goes in last, or the copy would overwrite it.
	record->MakeEmpty();
	record->Copy(output, true, true);
	moOutputAccessor(*record).SetPresetName(preset);
}
