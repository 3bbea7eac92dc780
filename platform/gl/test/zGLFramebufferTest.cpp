/*
 * Draws known colours into zGLFramebuffer objects with scissored clears and compares the bytes
 * ReadPixels returns, then checks that the caller's GL state survives, that bad arguments are
 * refused, and that the object answers only under its own context. The fixture's context must be
 * current while framebuffers are made and destroyed, so the test that switches away from it comes
 * back before it ends.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "zErrors.h"
#include "zGLContext.h"
#include "zGLFramebuffer.h"

namespace {

// A context of its own, current on the test's thread for the test's span.
class zGLFramebufferTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		zGLContext* context = nullptr;
		ASSERT_EQ(zGLContext::Create(&context), 0);
		fContext.reset(context);
		ASSERT_EQ(fContext->MakeCurrent(), 0);
	}
	// Runs after the test body's locals are gone, so framebuffers held there were deleted while
	// the context was still current.
	void TearDown() override { zGLContext::ClearCurrent(); }

	std::unique_ptr<zGLFramebuffer> Make(int32_t width, int32_t height, GLenum target)
	{
		// Stays null if Create fails; EXPECT_EQ does not stop the test, so callers assert on the
		// returned pointer.
		zGLFramebuffer* framebuffer = nullptr;
		EXPECT_EQ(zGLFramebuffer::Create(width, height, target, &framebuffer), 0);
		return std::unique_ptr<zGLFramebuffer>(framebuffer);
	}

	std::unique_ptr<zGLContext> fContext;
};

struct Colour {
	uint8_t r, g, b, a;
};

// Clears the pixels x0 <= x < x1, y0 <= y < y1 (y counted up from the
// bottom, as GL does) to a colour.
void Fill(int x0, int y0, int x1, int y1, Colour c)
{
	// glClear ignores the viewport but obeys the scissor box, which takes a size rather than an
	// end: x0 = 2, x1 = 5 gives a width of 3.
	glEnable(GL_SCISSOR_TEST);
	glScissor(x0, y0, x1 - x0, y1 - y0);
	glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	glDisable(GL_SCISSOR_TEST);
}

// None of the colours drawn in the padding test has this value, so a stray write into padding
// shows.
constexpr uint8_t kPad = 0xEE;

}  // namespace

// An odd height (the middle row stays put when the rows are turned), row
// padding the read must not write, both texture kinds and both orders.
TEST_F(zGLFramebufferTest, ReadsWhatWasDrawnTopRowFirst)
{
	struct Case {
		const char* name;
		GLenum target;
		GLenum format;
	};
	const Case kCases[] = {
		{ "2D RGBA", GL_TEXTURE_2D, GL_RGBA },
		{ "2D BGRA", GL_TEXTURE_2D, GL_BGRA },
		{ "rectangle RGBA", GL_TEXTURE_RECTANGLE, GL_RGBA },
		{ "rectangle BGRA", GL_TEXTURE_RECTANGLE, GL_BGRA },
	};
	constexpr int kWidth = 5;
	constexpr int kHeight = 3;
	// Red and blue differ in the first three colours, so a wrong channel order is noticed; the
	// split top row would reveal a sideways shift.
	const Colour bottom = { 250, 5, 10, 255 };
	const Colour middle = { 15, 245, 20, 128 };
	const Colour topLeft = { 25, 30, 240, 64 };
	const Colour topRight = { 0, 0, 0, 0 };

	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		std::unique_ptr<zGLFramebuffer> framebuffer = Make(kWidth, kHeight, c.target);
		ASSERT_NE(framebuffer, nullptr);
		ASSERT_EQ(framebuffer->Bind(), 0);
		Fill(0, 0, kWidth, 1, bottom);
		Fill(0, 1, kWidth, 2, middle);
		Fill(0, 2, 2, 3, topLeft);
		Fill(2, 2, kWidth, 3, topRight);

		// 20 bytes of pixels and 8 of padding make 28, a row length of 7 pixels.
		const size_t rowBytes = kWidth * 4 + 8;
		std::vector<uint8_t> read(rowBytes * kHeight, kPad);
		ASSERT_EQ(framebuffer->ReadPixels(c.format, read.data(), rowBytes, read.size()), 0);
		for (int row = 0; row < kHeight; row++) {
			for (int x = 0; x < kWidth; x++) {
				SCOPED_TRACE(testing::Message() << "row " << row << " x " << x);
				// Memory row 0 is GL's y = 2 and row 2 is y = 0, so the row filled first is
				// expected last.
				Colour want = row == 2 ? bottom : row == 1 ? middle : x < 2 ? topLeft : topRight;
				const uint8_t* p = &read[row * rowBytes + x * 4];
				uint8_t red = c.format == GL_RGBA ? p[0] : p[2];
				uint8_t blue = c.format == GL_RGBA ? p[2] : p[0];
				EXPECT_EQ(red, want.r);
				EXPECT_EQ(p[1], want.g);
				EXPECT_EQ(blue, want.b);
				EXPECT_EQ(p[3], want.a);
			}
			for (size_t pad = kWidth * 4; pad < rowBytes; pad++)
				EXPECT_EQ(read[row * rowBytes + pad], kPad);
		}
	}
}

// A caller's pixel buffers, pack settings and bindings neither divert the
// calls nor come back changed.
TEST_F(zGLFramebufferTest, KeepsTheCallersState)
{
	GLuint buffers[2] = {};
	glGenBuffers(2, buffers);
	glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffers[0]);
	// Room for the 1 x 1 texture below but not for the 16 bytes of the 2 x 2 one, which would fail
	// if it took its data from here.
	glBufferData(GL_PIXEL_UNPACK_BUFFER, 4, nullptr, GL_STREAM_DRAW);
	glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[1]);
	glBufferData(GL_PIXEL_PACK_BUFFER, 16, nullptr, GL_STREAM_READ);
	// Left in force, these would make rows of 28 bytes rounded up to 32 and skip one, so the first
	// pixel would land at byte 32, past the 16-byte array.
	glPixelStorei(GL_PACK_ROW_LENGTH, 7);
	glPixelStorei(GL_PACK_SKIP_ROWS, 1);
	glPixelStorei(GL_PACK_ALIGNMENT, 8);
	std::unique_ptr<zGLFramebuffer> other = Make(1, 1, GL_TEXTURE_2D);
	ASSERT_NE(other, nullptr);
	glBindFramebuffer(GL_FRAMEBUFFER, other->Framebuffer());
	GLuint texture = 0;
	glGenTextures(1, &texture);
	glBindTexture(GL_TEXTURE_2D, texture);

	std::unique_ptr<zGLFramebuffer> framebuffer = Make(2, 2, GL_TEXTURE_2D);
	ASSERT_NE(framebuffer, nullptr);
	struct Kept {
		GLenum query;
		GLint value;
	};
	const Kept kKept[] = {
		{ GL_PIXEL_UNPACK_BUFFER_BINDING, GLint(buffers[0]) },
		{ GL_PIXEL_PACK_BUFFER_BINDING, GLint(buffers[1]) },
		{ GL_PACK_ROW_LENGTH, 7 },
		{ GL_PACK_SKIP_ROWS, 1 },
		{ GL_PACK_ALIGNMENT, 8 },
		{ GL_DRAW_FRAMEBUFFER_BINDING, GLint(other->Framebuffer()) },
		{ GL_READ_FRAMEBUFFER_BINDING, GLint(other->Framebuffer()) },
		{ GL_TEXTURE_BINDING_2D, GLint(texture) },
	};

	// Only the draw binding moves; the read binding stays on other, so ReadPixels has to select
	// its own framebuffer.
	glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer->Framebuffer());
	glViewport(0, 0, 2, 2);
	Fill(0, 0, 2, 2, { 1, 2, 3, 4 });
	glBindFramebuffer(GL_DRAW_FRAMEBUFFER, other->Framebuffer());
	uint8_t read[16] = {};
	ASSERT_EQ(framebuffer->ReadPixels(GL_RGBA, read, 8, sizeof read), 0);
	for (size_t i = 0; i < sizeof read; i++)
		EXPECT_EQ(read[i], i % 4 + 1) << "byte " << i;

	for (const Kept& k : kKept) {
		GLint value = -1;
		glGetIntegerv(k.query, &value);
		EXPECT_EQ(value, k.value) << "state 0x" << std::hex << k.query;
	}
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
	glDeleteTextures(1, &texture);
	glDeleteBuffers(2, buffers);
}

TEST_F(zGLFramebufferTest, RefusesBadRequests)
{
	GLint maxSize = 0;
	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
	struct CreateCase {
		const char* name;
		int32_t width, height;
		GLenum target;
	};
	const CreateCase kCreates[] = {
		{ "no width", 0, 4, GL_TEXTURE_2D },
		{ "negative height", 4, -1, GL_TEXTURE_2D },
		{ "wider than the limit", maxSize + 1, 1, GL_TEXTURE_2D },
		{ "not a flat texture", 4, 4, GL_TEXTURE_3D },
	};
	for (const CreateCase& c : kCreates) {
		SCOPED_TRACE(c.name);
		// A non-null value that is not dereferenced: it shows that Create clears the pointer on
		// refusal too.
		zGLFramebuffer* framebuffer = reinterpret_cast<zGLFramebuffer*>(this);
		EXPECT_EQ(zGLFramebuffer::Create(c.width, c.height, c.target, &framebuffer), zerr_bad_argument);
		EXPECT_EQ(framebuffer, nullptr);
	}

	// For this size a tight row is 12 bytes and the picture 24. Rows of 14 bytes are long enough
	// and fail only for not dividing by 4, a length of 23 holds 23 / 12 = 1 row of 2, and a
	// rowBytes of 0 is refused before anything is divided by it.
	std::unique_ptr<zGLFramebuffer> framebuffer = Make(3, 2, GL_TEXTURE_2D);
	ASSERT_NE(framebuffer, nullptr);
	uint8_t buffer[64];
	struct ReadCase {
		const char* name;
		GLenum format;
		void* destination;
		size_t rowBytes, length;
	};
	const ReadCase kReads[] = {
		{ "three bytes a pixel", GL_RGB, buffer, 12, 24 },
		{ "no destination", GL_RGBA, nullptr, 12, 24 },
		{ "rows too short", GL_RGBA, buffer, 8, 24 },
		{ "rows not whole pixels", GL_RGBA, buffer, 14, 28 },
		{ "room for one row only", GL_RGBA, buffer, 12, 23 },
		{ "no rows at all", GL_RGBA, buffer, 0, 24 },
	};
	for (const ReadCase& c : kReads) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(framebuffer->ReadPixels(c.format, c.destination, c.rowBytes, c.length), zerr_bad_argument);
	}
}

// A framebuffer object lives in its own context only: used where that
// context is not current it would name another object, or none.
TEST_F(zGLFramebufferTest, AnswersOnlyOnItsOwnContext)
{
	std::unique_ptr<zGLFramebuffer> framebuffer = Make(2, 2, GL_TEXTURE_2D);
	ASSERT_NE(framebuffer, nullptr);
	zGLContext* other = nullptr;
	ASSERT_EQ(zGLContext::Create(&other), 0);
	std::unique_ptr<zGLContext> holdOther(other);
	ASSERT_EQ(other->MakeCurrent(), 0);

	uint8_t read[16];
	EXPECT_EQ(framebuffer->Bind(), zerr_gl_not_current);
	EXPECT_EQ(framebuffer->ReadPixels(GL_RGBA, read, 8, sizeof read), zerr_gl_not_current);
	ASSERT_EQ(zGLContext::ClearCurrent(), 0);
	zGLFramebuffer* none = nullptr;
	EXPECT_EQ(zGLFramebuffer::Create(2, 2, GL_TEXTURE_2D, &none), zerr_gl_not_current);

	// Needed for the last two checks and for framebuffer's destructor, which deletes its names
	// only under this context.
	ASSERT_EQ(fContext->MakeCurrent(), 0);
	EXPECT_EQ(framebuffer->Bind(), 0);
	EXPECT_EQ(framebuffer->ReadPixels(GL_RGBA, read, 8, sizeof read), 0);
}
