/*
 * Shows the finished picture full size on a second monitor, in an X11 overlay window with its own
 * EGL surface and GL context. A caller lists monitors with GetDisplay, passes an id to
 * ActivateDisplay and then sends textures to ShowTexture. The surface marks the display as active:
 * it is set last among the window, context and surface and is destroyed first. fLock covers all of
 * this state, and the methods ending in _locked expect it to be held.
 */
#include "roOGLExternalDisplay.h"

#include "x11Displays.h"
#include "x11OverlayWindow.h"
#include "zErrors.h"
#include "zGLContext.h"
#include "zGLDisplay.h"
#include "zGLScope.h"
#include "zString.h"
#include "zTrace.h"

roOGLExternalDisplay::roOGLExternalDisplay() = default;

roOGLExternalDisplay::~roOGLExternalDisplay()
{
	std::lock_guard<std::mutex> lock(fLock);
	deactivate_locked();
}

int32_t roOGLExternalDisplay::Concrete_QueryInterface(const char* name, void** out)
{
	if (CompareInterfaceName(name, kroXIExternalDisplay))
		return GetInterface(static_cast<roXIExternalDisplay*>(this), out);
	return xCUnknown::Concrete_QueryInterface(name, out);
}

// The server's monitors now, primary first. A connection the server dropped
// is opened again once.
int32_t roOGLExternalDisplay::list_monitors_locked(std::vector<x11Display>* outMonitors)
{
	for (int attempt = 0; attempt < 2; attempt++) {
		if (!fDisplays) {
			if (int32_t err = x11Displays::Create(nullptr, &fDisplays); err < 0)
				return err;
		}
		int32_t err = fDisplays->List(outMonitors);
		if (err != zerr_connection_lost)
			return err;
		fDisplays.reset();
	}
	return zerr_connection_lost;
}

// Index 0 is the second monitor in the server's list. With two monitors index 0 succeeds, while
// index 1 fails because 1 + 1 reaches the list size. An id of 0 is refused here because
// ActivateDisplay takes 0 as a bad argument. The name is optional.
int32_t roOGLExternalDisplay::GetDisplay(int32_t index, zString* name, int32_t* displayID)
{
	if (displayID == nullptr)
		return zerr_bad_argument;
	std::lock_guard<std::mutex> lock(fLock);
	std::vector<x11Display> monitors;
	if (index < 0 || list_monitors_locked(&monitors) < 0)
		return zerr_failed;
	// The main monitor is never listed.
	if (size_t(index) + 1 >= monitors.size() || monitors[index + 1].id == 0)
		return zerr_failed;
	*displayID = int32_t(monitors[index + 1].id);
	if (name != nullptr)
		*name = monitors[index + 1].name.c_str();
	return 0;
}

int32_t roOGLExternalDisplay::ActivateDisplay(int32_t displayID)
{
	if (displayID == 0)
		return zerr_bad_argument;
	std::lock_guard<std::mutex> lock(fLock);
	std::vector<x11Display> monitors;
	if (list_monitors_locked(&monitors) < 0)
		return zerr_failed;
	for (const x11Display& monitor : monitors) {
		if (int32_t(monitor.id) == displayID) {
			// The old window goes only after the id was found, so an unknown id leaves the active
			// display as it is.
			deactivate_locked();
			return activate_locked(monitor.bounds);
		}
	}
	return zerr_failed;
}

int32_t roOGLExternalDisplay::DeactivateDisplay()
{
	std::lock_guard<std::mutex> lock(fLock);
	deactivate_locked();
	return 0;
}

bool roOGLExternalDisplay::IsActive()
{
	std::lock_guard<std::mutex> lock(fLock);
	return fSurface != EGL_NO_SURFACE;
}

