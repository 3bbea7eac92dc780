/*
 * Edits the chroma key of the selected channel. Control changes are read into a parameter block
 * and stored in a configuration record tied to the channel's source asset, and the controls are
 * then redrawn from what was stored. Picking a colour, restoring defaults and taking a snapshot
 * need a video frame, so they go out as one request at a time and finish when the answer message
 * arrives. If the key asset is missing, no handlers are installed and the panel shows a notice
 * instead. Changes to the model are made under its write lock and committed after the lock is
 * released.
 */
#include "qoseChromaKeyGlass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bPrefs.h"
#include "bShotAccessors.h"
#include "eDialogOptions.h"
#include "eResources.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "qoAppInterface.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoEditorModel.h"
#include "qoPrefs.h"
#include "qosePanelHost.h"
#include "roChromaKeyAccessor.h"
#include "roChromaKeyRenderer.h"
#include "roChromaKeyer.h"
#include "roFieldIDs.h"
#include "zFSPath.h"
#include "zObserverRouter.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr const char* kKeyAsset = "chroma key";
constexpr int32_t kKeyAssetKind = kMediaFilter;
constexpr const char* kActive = "chroma_key_active";
constexpr const char* kCutoff = "chroma_key_cutoff";
constexpr const char* kLumaLow = "chroma_luma_threshold_low";
constexpr const char* kLumaHigh = "chroma_luma_threshold_high";
constexpr const char* kBlackClip = "chroma_black_clip";
constexpr const char* kAngle = "chroma_key_angle";
constexpr const char* kCutoffLabel = "chroma_key_cutoff_num";
constexpr const char* kLumaHighLabel = "chroma_luma_threshold_high_num";
constexpr const char* kBlackClipLabel = "chroma_black_clip_num";
constexpr const char* kKeyPreview = "preview_video_view";
constexpr const char* kWarningDialog = "WarnWhenChromaButNoHQ";
constexpr const char* kRawName = "TolvRawImage_%ld.%s";
constexpr int32_t kRawNames = 100;
constexpr int32_t kPickRadius = 3;  // a 7 x 7 block
// A cutoff slider at 0.13 stores 1.3, and its label reads 13. Levels scale by 255 and are cut to
// whole numbers, so 0.5 gives 127.5 and stores 127.
constexpr float kCutoffScale = 10.0f;
constexpr float kLevelScale = 255.0f;

constexpr const char* kSliders[] = { kAngle, kCutoff, kLumaLow, kLumaHigh, kBlackClip };
constexpr const char* kColourSliders[] = { "chroma_key_red", "chroma_key_green", "chroma_key_blue" };

bool is_key_command(const char* command, const char* name)
{
	return std::strcmp(command, name) == 0;
}

const uint32_t* frame_words(const roChromaKeyFrameHolder& frame)
{
	return reinterpret_cast<const uint32_t*>(frame.pixels.Data());
}

}  // namespace

// Checks that the pixel buffer is as large as the frame its fields describe, because sampling and
// writing read by those fields. ARGB takes 4 bytes a pixel, other encodings 4 bytes for two: a row
// of 720 needs 2880 or 1440 bytes. The 64-bit products keep large sizes from wrapping.
bool qoseKeyFrameFits(const roChromaKeyFrameHolder& holder)
{
	if (holder.width <= 0 || holder.height <= 0 || holder.bytesPerRow <= 0 || holder.pixels.Data() == nullptr)
		return false;
	const int64_t rowBytes = holder.encoding == 'ARGB' ? int64_t(holder.width) * 4 : int64_t(holder.width / 2) * 4;
	return holder.bytesPerRow >= rowBytes
		&& int64_t(holder.bytesPerRow) * holder.height <= int64_t(holder.pixels.Length());
}

qoseChromaKeyGlass::qoseChromaKeyGlass(ePurse& purse, qosePanelHost* host) : qosePanelGlass(purse, host) {}

qoseChromaKeyGlass::~qoseChromaKeyGlass()
{
	if (fPending != nullptr)
		fPending->Release();
}

