#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "zList.h"

namespace {

// The values front to back; fails the test when the backward links do not
// mirror the forward ones, or First/Last are wrong.
std::vector<int> list_values_of(const zList<int>& list)
{
	std::vector<int> forward;
	for (int v : list)
		forward.push_back(v);
	std::vector<int> backward;
	for (zList<int>::Entry* e = list.Last(); e != nullptr; e = e->Previous())
		backward.push_back(e->Value());
	std::reverse(backward.begin(), backward.end());
	EXPECT_EQ(forward, backward);
	EXPECT_EQ(list.IsEmpty(), list.First() == nullptr);
	EXPECT_EQ(list.IsEmpty(), list.Last() == nullptr);
	EXPECT_EQ(list.Count(), forward.size());
	return forward;
}

void fill(zList<int>& list, const std::vector<int>& values)
{
	for (int v : values)
		ASSERT_NE(list.Append(v), nullptr);
}

// Counts the live objects, so a test sees which values a list deleted or
// released.
struct ListTracked {
	static inline int sLive = 0;
	static inline std::vector<int> sGone;
	int id;
	explicit ListTracked(int i) : id(i) { sLive++; }
	~ListTracked()
	{
		sLive--;
		sGone.push_back(id);
	}
	void Release() { delete this; }
};

}  // namespace

TEST(zList, AddAtIndexInsertsBeforeTheEntryThatHeldTheIndex)
{
	struct Case { uint32_t index; std::vector<int> expected; };
	const Case kCases[] = {
		{0, {9, 1, 2, 3}},
		{1, {1, 9, 2, 3}},
		{2, {1, 2, 9, 3}},
		{3, {1, 2, 3, 9}},
		{5, {1, 2, 3, 9}},
		{0x7fffffff, {1, 2, 3, 9}},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.index);
		zList<int> list;
		fill(list, {1, 2, 3});
		zList<int>::Entry* entry = list.AddAtIndex(c.index, 9);
		ASSERT_NE(entry, nullptr);
		EXPECT_EQ(entry->Value(), 9);
		EXPECT_EQ(list_values_of(list), c.expected);
	}
}

TEST(zList, AddsToAnEmptyListAtEitherEnd)
{
	zList<int> list;
	list.AddAtIndex(4, 2);
	list.Prepend(1);
	list.Append(3);
	EXPECT_EQ(list_values_of(list), (std::vector<int>{1, 2, 3}));
}

TEST(zList, RemoveEntryKeepsBothEndsRight)
{
	struct Case { std::vector<int> start; uint32_t index; std::vector<int> expected; };
	const Case kCases[] = {
		{{1}, 0, {}},
		{{1, 2, 3}, 0, {2, 3}},
		{{1, 2, 3}, 1, {1, 3}},
		{{1, 2, 3}, 2, {1, 2}},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.index);
		zList<int> list;
		fill(list, c.start);
		EXPECT_EQ(list.RemoveEntry(list.EntryAt(c.index)), c.start[c.index]);
		EXPECT_EQ(list_values_of(list), c.expected);
		list.Append(7);
		list.Prepend(6);
		EXPECT_EQ(list.First()->Value(), 6);
		EXPECT_EQ(list.Last()->Value(), 7);
	}
}

// Entries a caller owns, as objects that carry their own: linked at
// either end or inside, unlinked from anywhere, and linked anew in a given
// order, with both directions right throughout.
TEST(zList, LinksEntriesItsCallerOwns)
{
	zList<int>::Entry one(1), two(2), three(3), four(4);
	zList<int> list;
	list.Link(nullptr, &two);
	list.Link(&two, &one);
	list.Link(nullptr, &four);
	list.Link(&four, &three);
	EXPECT_EQ(list_values_of(list), (std::vector<int>{1, 2, 3, 4}));
	list.Unlink(&one);
	list.Unlink(&four);
	list.Unlink(&two);
	EXPECT_EQ(list_values_of(list), std::vector<int>{3});
	EXPECT_EQ(two.Next(), nullptr);
	list.Link(nullptr, &one);
	list.Link(nullptr, &two);
	list.Link(nullptr, &four);
	zList<int>::Entry* const order[] = {&four, &two, &three, &one};
	list.Relink(order, 4);
	EXPECT_EQ(list_values_of(list), (std::vector<int>{4, 2, 3, 1}));
	for (zList<int>::Entry* entry : order)
		list.Unlink(entry);
	EXPECT_TRUE(list_values_of(list).empty());
}

