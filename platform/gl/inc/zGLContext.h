#pragma once
#include <cstdint>
#include <epoxy/egl.h>

// A desktop OpenGL context (compatibility profile) on the process's display,
// sharing objects with the display's main context.
//
// A context is current on at most one thread at a time. MakeCurrent,
// ClearCurrent and IsCurrent concern the calling thread; creation and
// deletion are safe from any thread. Objects shared between contexts are
// safe to use on another context only after the writer has finished with
// them (glFinish, or a fence the reader waits on).
class zGLContext {
public:
	// Opens the display when needed. The caller owns the new context.
	static int32_t Create(zGLContext** outContext);

	// Releases the context first when it is current on this thread. One
	// still current on another thread is destroyed when that thread lets go.
	~zGLContext();

	zGLContext(const zGLContext&) = delete;
	zGLContext& operator=(const zGLContext&) = delete;

	// Makes the context current on this thread with no surface: drawing
	// goes to framebuffer objects. zerr_gl_context_busy when it is current
	// on another thread.
	int32_t MakeCurrent();

	// Makes the context current on this thread drawing to and reading from
	// an EGL surface of the process's display (a window surface, a
	// pbuffer). The surface stays the caller's.
	int32_t MakeCurrent(EGLSurface surface);

	// Leaves the calling thread with no current context, whichever was
	// current. A thread that ends with a context current keeps it bound
	// (and busy for other threads) until the process ends, so every thread
	// clears before it finishes.
	static int32_t ClearCurrent();

	bool IsCurrent() const;
	// Some context of the process's display is current on this thread.
	// Every context of this layer shares objects with the main context, so
	// shared objects (textures, buffers, sync objects) may be deleted then.
	static bool AnyCurrent();
	EGLContext Handle() const { return fContext; }

private:
	friend class zGLDisplay;
	zGLContext(EGLDisplay display, EGLContext context);
	static int32_t create_sharing(EGLDisplay display, EGLContext share, zGLContext** outContext);
	int32_t make_current(EGLSurface surface);

	const EGLDisplay fDisplay;
	const EGLContext fContext;
};