bool qoseChromaKeyGlass::has_key_asset()
{
	return AssetManager() != nullptr && AssetManager()->FindByUniqueId(kKeyAsset) != 0;
}

void qoseChromaKeyGlass::InstallHandlers()
{
	// Without the key asset fInstalled is not set, and ScreenToData, DataToScreen and
	// HandleCommand return at once while it is false.
	if (!has_key_asset()) {
		LockWrite();
		if (eView* holder = ViewFindByName("chroma_key_gui_holder"))
			holder->SetVisibility(false);
		if (eView* missing = ViewFindByName("gpu_no_chroma_key"))
			missing->SetVisibility(true);
		UnlockWrite();
		return;
	}
	for (const char* slider : kSliders) {
		AddViewHandler(new zObserverRouterFunctor<qoseChromaKeyGlass>(this, &qoseChromaKeyGlass::track_began), slider,
			kRukTrackBegin);
		AddViewHandler(new zObserverRouterFunctor<qoseChromaKeyGlass>(this, &qoseChromaKeyGlass::value_changed), slider,
			kRukValue);
	}
	for (const char* slider : kColourSliders)
		AddViewHandler(new zObserverRouterFunctor<qoseChromaKeyGlass>(this, &qoseChromaKeyGlass::value_changed), slider,
			kRukValue);
	AddViewHandler(new zObserverRouterFunctor<qoseChromaKeyGlass>(this, &qoseChromaKeyGlass::preview_clicked), kKeyPreview,
		kRukTrackPoint);
	fInstalled = true;
	DataToScreen();
}

// Returns null unless the asset exists, has the expected media type and offers the interface. The
// caller must Release the result, as request_frame does.
roXIChromaKey* qoseChromaKeyGlass::KeyInterface()
{
	bAssetManager* assets = AssetManager();
	const int32_t asset = assets != nullptr ? assets->FindByUniqueId(kKeyAsset) : 0;
	int32_t kind = 0;
	if (asset == 0 || assets->GetMediaType(asset, &kind) != 0 || kind != kKeyAssetKind)
		return nullptr;
	void* found = nullptr;
	if (assets->QueryAssetInterface(asset, 0, kroXIChromaKey, &found) != 0 || found == nullptr)
		return nullptr;
	return static_cast<roXIChromaKey*>(found);
}

std::string qoseChromaKeyGlass::SnapshotFolder()
{
	zFSPath desktop;
	eResources resources;
	if (resources.GetDesktopDirectory(desktop) == 0 && desktop.String()[0] != '\0')
		return desktop.String();
	const char* home = std::getenv("HOME");
	return home != nullptr ? home : "";
}

// Finds the configuration for the selected channel's source asset, or adds one carrying just the
// ID. Because a lookup may add a record, callers hold the model's write lock even when they mean
// to read. Channels with the same source share one configuration. The result belongs to the
// model's data record; null means there is no shot, channel or source to work from.
zRecord* qoseChromaKeyGlass::find_configuration()
{
	qoEditorModel* model = EditorModel();
	bChannelAccessor channel;
	if (model == nullptr || AssetManager() == nullptr || ShotAccessor()->GetRecordID() == 0
		|| GetSelectedChannel(&channel) != 0)
		return nullptr;
	const int32_t source = channel.SourceAsset();
	zRecord asset;
	if (source == 0 || AssetManager()->GetAsset(source, &asset) != 0)
		return nullptr;
	const char* unique = asset.AsCString(kKeyUniqueID, "");
	zRecord* data = model->ChromaKeyDataRecord();
	if (data == nullptr)
		return nullptr;
	for (int32_t i = 0; i < data->ChildCount(); i++) {
		zRecord* child = data->Child(uint32_t(i));
		if (std::strcmp(child->AsCString(kRoFieldUniqueID, ""), unique) == 0)
			return child;
	}
	auto* added = new zRecord;
	added->SetCString(kRoFieldUniqueID, unique);
	data->AddChild(added);
	return added;
}

