#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "zRecord.h"
#include "zRecordStore.h"

namespace {

constexpr zVarID kIndex = 'indx';
constexpr zVarID kLabel = 'labl';

// Enough records to fill several chunks, each with more variables than it
// reserved, so the index leaves the store and new blocks come from the heap.
std::unique_ptr<zRecord> build_tree(int32_t count)
{
	auto root = std::make_unique<zRecord>("root");
	zRecordStore store;
	for (int32_t i = 0; i < count; i++) {
		zRecord* record = store.NewRecord(1);
		EXPECT_NE(record, nullptr);
		record->SetInt32(kIndex, i);
		record->SetCString(kLabel, ("a label longer than the inline text " + std::to_string(i)).c_str());
		for (zVarID id = 'v000'; id < 'v006'; id++)
			record->SetInt32(id, int32_t(id) + i);
		root->AddChild(record);
	}
	return root;
}

bool holds_its_values(const zRecord& record, int32_t i)
{
	bool ok = record.AsInt32(kIndex, -1) == i
		&& std::string(record.AsCString(kLabel, "")) == "a label longer than the inline text " + std::to_string(i);
	for (zVarID id = 'v000'; id < 'v006'; id++)
		ok = ok && record.AsInt32(id, 0) == int32_t(id) + i;
	return ok;
}

}  // namespace

// The store is gone before its records; they are freed one by one, in an
// order unrelated to their carving, and the rest keep their values.
TEST(zRecordStore, RecordsOutliveTheStoreAndFreeInAnyOrder)
{
	constexpr int32_t kCount = 3000;
	std::unique_ptr<zRecord> root = build_tree(kCount);
	ASSERT_EQ(root->ChildCount(), kCount);
	for (int32_t i = kCount - 1; i >= 0; i -= 2)
		delete root->RemoveChild(uint32_t(i));
	ASSERT_EQ(root->ChildCount(), kCount / 2);
	int32_t position = 0;
	for (const zRecord* child : root->Children()) {
		ASSERT_TRUE(holds_its_values(*child, 2 * position)) << "record " << 2 * position;
		position++;
	}
	// A copy is an ordinary heap record, and a store record can be emptied
	// and filled again.
	zRecord* first = root->Child(0);
	std::unique_ptr<zRecord> copy = std::make_unique<zRecord>(*first);
	first->MakeEmpty();
	first->SetInt32(kIndex, 7);
	EXPECT_TRUE(holds_its_values(*copy, 0));
	EXPECT_EQ(first->AsInt32(kIndex, 0), 7);
}

// Subtrees of one store are handed to two threads and freed there at once:
// the chunks they share go back exactly once.
TEST(zRecordStore, SubtreesFreedOnTwoThreadsAtOnce)
{
	constexpr int32_t kCount = 4000;
	std::unique_ptr<zRecord> root = build_tree(kCount);
	auto halves = std::vector<std::unique_ptr<zRecord>>();
	halves.push_back(std::make_unique<zRecord>("even"));
	halves.push_back(std::make_unique<zRecord>("odd"));
	for (int32_t i = 0; i < kCount; i++)
		halves[size_t(i % 2)]->AddChild(root->RemoveChild(0));
	std::thread even([&] { halves[0].reset(); });
	std::thread odd([&] { halves[1].reset(); });
	even.join();
	odd.join();
	EXPECT_EQ(root->ChildCount(), 0);
}
