/*
 * Walks a record's children with an iterator that removes those tagged x on the way, then checks
 * the visiting order, the children left and an iterator built on null.
 */
#include <gtest/gtest.h>

#include <string>

#include "zQuonStrings.h"
#include "zRecord.h"
#include "zRecordIterator.h"

namespace {

std::string tags(const zRecord& record)
{
	std::string out;
	for (const zRecord* child : record.Children())
		out += child->AsCString(kVarXMLTag, "?");
	return out;
}

TEST(zRecordIterator, RemovingTheCurrentChildKeepsTheWalkGoing)
{
	zRecord parent;
	for (const char* tag : {"a", "x", "x", "b", "x"})
		parent.AddChild(new zRecord(tag));
	zRecordIterator it(&parent);
	std::string visited;
	while (zRecord* child = it.Next()) {
		visited += child->AsCString(kVarXMLTag, "?");
		if (std::string(child->AsCString(kVarXMLTag, "")) == "x") {
			// RmCurrent unlinks the child and hands it to the caller, who must delete it; Next
			// still goes on with the following child.
			zRecord* removed = it.RmCurrent();
			ASSERT_EQ(removed, child);
			EXPECT_EQ(removed->Parent(), nullptr);
			delete removed;
			EXPECT_EQ(it.RmCurrent(), nullptr);  // already gone
		}
	}
	EXPECT_EQ(visited, "axxbx");
	EXPECT_EQ(tags(parent), "ab");
	EXPECT_EQ(parent.ChildCount(), 2);
	EXPECT_EQ(it.Next(), nullptr);

	zRecordIterator empty(nullptr);
	EXPECT_EQ(empty.Next(), nullptr);
	EXPECT_EQ(empty.RmCurrent(), nullptr);
}

}  // namespace