TEST(zList, LooksUpByIndexAndValue)
{
	int liveBefore = ListTracked::sLive;
	zList<ListTracked*> list;
	ListTracked a(1), b(2);
	list.Append(&a);
	list.Append(&b);
	list.Append(&a);

	EXPECT_EQ(list.ItemAt(1), &b);
	EXPECT_EQ(list.ItemAt(3), nullptr);
	EXPECT_EQ(list.EntryAt(3), nullptr);
	EXPECT_EQ(list.IndexOf(&a), 0);
	EXPECT_EQ(list.FindEntry(&a), list.First());
	ListTracked absent(3);
	EXPECT_EQ(list.IndexOf(&absent), -1);
	EXPECT_EQ(list.FindEntry(&absent), nullptr);

	list.RemoveAll();
	EXPECT_TRUE(list.IsEmpty());
	EXPECT_EQ(ListTracked::sLive, liveBefore + 3);  // the values were left alone
}

TEST(zList, RemoveAndDeleteAllDeletesFromTheFront)
{
	ListTracked::sGone.clear();
	int liveBefore = ListTracked::sLive;
	zList<ListTracked*> list;
	for (int id : {1, 2, 3})
		list.Append(new ListTracked(id));
	list.RemoveAndDeleteAll();
	EXPECT_TRUE(list.IsEmpty());
	EXPECT_EQ(ListTracked::sLive, liveBefore);
	EXPECT_EQ(ListTracked::sGone, (std::vector<int>{1, 2, 3}));
}

TEST(zList, RemoveAndReleaseAllReleasesEveryValueAndSkipsNull)
{
	int liveBefore = ListTracked::sLive;
	zList<ListTracked*> list;
	list.Append(new ListTracked(1));
	list.Append(nullptr);
	list.Append(new ListTracked(2));
	list.RemoveAndReleaseAll();
	EXPECT_TRUE(list.IsEmpty());
	EXPECT_EQ(ListTracked::sLive, liveBefore);
}

namespace {

class IntSort : public zListQuickSort<int> {
public:
	using zListQuickSort<int>::zListQuickSort;

protected:
	int32_t compare(int a, int b) override { return a < b ? -1 : (a > b ? 1 : 0); }
};

}  // namespace

TEST(zListQuickSort, SortsAscending)
{
	std::mt19937 random(7);
	std::vector<int> shuffled(300);
	for (int& v : shuffled)
		v = int(random() % 50) - 25;

	const std::vector<int> kInputs[] = {
		{},
		{5},
		{2, 1},
		{1, 2, 3, 4, 5},
		{5, 4, 3, 2, 1},
		{3, 1, 2, 3, 1, 2, 3},
		{4, 4, 4, 4},
		shuffled,
	};
	for (const std::vector<int>& input : kInputs) {
		SCOPED_TRACE(input.size());
		zList<int> list;
		fill(list, input);
		IntSort(list).Sort();
		std::vector<int> expected = input;
		std::sort(expected.begin(), expected.end());
		EXPECT_EQ(list_values_of(list), expected);
	}
}

namespace {

// Counts the comparisons, so a test can tell n log n from quadratic work
// without timing anything.
class CountingSort : public IntSort {
public:
	using IntSort::IntSort;
	uint64_t fCompares = 0;

protected:
	int32_t compare(int a, int b) override
	{
		fCompares++;
		return IntSort::compare(a, b);
	}
};

// A bound of a few n log2 n comparisons, room enough for a range that
// falls back to the copy after twice the balanced depth; a quadratic sort
// of 10^5 values needs hundreds of times more.
uint64_t n_log_n_bound(size_t n)
{
	return uint64_t(8 * double(n) * std::log2(double(n)));
}

}  // namespace

