/*
 * Runs the two chroma key shader passes on small synthetic frames and compares the resulting alpha
 * with the processor key's. The fixture makes a GL context current, loads the programs, then
 * builds one set of tables that both keys read. KeyOnGPU uploads the frame and the table, renders
 * an intermediate AYUV texture and then ARGB, and reads it back, while KeyOnCPU hands the same
 * words to roChromaKeyer. Colour is not compared, only alpha.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "roChromaKeyParams.h"
#include "roChromaKeyPrograms.h"
#include "roChromaKeyer.h"
#include "zGLContext.h"
#include "zTestPaths.h"

// The GPU key's two passes drawn by hand on the current context, beside the
// processor key on the same frame.

namespace {

constexpr int32_t kChromaKeyShaderWidth = 32;
constexpr int32_t kChromaKeyShaderHeight = 8;

// Each host-order word is read as 0xAARRGGBB, so a '2vuy' word lands with Cb in blue, Y0 in green,
// Cr in red and Y1 in alpha. A null bgra only reserves storage, as the render targets need.
GLuint make_texture(int32_t width, int32_t height, const void* bgra, GLint filter)
{
	GLuint texture = 0;
	glGenTextures(1, &texture);
	glBindTexture(GL_TEXTURE_RECTANGLE, texture);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width, height, 0, GL_BGRA,
		GL_UNSIGNED_INT_8_8_8_8_REV, bgra);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, filter);
	glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, filter);
	return texture;
}

// The quad of both passes: texture coordinates in source pixels, row 0 on top.
void draw_quad()
{
	// Texture row 0 goes to the bottom of clip space, which is also where glReadPixels starts, so
	// rows come back in source order without a flip. The x coordinate runs to 32 even when the
	// '2vuy' texture is only 16 texels wide.
	glBegin(GL_QUADS);
	glTexCoord2f(0.0f, 0.0f);
	glVertex2f(-1.0f, -1.0f);
	glTexCoord2f(0.0f, float(kChromaKeyShaderHeight));
	glVertex2f(-1.0f, 1.0f);
	glTexCoord2f(float(kChromaKeyShaderWidth), float(kChromaKeyShaderHeight));
	glVertex2f(1.0f, 1.0f);
	glTexCoord2f(float(kChromaKeyShaderWidth), 0.0f);
	glVertex2f(1.0f, -1.0f);
	glEnd();
}

class roChromaKeyShader : public ::testing::Test {
protected:
	void SetUp() override
	{
		zGLContext* raw = nullptr;
		ASSERT_EQ(zGLContext::Create(&raw), 0);
		fContext.reset(raw);
		ASSERT_EQ(fContext->MakeCurrent(), 0);
		// Loading needs the context made current above. A failed ASSERT in SetUp keeps the test
		// body from running.
		ASSERT_EQ(LoadShaderPrograms(&fPrograms, zTestPath("Z_TEST_BINARY_DIR", "tamb.dat").c_str()), 0);
		roChromaKeyParams_Init(&fParams);
		roChromaKey_BuildTables(fParams, &fTables);
	}

	void TearDown() override
	{
		// Dropping the programs has to come before ClearCurrent, because GL objects can only be
		// deleted while their context is current.
		fPrograms = roChromaKeyPrograms();
		zGLContext::ClearCurrent();
	}

	// Keys a frame of '2vuy' words (or 32-bit pixels) through both passes
	// and answers the output as host-order ARGB words, row 0 first.
	std::vector<uint32_t> KeyOnGPU(const std::vector<uint32_t>& source, bool yuv, roGLSLProgram* pass1,
		GLint filter)
	{
		std::vector<uint32_t> lut(256 * 256);
		for (size_t i = 0; i < lut.size(); i++) {
			// Table entries hold alpha, Cb, Cr from the top byte down. The texture wants Cr in red
			// and Cb in blue like the '2vuy' upload, so 0xFF625B00 (Cb 98, Cr 91) becomes
			// 0xFF5B0062. Cb selects the texture row and Cr the column.
			const uint32_t e = fTables.keyTable[i];
			lut[i] = (e & 0xFF000000u) | ((e >> 8) & 0xFF) << 16 | ((e >> 16) & 0xFF);
		}
		const GLuint sourceTexture = make_texture(yuv ? kChromaKeyShaderWidth / 2 : kChromaKeyShaderWidth, kChromaKeyShaderHeight, source.data(), filter);
		const GLuint lutTexture = make_texture(256, 256, lut.data(), filter);
		const GLuint ayuv = make_texture(kChromaKeyShaderWidth, kChromaKeyShaderHeight, nullptr, GL_NEAREST);
		const GLuint output = make_texture(kChromaKeyShaderWidth, kChromaKeyShaderHeight, nullptr, GL_NEAREST);
		GLuint framebuffers[2] = {};
		glGenFramebuffers(2, framebuffers);
		glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, ayuv, 0);
		glViewport(0, 0, kChromaKeyShaderWidth, kChromaKeyShaderHeight);
		pass1->BindTexture("tex", sourceTexture, 0, filter);
		pass1->BindTexture("lut", lutTexture, 1, filter);
		draw_quad();

		// The target must change before ayuv is sampled: reading a texture attached to the current
		// framebuffer is undefined.
		glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[1]);
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, output, 0);
		glActiveTexture(GL_TEXTURE1);
		glBindTexture(GL_TEXTURE_RECTANGLE, 0);
		fPrograms.ayuvToARGB->BindTexture("tex", ayuv, 0, GL_NEAREST);
		// Sampled texels are in 0..1, so the byte clip is scaled to match; 225 would become about
		// 0.882.
		fPrograms.ayuvToARGB->SetUniform1f("norm_white_cutoff", float(fParams.lumaClipHigh) / 255.0f);
		fPrograms.ayuvToARGB->SetUniform1f("norm_black_cutoff", 0.0f);
		fPrograms.ayuvToARGB->SetUniform1f("edge_cleanup", 3.0f);
		draw_quad();
		std::vector<uint32_t> pixels(size_t(kChromaKeyShaderWidth) * kChromaKeyShaderHeight);
		glReadPixels(0, 0, kChromaKeyShaderWidth, kChromaKeyShaderHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
		glUseProgram(0);
		glBindFramebuffer(GL_FRAMEBUFFER, 0);
		glDeleteFramebuffers(2, framebuffers);
		const GLuint textures[] = {sourceTexture, lutTexture, ayuv, output};
		glDeleteTextures(4, textures);
		// GL keeps an error until it is asked for, so this one check also covers the earlier
		// calls.
		EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
		return pixels;
	}

	std::vector<uint32_t> KeyOnCPU(const std::vector<uint32_t>& source, uint32_t encoding)
	{
		// KeyOnGPU takes only the white clip from fParams, so setting the encoding here does not
		// affect it, whichever of the two arguments is evaluated first.
		fParams.sourceSampling = encoding;
		std::vector<uint32_t> pixels(size_t(kChromaKeyShaderWidth) * kChromaKeyShaderHeight);
		const long sourceRow = encoding == 'ARGB' ? kChromaKeyShaderWidth * 4 : kChromaKeyShaderWidth * 2;
		roChromaKeyer keyer;
		EXPECT_EQ(keyer.KeyFrame(fParams, fTables, kChromaKeyShaderWidth, kChromaKeyShaderHeight, source.data(), sourceRow,
			pixels.data(), kChromaKeyShaderWidth * 4), 0);
		return pixels;
	}

	static void ExpectAlphaWithin(const std::vector<uint32_t>& gpu, const std::vector<uint32_t>& cpu,
		int32_t tolerance)
	{
		ASSERT_EQ(gpu.size(), cpu.size());
		// The alphas are made signed before subtracting; 0 minus 2 in uint32_t would wrap to a
		// huge difference.
		for (size_t i = 0; i < gpu.size(); i++)
			EXPECT_LE(std::abs(int32_t(gpu[i] >> 24) - int32_t(cpu[i] >> 24)), tolerance)
				<< "pixel " << i % kChromaKeyShaderWidth << "," << i / kChromaKeyShaderWidth;
	}

	std::unique_ptr<zGLContext> fContext;
	roChromaKeyPrograms fPrograms;
	roChromaKeyParams fParams;
	roChromaKeyTables fTables;
};

uint32_t word(uint32_t cb, uint32_t y0, uint32_t cr, uint32_t y1)
{
	return cb | y0 << 8 | cr << 16 | y1 << 24;
}

// A green field with a grey block in columns 8..23 (words 4..11).
std::vector<uint32_t> green_screen_words()
{
	// These are the video values of RGB 100, 200, 100 (Y 152.3, Cb 98.9, Cr 91.2) cut to whole
	// numbers, the same green the RGB test uses.
	std::vector<uint32_t> words(size_t(kChromaKeyShaderWidth / 2) * kChromaKeyShaderHeight, word(98, 152, 91, 152));
	for (int32_t row = 0; row < kChromaKeyShaderHeight; row++)
		for (int32_t w = 4; w < 12; w++)
			words[size_t(row * (kChromaKeyShaderWidth / 2) + w)] = word(128, 126, 128, 126);
	return words;
}

TEST_F(roChromaKeyShader, FourTwoTwoMatchesTheProcessorKey)
{
	const std::vector<uint32_t> words = green_screen_words();
	ExpectAlphaWithin(KeyOnGPU(words, true, fPrograms.yuv422ToAYUV.get(), GL_NEAREST),
		KeyOnCPU(words, '4:22'), 2);
}

TEST_F(roChromaKeyShader, FirstPixelOfAPairTakesTheFirstLuma)
{
	// Green chroma throughout; Y0 240 (over the white clip, opaque) and Y1
	// 100 (keyed): only the first pixel of each pair stays.
	const std::vector<uint32_t> words(size_t(kChromaKeyShaderWidth / 2) * kChromaKeyShaderHeight, word(98, 240, 91, 100));
	// Pixels 0 and 1 come from one word, so a pass that swapped Y0 and Y1 would give alphas 0 and
	// 255 instead.
	const std::vector<uint32_t> gpu = KeyOnGPU(words, true, fPrograms.yuv422ToAYUV.get(), GL_NEAREST);
	EXPECT_EQ(gpu[0] >> 24, 255u);
	EXPECT_EQ(gpu[1] >> 24, 0u);
	ExpectAlphaWithin(gpu, KeyOnCPU(words, '4:22'), 2);
}

TEST_F(roChromaKeyShader, RGBMatchesTheProcessorKey)
{
	std::vector<uint32_t> pixels(size_t(kChromaKeyShaderWidth) * kChromaKeyShaderHeight, 0xFF64C864);
	for (int32_t row = 0; row < kChromaKeyShaderHeight; row++)
		for (int32_t x = 8; x < 24; x++)
			pixels[size_t(row * kChromaKeyShaderWidth + x)] = 0xFF808080;
	// The quad maps source pixels one to one onto the target, so linear filtering samples the
	// frame at texel centres and does not mix neighbours.
	ExpectAlphaWithin(KeyOnGPU(pixels, false, fPrograms.rgbToAYUV.get(), GL_LINEAR),
		KeyOnCPU(pixels, 'ARGB'), 2);
}

}  // namespace
