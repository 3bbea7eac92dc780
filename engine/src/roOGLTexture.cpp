/*
 * Keeps a video frame as pixel memory and as GL rectangle textures, and can also serve as a render
 * target. Unlocking written pixels marks their buffer dirty; a commit on a thread with a context
 * uploads it and makes it current, and GetTexture hands out the texture. BeginRendering switches
 * to a pool context and a framebuffer whose texture takes buffer 0's place, EndRendering returns
 * to the caller's context, and FinishAndGetTexture fences the drawing before it is sampled. Once a
 * target exists, commits do nothing.
 */
#include "roOGLTexture.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "moColourSpace.h"
#include "roErrors.h"
#include "roOGLContextPool.h"
#include "roOGLYCbCrPass.h"
#include "zErrors.h"
#include "zGLContext.h"
#include "zGLFramebuffer.h"

namespace {

constexpr size_t kTexturePageBytes = 4096;
constexpr uint64_t kFenceWaitNanos = 1000000000;  // a lost GPU must not hang the ticker
constexpr uint32_t kColourRGBA = 'RGBA';

uint8_t* page_aligned(int64_t bytes)
{
	// aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up to whole
	// pages: 5000 bytes become 8192.
	const size_t rounded = (size_t(bytes) + kTexturePageBytes - 1) / kTexturePageBytes * kTexturePageBytes;
	return static_cast<uint8_t*>(std::aligned_alloc(kTexturePageBytes, rounded));
}

}  // namespace

// False means the caller has to convert the pixels itself, and both out values are then left
// alone. A colour space not listed here is treated as 32-bit BGRA.
bool roOGLUploadFormat(uint32_t colourSpace, bool ycbcr, GLenum* outFormat, GLenum* outType)
{
	switch (colourSpace) {
	case '2vuy':
	case 'yuvs':
		if (!ycbcr)
			return false;
		*outFormat = GL_YCBCR_MESA;
		*outType = colourSpace == '2vuy' ? GL_UNSIGNED_SHORT_8_8_MESA : GL_UNSIGNED_SHORT_8_8_REV_MESA;
		return true;
	case 'gry8':
		*outFormat = GL_LUMINANCE;
		*outType = GL_UNSIGNED_BYTE;
		return true;
	default:
		*outFormat = GL_BGRA;
		*outType = GL_UNSIGNED_INT_8_8_8_8_REV;
		return true;
	}
}

roOGLTexture::roOGLTexture(std::shared_ptr<roOGLContextPool> pool, EGLConfig config, uint32_t flags,
	bool ycbcrUpload)
	: fPool(std::move(pool)), fConfig(config), fFlags(flags), fYCbCrUpload(ycbcrUpload)
{
}

roOGLTexture::~roOGLTexture()
{
	// This must come before the context goes back to the pool, because the framebuffer can only be
	// freed with that context current.
	free_shared_objects();
	if (fPoolContext != nullptr)
		fPool->ReleaseContext(fPoolContext);
	std::free(fMemory);
	std::free(fBGRACopy);
}

// Textures and the fence are shared objects: deleted on whatever context of
// the share group is current, else left to the group's next pass. The
// framebuffer object belongs to the pool context, made current here when
// it is free (EndRendering never leaves it current).
void roOGLTexture::free_shared_objects()
{
	if (fTarget != nullptr && fPoolContext != nullptr) {
		zGLCurrentScope scope(fPoolContext);
		if (scope.Result() == 0) {
			fDrawn.Reset();
			drop_target();
		}
	}
	// There is one slot more than the buffers, for the BGRA texture. Each name is swapped for zero
	// as it is taken, so it cannot be deleted twice, and glDeleteTextures ignores zeros.
	GLuint names[kBufferCount + 1] = {};
	int32_t count = 0;
	for (Buffer& buffer : fBuffers)
		names[count++] = std::exchange(buffer.texture, 0);
	names[count++] = std::exchange(fBGRATexture, 0);
	// A target whose context could not be had: its texture (buffer 0's)
	// joins the others, its framebuffer name stays with the context.
	fTarget.reset();
	GLsync sync = fDrawn.Detach();
	if (zGLContext::AnyCurrent()) {
		glDeleteTextures(count, names);
		if (sync != nullptr)
			glDeleteSync(sync);
		return;
	}
	fPool->DeleteLater(names, count, sync);
}

