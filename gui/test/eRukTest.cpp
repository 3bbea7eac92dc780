/*
 * Pins down the table that ties attribute names to four-character ids, in both directions and in
 * registration order. kVocabulary is the expected list; one test looks its pairs up in the default
 * registry, and the next walks eRuk::Registrations beside it and passes over repeats. Another adds
 * pairs by hand to see which ones the registry accepts. The tests start nothing themselves, so the
 * registrations and the services must be in place before they run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

#include "eChooseFont.h"
#include "eEventProtection.h"
#include "ePatois.h"
#include "eRuk.h"
#include "zStringID.h"

namespace {

struct VocabularyEntry {
	const char* name;
	// A multi-character constant packed into one integer. With the usual compilers the first
	// character lands in the high byte, so 'name' is 0x6E616D65. Changing a single character
	// therefore makes a different id.
	zVarID id;
};

// The vocabulary in registration order, each pair once.
const VocabularyEntry kVocabulary[] = {
	{"name", 'name'},
	{"frame", 'fram'},
	{"visible", 'visi'},
	{"gap", 'gap.'},
	{"row_gap", 'rGap'},
	{"col_gap", 'cGap'},
	{"weight", 'wght'},
	{"border", 'bord'},
	{"pin", 'pin.'},
	{"min_width", 'minW'},
	{"min_height", 'minH'},
	{"max_width", 'maxW'},
	{"max_height", 'maxH'},
	{"min_max", 'mima'},
	{"menu_bar", 'mnBa'},
	{"menu_id", 'mnID'},
	{"command", 'cmd.'},
	{"sub_command", 'sbcm'},
	{"cmd16ID", 'cmd#'},
	{"checked", 'chk.'},
	{"dimmed", 'dim.'},
	{"clicks", 'clks'},
	{"value", 'valu'},
	{"radio_group", 'rgrp'},
	{"direction", 'dir.'},
	{"range_ticks", 'rTks'},
	{"range_min", 'rMin'},
	{"range_max", 'rMax'},
	{"text_limit", 'tLim'},
	{"numeric", 'numb'},
	{"password", 'pass'},
	{"vertical", 'vrtc'},
	{"width", 'wdth'},
	{"height", 'hght'},
	{"touch_only", 'tnly'},
	{"drop", 'drop'},
	{"selected", 'sele'},
	{"select_by_name", 'selN'},
	{"content", 'cont'},
	{"options", 'opts'},
	{"grow", 'grow'},
	{"justification", 'just'},
	{"selection_changed", 'selC'},
	{"window_id", 'wnID'},
	{"current_tab", 'cTab'},
	{"time_milliseconds", 'TMms'},
	{"closed", 'clos'},
	{"language", 'lang'},
	{"button", 'bttn'},
	{"ghosted", 'ghst'},
	{"proportional", 'prp%'},
	{"normal", 'norm'},
	{"over", 'over'},
	{"down", 'down'},
	{"disabled", 'dsbl'},
	{"disabled_alpha", 'disA'},
	{"normal_text_color", 'ntxC'},
	{"down_text_color", 'dtxC'},
	{"borderless", '-brd'},
	{"tab_hidden", 'noTb'},
	{"icon", 'icon'},
	{"current", 'curr'},
	{"expand_child", 'xpnd'},
	{"multiple_selection", 'msel'},
	{"text", 'text'},
	{"scroll", 'scrl'},
	{"toggle", 'tggl'},
	{"can_close", 'clok'},
	{"open_size", 'osiz'},
	{"look", 'look'},
	{"double_click", 'dclk'},
	{"part_click", 'pclk'},
	{"center", 'cntr'},
	{"align", 'algn'},
	{"tip", 'ttip'},
	{"focus", 'focu'},
	{"default_button", 'dBtn'},
	{"trigger_close", 'tgCl'},
	{"remove_for_os", 'rmOS'},
	{"only_for_os", 'myOS'},
	{"preference", 'eprf'},
	{"track_begin", 'trkB'},
	{"track_point", 'trkP'},
	{"modifiers", 'mods'},
	{"track_end", 'trkE'},
	{"context_click", 'cclk'},
	{"tab_order", 'tOrd'},
	{"tab_group", 'tGrp'},
	{"ruk_does_undo", 'eUnd'},
	{"save_value", 'svVa'},
	{"resize_by", 'szby'},
	{"snapshot", 'snap'},
	{"on", 'on..'},
	{"off", 'off.'},
	{"no_resize", 'No+-'},
	{"source_id", 'rsid'},
	{"os_window_border", 'osWB'},
	{"mac_menu_bar", 'mcMB'},
	{"window_class", 'winC'},
	{"menu_item_sends_only_command", 'miCd'},
	{"alternating_row_colors", 'atBg'},
	{"dialog_id", 'dgId'},
	{"dialog_what", 'dgWh'},
	{"only_for_app", 'myAp'},
	{"force_height_using_row_height", 'RwHt'},
	{"splitter_sets_bar_value", 'SpBr'},
	{"window_info_unique_id", 'wUid'},
};

}  // namespace

TEST(eRuk, BootRegistersEveryPairBothWays)
{
	zStringID* registry = zStringID::Default();
	for (const VocabularyEntry& entry : kVocabulary) {
		SCOPED_TRACE(entry.name);
		EXPECT_EQ(registry->IDForString(entry.name, true), entry.id);
		// The null fallback makes an unknown id fail the comparison instead of passing for a name.
		EXPECT_STREQ(registry->StringForID(entry.id, nullptr), entry.name);
	}
}

TEST(eRuk, RegistersInTheVocabularyOrderWithTwoRepeats)
{
	int32_t count = 0;
	const eRuk::Registration* registrations = eRuk::Registrations(&count);
	// 107 distinct pairs plus two repeats. A new attribute raises this count and the distinct
	// count below, and needs a row in kVocabulary at the same position.
	ASSERT_EQ(count, 109);

	std::set<std::pair<zVarID, std::string>> distinct;
	// Moves on only for pairs seen for the first time, so it falls one behind i with each repeat
	// and ends at 107 when i ends at 109.
	size_t next = 0;
	for (int32_t i = 0; i < count; i++) {
		// emplace reports false when the set already holds the pair. Id and name are compared
		// together, so an old id under a new name would not count as a repeat.
		const bool repeat = !distinct.emplace(registrations[i].id, registrations[i].name).second;
		if (repeat) {
			EXPECT_TRUE(registrations[i].id == kRukResizeBy || registrations[i].id == kRukWindowClass);
			continue;
		}
		// Has to stop the test, because the next lines would read past the end of the table.
		ASSERT_LT(next, std::size(kVocabulary));
		EXPECT_EQ(registrations[i].id, kVocabulary[next].id) << i;
		EXPECT_STREQ(registrations[i].name, kVocabulary[next].name) << i;
		next++;
	}
	EXPECT_EQ(distinct.size(), 107u);
	// Catches a list that ends early, which the loop alone would let through.
	EXPECT_EQ(next, std::size(kVocabulary));
}

TEST(eRuk, RegisteringAPairAgainChangesNothing)
{
	zStringID* registry = zStringID::Default();
	// An identical pair is accepted with 0. A known id with another name, or a known name with
	// another id, gives -1, which keeps the lookup unambiguous both ways.
	EXPECT_EQ(registry->Add('szby', "resize_by"), 0);
	EXPECT_EQ(registry->Add('winC', "window_class"), 0);
	EXPECT_EQ(registry->Add('szby', "resize_to"), -1);
	EXPECT_EQ(registry->Add('winX', "window_class"), -1);
	EXPECT_EQ(registry->IDForString("resize_by", true), zVarID('szby'));
	EXPECT_STREQ(registry->StringForID('winC', nullptr), "window_class");
	// A refused pair must leave no half behind: its new name still gives 0 and its new id still
	// gives null.
	EXPECT_EQ(registry->IDForString("resize_to", true), 0u);
	EXPECT_EQ(registry->StringForID('winX', nullptr), nullptr);
}

TEST(eRuk, BootMakesTheServices)
{
	EXPECT_NE(ePatois::Default(), nullptr);
	EXPECT_FALSE(eChooseFont::IsFontPanelVisible());
	// Stops the test on null, since the next line goes through the pointer.
	ASSERT_NE(eEventProtection::Default(), nullptr);
	EXPECT_EQ(eEventProtection::Default()->Depth(), 0);
}
