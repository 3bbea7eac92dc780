#pragma once
#include <cstdint>

#include "zRect.h"
#include "zString.h"

class eHiero_RukApp;
class eRPC;
class eView;
class eWindow;

// The scriptable classes' way to the window manager and the views. Tokens
// hold window ids and view record IDs, never pointers: each use looks the
// object up again, -1728 when it has gone. Main thread.
class eAEClass_RukProxy {
public:
	static constexpr int32_t kErrNoSuchObject = -1728;
	static constexpr int32_t kErrNotModifiable = -10003;
	static constexpr int32_t kErrFileExists = -48;
	static constexpr int32_t kErrNoFile = -43;

	eAEClass_RukProxy(eHiero_RukApp* app, eRPC* rpc);  // both borrowed
	virtual ~eAEClass_RukProxy();

	int32_t Window_Count(int32_t& count);
	int32_t Window_ByIndex(eWindow** out, int32_t index);  // 0-based
	int32_t Window_ByID(eWindow** out, int32_t windowID);  // -1728 when not open
	int32_t WindowIndex(eWindow& window, zString& out);
	int32_t Window_GetTitle(eWindow& window, zString& out);
	int32_t Window_SetTitle(eWindow& window, const zString& title);
	// Through the window's sash and glasses, its parents, then the
	// application.
	int32_t Window_Execute(eWindow& window, const char* command);
	// The view of that record ID in the window's view table; -1728.
	int32_t View_ByID(eWindow& window, int32_t viewID, eView** out);
	int32_t View_GetProperty(eView& view, const char* name, zString& out);
	// -1 for a null name or value; -10003 for the root view's "snapshot",
	// "filename", "resize_by" and "min_max", which only the framework
	// writes.
	int32_t View_SetProperty(eWindow& window, eView& view, const char* name, const char* value);
	// The view's frame grown by the border text into a snapshot at path.
	// The path must be absolute and name no file yet, nor may its "name.jpg"
	// exist: both are created empty here (links not followed) so that
	// the snapshot and its post-processing only ever replace files of
	// their own. -48 when one exists, -43 when one cannot be made.
	int32_t View_Snapshot(eWindow& window, eView& view, const char* border, const char* path);

	// The rectangle a border text asks for around frame: "l,t,r,b" insets,
	// one number for all four, or a window part name (which sets
	// wholeWindow). Edges saturate instead of wrapping.
	// Makes an empty file at an absolute path that must not exist yet,
	// links not followed, for a snapshot to fill: 0, kErrFileExists when
	// something is there (a link included), kErrNoFile otherwise.
	static int32_t ReserveNewFile(const char* path);
	static void SnapshotRect(const zRect& frame, const char* border, zRect* out, bool* wholeWindow);

private:
	eHiero_RukApp* const fApp;
	eRPC* const fRPC;
};
