/*
 * The output buffer that a composition is drawn into, either on a context borrowed from a host
 * view or on an own context with a framebuffer. SetRenderParams makes the context current, and
 * DidComposite sets a fence and releases it. Readers on other contexts wait for that fence through
 * WaitForPicture. Flush then shows the picture on the external display and in the host, and
 * fDrawer handles reading it back. One of the two Initialize methods must succeed before drawing.
 */
#include "roOGLOutputView.h"

#include <cstring>
#include <vector>

#include "clPicture.h"
#include "moMediaKeys.h"
#include "roCoreImageManager.h"
#include "roFilterLibrary.h"
#include "roOGLContextPool.h"
#include "roOGL3DSceneRenderer.h"
#include "roOGLExternalDisplay.h"
#include "roOGLTexture.h"
#include "roOGLVideoRenderer.h"
#include "zErrors.h"
#include "zGLCapabilities.h"
#include "zGLContext.h"
#include "zGLFramebuffer.h"

namespace {

constexpr uint64_t kPictureWaitNanos = 1000000000;  // a lost GPU must not hang the consumer
constexpr uint32_t kHighQuality = 'qHig';

// One library shared by the image managers of all views.
roFilterLibrary gFilterLibrary;

}  // namespace

roOGLOutputView::roOGLOutputView(xIUnknown* host, std::shared_ptr<roOGLContextPool> pool)
	: fPool(std::move(pool)), fPreview(new roEncodedPreview),
	  fCoreImageManager(new roCoreImageManager(&gFilterLibrary))
{
	if (host != nullptr) {
		fHost = xRef<xIUnknown>::Retain(host);
		// The host may support either interface or neither. The members then stay empty, and the
		// methods that use them test for that.
		host->QueryInterface(kroXIDOutputView_oglmac, (void**)fHostView.Out());
		host->QueryInterface(kroXIDisplay, (void**)fHostDisplay.Out());
		fExternalDisplay = xRef<roOGLExternalDisplay>(new roOGLExternalDisplay);
	}
	SetSampleCount(1);
	if (roYUVProgramDrawer::RendererWantsAsyncReadout())
		SetBool(kAsyncReadOutput, true);
	// The callback holds a bare pointer to this view, so the drawer must not call it once the view
	// has gone.
	fDrawer.SetPictureWait([this] { WaitForPicture(); });
}

roOGLOutputView::~roOGLOutputView()
{
	fDrawer.Release();
	if (fCopyRenderer != nullptr)
		fCopyRenderer->Release();
	if (fSceneRenderer != nullptr)
		fSceneRenderer->Release();
	// The framebuffer's objects go with the own context when it cannot be
	// made current here.
	zGLCurrentScope scope(fContext);
	std::lock_guard<std::mutex> lock(fPictureLock);
	// The fence is a GL object and is dropped only with the context current. The lock keeps a
	// waiting reader out meanwhile.
	if (scope.Result() == 0)
		fPicture.Reset();
	fFramebuffer.reset();
}

void roOGLOutputView::set_size(int32_t width, int32_t height)
{
	SetUInt32(kMoType, kMoTypeVideo);
	SetUInt32(kMoColourSpace, 'rgba');
	SetInt32(kMoWidth, width);
	SetInt32(kMoHeight, height);
}

// Fragment programs are asked on the view's context, current for the
// question only.
static bool has_fragment_programs(zGLContext* context)
{
	zGLCurrentScope scope(context);
	zGLCapabilities caps;
	return scope.Result() == 0 && zGLCapabilities::Query(&caps) == 0 &&
		caps.HasExtension("GL_ARB_fragment_program");
}

int32_t roOGLOutputView::InitializeContext(int32_t width, int32_t height, int32_t flags,
	zGLContext** outContext, EGLConfig config)
{
	if (outContext == nullptr)
		return zerr_bad_argument;
	*outContext = nullptr;
	if (!fHostView)
		return zerr_failed;
	zGLContext* context = nullptr;
	if (int32_t err = fHostView->InitializeContext(width, height, flags, &context, config); err != 0)
		return err;
	if (context == nullptr)
		return zerr_failed;
	// Borrowed from the host and not deleted by this view. fOwnContext stays empty, which is how
	// ReadOutput tells the two kinds of view apart.
	fContext = context;
	fConfig = config;
	// The preview gets the screen context, not the view's, because Flush draws it there.
	fPreview->SetContext(fHostView->GetScreenContext(), config);
	set_size(width, height);
	fHasFragmentPrograms = has_fragment_programs(fContext);
	// GPU conversion is switched on only where fragment programs exist. A caller can still turn it
	// off by setting kUseGPUYUV to false before SetOutputFormat.
	if (fHasFragmentPrograms) {
		SetBool(kHasFragment, true);
		SetBool(kUseGPUYUV, true);
	}
	*outContext = fContext;
	return 0;
}

