/*
 * Remembers the application and window last focused on and hands out copies, skipping an output
 * whose pointer is null.
 */
#include "vnFocusWindow.h"

void vnFocusWindow::FocusOnWindow(const vnApplicationInfo& application, const vnWindowInfo& window)
{
	fApplication = application;
	fWindow = window;
}

void vnFocusWindow::GetFocus(vnApplicationInfo* outApplication, vnWindowInfo* outWindow) const
{
	if (outApplication != nullptr)
		*outApplication = fApplication;
	if (outWindow != nullptr)
		*outWindow = fWindow;
}
