/*
 * Checks an accessor that keeps widget descriptions as children of a record. Setters find a widget
 * by kind and name and update it or add a new one, while getters read by index and check the kind.
 * The tests write through the accessor, read back through it and once look into the record
 * directly, then try wrong kinds, wrong indexes and a missing record.
 */
#include <gtest/gtest.h>

#include "zGUIAccessor.h"
#include "zRecord.h"
#include "zString.h"

namespace {

TEST(zGUIAccessor, SettersUpdateTheWidgetOfTheirKindAndName)
{
	zRecord description;
	zGUIAccessor gui(&description);
	EXPECT_EQ(gui.SetSlider("gain", "Gain", 0, 2, 1), 0);
	// Same kind and name as before, so title, range and value are replaced and the count stays at
	// 1.
	EXPECT_EQ(gui.SetSlider("gain", "Gain level", -1, 3, 2.5f), 0);
	EXPECT_EQ(gui.WidgetCount(), 1);
	EXPECT_EQ(gui.SetPopup("gain", "Gain mode", 4), 0);  // same name, other kind
	EXPECT_EQ(gui.SetPosition("where", "Where", "corner", 1, 2, 3, 4), 0);
	EXPECT_EQ(gui.WidgetCount(), 3);
	EXPECT_EQ(gui.WidgetType(0), kWidgetSlider);
	EXPECT_EQ(gui.WidgetType(1), kWidgetPopup);
	EXPECT_EQ(gui.WidgetType(2), kWidgetPosition);
	// Indexes past the end and below zero both give type 0.
	EXPECT_EQ(gui.WidgetType(3), 0u);
	EXPECT_EQ(gui.WidgetType(-1), 0u);

	zString name, title;
	float min = 0, max = 0, value = 0;
	ASSERT_EQ(gui.GetSliderInfo(0, &name, &title, &min, &max, &value), 0);
	EXPECT_EQ(name, "gain");
	EXPECT_EQ(title, "Gain level");
	EXPECT_EQ(min, -1);
	EXPECT_EQ(max, 3);
	EXPECT_EQ(value, 2.5f);

	int32_t choice = 0;
	ASSERT_EQ(gui.GetPopupInfo(1, &name, &title, &choice), 0);
	EXPECT_EQ(title, "Gain mode");
	EXPECT_EQ(choice, 4);

	zString info;
	float v[4] = {};
	ASSERT_EQ(gui.GetPositionInfo(2, &name, &title, &info, &v[0], &v[1], &v[2], &v[3]), 0);
	EXPECT_EQ(info, "corner");
	EXPECT_EQ(v[0] + v[1] + v[2] + v[3], 10);
	// Goes around the accessor to the record itself, so renaming a stored field fails here even if
	// setters and getters still agree.
	EXPECT_EQ(description.Child(2)->AsFloat("vector[3]", 0), 4);  // the stored field names
}

TEST(zGUIAccessor, WrongKindOrIndexLeavesTheOutputs)
{
	zRecord description;
	zGUIAccessor gui(&description);
	gui.SetSlider("gain", "Gain", 0, 1, 0.5f);
	zString name("untouched");
	int32_t value = 99;
	// Widget 0 is a slider and index 7 does not exist; both must fail before anything is written.
	EXPECT_EQ(gui.GetPopupInfo(0, &name, nullptr, &value), -1);
	EXPECT_EQ(gui.GetPopupInfo(7, &name, nullptr, &value), -1);
	EXPECT_EQ(name, "untouched");
	EXPECT_EQ(value, 99);

	// A popup with nothing but its type still counts as one. Its missing fields read as empty text
	// and 0, and these do overwrite the outputs.
	zRecord* bare = new zRecord;
	bare->SetInt32("type", int32_t(kWidgetPopup));
	description.AddChild(bare);
	zString title("untouched");
	EXPECT_EQ(gui.GetPopupInfo(1, &name, &title, &value), 0);
	EXPECT_EQ(name, "");
	EXPECT_EQ(title, "");
	EXPECT_EQ(value, 0);

	// Without a record the accessor acts as empty: counts and types are 0, and the setters and
	// getters tried here return -1.
	zGUIAccessor none(nullptr);
	EXPECT_EQ(none.WidgetCount(), 0);
	EXPECT_EQ(none.WidgetType(0), 0u);
	EXPECT_EQ(none.SetSlider("a", "b", 0, 1, 0), -1);
	EXPECT_EQ(none.SetPopup("a", "b", 0), -1);
	EXPECT_EQ(none.GetSliderInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}

}  // namespace
