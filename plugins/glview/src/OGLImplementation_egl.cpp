#include "OGLImplementation_egl.h"

#include "gvBufferPool.h"
#include "zErrors.h"
#include "zGLContext.h"
#include "zGLDisplay.h"
#include "zGLFramebuffer.h"

namespace {

constexpr uint64_t kBackingWaitNanos = 1000000000;  // a lost GPU must not hang the ticker

// The buffer rectangle of a frame on the view's own window, from the
// bottom left: the whole frame, or with the inset 1 pixel in at the left
// and top and 8 at the right and bottom. False when it would be negative.
bool buffer_rect_of(const zRect& frame, bool inset, OGLImplementation_egl::BufferRect* out)
{
	int32_t width = frame.right - frame.left + 1;
	int32_t height = frame.bottom - frame.top + 1;
	if (inset) {
		width = frame.right - frame.left - OGLImplementation_egl::kInsetRightBottom;
		height = frame.bottom - frame.top - OGLImplementation_egl::kInsetRightBottom;
	}
	if (width < 0 || height < 0)
		return false;
	out->x = inset ? OGLImplementation_egl::kInsetLeftTop : 0;
	out->y = inset ? OGLImplementation_egl::kInsetRightBottom : 0;
	out->width = width;
	out->height = height;
	return true;
}

EGLDisplay display_handle()
{
	zGLDisplay* display = nullptr;
	return zGLDisplay::Open(&display) == 0 ? display->Handle() : EGL_NO_DISPLAY;
}

}  // namespace

OGLImplementation_egl::OGLImplementation_egl() : fPool(std::make_shared<gvBufferPool>())
{
}

// The ticker has let go of the contexts by now (the engine's output view
// releases its host only when it goes); the screen context is made current
// here, under the lock, to free what it owns.
OGLImplementation_egl::~OGLImplementation_egl()
{
	std::lock_guard<std::recursive_mutex> lock(fContextLock);
	if (fEngine) {
		zGLCurrentScope scope(fEngine.get());
		fBacking.reset();
		fBackingDrawn.Reset();
	}
	if (fScreen) {
		zGLCurrentScope scope(fScreen.get());
		fStandIn.reset();
	}
	if (fSurface != EGL_NO_SURFACE)
		eglDestroySurface(display_handle(), fSurface);
	fScreen.reset();
	fEngine.reset();
}

int32_t OGLImplementation_egl::Concrete_QueryInterface(const char* name, void** out)
{
	if (CompareInterfaceName(name, kroXIDOutputView_oglmac))
		return GetInterface(static_cast<roXIDOutputView_oglmac*>(this), out);
	if (CompareInterfaceName(name, kroXIDisplay))
		return GetInterface(static_cast<roXIDisplay*>(this), out);
	return xCUnknown::Concrete_QueryInterface(name, out);
}

void OGLImplementation_egl::SetViewFrame(const zRect& frame)
{
	std::lock_guard<std::mutex> lock(fFrameLock);
	fFrame = frame;
}

OGLImplementation_egl::BufferRect OGLImplementation_egl::GetBufferRect() const
{
	std::lock_guard<std::mutex> lock(fFrameLock);
	return fBufferRect;
}

void OGLImplementation_egl::SetHeadlessStarter(std::function<void()> starter)
{
	std::lock_guard<std::mutex> lock(fStarterLock);
	fHeadlessStarter = std::move(starter);
}

int32_t OGLImplementation_egl::InitializeContext(int32_t width, int32_t height, int32_t flags,
	zGLContext** outContext, EGLConfig config)
{
	if (outContext == nullptr)
		return zerr_bad_argument;
	*outContext = nullptr;
	if (config == nullptr || width <= 0 || height <= 0)
		return zerr_failed;
	std::lock_guard<std::recursive_mutex> lock(fContextLock);
	if (fEngine)
		return zerr_bad_state;
	zGLContext* engine = nullptr;
	zGLContext* screen = nullptr;
	if (zGLContext::Create(&engine) != 0)
		return zerr_failed;
	fEngine.reset(engine);
	if (zGLContext::Create(&screen) != 0)
		return zerr_failed;
	fScreen.reset(screen);
	if (make_backing_locked(width, height) != 0)
		return zerr_failed;
	zRect frame;
	{
		std::lock_guard<std::mutex> frameLock(fFrameLock);
		frame = fFrame;
	}
	if (make_screen_locked(frame.right - frame.left + 1, frame.bottom - frame.top + 1) != 0)
		return zerr_failed;
	if ((uint32_t(flags) & kFlagSyncToRefresh) != 0)
		fVsyncRequested.store(true);
	resize();
	*outContext = fEngine.get();
	return 0;
}

