/*
 * Edits a movie export preset through a tree of named views. DataToScreen puts the last video and
 * last audio track of fPreset into the views, and WriteSettingsTo reads the views back over those
 * tracks into a caller's preset. In between, view handlers, HandleCommand and the answers of modal
 * dialogs adjust ghosting, menus or fPreset itself. fVideoInstance and fVideoSettings follow the
 * chosen video codec, so a load has to select the codec before it restores the settings stored for
 * it.
 */
#include "mgExportGlass.h"

#include <cstdlib>
#include <cstring>

#include "clTovar.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "mgCodecCatalogue.h"
#include "mgExportDialogs.h"
#include "mgExportGlassPrivate.h"
#include "mgHex.h"
#include "mgPresetRecord.h"
#include "mgQTUtils.h"
#include "mgViewHelpers.h"
#include "moMediaKeys.h"
#include "zFormat.h"
#include "zObserverRouter.h"
#include "zQuonStrings.h"
#include "zStringID.h"
#include "zXML.h"

namespace {

constexpr const char* kFpsKey = "fps";
constexpr const char* kDepthKey = "depth";
constexpr int32_t kVideoPacketSize = 1438;
constexpr int32_t kAudioPacketSize = 1400;

// The frame rates offered: whole and fraction parts, the fraction written
// as stored (8 and 33 read 8.33).
const struct {
	// The parts are joined as whole.fraction without padding, so a fraction cannot begin with a
	// zero: {29, 5} reads 29.5, not 29.05.
	int32_t whole;
	int32_t fraction;
} kFpsList[] = {
	{1, 0}, {2, 0}, {5, 0}, {6, 25}, {7, 5}, {8, 33}, {10, 0}, {12, 0}, {12, 5}, {15, 0}, {23, 98}, {24, 0},
	{25, 0}, {29, 97}, {30, 0}, {59, 94}, {60, 0},
};

// Colour depths by format flag, in the order offered.
const struct {
	uint32_t flag;
	const char* title;
	// Greys carry their bit count plus 32, so 4 greys is 34 where 4 colours is 2. set_video_depths
	// compares these values with the wanted depth.
	int32_t depth;
} kDepths[] = {
	{kMgDepth4Greys, "enc_4_grays", 34}, {kMgDepth2Colours, "enc_4_colors", 2},
	{kMgDepth16Greys, "enc_16_grays", 36}, {kMgDepth16Colours, "enc_16_colors", 4},
	{kMgDepth256Greys, "enc_256_grays", 40}, {kMgDepth256Colours, "enc_256_colors", 8},
	{kMgDepthThousands, "enc_thousands_of_colors", 16},
};

// Beside one of these depths set_video_depths lists millions under its own title; a lone millions
// entry is otherwise titled simply as colour.
constexpr uint32_t kColourFlags = kMgDepth16Colours | kMgDepth256Colours | kMgDepthThousands;

// The last child of the type, or null.
zRecord* last_track(const zRecord& preset, uint32_t type)
{
	// The scan does not stop at a match, so of two tracks of one type the later is shown and
	// written. The result points into the preset.
	zRecord* found = nullptr;
	for (zRecord* child : preset.Children()) {
		if (child->AsUInt32(kMoType, 0) == type)
			found = child;
	}
	return found;
}

}  // namespace

mgExportGlass::mgExportGlass(ePurse& purse, const zRecord& preset, int32_t outputKind, int32_t aspectKind,
	const mgCodecCatalogue& catalogue)
	: eDataGlass(purse), fOutputKind(outputKind), fAspectKind(aspectKind)
{
	fPreset.Copy(preset, true, true);
	// The lists hold pointers into the catalogue, which must therefore outlive the glass. 'alac'
	// is withheld from streams only, 'twos' and 'sowt' from both outputs.
	for (const mgCodecEntry& entry : catalogue.Entries()) {
		if (entry.kind == kMoTypeVideo) {
			fVideoCodecs.push_back(&entry);
		} else if (entry.kind == kMoTypeAudio && entry.code != 'twos' && entry.code != 'sowt' &&
			!(entry.code == 'alac' && outputKind == kOutputStream)) {
			fAudioCodecs.push_back(&entry);
		}
	}
}

mgExportGlass::~mgExportGlass() = default;