// Has to run before the first setter, so that the accessor writes with the shot's undo. Accessors
// used just for reading go without it.
void qoseChromaKeyGlass::init_accessor(roChromaKeyAccessor* accessor)
{
	accessor->Setter().Init(EditorModel()->Theater(), ShotAccessor()->GetUndo());
}

void qoseChromaKeyGlass::ScreenToData()
{
	qoEditorModel* model = EditorModel();
	if (model == nullptr || !fInstalled)
		return;
	// The block starts from the stored settings because SetSettings writes it whole: values not
	// read from a control below, such as the key colour, would otherwise fall back to their
	// initial ones.
	roChromaKeyParams block;
	roChromaKeyParams_Init(&block);
	model->LockWrite();
	if (zRecord* configuration = find_configuration())
		roChromaKeyAccessor(configuration).GetSettings(&block);
	model->UnlockWrite();

	LockRead();
	block.keyingOn = ScreenToData_Checkbox(ViewIDByName(kActive), false) ? 1 : 0;
	block.keyCutoff = ScreenToData_Slider(ViewIDByName(kCutoff), 1.0f) * kCutoffScale;
	block.lumaClipHigh = int32_t(std::trunc(ScreenToData_Slider(ViewIDByName(kLumaHigh), 1.0f) * kLevelScale));
	block.blackClip = int32_t(std::trunc(ScreenToData_Slider(ViewIDByName(kBlackClip), 1.0f) * kLevelScale));
	UnlockRead();

	bool stored = false;
	model->LockWrite();
	bChannelAccessor channel;
	// Looked up again because the model's lock was let go while the views were read, and the
	// record found earlier may be gone by now.
	zRecord* configuration = has_key_asset() && GetSelectedChannel(&channel) == 0 ? find_configuration() : nullptr;
	if (configuration != nullptr && AttachSelectedChannel(&channel) == 0) {
		roChromaKeyAccessor accessor(configuration);
		init_accessor(&accessor);
		accessor.SetSettings(block);
		channel.SetChromaKeyId(configuration->RecordID());
		accessor.SetTimestamp(accessor.GetTimestamp() + 1);
		if (block.keyingOn != 0)
			model->AttachAsset(kKeyAsset, &channel);
		stored = true;
	}
	model->UnlockWrite();
	if (stored)
		Commit();
}

void qoseChromaKeyGlass::DataToScreen()
{
	qoEditorModel* model = EditorModel();
	if (model == nullptr || !fInstalled)
		return;
	roChromaKeyParams block;
	roChromaKeyParams_Init(&block);
	bool attached = false;
	model->LockWrite();
	zRecord* configuration = find_configuration();
	if (configuration != nullptr && roChromaKeyAccessor(configuration).IsConfigured())
		roChromaKeyAccessor(configuration).GetSettings(&block);
	bChannelAccessor channel;
	// The checkbox and the ghosting follow whether the key asset is attached to the channel, not
	// the stored keyingOn.
	if (GetSelectedChannel(&channel) == 0)
		attached = model->HasAttachedAsset(kKeyAsset, &channel);
	model->UnlockWrite();

	// Single precision, as the stored value: a cutoff of 1.3 shows 13.
	const float cutoffTenths = block.keyCutoff * kCutoffScale;
	LockWrite();
	DataToScreen_Checkbox(ViewIDByName(kActive), attached);
	DataToScreen_Slider(ViewIDByName(kCutoff), block.keyCutoff / kCutoffScale);
	DataToScreen_Slider(ViewIDByName(kLumaLow), 0.0f);
	DataToScreen_Slider(ViewIDByName(kLumaHigh), float(block.lumaClipHigh) / kLevelScale);
	DataToScreen_Slider(ViewIDByName(kBlackClip), float(block.blackClip) / kLevelScale);
	// In double precision the product for a stored 1.3 is about 12.9999995 and would be cut to 12;
	// rounding it to float first gives 13.
	DataToScreen_TitleInt32(ViewIDByName(kCutoffLabel), int32_t(std::trunc(cutoffTenths)));
	DataToScreen_TitleInt32(ViewIDByName(kLumaHighLabel), block.lumaClipHigh);
	DataToScreen_TitleInt32(ViewIDByName(kBlackClipLabel), block.blackClip);
	ghost_controls(attached);
	UnlockWrite();
}

