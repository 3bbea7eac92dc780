#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "moMediaKeys.h"
#include "roMediaFrame.h"
#include "roOGLInterfaces.h"
#include "zGLScope.h"

class roOGLContextPool;
class zGLFramebuffer;

// The upload format and type of a colour space: '2vuy' and 'yuvs' as
// GL_YCBCR_MESA (with ycbcr true; else nothing: they go through a
// conversion pass), 'gry8' as luminance, every other one as BGRA. False
// when the colour space has no direct upload.
bool roOGLUploadFormat(uint32_t colourSpace, bool ycbcr, GLenum* outFormat, GLenum* outType);

// The frame of the OpenGL buffer group, in one or both of two uses:
//
// - a picture written by the processor: a writer thread locks a buffer,
//   writes and unlocks it (LockPixelsAt, UnlockPixelsAt); the rendering
//   thread then uploads it (CommitPixelsAt) and draws its texture. With
//   kFlagFourBuffers a writer fills one buffer while another is shown. The
//   upload copies the pixels, so a buffer is free again when it returns.
// - a render target: BeginRendering, GL drawing, EndRendering on one
//   thread, into a framebuffer object with a rectangle colour texture,
//   made on a context of the group's pool that the frame keeps for its
//   life. FinishAndGetTexture fences the drawing; consumers on other
//   contexts wait on the fence before they sample.
//
// Per buffer: idle -> busy (locked) -> dirty (written) -> current
// (uploaded). The busy and dirty flags are atomics shared by the writers
// and the rendering thread; the rest belongs to the rendering thread,
// under the buffer group's pass.
class roOGLTexture : public roMediaFrame {
public:
	static constexpr uint32_t kFlagTargetOnly = 2;   // no processor memory: a render target only
	static constexpr uint32_t kFlagFourBuffers = 4;
	static constexpr uint32_t kFlagPriority = 0x10;  // kept for the callers; no meaning here
	static constexpr int32_t kBufferCount = 4;

	roOGLTexture(std::shared_ptr<roOGLContextPool> pool, EGLConfig config, uint32_t flags,
		bool ycbcrUpload);

	void* LockPixels() override;
	void UnlockPixels() override;
	void* LockPixelsForRead() override;
	void UnlockPixelsForRead() override;
	void CommitPixels() override;
	void* LockPixelsAt(int32_t index) override;
	void UnlockPixelsAt(int32_t index) override;
	void CommitPixelsAt(int32_t index) override;
	bool IsCommitDone(int32_t index) override;
	bool MatchesFormat(const zRecord& format, int64_t byteSize) override;  // width, height, colour space
	int32_t ReleaseHold() override;
	int64_t DataSize() override;  // one buffer: row bytes x height
	int32_t QueryInterface(const char* name, void** out) override;
	int32_t Concrete_QueryInterface(const char* name, void** out) override;
	// Takes width, height and colour space from the format and sizes one
	// buffer (four with kFlagFourBuffers) of 'mbpr' x 'mhei', rows rounded
	// up to 64 bytes. False, with no pixels, when a size is not positive,
	// beyond the limits, or the memory cannot be had; a target-only frame
	// has no memory and is true.
	bool Allocate(const zRecord& format, int32_t count) override;
	void MarkReusable() override;

	// The current buffer has been uploaded since it was last written.
	bool IsPresented();

	GLuint GetTexture();
	bool HasTexture();
	GLuint FinishAndGetTexture();
	void SetFlipped() { fFlipped = true; }
	bool IsFlipped() const { return fFlipped; }
	int32_t UploadYUVAsBGRA(GLuint* outTexture);
	int32_t BeginRendering(int32_t mode);
	void EndRendering();
	bool IsRenderTarget() const { return fTarget != nullptr; }
	EGLConfig GetEGLConfig() const { return fConfig; }

protected:
	~roOGLTexture() override;

private:
	struct Buffer {
		uint8_t* pixels = nullptr;
		std::atomic<int32_t> dirty{ 0 };
		std::atomic<bool> busy{ false };
		std::atomic<bool> uploading{ false };
		GLuint texture = 0;  // rendering thread
	};