TEST(zListQuickSort, SortsLongOrderedReversedAndEqualListsInNLogNComparisons)
{
	constexpr int kCount = 100000;
	std::vector<int> ascending(kCount);
	std::vector<int> descending(kCount);
	std::vector<int> equal(kCount, 42);
	std::vector<int> organPipe(kCount);
	std::vector<int> fewDistinct(kCount);
	std::vector<int> shuffled(kCount);
	std::mt19937 random(11);
	for (int i = 0; i < kCount; i++) {
		ascending[i] = i;
		descending[i] = kCount - i;
		organPipe[i] = i < kCount / 2 ? i : kCount - i;
		fewDistinct[i] = int(random() % 3);
		shuffled[i] = int(random());
	}
	const struct {
		const char* name;
		const std::vector<int>& values;
	} kCases[] = {
		{"ascending", ascending},
		{"descending", descending},
		{"all equal", equal},
		{"organ pipe", organPipe},
		{"three distinct values", fewDistinct},
		{"shuffled", shuffled},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		zList<int> list;
		fill(list, c.values);
		CountingSort sort(list);
		sort.Sort();
		std::vector<int> expected = c.values;
		std::sort(expected.begin(), expected.end());
		EXPECT_EQ(list_values_of(list), expected);
		EXPECT_LT(sort.fCompares, n_log_n_bound(c.values.size()));
	}
}

namespace {

// Decides the values as the sort asks about them, always so that the
// current pivot candidate turns out to be the smallest value left: the
// classic input that makes any pivot rule quadratic. Its answers stay
// consistent, so the sorted order can be checked afterwards.
class AdversarySort : public zListQuickSort<int> {
public:
	AdversarySort(zList<int>& list, int count)
		: zListQuickSort<int>(list), fValue(count, count), fGas(count)
	{
	}

	uint64_t fCompares = 0;
	std::vector<int> fValue;  // by index; fGas while undecided

protected:
	int32_t compare(int a, int b) override
	{
		fCompares++;
		if (fValue[a] == fGas && fValue[b] == fGas)
			fValue[a == fCandidate ? a : b] = fSolid++;
		if (fValue[a] == fGas)
			fCandidate = a;
		else if (fValue[b] == fGas)
			fCandidate = b;
		return fValue[a] < fValue[b] ? -1 : (fValue[a] > fValue[b] ? 1 : 0);
	}

private:
	const int fGas;
	int fSolid = 0;
	int fCandidate = 0;
};

}  // namespace

TEST(zListQuickSort, InputChosenAgainstThePivotStaysNLogN)
{
	constexpr int kCount = 20000;
	zList<int> list;
	std::vector<int> indexes(kCount);
	for (int i = 0; i < kCount; i++)
		indexes[i] = i;
	fill(list, indexes);

	AdversarySort sort(list, kCount);
	sort.Sort();
	EXPECT_LT(sort.fCompares, n_log_n_bound(kCount));
	std::vector<int> sorted = list_values_of(list);
	ASSERT_EQ(sorted.size(), size_t(kCount));
	for (int i = 1; i < kCount; i++)
		ASSERT_LE(sort.fValue[sorted[i - 1]], sort.fValue[sorted[i]]) << "at " << i;
	std::sort(sorted.begin(), sorted.end());
	EXPECT_EQ(sorted, indexes);
}

namespace {

struct SortJob {
	zList<int>* list;
};

void* sort_on_thread(void* job)
{
	IntSort(*static_cast<SortJob*>(job)->list).Sort();
	return nullptr;
}

}  // namespace

// Sorted on a thread with a small stack, a sort that recursed once per
// element on an ordered list would overflow it.
TEST(zListQuickSort, OrderedInputFitsOnASmallStack)
{
	zList<int> list;
	std::vector<int> ordered(5000);
	for (int i = 0; i < int(ordered.size()); i++)
		ordered[i] = i;
	fill(list, ordered);

	pthread_attr_t attr;
	ASSERT_EQ(pthread_attr_init(&attr), 0);
	ASSERT_EQ(pthread_attr_setstacksize(&attr, 128 * 1024), 0);
	SortJob job{&list};
	pthread_t thread;
	ASSERT_EQ(pthread_create(&thread, &attr, sort_on_thread, &job), 0);
	ASSERT_EQ(pthread_join(thread, nullptr), 0);
	pthread_attr_destroy(&attr);

	EXPECT_EQ(list_values_of(list), ordered);
}