void mgExportGlass::InstallHandlers()
{
	if (fOutputKind == kOutputFile) {
		LockWrite();
		remove_view("qt_audio_packetizer_flow");
		remove_view("qt_video_packetizer");
		UnlockWrite();
	}
	using Route = zObserverRouterFunctor<mgExportGlass>;
	AddViewHandler(new Route(this, &mgExportGlass::video_compressor_changed_handler), "video_compressor_popup",
		kRukSelected);
	AddViewHandler(new Route(this, &mgExportGlass::audio_compressor_changed_handler), "audio_compressor_popup",
		kRukSelected);
	AddViewHandler(new Route(this, &mgExportGlass::audio_options_pressed), "audio_options", kRukClicks);
	AddViewHandler(new Route(this, &mgExportGlass::audio_rate_changed), "audio_rate_popup", kRukSelected);
	// The radio buttons tell a choice by their value.
	AddViewHandler(new Route(this, &mgExportGlass::audio_channels_changed), "audio_channels_1", kRukValue);
	AddViewHandler(new Route(this, &mgExportGlass::audio_channels_changed), "audio_channels_2", kRukValue);
	AddViewHandler(new Route(this, &mgExportGlass::width_changed), "video_width", kRukText);
	AddViewHandler(new Route(this, &mgExportGlass::height_changed), "video_height", kRukText);
	// The order counts: show_video and write_video_settings take index 0 as baseline and 1 as
	// main.
	zRecord profiles;
	eMenuRecord items(profiles);
	for (const char* title : {"enc_profile_baseline", "enc_profile_main"})
		items.Item_Add(ePatois::Default()->Lookup(title), false, nullptr, nullptr, zRecord::kAppend);
	LockWrite();
	Init_Popup("profile_popup", profiles);
	UnlockWrite();
	if (fAspectKind == kAspect16By9) {
		LockWrite();
		if (eView* lock = ViewFindByName("lock_aspect"))
			lock->SetCString(kTovarTitle, ePatois::Default()->Lookup("lock_to_aspect_169"), kNotifyAlways);
		UnlockWrite();
	}
	// This comes last because it selects an item of the profile menu filled above.
	DataToScreen();
}

void mgExportGlass::RemoveHandlers()
{
	for (const char* name : {"video_compressor_popup", "audio_compressor_popup", "audio_options", "audio_channels_1",
			 "audio_channels_2", "video_width", "video_height"})
		RemoveViewHandler(name);
}

bool mgExportGlass::HandleCommand(const char* command)
{
	auto is = [command](const char* name) { return std::strcmp(command, name) == 0; };
	if (is("cmd_qt_limit_dr") || is("cmd_qt_kf_every")) {
		LockWrite();
		// The limit decides whether the H.264 quality slider is live, so the compressor's ghosting
		// is worked out again.
		if (is("cmd_qt_limit_dr"))
			check_video_compressor_options();
		check_ghost_checkboxes();
		UnlockWrite();
	} else if (is("cmd_audio_packetizer") || is("cmd_video_packetizer")) {
		packetizer_dialog(is("cmd_video_packetizer"));
	} else if (is("cmd_enc_options")) {
		// No encoder offers a settings dialog of its own.
	} else if (is("cmd_qt_audio_enabled") || is("cmd_qt_video_enabled")) {
		LockWrite();
		check_group_ghosting();
		UnlockWrite();
	} else if (is("cmd_cancel")) {
		TriggerCloseWindow();
	} else {
		return false;
	}
	return true;
}

// The question is the code passed with the request; packetizer_dialog uses one for each track
// type, which tells where the result belongs. Other codes are ignored.
void mgExportGlass::WindowModalCustom_Response(int32_t question, const zRecord& result)
{
	if (uint32_t(question) == kVideoPacketizer || uint32_t(question) == kAudioPacketizer)
		packetizer_answer(uint32_t(question) == kVideoPacketizer, result);
	else if (uint32_t(question) == kMPEG4Audio)
		mpeg4_answer(result);
}

void mgExportGlass::DataToScreen()
{
	if (OwnerSash() == nullptr)
		return;
	// Forgetting the component makes video_compressor_changed treat the selected codec as new even
	// when it is the same as before, so settings of the earlier preset do not linger.
	fAudioComponent = nullptr;
	fVideoComponent = nullptr;
	fVideoSettings.clear();
	const zRecord* video = last_track(fPreset, kMoTypeVideo);
	const zRecord* audio = last_track(fPreset, kMoTypeAudio);
	LockWrite();
	show_video(video);
	show_audio(audio);
	check_ghost_checkboxes();
	check_audio_compressor_options();
	check_group_ghosting();
	show_audio_parameters(audio);
	UnlockWrite();
}

