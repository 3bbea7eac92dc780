/*
 * Tests the typed accessors over plain zRecords: asset fields, criterion operators and criteria
 * sets. A test puts an accessor on a record, then writes and reads through either of the two to
 * show that both see the same data. The criteria tests start from make_criteria_set, which stores
 * a base criterion and the preset items that SetItemChecked, FillMenu and Describe work on.
 */
#include <gtest/gtest.h>

#include "bAssetAccessor.h"
#include "bCriteriaAccessor.h"
#include "bKeys.h"
#include "bTestFakes.h"
#include "zRecord.h"
#include "zString.h"

TEST(bAssetAccessor, AbsentKeysReadAsTheirDefaults)
{
	zRecord record;
	bAssetAccessor asset(&record);
	// Strings come back as null, not empty, so callers must test before using them. Among the
	// numbers below, an unset layer is -1 where the others are 0.
	EXPECT_EQ(asset.Type(), nullptr);
	EXPECT_EQ(asset.Name(), nullptr);
	EXPECT_EQ(asset.UniqueId(), nullptr);
	EXPECT_EQ(asset.Url(), nullptr);
	EXPECT_EQ(asset.MediaType(), 0);
	EXPECT_EQ(asset.ShotId(), 0);
	EXPECT_EQ(asset.CreatedForLayer(), -1);
	EXPECT_FALSE(asset.IsBlankShot());
	EXPECT_FALSE(asset.DontSave());
	EXPECT_FALSE(asset.IsUnavailable());
	EXPECT_EQ(asset.DataFlowState(), 0);
	EXPECT_EQ(asset.InputCount(), 0);
	EXPECT_EQ(asset.VeilTrackCount(), 0);
	EXPECT_EQ(asset.StillImageTracks(), 0);
	EXPECT_EQ(asset.AlphaTrackCount(), 0);
	EXPECT_EQ(asset.AudioTracks(), 0);
	EXPECT_EQ(asset.VideoTracks(), 0);
}

TEST(bAssetAccessor, StripsOnlyTheRuntimeState)
{
	zRecord record;
	bAssetAccessor asset(&record);
	asset.SetName("clip");
	asset.SetUrl("/media/clip.mov");
	asset.SetUniqueId("u1");
	asset.SetMediaType(kMediaFile);
	asset.SetShotId(7);
	asset.SetUnavailable(true);
	asset.SetDataFlowState(2);
	asset.SetDeviceAspectRatio(1.5f);
	record.SetInt32(kKeyIconState, 1);

	asset.StripRuntimeState();
	// ExistsID is asked and not the getters, whose defaults would read the same for a removed key
	// and for a stored 0 or false.
	for (zVarID gone : { kKeyIconState, kKeyUnavailable, kKeyShotID, kKeyDataFlowState, kKeyDeviceAspectRatio })
		EXPECT_FALSE(record.ExistsID(gone)) << gone;
	EXPECT_STREQ(asset.Name(), "clip");
	EXPECT_STREQ(asset.Url(), "/media/clip.mov");
	EXPECT_STREQ(asset.UniqueId(), "u1");
	EXPECT_EQ(asset.MediaType(), kMediaFile);
}

TEST(bCriterionAccessor, OperatorIgnoresUnknownCodes)
{
	zRecord record;
	bCriterionAccessor criterion(&record);
	EXPECT_FALSE(record.ExistsID(kKeyFilterOperator));
	criterion.SetOperator(bCriterionAccessor::kOperatorOr);
	EXPECT_EQ(record.AsInt32(kKeyFilterOperator, -1), kFilterOr);
	// An operator is already stored when the unknown code arrives, so the check proves that it is
	// kept.
	criterion.SetOperator('xxxx');
	EXPECT_EQ(record.AsInt32(kKeyFilterOperator, -1), kFilterOr);
	criterion.SetOperator(bCriterionAccessor::kOperatorAnd);
	EXPECT_EQ(record.AsInt32(kKeyFilterOperator, -1), kFilterAnd);
}

namespace {

// A criteria set with a base criterion {'medt' 1} and preset items, each
// {name, checked, description, criterion {'name' = the item's name}}.
struct PresetItem {
	const char* name;
	bool checked;
	// A key into the GUI's texts, not the caption itself; null leaves the key out of the item.
	const char* description;
};

// Entries and their criteria are made with new and handed over by AddChild, so nothing here
// deletes them. base and presets are locals, yet set is used after they are gone, so the accessor
// has to copy them.
zRecord make_criteria_set(std::initializer_list<PresetItem> items)
{
	zRecord set;
	bCriteriaAccessor accessor(&set);
	zRecord base;
	base.SetInt32(kKeyMediaType, kMediaFile);
	accessor.SetBaseCriteria(base);
	zRecord presets;
	for (const PresetItem& item : items) {
		auto* entry = new zRecord;
		entry->SetCString(kKeyName, item.name);
		entry->SetBool(kKeyChecked, item.checked);
		if (item.description != nullptr)
			entry->SetCString("description", item.description);
		auto* criterion = new zRecord;
		criterion->SetCString(kKeyName, item.name);
		entry->AddChild(criterion);
		presets.AddChild(entry);
	}
	accessor.SetPresetData(presets);
	return set;
}

bool checked(bCriteriaAccessor& accessor, uint32_t index)
{
	return accessor.PresetData()->Child(index)->AsBool(kKeyChecked, false);
}

}  // namespace

