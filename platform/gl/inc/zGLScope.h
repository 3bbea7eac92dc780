#pragma once
#include <cstdint>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

class zGLContext;

// Rules every user of this layer follows (the renderers, the output views,
// the video view plug-in):
//
// 1. A GL call needs its context current on the calling thread, and an EGL
//    context is current on one thread at a time. Every use goes through a
//    zGLCurrentScope (or, for a span that crosses calls, a zGLSavedCurrent)
//    that makes the context current and gives the caller back its previous
//    context, or none, when it ends. Nothing is left current behind the
//    caller's back: a context left current on a thread is busy for every
//    other thread.
// 2. There is no client storage. Pixels are copied first and uploaded
//    afterwards, never the other way round (the GL would otherwise show
//    the previous picture); a buffer is free again as soon as the upload
//    call returns.
// 3. A texture drawn on one context and sampled on another is fenced: the
//    drawing side puts a zGLFence after its drawing, and every consumer
//    waits on it before it samples.

// What was current on the calling thread: display, surfaces and context.
// Save and Restore may run in different calls (a begin and its end), on
// the same thread.
class zGLSavedCurrent {
public:
	void Save();
	// Makes the saved context current again with its surfaces, or leaves
	// the thread with none when none was saved. Forgets what it saved.
	int32_t Restore();
	bool HasContext() const { return fContext != EGL_NO_CONTEXT; }

private:
	EGLDisplay fDisplay = EGL_NO_DISPLAY;
	EGLSurface fDraw = EGL_NO_SURFACE;
	EGLSurface fRead = EGL_NO_SURFACE;
	EGLContext fContext = EGL_NO_CONTEXT;
};

// Makes a context current for the scope's life and restores the caller's
// previous context (or none) at its end. A context already current on the
// thread is left as it is, and so is the thread at the end.
class zGLCurrentScope {
public:
	explicit zGLCurrentScope(zGLContext* context);
	~zGLCurrentScope();
	zGLCurrentScope(const zGLCurrentScope&) = delete;
	zGLCurrentScope& operator=(const zGLCurrentScope&) = delete;

	// 0 when the context is current; else the code MakeCurrent answered
	// (zerr_gl_context_busy when another thread has it).
	int32_t Result() const { return fResult; }

private:
	zGLSavedCurrent fSaved;
	int32_t fResult = 0;
	bool fSwitched = false;
};

// Some context current for the scope's life, for freeing shared names,
// which any context of the display may do: the caller's when one is
// current, else a context of its own made for the span, whose commands
// are finished before it goes.
class zGLAnyCurrentScope {
public:
	zGLAnyCurrentScope();
	~zGLAnyCurrentScope();
	zGLAnyCurrentScope(const zGLAnyCurrentScope&) = delete;
	zGLAnyCurrentScope& operator=(const zGLAnyCurrentScope&) = delete;

	// 0 when a context is current; else no GL call may be made.
	int32_t Result() const { return fResult; }

private:
	zGLContext* fOwn = nullptr;
	zGLSavedCurrent fSaved;
	int32_t fResult = 0;
};

// A sync object put after the drawing of the context current when Put is
// called, and flushed so that another context's wait can end. Deleting
// needs a context of the share group current (sync objects are shared).
class zGLFence {
public:
	zGLFence() = default;
	~zGLFence();
	zGLFence(const zGLFence&) = delete;
	zGLFence& operator=(const zGLFence&) = delete;

	// Replaces the previous fence. Needs a current context.
	void Put();
	// Waits, on the current context, until the fenced drawing is done:
	// at most timeoutNanos, and no time at all without a fence. False when
	// the wait gave up or failed.
	bool Wait(uint64_t timeoutNanos);
	// Deletes the sync object; needs a context of the share group current
	// (without one the object is dropped: Detach it first and delete it
	// later on a context).
	void Reset();
	GLsync Detach();  // the caller deletes what it gets

private:
	GLsync fSync = nullptr;
};
