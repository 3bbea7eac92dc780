/*
 * Keeps the settings of one grid column as fields of a zRecord, which is the only state involved.
 * Setter and getter of a setting share one key, so a record filled here can be read back here. The
 * getters hand the caller's default to the record's lookup, except the type getter, which also
 * checks what it read.
 */
#include "clTovar.h"
#include "eGridDataSource.h"
#include "eRuk.h"
#include "zRecord.h"

namespace {

const zVarID kTypeID = 'type';

}  // namespace

void eGridColumnRecord::SetColumnTitle(zRecord& column, const char* title)
{
	column.SetCString(kTovarTitle, title);
}

const char* eGridColumnRecord::GetColumnTitle(const zRecord& column, const char* defaultTitle)
{
	return column.AsCString(kTovarTitle, defaultTitle);
}

void eGridColumnRecord::SetColumnWidth(zRecord& column, int32_t width)
{
	column.SetInt32(kRukWidth, width);
}

int32_t eGridColumnRecord::GetColumnWidth(const zRecord& column, int32_t defaultWidth)
{
	return column.AsInt32(kRukWidth, defaultWidth);
}

void eGridColumnRecord::SetColumnType(zRecord& column, uint32_t type)
{
	column.Set4CCCC(kTypeID, type);
}

uint32_t eGridColumnRecord::GetColumnType(const zRecord& column, uint32_t defaultType)
{
	const uint32_t type = column.As4CCCC(kTypeID, kText);
	// Only kText and kCheckbox are passed on as stored; a record holding some other type code
	// gives the caller defaultType instead.
	return type == kText || type == kCheckbox ? type : defaultType;
}

void eGridColumnRecord::SetDataID(zRecord& column, uint32_t dataID)
{
	column.Set4CCCC("data_id", dataID);
}

uint32_t eGridColumnRecord::GetDataID(const zRecord& column, uint32_t defaultID)
{
	return column.As4CCCC("data_id", defaultID);
}

void eGridColumnRecord::SetColumnDrawCell(zRecord& column, const char* painter)
{
	column.SetCString("draw_cell", painter);
}

const char* eGridColumnRecord::GetColumnDrawCell(const zRecord& column, const char* defaultPainter)
{
	return column.AsCString("draw_cell", defaultPainter);
}
