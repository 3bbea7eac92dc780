#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <epoxy/gl.h>
#include <memory>
#include <vector>

#include "zGLContext.h"

// A context of the test's own, current on the test thread for the test.
class soGLFixture : public ::testing::Test {
protected:
	void SetUp() override
	{
		zGLContext* context = nullptr;
		ASSERT_EQ(zGLContext::Create(&context), 0);
		fContext.reset(context);
		ASSERT_EQ(fContext->MakeCurrent(), 0);
	}
	void TearDown() override { zGLContext::ClearCurrent(); }

	// A rectangle texture of BGRA pixels given rows first to last.
	static GLuint MakeTexture(int32_t width, int32_t height, const std::vector<uint8_t>& bgra)
	{
		GLuint texture = 0;
		glGenTextures(1, &texture);
		glBindTexture(GL_TEXTURE_RECTANGLE, texture);
		glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
		glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
		glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
		glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
		glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
		glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
		glBindTexture(GL_TEXTURE_RECTANGLE, 0);
		return texture;
	}

	// A texture's pixels as BGRA, rows in GL order (row 0 first).
	static std::vector<uint8_t> ReadTexture(GLuint texture, int32_t width, int32_t height)
	{
		std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
		glBindTexture(GL_TEXTURE_RECTANGLE, texture);
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
		glBindTexture(GL_TEXTURE_RECTANGLE, 0);
		return pixels;
	}

	std::unique_ptr<zGLContext> fContext;
};
