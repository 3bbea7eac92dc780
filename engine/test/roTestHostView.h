#pragma once
#include <memory>

#include "roXIDisplay.h"
#include "xCUnknown.h"
#include "zGLContext.h"
#include "zGLFramebuffer.h"
#include "zGLScope.h"

// A host view as the video view plug-in offers one, without a window: the
// engine draws into an offscreen backing (a framebuffer object bound for
// good on the host's context), whose texture the readout samples.
class roTestHostView : public xCObject<roXIDOutputView_oglmac, roXIDisplay> {
public:
	int32_t Concrete_QueryInterface(const char* name, void** out) override
	{
		// The cast chooses the base the caller asked for, since the two interfaces can sit at
		// different addresses in the object.
		if (CompareInterfaceName(name, kroXIDOutputView_oglmac))
			return GetInterface(static_cast<roXIDOutputView_oglmac*>(this), out);
		if (CompareInterfaceName(name, kroXIDisplay))
			return GetInterface(static_cast<roXIDisplay*>(this), out);
		return xCUnknown::Concrete_QueryInterface(name, out);
	}

	// The context handed out stays owned by the view, so the caller must not delete it; on failure
	// the caller gets null.
	int32_t InitializeContext(int32_t width, int32_t height, int32_t, zGLContext** outContext, EGLConfig config) override
	{
		*outContext = nullptr;
		if (config == nullptr)
			return -1;
		zGLContext* context = nullptr;
		if (zGLContext::Create(&context) != 0)
			return -1;
		fContext.reset(context);
		if (zGLContext::Create(&context) != 0)
			return -1;
		fScreen.reset(context);
		if (make_backing(width, height) != 0)
			return -1;
		if (fSurface == EGL_NO_SURFACE && make_window(width, height) != 0)
			return -1;
		*outContext = fContext.get();
		return 0;
	}
	GLuint GetDisplayPBuffer() override { return fBacking ? fBacking->Texture() : 0; }
	zGLContext* GetScreenContext() override { return fScreen.get(); }
	void Get3DContentFrame(float*) override {}
	void SetContextBufferRectToFrame() override {}
	void SetViewportBasedOnTotalFrame() override {}
	void SetPBufferBlittedToDisplay(bool) override {}
	void GetPBufferSize(float* outWidth, float* outHeight) override
	{
		*outWidth = float(fWidth);
		*outHeight = float(fHeight);
	}
	void MakeContextVisible() override { fVisibleCalls++; }
	// Shows the picture in a native window (an X11 window of the process's
	// display, given before InitializeContext) instead of the stand-in.
	void AttachWindow(EGLSurface surface) { fSurface = surface; }

	// The backing into the window, as the plug-in shows it.
	void DrawContext() override
	{
		fDrawCalls++;
		// Has to come before the switch to the screen context, which could otherwise sample a
		// texture that is still being drawn.
		glFinish();  // the engine's drawing, on the backing's context
		if (fSurface != EGL_NO_SURFACE) {
			zGLSavedCurrent saved;
			saved.Save();
			if (fScreen->MakeCurrent(fSurface) == 0)
				draw_backing();
			saved.Restore();
			return;
		}
		zGLCurrentScope scope(fScreen.get());
		if (scope.Result() != 0 || !fWindow || !fBacking)
			return;
		fWindow->Bind();
		draw_backing();
	}
	void SwapContext() override
	{
		if (fSurface == EGL_NO_SURFACE)
			return;
		zGLSavedCurrent saved;
		saved.Save();
		// Swapping needs the surface to be current, and eglGetCurrentDisplay has an answer only
		// while a context is current.
		if (fScreen->MakeCurrent(fSurface) == 0) {
			eglSwapBuffers(eglGetCurrentDisplay(), fSurface);
			glFinish();
		}
		saved.Restore();
	}

private:
	void draw_backing()
	{
		glViewport(0, 0, fWidth, fHeight);
		// Identity matrices make the corners at -1 and 1 cover the whole viewport.
		glMatrixMode(GL_PROJECTION);
		glLoadIdentity();
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();
		// The picture replaces what was there, alpha included, instead of being mixed with it.
		glDisable(GL_BLEND);
		glEnable(GL_TEXTURE_RECTANGLE);
		glBindTexture(GL_TEXTURE_RECTANGLE, fBacking->Texture());
		glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
		glBegin(GL_QUADS);
		glTexCoord2f(0, 0);
		glVertex2f(-1, -1);
		// Rectangle textures are addressed in pixels, not 0 to 1: a 640 x 480 backing runs from
		// (0, 0) to (640, 480).
		glTexCoord2f(float(fWidth), 0);
		glVertex2f(1, -1);
		glTexCoord2f(float(fWidth), float(fHeight));
		glVertex2f(1, 1);
		glTexCoord2f(0, float(fHeight));
		glVertex2f(-1, 1);
		glEnd();
		glDisable(GL_TEXTURE_RECTANGLE);
	}

public:
	void LockContext() override {}
	void UnlockContext() override {}