int32_t roOGLOutputView::InitializeHostless(int32_t width, int32_t height, EGLConfig config)
{
	if (width <= 0 || height <= 0)
		return zerr_bad_argument;
	zGLContext* context = nullptr;
	if (zGLContext::Create(&context) != 0)
		return zerr_failed;
	// Owned here, with fContext as a plain pointer to the same context, so the other methods need
	// not know which kind of view this is.
	fOwnContext.reset(context);
	fContext = context;
	fConfig = config;
	zGLCurrentScope scope(fContext);
	if (scope.Result() != 0)
		return zerr_failed;
	zGLFramebuffer* framebuffer = nullptr;
	if (zGLFramebuffer::Create(width, height, GL_TEXTURE_RECTANGLE, &framebuffer) != 0)
		return zerr_failed;
	fFramebuffer.reset(framebuffer);
	// Bound for good: nothing but this view draws on its context.
	fFramebuffer->Bind();
	// The clear colour stays in the context, so a later ClearPixels also gives opaque black.
	glClearColor(0, 0, 0, 1);
	glClear(GL_COLOR_BUFFER_BIT);
	glEnable(GL_TEXTURE_RECTANGLE);
	set_size(width, height);
	fDrawer.BindHostless(fFramebuffer->Texture(), width, height);
	return 0;
}

void* roOGLOutputView::LockPixels()
{
	// The picture lives on the GPU and has no address to hand out. ReadOutput and Snapshot copy it
	// instead.
	return nullptr;
}

void roOGLOutputView::UnlockPixels()
{
}

void roOGLOutputView::ClearPixels()
{
	zGLCurrentScope scope(fContext);
	if (scope.Result() == 0)
		glClear(GL_COLOR_BUFFER_BIT);
}

int64_t roOGLOutputView::DataSize()
{
	// Four bytes per pixel, so 1920x1080 gives 8294400. The width is widened first so that the
	// product cannot overflow 32 bits.
	return int64_t(AsInt32(kMoWidth, 0)) * AsInt32(kMoHeight, 0) * 4;
}

int32_t roOGLOutputView::QueryInterface(const char* name, void** out)
{
	return Concrete_QueryInterface(name, out);
}

int32_t roOGLOutputView::Concrete_QueryInterface(const char* name, void** out)
{
	// The view's own parts answer first, then the image manager and the external display.
	// Everything else goes to the preview, including a request for the external display when there
	// is no host.
	if (CompareInterfaceName(name, kroXIOGLTexture))
		return GetInterface(&fTexturePart, out);
	if (CompareInterfaceName(name, kroXIDebugDisplay))
		return GetInterface(&fDebugPart, out);
	if (CompareInterfaceName(name, kroXIDOGLContext))
		return GetInterface(&fContextPart, out);
	if (CompareInterfaceName(name, kroXIDisplaySnapshot))
		return GetInterface(&fSnapshotPart, out);
	if (CompareInterfaceName(name, kroXICoreImageManager))
		return fCoreImageManager->QueryInterface(name, out);
	if (fExternalDisplay && CompareInterfaceName(name, kroXIExternalDisplay))
		return fExternalDisplay->QueryInterface(name, out);
	return fPreview->QueryInterface(name, out);
}

void roOGLOutputView::MakeCurrent()
{
	if (fContext == nullptr)
		return;
	// Calls nest: only the step from 0 to 1 saves the caller's context and switches. Each call
	// needs its own ClearCurrent.
	if (fCurrentDepth++ > 0)
		return;
	fSaved.Save();
	fContext->MakeCurrent();
}

void roOGLOutputView::ClearCurrent()
{
	// A surplus call is ignored, so the depth cannot go below 0.
	if (fContext == nullptr || fCurrentDepth == 0)
		return;
	if (--fCurrentDepth == 0)
		fSaved.Restore();
}

// Surfaceless contexts draw into framebuffer objects: the host shows its
// backing itself (DrawContext), so there is nothing to swap here.
void roOGLOutputView::SwapBuffers()
{
}

void roOGLOutputView::SetRenderParams(const mo_time_rec& time)
{
	// This level stays open when the method returns. DidComposite and FinishDrawing each give one
	// level back.
	MakeCurrent();
	// The first pass with a context of the share group current: names
	// left behind by frames that went on other threads go now.
	if (fPool)
		fPool->DeletePending();
	roMediaBuffer::SetRenderParams(time);
}

