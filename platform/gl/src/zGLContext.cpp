/*
 * Creates desktop GL contexts that share objects, and binds them to or releases them from the
 * calling thread. Create opens the display and passes its main context to create_sharing, which
 * zGLDisplay also calls, with no share partner, to make that main context. No field records which
 * context is current, and EGL failures become zerr codes.
 */
#include "zGLContext.h"

#include "zErrors.h"
#include "zGLDisplay.h"
#include "zGLPrivate.h"

zGLContext::zGLContext(EGLDisplay display, EGLContext context)
	: fDisplay(display), fContext(context)
{
}

zGLContext::~zGLContext()
{
	if (IsCurrent())
		ClearCurrent();
	eglDestroyContext(fDisplay, fContext);
}

int32_t zGLContext::Create(zGLContext** outContext)
{
	if (outContext == nullptr)
		return zerr_bad_argument;
	*outContext = nullptr;

	zGLDisplay* display = nullptr;
	if (int32_t err = zGLDisplay::Open(&display); err < 0)
		return err;
	return create_sharing(display->Handle(), display->MainContext()->Handle(), outContext);
}

int32_t zGLContext::create_sharing(EGLDisplay display, EGLContext share, zGLContext** outContext)
{
	*outContext = nullptr;
	if (!eglBindAPI(EGL_OPENGL_API))
		return zerr_gl_missing_feature;

	// No version asked: the driver gives its highest compatibility version,
	// which keeps the fixed-function calls the renderers draw with.
	const EGLint attributes[] = {
		EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
		EGL_NONE,
	};
	EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, share, attributes);
	if (context == EGL_NO_CONTEXT)
		return eglGetError() == EGL_BAD_ALLOC ? zerr_gl_out_of_memory : zerr_gl_no_context;
	*outContext = new zGLContext(display, context);
	return 0;
}

int32_t zGLContext::MakeCurrent()
{
	return make_current(EGL_NO_SURFACE);
}

int32_t zGLContext::MakeCurrent(EGLSurface surface)
{
	return make_current(surface);
}

int32_t zGLContext::make_current(EGLSurface surface)
{
	// EGL keeps the bound API per thread and starts it as OpenGL ES, so each thread has to choose
	// desktop OpenGL before it binds a context.
	if (!eglBindAPI(EGL_OPENGL_API))
		return zerr_gl_missing_feature;
	if (eglMakeCurrent(fDisplay, surface, surface, fContext))
		return 0;
	switch (eglGetError()) {
	// EGL also answers this when the surface is bound to a context on another thread.
	case EGL_BAD_ACCESS:
		return zerr_gl_context_busy;
	case EGL_BAD_ALLOC:
		return zerr_gl_out_of_memory;
	default:
		return zerr_gl_make_current;
	}
}

int32_t zGLContext::ClearCurrent()
{
	// Without a context there is no current display either, so eglMakeCurrent below would have
	// none to work on.
	if (zGLCurrentContext() == EGL_NO_CONTEXT)
		return 0;
	EGLDisplay display = eglGetCurrentDisplay();
	if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT))
		return zerr_gl_make_current;
	return 0;
}

bool zGLContext::IsCurrent() const
{
	return zGLCurrentContext() == fContext;
}

bool zGLContext::AnyCurrent()
{
	if (zGLCurrentContext() == EGL_NO_CONTEXT)
		return false;
	// A context made on another display does not count: it cannot share objects with the main
	// context.
	zGLDisplay* display = nullptr;
	return zGLDisplay::Open(&display) == 0 && eglGetCurrentDisplay() == display->Handle();
}
