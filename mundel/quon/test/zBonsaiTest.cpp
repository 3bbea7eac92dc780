/*
 * Drives an ordered multiway tree through adds, deletes, finds, cursors, index reads and walks,
 * and checks a string dictionary alone and under threads. Two entry kinds are stored: fixed pairs
 * of int32, and packed records that carry their own length. Tests that change the tree call its
 * own Validate, and several add expect_balanced, which recurses from the root to check fill, depth
 * and parent links from outside. Results are compared with answers worked out separately, such as
 * sorted vectors or a std::map given the same changes. Trace output is captured in a memory stream
 * and read after the redirecting scope has closed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "zBonsai.h"
#include "zBuffer.h"
#include "zMemoryStream.h"
#include "zStrStr.h"
#include "zTrace.h"

namespace {

using IntOki = zOki_idt<int32_t, int32_t>;
using IntEntry = IntOki::Entry;
using PairOki = zOki_idt_keyval<int32_t, int32_t>;

// Entries of varying size: a key, a payload length and the payload, with
// no alignment.
class VarOki : public zOki {
public:
	// Compares instead of subtracting, since a difference of two distant int32 keys could
	// overflow. The last argument is ignored, so every search method compares the whole key here.
	int32_t Compare(const void* a, const void* b, int32_t) override
	{
		const int32_t ka = key(a), kb = key(b);
		return ka < kb ? -1 : ka > kb ? 1 : 0;
	}
	bool IsStaticSize() override { return false; }
	uint16_t EntrySize(const void* entry) override
	{
		// Copied out bytewise because packed entries put this field at any address, odd ones
		// included. The sum must fit 16 bits: a length of 7 gives 13, while one above 65529 would
		// wrap.
		uint16_t length;
		std::memcpy(&length, static_cast<const uint8_t*>(entry) + 4, 2);
		return static_cast<uint16_t>(6 + length);
	}

	static int32_t key(const void* entry)
	{
		int32_t k;
		std::memcpy(&k, entry, 4);
		return k;
	}
	// An entry whose payload is length copies of fill.
	static std::vector<uint8_t> make(int32_t key, uint16_t length, uint8_t fill)
	{
		// The fill goes in first and the header is written over its first six bytes. make(42, 7,
		// 0xAB) gives 13 bytes: four of key, two of length, seven of 0xAB.
		std::vector<uint8_t> bytes(6 + length, fill);
		std::memcpy(bytes.data(), &key, 4);
		std::memcpy(bytes.data() + 4, &length, 2);
		return bytes;
	}
};

// What Validate leaves to the tree's own algorithms: every node but the
// root at least half full, every leaf at one depth, every child in place.
// The first fault found, or an empty text.
std::string balance_fault(const zBonsaiNode* node, const zBonsaiNode* parent, const zBonsai& tree,
	int depth, int* leafDepth)
{
	if (node->Parent() != parent)
		return "wrong parent";
	// The root may hold a single entry, since a root split promotes just one, but it may not be an
	// empty node. Other nodes need at least Minimum().
	if (node->Count() > tree.Order() || node->Count() < (parent != nullptr ? tree.Minimum() : 1))
		return "node of " + std::to_string(node->Count()) + " entries at depth " + std::to_string(depth);
	// The first child alone decides: without it the node counts as a leaf and its other child
	// slots are not looked at.
	const bool leaf = node->Child(0) == nullptr;
	if (leaf) {
		// The first leaf reached sets the depth that later leaves must match. The same int is
		// passed through the whole recursion, and -1 means no leaf has been met yet.
		if (*leafDepth < 0)
			*leafDepth = depth;
		return depth == *leafDepth ? "" : "leaves at different depths";
	}
	// A node of n entries has n + 1 children, one on each side of every entry, hence the <=.
	for (uint16_t i = 0; i <= node->Count(); i++) {
		if (node->Child(i) == nullptr)
			return "missing child at depth " + std::to_string(depth);
		if (std::string fault = balance_fault(node->Child(i), node, tree, depth + 1, leafDepth); !fault.empty())
			return fault;
	}
	return "";
}

void expect_balanced(const zBonsai& tree)
{
	// An emptied tree has no root at all, so a null root is right only when the count is 0 as
	// well.
	if (tree.Root() == nullptr) {
		EXPECT_EQ(tree.Count(), 0u);
		return;
	}
	int leafDepth = -1;
	const std::string fault = balance_fault(tree.Root(), nullptr, tree, 0, &leafDepth);
	EXPECT_TRUE(fault.empty()) << fault;
}

IntEntry make_int(int32_t key, int32_t value = 0)
{
	return IntEntry{key, value};
}

// Reads by index instead of visiting nodes, so a wrong count or a misplaced entry shows up as a
// difference in the returned keys.
std::vector<int32_t> keys_in_order(zBonsai& tree)
{
	std::vector<int32_t> keys;
	for (int32_t i = 0; i < static_cast<int32_t>(tree.Count()); i++) {
		IntEntry entry{};
		EXPECT_EQ(tree.EntryByIndex(i, &entry, nullptr), 0);
		keys.push_back(entry.key);
	}
	return keys;
}

TEST(zBonsai, RootSplitsEvenlyWhereverThe33rdEntryLands)
{
	// The extra key 10 * position + 5 falls just behind that many stored keys: position 0 gives 5,
	// before 10, and position 16 gives 165, between 160 and 170. The positions cover both ends and
	// both sides of the middle.
	for (int32_t position : {0, 1, 15, 16, 17, 31, 32}) {
		SCOPED_TRACE(position);
		zBonsai tree(new IntOki, 32);
		std::vector<int32_t> expected;
		for (int32_t k = 1; k <= 32; k++) {
			// The cast to a const reference lets the address of a temporary be taken. It lives
			// only until the end of this expression, so the tree must have copied the entry when
			// Add returns.
			ASSERT_EQ(tree.Add(&(const IntEntry&)make_int(10 * k), false), 0);
			expected.push_back(10 * k);
		}
		ASSERT_EQ(tree.Root()->Child(0), nullptr) << "32 entries fit the root";
		const IntEntry extra = make_int(10 * position + 5);
		ASSERT_EQ(tree.Add(&extra, false), 0);
		expected.insert(expected.begin() + position, extra.key);

		const zBonsaiNode* root = tree.Root();
		// 33 entries divide into 16 on the left, one promoted to the new root and 16 on the right.
		ASSERT_EQ(root->Count(), 1);
		ASSERT_NE(root->Child(0), nullptr);
		ASSERT_NE(root->Child(1), nullptr);
		EXPECT_EQ(root->Child(0)->Count(), 16);
		EXPECT_EQ(root->Child(1)->Count(), 16);
		EXPECT_EQ(tree.Count(), 33u);
		EXPECT_EQ(tree.Validate(), 0);
		EXPECT_EQ(keys_in_order(tree), expected);
	}
}

// A node reports the bytes it asked for, whatever room its buffer keeps
// ahead: the old half of a split keeps its size, the new half grows to
// exactly what it took (the 33rd entry too, when it lands there before
// the first is promoted), and entries that arrived out of order stay packed.
TEST(zBonsai, PrintShowsTheBytesEachNodeAskedFor)
{
	for (const bool descending : {false, true}) {
		SCOPED_TRACE(descending);
		zBonsai tree(new IntOki, 32);
		for (int32_t k = 1; k <= 33; k++)
			ASSERT_EQ(tree.Add(&(const IntEntry&)make_int(descending ? 34 - k : k), false), 0);
		zMemoryStream trace(256);
		{
			// The inner block ends the redirection before the stream is read, so the text holds
			// just what Print wrote.
			zTraceToFile redirect(nullptr, &trace);
			tree.Print();
		}
		zBuffer lines;
		ASSERT_EQ(trace.ReadAll(&lines), 0);
		const std::string printed(reinterpret_cast<const char*>(lines.Data()), lines.Length());
		EXPECT_THAT(printed, ::testing::ContainsRegex(": 1 entries, 8 of 8 bytes\n"));
		EXPECT_THAT(printed, ::testing::ContainsRegex(": 16 entries, 128 of 256 bytes\n"));
		// An entry takes 8 bytes, so the full root had 32 * 8 = 256. Ascending, key 33 lands in
		// the new half, which grows to 17 * 8 = 136 before its first entry moves up. Descending,
		// key 1 lands in the old half and the new one takes 16 * 8 = 128.
		EXPECT_THAT(printed, ::testing::ContainsRegex(descending ? ": 16 entries, 128 of 128 bytes\n"
																  : ": 16 entries, 128 of 136 bytes\n"));
		EXPECT_EQ(tree.Validate(), 0);
		std::vector<int32_t> expected(33);
		std::iota(expected.begin(), expected.end(), 1);
		EXPECT_EQ(keys_in_order(tree), expected);
	}
}

TEST(zBonsai, AddingAnExistingKeyKeepsTheStoredEntry)
{
	zBonsai tree(new IntOki, 32);
	const IntEntry first = make_int(7, 70);
	const IntEntry second = make_int(7, 71);
	ASSERT_EQ(tree.Add(&first, false), 0);
	// The flag changes only the answer for a duplicate, -1 or 0. The stored value stays 70 in both
	// cases.
	EXPECT_EQ(tree.Add(&second, false), -1);
	EXPECT_EQ(tree.Add(&second, true), 0);
	IntEntry found{};
	ASSERT_EQ(tree.Find(&second, &found, nullptr, kOkiWholeKey), 0);
	EXPECT_EQ(found.value, 70);
	EXPECT_EQ(tree.Count(), 1u);
}

TEST(zBonsai, DeletingEveryEntryInAnyOrderEmptiesTheTree)
{
	// Order 2 is taken as 4: smaller nodes could not stay half full.
	for (uint16_t order : {2, 4, 5, 32}) {
		for (uint32_t seed : {1u, 2u, 3u}) {
			SCOPED_TRACE(testing::Message() << "order " << order << " seed " << seed);
			// A fixed seed repeats the same order of adds and deletes with the same standard
			// library, so a failure can be replayed from the order and seed in the trace message.
			std::mt19937 random(seed);
			std::vector<int32_t> keys(600);
			std::iota(keys.begin(), keys.end(), 0);
			std::shuffle(keys.begin(), keys.end(), random);
			zBonsai tree(new IntOki, order);
			for (int32_t k : keys) {
				// The value is the negated key, so the entry handed back by Delete proves that the
				// right one was removed and not a neighbour.
				const IntEntry entry = make_int(k, -k);
				ASSERT_EQ(tree.Add(&entry, false), 0);
			}
			ASSERT_EQ(tree.Validate(), 0);
			expect_balanced(tree);

			std::shuffle(keys.begin(), keys.end(), random);
			for (int32_t k : keys) {
				const IntEntry key = make_int(k);
				IntEntry removed{};
				ASSERT_EQ(tree.Delete(&key, &removed, nullptr, kOkiWholeKey), 0);
				ASSERT_EQ(removed.value, -k);
				// Checked after each delete, because a bad merge or borrow could be hidden again
				// by the deletes that follow.
				ASSERT_EQ(tree.Validate(), 0);
				expect_balanced(tree);
			}
			EXPECT_EQ(tree.Root(), nullptr);
			EXPECT_EQ(tree.Count(), 0u);
			const IntEntry key = make_int(keys[0]);
			EXPECT_EQ(tree.Delete(&key, nullptr, nullptr, kOkiWholeKey), -1);
			EXPECT_EQ(tree.Find(&key, nullptr, nullptr, kOkiWholeKey), -1);
		}
	}
}

TEST(zBonsai, FindCopiesAsMuchAsTheSizeAllows)
{
	struct Case {
		const char* name;
		bool variable;
		bool withSize;
		uint16_t size;
		// Bytes expected in the output: the smaller of the offered size and the entry size.
		// Without a size a static entry is copied whole, and a variable one not at all, as nothing
		// tells how much room there is.
		size_t copied;
		// The size comes back as the full entry size, however little was copied: offering 8 bytes
		// for a 13-byte entry copies 8 and reports 13.
		uint16_t sizeOut;
	};
	constexpr uint16_t kStatic = sizeof(IntEntry);
	constexpr uint16_t kVariable = 6 + 7;
	const Case kCases[] = {
		{"static, no size", false, false, 0, kStatic, 0},
		{"static, size 0", false, true, 0, 0, kStatic},
		{"static, size 3", false, true, 3, 3, kStatic},
		{"static, size too large", false, true, 100, kStatic, kStatic},
		{"variable, no size", true, false, 0, 0, 0},
		{"variable, size 0", true, true, 0, 0, kVariable},
		{"variable, size 8", true, true, 8, 8, kVariable},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		// The two descriptor types are siblings, so one arm is cast to the base class to give the
		// conditional a common type.
		zBonsai tree(c.variable ? static_cast<zOki*>(new VarOki) : new IntOki, 32);
		const IntEntry intEntry = make_int(42, 0x01020304);
		const std::vector<uint8_t> varEntry = VarOki::make(42, 7, 0xAB);
		const void* entry = c.variable ? static_cast<const void*>(varEntry.data()) : &intEntry;
		ASSERT_EQ(tree.Add(entry, false), 0);

		uint8_t out[64];
		// 0xEE occurs in neither entry, so the first byte after the copied part shows whether the
		// copy stopped in time.
		std::memset(out, 0xEE, sizeof(out));
		uint16_t size = c.size;
		ASSERT_EQ(tree.Find(entry, out, c.withSize ? &size : nullptr, kOkiWholeKey), 0);
		EXPECT_EQ(std::memcmp(out, entry, c.copied), 0);
		EXPECT_EQ(out[c.copied], 0xEE) << "copied past the limit";
		if (c.withSize) {
			EXPECT_EQ(size, c.sizeOut);
		}

		const IntEntry absentInt = make_int(43);
		const std::vector<uint8_t> absentVar = VarOki::make(43, 0, 0);
		const void* absent = c.variable ? static_cast<const void*>(absentVar.data()) : &absentInt;
		std::memset(out, 0xEE, sizeof(out));
		// When a size is passed, it now holds the full entry size from the find above. There is
		// room for a copy, and a miss must still leave the output alone.
		EXPECT_EQ(tree.Find(absent, out, c.withSize ? &size : nullptr, kOkiWholeKey), -1);
		EXPECT_EQ(out[0], 0xEE);
	}
}

std::vector<IntEntry> partial_matches(zBonsai& tree, const IntEntry& key, int32_t method)
{
	std::vector<IntEntry> found;
	void* cursor = nullptr;
	// A failed start must leave the cursor null, so there is nothing to end. Only a cursor that
	// was handed out goes on to Next and End.
	if (tree.FindByPartialKey_Start(&cursor, &key, method) < 0) {
		EXPECT_EQ(cursor, nullptr);
		return found;
	}
	IntEntry entry{};
	while (tree.FindByPartialKey_Next(cursor, &entry, nullptr) == 0)
		found.push_back(entry);
	// One more step past the last match must keep answering -1 and not wrap round or run on.
	EXPECT_EQ(tree.FindByPartialKey_Next(cursor, &entry, nullptr), -1);
	tree.FindByPartialKey_End(cursor);
	return found;
}

TEST(zBonsai, PartialKeyCursorYieldsEveryValueOfAKeyInOrder)
{
	zBonsai small(new PairOki, 32);
	for (const IntEntry& e : {make_int(5, 2), make_int(6, 1), make_int(5, 3), make_int(5, 1)})
		ASSERT_EQ(small.Add(&e, false), 0);
	// The values of key 5 went in as 2, 3, 1 and must come out as 1, 2, 3: the pair descriptor
	// orders by value within a key, while the partial method matches on the key alone.
	const std::vector<IntEntry> five = partial_matches(small, make_int(5), kOkiPartialKey);
	ASSERT_EQ(five.size(), 3u);
	for (int32_t i = 0; i < 3; i++) {
		EXPECT_EQ(five[i].key, 5);
		EXPECT_EQ(five[i].value, i + 1);
	}
	EXPECT_TRUE(partial_matches(small, make_int(7), kOkiPartialKey).empty());
	EXPECT_EQ(partial_matches(small, make_int(5, 2), kOkiWholeKey).size(), 1u);

	// Many values per key spread the matches over many nodes, so the
	// cursor's first match and its steps cross node boundaries.
	zBonsai large(new PairOki, 4);
	std::mt19937 random(9);
	std::vector<IntEntry> entries;
	for (int32_t k = 1; k <= 9; k++) {
		for (int32_t v = 0; v < 120; v++)
			entries.push_back(make_int(k, v * 3));
	}
	std::shuffle(entries.begin(), entries.end(), random);
	for (const IntEntry& e : entries)
		ASSERT_EQ(large.Add(&e, false), 0);
	// The lowest, a middle and the highest key: the matches begin at the very start of the tree,
	// lie between others, or run up to its end, where the cursor has nothing after them to stop
	// at.
	for (int32_t k : {1, 5, 9}) {
		SCOPED_TRACE(k);
		const std::vector<IntEntry> found = partial_matches(large, make_int(k), kOkiPartialKey);
		ASSERT_EQ(found.size(), 120u);
		for (int32_t v = 0; v < 120; v++) {
			EXPECT_EQ(found[v].key, k);
			EXPECT_EQ(found[v].value, v * 3);
		}
	}
}

TEST(zBonsai, IndexAndSearchWalkInKeyOrder)
{
	zBonsai tree(new IntOki, 4);
	// Even keys from 198 down to 0, so the entry at index i has key 2 * i and odd keys are absent.
	for (int32_t k = 99; k >= 0; k--) {
		const IntEntry entry = make_int(2 * k, k);
		ASSERT_EQ(tree.Add(&entry, false), 0);
	}
	for (int32_t i = 0; i < 100; i++) {
		IntEntry entry{};
		ASSERT_EQ(tree.EntryByIndex(i, &entry, nullptr), 0);
		EXPECT_EQ(entry.key, 2 * i);
	}
	EXPECT_EQ(tree.EntryByIndex(100, nullptr, nullptr), -1);
	EXPECT_EQ(tree.EntryByIndex(-1, nullptr, nullptr), -1);

	struct Case {
		int32_t start;
		int32_t method;
		int32_t key;
		int32_t result;
		int32_t index;
	};
	// Key 50 sits at index 25: a start of 25 still finds it, 26 is already past it. A negative
	// start counts as 0. A miss reports the entry count, 100, as the index, and a method other
	// than kOkiSearchByKey misses even a stored key.
	const Case kCases[] = {
		{0, kOkiSearchByKey, 50, 0, 25},
		{25, kOkiSearchByKey, 50, 0, 25},
		{26, kOkiSearchByKey, 50, -1, 100},
		{-3, kOkiSearchByKey, 0, 0, 0},
		{0, kOkiSearchByKey, 51, -1, 100},
		{0, kOkiPartialKey, 50, -1, 100},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(testing::Message() << "start " << c.start << " key " << c.key);
		IntEntry found{};
		// No case expects -7, so the index must have been written on a miss too.
		int32_t index = -7;
		EXPECT_EQ(tree.Search(c.start, c.method, &c.key, &found, nullptr, &index), c.result);
		EXPECT_EQ(index, c.index);
		if (c.result == 0) {
			EXPECT_EQ(found.key, c.key);
		}
	}
}

TEST(zBonsai, InOrderWalkMayChangeValuesAndStopsEarly)
{
	zBonsai tree(new IntOki, 4);
	for (int32_t k = 0; k < 50; k++) {
		const IntEntry entry = make_int(k, 0);
		ASSERT_EQ(tree.Add(&entry, false), 0);
	}
	struct Walk {
		int32_t visited = 0;
		int32_t stopAt = -1;
	};
	auto mark = [](void* entry, void* context) -> int32_t {
		auto* walk = static_cast<Walk*>(context);
		auto* e = static_cast<IntEntry*>(entry);
		// Only the value is changed. Writing the key in place would break the order that the nodes
		// rely on.
		e->value = e->key * 10;
		// A nonzero answer ends the walk and becomes its result. The count is at least 1 here, so
		// a stopAt of -1 lets the walk run to the end.
		return ++walk->visited == walk->stopAt ? 77 : 0;
	};
	Walk partial{0, 10};
	EXPECT_EQ(tree.InOrderWalk(mark, &partial), 77);
	EXPECT_EQ(partial.visited, 10);
	Walk full;
	EXPECT_EQ(tree.InOrderWalk(mark, &full), 0);
	EXPECT_EQ(full.visited, 50);
	for (int32_t k : {0, 17, 49}) {
		// One entry serves as key and as output. The -1 in it must be overwritten, for key 17 with
		// 170.
		IntEntry entry = make_int(k, -1);
		ASSERT_EQ(tree.Find(&entry, &entry, nullptr, kOkiWholeKey), 0);
		EXPECT_EQ(entry.value, k * 10);
	}
	EXPECT_EQ(tree.Validate(), 0);
}

TEST(zBonsai, ValidateFindsEntriesOutOfOrder)
{
	zBonsai tree(new IntOki, 32);
	// AddEntry takes the position from its caller, so appending at Count() stores 1, 5, 3, 7
	// exactly so. Add would have sorted them.
	auto* node = new zBonsaiNode(&tree);
	for (int32_t k : {1, 5, 3, 7}) {
		const IntEntry entry = make_int(k);
		ASSERT_EQ(node->AddEntry(node->Count(), &entry, 1), 0);
	}
	EXPECT_EQ(tree.DEBUG_SetRoot(node), 2) << "two entries in order before the first out of order";
	zMemoryStream trace(256);
	{
		zTraceToFile redirect(nullptr, &trace);
		EXPECT_EQ(tree.Validate(), -1);
	}
	// The tree is described in the trace log for diagnosis.
	zBuffer lines;
	ASSERT_EQ(trace.ReadAll(&lines), 0);
	EXPECT_THAT(std::string(reinterpret_cast<const char*>(lines.Data()), lines.Length()),
		::testing::ContainsRegex("^   1: zBonsai 0x[0-9a-f]+: [0-9]+ entries, order 32\n"
								 "   1:   node 0x[0-9a-f]+: 4 entries"));
	// The test deletes its own node, so the tree has to let go of it first; otherwise its
	// destructor would meet a dangling root.
	tree.DEBUG_SetRoot(nullptr);
	delete node;
}

TEST(zBonsai, LargeEntriesAreKeptAndValidatedWhileTooLargeOnesAreRefused)
{
	// A payload of 1500 makes entries of 1506 bytes, and 32 of those take 48192. With 2100 it
	// would be 32 * 2106 = 67392, which the tree refuses.
	zBonsai tree(new VarOki, 32);
	std::mt19937 random(4);
	for (int32_t k = 0; k < 200; k++) {
		const auto entry = VarOki::make(static_cast<int32_t>(random() % 100000), 1500,
			static_cast<uint8_t>(k));
		// The random keys may repeat, so duplicates are allowed to answer 0.
		ASSERT_EQ(tree.Add(entry.data(), true), 0);
	}
	EXPECT_EQ(tree.Validate(), 0);
	expect_balanced(tree);
	const auto huge = VarOki::make(-1, 2100, 0);
	EXPECT_EQ(tree.Add(huge.data(), false), -1) << "32 of them could not share one node";
	EXPECT_EQ(tree.Find(huge.data(), nullptr, nullptr, kOkiWholeKey), -1);
}

// Random adds, finds and deletes mirrored in a std::map; the tree is
// validated after every step.
template <class Ops>
void mirror_stress(uint16_t order, uint32_t seed, int steps)
{
	SCOPED_TRACE(testing::Message() << "order " << order << " seed " << seed);
	zBonsai tree(Ops::descriptor(), order);
	std::map<int32_t, int32_t> mirror;
	std::mt19937 random(seed);
	for (int step = 0; step < steps; step++) {
		// Grow for the first half, shrink for the second.
		const bool growing = step < steps / 2;
		// With only 800 keys, adds often meet a stored key and deletes often find one, so hits and
		// misses are both exercised.
		const int32_t key = static_cast<int32_t>(random() % 800);
		const int32_t version = static_cast<int32_t>(random() % 250);
		const uint32_t roll = random() % 10;
		// Of ten rolls, growing spends six on adds and two on deletes, shrinking three and five.
		// Rolls 8 and 9 are finds in both halves.
		if (roll < (growing ? 6u : 3u)) {
			const auto entry = Ops::make(key, version);
			const bool existed = mirror.count(key) != 0;
			ASSERT_EQ(tree.Add(entry.data(), false), existed ? -1 : 0);
			// emplace leaves an existing key alone, just as the refused Add does, so both sides
			// keep the first version.
			mirror.emplace(key, version);
		} else if (roll < 8) {
			// Version 0 is enough for a probe, as only the key is compared; its size may differ
			// from that of the stored entry.
			const auto probe = Ops::make(key, 0);
			std::vector<uint8_t> out(64);
			uint16_t size = 64;
			const int32_t result = tree.Delete(probe.data(), out.data(), &size, kOkiWholeKey);
			auto it = mirror.find(key);
			ASSERT_EQ(result, it == mirror.end() ? -1 : 0);
			if (it != mirror.end()) {
				ASSERT_TRUE(Ops::holds(out.data(), size, key, it->second));
				mirror.erase(it);
			}
		} else {
			const auto probe = Ops::make(key, 0);
			std::vector<uint8_t> out(64);
			uint16_t size = 64;
			auto it = mirror.find(key);
			ASSERT_EQ(tree.Find(probe.data(), out.data(), &size, kOkiWholeKey), it == mirror.end() ? -1 : 0);
			if (it != mirror.end()) {
				ASSERT_TRUE(Ops::holds(out.data(), size, key, it->second));
			}
		}
		ASSERT_EQ(tree.Count(), mirror.size());
		ASSERT_EQ(tree.Validate(), 0) << "step " << step;
		expect_balanced(tree);
		if (testing::Test::HasFatalFailure())
			return;
	}
	size_t index = 0;
	// The map runs in ascending key order, so its n-th pair must be the tree's entry at index n.
	for (const auto& [key, version] : mirror) {
		std::vector<uint8_t> out(64);
		uint16_t size = 64;
		ASSERT_EQ(tree.EntryByIndex(static_cast<int32_t>(index++), out.data(), &size), 0);
		ASSERT_TRUE(Ops::holds(out.data(), size, key, version));
	}
}

struct StaticOps {
	// A new descriptor for each tree: it is handed to the constructor and the test does not delete
	// it.
	static zOki* descriptor() { return new IntOki; }
	static std::vector<uint8_t> make(int32_t key, int32_t version)
	{
		const IntEntry entry{key, version};
		const auto* bytes = reinterpret_cast<const uint8_t*>(&entry);
		return std::vector<uint8_t>(bytes, bytes + sizeof(entry));
	}
	static bool holds(const uint8_t* entry, uint16_t size, int32_t key, int32_t version)
	{
		IntEntry e;
		std::memcpy(&e, entry, sizeof(e));
		return size == sizeof(e) && e.key == key && e.value == version;
	}
};

// Sizes differ with the version, so replacing an entry moves bytes.
struct VariableOps {
	static zOki* descriptor() { return new VarOki; }
	static std::vector<uint8_t> make(int32_t key, int32_t version)
	{
		// Version 77 gives 37 bytes of value 77. The longest entry is 6 + 39 = 45 bytes, which
		// fits the 64-byte buffers above.
		return VarOki::make(key, static_cast<uint16_t>(version % 40), static_cast<uint8_t>(version));
	}
	static bool holds(const uint8_t* entry, uint16_t size, int32_t key, int32_t version)
	{
		const auto expected = make(key, version);
		// The size is compared first, so memcmp cannot read past the expected bytes.
		return size == expected.size() && std::memcmp(entry, expected.data(), size) == 0;
	}
};

TEST(zBonsai, RandomChangesMatchAMapAndKeepTheTreeValid)
{
	for (uint16_t order : {4, 5, 32, 200}) {
		mirror_stress<StaticOps>(order, 11 + order, 3500);
		mirror_stress<VariableOps>(order, 23 + order, 3500);
	}
}

TEST(zStrStr, KeepsTheFirstValueOfAKeyInItsOwnCopy)
{
	zStrStr dictionary;
	char key[] = "title";
	char value[] = "Main program";
	ASSERT_EQ(dictionary.Add(key, value), 0);
	// Both replacements are as long as the originals, so they fit the arrays. The dictionary must
	// not see the change.
	std::strcpy(key, "xxxxx");
	std::strcpy(value, "changed     ");
	EXPECT_STREQ(dictionary.Lookup("title", nullptr), "Main program");
	EXPECT_EQ(dictionary.Add("title", "Second"), -1);
	EXPECT_STREQ(dictionary.Lookup("title", nullptr), "Main program");
	// Comparing char pointers compares addresses: repeated lookups must return the same stored
	// copy, and a miss the very fallback passed in.
	EXPECT_EQ(dictionary.Lookup("title", nullptr), dictionary.Lookup("title", nullptr));

	const char* fallback = "fallback";
	EXPECT_EQ(dictionary.Lookup("absent", fallback), fallback);
	EXPECT_EQ(dictionary.Lookup(nullptr, fallback), fallback);
	EXPECT_EQ(dictionary.Add(nullptr, "x"), -1);
	EXPECT_EQ(dictionary.Add("x", nullptr), -1);
	EXPECT_EQ(dictionary.Lookup("x", fallback), fallback);
}

TEST(zStrStr, ThreadsAddAndLookUpTogether)
{
	zStrStr dictionary;
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&dictionary, t] {
			for (int i = 0; i < 400; i++) {
				const std::string key = "key " + std::to_string(i);
				const std::string value = "value " + std::to_string(i);
				// All four threads add the same keys with equal values. One gets 0 for a key and
				// the others -1, and the lookup after it must succeed whoever was first.
				const int32_t added = dictionary.Add(key.c_str(), value.c_str());
				EXPECT_TRUE(added == 0 || added == -1);
				EXPECT_EQ(dictionary.Lookup(key.c_str(), nullptr), value) << t;
			}
		});
	}
	for (std::thread& t : threads)
		t.join();
	for (int i = 0; i < 400; i++)
		EXPECT_EQ(dictionary.Lookup(("key " + std::to_string(i)).c_str(), ""), "value " + std::to_string(i));
}

}  // namespace
