#pragma once
#include <QImage>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "roXIDisplay.h"
#include "xCUnknown.h"
#include "zGLScope.h"
#include "zRect.h"

class gvBufferPool;
class zGLFramebuffer;

// The OpenGL side of one video view: the context the engine's output view
// draws into, with a backing (a framebuffer object with a rectangle
// texture) that stays bound as that context's framebuffer, and a screen
// context that stretches the backing onto the view's X11 window through a
// window surface. Without a window (an offscreen Qt, no X display) the
// screen context draws into a framebuffer that stands in for the window.
// When the engine renders without OpenGL it commits headless pictures,
// which the view paints from its refresh timer.
//
// Every context shares objects with the GL layer's main context, which
// lives for the process. The view (main thread) hands over its frame,
// window and visibility; the engine calls DrawContext, SwapContext and
// ResizeInternalBacking on its ticker thread. Each GL call runs with its
// context current on the calling thread, and the screen context is made
// current only under the context lock (LockContext), so the main thread's
// set-up and tear-down never race the ticker's drawing.
class OGLImplementation_egl : public xCObject<roXIDOutputView_oglmac, roXIDisplay> {
public:
	static constexpr int32_t kInsetLeftTop = 1;
	static constexpr int32_t kInsetRightBottom = 8;

	// The buffer rectangle on the window (GL coordinates: from the
	// bottom left) and whether one is set.
	struct BufferRect {
		int32_t x = 0;
		int32_t y = 0;
		int32_t width = 0;
		int32_t height = 0;
		bool operator==(const BufferRect&) const = default;
	};

	OGLImplementation_egl();

	int32_t Concrete_QueryInterface(const char* name, void** out) override;

	// The view's side, main thread. The frame is the view's, with
	// inclusive edges; its origin is the window's (the widget's own X11
	// window: 0, 0). window is the X11 window id, 0 without one.
	void SetViewFrame(const zRect& frame);
	void SetNativeWindow(unsigned long window) { fWindow.store(window); }
	void SetVisible(bool visible) { fVisible.store(visible); }
	// Without a window surface only: on one the picture fills the view.
	void SetInset(bool inset) { fInset.store(inset); }
	bool HasInset() const { return fInset.load(); }
	// Adds 2 to the pending-resize counter: the next two draws resize.
	void RequestResize() { fPendingResizes.fetch_add(2, std::memory_order_acq_rel); }
	// Called when the engine starts headless display (from the thread that
	// makes its display); null to forget it, as the view goes.
	void SetHeadlessStarter(std::function<void()> starter);
	// The newest headless picture (a shared copy the caller keeps until it
	// has drawn it) and the commit counter, read together.
	int32_t GetImage(QImage* outImage) const;
	int32_t ImageCounter() const;

	// What a test reads back.
	BufferRect GetBufferRect() const;
	bool IsVsyncRequested() const { return fVsyncRequested.load(); }
	bool IsVsyncApplied() const { return fVsyncApplied; }
	zGLFramebuffer* WindowStandIn() const { return fStandIn.get(); }
	int32_t PendingResizes() const { return fPendingResizes.load(); }
	int32_t BufferAllocations() const;  // headless buffers the pool has made

	// roXIDOutputView_oglmac
	int32_t InitializeContext(int32_t width, int32_t height, int32_t flags, zGLContext** outContext,
		EGLConfig config) override;
	GLuint GetDisplayPBuffer() override;
	zGLContext* GetScreenContext() override { return fScreen.get(); }
	void Get3DContentFrame(float* outFrame) override;
	void SetContextBufferRectToFrame() override {}   // not used by the engine
	void SetViewportBasedOnTotalFrame() override {}  // not used by the engine
	void SetPBufferBlittedToDisplay(bool blitted) override { fBlitted.store(blitted); }
	void GetPBufferSize(float* outWidth, float* outHeight) override;
	void MakeContextVisible() override;
	void DrawContext() override;
	void SwapContext() override;
	void LockContext() override { fContextLock.lock(); }
	void UnlockContext() override { fContextLock.unlock(); }

	// roXIDisplay
	int32_t ResizeInternalBacking(int32_t width, int32_t height) override;
	void Display() override {}
	void ChangeDisplayFlags(uint32_t set, uint32_t clear) override;
	void InitalizeHeadlessDisplay() override;
	int32_t GetHeadlessRGBADisplayBuffer(int32_t width, int32_t height, int32_t rowBytes,
		void** outBuffer) override;
	void CommitHeadlessRGBADisplayBuffer(void* buffer) override;

protected:
	~OGLImplementation_egl() override;

private:
	int32_t make_backing_locked(int32_t width, int32_t height);
	int32_t make_screen_locked(int32_t width, int32_t height);
	void resize();
	void draw_backing_locked();
	bool make_screen_current_locked();

	std::recursive_mutex fContextLock;  // around making the screen context current
	std::unique_ptr<zGLContext> fEngine;     // the engine draws here, into fBacking
	std::unique_ptr<zGLFramebuffer> fBacking;  // fEngine's; guarded by fContextLock
	std::unique_ptr<zGLContext> fScreen;
	std::unique_ptr<zGLFramebuffer> fStandIn;  // fScreen's, without a window
	EGLSurface fSurface = EGL_NO_SURFACE;      // on the view's window
	zGLFence fBackingDrawn;                    // guarded by fContextLock
	std::atomic<int32_t> fBackingWidth{ 0 };
	std::atomic<int32_t> fBackingHeight{ 0 };

	mutable std::mutex fFrameLock;
	zRect fFrame;             // guarded by fFrameLock
	BufferRect fBufferRect;   // guarded by fFrameLock
	std::atomic<int32_t> fPendingResizes{ 0 };
	std::atomic<unsigned long> fWindow{ 0 };
	std::atomic<bool> fInset{ true };
	std::atomic<bool> fVisible{ false };
	bool fDrawableVisible = false;  // the ticker's thread
	std::atomic<bool> fBlitted{ true };
	std::atomic<bool> fVsyncRequested{ false };
	bool fVsyncApplied = false;  // guarded by fContextLock

	std::shared_ptr<gvBufferPool> fPool;
	mutable std::mutex fImageLock;
	QImage fImage;              // guarded by fImageLock
	int32_t fImageCounter = 0;  // guarded by fImageLock
	std::mutex fStarterLock;
	std::function<void()> fHeadlessStarter;  // guarded by fStarterLock
};
