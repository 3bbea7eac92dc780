#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "moMediaRecord.h"
#include "moMediaKeys.h"
#include "roOGLBufferGroup.h"
#include "roOGLTexture.h"
#include "roPlatform.h"
#include "zGLContext.h"

// What the OpenGL frame tests share: an opened group, a context of the
// test thread's own, formats, and threads that fail the test rather than
// hang it.

inline moMediaRecord OGLFormat(int32_t width, int32_t height, uint32_t colourSpace)
{
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, width);
	format.SetInt32(kMoHeight, height);
	format.SetUInt32(kMoColourSpace, colourSpace);
	return format;
}

class OGLFixture : public ::testing::Test {
protected:
	void SetUp() override
	{
		roBufferGroup* group = nullptr;
		ASSERT_EQ(roPlatform::CreateVideoBufferGroup(&group, 0), 0);
		fGroup = static_cast<roOGLBufferGroup*>(group);
		ASSERT_EQ(fGroup->Open(), 0);
		zGLContext* context = nullptr;
		ASSERT_EQ(zGLContext::Create(&context), 0);
		fContext.reset(context);
		ASSERT_EQ(fContext->MakeCurrent(), 0);
	}
	void TearDown() override
	{
		if (fGroup != nullptr)
			fGroup->Release();
		zGLContext::ClearCurrent();
	}

	// A frame of the group with the caller's reference.
	roOGLTexture* NewTexture(int32_t width, int32_t height, uint32_t colourSpace, uint32_t flags = 0)
	{
		return static_cast<roOGLTexture*>(fGroup->NewFrame(OGLFormat(width, height, colourSpace), 1, int32_t(flags)));
	}

public:
	// A texture's pixels as BGRA, rows in GL order (bottom row first), read
	// on the calling thread's context.
	static std::vector<uint8_t> ReadTexture(GLuint texture, int32_t width, int32_t height)
	{
		std::vector<uint8_t> pixels(size_t(width) * height * 4);
		glBindTexture(GL_TEXTURE_RECTANGLE, texture);
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
		return pixels;
	}

protected:
	roOGLBufferGroup* fGroup = nullptr;
	std::unique_ptr<zGLContext> fContext;
};

constexpr std::chrono::seconds kOGLTestDeadline(60);

// Runs body(i) on count threads and waits for them all; a thread that does
// not finish by the deadline ends the program (it cannot be stopped).
inline void RunOGLThreads(int count, const std::function<void(int)>& body)
{
	std::mutex lock;
	std::condition_variable changed;
	int finished = 0;
	std::vector<std::thread> threads;
	for (int i = 0; i < count; i++) {
		threads.emplace_back([&, i] {
			body(i);
			std::lock_guard<std::mutex> hold(lock);
			finished++;
			changed.notify_all();
		});
	}
	{
		std::unique_lock<std::mutex> hold(lock);
		if (!changed.wait_for(hold, kOGLTestDeadline, [&] { return finished == count; })) {
			ADD_FAILURE() << "a thread did not finish in time";
			std::abort();
		}
	}
	for (std::thread& thread : threads)
		thread.join();
}

// Runs a test's drawing on a thread of its own with a context of its own.
// The sanitizer sees some of the shader compiler's locks taken and never
// given back; kept on one thread for a whole run they would overflow its
// table of a thread's held locks.
inline void RunOnOwnGLThread(const std::function<void()>& body)
{
	RunOGLThreads(1, [&](int) {
		zGLContext* context = nullptr;
		ASSERT_EQ(zGLContext::Create(&context), 0);
		std::unique_ptr<zGLContext> own(context);
		ASSERT_EQ(own->MakeCurrent(), 0);
		body();
		zGLContext::ClearCurrent();
	});
}
