#pragma once
#include <cstdint>
#include <memory>
#include <mutex>

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include "moEncodedPreview.h"
#include "moMediaRecord.h"
#include "xCUnknown.h"
#include "zGLScope.h"

class zGLContext;

// The newest encoded frame of an output, drawn over its view at every
// present: centred at its own size over a dark backdrop when it fits the
// view, else stretched over it; until the first frame, a spinner that fades
// in. Frames are copied into a staging block first and uploaded on the
// preview's own context (of the share group) on the encoder's thread;
// drawing happens on whatever context the view has current, after waiting
// on the upload's fence.
class roEncodedPreview : public xCObject<moXIEncodedPreviewCallback> {
public:
	static constexpr int32_t kSpinnerCell = 32;
	static constexpr int32_t kSpinnerColumns = 6;
	static constexpr int32_t kSpinnerCells = 24;

	roEncodedPreview() = default;

	int32_t Concrete_QueryInterface(const char* name, void** out) override;
	int32_t AcceptsFormat(const moMediaRecord& format) override;
	// -1 for no pixels, or a size, colour space or row bytes other than the
	// format announced; roerr_ogl_out_of_memory without a texture.
	int32_t Frame(const void* pixels, int32_t length, const moMediaRecord& format, int32_t tagLow,
		int32_t tagHigh) override;
	int32_t SetState(int32_t state, const moMediaRecord* format) override;

	void SetContext(zGLContext* screen, EGLConfig config);
	// On the calling thread's current context; nothing while inactive.
	void Draw();

	int64_t FramesReceived();
	float Fade();
	int32_t SpinnerStep();

protected:
	~roEncodedPreview() override;

private:
	int32_t set_up(const moMediaRecord& format);
	void load_spinner();
	int32_t make_texture_locked();
	void backdrop(float alpha);
	void spinner();

	EGLConfig fConfig = nullptr;
	zGLContext* fScreen = nullptr;  // borrowed: the host's screen context
	std::unique_ptr<zGLContext> fContext;  // uploads
	// The announced format, written by SetState 1 before frames come.
	moMediaRecord fFormat;
	int32_t fWidth = 0, fHeight = 0, fRowBytes = 0;
	uint32_t fColourSpace = 0;
	GLenum fUploadFormat = GL_BGRA, fUploadType = GL_UNSIGNED_INT_8_8_8_8_REV;
	GLenum fInternalFormat = GL_RGBA;
	bool fConvert = false;
	std::unique_ptr<uint8_t[]> fStaging;  // the encoder thread's
	int64_t fStagingSize = 0;

	std::recursive_mutex fLock;
	GLuint fTexture = 0;       // guarded by fLock
	zGLFence fUploaded;        // guarded by fLock
	int32_t fTags[2] = {};     // guarded by fLock
	bool fActive = false;      // guarded by fLock
	int64_t fFrames = 0;       // guarded by fLock
	int32_t fFadeTenths = 0;   // guarded by fLock; the spinner's fade-in
	GLuint fSpinner = 0;       // guarded by fLock
	int32_t fSpinnerStep = 0;  // guarded by fLock
};
