#pragma once
#include <cstdint>
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "roXIDisplay.h"
#include "xCUnknown.h"

class x11Displays;
class x11OverlayWindow;
class zGLContext;
struct x11Display;
struct x11Rect;

// An output view's copy of its picture on a second monitor: a frameless
// window above all others on the monitor's rectangle, never taking the
// focus, with an EGL window surface whose context shares the engine's
// objects. Each present of the view draws the view's picture there and
// swaps, paced by the monitor (swap interval 1).
//
// Monitors are the X server's RandR monitors, the primary one first; the
// display ID of a monitor is its name atom.
//
// Threads: GetDisplay, ActivateDisplay and DeactivateDisplay on the main
// thread (the window is made and destroyed there), ShowTexture on the
// view's ticker thread. One lock serialises them, so a present never sees
// a half-made or half-destroyed window; the display's context is current
// only inside ShowTexture and while activating.
class roOGLExternalDisplay : public xCObject<roXIExternalDisplay> {
public:
	roOGLExternalDisplay();

	int32_t Concrete_QueryInterface(const char* name, void** out) override;

	int32_t GetDisplay(int32_t index, zString* name, int32_t* displayID) override;
	int32_t ActivateDisplay(int32_t displayID) override;
	int32_t DeactivateDisplay() override;

	// Draws a rectangle texture of the share group (width x height, bottom
	// row first, as a framebuffer's) over the whole window and swaps; does
	// nothing while inactive. waitForPicture runs first with the display's
	// context current, to wait for the texture's drawing (its fence). The
	// caller's current context is given back.
	void ShowTexture(GLuint texture, int32_t width, int32_t height, const std::function<void()>& waitForPicture);
	bool IsActive();

protected:
	~roOGLExternalDisplay() override;

private:
	int32_t list_monitors_locked(std::vector<x11Display>* outMonitors);
	int32_t activate_locked(const x11Rect& bounds);
	int32_t set_up_context_locked();
	void deactivate_locked();

	std::mutex fLock;
	std::unique_ptr<x11Displays> fDisplays;  // opened on first use
	std::unique_ptr<x11OverlayWindow> fWindow;
	std::unique_ptr<zGLContext> fContext;
	EGLSurface fSurface = EGL_NO_SURFACE;
	int32_t fWidth = 0;
	int32_t fHeight = 0;
};
