#pragma once
#include <cstdint>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include "xIUnknown.h"

class zGLContext;

constexpr const char* kroXIDOutputView_oglmac = "roXIDOutputView_oglmac";
constexpr const char* kroXIDisplay = "roXIDisplay";
constexpr const char* kroXIDOGLContext = "roXIDOGLContext";
constexpr const char* kroXIDebugDisplay = "roXIDebugDisplay";
constexpr const char* kroXIDisplaySnapshot = "roXIDisplaySnapshot";

// The context services of a host view (the video view plug-in), as the
// OpenGL output view uses them. The host renders into an offscreen backing
// (a rectangle texture of the share group) and draws that texture to its
// window. Called on the view's ticker thread, except InitializeContext
// (main thread).
class roXIDOutputView_oglmac : public xIUnknown {
public:
	// Makes the context the engine draws into, sharing with the process's
	// main context, with a backing of width x height that stays bound as
	// that context's framebuffer; -1 without a window.
	virtual int32_t InitializeContext(int32_t width, int32_t height, int32_t flags, zGLContext** outContext,
		EGLConfig config) = 0;
	// The backing's texture (GL_TEXTURE_RECTANGLE, RGBA), or 0.
	virtual GLuint GetDisplayPBuffer() = 0;
	virtual zGLContext* GetScreenContext() = 0;
	virtual void Get3DContentFrame(float* outFrame) = 0;
	virtual void SetContextBufferRectToFrame() = 0;
	virtual void SetViewportBasedOnTotalFrame() = 0;
	virtual void SetPBufferBlittedToDisplay(bool blitted) = 0;
	virtual void GetPBufferSize(float* outWidth, float* outHeight) = 0;
	virtual void MakeContextVisible() = 0;
	// Draws the backing into the window; the caller's context stays.
	virtual void DrawContext() = 0;
	virtual void SwapContext() = 0;
	virtual void LockContext() = 0;
	virtual void UnlockContext() = 0;
};

// Size and display flags of a host view.
class roXIDisplay : public xIUnknown {
public:
	static constexpr uint32_t kFlagSyncToRefresh = 2;

	virtual int32_t ResizeInternalBacking(int32_t width, int32_t height) = 0;
	virtual void Display() = 0;
	virtual void ChangeDisplayFlags(uint32_t set, uint32_t clear) = 0;
	virtual int32_t InitalizeHeadlessDisplay() = 0;
	virtual int32_t GetHeadlessRGBADisplayBuffer(int32_t width, int32_t height, int32_t rowBytes, void** outBuffer) = 0;
	virtual int32_t CommitHeadlessRGBADisplayBuffer(void* buffer) = 0;
};

// The output view's own context, for whoever draws into the view.
class roXIDOGLContext : public xIUnknown {
public:
	virtual void MakeCurrent() = 0;
	virtual void ClearCurrent() = 0;
	virtual void SwapBuffers() = 0;
	virtual zGLContext* GetContext() = 0;
};

class roXIDebugDisplay : public xIUnknown {
public:
	virtual void SetDebugText(const char* text) = 0;
};

class roXIDisplaySnapshot : public xIUnknown {
public:
	// The view's picture, upright, as a PNG file: 0; -22 without a path;
	// -1 when nothing was written.
	virtual int32_t Snapshot(const char* path) = 0;
};
