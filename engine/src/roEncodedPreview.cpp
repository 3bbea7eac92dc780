/*
 * Shows incoming video frames on screen: a frame is copied, uploaded into a rectangle texture on a
 * GL context of its own, and drawn from there on the caller's context. SetContext has to supply a
 * config before SetState(1) sizes everything from the announced format; state 2 starts drawing and
 * state 3 stops it. Frame fills the staging block and the texture, then puts fUploaded, which Draw
 * waits for before it samples. Until a first frame has come, Draw fades in a grey backdrop with a
 * spinner.
 */
#include "roEncodedPreview.h"

#include <cstring>

#include "clPicture.h"
#include "moColourSpace.h"
#include "moMediaKeys.h"
#include "roErrors.h"
#include "roOGLTexture.h"
#include "roOGLYCbCrPass.h"
#include "roResources.h"
#include "zErrors.h"
#include "zGLCapabilities.h"
#include "zGLContext.h"
#include "zTrace.h"

namespace {

constexpr uint64_t kUploadWaitNanos = 1000000000;  // a lost GPU must not hang the ticker

}  // namespace

roEncodedPreview::~roEncodedPreview()
{
	if (fContext == nullptr)
		return;
	zGLCurrentScope scope(fContext.get());
	// Texture names belong to a context; deleting them while another one is current could hit that
	// context's textures.
	if (scope.Result() != 0)
		return;
	fUploaded.Reset();
	if (fTexture != 0)
		glDeleteTextures(1, &fTexture);
	if (fSpinner != 0)
		glDeleteTextures(1, &fSpinner);
}

int32_t roEncodedPreview::Concrete_QueryInterface(const char* name, void** out)
{
	if (CompareInterfaceName(name, kmoXIEncodedPreviewCallback))
		return GetInterface(static_cast<moXIEncodedPreviewCallback*>(this), out);
	return xCUnknown::Concrete_QueryInterface(name, out);
}

int32_t roEncodedPreview::AcceptsFormat(const moMediaRecord& format)
{
	const uint32_t colourSpace = format.AsUInt32(kMoColourSpace, 0);
	return colourSpace == '2vuy' || colourSpace == 'rgb ' || colourSpace == 'yuvs' ? 0 : zerr_failed;
}

void roEncodedPreview::SetContext(zGLContext* screen, EGLConfig config)
{
	fScreen = screen;
	fConfig = config;
}

int32_t roEncodedPreview::SetState(int32_t state, const moMediaRecord* format)
{
	switch (state) {
	case 1:
		return format != nullptr ? set_up(*format) : zerr_failed;
	case 2: {
		std::lock_guard<std::recursive_mutex> lock(fLock);
		fActive = true;
		// With the count at 0, Draw shows the spinner until a new frame comes, even if a texture
		// from earlier is still there.
		fFrames = 0;
		fFadeTenths = 0;
		return 0;
	}
	case 3: {
		std::lock_guard<std::recursive_mutex> lock(fLock);
		fActive = false;
		if (fTexture != 0 && fContext != nullptr) {
			zGLCurrentScope scope(fContext.get());
			if (scope.Result() == 0) {
				fUploaded.Reset();
				glDeleteTextures(1, &fTexture);
			}
		}
		fTexture = 0;
		return 0;
	}
	default:
		return zerr_failed;
	}
}

// The staging block and the texture are sized by the announced format:
// every frame must match it.
int32_t roEncodedPreview::set_up(const moMediaRecord& format)
{
	const int32_t width = format.AsInt32(kMoWidth, 0);
	const int32_t height = format.AsInt32(kMoHeight, 0);
	const uint32_t colourSpace = format.AsUInt32(kMoColourSpace, 0);
	int32_t rowBytes = format.AsInt32(kMoBytesPerRow, 0);
	// A format may leave the row length out; Frame fills the gap the same way, so the two compare
	// equal.
	if (rowBytes <= 0)
		rowBytes = moColourSpace::BytesPerRow(width, colourSpace, false);
	if (AcceptsFormat(format) != 0 || width <= 0 || height <= 0 || rowBytes <= 0 ||
		height > moColourSpace::kMaxDimension)
		return zerr_failed;
	const int64_t size = int64_t(rowBytes) * height;
	// A row must hold its pixels: at 16 bits each, 1920 pixels need 3840 bytes, while 3839 * 8 =
	// 30712 is below 30720 and refused.
	if (size > moColourSpace::kMaxFrameBytes || int64_t(rowBytes) * 8 < int64_t(width) * moColourSpace::BitsPerPixel(colourSpace))
		return zerr_failed;
	// The context is made once and kept for later formats, so the config matters only the first
	// time.
	if (fContext == nullptr) {
		zGLContext* context = nullptr;
		if (fConfig == nullptr || zGLContext::Create(&context) != 0)
			return zerr_failed;
		fContext.reset(context);
	}
	std::lock_guard<std::recursive_mutex> lock(fLock);
	// The block only grows, so a smaller format reuses it. After a failed allocation the size goes
	// to 0, to match the null block that makes Frame refuse.
	if (size > fStagingSize) {
		fStaging.reset(new (std::nothrow) uint8_t[size_t(size)]);
		fStagingSize = fStaging != nullptr ? size : 0;
		if (fStaging == nullptr)
			return roerr_ogl_out_of_memory;
	}
	fFormat.Copy(format, false, false);
	fWidth = width;
	fHeight = height;
	fRowBytes = rowBytes;
	fColourSpace = colourSpace;
	zGLCurrentScope scope(fContext.get());
	if (scope.Result() != 0)
		return zerr_failed;
	zGLCapabilities caps;
	const bool ycbcr = zGLCapabilities::Query(&caps) == 0 && caps.HasExtension("GL_MESA_ycbcr_texture");
	// When roOGLUploadFormat finds no direct upload, fConvert sends the frames through
	// roOGLYCbCrPass into an RGBA texture instead.
	fConvert = !roOGLUploadFormat(colourSpace, ycbcr, &fUploadFormat, &fUploadType);
	fInternalFormat = fUploadFormat == GL_YCBCR_MESA ? GL_YCBCR_MESA : GL_RGBA;
	if (fTexture != 0) {
		glDeleteTextures(1, &fTexture);
		fTexture = 0;
	}
	load_spinner();
	return 0;
}

