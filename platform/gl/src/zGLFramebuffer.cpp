/*
 * Makes an RGBA8 texture with a framebuffer object drawing into it, and copies the picture back to
 * memory with the top row first. Create builds the texture before the framebuffer that refers to
 * it, and hands the object over only when both steps succeed. The object keeps the EGL context it
 * was made under; Bind, ReadPixels and the destructor use their GL names only while that context
 * is current. Create and ReadPixels put the bindings they touch back through SavedIntegers, while
 * Bind leaves its changes in place.
 */
#include "zGLFramebuffer.h"

#include <algorithm>
#include <climits>

#include "zErrors.h"
#include "zGLPrivate.h"

namespace {

constexpr size_t kBytesPerPixel = 4;

// Integer state a call changes, put back as it was when the saver ends:
// each item is read with its query and restored by calling restore(target,
// saved value).
class SavedIntegers {
public:
	struct Item {
		GLenum query;
		void (*restore)(GLenum target, GLint value);
		GLenum target;
		GLint value = 0;
	};

	// Keeps a pointer to the caller's array and stores the saved values in it, so the array must
	// be declared before the saver and outlive it.
	template <size_t N>
	explicit SavedIntegers(Item (&items)[N]) : fItems(items), fCount(N)
	{
		for (size_t i = 0; i < fCount; i++)
			glGetIntegerv(fItems[i].query, &fItems[i].value);
	}
	~SavedIntegers()
	{
		// The test sees i before it is decremented, so two items are restored as 1, then 0, and
		// the body gets no wrapped index.
		for (size_t i = fCount; i-- > 0;)
			fItems[i].restore(fItems[i].target, fItems[i].value);
	}

private:
	Item* fItems;
	size_t fCount;
};

void bind_texture(GLenum target, GLint name) { glBindTexture(target, GLuint(name)); }
void bind_buffer(GLenum target, GLint name) { glBindBuffer(target, GLuint(name)); }
void bind_framebuffer(GLenum target, GLint name) { glBindFramebuffer(target, GLuint(name)); }
void pixel_store(GLenum name, GLint value) { glPixelStorei(name, value); }

GLenum texture_binding_query(GLenum target)
{
	return target == GL_TEXTURE_RECTANGLE ? GL_TEXTURE_BINDING_RECTANGLE : GL_TEXTURE_BINDING_2D;
}

GLenum max_size_query(GLenum target)
{
	return target == GL_TEXTURE_RECTANGLE ? GL_MAX_RECTANGLE_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE;
}

// The first row of a picture in GL's order is its bottom row.
void flip_rows(uint8_t* pixels, size_t rowBytes, size_t rowCount, size_t usedBytes)
{
	// Needs at least one row, since rowCount - 1 would wrap at zero. Three rows swap 0 with 2 and
	// leave 1 alone; only usedBytes of a row move, so padding stays as the caller had it.
	for (size_t top = 0, bottom = rowCount - 1; top < bottom; top++, bottom--)
		std::swap_ranges(pixels + top * rowBytes, pixels + top * rowBytes + usedBytes, pixels + bottom * rowBytes);
}

}  // namespace

zGLFramebuffer::zGLFramebuffer(EGLContext owner, GLenum target, int32_t width, int32_t height)
	: fOwner(owner), fTarget(target), fWidth(width), fHeight(height)
{
}

zGLFramebuffer::~zGLFramebuffer()
{
	// Framebuffer names are not shared between contexts, so under another context this number
	// could delete a stranger's framebuffer.
	if (!is_owner_current())
		return;
	glDeleteFramebuffers(1, &fFramebuffer);
	glDeleteTextures(1, &fTexture);
}

int32_t zGLFramebuffer::Create(int32_t width, int32_t height, GLenum textureTarget,
	zGLFramebuffer** outFramebuffer)
{
	if (outFramebuffer == nullptr)
		return zerr_bad_argument;
	*outFramebuffer = nullptr;
	if (textureTarget != GL_TEXTURE_2D && textureTarget != GL_TEXTURE_RECTANGLE)
		return zerr_bad_argument;
	if (width <= 0 || height <= 0)
		return zerr_bad_argument;
	EGLContext owner = zGLCurrentContext();
	if (owner == EGL_NO_CONTEXT)
		return zerr_gl_not_current;
	GLint maxSize = 0;
	// maxSize stays 0 if the query fails, and then any size is refused.
	glGetIntegerv(max_size_query(textureTarget), &maxSize);
	if (width > maxSize || height > maxSize)
		return zerr_bad_argument;

	auto* framebuffer = new zGLFramebuffer(owner, textureTarget, width, height);
	int32_t err = framebuffer->make_texture();
	if (err == 0)
		err = framebuffer->attach_texture();
	if (err < 0) {
		delete framebuffer;
		return err;
	}
	*outFramebuffer = framebuffer;
	return 0;
}