	class ro_texture_part : public roXIOGLTextureExtensions {
	public:
		explicit ro_texture_part(roOGLTexture* frame) : fFrame(frame) {}
		int32_t QueryInterface(const char* name, void** out) override { return fFrame->QueryInterface(name, out); }
		int32_t AddRef() override { return fFrame->AddRef(); }
		int32_t Release() override { return fFrame->Release(); }
		GLuint GetTexture() override { return fFrame->GetTexture(); }
		bool HasTexture() override { return fFrame->HasTexture(); }
		GLuint FinishAndGetTexture() override { return fFrame->FinishAndGetTexture(); }
		EGLConfig GetEGLConfig() override { return fFrame->GetEGLConfig(); }
		void SetFlipped() override { fFrame->SetFlipped(); }
		bool IsFlipped() override { return fFrame->IsFlipped(); }
		int32_t UploadYUVAsBGRA(GLuint* outTexture) override { return fFrame->UploadYUVAsBGRA(outTexture); }

	private:
		roOGLTexture* fFrame;
	};
	class ro_target_part : public soXIRenderTarget {
	public:
		explicit ro_target_part(roOGLTexture* frame) : fFrame(frame) {}
		int32_t QueryInterface(const char* name, void** out) override { return fFrame->QueryInterface(name, out); }
		int32_t AddRef() override { return fFrame->AddRef(); }
		int32_t Release() override { return fFrame->Release(); }
		int32_t BeginRendering(int32_t mode) override { return fFrame->BeginRendering(mode); }
		void EndRendering() override { fFrame->EndRendering(); }
		bool IsRenderTarget() override { return fFrame->IsRenderTarget(); }

	private:
		roOGLTexture* fFrame;
	};

	bool is_valid_buffer(int32_t index) const;
	int32_t upload(Buffer& buffer);
	int32_t create_texture(Buffer& buffer);
	int32_t make_target();
	void drop_target();
	void free_shared_objects();
	int32_t width() const { return AsInt32(kMoWidth, 0); }
	int32_t height() const { return AsInt32(kMoHeight, 0); }
	uint32_t colour_space() const { return AsUInt32(kMoColourSpace, 0); }

	ro_texture_part fTexturePart{ this };
	ro_target_part fTargetPart{ this };
	const std::shared_ptr<roOGLContextPool> fPool;
	const EGLConfig fConfig;
	const uint32_t fFlags;
	const bool fYCbCrUpload;
	GLenum fUploadFormat = GL_BGRA;
	GLenum fUploadType = GL_UNSIGNED_INT_8_8_8_8_REV;
	GLenum fInternalFormat = GL_RGBA;
	bool fConvertYCbCr = false;  // 4:2:2 without the extension: a conversion pass

	// Render target; the rendering thread's.
	zGLContext* fPoolContext = nullptr;  // taken on the first BeginRendering, kept
	std::unique_ptr<zGLFramebuffer> fTarget;
	zGLFence fDrawn;
	zGLSavedCurrent fSaved;
	bool fBegun = false;  // between BeginRendering and EndRendering
	bool fProjectionCopied = false;
	bool fNeedsClear = true;
	bool fRendered = false;
	bool fReKeyed = false;
	int32_t fKeyAtReKey = 0;

	int32_t fRowBytes = 0;
	int64_t fBufferSize = 0;
	int64_t fTotalSize = 0;
	uint8_t* fMemory = nullptr;  // page-aligned, all buffers
	Buffer fBuffers[kBufferCount];
	std::atomic<int32_t> fCurrent{ 0 };
	bool fFlipped = false;

	uint8_t* fBGRACopy = nullptr;  // page-aligned, 'mhei' x 'mbpr'
	GLuint fBGRATexture = 0;
};