// On the own context, under the lock.
void roEncodedPreview::load_spinner()
{
	// Loaded once and kept across formats. A failed load leaves 0, so the next set_up tries again,
	// and set_up itself still succeeds without a spinner.
	if (fSpinner != 0)
		return;
	clPicture picture;
	uint32_t* pixels = nullptr;
	uint32_t rowBytes = 0;
	if (picture.ReadFromFile(roResources::Path("spinner6by4.png").c_str()) != 0 ||
		picture.LockPixels(&pixels, &rowBytes) != 0) {
		zTrace::Default()->TraceNote("Cannot find spinner image\n");
		return;
	}
	glGenTextures(1, &fSpinner);
	glBindTexture(GL_TEXTURE_RECTANGLE, fSpinner);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
	// GL counts the row length in pixels, and these have four bytes: 1024 bytes make 256.
	glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(rowBytes / 4));
	glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, picture.Width(), picture.Height(), 0, GL_BGRA,
		GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
	glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
	picture.UnlockPixels();
	// Draw uses the texture from another context, which may not see it until these commands have
	// been submitted.
	glFlush();
}

// On the own context, under the lock.
int32_t roEncodedPreview::make_texture_locked()
{
	glGenTextures(1, &fTexture);
	if (fTexture == 0)
		return roerr_ogl_out_of_memory;
	glBindTexture(GL_TEXTURE_RECTANGLE, fTexture);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	if (fConvert)
		glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, fWidth, fHeight, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
	else
		glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GLint(fInternalFormat), fWidth, fHeight, 0, fUploadFormat, fUploadType,
			nullptr);
	return 0;
}

// Takes one frame in exactly the announced format and returns an error for any other size, colour
// space or row length. It does not look at fActive: frames are uploaded whether or not drawing is
// on.
int32_t roEncodedPreview::Frame(const void* pixels, int32_t length, const moMediaRecord& format, int32_t tagLow,
	int32_t tagHigh)
{
	if (pixels == nullptr || length <= 0 || fContext == nullptr || fStaging == nullptr)
		return zerr_failed;
	int32_t rowBytes = format.AsInt32(kMoBytesPerRow, 0);
	if (rowBytes <= 0)
		rowBytes = moColourSpace::BytesPerRow(format.AsInt32(kMoWidth, 0), format.AsUInt32(kMoColourSpace, 0), false);
	if (format.AsInt32(kMoWidth, 0) != fWidth || format.AsInt32(kMoHeight, 0) != fHeight ||
		format.AsUInt32(kMoColourSpace, 0) != fColourSpace || rowBytes != fRowBytes)
		return zerr_failed;
	// Copied first: the upload reads the block during the call.
	const int64_t frameBytes = int64_t(fRowBytes) * fHeight;
	std::memcpy(fStaging.get(), pixels, size_t(std::min<int64_t>(frameBytes, length)));

	std::lock_guard<std::recursive_mutex> lock(fLock);
	zGLCurrentScope scope(fContext.get());
	if (scope.Result() != 0)
		return zerr_failed;
	if (fTexture == 0) {
		if (int32_t err = make_texture_locked(); err != 0)
			return err;
	}
	if (fConvert) {
		roOGLYCbCrPass::Convert(fStaging.get(), fWidth, fHeight, fRowBytes, fColourSpace, fTexture);
	} else {
		glBindTexture(GL_TEXTURE_RECTANGLE, fTexture);
		glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
		// Padding at the row ends is skipped by giving the full row in pixels: 3840 bytes at 16
		// bits are 3840 * 8 / 16 = 1920.
		glPixelStorei(GL_UNPACK_ROW_LENGTH, fRowBytes * 8 / moColourSpace::BitsPerPixel(fColourSpace));
		glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, fWidth, fHeight, fUploadFormat, fUploadType, fStaging.get());
		glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
	}
	// Put after the upload commands, so that waiting for it covers them.
	fUploaded.Put();
	fFrames++;
	fTags[0] = tagLow;
	fTags[1] = tagHigh;
	return 0;
}