void mgExportGlass::show_video(const zRecord* track)
{
	// Without a track the views show the defaults of mgVideoSettings, while the key frame and
	// limit fields below stay as they are.
	mgVideoSettings video;
	if (track != nullptr)
		mgReadPreset(fPreset, &video, nullptr);
	set_checked("video_enabled", video.enabled);
	set_video_compressor(video.codec.c_str());
	fill_fps(video.fps);
	mgSetText(*this, "video_width", std::to_string(video.width).c_str());
	mgSetText(*this, "video_height", std::to_string(video.height).c_str());
	// A stored quality of 1024 is 1.0 on the slider, so 512 gives 0.5. write_video_settings
	// multiplies back.
	DataToScreen_Slider(id_of("video_quality"), float(uint32_t(video.quality)) * (1.0f / 1024.0f));
	DataToScreen_SetSelected(id_of("profile_popup"), video.profile == kMgProfileBaseline ? 0 : 1);
	set_checked("lock_aspect", video.lockAspect);
	if (track != nullptr) {
		set_checked("kf_every_cb", video.keyFramesEnabled);
		mgSetText(*this, "key_frame_every",
			video.keyFrameInterval != 0 ? std::to_string(video.keyFrameInterval).c_str() : "");
		set_checked("limit_dr_cb", video.limitEnabled);
		mgSetText(*this, "limit_data_rate", video.limitKbps != 0 ? std::to_string(video.limitKbps).c_str() : "");
		set_checked("qt_hardlimit_datarate", video.hardLimit);
	}
	// This must follow the limit checkbox, which the ghosting reads, and precede the restoring of
	// stored settings, because a new codec clears fVideoSettings.
	video_compressor_changed();
	if (!video.specific.empty() && fVideoInstance != nullptr)
		fVideoSettings = video.specific;
}

void mgExportGlass::WriteSettingsTo(zRecord& preset)
{
	auto video = std::make_unique<zRecord>();
	auto audio = std::make_unique<zRecord>();
	LockRead();
	write_video_settings(*video);
	write_audio_settings(*audio);
	UnlockRead();
	// Keys the caller's preset already has win, and fPreset only fills the gaps. The tag and
	// format below are set in either case.
	for (int32_t i = 0; i < fPreset.VariableCount(); i++) {
		const zVarID id = fPreset.VariableID(i);
		if (!preset.ExistsID(id))
			preset.VariablePutOne(fPreset, id);
	}
	preset.SetCString(kVarXMLTag, "movie");
	preset.SetCString(kMgFormat, "QuickTime");
	preset.AddChild(video.release());
	preset.AddChild(audio.release());
}

void mgExportGlass::UpdateFormat(const zRecord& preset)
{
	fPreset.Copy(preset, true, true);
	DataToScreen();
}

// Video compressor popup.

bool mgExportGlass::video_compressor_changed_handler(uint32_t, zRecord*, zRecord*, zRecord*)
{
	LockWrite();
	video_compressor_changed();
	UnlockWrite();
	// The packetizer was picked for the former codec, so it goes too. Loading a preset calls
	// video_compressor_changed directly and so keeps the stored one.
	remove_packetizer(kMoTypeVideo);
	return true;
}

void mgExportGlass::set_video_compressor(const char* name)
{
	// The menu is filled once; if Init_Popup returns 0, the next call tries again. Each item's
	// command is the codec name, which find_codec looks up later, and the items keep the order of
	// fVideoCodecs.
	if (!fVideoMenuSet) {
		zRecord menu;
		eMenuRecord items(menu);
		for (const mgCodecEntry* entry : fVideoCodecs)
			items.Item_Add(entry->name.c_str(), false, entry->name.c_str(), nullptr, zRecord::kAppend);
		fVideoMenuSet = Init_Popup("video_compressor_popup", menu) != 0;
	}
	// The choice is the name, else 'mp4v', else the first: an unknown name with 'mp4v' at index 3
	// selects 3.
	int32_t byName = -1;
	int32_t byCode = -1;
	for (size_t i = 0; i < fVideoCodecs.size(); i++) {
		if (fVideoCodecs[i]->name == name)
			byName = int32_t(i);
		if (fVideoCodecs[i]->code == 'mp4v')
			byCode = int32_t(i);
	}
	DataToScreen_SetSelected(id_of("video_compressor_popup"), byName >= 0 ? byName : std::max(byCode, 0));
}