// Under the glass's write lock.
void qoseChromaKeyGlass::ghost_controls(bool attached)
{
	ghost_view(ViewIDByName("chroma_defaults"), !attached);
	ghost_view(ViewIDByName("chroma_controls"), !attached);
}

void qoseChromaKeyGlass::Prefs_Changed(zRecord& prefs)
{
	qoPrefs preferences(prefs);
	bPrefsSection advanced;
	preferences.Advanced(advanced);
	fScaleVideo = advanced.GetScaleVideo(true);
}

bool qoseChromaKeyGlass::track_began(uint32_t, zRecord*, zRecord*, zRecord*)
{
	// Marked once as the drag begins; the value changes that follow set no mark, so one drag is
	// undone in one step.
	MarkUndo();
	ScreenToData();
	return true;
}

bool qoseChromaKeyGlass::value_changed(uint32_t, zRecord*, zRecord*, zRecord*)
{
	ScreenToData();
	DataToScreen();
	return true;
}

bool qoseChromaKeyGlass::HandleCommand(const char* command)
{
	if (command == nullptr || !fInstalled)
		return false;
	if (is_key_command(command, "cmd_chroma_defaults")) {
		// The undo mark is set now although the settings change later, when the frame arrives. A
		// snapshot stores no settings and so sets no mark.
		MarkUndo();
		request_frame(kRequestDefaults, nullptr);
	} else if (is_key_command(command, "cmd_toggle_click_picks_color")) {
		fClickPicksColor = !fClickPicksColor;
	} else if (is_key_command(command, "cmd_chroma_key_snapshot")) {
		request_frame(kRequestSnapshot, nullptr);
	} else if (is_key_command(command, "cmd_chroma_key_active")) {
		switch_key();
	} else if (is_key_command(command, "cmd_bleed_active") || is_key_command(command, "cmd_edge_blend_active")) {
		MarkUndo();
		ScreenToData();
		DataToScreen();
	} else {
		return false;
	}
	return true;
}

void qoseChromaKeyGlass::switch_key()
{
	qoEditorModel* model = EditorModel();
	if (model == nullptr)
		return;
	MarkUndo();
	LockRead();
	const int32_t box = ViewIDByName(kActive);
	const bool on = box != 0 && ScreenToData_Checkbox(box, false);
	UnlockRead();
	if (box == 0)
		return;
	ScreenToData();
	bool configured = true;
	model->LockWrite();
	bChannelAccessor channel;
	if (AttachSelectedChannel(&channel) == 0) {
		if (on && has_key_asset())
			model->AttachAsset(kKeyAsset, &channel);
		else if (!on)
			model->DetachAsset(kKeyAsset, &channel);
	}
	if (zRecord* configuration = find_configuration())
		configured = roChromaKeyAccessor(configuration).IsConfigured();
	model->UnlockWrite();
	Commit();
	// A source that is not configured yet needs a frame from which to work out its defaults; a
	// configured one keeps its stored colour. The request waits until the model's lock is
	// released, because request_frame takes that lock itself.
	if (on && !configured)
		request_frame(kRequestDefaults, nullptr);
	if (on)
		show_key_alert();
	DataToScreen();
}

void qoseChromaKeyGlass::show_key_alert()
{
	qoDocumentSession* session = fHost->Session();
	qoAppInterface* app = session != nullptr ? session->AppInterface() : nullptr;
	if (fScaleVideo || app == nullptr || app->GetDialogCheckbox(kWarningDialog))
		return;
	eDialogOptions options(0, "chroma_warning_HQ_off_1", "chroma_warning_HQ_off_2");
	options.showAgainTitle = "dialog_do_not_tell_again";
	WindowModalAlert(options);
}

