/*
 * Switches the calling thread's current EGL context for the life of a scope and puts the earlier
 * one back, and lets one context wait for another's commands through a fence. Both scopes record
 * the old context with Save before MakeCurrent and report failure in fResult; a scope that finds a
 * suitable context already current changes nothing.
 */
#include "zGLScope.h"

#include <utility>

#include "zGLContext.h"
#include "zGLPrivate.h"

void zGLSavedCurrent::Save()
{
	fContext = zGLCurrentContext();
	if (fContext == EGL_NO_CONTEXT) {
		fDisplay = EGL_NO_DISPLAY;
		fDraw = fRead = EGL_NO_SURFACE;
		return;
	}
	fDisplay = eglGetCurrentDisplay();
	fDraw = eglGetCurrentSurface(EGL_DRAW);
	fRead = eglGetCurrentSurface(EGL_READ);
}

int32_t zGLSavedCurrent::Restore()
{
	// Taking the context out makes the saved state good for one Restore; a further call would find
	// none and clear the thread's current context.
	const EGLContext context = std::exchange(fContext, EGL_NO_CONTEXT);
	if (context == EGL_NO_CONTEXT)
		return zGLContext::ClearCurrent();
	if (zGLCurrentContext() == context)
		return 0;
	if (!eglMakeCurrent(fDisplay, fDraw, fRead, context))
		return eglGetError() == EGL_BAD_ACCESS ? zerr_gl_context_busy : zerr_gl_make_current;
	return 0;
}

zGLCurrentScope::zGLCurrentScope(zGLContext* context)
{
	if (context == nullptr) {
		fResult = zerr_bad_argument;
		return;
	}
	if (context->IsCurrent())
		return;
	fSaved.Save();
	fResult = context->MakeCurrent();
	if (fResult == 0) {
		fSwitched = true;
		return;
	}
	// A failed switch may leave the thread with nothing current.
	fSaved.Restore();
}

zGLCurrentScope::~zGLCurrentScope()
{
	if (fSwitched)
		fSaved.Restore();
}

zGLAnyCurrentScope::zGLAnyCurrentScope()
{
	if (zGLContext::AnyCurrent())
		return;
	fResult = zGLContext::Create(&fOwn);
	if (fResult != 0)
		return;
	fSaved.Save();
	fResult = fOwn->MakeCurrent();
	if (fResult != 0)
		fSaved.Restore();
}

zGLAnyCurrentScope::~zGLAnyCurrentScope()
{
	if (fOwn == nullptr)
		return;
	// A failed MakeCurrent was already undone in the constructor. The earlier context is put back
	// before fOwn is deleted.
	if (fResult == 0) {
		glFinish();
		fSaved.Restore();
	}
	delete fOwn;
}

zGLFence::~zGLFence()
{
	Reset();
}

void zGLFence::Put()
{
	Reset();
	fSync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
	// The wait of another context cannot flush this one's commands.
	glFlush();
}

bool zGLFence::Wait(uint64_t timeoutNanos)
{
	// With no fence put there is nothing to wait for; a timeout or a failed wait gives false.
	if (fSync == nullptr)
		return true;
	const GLenum result = glClientWaitSync(fSync, GL_SYNC_FLUSH_COMMANDS_BIT, timeoutNanos);
	return result == GL_ALREADY_SIGNALED || result == GL_CONDITION_SATISFIED;
}

void zGLFence::Reset()
{
	if (fSync == nullptr)
		return;
	if (zGLCurrentContext() != EGL_NO_CONTEXT)
		glDeleteSync(fSync);
	fSync = nullptr;
}

GLsync zGLFence::Detach()
{
	return std::exchange(fSync, nullptr);
}
