#pragma once
#include <cstdint>
#include <epoxy/egl.h>

class zGLContext;

// How the process's display was found.
enum class zGLDisplayKind {
	kSurfaceless,     // Mesa's surfaceless platform: the GPU's render node, else software
	kDevice,          // the first EGL device, where Mesa's surfaceless platform is missing
	kSoftwareDevice,  // the software device, chosen by TambSoftware3D=1
	kX11,             // the X server of $DISPLAY: window surfaces on X windows
};

// The one EGL display of the process and its main context, with which
// every other context shares its objects (textures, buffers, shaders,
// programs; not framebuffer objects, which stay with their context).
//
// Opened on the first Open from any thread and kept until the process ends:
// terminating it would pull the contexts from under a plug-in still
// drawing. With a display server ($DISPLAY reachable) it is that server's
// display, which takes window surfaces on its windows; without one it runs
// surfaceless. Either way drawing goes to framebuffer objects, and contexts
// are made without a config so that window surfaces of any config can be
// bound to them later (zGLContext::MakeCurrent with a surface).
//
// The environment variable TambSoftware3D set to "1" when the display
// opens selects the software renderer (Mesa's llvmpipe) for the whole
// display, and so for every context, the main one included.
class zGLDisplay {
public:
	// The display, opened on first use; safe from any thread. A failed open
	// keeps nothing, so a later call tries again.
	static int32_t Open(zGLDisplay** outDisplay);

	// Whether a value of TambSoftware3D asks for the software renderer:
	// exactly "1" does; unset, empty, "0", "10" or "1x" leave the choice
	// to the display, which takes whatever renderer it has (llvmpipe
	// included).
	static bool IsSoftwareSetting(const char* value);

	// The config of the display's RGBA8 surfaces and views (no depth, no
	// multisampling, any surface type, any caveat: a software renderer is
	// not refused). zerr_gl_missing_feature when the display has none.
	int32_t ChooseConfig(EGLConfig* outConfig) const;

	EGLDisplay Handle() const { return fDisplay; }
	zGLDisplayKind Kind() const { return fKind; }

	// Owned by the display, never deleted. Like any context it is current on
	// at most one thread at a time.
	zGLContext* MainContext() const { return fMainContext; }

private:
	zGLDisplay(EGLDisplay display, zGLDisplayKind kind);
	static int32_t open_locked(bool x11);  // under the open lock
	~zGLDisplay() = delete;

	const EGLDisplay fDisplay;
	const zGLDisplayKind fKind;
	zGLContext* fMainContext = nullptr;  // set once while opening
};