bool qoseChromaKeyGlass::preview_clicked(uint32_t, zRecord*, zRecord* newValues, zRecord*)
{
	// Only while this panel shows: a drag on another panel moves the
	// layer and must not re-key it.
	if (newValues == nullptr || !fClickPicksColor || CurrentPanelBit() != kPanelBit
		|| !newValues->ExistsID(kRukTrackPoint))
		return false;
	// A drag sends many points but marks undo just at its start. Points that arrive while a frame
	// is pending are dropped by request_frame, so picking goes at the pace of the answers.
	if (newValues->ExistsID(kRukTrackBegin))
		MarkUndo();
	const zPoint point = newValues->AsPoint(kRukTrackPoint, zPoint(0, 0));
	request_frame(kRequestPick, &point);
	return true;
}

// Starts the asynchronous half of a pick, defaults or snapshot command. The code and the point
// travel in the request record, and answer_frame reads them from the answer. While fPending is set
// further requests are ignored, so an answer belongs to the one holder that is waiting.
void qoseChromaKeyGlass::request_frame(int32_t code, const zPoint* point)
{
	qoEditorModel* model = EditorModel();
	if (fPending != nullptr || model == nullptr)
		return;
	model->LockWrite();
	zRecord* configuration = find_configuration();
	const int32_t configurationID = configuration != nullptr ? configuration->RecordID() : 0;
	model->UnlockWrite();
	if (configurationID == 0)
		return;
	roXIChromaKey* key = KeyInterface();
	if (key == nullptr)
		return;
	zRecord request;
	request.SetUInt32(kVarWhat, kFrameAnswer);
	request.SetInt32(kRukValue, code);
	if (point != nullptr)
		request.SetPoint(kRukTrackPoint, *point);
	// Set before RequestFrame, since the answer is handled through fPending. On success the
	// reference is kept until answer_frame or the destructor releases it; on failure it is dropped
	// here, or later requests would be blocked.
	fPending = new roChromaKeyFrameHolder;
	fPending->configurationID = configurationID;
	if (key->RequestFrame(fPending, SashObserverID(), &request) != 0) {
		fPending->Release();
		fPending = nullptr;
	}
	key->Release();
}

bool qoseChromaKeyGlass::handle_Default(uint32_t what, zRecord* message, zRecord*, zRecord*)
{
	if (what != kFrameAnswer)
		return false;
	if (fPending != nullptr && message != nullptr)
		answer_frame(*message);
	return true;
}

void qoseChromaKeyGlass::answer_frame(const zRecord& message)
{
	roChromaKeyFrameHolder* frame = fPending;
	const int32_t code = message.AsInt32(kRukValue, 0);
	// A frame the holder cannot hold is neither sampled nor written.
	if (qoseKeyFrameFits(*frame)) {
		zRect preview(100, 100);
		LockRead();
		if (const eView* view = ViewFindByName(kKeyPreview))
			preview = view->Frame();
		UnlockRead();
		// Bit 0 asks for automatic sampling, bit 8 for a pick and bit 9 for a file. A pick also
		// needs its point.
		const bool picks = (code & 0x100) != 0 && message.ExistsID(kRukTrackPoint);
		bool stored = false;
		if ((code & 1) != 0 || picks) {
			EditorModel()->LockWrite();
			stored = store_samples(*frame, code, message, preview);
			EditorModel()->UnlockWrite();
		}
		if (stored)
			Commit();
		if ((code & 0x200) != 0)
			WriteRawFrame(*frame, SnapshotFolder(), nullptr);
	}
	// Done for a rejected frame as well, or no further request could start. The holder is released
	// after its last use.
	fPending = nullptr;
	frame->Release();
	DataToScreen();
}