// With the pool context current.
void roOGLTexture::drop_target()
{
	// The target owns the texture whose name buffer 0 repeats, so that name is only forgotten
	// here, not deleted.
	fTarget.reset();
	fBuffers[0].texture = 0;
	fProjectionCopied = false;
}

bool roOGLTexture::Allocate(const zRecord& format, int32_t)
{
	const int32_t width = format.AsInt32(kMoWidth, 0);
	const int32_t height = format.AsInt32(kMoHeight, 0);
	const uint32_t colourSpace = format.AsUInt32(kMoColourSpace, 0);
	SetInt32(kMoWidth, width);
	SetInt32(kMoHeight, height);
	SetUInt32(kMoType, kMoTypeVideo);
	SetUInt32(kMoColourSpace, colourSpace);
	fConvertYCbCr = !roOGLUploadFormat(colourSpace, fYCbCrUpload, &fUploadFormat, &fUploadType);
	fInternalFormat = fUploadFormat == GL_YCBCR_MESA ? GL_YCBCR_MESA : GL_RGBA;

	// Sizes come from documents and presets: 64-bit, refused when not
	// positive or beyond a frame's limit.
	const int32_t rowBytes = moColourSpace::BytesPerRow(width, colourSpace, false);
	SetInt32(kMoBytesPerRow, rowBytes > 0 ? rowBytes : format.AsInt32(kMoBytesPerRow, 0));
	if (rowBytes <= 0 || height <= 0 || height > moColourSpace::kMaxDimension)
		return false;
	const int64_t bufferSize = int64_t(rowBytes) * int64_t(height);
	if (bufferSize <= 0 || bufferSize > moColourSpace::kMaxFrameBytes)
		return false;
	fRowBytes = rowBytes;
	fBufferSize = bufferSize;
	// With 2880 bytes a row and 480 rows, one buffer takes 1382400 bytes and four take 5529600, in
	// a single block.
	fTotalSize = (fFlags & kFlagFourBuffers) != 0 ? 4 * bufferSize : bufferSize;
	// A frame used only as a target knows its sizes but gets no pixel memory, so locking it
	// returns null.
	if ((fFlags & kFlagTargetOnly) != 0)
		return true;

	uint8_t* memory = page_aligned(fTotalSize);
	if (memory == nullptr)
		return false;
	std::free(fMemory);
	fMemory = memory;
	const int32_t buffers = (fFlags & kFlagFourBuffers) != 0 ? kBufferCount : 1;
	for (int32_t i = 0; i < buffers; i++)
		fBuffers[i].pixels = fMemory + i * bufferSize;
	return true;
}

int64_t roOGLTexture::DataSize()
{
	return fBufferSize;
}

bool roOGLTexture::MatchesFormat(const zRecord& format, int64_t)
{
	return format.AsInt32(kMoWidth, 0) == width() && format.AsInt32(kMoHeight, 0) == height() &&
		format.AsUInt32(kMoColourSpace, 0) == colour_space();
}

int32_t roOGLTexture::ReleaseHold()
{
	const int32_t previous = roMediaFrame::ReleaseHold();
	// A previous count of 1 or less means the last hold has gone. The next user must then start
	// from a cleared, unflipped frame.
	if (previous <= 1) {
		fNeedsClear = true;
		fFlipped = false;
	}
	return previous;
}

void roOGLTexture::MarkReusable()
{
	// The key is noted so that the next BeginRendering can tell whether the frame has since passed
	// to another owner.
	fReKeyed = true;
	fKeyAtReKey = GetOwnerKey();
	roMediaFrame::MarkReusable();
}

int32_t roOGLTexture::QueryInterface(const char* name, void** out)
{
	return Concrete_QueryInterface(name, out);
}

