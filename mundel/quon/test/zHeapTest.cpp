/*
 * Checks a growable array that keeps its values in one block of memory, either its own or borrowed
 * from the caller. The tests follow its capacity as values are added, its answer to impossible
 * sizes, what removal does to the order, which values the deleting operations destroy, and when
 * borrowed memory is left behind.
 */
#include <gtest/gtest.h>

#include <vector>

#include "zHeap.h"

namespace {

// Notes its id when destroyed, so a test can see which objects were deleted and in what order. The
// list is shared by all objects of the type, so a test clears it first.
struct HeapTracked {
	static inline std::vector<int> sGone;
	int id;
	explicit HeapTracked(int i) : id(i) {}
	~HeapTracked() { sGone.push_back(id); }
};

std::vector<intptr_t> values_of(const zHeap<intptr_t>& heap)
{
	std::vector<intptr_t> values;
	for (uint32_t i = 0; i < heap.Count(); i++)
		values.push_back(heap.ItemAt(i));
	return values;
}

}  // namespace

TEST(zHeap, AFullArrayGrowsByTheStepPlusOne)
{
	struct Case { uint8_t step; uint32_t preallocated; uint32_t adds; uint32_t capacity; };
	const Case kCases[] = {
		{8, 8, 8, 8},
		{8, 8, 9, 17},
		{8, 0, 1, 9},
		{8, 0, 10, 18},
		{0, 0, 3, 3},
		{255, 0, 1, 256},
	};
	// A full array grows by step + 1: with step 8 and 8 slots, the ninth value gives 8 + 8 + 1 =
	// 17, and from nothing ten values take it to 9 and then 18. Step 255 gives 256, which no
	// longer fits the step's own 8 bits.
	for (const Case& c : kCases) {
		SCOPED_TRACE(testing::Message() << int(c.step) << "/" << c.preallocated << "/" << c.adds);
		zHeap<intptr_t> heap(c.step);
		if (c.preallocated > 0) {
			ASSERT_EQ(heap.Allocate(c.preallocated, false), c.preallocated);
		}
		std::vector<intptr_t> expected;
		for (uint32_t i = 0; i < c.adds; i++) {
			ASSERT_EQ(heap.Add(intptr_t(i) + 1), 0);
			expected.push_back(intptr_t(i) + 1);
		}
		EXPECT_EQ(heap.Capacity(), c.capacity);
		EXPECT_EQ(values_of(heap), expected);
	}
}

TEST(zHeap, AllocateRefusesACapacityPast32Bits)
{
	zHeap<intptr_t> heap(8);
	ASSERT_EQ(heap.Allocate(10, true), 10u);
	ASSERT_EQ(heap.Add(5), 0);
	// Added to the 10 slots already there, this would be 2^32 + 4, which wraps to 4 in 32 bits.
	// The refusal returns 0 and leaves capacity and values alone.
	EXPECT_EQ(heap.Allocate(UINT32_MAX - 5, true), 0u);
	EXPECT_EQ(heap.Allocate(0, true), 0u);
	EXPECT_EQ(heap.Capacity(), 10u);
	EXPECT_EQ(values_of(heap), (std::vector<intptr_t>{5}));
}

TEST(zHeap, RemoveIndexMovesTheLastValueIntoTheHole)
{
	struct Case { uint32_t index; intptr_t removed; std::vector<intptr_t> expected; };
	const Case kCases[] = {
		{0, 1, {3, 2}},
		{1, 2, {1, 3}},
		{2, 3, {1, 2}},
		{3, 0, {1, 2, 3}},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.index);
		zHeap<intptr_t> heap(8);
		for (intptr_t v : {1, 2, 3})
			heap.Add(v);
		// Order is not kept: removing index 0 from 1, 2, 3 puts the 3 in its place and leaves 3,
		// 2. An index past the end removes nothing and returns 0.
		EXPECT_EQ(heap.RemoveIndex(c.index), c.removed);
		EXPECT_EQ(values_of(heap), c.expected);
		EXPECT_EQ(heap.ItemAt(heap.Count()), 0);
	}
}

TEST(zHeap, RemoveAndDeleteOperationsDeleteTheValues)
{
	HeapTracked::sGone.clear();
	zHeap<HeapTracked*> heap(0);
	heap.Add(new HeapTracked(1));
	// A null value takes a slot like the others, and deleting it has no effect, so no id is noted
	// for it.
	heap.Add(nullptr);
	heap.Add(new HeapTracked(3));
	heap.Add(new HeapTracked(4));

	heap.RemoveAndDeleteLast();
	EXPECT_EQ(heap.Count(), 3u);
	EXPECT_EQ(HeapTracked::sGone, (std::vector<int>{4}));

	heap.RemoveAndDeleteAll();
	EXPECT_EQ(HeapTracked::sGone, (std::vector<int>{4, 1, 3}));
	EXPECT_EQ(heap.Count(), 0u);
	EXPECT_EQ(heap.Capacity(), 0u);

	heap.RemoveAndDeleteLast();  // empty: nothing to do
	EXPECT_EQ(heap.Add(new HeapTracked(5)), 0);
	heap.RemoveAndDeleteAll();
	EXPECT_EQ(HeapTracked::sGone.back(), 5);
}

// Borrowed storage is used until outgrown, then the values move to the
// heap; the array never frees what it borrowed.
TEST(zHeap, BorrowedStorageIsKeptUntilOutgrown)
{
	// Declared before the array, so the borrowed memory outlives it.
	int* storage[2] = {};
	int a = 1, b = 2, c = 3;
	zHeap<int*> heap(0);
	ASSERT_TRUE(heap.Borrow(storage, 2));
	EXPECT_FALSE(heap.Borrow(storage, 2)) << "an array with memory borrows no more";
	ASSERT_EQ(heap.Add(&a), 0);
	ASSERT_EQ(heap.Add(&b), 0);
	EXPECT_EQ(storage[1], &b);
	// The third value no longer fits the two borrowed slots, so all three must now live in the
	// array's own memory.
	ASSERT_EQ(heap.Add(&c), 0);
	storage[0] = storage[1] = nullptr;  // the array no longer looks here
	EXPECT_EQ(heap.ItemAt(0), &a);
	EXPECT_EQ(heap.ItemAt(1), &b);
	EXPECT_EQ(heap.ItemAt(2), &c);
	heap.RemoveAll();
	EXPECT_TRUE(heap.Borrow(storage, 2)) << "an emptied array may borrow again";
}