// Works on whatever context the caller has current, which must share its textures with the own
// context. The matrices are pushed and set to identity, so -1 to 1 spans the viewport, and popped
// at the end.
void roEncodedPreview::Draw()
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	if (!fActive)
		return;
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadIdentity();
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();
	glEnable(GL_TEXTURE_RECTANGLE);
	if (fFrames > 0 && fTexture != 0) {
		GLint viewport[4] = {};
		glGetIntegerv(GL_VIEWPORT, viewport);
		// A frame that fits is scaled to its own pixel size over a backdrop: 960 wide in a 1920
		// viewport gives 0.5. One too large in either direction fills the viewport.
		if (fWidth <= viewport[2] && fHeight <= viewport[3]) {
			backdrop(0.9f);
			glScalef(float(fWidth) / float(viewport[2]), float(fHeight) / float(viewport[3]), 1);
		}
		fUploaded.Wait(kUploadWaitNanos);
		glColor4f(1, 1, 1, 1);
		glBindTexture(GL_TEXTURE_RECTANGLE, fTexture);
		glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
		glBegin(GL_QUADS);
		glTexCoord2f(0, 0);
		glVertex2f(-1, 1);
		glTexCoord2f(0, float(fHeight));
		glVertex2f(-1, -1);
		glTexCoord2f(float(fWidth), float(fHeight));
		glVertex2f(1, -1);
		glTexCoord2f(float(fWidth), 0);
		glVertex2f(1, 1);
		glEnd();
	} else {
		// Counted in tenths: added up in floats, ten steps would already
		// pass 1 and the eleventh would never come.
		if (fFadeTenths <= 10)
			fFadeTenths++;
		// The opacity climbs by 0.07 a draw, from 0.07 to 0.77 at the eleventh, where the count
		// stops.
		backdrop(float(fFadeTenths) * 0.1f * 0.7f);
		spinner();
	}
	glDisable(GL_BLEND);
	glDisable(GL_TEXTURE_RECTANGLE);
	glColor4f(1, 1, 1, 1);
	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();
}

// Texturing is off for the quad, or the bound texture would tint the grey. Blending stays on for
// what is drawn next; Draw turns it off.
void roEncodedPreview::backdrop(float alpha)
{
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glDisable(GL_TEXTURE_RECTANGLE);
	glColor4f(0.3f, 0.3f, 0.3f, alpha);
	glBegin(GL_QUADS);
	glVertex2f(-1, 1);
	glVertex2f(-1, -1);
	glVertex2f(1, -1);
	glVertex2f(1, 1);
	glEnd();
	glEnable(GL_TEXTURE_RECTANGLE);
	glColor4f(1, 1, 1, 1);
}

void roEncodedPreview::spinner()
{
	if (fSpinner == 0)
		return;
	// Each draw moves on one cell, left to right and then down a row, and the remainder starts
	// over after the last.
	const int32_t cell = fSpinnerStep++ % kSpinnerCells;
	const float x = float(kSpinnerCell * (cell % kSpinnerColumns));
	const float y = float(kSpinnerCell * (cell / kSpinnerColumns));
	glBindTexture(GL_TEXTURE_RECTANGLE, fSpinner);
	glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
	glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
	GLint viewport[4] = {};
	glGetIntegerv(GL_VIEWPORT, viewport);
	// Scaling the width by height / width keeps the cell square: in 1920 by 1080 both sides come
	// to 0.115 * 1080, about 124 pixels.
	glScalef(0.115f * float(viewport[3]) / float(viewport[2]), 0.115f, 1);
	glBegin(GL_QUADS);
	glTexCoord2f(x, y);
	glVertex2f(-1, 1);
	glTexCoord2f(x, y + kSpinnerCell);
	glVertex2f(-1, -1);
	glTexCoord2f(x + kSpinnerCell, y + kSpinnerCell);
	glVertex2f(1, -1);
	glTexCoord2f(x + kSpinnerCell, y);
	glVertex2f(1, 1);
	glEnd();
}

int64_t roEncodedPreview::FramesReceived()
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	return fFrames;
}

// Starts at 0 with state 2 and ends at 1.1, after eleven draws without a frame.
float roEncodedPreview::Fade()
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	return float(fFadeTenths) * 0.1f;
}

int32_t roEncodedPreview::SpinnerStep()
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	return fSpinnerStep;
}