// The fence lets readers on other contexts wait for this picture.
void roOGLOutputView::DidComposite(int32_t)
{
	// A fence marks the commands of the context that is current, so on another context it would
	// say nothing about this picture.
	if (fContext != nullptr && fContext->IsCurrent()) {
		std::lock_guard<std::mutex> lock(fPictureLock);
		fPicture.Put();
	}
	ClearCurrent();
}

void roOGLOutputView::FinishDrawing(int32_t)
{
	if (fContext != nullptr && fContext->IsCurrent())
		glFlush();
	ClearCurrent();
}

void roOGLOutputView::WaitForPicture()
{
	// The lock is held during the wait, so DidComposite cannot replace the fence under a reader.
	// It may in turn be held up for as long as the wait lasts.
	std::lock_guard<std::mutex> lock(fPictureLock);
	fPicture.Wait(kPictureWaitNanos);
}

void roOGLOutputView::WillRenderSources()
{
	MakeCurrent();
}

void roOGLOutputView::DidRenderSources()
{
	ClearCurrent();
}

void roOGLOutputView::StartOutput()
{
	if (!fHostDisplay || !fHostView)
		return;
	MakeCurrent();
	fHostView->MakeContextVisible();
	ClearCurrent();
}

void roOGLOutputView::StopOutput()
{
	StartOutput();
}

void roOGLOutputView::Flush()
{
	MakeCurrent();
	// The external display draws on its own context, so it is given the wait for the fence along
	// with the texture.
	if (fHostView && fExternalDisplay) {
		float width = 0, height = 0;
		fHostView->GetPBufferSize(&width, &height);
		fExternalDisplay->ShowTexture(fHostView->GetDisplayPBuffer(), int32_t(width), int32_t(height),
			[this] { WaitForPicture(); });
	}
	SwapBuffers();
	if (fHostView) {
		// The order matters: the host draws its backing, the preview goes over it on the screen
		// context, and only then is the result swapped. The inner scope ends first, so the view's
		// context is current again for the swap call.
		fHostView->DrawContext();
		{
			zGLCurrentScope screen(fHostView->GetScreenContext());
			if (screen.Result() == 0)
				fPreview->Draw();
		}
		fHostView->SwapContext();
		fHostView->MakeContextVisible();
	}
	ClearCurrent();
}

void roOGLOutputView::WillRenderOnCueThread(roMediaFrame* frame)
{
	if (frame == nullptr)
		return;
	roXIOGLTexture* texture = nullptr;
	if (frame->QueryInterface(kroXIOGLTexture, (void**)&texture) != 0)
		return;
	xRef<roXIOGLTexture> hold(texture);
	// Finishes a texture on the view's context ahead of the drawing. Frames without a texture are
	// left alone.
	if (texture->HasTexture()) {
		zGLCurrentScope scope(fContext);
		if (scope.Result() == 0)
			texture->FinishAndGetTexture();
	}
}

uint32_t roOGLOutputView::SetFlags(uint32_t set, uint32_t clear)
{
	if (fHostDisplay)
		fHostDisplay->ChangeDisplayFlags(set, clear);
	return roMediaBuffer::SetFlags(set, clear);
}

int32_t roOGLOutputView::SetVideoFormat(const zRecord& format)
{
	return Resize(format);
}

bool roOGLOutputView::GetOutputFormat(zRecord* format, int32_t index)
{
	// Only one format is offered, so an index above 0 ends a caller's enumeration.
	if (format == nullptr || index > 0)
		return false;
	format->SetUInt32(kMoType, kMoTypeVideo);
	format->SetUInt32(kMoColourSpace, '2vuy');
	return true;
}

int32_t roOGLOutputView::ReadOutput(void* destination, int32_t bytes, int32_t* outLength)
{
	// The last argument is true for a hostless view.
	return fDrawer.ReadOutput(destination, bytes, outLength, fOwnContext != nullptr);
}

int32_t roOGLOutputView::BeginReadOutput(void* destination, int32_t bytes, int32_t* outLength,
	int32_t* outRequestID)
{
	return fDrawer.StartAsyncRead(destination, bytes, outLength, outRequestID);
}

int32_t roOGLOutputView::FinishReadOutput(void* destination, int32_t requestID)
{
	return fDrawer.FinishAsyncRead(destination, requestID);
}

bool roOGLOutputView::IsAsyncReadOutput()
{
	return AsBool(kAsyncReadOutput, false);
}

int32_t roOGLOutputView::SetOutputFormat(zRecord* format)
{
	if (!fHostView || format == nullptr)
		return zerr_failed;
	const moMediaRecord asked(*format);
	// The GPU path needs both the extension found at initialization and the kUseGPUYUV setting,
	// which counts as true when it is absent.
	return fDrawer.Init(fHostView.Get(), asked, fHasFragmentPrograms && AsBool(kUseGPUYUV, true));
}

