#include "clTovar.h"
#include "eRuk.h"
#include "eView.h"

eRootView::eRootView(ePurse& purse) : eView(purse)
{
}

eRootView* eRootView::Initialize(eOSData_Provider* window)
{
	fWindow = window;
	return this;
}

const char* eRootView::TypeName()
{
	return "root";
}

const char* eRootView::FindFontID()
{
	return AsCString(kTovarFontID, kDefaultFont);
}

void eRootView::RequestResizeHierarchyBy(int32_t dx, int32_t dy)
{
	SetRect(kRukResizeBy, zRect(dx, dy), kNotifyAlways);
}

int32_t eRootView::GetOSData_Root(eOSData* data)
{
	if (fWindow == nullptr || data == nullptr)
		return eView::GetOSData_Root(data);
	fWindow->OSData(data);
	return 0;
}

int32_t eRootView::GetOSData_Parent(eOSData* data)
{
	if (fWindow == nullptr || data == nullptr)
		return eView::GetOSData_Parent(data);
	fWindow->OSData(data);
	return 0;
}

void eRootView::GUI_LockWrite()
{
	if (fWindow != nullptr)
		fWindow->GUI_LockWrite();
}

void eRootView::GUI_UnlockWrite()
{
	if (fWindow != nullptr)
		fWindow->GUI_UnlockWrite();
}

void eRootView::GUI_LockRead()
{
	if (fWindow != nullptr)
		fWindow->GUI_LockRead();
}

void eRootView::GUI_UnlockRead()
{
	if (fWindow != nullptr)
		fWindow->GUI_UnlockRead();
}

// The three variables go out together in one notification, each reported,
// so the window finds the file name and the kind in the notice itself and
// need not read the record from its own thread.
void eRootView::Snapshot(const zRect& rect, const char* fileName, bool isWindow)
{
	SuspendNotifications();
	SetCString("filename", fileName, kNotifyAlways);
	SetBool("is_window", isWindow, kNotifyAlways);
	SetRect(kRukSnapshot, rect, kNotifyAlways);
	ResumeNotifications();
}

void eRootView::compute_min_max()
{
	eView::compute_min_max();
	SetRect(kRukMinMax, fMinMax, kNotifyIfChanged);
}
