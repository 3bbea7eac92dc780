/*
 * Carries script requests to the application's windows and views: it finds them by index or ID,
 * reads and writes titles and attributes, runs commands and takes snapshots. Windows come from the
 * application object and views from the window's sash. Lookups clear their out pointer before
 * anything can fail, and failures come back as error codes. Snapshot files are created empty
 * before drawing, so an existing file is refused rather than overwritten.
 */
#include "eAEClass_RukProxy.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "eDocMakerHelper.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eView.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "zRecord.h"

namespace {

// Root-view variables through which a view asks its window for a
// snapshot, a resize or new limits: a script writing them could make the
// window write or delete any file.
constexpr const char* kFrameworkOnly[] = {"snapshot", "filename", "resize_by", "min_max"};

// A border a script can give by name. Only the top edge moves, by this many units upwards.
struct NamedBorder {
	const char* name;
	int32_t top;
};
constexpr NamedBorder kNamedBorders[] = {
	{"kWindowMenuBarRect", 77},
	{"kJustToolbarRect", 77},
	{"kWindowRect", 22},
	{"kToolWindowRect", 16},
};

// Edges are added up in 64 bits and clamped here, so INT32_MAX + 10 stays INT32_MAX instead of
// overflowing.
int32_t saturate(int64_t value)
{
	return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
}

}  // namespace

int32_t eAEClass_RukProxy::ReserveNewFile(const char* path)
{
	if (path == nullptr || path[0] != '/')
		return kErrNoFile;
	// O_EXCL makes the test for an existing file and its creation one step, so no other program
	// can slip a file in between. A symbolic link at the end of the path is refused too, and
	// reported as an existing file.
	const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
	if (fd < 0)
		return errno == EEXIST || errno == ELOOP ? kErrFileExists : kErrNoFile;
	close(fd);
	return 0;
}

eAEClass_RukProxy::eAEClass_RukProxy(eHiero_RukApp* app, eRPC* rpc) : fApp(app), fRPC(rpc) {}

eAEClass_RukProxy::~eAEClass_RukProxy() = default;

int32_t eAEClass_RukProxy::Window_Count(int32_t& count)
{
	count = 0;
	return fApp != nullptr ? fApp->Hiero_WindowCount(count) : kErrNoSuchObject;
}

int32_t eAEClass_RukProxy::Window_ByIndex(eWindow** out, int32_t index)
{
	*out = nullptr;
	return fApp != nullptr ? fApp->Hiero_WindowByIndex(out, index) : kErrNoSuchObject;
}

int32_t eAEClass_RukProxy::Window_ByID(eWindow** out, int32_t windowID)
{
	*out = nullptr;
	int32_t count = 0;
	// Window_Count fails without an app, so the loop below can use fApp unchecked.
	if (windowID == 0 || Window_Count(count) != 0)
		return kErrNoSuchObject;
	for (int32_t i = 0; i < count; i++) {
		eWindow* window = nullptr;
		// A closed window that is still listed counts as gone.
		if (fApp->Hiero_WindowByIndex(&window, i) == 0 && window != nullptr && window->WindowID() == windowID &&
			!window->IsClosed()) {
			*out = window;
			return 0;
		}
	}
	return kErrNoSuchObject;
}

int32_t eAEClass_RukProxy::WindowIndex(eWindow& window, zString& out)
{
	int32_t index = 0;
	if (fApp == nullptr)
		return kErrNoSuchObject;
	if (int32_t err = fApp->Hiero_IndexForWindow(window, index); err != 0)
		return err;
	out.sprintf("%d", index);
	return 0;
}

int32_t eAEClass_RukProxy::Window_GetTitle(eWindow& window, zString& out)
{
	window.WindowTitle(&out);
	return 0;
}

int32_t eAEClass_RukProxy::Window_SetTitle(eWindow& window, const zString& title)
{
	window.SetWindowTitle(title);
	return 0;
}

