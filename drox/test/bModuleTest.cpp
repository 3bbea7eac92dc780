/*
 * Checks the module's key registry and its generator of unique ids. The key tests look names and
 * ids up in the default zStringID table in both directions. The id tests check the prefix,
 * uniqueness across threads, and that the time inside an id stays close to the wall clock while
 * rising with each call.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bKeys.h"
#include "bModule.h"
#include "zString.h"
#include "zStringID.h"

TEST(bModule, RegistersTheDocumentKeys)
{
	zStringID* ids = zStringID::Default();
	EXPECT_STREQ(ids->StringForID(kKeyMediaType, ""), "media-type");
	EXPECT_STREQ(ids->StringForID(kKeyUnavailable, ""), "is_unlinked");
	EXPECT_STREQ(ids->StringForID('vpPE', ""), "pref_prompter_colors_while_editing");
	EXPECT_EQ(ids->IDForString("filter_operator", true), kKeyFilterOperator);
}

TEST(bModule, PrefixIsUpperCaseHexadecimal)
{
	const std::string prefix = bIDPrefix();
	// The prefix may be empty; otherwise it has 12 digits, two for each of six bytes.
	EXPECT_TRUE(prefix.empty() || prefix.size() == 12) << prefix;
	for (char c : prefix)
		EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << prefix;
}

// Ids made back to back, from several threads, never repeat, though the
// clock often has not moved on between two of them.
TEST(bModule, UniqueIdsNeverRepeat)
{
	constexpr int kThreads = 4;
	constexpr int kPerThread = 5000;
	// Sized before the threads start, so the outer vector never moves, and each thread appends
	// only to its own element. That is why no lock is needed.
	std::vector<std::vector<std::string>> made(kThreads);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++)
		threads.emplace_back([&made, t] {
			for (int i = 0; i < kPerThread; i++) {
				zString id;
				make_unique_id(id);
				made[size_t(t)].emplace_back(id.String());
			}
		});
	for (std::thread& thread : threads)
		thread.join();
	std::set<std::string> all;
	for (const std::vector<std::string>& part : made)
		all.insert(part.begin(), part.end());
	// A set drops repeats, so it reaches 4 * 5000 = 20000 only when no two ids are equal.
	EXPECT_EQ(all.size(), size_t(kThreads * kPerThread));
	// An id begins with the prefix; when that is empty, zero characters are compared and the check
	// passes.
	EXPECT_EQ(made[0][0].compare(0, std::string(bIDPrefix()).size(), bIDPrefix()), 0);
}

// The time of an id is the wall clock's, in microseconds since 1970, so
// that ids of a later boot follow those of an earlier one.
TEST(bModule, UniqueTimesFollowTheWallClock)
{
	const auto micros = [] {
		return std::chrono::duration_cast<std::chrono::microseconds>(
			std::chrono::system_clock::now().time_since_epoch()).count();
	};
	const int64_t before = micros();
	const int64_t made = bUniqueMicros();
	const int64_t after = micros();
	EXPECT_GE(made, before);
	// Ids made faster than the clock moves can push the time ahead of it. Even if the 20000 ids of
	// the test above had each added a whole microsecond, that would be 20000, well within the
	// allowance of 1000000.
	EXPECT_LE(made, after + 1000000) << "no more ahead of the clock than the ids made in this run";
	// Strictly greater, even when both calls fall within the same microsecond.
	EXPECT_GT(bUniqueMicros(), made);
}

// Every key of the module and of the application maps both ways once the
// module has started, and registering the application's keys again
// changes nothing.
TEST(bModule, EveryKeyMapsBothWays)
{
	const struct {
		zVarID id;
		const char* name;
	} kKeys[] = {
		{ 'url.', "url" }, { 'type', "type" }, { 'medt', "media-type" }, { 'name', "name" },
		{ 'icSt', "icon-changed" }, { 'rpth', "resolved_path" }, { 'bfop', "filter_operator" },
		{ 'bsid', "shot_id" }, { 'fchg', "filter_changed" }, { '#inp', "input_count" }, { 'fltn', "filter_name" },
		{ 'time', "timestamp" }, { 'path', "path" }, { 'bvtc', "veil_track_count" },
		{ 'batc', "alpha_track_count" }, { 'bcly', "created_for_layer" }, { 'bBSh', "blank_shot" },
		{ 'bPr+', "new_preset" }, { 'bPr-', "delete_preset" }, { 'bdot', "dont_save" }, { 'bunl', "is_unlinked" },
		{ 'bast', "aliased_to" }, { 'bDeA', "default_asset" }, { 'bLzY', "lazy_tracks" },
		{ 'DtSt', "data_flow_state" }, { 'sqPw', "square_pixel_width" }, { 'sqPh', "square_pixel_height" },
		{ 'vpCb', "pref_editor_use_background_checkerboard" }, { 'vpOL', "pref_open_last_document" },
		{ 'vpAR', "pref_output_aspect_ratio" }, { 'vpVS', "pref_default_visual_style" },
		{ 'lxPR', "ko_general_preroll_seconds" }, { 'lxFG', "ko_general_prompter_fore_color" },
		{ 'lxBG', "ko_general_prompter_back_color" }, { 'vpPS', "performance_drop_shadows" },
		{ 'vpPI', "performance_icons_interpolate" }, { 'vpPV', "performance_scale_video" },
		{ 'vpPP', "performance_preview_fps" }, { 'vpDR', "pref_video_display_rate" },
		{ 'vpCS', "pref_capture_device_size" }, { 'vpDI', "pref_device_deinterlace" },
		{ 'vp-Y', "pref_yuv_texture" }, { 'vpGC', "pref_gpu_compression" }, { 'pMTx', "pref_multitexturing" },
		{ 'bPNm', "prettyname" }, { 'uuid', "uuid" }, { 'vpUA', "pref_update_automatic" },
		{ 'vpUL', "pref_update_last_secs_since_1970" }, { 'vpUS', "pref_update_seen_version" },
		{ 'vpDU', "pref_direct_download_url" }, { 'vpPf', "pref_presenter_fps" },
		{ 'vpPq', "pref_presenter_quality" }, { 'vpPE', "pref_prompter_colors_while_editing" },
		{ 'qoSC', "qo_last_clicked_shot" }, { 'qoDu', "qo_duration" }, { 'asID', "asset_id" },
		{ 'bkID', "basket_id" }, { 'vsTx', "sort_on_text" }, { 'vsOv', "sort_on_overlay" },
		{ 'vsNm', "sort_on_normal" }, { 'vsUn', "sort_on_underlay" }, { 'vsAu', "sort_on_audio" },
		{ 'qoDN', "reassign_display_name" }, { 'qoNA', "reassign_new_asset_id" },
		{ 'qoNU', "reassign_new_url" }, { 'vDAL', "autoload_device" },
	};
	// Called on top of the registration done when the module started, so the loop below would show
	// any mapping that a second call disturbed.
	bModule_RegisterApplicationKeys();
	zStringID* ids = zStringID::Default();
	for (const auto& key : kKeys) {
		SCOPED_TRACE(key.name);
		// Both directions are needed: if two ids shared a name, each could still give that name,
		// but the name could lead back to only one of them.
		EXPECT_STREQ(ids->StringForID(key.id, ""), key.name);
		EXPECT_EQ(ids->IDForString(key.name, true), key.id);
	}
}
