#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "roEncodedPreview.h"
#include "roMediaBuffer.h"
#include "roOGLInterfaces.h"
#include "roXIDisplay.h"
#include "roYUVProgramDrawer.h"
#include "xRef.h"
#include "zGLScope.h"

class roOGLContextPool;
class roOGLCopyRenderer;
class roOGLExternalDisplay;
class roCoreImageManager;
class roOGL3DSceneRenderer;
class zGLFramebuffer;

// The engine side of one video view: the output a render program composes
// into, on the context of a host view (the video view plug-in's backing)
// or, without a host, on a context and framebuffer of its own. It presents
// each frame to the host, reads the picture back for outputs (through its
// roYUVProgramDrawer), writes PNG snapshots, and owns the copy renderer
// that draws into it.
//
// Made by the OpenGL buffer group's CreateOutputDevice on the main thread;
// drawn, presented and resized on its ticker thread; read by an output's
// media consumer. The view takes no lock for drawing (the render program
// holds the group's); the fence of the last composed picture has its own.
class roOGLOutputView : public roMediaBuffer {
public:
	static constexpr const char* kHasFragment = "ro:has_fragment";
	static constexpr const char* kUseGPUYUV = "ro:use_gpu_yuv";
	static constexpr const char* kAsyncReadOutput = "ro:async_readoutput";

	// host may be null (a hostless view); a reference is taken.
	roOGLOutputView(xIUnknown* host, std::shared_ptr<roOGLContextPool> pool);

	// Hosted: the host's context with its backing. The host's error; 0.
	int32_t InitializeContext(int32_t width, int32_t height, int32_t flags, zGLContext** outContext,
		EGLConfig config);
	// Hostless: a context of the share group with a framebuffer of width x
	// height. -22 for a size not positive, -1 when either cannot be made.
	int32_t InitializeHostless(int32_t width, int32_t height, EGLConfig config);

	void* LockPixels() override;  // null: the view has no processor pixels
	void UnlockPixels() override;
	void ClearPixels() override;
	int64_t DataSize() override;  // width x height x 4
	int32_t QueryInterface(const char* name, void** out) override;
	int32_t Concrete_QueryInterface(const char* name, void** out) override;
	void SetRenderParams(const mo_time_rec& time) override;
	void DidComposite(int32_t flag) override;
	// Flushes the view's context when it is current here, then lets it go.
	void FinishDrawing(int32_t flags) override;
	void WillRenderSources() override;
	void DidRenderSources() override;
	void StartOutput() override;
	void StopOutput() override;
	void Flush() override;
	void WillRenderOnCueThread(roMediaFrame* frame) override;
	uint32_t SetFlags(uint32_t set, uint32_t clear) override;
	int32_t SetVideoFormat(const zRecord& format) override;  // Resize
	bool GetOutputFormat(zRecord* format, int32_t index) override;  // '2vuy'
	int32_t ReadOutput(void* destination, int32_t bytes, int32_t* outLength) override;
	int32_t BeginReadOutput(void* destination, int32_t bytes, int32_t* outLength, int32_t* outRequestID) override;
	int32_t FinishReadOutput(void* destination, int32_t requestID) override;
	bool IsAsyncReadOutput() override;
	int32_t SetOutputFormat(zRecord* format) override;  // -1 without a host
	int32_t SelectReadSize(const zRecord& format) override;  // hosted views, after SetOutputFormat
	void EndReadOutput() override;
	roRenderer* GetProgramRenderer() override;     // the copy renderer, no reference added
	// The scene renderer every video program composes through, made on
	// first use at the view's size; a reference for the caller.
	roRenderer* GetVideoTargetRenderer() override;

