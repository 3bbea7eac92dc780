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
constexpr const char* kroXIExternalDisplay = "roXIExternalDisplay";

class zString;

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

// The display of a host video view (the video view plug-in answers it), as
// the engine's displays use it. The headless calls show pictures without
// OpenGL: a memory display asks for a buffer, fills it and commits it, and
// the view shows the newest committed picture from its own timer on the
// main thread.
//
// Headless pictures are 32 bits a pixel, alpha first and not premultiplied:
// the bytes in memory are A, R, G, B for every pixel, whatever the host's
// byte order. That is not the engine's own 32-bit layout (B, G, R, A on
// x86); whoever reads a committed buffer reads it in this order.
class roXIDisplay : public xIUnknown {
public:
	static constexpr uint32_t kFlagSyncToRefresh = 2;

	// With a backing pbuffer, makes it again at the new size.
	virtual int32_t ResizeInternalBacking(int32_t width, int32_t height) = 0;
	virtual void Display() = 0;
	// flags := set | (flags & ~clear); flag 2 asks for swap interval 1.
	virtual void ChangeDisplayFlags(uint32_t set, uint32_t clear) = 0;
	// Starts the view's timer that shows committed pictures; once, when
	// the display is made.
	virtual void InitalizeHeadlessDisplay() = 0;
	// A new page-aligned buffer of height x rowBytes for the next picture,
	// owned by the caller until it is committed; -1 when none can be had.
	// Any thread.
	virtual int32_t GetHeadlessRGBADisplayBuffer(int32_t width, int32_t height, int32_t rowBytes,
		void** outBuffer) = 0;
	// Takes the buffer over (also when the view has gone) and shows it at
	// the next tick of the view's timer. Any thread.
	virtual void CommitHeadlessRGBADisplayBuffer(void* buffer) = 0;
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

// The live program full screen on a monitor other than the main one. The
// menu commands call it on the main thread.
class roXIExternalDisplay : public xIUnknown {
public:
	// The monitor at index among those after the main one (index 0 is the
	// second monitor): its name and its display ID, which is non-zero and
	// stays the same while the monitor exists. -22 without displayID; -1
	// past the last monitor.
	virtual int32_t GetDisplay(int32_t index, zString* name, int32_t* displayID) = 0;
	// Shows every following present full screen on that monitor, moving the
	// output there when another one is active. -22 for ID 0; -1 for an
	// unknown monitor or when the window cannot show anything (the display
	// is inactive then).
	virtual int32_t ActivateDisplay(int32_t displayID) = 0;
	// Back to no monitor: 0.
	virtual int32_t DeactivateDisplay() = 0;
};