int32_t roOGLTexture::Concrete_QueryInterface(const char* name, void** out)
{
	if (CompareInterfaceName(name, kroXIOGLTexture) || CompareInterfaceName(name, kroXIOGLTextureExtensions))
		return GetInterface(&fTexturePart, out);
	if (CompareInterfaceName(name, ksoXIRenderTarget))
		return GetInterface(&fTargetPart, out);
	return roMediaFrame::Concrete_QueryInterface(name, out);
}

bool roOGLTexture::is_valid_buffer(int32_t index) const
{
	if (index < 0 || index >= kBufferCount)
		return false;
	return index == 0 || (fFlags & kFlagFourBuffers) != 0;
}

void* roOGLTexture::LockPixels()
{
	return LockPixelsAt(fCurrent.load());
}

void roOGLTexture::UnlockPixels()
{
	UnlockPixelsAt(fCurrent.load());
}

void* roOGLTexture::LockPixelsForRead()
{
	const int32_t index = fCurrent.load();
	if (!is_valid_buffer(index) || fBuffers[index].pixels == nullptr)
		return nullptr;
	// Unlike LockPixelsAt, this neither counts a use nor waits for an upload, and the matching
	// unlock does not mark the buffer dirty, so reading causes no new upload.
	fBuffers[index].busy.store(true);
	return fBuffers[index].pixels;
}

void roOGLTexture::UnlockPixelsForRead()
{
	const int32_t index = fCurrent.load();
	if (is_valid_buffer(index))
		fBuffers[index].busy.store(false);
}

void roOGLTexture::CommitPixels()
{
	CommitPixelsAt(fCurrent.load());
}

// The upload copies the pixels, so the only wait is for an upload of this
// very buffer still under way on the rendering thread.
void* roOGLTexture::LockPixelsAt(int32_t index)
{
	if (!is_valid_buffer(index) || fBuffers[index].pixels == nullptr)
		return nullptr;
	Buffer& buffer = fBuffers[index];
	AddUse();
	buffer.busy.store(true);
	// The wait can return only after the value has changed from true, and the loop then checks it
	// again in case another upload has begun.
	while (buffer.uploading.load())
		buffer.uploading.wait(true);
	return buffer.pixels;
}

void roOGLTexture::UnlockPixelsAt(int32_t index)
{
	if (!is_valid_buffer(index))
		return;
	Buffer& buffer = fBuffers[index];
	buffer.busy.store(false);
	ContentChanged();
	int32_t clean = 0;
	// Dirty goes from 0 to 1 here and back to 0 in CommitPixelsAt, so several writes between two
	// commits cost one upload.
	buffer.dirty.compare_exchange_strong(clean, 1);
}

bool roOGLTexture::IsCommitDone(int32_t index)
{
	return is_valid_buffer(index) && !fBuffers[index].uploading.load();
}

bool roOGLTexture::IsPresented()
{
	const int32_t index = fCurrent.load();
	return is_valid_buffer(index) && fBuffers[index].dirty.load() == 0;
}

void roOGLTexture::CommitPixelsAt(int32_t index)
{
	if ((fFlags & kFlagTargetOnly) != 0 || fTarget != nullptr || !is_valid_buffer(index))
		return;
	Buffer& buffer = fBuffers[index];
	// Leaving before the dirty mark is taken keeps the pixels due, so a later commit with a
	// context current still uploads them.
	if (buffer.pixels == nullptr || !zGLContext::AnyCurrent())
		return;
	int32_t written = 1;
	// Taking the mark by compare and exchange lets just one of two competing commits do the
	// upload.
	if (!buffer.dirty.compare_exchange_strong(written, 0))
		return;
	fCurrent.store(index);
	buffer.uploading.store(true);
	upload(buffer);
	// The flag is cleared before the notification, so a writer woken in LockPixelsAt finds it
	// false and goes on.
	buffer.uploading.store(false);
	buffer.uploading.notify_all();
}

