// The shot editor's description "edit_gui" holds every view its window
// and panels look up by name, and none of the names a panel passes to say
// "no such view".
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "ePhoenix.h"
#include "ePurse.h"
#include "eView.h"
#include "qoseBench.h"
#include "zTestPaths.h"

namespace {

// Loads the editor's XML description into an ePhoenix, builds the tree registered as "edit_gui"
// and checks it purely by view name. The table below drives one lookup per name, in the order of
// the window and then its panels. A second pass walks the built tree itself and gathers names with
// the reserved prefix, so it finds views the table knows nothing about. A name that is added to or
// renamed in the description has to change here as well.
const char* const kViewNames[] = {
	// The window.
	"qose_layers", "qose_layer_scene", "qose_layer_text", "qose_layer_foreground", "qose_layer_background",
	"qose_layer_audio", "qose_layer_channel_a", "qose_layer_channel_b", "qose_layer_channel_c",
	"edit_gui_layer_splitter_bar", "qose_preview_area", "preview_video_view", "qose_live_pin", "qose_lock", "edit_tab",
	"bot_split",
	// Media.
	"qose_media_gridflow", "qose_media_searchfield", "qose_media_popup", "qose_media_bigger", "qose_media_smaller",
	"qose_media_helparea", "qose_media_rm_button",
	// Motion.
	"motion_fade_in", "motion_spin_in", "motion_scale_in", "motion_accel_in", "motion_fade_out", "motion_spin_out",
	"motion_scale_out", "motion_accel_out", "motion_position_in", "motion_position_out",
	// Scene and channels.
	"qose_scene_gridflow", "qose_scene_searchfield", "qose_scene_popup", "qose_scene_helparea",
	"qose_scene_media_gridflow", "qose_scene_media_searchfield", "qose_scene_media_popup", "qose_scene_media_bigger",
	"qose_scene_media_smaller", "qose_scene_media_helparea", "qose_scene_media_rm_button", "qose_scene_btn_A",
	"qose_scene_btn_B", "qose_scene_btn_C", "scene_split_bar",
	// Playback.
	"qose_time_transport", "qose_time_in_text", "qose_time_out_text", "qose_time_autoplay", "qose_time_rem",
	"qose_time_lockedtolive", "qose_playback_action", "qose_audio_slider", "qose_audio_mute", "qose_audio_left",
	"qose_audio_right", "qose_tab_time", "qose_playback_controls_flow", "qose_playback_audio_flow",
	// Position and border.
	"position_transparency", "position_trans_text", "position_tile", "position_respect_aspect", "position_scale",
	"qose_position_dir_flow", "edit_border_popup", "crop_text_left", "crop_text_top", "crop_text_right",
	"crop_text_bottom", "crop_slider_left", "crop_slider_top", "crop_slider_right", "crop_slider_bottom",
	// Titles.
	"qose_text_tmpl_gridflow", "qose_text_tmpl_searchfield", "qose_text_tmpl_popup", "qose_text_tmpl_biggger",
	"qose_text_tmpl_smaller", "qose_text_tmpl_helparea", "qose_veil_text_1", "qose_veil_text_2", "qose_veil_text_3",
	"qose_veil_Aa_1", "qose_veil_Aa_2", "qose_veil_Aa_3", "qose_veil_color_1", "qose_veil_color_2",
	"qose_veil_color_3", "qose_veil_bg_alpha", "veil_just_1", "veil_just_2", "veil_just_3",
	// Filters.
	"qose_filter_gridlist", "qose_filter_popup", "qose_filter_container", "qose_filter_ghoster", "filter_container",
	"filter_not_available", "filter_not_available_msg1", "filter_remove_button",
	// Chroma key.
	"chroma_key_gui_holder", "gpu_no_chroma_key", "chroma_key_active", "chroma_key_color", "chroma_key_red",
	"chroma_key_green", "chroma_key_blue", "chroma_key_cutoff", "chroma_luma_threshold_low",
	"chroma_luma_threshold_high", "chroma_black_clip", "chroma_key_angle", "edge_blend_active", "chroma_defaults",
	"chroma_controls", "chroma_key_cutoff_num", "chroma_luma_threshold_high_num", "chroma_black_clip_num",
};

// Every view below, depth first, with a name beginning "NO-".
void collect_no_names(eView* view, std::string& out)
{
	// A view may have no name, and strncmp needs a real string, so the null test has to come
	// first. Three characters are compared: "NO-grid" counts, while a plain "NO" differs at its
	// terminator and does not.
	if (view->Name() != nullptr && std::strncmp(view->Name(), "NO-", 3) == 0)
		out += std::string(view->Name()) + " ";
	// The result is only appended to, so the caller starts with an empty string. A parent "NO-a"
	// with a child "NO-b" gives "NO-a NO-b ".
	for (int32_t i = 0; i < view->ChildViewCount(); i++)
		collect_no_names(view->ChildView(i), out);
}

TEST(qoseEditGui, HoldsEveryViewThePanelsNameAndNoneOfTheAbsentOnes)
{
	ePurse purse;
	ePhoenix phoenix;
	// The view kinds are registered before the description is loaded and built; keep these three
	// steps in this order.
	qoseRegisterKinds(phoenix);
	ASSERT_EQ(phoenix.Load(zString(zTestPath("TESSARY_RESOURCES_DIR", "edit_gui.xml").c_str()), "pro"), 0);
	eView* built = nullptr;
	// An ASSERT, because built is still null if this fails and the lines below dereference the
	// tree.
	ASSERT_EQ(phoenix.NewGUI(purse, zString("/app/gui/*[@name='edit_gui']"), &built), 0);
	// The test owns the tree. Being declared after purse and phoenix, it is destroyed before both
	// of them.
	std::unique_ptr<eView> tree(built);
	// EXPECT lets the loop run on, so a single run reports each missing view by its name.
	for (const char* name : kViewNames)
		EXPECT_NE(tree->ChildByName(name, true), nullptr) << name;
	std::string absent;
	collect_no_names(tree.get(), absent);
	// Comparing the text instead of a count makes a failure print the offending names.
	EXPECT_EQ(absent, "");
	// The panel tab view holds the nine panel items.
	EXPECT_EQ(tree->ChildByName("edit_tab", true)->ChildViewCount(), 9);
}

}  // namespace