void mgExportGlass::video_compressor_changed()
{
	const mgCodecEntry* entry = find_codec(kMoTypeVideo, current_command("video_compressor_popup"));
	if (entry == nullptr) {
		fVideoInstance = nullptr;
		fVideoComponent = nullptr;
		return;
	}
	// Picking the same codec again keeps its settings; a different one starts with none, as they
	// belong to a single codec.
	if (entry != fVideoComponent || fVideoInstance == nullptr) {
		fVideoInstance = entry;
		fVideoSettings.clear();
	}
	fVideoComponent = entry;
	check_video_compressor_options();
}

void mgExportGlass::check_video_compressor_options()
{
	const mgCodecEntry* codec = fVideoInstance;
	if (codec == nullptr)
		return;
	ghost("video_options", true);
	set_video_depths(codec->depthFlags, 24);
	const bool h264 = codec->name == "H.264";
	const bool limited = checked("limit_dr_cb", false);
	set_visible("video_options", !h264);
	set_visible("profile_popup", h264);
	// For H.264 a data rate limit takes the place of quality: with the limit on, quality is
	// ghosted and limit_bitrate_flow is live; with it off, that flow is ghosted and quality
	// depends on fixedQuality alone.
	const bool qualityGhosted = (h264 && limited) || codec->fixedQuality;
	ghost("qt_quality_flow", qualityGhosted);
	ghost("datarate_flow", (codec->compressFlags & kMgCompressLimitsRate) == 0);
	ghost("limit_bitrate_flow", !(h264 && limited));
	ghost("keyframe_flow", (codec->compressFlags & kMgCompressTemporal) == 0);
}

void mgExportGlass::set_video_depths(uint32_t flags, int32_t wanted)
{
	zRecord menu;
	eMenuRecord items(menu);
	auto add = [&](const char* title, int32_t depth) {
		items.Item_Add(ePatois::Default()->Lookup(title), false, nullptr, nullptr, zRecord::kAppend)
			->SetInt32(kDepthKey, depth);
	};
	for (const auto& each : kDepths) {
		if ((flags & each.flag) != 0)
			add(each.title, each.depth);
	}
	const bool millions = (flags & kMgDepthMillions) != 0;
	const bool plus = (flags & kMgDepthMillionsPlus) != 0;
	// The two millions depths need their own titles when both exist or another colour depth stands
	// beside them. Otherwise one plain entry does: kMgDepthMillions alone gives a single enc_color
	// item of depth 24.
	if ((flags & kColourFlags) != 0 || (millions && plus)) {
		if (millions)
			add("enc_millions_of_colors", 24);
		if (plus)
			add("enc_millions_of_colors_plus", 32);
	} else if (millions || plus) {
		add("enc_color", millions ? 24 : 32);
	}
	// The wanted depth is preferred, then 32, then the first item: with 8 and 32 listed and 24
	// wanted, index 1 is selected.
	int32_t selected = -1;
	int32_t deepest = -1;
	for (int32_t i = 0; i < menu.ChildCount(); i++) {
		const int32_t depth = menu.Child(uint32_t(i))->AsInt32(kDepthKey, 0);
		if (depth == wanted && selected < 0)
			selected = i;
		if (depth == 32 && deepest < 0)
			deepest = i;
	}
	mgFillPopup(*this, "video_depth_popup", menu, selected >= 0 ? selected : std::max(deepest, 0));
}

void mgExportGlass::fill_fps(float rate)
{
	// The text is both the label and the value get_fps parses later, so {23, 98} shows and reads
	// as 23.98.
	if (!fFpsMenuSet) {
		zRecord menu;
		eMenuRecord items(menu);
		for (const auto& each : kFpsList) {
			const zString text = each.fraction != 0 ? zFormatChecked("%d.%d", {each.whole, each.fraction})
			                                        : zFormatChecked("%d", {each.whole});
			items.Item_Add(text.String(), false, nullptr, nullptr, zRecord::kAppend)->SetCString(kFpsKey, text.String());
		}
		fFpsMenuSet = Init_Popup("video_fps_combo", menu) != 0;
	}
	// The floats are compared exactly: a rate parsed from 29.97 matches, while 30000/1001, about
	// 29.97003, does not and leaves the first entry selected.
	int32_t selected = 0;
	for (size_t i = 0; i < std::size(kFpsList); i++) {
		const zString text = kFpsList[i].fraction != 0
			? zFormatChecked("%d.%d", {kFpsList[i].whole, kFpsList[i].fraction})
			: zFormatChecked("%d", {kFpsList[i].whole});
		if (std::strtof(text.String(), nullptr) == rate)
			selected = int32_t(i);
	}
	DataToScreen_SetSelected(id_of("video_fps_combo"), selected);
}