// On the calling thread's context. Rows are 'mbpr' apart, so 64-byte
// padding needs no repacking.
int32_t roOGLTexture::upload(Buffer& buffer)
{
	if (buffer.texture == 0)
		return create_texture(buffer);
	if (fConvertYCbCr)
		return roOGLYCbCrPass::Convert(buffer.pixels, width(), height(), fRowBytes, colour_space(),
			buffer.texture);
	glBindTexture(GL_TEXTURE_RECTANGLE, buffer.texture);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	// GL counts the row length in pixels, not bytes. A row of 1472 bytes at 16 bits a pixel gives
	// 736, so a picture 720 wide skips 16 pixels of padding.
	glPixelStorei(GL_UNPACK_ROW_LENGTH, fRowBytes * 8 / moColourSpace::BitsPerPixel(colour_space()));
	glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, width(), height(), fUploadFormat, fUploadType,
		buffer.pixels);
	// The setting belongs to the context, and left in place it would skew later uploads there.
	glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
	return 0;
}

int32_t roOGLTexture::create_texture(Buffer& buffer)
{
	GLuint name = 0;
	glGenTextures(1, &name);
	if (name == 0)
		return zerr_failed;
	glBindTexture(GL_TEXTURE_RECTANGLE, name);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	buffer.texture = name;
	if (fConvertYCbCr) {
		// Only storage is made here; the conversion pass then fills it, since these pixels cannot
		// be uploaded as they are.
		glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width(), height(), 0, GL_BGRA,
			GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
		return roOGLYCbCrPass::Convert(buffer.pixels, width(), height(), fRowBytes, colour_space(), name);
	}
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	glPixelStorei(GL_UNPACK_ROW_LENGTH, fRowBytes * 8 / moColourSpace::BitsPerPixel(colour_space()));
	glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GLint(fInternalFormat), width(), height(), 0, fUploadFormat,
		fUploadType, buffer.pixels);
	glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
	return 0;
}

GLuint roOGLTexture::GetTexture()
{
	const int32_t index = fCurrent.load();
	if (!is_valid_buffer(index))
		return 0;
	if (fTarget != nullptr)
		return FinishAndGetTexture();
	Buffer& buffer = fBuffers[index];
	if (buffer.texture == 0 && buffer.pixels != nullptr && zGLContext::AnyCurrent()) {
		// Creating the texture sends the pixels too, so a pending commit is no longer needed. The
		// mark is cleared first, so a write that ends meanwhile sets it again.
		buffer.dirty.store(0);
		create_texture(buffer);
	}
	return buffer.texture;
}

bool roOGLTexture::HasTexture()
{
	return fBuffers[0].texture != 0;
}