TEST(bCriteriaAccessor, SetItemCheckedActions)
{
	zRecord set = make_criteria_set({ { "a", false, nullptr }, { "b", true, nullptr }, { "c", false, nullptr } });
	bCriteriaAccessor accessor(&set);
	accessor.SetItemChecked(2, bCriteriaAccessor::kToggle);
	EXPECT_TRUE(checked(accessor, 2));
	accessor.SetItemChecked(2, bCriteriaAccessor::kToggle);
	EXPECT_FALSE(checked(accessor, 2));
	accessor.SetItemChecked(0, bCriteriaAccessor::kCheck);
	EXPECT_TRUE(checked(accessor, 0));
	accessor.SetItemChecked(1, bCriteriaAccessor::kUncheck);
	EXPECT_FALSE(checked(accessor, 1));
	// Neither an unknown action nor an index past the three items may change anything: item 0
	// stays checked and no item is added.
	accessor.SetItemChecked(0, 'what');
	accessor.SetItemChecked(7, bCriteriaAccessor::kToggle);
	EXPECT_TRUE(checked(accessor, 0));
	EXPECT_EQ(accessor.PresetData()->ChildCount(), 3);
}

TEST(bCriteriaAccessor, ReplacingContainersKeepsOneOfEach)
{
	zRecord set = make_criteria_set({ { "a", true, nullptr } });
	bCriteriaAccessor accessor(&set);
	zRecord other;
	other.SetInt32(kKeyMediaType, kMediaTitle);
	accessor.SetBaseCriteria(other);
	accessor.SetPresetData(zRecord());
	// One base and one preset container, as before; adding instead of replacing would give 4.
	EXPECT_EQ(set.ChildCount(), 2);
	EXPECT_EQ(accessor.BaseCriteria()->AsInt32(kKeyMediaType, 0), kMediaTitle);
	EXPECT_EQ(accessor.PresetData()->ChildCount(), 0);

	bCriteriaAccessor none(nullptr);
	EXPECT_EQ(none.BaseCriteria(), nullptr);
	EXPECT_STREQ(none.CurrentPreset("dflt"), "dflt");
	zRecord criteria;
	zString caption;
	EXPECT_EQ(none.Describe(&criteria, &caption), -1);
}

TEST(bCriteriaAccessor, FillMenuListsItemsWithCheckMarks)
{
	zRecord set = make_criteria_set({ { "movies", true, nullptr }, { "pictures", false, nullptr } });
	zRecord menu;
	bCriteriaAccessor(&set).FillMenu(&menu);
	ASSERT_EQ(menu.ChildCount(), 2);
	EXPECT_STREQ(menu.Child(0)->AsCString(kKeyMenuTitle, ""), "movies");
	EXPECT_TRUE(menu.Child(0)->AsBool(kKeyChecked, false));
	EXPECT_STREQ(menu.Child(1)->AsCString(kKeyMenuTitle, ""), "pictures");
	// The default is true here so that a missing key fails too; an unchecked item must carry an
	// explicit false.
	EXPECT_FALSE(menu.Child(1)->AsBool(kKeyChecked, true));
}

struct DescribeCase {
	const char* label;
	// The list only points at its items; brace-initialising the cases array keeps them alive as
	// long as the array.
	std::initializer_list<PresetItem> items;
	const char* caption;
	int32_t orChildren;  // children of the "or" part
};

TEST(bCriteriaAccessor, DescribeCaptions)
{
	// Not passed to Describe, yet the expected captions come from its texts, so it has to outlive
	// the loop.
	bFakeGui gui;
	gui.texts = { { "filter_showing_", "Showing " }, { "filter_show_all", "everything" },
		{ "desc_movies", "movies" }, { "desc_stills", "stills" }, { "desc_blank", "" } };
	// The caption is the prefix plus the translated descriptions of the checked items, or
	// "everything" if there are none. The "or" part counts checked items whether described or not,
	// so the third case has 1 child but no name in its caption. A checked filter_all overrides the
	// rest: two items are checked there and the part still has 0 children.
	const DescribeCase cases[] = {
		{ "nothing checked", { { "m", false, "desc_movies" } }, "Showing everything", 0 },
		{ "two described", { { "m", true, "desc_movies" }, { "x", false, "desc_x" }, { "s", true, "desc_stills" } },
			"Showing movies, stills", 2 },
		{ "checked without description", { { "m", true, nullptr } }, "Showing everything", 1 },
		{ "all checked wins", { { "m", true, "desc_movies" }, { "filter_all", true, "desc_stills" } },
			"Showing everything", 0 },
		{ "all unchecked", { { "filter_all", false, nullptr }, { "s", true, "desc_stills" } }, "Showing stills", 1 },
		{ "untranslated key stands for itself", { { "k", true, "desc_untranslated" } },
			"Showing desc_untranslated", 1 },
	};
	for (const DescribeCase& c : cases) {
		SCOPED_TRACE(c.label);
		zRecord set = make_criteria_set(c.items);
		bCriteriaAccessor accessor(&set);
		accessor.SetCurrentPreset("my preset");
		zRecord criteria;
		zString caption;
		ASSERT_EQ(accessor.Describe(&criteria, &caption), 0);
		EXPECT_STREQ(caption.String(), c.caption);
		EXPECT_STREQ(criteria.AsCString(kKeyName, ""), "my preset");
		// The base criterion and the "or" part are both present even with nothing checked.
		ASSERT_EQ(criteria.ChildCount(), 2);
		EXPECT_EQ(criteria.Child(0)->AsInt32(kKeyMediaType, 0), kMediaFile);
		EXPECT_EQ(criteria.Child(1)->AsInt32(kKeyFilterOperator, -1), kFilterOr);
		EXPECT_EQ(criteria.Child(1)->ChildCount(), c.orChildren);
	}
}
