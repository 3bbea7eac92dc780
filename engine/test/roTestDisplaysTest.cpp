/*
 * Checks the test doubles themselves, so that a failure in a test built on them can be told from a
 * failing double. Each test makes its objects with new and ends by releasing every reference it
 * took, including those handed out by getters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "roBufferGroup.h"
#include "roMediaFrame.h"
#include "roTestDisplays.h"
#include "roTestFormats.h"
#include "zErrors.h"

namespace {

// The doubles keep the contracts the engine core relies on.

TEST(roTestDoubles, MemoryDisplayCopiesOrConverts)
{
	auto* group = new roFakeOGLBufferGroup(true);
	moMediaRecord format = video_format(4, 2, 16);
	roMediaBuffer* display = nullptr;
	ASSERT_EQ(group->CreateOutputDevice(nullptr, &format, 0, &display), 0);
	// The display must go on working with the test's group reference gone.
	group->Release();
	auto* pixels = static_cast<uint32_t*>(display->LockPixels());
	// Each pixel carries its own index, so out[5] below shows that pixel 5 landed in its place.
	for (int i = 0; i < 8; i++)
		pixels[i] = 0xFF000000u | uint32_t(i);
	display->UnlockPixels();

	std::vector<uint32_t> out(8);
	int32_t length = 0;
	ASSERT_EQ(display->SetOutputFormat(&format), 0);
	ASSERT_EQ(display->ReadOutput(out.data(), 32, &length), 0);
	EXPECT_EQ(length, 32);
	EXPECT_EQ(out[5], 0xFF000005u);

	// One row of 8 bytes is wanted now: a buffer of 8 is just enough and one of 4 must be refused.
	moMediaRecord half = video_format(2, 1, 8);
	ASSERT_EQ(display->SetOutputFormat(&half), 0);
	EXPECT_EQ(display->ReadOutput(out.data(), 8, &length), 0);
	EXPECT_EQ(display->ReadOutput(out.data(), 4, &length), zerr_bad_argument);
	EXPECT_FALSE(display->IsAsyncReadOutput());
	// The double returns a plain -28, so this also ties that number to the named error.
	EXPECT_EQ(display->BeginReadOutput(out.data(), 8, &length, nullptr), zerr_not_implemented);
	display->Release();
}

TEST(roTestDoubles, OpenGLGroupAndItsTargetRenderer)
{
	auto* missing = new roFakeOGLBufferGroup(false);
	EXPECT_NE(missing->Open(), 0);
	missing->Release();
	auto* group = new roFakeOGLBufferGroup(true);
	EXPECT_EQ(group->Open(), 0);

	moMediaRecord format = video_format(8, 8, 32);
	roMediaBuffer* view = nullptr;
	ASSERT_EQ(group->CreateOutputDevice(nullptr, &format, 0, &view), 0);
	roRenderer* target = view->GetVideoTargetRenderer();
	roRenderer* again = view->GetVideoTargetRenderer();
	EXPECT_EQ(target, again);
	EXPECT_TRUE(target->IsProgramTarget());
	auto* scene = static_cast<roFakeSceneRenderer*>(target);
	scene->SetFilterComposites(group, view, nullptr, 2);
	EXPECT_EQ(scene->FilterComposites(), 2);
	scene->PassFinished();
	EXPECT_EQ(scene->FilterComposites(), 0);
	// Both pointers are the same object, but each call added a reference, so two releases are due.
	again->Release();
	target->Release();
	view->Release();
	group->Release();
}

TEST(roTestDoubles, SourceSkipsWhatItAlreadyDrew)
{
	auto* source = new roFakeSourceRenderer;
	auto* group = new roBufferGroup;
	moMediaRecord format = video_format(8, 8, 32);
	roFrameRef out;
	out.format = &format;
	roRenderContext context;
	context.mediaTime = 40;
	group->BeginPass();
	ASSERT_EQ(source->GetFrame(group, &format, 1, 0, 0, &out), 0);
	group->EndPass();
	// The frame has not been drawn for time 40 yet; after render_locked its owner and time match,
	// until the context moves on to 80.
	EXPECT_TRUE(source->NeedsRender(&out, 1, &context));
	EXPECT_EQ(source->render_locked(&out, 1, &context), 0);
	EXPECT_FALSE(source->NeedsRender(&out, 1, &context));
	context.mediaTime = 80;
	EXPECT_TRUE(source->NeedsRender(&out, 1, &context));
	group->Release();
	source->Release();
}

}  // namespace