// A window that can never show anything does not count as active: every
// failure leaves nothing behind.
int32_t roOGLExternalDisplay::activate_locked(const x11Rect& bounds)
{
	zGLDisplay* display = nullptr;
	zGLContext* context = nullptr;
	// No member has been touched yet, so a plain return is enough. Failures further down go
	// through deactivate_locked, since fContext is set by then.
	if (zGLDisplay::Open(&display) != 0 || zGLContext::Create(&context) != 0)
		return zerr_failed;
	fContext.reset(context);
	if (x11OverlayWindow::Create(nullptr, bounds, &fWindow) != 0) {
		deactivate_locked();
		return zerr_failed;
	}
	// Window surfaces need the display to be the X server's; a surfaceless
	// display (no server when it opened) never gets one.
	EGLConfig config = nullptr;
	if (display->Kind() == zGLDisplayKind::kX11 && display->ChooseConfig(&config) == 0) {
		// For X11 the platform call takes a pointer to the window id, not the id itself.
		unsigned long window = fWindow->Window();
		fSurface = eglCreatePlatformWindowSurfaceEXT(display->Handle(), config, &window, nullptr);
	}
	if (fSurface == EGL_NO_SURFACE) {
		zTrace::Default()->TraceNote("roOGLExternalDisplay::ActivateDisplay() - set drawable failed\n");
		deactivate_locked();
		return zerr_failed;
	}
	// Set before the context setup, which takes its viewport from these fields.
	fWidth = bounds.width;
	fHeight = bounds.height;
	if (set_up_context_locked() != 0) {
		deactivate_locked();
		return zerr_failed;
	}
	return 0;
}

// The state every present relies on, set once on the display's context.
int32_t roOGLExternalDisplay::set_up_context_locked()
{
	// The calling thread may have its own context current, so it is put back on every way out.
	zGLSavedCurrent saved;
	saved.Save();
	if (fContext->MakeCurrent(fSurface) != 0) {
		saved.Restore();
		return zerr_failed;
	}
	glDisable(GL_ALPHA_TEST);
	glDisable(GL_BLEND);
	glDisable(GL_DEPTH_TEST);
	glDisable(GL_CULL_FACE);
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	glViewport(0, 0, fWidth, fHeight);
	// With GL_REPLACE the texture's colours reach the window unchanged by the current colour.
	glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
	// Applies to the surface that is current, so it must follow MakeCurrent. An interval of 1 ties
	// each swap to a vertical refresh.
	eglSwapInterval(eglGetCurrentDisplay(), 1);
	// GL keeps an error until it is asked for, so one question covers all the calls above.
	const bool failed = glGetError() != GL_NO_ERROR;
	saved.Restore();
	return failed ? zerr_failed : 0;
}

// Surface first: EGL still draws through the window until the surface goes.
void roOGLExternalDisplay::deactivate_locked()
{
	// Also cleans up after a half-finished activation: each member may still be empty.
	if (fSurface != EGL_NO_SURFACE) {
		zGLDisplay* display = nullptr;
		if (zGLDisplay::Open(&display) == 0)
			eglDestroySurface(display->Handle(), fSurface);
		fSurface = EGL_NO_SURFACE;
	}
	fContext.reset();
	fWindow.reset();
	fWidth = 0;
	fHeight = 0;
}

void roOGLExternalDisplay::ShowTexture(GLuint texture, int32_t width, int32_t height,
	const std::function<void()>& waitForPicture)
{
	// Held through the swap, so that another thread cannot destroy the surface during the drawing.
	std::lock_guard<std::mutex> lock(fLock);
	if (fSurface == EGL_NO_SURFACE || texture == 0 || width <= 0 || height <= 0)
		return;
	zGLSavedCurrent saved;
	saved.Save();
	if (fContext->MakeCurrent(fSurface) != 0) {
		saved.Restore();
		return;
	}
	// Called with this display's context current, so that a wait inside it comes before the
	// texture is sampled here.
	if (waitForPicture)
		waitForPicture();
	glEnable(GL_TEXTURE_RECTANGLE);
	glBindTexture(GL_TEXTURE_RECTANGLE, texture);
	const float w = float(width), h = float(height);
	// Texture row 0 goes to the bottom. The picture is stretched over the whole window whatever
	// its proportions.
	glBegin(GL_QUADS);
	glTexCoord2f(0, 0);
	glVertex2f(-1, -1);
	glTexCoord2f(w, 0);
	glVertex2f(1, -1);
	glTexCoord2f(w, h);
	glVertex2f(1, 1);
	glTexCoord2f(0, h);
	glVertex2f(-1, 1);
	glEnd();
	glBindTexture(GL_TEXTURE_RECTANGLE, 0);
	glDisable(GL_TEXTURE_RECTANGLE);
	eglSwapBuffers(eglGetCurrentDisplay(), fSurface);
	saved.Restore();
}