int32_t roOGLTexture::BeginRendering(int32_t mode)
{
	if (fPoolContext == nullptr) {
		if (int32_t err = fPool->GetContext(&fPoolContext); err != 0) {
			fPoolContext = nullptr;
			return err;
		}
	}
	fSaved.Save();
	// The caller's projection has to be read before the pool context becomes current, as each
	// context has its own matrices. Identity serves when nothing is read.
	GLfloat projection[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
	if (!fProjectionCopied && fSaved.HasContext())
		glGetFloatv(GL_PROJECTION_MATRIX, projection);
	const bool newOwner = fReKeyed && fKeyAtReKey != GetOwnerKey();
	fReKeyed = false;
	if (int32_t err = fPoolContext->MakeCurrent(); err != 0) {
		fSaved.Restore();
		return err;
	}
	// A frame that has passed to another owner gets a new target, so the new drawing does not go
	// into the previous owner's texture.
	if (newOwner && fTarget != nullptr)
		drop_target();
	if (fTarget == nullptr) {
		if (int32_t err = make_target(); err != 0) {
			fSaved.Restore();
			return err;
		}
	}
	fTarget->Bind();
	if (!fProjectionCopied) {
		glMatrixMode(GL_PROJECTION);
		glLoadMatrixf(projection);
		glMatrixMode(GL_MODELVIEW);
		fProjectionCopied = true;
	}
	// Mode 1 keeps the content and leaves the clear pending, mode 2 clears to transparent, and
	// other modes clear to opaque black. The clear is done once until the last hold is released
	// again.
	if (fNeedsClear && mode != 1) {
		glClearColor(0, 0, 0, mode == 2 ? 0 : 1);
		glClear(GL_COLOR_BUFFER_BIT);
		fNeedsClear = false;
	}
	fRendered = true;
	fBegun = true;
	AddUse();
	ContentChanged();
	return 0;
}

// With the pool context current: a processor texture of buffer 0 gives
// way to the framebuffer's.
int32_t roOGLTexture::make_target()
{
	zGLFramebuffer* target = nullptr;
	if (int32_t err = zGLFramebuffer::Create(width(), height(), GL_TEXTURE_RECTANGLE, &target); err != 0)
		return err;
	// The old texture is deleted only after the framebuffer has been created, so a failure leaves
	// buffer 0 as it was.
	if (fBuffers[0].texture != 0)
		glDeleteTextures(1, &fBuffers[0].texture);
	fTarget.reset(target);
	fBuffers[0].texture = target->Texture();
	fProjectionCopied = false;
	return 0;
}

void roOGLTexture::EndRendering()
{
	// An end without a successful begin, or a second end, must not restore a saved context again.
	if (!fBegun)
		return;
	fBegun = false;
	fSaved.Restore();
}

GLuint roOGLTexture::FinishAndGetTexture()
{
	if (fPoolContext == nullptr || fTarget == nullptr)
		return 0;
	// Only the first call after a rendering finishes and fences it; later calls go straight to the
	// wait.
	if (fRendered) {
		zGLCurrentScope scope(fPoolContext);
		if (scope.Result() != 0)
			return 0;
		fTarget->Bind();
		// Only a frame meant to carry alpha keeps what was drawn there.
		if (colour_space() != kColourRGBA) {
			// With only alpha writable, the clear replaces the alpha and leaves the colours as
			// drawn. The full mask is put back for the next drawing.
			glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
			glClear(GL_COLOR_BUFFER_BIT);
			glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
		}
		fDrawn.Put();
		fRendered = false;
	}
	// The scope above has ended, so the wait is made on the caller's own context, for at most one
	// second.
	if (zGLContext::AnyCurrent())
		fDrawn.Wait(kFenceWaitNanos);
	return fBuffers[0].texture;
}

// Packs two 16-bit pixels into each 32-bit texel without converting them, so the texture is half
// as wide: 720 pixels become 360 texels. The row length is likewise the row's bytes divided by 4.
int32_t roOGLTexture::UploadYUVAsBGRA(GLuint* outTexture)
{
	if (outTexture == nullptr)
		return zerr_bad_argument;
	*outTexture = 0;
	if (!moColourSpace::IsYUVFormat(colour_space()) || !zGLContext::AnyCurrent())
		return zerr_failed;
	if (fBGRACopy == nullptr) {
		fBGRACopy = page_aligned(fBufferSize);
		if (fBGRACopy == nullptr)
			return roerr_ogl_out_of_memory;
	}
	const bool existed = fBGRATexture != 0;
	if (!existed) {
		glGenTextures(1, &fBGRATexture);
		if (fBGRATexture == 0)
			return roerr_ogl_out_of_memory;
	}
	// Copied before the upload: the GL reads the block during the call.
	const void* source = LockPixelsForRead();
	if (source == nullptr)
		return zerr_failed;
	std::memcpy(fBGRACopy, source, size_t(fBufferSize));
	UnlockPixelsForRead();

	glBindTexture(GL_TEXTURE_RECTANGLE, fBGRATexture);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	glPixelStorei(GL_UNPACK_ROW_LENGTH, fRowBytes / 4);
	// The first call allocates the storage and sets the wrapping; later ones only replace the
	// content under the same name.
	if (existed) {
		glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, width() / 2, height(), GL_BGRA,
			GL_UNSIGNED_INT_8_8_8_8_REV, fBGRACopy);
	} else {
		glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
		glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
		glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width() / 2, height(), 0, GL_BGRA,
			GL_UNSIGNED_INT_8_8_8_8_REV, fBGRACopy);
	}
	glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
	*outTexture = fBGRATexture;
	return 0;
}