// Under the model's write lock; only for answers that sample (bit 0) or
// pick (bit 8): a snapshot leaves the stored settings alone.
bool qoseChromaKeyGlass::store_samples(const roChromaKeyFrameHolder& frame, int32_t code, const zRecord& message,
	const zRect& preview)
{
	zRecord* configuration = find_configuration();
	if (configuration == nullptr)
		return false;
	roChromaKeyAccessor accessor(configuration);
	init_accessor(&accessor);
	roChromaKeyParams block;
	roChromaKeyParams_Init(&block);
	const long width = frame.width;
	const long height = frame.height;
	if ((code & 0x100) != 0 && message.ExistsID(kRukTrackPoint)) {
		const zPoint point = message.AsPoint(kRukTrackPoint, zPoint(0, 0));
		// Scales from view to frame coordinates: in a view 320 wide, x 160 on a frame of 720
		// becomes 360, and the averaged block spans 357 to 363. The lower bound of 1 avoids
		// dividing by zero.
		const long viewWidth = std::max<long>(preview.Width(), 1);
		const long viewHeight = std::max<long>(preview.Height(), 1);
		const long x = long(std::trunc(double(point.x) * double(width) / double(viewWidth)));
		const long y = long(std::trunc(double(point.y) * double(height) / double(viewHeight)));
		roChromaKey_AverageChroma(&block.keyCb, &block.keyCr, x - kPickRadius, y - kPickRadius, x + kPickRadius,
			y + kPickRadius, width, height, frame_words(frame), frame.bytesPerRow,
			frame.encoding == 'ARGB' ? 'ARGB' : '4:22');
		accessor.SetKeyCb(block.keyCb);
		accessor.SetKeyCr(block.keyCr);
		accessor.SetUserColor(true);
	}
	// A pick leaves automatic colour off and hands its Cb and Cr on in the block. The sampler runs
	// in either case, and what the block holds afterwards is stored.
	block.automaticKeyColor = (code & 1) != 0 ? 1 : 0;
	roChromaKey_AutoSample(&block, width, height, frame_words(frame), frame.bytesPerRow, frame.encoding);
	accessor.SetKeyCb(block.keyCb);
	accessor.SetKeyCr(block.keyCr);
	accessor.SetUserColor(true);
	accessor.SetSourceEncoding(int32_t(block.sourceSampling));
	accessor.SetSourceEncodingWidth(int32_t(width));
	if (code == kRequestDefaults) {
		// The timestamp is saved and put back around SetSettings, so the increment below moves it
		// by exactly one, from 4 to 5 for example. The source encoding is also written after that
		// call, so the frame's own code is what remains.
		const int32_t previous = accessor.GetTimestamp();
		block.keyingOn = 1;
		accessor.SetSettings(block);
		accessor.SetTimestamp(previous);
		accessor.SetSourceEncoding(int32_t(frame.encoding));
	}
	// Once this is set, switch_key asks for no new defaults when the key is turned on again.
	accessor.SetConfigured(true);
	accessor.SetTimestamp(accessor.GetTimestamp() + 1);
	return true;
}

int32_t qoseChromaKeyGlass::WriteRawFrame(const roChromaKeyFrameHolder& holder, const std::string& folder,
	std::string* outPath)
{
	if (!qoseKeyFrameFits(holder))
		return 0;
	const bool argb = holder.encoding == 'ARGB';
	roKeyImage image;
	image.Set(argb ? 'argb' : 'uyvy', holder.width, holder.height, holder.pixels.Data(), holder.bytesPerRow);
	// The writers report a name already in use, so earlier snapshots are kept: if
	// TolvRawImage_0.ppm is taken, TolvRawImage_1.ppm is tried. Any other result ends the search,
	// and with all 100 names taken the function returns 0.
	for (long n = 0; n < kRawNames; n++) {
		char name[64];
		std::snprintf(name, sizeof name, kRawName, n, argb ? "ppm" : "yuv");
		const std::string path = folder + "/" + name;
		const int written = argb ? ARGB_Write_PPM(image, path.c_str()) : UYVY_Write_YUV(image, path.c_str());
		if (written == kKeyImageNameTaken)
			continue;
		if (written == 1 && outPath != nullptr)
			*outPath = path;
		return written == 1 ? 1 : 0;
	}
	return 0;
}
