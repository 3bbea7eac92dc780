/*
 * Implements window focus on top of x11Windows, which the constructor tries to create for the
 * given display. Applications are not listed by the server: they are derived from the owners of
 * the titled windows. Without a server the object still works as an empty one, with empty lists
 * and failing queries.
 */
#include <cstring>

#include "vnFocusWindow.h"
#include "x11Windows.h"
#include "zErrors.h"

namespace {

// Windows without a real title are not offered: an empty one, or exactly one
// space, which some toolkits give their helper windows.
bool is_listed_title(const std::string& title)
{
	return !title.empty() && title != " ";
}

vnApplicationInfo application_of(const x11WindowInfo& info)
{
	vnApplicationInfo application;
	// The owner name fills both title and id, so only the pid can tell apart two applications with
	// the same name.
	application.title = info.ownerName.c_str();
	application.id = info.ownerName.c_str();
	application.pid = info.pid;
	return application;
}

// The window list of the window manager. The texts it gives are cleaned by
// the X11 layer (valid UTF-8, nothing XML forbids).
class vnFocusWindow_x11 : public vnFocusWindow {
public:
	explicit vnFocusWindow_x11(const char* displayName)
	{
		std::unique_ptr<x11Windows> windows;
		if (x11Windows::Create(displayName, &windows) == 0)
			fWindows = std::move(windows);
	}

	int32_t Rect(zRect& outRect) override
	{
		if (fWindows == nullptr)
			return -1;
		x11Rect rect;
		// A failed query and an empty rectangle both fail the call and leave outRect untouched.
		if (fWindows->Rect(fWindow.windowID, &rect) < 0 || rect.IsEmpty())
			return -1;
		// Position and size become inclusive edges: x 10 and width 100 give right 109. Adding in
		// 64 bits keeps the sum from overflowing.
		outRect = zRect(rect.x, rect.y, int32_t(int64_t(rect.x) + rect.width - 1),
			int32_t(int64_t(rect.y) + rect.height - 1));
		return 0;
	}

	bool CanFocusOnWindows() override { return fWindows != nullptr && fWindows->IsAvailable(); }

	void Applications(std::vector<vnApplicationInfo>* outApplications) override
	{
		outApplications->clear();
		std::vector<x11WindowInfo> windows;
		if (!list(&windows))
			return;
		for (const x11WindowInfo& info : windows) {
			if (!is_listed_title(info.title) || info.ownerName.empty())
				continue;
			vnApplicationInfo application = application_of(info);
			bool known = false;
			// An application with several windows is listed once, at the place of its first listed
			// window.
			for (const vnApplicationInfo& seen : *outApplications)
				known = known || seen == application;
			if (!known)
				outApplications->push_back(application);
		}
	}

	bool FrontmostApplication(vnApplicationInfo* outApplication) override
	{
		uint32_t window = 0;
		x11WindowInfo info;
		if (fWindows == nullptr || fWindows->ActiveWindow(&window) < 0 || fWindows->Info(window, &info) < 0)
			return false;
		// A null pointer only asks whether an active window can be queried, so the owner name is
		// not checked.
		if (outApplication == nullptr)
			return true;
		if (info.ownerName.empty())
			return false;
		*outApplication = application_of(info);
		return true;
	}

	int32_t MakeFrontmost(const vnApplicationInfo& application, const vnWindowInfo& window) override
	{
		if (fWindows == nullptr)
			return zerr_unavailable;
		uint32_t target = window.windowID;
		// Window id 0 means no particular window: the first listed window of the application is
		// taken. Any other id is activated without looking at the application.
		if (target == 0) {
			std::vector<vnWindowInfo> windows;
			WindowsForApplication(application, &windows);
			if (windows.empty())
				return zerr_not_found;
			target = windows.front().windowID;
		}
		return fWindows->Activate(target);
	}

	int32_t WindowsForApplication(const vnApplicationInfo& application, std::vector<vnWindowInfo>* outWindows) override
	{
		outWindows->clear();
		std::vector<x11WindowInfo> windows;
		// A failed listing still returns 0, so callers such as MakeFrontmost test for an empty
		// vector.
		if (!list(&windows))
			return 0;
		for (const x11WindowInfo& info : windows) {
			if (!is_listed_title(info.title) || !(application_of(info) == application))
				continue;
			vnWindowInfo window;
			window.title = info.title.c_str();
			window.windowID = info.window;
			outWindows->push_back(window);
		}
		return 0;
	}

private:
	// False covers both a missing server and a failed query.
	bool list(std::vector<x11WindowInfo>* outWindows)
	{
		return fWindows != nullptr && fWindows->List(outWindows) == 0;
	}

	std::unique_ptr<x11Windows> fWindows;  // null without a server
};

}  // namespace

std::unique_ptr<vnFocusWindow> vnFocusWindow::Factory(const char* displayName)
{
	return std::make_unique<vnFocusWindow_x11>(displayName);
}
