/*
 * Pins down how a buffer with inline room grows onto the heap: how large it becomes, whether its
 * elements survive the move, and what happens when the size no longer fits 32 bits. The
 * constructor takes the elements needed, a growth option and a step; MakeRoom raises the capacity
 * later by the same rule, and InitCheck tells whether construction succeeded. The last two tests
 * read counters shared by all stackers, so they reset them first and read them once their own
 * stackers are destroyed.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "zStacker.h"

// In dynamic mode the capacity grows by the step, or to the need plus the step if that falls
// short: from 32 with step 5, 33 gives 32 + 5 = 37, but 40 gives 40 + 5 = 45. Step 0 takes 32 to
// 64. Static mode allocates exactly the need.
TEST(zStacker, MakesRoomByTheGrowthStep)
{
	struct Case { uint32_t needed; uint32_t option; uint32_t step; uint32_t capacity; };
	const Case kCases[] = {
		{0, kStackerDynamic, 32, 32},
		{32, kStackerDynamic, 32, 32},
		{33, kStackerDynamic, 32, 64},
		{100, kStackerDynamic, 32, 132},
		{33, kStackerDynamic, 0, 64},
		{33, kStackerDynamic, 5, 37},
		{40, kStackerDynamic, 5, 45},
		{33, kStackerStatic, 32, 33},
		{100, kStackerStatic, 0, 100},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(testing::Message() << c.needed << "/" << c.step);
		zStacker<int32_t, 32> stacker(c.needed, c.option, c.step);
		EXPECT_EQ(stacker.InitCheck(), 0);
		EXPECT_EQ(stacker.Capacity(), c.capacity);
		EXPECT_EQ(stacker.IsOnHeap(), c.needed > 32);
	}
}

TEST(zStacker, KeepsItsElementsWhenItMovesAndGrows)
{
	zStacker<int32_t, 32> stacker(0, kStackerDynamic, 32);
	for (int32_t i = 0; i < 32; i++)
		stacker[uint32_t(i)] = i * 3;
	const int32_t* inlineData = stacker.Data();

	ASSERT_EQ(stacker.MakeRoom(33), 0);
	EXPECT_NE(stacker.Data(), inlineData);
	EXPECT_EQ(stacker.Capacity(), 64u);
	for (int32_t i = 32; i < 64; i++)
		stacker[uint32_t(i)] = i * 3;

	// 64 + 32 falls short of 1000, so the capacity becomes 1000 + 32.
	ASSERT_EQ(stacker.MakeRoom(1000), 0);
	EXPECT_EQ(stacker.Capacity(), 1032u);
	EXPECT_EQ(stacker.MakeRoom(10), 0);  // never shrinks or moves back
	EXPECT_EQ(stacker.Capacity(), 1032u);
	for (int32_t i = 0; i < 64; i++)
		ASSERT_EQ(stacker[uint32_t(i)], i * 3) << i;
}

TEST(zStacker, RefusesACapacityPast32Bits)
{
	zStacker<int32_t, 4> stacker(8, kStackerDynamic, 32);
	stacker[0] = 11;
	// The need plus the step wraps past 32 bits, so the request is refused and the old buffer
	// stays usable.
	EXPECT_EQ(stacker.MakeRoom(UINT32_MAX - 4), zerr_no_memory);
	EXPECT_EQ(stacker.Capacity(), 36u);
	EXPECT_EQ(stacker[0], 11);

	zStacker<int32_t, 4> failed(UINT32_MAX, kStackerDynamic, 32);
	EXPECT_EQ(failed.InitCheck(), zerr_no_memory);
	EXPECT_EQ(failed.Capacity(), 4u);
}

TEST(zStackerDebugStats, CountsWhatStackersAllocate)
{
	if (!zStackerDebugStats::kStackersCount)
		GTEST_SKIP() << "stackers count nothing in this build";
	// The exact totals below hold only if the counters start from zero here.
	zStackerDebugStats::Startup();
	{
		zStacker<int64_t, 16> small(4, kStackerDynamic, 0);
		zStacker<int64_t, 16> large(20, kStackerDynamic, 8);
		// Grows 24 elements to 24 + 8 = 32, which counts as a reallocation and not as a second
		// heap allocation.
		ASSERT_EQ(large.MakeRoom(30), 0);
	}
	EXPECT_EQ(zStackerDebugStats::TotalStackAllocCount(), 2u);
	EXPECT_EQ(zStackerDebugStats::TotalStackAllocated(), 2u * 16 * 8);
	EXPECT_EQ(zStackerDebugStats::TotalHeapAllocCount(), 1u);
	EXPECT_EQ(zStackerDebugStats::TotalHeapAllocated(), 24u * 8);
	// Only the large stacker left its 16 inline elements unused.
	EXPECT_EQ(zStackerDebugStats::TotalStackWasted(), 16u * 8);
	EXPECT_EQ(zStackerDebugStats::TotalHeapReallocCount(), 1u);
	EXPECT_EQ(zStackerDebugStats::TotalHeapReallocated(), 32u * 8);
	EXPECT_EQ(zStackerDebugStats::TotalHeapFreeCount(), 1u);

	zStackerDebugStats::ResetStatistics();
	EXPECT_EQ(zStackerDebugStats::TotalStackAllocCount(), 0u);
	EXPECT_EQ(zStackerDebugStats::TotalStackAllocated(), 0u);
	EXPECT_EQ(zStackerDebugStats::TotalHeapAllocCount(), 0u);
	EXPECT_EQ(zStackerDebugStats::TotalHeapAllocated(), 0u);
	EXPECT_EQ(zStackerDebugStats::TotalStackWasted(), 0u);
	EXPECT_EQ(zStackerDebugStats::TotalHeapReallocCount(), 0u);
	EXPECT_EQ(zStackerDebugStats::TotalHeapReallocated(), 0u);
	EXPECT_EQ(zStackerDebugStats::TotalHeapFreeCount(), 0u);
}

TEST(zStackerDebugStats, LosesNoCountAcrossThreads)
{
	constexpr int kThreads = 8;
	constexpr int kRounds = 2000;
	if (!zStackerDebugStats::kStackersCount)
		GTEST_SKIP() << "stackers count nothing in this build";
	zStackerDebugStats::ResetStatistics();
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++)
		threads.emplace_back([] {
			for (int i = 0; i < kRounds; i++) {
				// Nine elements exceed the inline eight, so each round makes one heap allocation
				// and one free.
				zStacker<uint8_t, 8> stacker(9, kStackerStatic, 0);
				ASSERT_EQ(stacker.InitCheck(), 0);
			}
		});
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(zStackerDebugStats::TotalStackAllocCount(), uint32_t(kThreads * kRounds));
	EXPECT_EQ(zStackerDebugStats::TotalHeapAllocCount(), uint32_t(kThreads * kRounds));
	EXPECT_EQ(zStackerDebugStats::TotalHeapFreeCount(), uint32_t(kThreads * kRounds));
	EXPECT_EQ(zStackerDebugStats::TotalHeapAllocated(), uint32_t(kThreads * kRounds * 9));
}
