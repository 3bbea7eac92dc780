#include <gtest/gtest.h>

#include "eRukVocabulary.h"
#include "eWindowInfoStore.h"
#include "zRecord.h"

namespace {

zRecord info(const char* windowClass, const char* uniqueID, int32_t left)
{
	zRecord r;
	r.SetCString(kRukWindowClass, windowClass);
	if (uniqueID != nullptr)
		r.SetCString('wUid', uniqueID);
	r.SetRect(kRukFrame, zRect(left, 0, left + 99, 99));
	return r;
}

}  // namespace

TEST(eWindowInfoStore, ReplacesByClassAndUniqueID)
{
	eWindowInfoStore store;
	EXPECT_EQ(store.Save(info("", "a", 0)), -1);
	EXPECT_EQ(store.Save(info("doc", "a", 1)), 0);
	EXPECT_EQ(store.Save(info("doc", "b", 2)), 0);
	EXPECT_EQ(store.Save(info("doc", "a", 3)), 0);
	EXPECT_EQ(store.Save(info("tool", nullptr, 4)), 0);
	EXPECT_EQ(store.Count(), 3);

	EXPECT_EQ(store.Find("doc", "a")->AsRect(kRukFrame, zRect()).left, 3);
	EXPECT_EQ(store.Find("doc", "b")->AsRect(kRukFrame, zRect()).left, 2);
	EXPECT_EQ(store.Find("doc", "")->AsRect(kRukFrame, zRect()).left, 3);
	EXPECT_EQ(store.Find("tool", nullptr)->AsRect(kRukFrame, zRect()).left, 4);
	EXPECT_EQ(store.Find("doc", "c"), nullptr);
	EXPECT_EQ(store.Find("panel", ""), nullptr);
}

TEST(eWindowInfoStore, StyleWords)
{
	const struct {
		const char* attributes[3];
		bool floating;
		int32_t style;
	} kCases[] = {
		{{}, false, 0x103},
		{{"modal"}, false, 0x203},
		{{"floating"}, true, 5},
		{{"floating"}, false, 0x103},
		{{"metal", "animate"}, false, 0x133},
		{{"app_window"}, false, 0x903},
		{{"no_resize"}, false, 0x101},
		{{"modal", "no_resize", "metal"}, false, 0x211},
	};
	int index = 0;
	for (const auto& c : kCases) {
		SCOPED_TRACE(index++);
		zRecord description;
		for (const char* attribute : c.attributes) {
			if (attribute != nullptr)
				description.SetBool(attribute, true);
		}
		EXPECT_EQ(eWindowStyleWord(description, c.floating), c.style);
	}
}