// Bound for good on the engine's context: everything the engine draws
// lands in the backing's texture.
int32_t OGLImplementation_egl::make_backing_locked(int32_t width, int32_t height)
{
	zGLCurrentScope scope(fEngine.get());
	if (scope.Result() != 0)
		return zerr_failed;
	fBacking.reset();
	zGLFramebuffer* backing = nullptr;
	if (zGLFramebuffer::Create(width, height, GL_TEXTURE_RECTANGLE, &backing) != 0)
		return zerr_failed;
	fBacking.reset(backing);
	fBacking->Bind();
	glClearColor(0, 0, 0, 1);
	glClear(GL_COLOR_BUFFER_BIT);
	fBackingWidth.store(width);
	fBackingHeight.store(height);
	return 0;
}

// A window surface on the view's X11 window when the display is the X
// server's; otherwise a framebuffer of the view's size stands in for it.
int32_t OGLImplementation_egl::make_screen_locked(int32_t width, int32_t height)
{
	zGLDisplay* display = nullptr;
	if (zGLDisplay::Open(&display) != 0)
		return zerr_failed;
	unsigned long window = fWindow.load();
	EGLConfig config = nullptr;
	if (window != 0 && display->Kind() == zGLDisplayKind::kX11 && display->ChooseConfig(&config) == 0)
		fSurface = eglCreatePlatformWindowSurfaceEXT(display->Handle(), config, &window, nullptr);
	if (fSurface != EGL_NO_SURFACE) {
		// The window surface covers the whole view, so the backdrop and
		// shadow Qt paints never show beside the picture: an inset kept
		// for them would only frame the picture in black.
		fInset.store(false);
		return 0;
	}
	zGLCurrentScope scope(fScreen.get());
	zGLFramebuffer* standIn = nullptr;
	if (scope.Result() != 0
		|| zGLFramebuffer::Create(std::max(width, 1), std::max(height, 1), GL_TEXTURE_RECTANGLE, &standIn) != 0)
		return zerr_failed;
	fStandIn.reset(standIn);
	fStandIn->Bind();
	glClearColor(0, 0, 0, 1);
	glClear(GL_COLOR_BUFFER_BIT);
	return 0;
}

void OGLImplementation_egl::resize()
{
	std::lock_guard<std::mutex> lock(fFrameLock);
	BufferRect rect;
	if (buffer_rect_of(fFrame, fInset.load(), &rect))
		fBufferRect = rect;
}

GLuint OGLImplementation_egl::GetDisplayPBuffer()
{
	std::lock_guard<std::recursive_mutex> lock(fContextLock);
	return fBacking ? fBacking->Texture() : 0;
}

void OGLImplementation_egl::Get3DContentFrame(float* outFrame)
{
	if (outFrame == nullptr)
		return;
	zRect frame;
	{
		std::lock_guard<std::mutex> lock(fFrameLock);
		frame = fFrame;
	}
	if (fInset.load()) {
		frame.left += kInsetLeftTop;
		frame.top += kInsetLeftTop;
		frame.right -= kInsetRightBottom;
		frame.bottom -= kInsetRightBottom;
	}
	outFrame[0] = float(frame.left);
	outFrame[1] = float(frame.top);
	outFrame[2] = float(frame.right);
	outFrame[3] = float(frame.bottom);
}

void OGLImplementation_egl::GetPBufferSize(float* outWidth, float* outHeight)
{
	if (outWidth != nullptr)
		*outWidth = float(fBackingWidth.load());
	if (outHeight != nullptr)
		*outHeight = float(fBackingHeight.load());
}

void OGLImplementation_egl::MakeContextVisible()
{
	fDrawableVisible = fVisible.load();
}

int32_t OGLImplementation_egl::ResizeInternalBacking(int32_t width, int32_t height)
{
	if (width <= 0 || height <= 0)
		return zerr_bad_argument;
	std::lock_guard<std::recursive_mutex> lock(fContextLock);
	if (!fEngine)
		return 0;
	fBackingDrawn.Reset();
	return make_backing_locked(width, height);
}

void OGLImplementation_egl::ChangeDisplayFlags(uint32_t set, uint32_t clear)
{
	if ((set & kFlagSyncToRefresh) != 0)
		fVsyncRequested.store(true);
	if ((clear & kFlagSyncToRefresh) != 0)
		fVsyncRequested.store(false);
}

// The starter only queues work for the main thread, so it is called with
// the lock held: the view cannot go meanwhile.
void OGLImplementation_egl::InitalizeHeadlessDisplay()
{
	std::lock_guard<std::mutex> lock(fStarterLock);
	if (fHeadlessStarter)
		fHeadlessStarter();
}

// Makes the screen context current with its window surface, or with its
// stand-in bound. The caller saved what was current and holds the lock.
bool OGLImplementation_egl::make_screen_current_locked()
{
	if (!fScreen)
		return false;
	if (fSurface != EGL_NO_SURFACE)
		return fScreen->MakeCurrent(fSurface) == 0;
	if (!fStandIn || fScreen->MakeCurrent() != 0)
		return false;
	fStandIn->Bind();
	return true;
}

