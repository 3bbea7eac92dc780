/*
 * Checks when software rendering is chosen, which interfaces a buffer group hands out, how a
 * context pool counts, and when texture names are deleted. The pool tests build a pool of their
 * own, so their counts start at zero, whereas the frame test watches the pool inside fGroup. That
 * test depends on whether a context is current, so the order of its ClearCurrent, Release,
 * MakeCurrent and Lock calls must stay.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "roOGLContextPool.h"
#include "soObjectLibrary.h"
#include "soTextureSet.h"
#include "xRef.h"
#include "roOGLTestSupport.h"
#include "zGLDisplay.h"
#include "zGLScope.h"

namespace {

using roOGLBufferGroupTest = OGLFixture;

TEST(roOGLBufferGroupSetting, SoftwareRendererOnlyForExactlyOne)
{
	struct Case {
		const char* value;
		bool software;
	};
	// "10" and "1x" begin with the accepted value, so a test of the first character alone would
	// fail here. The null case is what getenv returns for an unset variable.
	const Case cases[] = {
		{ nullptr, false }, { "", false }, { "0", false }, { "10", false }, { "1x", false }, { "1", true },
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
		EXPECT_EQ(zGLDisplay::IsSoftwareSetting(c.value), c.software);
	}
	// The display this process opened followed the same rule.
	zGLDisplay* display = nullptr;
	ASSERT_EQ(zGLDisplay::Open(&display), 0);
	EXPECT_EQ(display->Kind() == zGLDisplayKind::kSoftwareDevice,
		zGLDisplay::IsSoftwareSetting(std::getenv("TambSoftware3D")));
}

TEST_F(roOGLBufferGroupTest, OpensAndOffersItsResources)
{
	EXPECT_NE(fGroup->GetEGLConfig(), nullptr);
	zGLDisplay* display = nullptr;
	ASSERT_EQ(zGLDisplay::Open(&display), 0);

	roXIOGLGroupResources* resources = nullptr;
	ASSERT_EQ(fGroup->QueryInterface(kroXIOGLGroupResources, (void**)&resources), 0);
	xRef<roXIOGLGroupResources> holdResources(resources);
	EXPECT_EQ(resources->GetSharedContext(), display->MainContext());
	EXPECT_EQ(resources->GetEGLConfig(), fGroup->GetEGLConfig());

	roXIOskAssets* assets = nullptr;
	ASSERT_EQ(fGroup->QueryInterface(kroXIOskAssets, (void**)&assets), 0);
	xRef<roXIOskAssets> holdAssets(assets);
	ASSERT_NE(assets->GetObjectLibrary(), nullptr);
	EXPECT_EQ(assets->GetObjectLibrary(), fGroup->GetObjectLibrary());
	EXPECT_EQ(assets->GetObjectLibrary()->Kind(), uint32_t('rhtH'));
	ASSERT_NE(assets->GetTextureSet(), nullptr);
	EXPECT_EQ(assets->GetTextureSet(), assets->GetObjectLibrary()->GetTextureSet());
	EXPECT_TRUE(assets->GetTextureSet()->IsColor());

	// Starts non-null, so the null check below proves that a failed query clears the caller's
	// pointer.
	void* other = &other;
	EXPECT_EQ(fGroup->QueryInterface("roXINothing", &other), -1);
	EXPECT_EQ(other, nullptr);
}

TEST_F(roOGLBufferGroupTest, PoolGrowsByOnePerRequestWhenAllAreInUse)
{
	roOGLContextPool pool;
	zGLContext* taken[3] = {};
	for (int i = 0; i < 3; i++) {
		ASSERT_EQ(pool.GetContext(&taken[i]), 0);
		EXPECT_EQ(pool.ContextCount(), i + 1);
	}
	// Of three contexts in use, one goes back, leaving two. If the repeated release were counted
	// as well, the count would drop to one.
	EXPECT_EQ(pool.ReleaseContext(taken[1]), 0);
	EXPECT_EQ(pool.ReleaseContext(taken[1]), 0);  // not in use any more: nothing changes
	EXPECT_EQ(pool.ContextsInUse(), 2);
	zGLContext* again = nullptr;
	ASSERT_EQ(pool.GetContext(&again), 0);
	// The only free context must be reused, which is why the total stays at three.
	EXPECT_EQ(again, taken[1]);
	EXPECT_EQ(pool.ContextCount(), 3);
	EXPECT_EQ(pool.ReleaseContext(nullptr), zerr_bad_argument);
	for (zGLContext* context : taken)
		pool.ReleaseContext(context);
	EXPECT_EQ(pool.ContextsInUse(), 0);
}

// Four ticker threads take a context, draw with it and give it back, over
// and over: no context is ever handed to two threads at once.
TEST_F(roOGLBufferGroupTest, FourThreadsShareThePool)
{
	roOGLContextPool pool;
	std::atomic<int> failures{ 0 };
	RunOGLThreads(4, [&](int i) {
		for (int round = 0; round < 20; round++) {
			zGLContext* context = nullptr;
			if (pool.GetContext(&context) != 0) {
				failures++;
				continue;
			}
			{
				// The inner block ends the scope before ReleaseContext, so this thread is finished
				// with the context before another can take it.
				zGLCurrentScope scope(context);
				if (scope.Result() != 0)
					failures++;
				else
					glClearColor(float(i) / 4, 0, 0, 1);
			}
			pool.ReleaseContext(context);
		}
		zGLContext::ClearCurrent();
	});
	EXPECT_EQ(failures.load(), 0);
	EXPECT_GE(pool.ContextCount(), 1);
	// A thread holds at most one context at a time, so four threads never need a fifth.
	EXPECT_LE(pool.ContextCount(), 4);
	EXPECT_EQ(pool.ContextsInUse(), 0);
}

// The renderer-cache purge destroys frames on the main thread, which has no
// context: their names wait for the next pass with a context current.
TEST_F(roOGLBufferGroupTest, NamesOfAFrameDestroyedWithoutContextGoAtTheNextPass)
{
	roOGLTexture* frame = NewTexture(64, 32, 'rgb ');
	ASSERT_NE(frame, nullptr);
	frame->LockPixels();
	frame->UnlockPixels();
	frame->CommitPixels();
	const GLuint name = frame->GetTexture();
	// glIsTexture(0) is false as well, so a zero name would let the last check pass without any
	// deletion.
	ASSERT_NE(name, 0u);
	ASSERT_EQ(zGLContext::ClearCurrent(), 0);

	RunOGLThreads(1, [&](int) { frame->Release(); });
	EXPECT_EQ(fGroup->GetContextPool()->PendingCount(), 1);

	fGroup->Lock();  // still no context: nothing can go
	fGroup->Unlock();
	EXPECT_EQ(fGroup->GetContextPool()->PendingCount(), 1);

	// The deletion needs a current context, and so does the glIsTexture query that confirms it.
	ASSERT_EQ(fContext->MakeCurrent(), 0);
	fGroup->Lock();
	fGroup->Unlock();
	EXPECT_EQ(fGroup->GetContextPool()->PendingCount(), 0);
	EXPECT_FALSE(glIsTexture(name));
}

}  // namespace