float mgExportGlass::get_fps()
{
	zRecord item;
	if (!mgCurrentPopupItem(*this, "video_fps_combo", item))
		return 0.0f;
	return std::strtof(item.AsCString(kFpsKey, "0"), nullptr);
}

// Aspect lock.

bool mgExportGlass::width_changed(uint32_t, zRecord*, zRecord*, zRecord*)
{
	set_aspect_ratio(true);
	return true;
}

bool mgExportGlass::height_changed(uint32_t, zRecord*, zRecord*, zRecord*)
{
	set_aspect_ratio(false);
	return true;
}

void mgExportGlass::set_aspect_ratio(bool fromWidth)
{
	LockWrite();
	if (checked("lock_aspect", false)) {
		const bool wide = fAspectKind == kAspect16By9;
		if (fromWidth) {
			const int32_t width = mgTextAsInt32(*this, "video_width");
			// The result is truncated: width 854 at 16:9 gives 480.375, so 480. mgSetText does not
			// notify, so filling the other field does not start its handler in turn.
			const auto height = int32_t(float(width) * (wide ? 0.5625f : 0.75f));
			mgSetText(*this, "video_height", std::to_string(height).c_str());
		} else {
			const int32_t height = mgTextAsInt32(*this, "video_height");
			auto width = int32_t(float(height) * (wide ? 1.7777778f : 1.3333334f));
			// The derived width is made even: height 480 at 16:9 gives 853.33, cut to 853 and
			// raised to 854.
			if (width % 2 != 0)
				width++;
			mgSetText(*this, "video_width", std::to_string(width).c_str());
		}
	}
	UnlockWrite();
}

// Ghosting.

void mgExportGlass::check_ghost_checkboxes()
{
	// A number is ghosted while its checkbox is off, but it stays in the view and
	// write_video_settings still reads it.
	ghost("key_frame_every", !checked("kf_every_cb", false));
	ghost("limit_data_rate", !checked("limit_dr_cb", false));
}

void mgExportGlass::check_group_ghosting()
{
	ghost("video_ghost_group", !checked("video_enabled", false));
	ghost("audio_ghost_group", !checked("audio_enabled", false));
}

// Writing.

void mgExportGlass::write_video_settings(zRecord& track)
{
	mgVideoSettings video;
	video.enabled = checked("video_enabled", false);
	video.width = mgTextAsInt32(*this, "video_width");
	video.height = mgTextAsInt32(*this, "video_height");
	video.codec = current_command("video_compressor_popup");
	video.quality = int32_t(ScreenToData_Slider(id_of("video_quality"), 0.5f) * 1024.0f);
	video.keyFramesEnabled = checked("kf_every_cb", false);
	video.keyFrameInterval = mgTextAsInt32(*this, "key_frame_every");
	video.limitEnabled = checked("limit_dr_cb", false);
	video.limitKbps = mgTextAsInt32(*this, "limit_data_rate");
	video.hardLimit = checked("qt_hardlimit_datarate", false);
	video.lockAspect = checked("lock_aspect", false);
	video.fps = get_fps();
	video.profile = ScreenToData_Selected(id_of("profile_popup"), 1) == 0 ? kMgProfileBaseline : kMgProfileMain;
	if (fVideoInstance != nullptr) {
		video.code = fVideoInstance->code;
		video.specific = fVideoSettings;
	}
	mgMergeTrack(held_track(kMoTypeVideo), &video, nullptr, track);
}

// Packetizer dialogs.