// One resize request makes the next two draws resize: a request adds 2,
// each draw adds 1 and resizes unless that gave 1, then takes both back.
void OGLImplementation_egl::DrawContext()
{
	if (fPendingResizes.fetch_add(1, std::memory_order_acq_rel) + 1 != 1) {
		fPendingResizes.fetch_add(-1, std::memory_order_acq_rel);
		resize();
	}
	fPendingResizes.fetch_add(-1, std::memory_order_acq_rel);

	std::lock_guard<std::recursive_mutex> lock(fContextLock);
	if (!fBacking || !fBlitted.load())
		return;
	// The engine's drawing into the backing, on its context, current here.
	if (fEngine->IsCurrent())
		fBackingDrawn.Put();
	zGLSavedCurrent saved;
	saved.Save();
	if (make_screen_current_locked()) {
		const bool vsync = fVsyncRequested.load();
		if (vsync != fVsyncApplied) {
			if (fSurface != EGL_NO_SURFACE)
				eglSwapInterval(display_handle(), vsync ? 1 : 0);
			fVsyncApplied = vsync;
		}
		fBackingDrawn.Wait(kBackingWaitNanos);
		draw_backing_locked();
	}
	saved.Restore();
}

// The backing stretched onto the buffer rectangle; the inset around it
// cleared to the backdrop's black.
void OGLImplementation_egl::draw_backing_locked()
{
	const BufferRect rect = GetBufferRect();
	glDisable(GL_SCISSOR_TEST);
	glClearColor(0, 0, 0, 1);
	glClear(GL_COLOR_BUFFER_BIT);
	glViewport(rect.x, rect.y, rect.width, rect.height);
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
	glDisable(GL_BLEND);
	glDisable(GL_DEPTH_TEST);
	glEnable(GL_TEXTURE_RECTANGLE);
	glBindTexture(GL_TEXTURE_RECTANGLE, fBacking->Texture());
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
	const float w = float(fBacking->Width());
	const float h = float(fBacking->Height());
	glBegin(GL_QUADS);
	glTexCoord2f(0, h);
	glVertex2f(-1, 1);
	glTexCoord2f(0, 0);
	glVertex2f(-1, -1);
	glTexCoord2f(w, 0);
	glVertex2f(1, -1);
	glTexCoord2f(w, h);
	glVertex2f(1, 1);
	glEnd();
	glBindTexture(GL_TEXTURE_RECTANGLE, 0);
	glDisable(GL_TEXTURE_RECTANGLE);
	if (fSurface == EGL_NO_SURFACE)
		glFinish();  // the stand-in is read on other contexts
}

void OGLImplementation_egl::SwapContext()
{
	std::lock_guard<std::recursive_mutex> lock(fContextLock);
	if (fSurface == EGL_NO_SURFACE || !fBlitted.load())
		return;
	zGLSavedCurrent saved;
	saved.Save();
	if (fScreen->MakeCurrent(fSurface) == 0)
		eglSwapBuffers(display_handle(), fSurface);
	saved.Restore();
}

int32_t OGLImplementation_egl::GetHeadlessRGBADisplayBuffer(int32_t width, int32_t height, int32_t rowBytes,
	void** outBuffer)
{
	if (outBuffer == nullptr)
		return zerr_bad_argument;
	*outBuffer = nullptr;
	return fPool->Take(width, height, rowBytes, outBuffer);
}

// A's, R's, G's and B's bytes become 0xAARRGGBB words in host order (what
// QImage::Format_ARGB32 holds, alpha straight), in place; the image keeps
// the buffer and gives it back to the pool when its last copy goes.
void OGLImplementation_egl::CommitHeadlessRGBADisplayBuffer(void* buffer)
{
	gvBufferPool::Geometry geometry;
	if (buffer == nullptr || fPool->Claim(buffer, &geometry) != 0)
		return;
	for (int32_t y = 0; y < geometry.height; y++) {
		auto* row = static_cast<uint8_t*>(buffer) + size_t(y) * size_t(geometry.rowBytes);
		auto* words = reinterpret_cast<uint32_t*>(row);
		for (int32_t x = 0; x < geometry.width; x++) {
			const uint8_t* p = row + size_t(x) * 4;
			words[x] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
		}
	}
	QImage image = gvBufferPool::Wrap(fPool, buffer, geometry);
	std::lock_guard<std::mutex> lock(fImageLock);
	fImage.swap(image);
	fImageCounter++;
}

int32_t OGLImplementation_egl::GetImage(QImage* outImage) const
{
	std::lock_guard<std::mutex> lock(fImageLock);
	if (outImage != nullptr)
		*outImage = fImage;
	return fImageCounter;
}

int32_t OGLImplementation_egl::ImageCounter() const
{
	std::lock_guard<std::mutex> lock(fImageLock);
	return fImageCounter;
}

int32_t OGLImplementation_egl::BufferAllocations() const
{
	return fPool->Allocations();
}
