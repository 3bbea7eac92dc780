/*
 * Checks that window records are stored and found by class and unique ID, and that a window's
 * attributes combine into the right style number.
 */
#include <gtest/gtest.h>

#include "eRukVocabulary.h"
#include "eWindowInfoStore.h"
#include "zRecord.h"

namespace {

// The left edge doubles as a marker: it tells a test which saved record Find returned.
zRecord info(int32_t windowClass, const char* uniqueID, int32_t left)
{
	zRecord r;
	r.SetInt32(kRukWindowClass, windowClass);
	if (uniqueID != nullptr)
		r.SetCString('wUid', uniqueID);
	r.SetRect(kRukFrame, zRect(left, 0, left + 99, 99));
	return r;
}

}  // namespace

TEST(eWindowInfoStore, ReplacesByClassAndUniqueID)
{
	eWindowInfoStore store;
	// Class 0 is refused and doesn't count below.
	EXPECT_EQ(store.Save(info(0, "a", 0)), -1);
	EXPECT_EQ(store.Save(info(7, "a", 1)), 0);
	EXPECT_EQ(store.Save(info(7, "b", 2)), 0);
	EXPECT_EQ(store.Save(info(7, "a", 3)), 0);
	EXPECT_EQ(store.Save(info(8, nullptr, 4)), 0);
	EXPECT_EQ(store.Count(), 3);

	EXPECT_EQ(store.Find(7, "a")->AsRect(kRukFrame, zRect()).left, 3);
	EXPECT_EQ(store.Find(7, "b")->AsRect(kRukFrame, zRect()).left, 2);
	// An empty ID matches on class alone. Two records of class 7 qualify, and the one for "a" is
	// returned.
	EXPECT_EQ(store.Find(7, "")->AsRect(kRukFrame, zRect()).left, 3);
	EXPECT_EQ(store.Find(8, nullptr)->AsRect(kRukFrame, zRect()).left, 4);
	EXPECT_EQ(store.Find(7, "c"), nullptr);
	EXPECT_EQ(store.Find(9, ""), nullptr);
}

TEST(eWindowInfoStore, StyleWords)
{
	// "floating" counts only when the flag allows it, and then wins over "modal_to_window".
	// "metal" adds 0x10 and "animate" 0x20, so 0x103 becomes 0x133; "no_resize" takes away 2,
	// giving 0x101.
	const struct {
		const char* attributes[3];
		bool floating;
		int32_t style;
	} kCases[] = {
		{{}, false, 0x103},
		{{"modal_to_window"}, false, 0x203},
		{{"floating"}, true, 5},
		{{"floating"}, false, 0x103},
		{{"modal_to_window", "floating"}, true, 5},
		{{"modal_to_window", "floating", "metal"}, true, 0x15},
		{{"modal_to_window", "floating"}, false, 0x203},
		{{"metal", "animate"}, false, 0x133},
		{{"app_window"}, false, 0x903},
		{{"no_resize"}, false, 0x101},
		{{"modal_to_window", "no_resize", "metal"}, false, 0x211},
	};
	int index = 0;
	for (const auto& c : kCases) {
		SCOPED_TRACE(index++);
		zRecord description;
		// Unused slots of the array are null and skipped.
		for (const char* attribute : c.attributes) {
			if (attribute != nullptr)
				description.SetBool(attribute, true);
		}
		EXPECT_EQ(eWindowStyleWord(description, c.floating), c.style);
	}
}