// Returns 0 once the command is handed over; that says nothing about how the command itself went.
int32_t eAEClass_RukProxy::Window_Execute(eWindow& window, const char* command)
{
	if (fApp == nullptr || command == nullptr)
		return kErrNoSuchObject;
	zRecord record;
	record.SetInt32(kRukWindowId, window.WindowID());
	record.SetCString(kRukCommand, command);
	fApp->Hiero_ExecuteCommand(record);
	return 0;
}

int32_t eAEClass_RukProxy::View_ByID(eWindow& window, int32_t viewID, eView** out)
{
	*out = nullptr;
	eSash* sash = window.Sash();
	if (sash == nullptr || viewID == 0)
		return kErrNoSuchObject;
	window.GUI_LockRead();
	*out = sash->ViewFor(viewID);
	window.GUI_UnlockRead();
	return *out != nullptr ? 0 : kErrNoSuchObject;
}

int32_t eAEClass_RukProxy::View_GetProperty(eView& view, const char* name, zString& out)
{
	return view.Hiero_Get(&out, name);
}

int32_t eAEClass_RukProxy::View_SetProperty(eWindow&, eView& view, const char* name, const char* value)
{
	if (name == nullptr || value == nullptr)
		return -1;
	// Only a root view, one with no parent, has these names held back; on other views they are
	// ordinary attributes. The match is exact, including case.
	if (view.Parent() == nullptr)
		for (const char* reserved : kFrameworkOnly)
			if (std::strcmp(name, reserved) == 0)
				return kErrNotModifiable;
	zString old;
	return view.Hiero_Set(&old, name, value);
}

int32_t eAEClass_RukProxy::View_Snapshot(eWindow&, eView& view, const char* border, const char* path)
{
	if (path == nullptr || path[0] != '/')
		return kErrNoFile;
	const std::string jpeg = eDocMakerHelper::JpegPathFor(path);
	if (int32_t err = ReserveNewFile(path); err != 0)
		return err;
	// A snapshot needs both the given path and the JPEG path derived from it. If the second cannot
	// be reserved, the first, which this call has just created, is removed so that no empty file
	// is left behind.
	if (int32_t err = ReserveNewFile(jpeg.c_str()); err != 0) {
		unlink(path);
		return err;
	}
	zRect rect;
	bool wholeWindow = false;
	SnapshotRect(view.Frame(), border, &rect, &wholeWindow);
	view.Snapshot(rect, path, wholeWindow);
	return 0;
}

// Accepts "left,top,right,bottom", a known name, or one number for all four sides; positive values
// grow the frame. For a frame of 100,100,299,199, "10" gives 90,90,309,209, "1,2,3,4" gives
// 99,98,302,203, and "kWindowRect" gives 100,78,299,199 with wholeWindow set. Null or unreadable
// text leaves the frame as it is, and a list cut short leaves the missing sides at 0.
void eAEClass_RukProxy::SnapshotRect(const zRect& frame, const char* border, zRect* out, bool* wholeWindow)
{
	int32_t left = 0, top = 0, right = 0, bottom = 0;
	*wholeWindow = false;
	const char* text = border != nullptr ? border : "";
	if (std::strchr(text, ',') != nullptr) {
		std::sscanf(text, "%d,%d,%d,%d", &left, &top, &right, &bottom);
	} else {
		bool named = false;
		for (const NamedBorder& entry : kNamedBorders)
			if (std::strcmp(text, entry.name) == 0) {
				top = entry.top;
				named = true;
			}
		if (named)
			*wholeWindow = true;
		else if (int32_t all = 0; std::sscanf(text, "%d", &all) == 1)
			left = top = right = bottom = all;
	}
	out->left = saturate(int64_t(frame.left) - left);
	out->top = saturate(int64_t(frame.top) - top);
	out->right = saturate(int64_t(frame.right) + right);
	out->bottom = saturate(int64_t(frame.bottom) + bottom);
}
