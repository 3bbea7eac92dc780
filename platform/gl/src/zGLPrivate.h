#pragma once
#include <cstdint>
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include "zErrors.h"

// Helpers shared by the layer's own files; not part of its interface.

// The desktop OpenGL context current on the calling thread, or
// EGL_NO_CONTEXT. EGL keeps one current context per client API and thread,
// so this binds desktop OpenGL for the thread before asking.
inline EGLContext zGLCurrentContext()
{
	if (!eglBindAPI(EGL_OPENGL_API))
		return EGL_NO_CONTEXT;
	return eglGetCurrentContext();
}

// Clears errors left by earlier calls on the context, so the next
// glGetError speaks of our own call only. Bounded: a lost context may
// answer an error for ever.
inline void zGLDrainErrors()
{
	for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; i++) {
	}
}

// The result code for a GL error raised by our own call.
inline int32_t zGLResultOf(GLenum error)
{
	if (error == GL_NO_ERROR)
		return 0;
	return error == GL_OUT_OF_MEMORY ? zerr_gl_out_of_memory : zerr_failed;
}