void mgExportGlass::packetizer_dialog(bool video)
{
	const uint32_t type = video ? kMoTypeVideo : kMoTypeAudio;
	zRecord* held = held_track(type);
	if (held == nullptr)
		return;
	const mgCodecEntry* codec = video ? fVideoInstance : fAudioInstance;
	std::unique_ptr<zRecord> description(load_gui("quicktime_gui_packetizer.xml"));
	if (description == nullptr)
		return;
	// The dialog works on a copy, so neither its edits nor the default size reach fPreset until
	// packetizer_answer takes over a result.
	zRecord copy(*held);
	if (copy.AsInt32(kMgMaxPacketSize, 0) == 0)
		copy.SetInt32(kMgMaxPacketSize, video ? kVideoPacketSize : kAudioPacketSize);
	auto* dialog = new mgPacketizerDialogGlass(*Purse(), SashObserverID(), copy, video ? 'vide' : 'soun',
		mgCodecIdOf(codec, video));
	WindowModalCustom_Request(video ? kVideoPacketizer : kAudioPacketizer, "dialog_alert", "test_gui", dialog,
		description.get());
}

void mgExportGlass::packetizer_answer(bool video, const zRecord& result)
{
	// The track is looked up again rather than kept from the request, since UpdateFormat can
	// replace the preset in between.
	zRecord* held = held_track(video ? kMoTypeVideo : kMoTypeAudio);
	if (held == nullptr)
		return;
	for (const char* key : {kMgPacketizer4CC, kMgMaxPacketSize}) {
		if (result.ExistsName(key))
			held->VariablePutOne(result, zStringID::ID(key));
	}
}

void mgExportGlass::remove_packetizer(uint32_t type)
{
	// Only the packetizer is dropped; a packet size chosen earlier stays on the track.
	if (zRecord* held = held_track(type))
		held->RemoveVariable(kMgPacketizer4CC);
}

// Helpers.

zRecord* mgExportGlass::held_track(uint32_t type) const
{
	// The pointer leads into fPreset although the method is const, so writing through it changes
	// what the next WriteSettingsTo starts from.
	return last_track(fPreset, type);
}

zRecord* mgExportGlass::load_gui(const char* file) const
{
	// A set fResourceFolder replaces the lookup through mgQTUtils. The caller owns the record;
	// when parsing fails, the partial record is freed and the result is null.
	if (fResourceFolder.empty())
		return mgQTUtils::LoadGUI(file);
	auto record = std::make_unique<zRecord>();
	const zString path((fResourceFolder + "/" + file).c_str());
	if (zXML::ParseFile(zXML::kOptAttributes, record.get(), path) != 0)
		return nullptr;
	return record.release();
}

void mgExportGlass::remove_view(const char* name)
{
	eView* view = ViewFindByName(name);
	if (view == nullptr || view->Parent() == nullptr)
		return;
	// The view leaves its window while it still has a parent. RemoveChildPtr then unlinks it and
	// the returned view is deleted, so pointers to it are dead afterwards.
	view->DetachFromWindow();
	delete view->Parent()->RemoveChildPtr(view);
}

void mgExportGlass::set_visible(const char* name, bool visible)
{
	if (eView* view = ViewFindByName(name); view != nullptr && view->IsVisible(false) != visible) {
		view->SetVisibility(visible);
		if (eView* parent = view->Parent())
			parent->ForceReLayout(0, 0);
	}
}

void mgExportGlass::ghost(const char* name, bool ghosted)
{
	if (eView* view = ViewFindByName(name))
		view->SetGhosted(ghosted);
}

bool mgExportGlass::checked(const char* name, bool def)
{
	return ScreenToData_Checkbox(id_of(name), def);
}

void mgExportGlass::set_checked(const char* name, bool on)
{
	DataToScreen_Checkbox(id_of(name), on);
}

int32_t mgExportGlass::id_of(const char* name)
{
	eView* view = ViewFindByName(name);
	return view != nullptr ? view->RecordID() : 0;
}

std::string mgExportGlass::current_command(const char* popupName)
{
	return mgCurrentPopupCommand(*this, popupName);
}

const mgCodecEntry* mgExportGlass::find_codec(uint32_t kind, const std::string& name) const
{
	const mgCodecEntry* found = nullptr;
	// An empty name, which current_command gives without a selection, finds nothing. Of equal
	// names the last wins, as in set_video_compressor, so both settle on the same entry.
	for (const mgCodecEntry* entry : kind == kMoTypeVideo ? fVideoCodecs : fAudioCodecs) {
		if (!name.empty() && entry->name == name)
			found = entry;
	}
	return found;
}
