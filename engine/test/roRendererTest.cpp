/*
 * Checks what the renderer base class does on its own, through a subclass that supplies only a
 * type code, and how a frame taken from a buffer group is tagged, locked and given up. Renderers
 * and groups are reference-counted and released by hand.
 */
#include <gtest/gtest.h>

#include "roBufferGroup.h"
#include "roMediaFrame.h"
#include "roRenderer.h"
#include "roTestFormats.h"
#include "zErrors.h"

namespace {

class TypeOnlyRenderer : public roRenderer {
public:
	uint32_t Type() override { return 'Rtst'; }
};

TEST(roRenderer, BaseRendersNothingAndNeedsRenderAlways)
{
	auto* renderer = new TypeOnlyRenderer;
	roFrameRef out;
	roRenderContext context;
	EXPECT_TRUE(renderer->NeedsRender(&out, 1, &context));
	EXPECT_EQ(renderer->render_locked(&out, 1, &context), 0);
	EXPECT_EQ(renderer->Render(nullptr, 0, &out, 1, &context), 0);
	EXPECT_EQ(renderer->Reconfigure(nullptr, nullptr), zerr_not_implemented);
	EXPECT_FALSE(renderer->DrawsSource());
	EXPECT_FALSE(renderer->IsProgramTarget());
	EXPECT_EQ(renderer->Acquire(), nullptr);
	EXPECT_EQ(renderer->GetFlags(), 0u);
	auto* other = new TypeOnlyRenderer;
	EXPECT_NE(renderer->GetID(), other->GetID());
	other->Release();
	renderer->Release();
}

TEST(roRenderer, GetFrameOwnsTheFrameByTheRendererID)
{
	auto* renderer = new TypeOnlyRenderer;
	auto* group = new roBufferGroup;
	moMediaRecord format = video_format(8, 8, 32);
	roFrameRef ref;
	ref.format = &format;
	// The frame is taken inside a pass; the reference keeps it after the pass ends, so the checks
	// below can still read it.
	group->BeginPass();
	ASSERT_EQ(renderer->GetFrame(group, &format, 1, 0, 3, &ref), 0);
	group->EndPass();
	ASSERT_NE(ref.frame, nullptr);
	EXPECT_EQ(ref.frame->GetOwnerKey(), renderer->GetID());
	EXPECT_EQ(ref.frame->GetFrameKey(), 3);

	int32_t width = 0;
	int32_t height = 0;
	uint32_t space = 0;
	int32_t rowBytes = 0;
	EXPECT_NE(ref.LockPixels(&width, &height, &space, &rowBytes), nullptr);
	ref.UnlockPixels();
	EXPECT_EQ(width, 8);
	EXPECT_EQ(space, uint32_t('rgb '));
	EXPECT_EQ(rowBytes, 32);

	roFrameRef empty;
	empty.format = &format;
	// The -5 is a marker: without a frame both calls fail and must leave the output untouched.
	width = -5;
	EXPECT_FALSE(empty.GetFormat(&width, nullptr, nullptr));
	EXPECT_EQ(empty.LockPixelsForRead(&width, nullptr, nullptr, nullptr), nullptr);
	EXPECT_EQ(width, -5);

	// The failed call also drops the frame held from before, so ref is empty by the time the group
	// is released.
	EXPECT_EQ(renderer->GetFrame(group, nullptr, 1, 0, 3, &ref), zerr_bad_argument);
	EXPECT_EQ(ref.frame, nullptr);
	group->Release();
	renderer->Release();
}

}  // namespace
