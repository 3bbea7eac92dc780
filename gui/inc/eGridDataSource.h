#pragma once
#include <cstdint>

#include "eDrag.h"
#include "zColor.h"
#include "zRect.h"
#include "zString.h"

class clPicture;
class zRecord;

// The data of a grid view, which it does not own: row and column counts,
// cell values read through a cursor by data ID (a four-character code;
// 'samp' asks for a sample by which painters size their cells), the
// selection, and drag and drop. The base keeps the selection bookkeeping
// every source shares, steps cursors and searches cells, and gives every
// optional operation a harmless default.
//
// Callers take LockRead (LockWrite to change values), set the cursor
// (a non-zero Cursor_Set means the end of the cells), read, unlock; a
// picture from Cursor_GetPictureBegin is used only until the matching
// Cursor_GetPictureEnd, which follows whether or not a picture came. The
// base holds no lock: a subclass decides what its lock calls guard. The
// lock order is the view's GUI lock first, then the source's; a source
// changed by a worker never takes the GUI lock while holding its own.
// Views call every operation on the main thread.
class eGridDataSource : public eDragSink, public eDragSource {
public:
	static constexpr uint32_t kOptionDropShadow = 1;
	static constexpr uint32_t kOptionHighQuality = 2;
	static constexpr uint32_t kLeftRightTopDown = 'lrtd';
	static constexpr uint32_t kTopDownLeftRight = 'tdlr';
	static constexpr uint32_t kSampleDataID = 'samp';

	eGridDataSource() = default;
	~eGridDataSource() override = default;
	eGridDataSource(const eGridDataSource&) = delete;
	eGridDataSource& operator=(const eGridDataSource&) = delete;

	// Drops: refused by the base.
	int32_t Drag_Enter(int32_t viewID, zRecord* drag, int32_t* action, const zPoint& point, uint32_t modifiers,
		bool* highlight) override;
	int32_t Drag_Over(int32_t viewID, zRecord* drag, int32_t* action, const zPoint& point, uint32_t modifiers,
		bool* highlight) override;
	int32_t Drag_Leave(int32_t viewID, zRecord* drag, const zPoint& point, uint32_t modifiers) override;
	int32_t Drag_Drop(int32_t viewID, zRecord* drag, int32_t* action, const zPoint& point, uint32_t modifiers,
		int32_t viewInfo) override;

	virtual void LockRead() = 0;
	virtual void UnlockRead() = 0;
	virtual void LockWrite() = 0;
	virtual void UnlockWrite() = 0;
	virtual int32_t RowCount() = 0;
	virtual int32_t ColCount() = 0;

	virtual bool TooltipForCell(int32_t row, zString* text);
	// Visits the cells row by row for the first whose text for the data
	// ID contains the pattern; the last cell visited is left in the out
	// arguments and the cursor is put back. False for a null pattern.
	virtual bool FindCellByString(uint32_t dataID, const char* pattern, int32_t* row, int32_t* column);
	virtual void SetOptions(uint32_t options) { fOptions = options; }
	virtual uint32_t Options() { return fOptions; }

	// Selection.
	virtual bool Select_AllowMultiple() { return true; }
	virtual void Select_DeselectAll() = 0;
	virtual void Select_Row(int32_t row, bool selected) = 0;
	virtual int32_t Select_Count();
	virtual void SetLastClickOnCellRect(const zRect& rect) { fLastClick = rect; }
	virtual void Select_InvertRow(int32_t row);
	virtual bool Select_IsRow(int32_t row) = 0;
	// The anchor becomes the row and the focus 0.
	virtual void Select_SetAnchor(int32_t row);
	virtual int32_t Select_GetAnchor(int32_t* row);  // -1 without an anchor
	// Selects the rows from the anchor to the row, both included, and no
	// others; rows past the last one are left out (a stale anchor selects
	// only rows that exist). Nothing without an anchor. 0.
	virtual int32_t Select_GrowTo(int32_t row);
	virtual void Select_SetFocus(int32_t row) { fFocus = row; }
	virtual int32_t Select_GetFocus(int32_t* row);  // -1 without a focus row

	// Cursor.
	virtual int32_t Cursor_Set(int32_t row, int32_t column) = 0;
	virtual int32_t Cursor_Get(int32_t* row, int32_t* column) = 0;
	virtual int32_t Cursor_Next(uint32_t direction) = 0;
	virtual const char* Cursor_GetString(uint32_t dataID, const char* defaultText);
	virtual zColor Cursor_GetColor(uint32_t dataID, zColor defaultColor);
	virtual int32_t Cursor_GetInt32(uint32_t dataID, int32_t defaultValue);
	virtual bool Cursor_GetCheckbox(uint32_t dataID, bool defaultValue);
	virtual void Cursor_SetCheckbox(uint32_t dataID, bool value);
	virtual clPicture* Cursor_GetPictureBegin(uint32_t dataID, clPicture* defaultPicture, void** token);
	virtual void Cursor_GetPictureEnd(void* token);
	virtual int32_t Cursor_GetContextMenu(zRecord* menu);

	// Drags out of the grid: the base records the view and has nothing
	// to drag.
	int32_t Drag_Begin(int32_t viewID, const zPoint& point, zPoint* offset, zRecord* dragRecords,
		clPicture** picture) override;
	int32_t Drag_End(int32_t viewID, zRecord* drag, clPicture* picture, int32_t action) override;

	bool CanReorder() const { return fCanReorder; }
	void SetCanReorder(bool canReorder) { fCanReorder = canReorder; }
	void EnableDragDrop(bool enabled) { fDragDropEnabled = enabled; }
	void Drag_GetPoint(zPoint* point, uint32_t* modifiers) const;
	bool Drag_IsOver() const { return fDragOver; }  // a drag passes over the grid
	int32_t DragFromViewID() const { return fDragSourceView; }

	// One step of a cursor over rows × columns: 'lrtd' along the row, then
	// to the next row's first cell; 'tdlr' down the column, then to the
	// next column's top. -1 with row and column unchanged past the last
	// cell or for another direction, else 0.
	static int32_t Do_CursorNext(uint32_t direction, int32_t* row, int32_t* column, int32_t rows, int32_t columns);

protected:
	uint32_t fOptions = 0;
	bool fCanReorder = false;
	int32_t fAnchor = -1;
	int32_t fFocus = -1;  // none until set
	zRect fLastClick{0, 0, 0, 0};
	bool fDragDropEnabled = true;
	int32_t fDragSourceView = 0;
	// Written by subclasses while a drag is over the grid.
	zPoint fDragPoint;
	uint32_t fDragModifiers = 0;
	bool fDragOver = false;
};

// Accessors of the column description records of a list grid.
class eGridColumnRecord {
public:
	static constexpr uint32_t kText = 'text';
	static constexpr uint32_t kCheckbox = 'cbox';

	static void SetColumnTitle(zRecord& column, const char* title);
	static const char* GetColumnTitle(const zRecord& column, const char* defaultTitle);
	static void SetColumnWidth(zRecord& column, int32_t width);
	static int32_t GetColumnWidth(const zRecord& column, int32_t defaultWidth);
	static void SetColumnType(zRecord& column, uint32_t type);
	// 'text' without a type; the default for any type but 'text' and 'cbox'.
	static uint32_t GetColumnType(const zRecord& column, uint32_t defaultType);
	static void SetDataID(zRecord& column, uint32_t dataID);
	static uint32_t GetDataID(const zRecord& column, uint32_t defaultID);
	static void SetColumnDrawCell(zRecord& column, const char* painter);
	static const char* GetColumnDrawCell(const zRecord& column, const char* defaultPainter);
};
