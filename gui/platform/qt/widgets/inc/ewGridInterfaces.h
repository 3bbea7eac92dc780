#pragma once
#include <cstdint>

#include "zPoint.h"
#include "zRect.h"

class eGridDataSource;
struct ePurse;

// The interfaces the grid, meter and tab views answer through QueryInterface.
// Each call of QueryInterface adds a reference the caller releases; the
// view's tree owns the view, the count is for checks.

// "ewGridList_XI".
class ewGridList_XI {
public:
	virtual int32_t AddRef() = 0;
	virtual int32_t Release() = 0;
	// The painters come from the purse's registry; the source is borrowed
	// and must outlive the view or be replaced first. Main thread.
	virtual int32_t SetDataSource(ePurse& purse, eGridDataSource* source) = 0;
	// The source changed: measure and repaint. Any thread (queued to the
	// widget's thread).
	virtual int32_t Reload() = 0;

protected:
	virtual ~ewGridList_XI() = default;
};

// "ewGridFlow_XI".
class ewGridFlow_XI {
public:
	virtual int32_t AddRef() = 0;
	virtual int32_t Release() = 0;
	virtual int32_t SetDataSource(ePurse& purse, eGridDataSource* source) = 0;  // main thread
	virtual int32_t Reload() = 0;                                                 // any thread
	// Repaints the cell of that row; the column is the source's. Any thread.
	virtual int32_t RedrawCell(int32_t row, int32_t column) = 0;
	// The cell under a point relative to the view's frame origin: 0 with
	// its index and its rectangle (same coordinates), -1 where no cell is.
	// Main thread.
	virtual int32_t CellAtPoint(const zPoint& point, int32_t* index, zRect* rect) = 0;

protected:
	virtual ~ewGridFlow_XI() = default;
};

// "ewAudioMeter_XI". Levels run from 0.0 (full) to 1.0 (empty). Any
// thread.
class ewAudioMeter_XI {
public:
	virtual int32_t AddRef() = 0;
	virtual int32_t Release() = 0;
	virtual void Reset() = 0;  // empty
	virtual void SetLevel(double level) = 0;

protected:
	virtual ~ewAudioMeter_XI() = default;
};

// "ewTabView_XI", the tab view's. Indexes are the
// framework's (child indexes, hidden tabs included). Counted; the caller
// releases it. Main thread.
class ewTabView_XI {
public:
	virtual int32_t AddRef() = 0;
	virtual int32_t Release() = 0;
	virtual int32_t SelectedItem() = 0;
	// 0, or -1 for an index past the tabs or a tab the user cannot see.
	virtual int32_t SelectItem(int32_t index) = 0;
	// 0, or -1 for an index past the tabs.
	virtual int32_t EnableItem(int32_t index, bool enabled) = 0;
	virtual bool IsItemEnabled(int32_t index) = 0;

protected:
	virtual ~ewTabView_XI() = default;
};