	// The new size, then the host's backing; the host's result (0 hostless).
	int32_t Resize(const zRecord& format);
	void MakeCurrent();
	void ClearCurrent();
	void SwapBuffers();
	zGLContext* GetContext() const { return fContext; }
	EGLConfig GetEGLConfig() const { return fConfig; }
	void SetDebugText(const char* text);
	int32_t Snapshot(const char* path);
	// Waits, on the calling thread's context, for the last composed
	// picture to be drawn. Any thread.
	void WaitForPicture();
	roEncodedPreview* GetEncodedPreview() const { return fPreview.Get(); }
	roOGLExternalDisplay* GetExternalDisplay() const { return fExternalDisplay.Get(); }

protected:
	~roOGLOutputView() override;

private:
	template <class Interface>
	class ro_part : public Interface {
	public:
		explicit ro_part(roOGLOutputView* view) : fView(view) {}
		int32_t QueryInterface(const char* name, void** out) override { return fView->QueryInterface(name, out); }
		int32_t AddRef() override { return fView->AddRef(); }
		int32_t Release() override { return fView->Release(); }

	protected:
		roOGLOutputView* fView;
	};
	class ro_context_part : public ro_part<roXIDOGLContext> {
	public:
		using ro_part::ro_part;
		void MakeCurrent() override { fView->MakeCurrent(); }
		void ClearCurrent() override { fView->ClearCurrent(); }
		void SwapBuffers() override { fView->SwapBuffers(); }
		zGLContext* GetContext() override { return fView->GetContext(); }
	};
	class ro_debug_part : public ro_part<roXIDebugDisplay> {
	public:
		using ro_part::ro_part;
		void SetDebugText(const char* text) override { fView->SetDebugText(text); }
	};
	class ro_snapshot_part : public ro_part<roXIDisplaySnapshot> {
	public:
		using ro_part::ro_part;
		int32_t Snapshot(const char* path) override { return fView->Snapshot(path); }
	};
	// The view is no texture; effects learn the target's config from it.
	class ro_texture_part : public ro_part<roXIOGLTexture> {
	public:
		using ro_part::ro_part;
		GLuint GetTexture() override { return 0; }
		bool HasTexture() override { return false; }
		GLuint FinishAndGetTexture() override { return 0; }
		EGLConfig GetEGLConfig() override { return fView->GetEGLConfig(); }
		void SetFlipped() override {}
		bool IsFlipped() override { return false; }
	};

	void set_size(int32_t width, int32_t height);
	void read_host_size(int32_t* outWidth, int32_t* outHeight);

	ro_context_part fContextPart{ this };
	ro_debug_part fDebugPart{ this };
	ro_snapshot_part fSnapshotPart{ this };
	ro_texture_part fTexturePart{ this };

	xRef<xIUnknown> fHost;
	xRef<roXIDOutputView_oglmac> fHostView;
	xRef<roXIDisplay> fHostDisplay;
	const std::shared_ptr<roOGLContextPool> fPool;
	zGLContext* fContext = nullptr;  // the host's, or fOwnContext
	std::unique_ptr<zGLContext> fOwnContext;
	std::unique_ptr<zGLFramebuffer> fFramebuffer;  // hostless: the picture
	EGLConfig fConfig = nullptr;
	bool fHasFragmentPrograms = false;
	std::string fDebugText;
	bool fDebugTextSet = false;
	roOGLCopyRenderer* fCopyRenderer = nullptr;  // reference held
	roOGL3DSceneRenderer* fSceneRenderer = nullptr;  // reference held; made by the ticker
	roYUVProgramDrawer fDrawer;
	xRef<roEncodedPreview> fPreview;
	xRef<roOGLExternalDisplay> fExternalDisplay;  // hosted views only
	xRef<roCoreImageManager> fCoreImageManager;  // lends the filter renderers their work slots

	// The ticker's MakeCurrent and ClearCurrent pair up across calls.
	zGLSavedCurrent fSaved;
	int32_t fCurrentDepth = 0;

	std::mutex fPictureLock;
	zGLFence fPicture;  // guarded by fPictureLock
};