	int32_t ResizeInternalBacking(int32_t width, int32_t height) override { return make_backing(width, height); }
	void Display() override {}
	// A bit in both masks ends up set: flags 6 with set 1 and clear 3 give 1 | (6 & ~3) = 5.
	void ChangeDisplayFlags(uint32_t set, uint32_t clear) override { fFlags = set | (fFlags & ~clear); }
	void InitalizeHeadlessDisplay() override {}
	int32_t GetHeadlessRGBADisplayBuffer(int32_t, int32_t, int32_t, void** outBuffer) override
	{
		*outBuffer = nullptr;
		return -1;
	}
	void CommitHeadlessRGBADisplayBuffer(void*) override {}

	int fVisibleCalls = 0;
	int fDrawCalls = 0;
	uint32_t fFlags = 0;

protected:
	~roTestHostView() override
	{
		{
			// Each framebuffer is freed with its own context current, and before the members' own
			// destruction takes the contexts away.
			zGLCurrentScope scope(fContext.get());
			fBacking.reset();
		}
		zGLCurrentScope scope(fScreen.get());
		fWindow.reset();
	}

private:
	int32_t make_backing(int32_t width, int32_t height)
	{
		zGLCurrentScope scope(fContext.get());
		if (scope.Result() != 0)
			return -1;
		// The old backing goes first, so if Create fails there is none and GetDisplayPBuffer gives
		// 0.
		fBacking.reset();
		zGLFramebuffer* backing = nullptr;
		if (zGLFramebuffer::Create(width, height, GL_TEXTURE_RECTANGLE, &backing) != 0)
			return -1;
		fBacking.reset(backing);
		// The binding belongs to the context, so it outlasts this scope and the engine's later
		// drawing lands in the backing.
		fBacking->Bind();
		glClearColor(0, 0, 0, 1);
		glClear(GL_COLOR_BUFFER_BIT);
		fWidth = width;
		fHeight = height;
		return 0;
	}

	// The window's stand-in: a framebuffer bound for good on the screen
	// context, where presents draw (the encoded preview among them).
	int32_t make_window(int32_t width, int32_t height)
	{
		zGLCurrentScope scope(fScreen.get());
		zGLFramebuffer* window = nullptr;
		if (scope.Result() != 0 || zGLFramebuffer::Create(width, height, GL_TEXTURE_RECTANGLE, &window) != 0)
			return -1;
		fWindow.reset(window);
		fWindow->Bind();
		glClearColor(0, 0, 0, 1);
		glClear(GL_COLOR_BUFFER_BIT);
		return 0;
	}

public:
	zGLFramebuffer* Window() const { return fWindow.get(); }

private:
	std::unique_ptr<zGLContext> fContext;
	std::unique_ptr<zGLFramebuffer> fBacking;
	std::unique_ptr<zGLContext> fScreen;
	std::unique_ptr<zGLFramebuffer> fWindow;
	EGLSurface fSurface = EGL_NO_SURFACE;  // the caller's
	int32_t fWidth = 0;
	int32_t fHeight = 0;
};
