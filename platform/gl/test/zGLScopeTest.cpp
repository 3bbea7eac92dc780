#include <gtest/gtest.h>

#include <memory>

#include "zErrors.h"
#include "zGLContext.h"
#include "zGLScope.h"
#include "zGLTestThread.h"

namespace {

std::unique_ptr<zGLContext> MakeContext()
{
	zGLContext* context = nullptr;
	EXPECT_EQ(zGLContext::Create(&context), 0);
	return std::unique_ptr<zGLContext>(context);
}

// The caller's context comes back, or none when none was current; a
// context busy on another thread leaves the caller's in place.
TEST(zGLScope, RestoresWhatTheCallerHad)
{
	RunOnThread([] {
		std::unique_ptr<zGLContext> caller = MakeContext();
		std::unique_ptr<zGLContext> inner = MakeContext();
		{
			zGLCurrentScope scope(inner.get());
			EXPECT_EQ(scope.Result(), 0);
			EXPECT_TRUE(inner->IsCurrent());
		}
		EXPECT_FALSE(zGLContext::AnyCurrent());

		ASSERT_EQ(caller->MakeCurrent(), 0);
		{
			zGLCurrentScope scope(inner.get());
			EXPECT_TRUE(inner->IsCurrent());
			zGLCurrentScope again(inner.get());  // already current: left alone
			EXPECT_EQ(again.Result(), 0);
		}
		EXPECT_TRUE(caller->IsCurrent());

		TestSignal taken, done;
		std::thread holder([&] {
			ASSERT_EQ(inner->MakeCurrent(), 0);
			taken.Raise();
			done.Wait();
			zGLContext::ClearCurrent();
		});
		ASSERT_TRUE(taken.Wait());
		{
			zGLCurrentScope scope(inner.get());
			EXPECT_EQ(scope.Result(), zerr_gl_context_busy);
		}
		EXPECT_TRUE(caller->IsCurrent());
		done.Raise();
		holder.join();
		zGLContext::ClearCurrent();
	});
}

TEST(zGLScope, FenceWaitsForDrawingOfAnotherContext)
{
	RunOnThread([] {
		std::unique_ptr<zGLContext> writer = MakeContext();
		std::unique_ptr<zGLContext> reader = MakeContext();
		zGLFence fence;
		EXPECT_TRUE(fence.Wait(0));  // no fence: nothing to wait for
		{
			zGLCurrentScope scope(writer.get());
			glClear(GL_COLOR_BUFFER_BIT);
			fence.Put();
		}
		zGLCurrentScope scope(reader.get());
		EXPECT_TRUE(fence.Wait(1000000000));
		fence.Reset();
	});
}

}  // namespace

// For freeing shared names: the caller's context stays when one is
// current; with none, one of the scope's own is current for the span and
// the thread is left with none again.
TEST(zGLScope, AnyCurrentUsesTheCallersOrItsOwn)
{
	RunOnThread([] {
		{
			zGLAnyCurrentScope scope;
			EXPECT_EQ(scope.Result(), 0);
			EXPECT_TRUE(zGLContext::AnyCurrent());
		}
		EXPECT_FALSE(zGLContext::AnyCurrent());

		std::unique_ptr<zGLContext> caller = MakeContext();
		ASSERT_EQ(caller->MakeCurrent(), 0);
		{
			zGLAnyCurrentScope scope;
			EXPECT_EQ(scope.Result(), 0);
			EXPECT_TRUE(caller->IsCurrent());
		}
		EXPECT_TRUE(caller->IsCurrent());
		zGLContext::ClearCurrent();
	});
}