int32_t zGLFramebuffer::make_texture()
{
	SavedIntegers::Item items[] = {
		{ texture_binding_query(fTarget), bind_texture, fTarget },
		// With a pixel-unpack buffer bound, the null data below would be
		// read as offset 0 into that buffer.
		{ GL_PIXEL_UNPACK_BUFFER_BINDING, bind_buffer, GL_PIXEL_UNPACK_BUFFER },
	};
	SavedIntegers saved(items);

	zGLDrainErrors();
	glGenTextures(1, &fTexture);
	glBindTexture(fTarget, fTexture);
	glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
	// Mipmap filters would leave the texture incomplete for drawing with.
	glTexParameteri(fTarget, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glTexParameteri(fTarget, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(fTarget, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(fTarget, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	// Only reserves storage: the contents are undefined until something is drawn.
	glTexImage2D(fTarget, 0, GL_RGBA8, fWidth, fHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
	// The error is read before saved goes out of scope, so the restoring calls cannot affect the
	// result.
	return zGLResultOf(glGetError());
}

int32_t zGLFramebuffer::attach_texture()
{
	SavedIntegers::Item items[] = {
		{ GL_DRAW_FRAMEBUFFER_BINDING, bind_framebuffer, GL_DRAW_FRAMEBUFFER },
		{ GL_READ_FRAMEBUFFER_BINDING, bind_framebuffer, GL_READ_FRAMEBUFFER },
	};
	SavedIntegers saved(items);

	glGenFramebuffers(1, &fFramebuffer);
	glBindFramebuffer(GL_FRAMEBUFFER, fFramebuffer);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, fTarget, fTexture, 0);
	GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
	return status == GL_FRAMEBUFFER_COMPLETE ? 0 : zerr_gl_framebuffer_incomplete;
}

bool zGLFramebuffer::is_owner_current() const
{
	return zGLCurrentContext() == fOwner;
}

int32_t zGLFramebuffer::Bind()
{
	if (!is_owner_current())
		return zerr_gl_not_current;
	glBindFramebuffer(GL_FRAMEBUFFER, fFramebuffer);
	// The viewport belongs to the context, not the framebuffer, so it would otherwise keep the
	// size of the previous target.
	glViewport(0, 0, fWidth, fHeight);
	return 0;
}

int32_t zGLFramebuffer::ReadPixels(GLenum format, void* destination, size_t rowBytes, size_t length)
{
	if (format != GL_RGBA && format != GL_BGRA)
		return zerr_bad_argument;
	if (destination == nullptr)
		return zerr_bad_argument;
	const size_t usedBytes = size_t(fWidth) * kBytesPerPixel;
	// GL_PACK_ROW_LENGTH below counts whole pixels in a GLint, which gives the last two
	// conditions.
	if (rowBytes < usedBytes || rowBytes % kBytesPerPixel != 0 || rowBytes / kBytesPerPixel > INT_MAX)
		return zerr_bad_argument;
	// Dividing avoids the overflow rowBytes * fHeight could have; rowBytes is not 0 here, as it is
	// at least usedBytes. Two rows of 12 bytes with length 23 give 1 < 2 and are refused.
	if (length / rowBytes < size_t(fHeight))
		return zerr_bad_argument;
	if (!is_owner_current())
		return zerr_gl_not_current;

	GLenum error = GL_NO_ERROR;
	{
		SavedIntegers::Item items[] = {
			{ GL_READ_FRAMEBUFFER_BINDING, bind_framebuffer, GL_READ_FRAMEBUFFER },
			// With a pixel-pack buffer bound, the destination would be
			// taken as an offset into that buffer.
			{ GL_PIXEL_PACK_BUFFER_BINDING, bind_buffer, GL_PIXEL_PACK_BUFFER },
			{ GL_PACK_ROW_LENGTH, pixel_store, GL_PACK_ROW_LENGTH },
			{ GL_PACK_ALIGNMENT, pixel_store, GL_PACK_ALIGNMENT },
			{ GL_PACK_SKIP_PIXELS, pixel_store, GL_PACK_SKIP_PIXELS },
			{ GL_PACK_SKIP_ROWS, pixel_store, GL_PACK_SKIP_ROWS },
		};
		SavedIntegers saved(items);

		glBindFramebuffer(GL_READ_FRAMEBUFFER, fFramebuffer);
		glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
		// A width of 5 with 28-byte rows gives 7: GL writes 20 bytes and steps over 8.
		glPixelStorei(GL_PACK_ROW_LENGTH, GLint(rowBytes / kBytesPerPixel));
		glPixelStorei(GL_PACK_ALIGNMENT, int(kBytesPerPixel));
		glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
		glPixelStorei(GL_PACK_SKIP_ROWS, 0);
		zGLDrainErrors();
		glReadPixels(0, 0, fWidth, fHeight, format, GL_UNSIGNED_BYTE, destination);
		error = glGetError();
	}
	if (error != GL_NO_ERROR)
		return zGLResultOf(error);
	flip_rows(static_cast<uint8_t*>(destination), rowBytes, size_t(fHeight), usedBytes);
	return 0;
}