int32_t roOGLOutputView::SelectReadSize(const zRecord& format)
{
	if (!fHostView)
		return zerr_not_implemented;
	return fDrawer.SelectSize(moMediaRecord(format));
}

void roOGLOutputView::EndReadOutput()
{
	fDrawer.Release();
}

roRenderer* roOGLOutputView::GetProgramRenderer()
{
	// Made on first use and released in the destructor. No reference is added for the caller,
	// unlike in GetVideoTargetRenderer.
	if (fCopyRenderer == nullptr)
		fCopyRenderer = new roOGLCopyRenderer;
	return fCopyRenderer;
}

roRenderer* roOGLOutputView::GetVideoTargetRenderer()
{
	// Made on first use with the view's context current, at the size recorded at that moment.
	// Without a context the result is null and a later call tries again.
	if (fSceneRenderer == nullptr) {
		zGLCurrentScope scope(fContext);
		if (scope.Result() != 0)
			return nullptr;
		fSceneRenderer = new roOGL3DSceneRenderer(AsInt32(kMoWidth, 0), AsInt32(kMoHeight, 0));
	}
	// This reference is the caller's. The view keeps its own until the destructor.
	fSceneRenderer->AddRef();
	return fSceneRenderer;
}

int32_t roOGLOutputView::Resize(const zRecord& format)
{
	const int32_t width = format.AsInt32(kMoWidth, 0);
	const int32_t height = format.AsInt32(kMoHeight, 0);
	SetInt32(kMoWidth, width);
	SetInt32(kMoHeight, height);
	// Only an existing renderer needs the new viewport; one made later reads the size from the
	// record.
	if (fSceneRenderer != nullptr) {
		zGLCurrentScope scope(fContext);
		if (scope.Result() == 0)
			fSceneRenderer->SetViewport(width, height);
	}
	return fHostDisplay ? fHostDisplay->ResizeInternalBacking(width, height) : 0;
}

void roOGLOutputView::SetDebugText(const char* text)
{
	// Null counts as an empty text, and the flag still records that a text was set.
	fDebugText = text != nullptr ? text : "";
	fDebugTextSet = true;
}

void roOGLOutputView::read_host_size(int32_t* outWidth, int32_t* outHeight)
{
	*outWidth = AsInt32(kMoWidth, 0);
	*outHeight = AsInt32(kMoHeight, 0);
	// With a host, the size of its backing replaces the recorded size, since that is what is read.
	if (fHostView) {
		float width = 0, height = 0;
		fHostView->GetPBufferSize(&width, &height);
		*outWidth = int32_t(width);
		*outHeight = int32_t(height);
	}
}

// Read on the view's context (its framebuffer stays bound there), turned
// upright and written as PNG through a temporary file.
int32_t roOGLOutputView::Snapshot(const char* path)
{
	if (path == nullptr)
		return zerr_bad_argument;
	int32_t width = 0, height = 0;
	read_host_size(&width, &height);
	if (width <= 0 || height <= 0 || fContext == nullptr)
		return zerr_failed;
	const int32_t rowBytes = width * 4;
	std::vector<uint8_t> rows(size_t(rowBytes) * size_t(height));
	{
		zGLCurrentScope scope(fContext);
		if (scope.Result() != 0)
			return zerr_failed;
		// The read must not overtake the composition, so it waits for the fence first.
		WaitForPicture();
		// Set explicitly, because another reader on this context may have left other values. Rows
		// are width * 4 bytes long, so an alignment of 4 adds no padding.
		glPixelStorei(GL_PACK_ALIGNMENT, 4);
		glPixelStorei(GL_PACK_ROW_LENGTH, 0);
		glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
	}
	clPicture picture;
	if (picture.Create(width, height, rowBytes, nullptr) != 0)
		return zerr_failed;
	uint32_t* pixels = nullptr;
	uint32_t pictureRowBytes = 0;
	if (picture.LockPixels(&pixels, &pictureRowBytes) != 0)
		return zerr_failed;
	auto* out = reinterpret_cast<uint8_t*>(pixels);
	// GL returns the bottom row first. With a height of 480, picture row 0 takes read row 479 and
	// row 479 takes row 0. Each side steps by its own row length, since the picture may pad its
	// rows.
	for (int32_t y = 0; y < height; y++)
		std::memcpy(out + size_t(y) * pictureRowBytes, rows.data() + size_t(height - 1 - y) * rowBytes, size_t(rowBytes));
	// The pixels are unlocked before the picture is written out.
	picture.UnlockPixels();
	return picture.WriteToFile(path, kHighQuality) == 0 ? 0 : zerr_failed;
}
