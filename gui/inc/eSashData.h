#pragma once
#include <cstdint>

#include "zRect.h"
#include "zString.h"
#include "zTable.h"

// The window title of a sash record (the "title" of view descriptions)
// and its one-shot delay, which has no attribute name.
constexpr zVarID kSashTitle = 'titl';
constexpr zVarID kSashOneShot = 'ONEm';

// The table "windowsash": one record per window's sash, through which a
// sash asks for what only the main thread may do to its window (title,
// size limits, timers, snapshots, closing, commands). The window manager
// observes the whole table and carries each change out.
//
// Every call takes the table's lock (exclusive to write, shared to read)
// and answers 0, or -1 when the sash record does not exist; getters then
// leave their out-argument untouched. Callers holding a view table's lock
// may call in: the view lock always comes first.
class eSashData {
public:
	eSashData();
	~eSashData();
	eSashData(const eSashData&) = delete;
	eSashData& operator=(const eSashData&) = delete;

	zTable& Table() { return fTable; }

	int32_t AddSash();  // the new record's ID
	int32_t RemoveSash(int32_t sashID);
	int32_t RemoveSashByWindowID(int32_t windowID);
	int32_t Observe(int32_t observerID);

	// Notified only when the value changes.
	int32_t SetWindowID(int32_t sashID, int32_t windowID);
	int32_t SetTitle(int32_t sashID, const zString& title);
	int32_t SetMinMax(int32_t sashID, const zRect& minMax);
	int32_t SetDisableResize(int32_t sashID, bool disabled);
	int32_t TriggerClose(int32_t sashID);
	// Always notified.
	int32_t SetResizeByRequest(int32_t sashID, const zRect& by);
	int32_t SetTicker(int32_t sashID, int32_t milliseconds);
	int32_t SetOneShotTimer(int32_t sashID, int32_t milliseconds);
	int32_t TriggerCommand(int32_t sashID, const char* command);
	int32_t Close(int32_t sashID);
	// Clears "trigger_close" first, then writes "can_close".
	int32_t CanClose(int32_t sashID, bool canClose);
	// One notification carries the rectangle, the file name and the flag.
	int32_t TriggerSnapshot(int32_t sashID, const zRect& rect, const char* fileName, bool isWindow);

	int32_t GetWindowID(int32_t sashID, int32_t* out);
	int32_t GetTitle(int32_t sashID, zString* out);
	int32_t GetMinMax(int32_t sashID, zRect* out);
	int32_t GetDisableResize(int32_t sashID, bool* out);
	int32_t GetResizeByRequest(int32_t sashID, zRect* out);
	int32_t GetTicker(int32_t sashID, int32_t* out);
	int32_t GetOneShotTimer(int32_t sashID, int32_t* out);

private:
	template <class F>
	int32_t write(int32_t sashID, F&& change);
	template <class F>
	int32_t read(int32_t sashID, F&& look);

	zTable fTable;
};
