/*
 * Edits how a channel moves in and out: a start and an end position plus four option boxes for
 * each direction. The settings travel in one zRect that is no rectangle: left and top hold the
 * edge masks for in and out, right and bottom the option bits for in and out. ReadViews packs it
 * and show_locked unpacks it, so the two must agree. StoreMotion writes it to one channel or to
 * all channels of the shot, then copies it to the instance that is playing.
 */
#include "qoseMotionGlass.h"

#include <string_view>

#include "bShotAccessors.h"
#include "eMenuRecord.h"
#include "eRukVocabulary.h"
#include "qoDocument.h"
#include "qoEditorModel.h"
#include "qosePanelHost.h"
#include "roObjectAccessor.h"
#include "zObserverRouter.h"
#include "zRecord.h"

namespace {

constexpr zVarID kVarBuild = 'soBl';

// In, then out: fade, spin, scale, acceleration.
const char* const kBoxNames[8] = {"motion_fade_in", "motion_spin_in", "motion_scale_in", "motion_accel_in",
	"motion_fade_out", "motion_spin_out", "motion_scale_out", "motion_accel_out"};
const uint32_t kBoxBits[4] = {qoseMotionGlass::kFade, qoseMotionGlass::kSpin, qoseMotionGlass::kScale,
	qoseMotionGlass::kAcceleration};
// The position popups' items, in the order of the edge masks.
const char* const kPositionItems[] = {"motion_pos_left", "motion_pos_top", "motion_pos_right", "motion_pos_bottom",
	"motion_pos_centre", "motion_pos_top_left", "motion_pos_top_right", "motion_pos_bottom_left",
	"motion_pos_bottom_right"};
constexpr const char* kPositionIn = "motion_position_in";
constexpr const char* kPositionOut = "motion_position_out";

void store_build(bChannelAccessor* channel, const zRect& build)
{
	roObjectBuildAccessor object;
	if (channel->GetObjectBuildAccessor(&object) == 0)
		object.SetBuildRect(build);
}

}  // namespace

qoseMotionGlass::qoseMotionGlass(ePurse& purse, qosePanelHost* host) : qosePanelGlass(purse, host) {}

qoseMotionGlass::~qoseMotionGlass() = default;

void qoseMotionGlass::InstallHandlers()
{
	for (int32_t i = 0; i < 8; i++)
		fBoxes[i] = AddViewHandler(
			new zObserverRouterFunctor<qoseMotionGlass>(this, &qoseMotionGlass::motion_view_changed), kBoxNames[i],
			kRukValue);
	fPositionIn = AddViewHandler(
		new zObserverRouterFunctor<qoseMotionGlass>(this, &qoseMotionGlass::motion_view_changed), kPositionIn,
		kRukSelected);
	fPositionOut = AddViewHandler(
		new zObserverRouterFunctor<qoseMotionGlass>(this, &qoseMotionGlass::motion_view_changed), kPositionOut,
		kRukSelected);
	// One menu serves both popups. Its order must match the edge masks in qosePanelGlass.cpp,
	// because the stored mask is found by item index; reordering one side alone would store the
	// wrong edge.
	zRecord menu;
	eMenuRecord items(menu);
	for (const char* title : kPositionItems)
		items.Item_Add(title, false, nullptr, nullptr, 0x7fffffff);
	LockWrite();
	Init_Popup(kPositionIn, menu);
	Init_Popup(kPositionOut, menu);
	UnlockWrite();
	ListenToRadioGroup("when_finished_grp");
	DataToScreen();
}

bool qoseMotionGlass::HandleCommand(const char* command)
{
	if (command == nullptr || std::string_view(command) != "cmd_apply_to_all")
		return false;
	// No mark of its own: the writes join the action before it.
	StoreMotion(true);
	return true;
}

bool qoseMotionGlass::motion_view_changed(uint32_t, zRecord*, zRecord*, zRecord*)
{
	// The mark comes before the write, so that the change can be undone as a step of its own.
	MarkUndo();
	StoreMotion(false);
	return true;
}

// Boxes 0 to 3 are for in and 4 to 7 for out. Box 5, motion_spin_out, gives 5 / 4 = 1 and 5 % 4 =
// 1, so it sets kSpin in options[1]. A popup without a choice gives -1, which EdgeMaskFromIndex
// turns into the centre.
zRect qoseMotionGlass::ReadViews()
{
	uint32_t options[2] = {};
	for (int32_t i = 0; i < 8; i++)
		if (ScreenToData_Checkbox(fBoxes[i], false))
			options[i / 4] |= kBoxBits[i % 4];
	return zRect(EdgeMaskFromIndex(ScreenToData_Popup(fPositionIn, -1)),
		EdgeMaskFromIndex(ScreenToData_Popup(fPositionOut, -1)), int32_t(options[0]), int32_t(options[1]));
}

void qoseMotionGlass::StoreMotion(bool allChannels)
{
	// The views are read and unlocked before the model is locked, so the two locks are not held
	// together.
	LockRead();
	const zRect build = ReadViews();
	UnlockRead();
	qoEditorModel* model = EditorModel();
	bShotAccessor* shot = ShotAccessor();
	if (model == nullptr || shot->GetRecordID() == 0)
		return;

	model->LockWrite();
	if (allChannels) {
		bLayerAccessor layer;
		for (int32_t i = 0; shot->LayerAt(&layer, i) == 0; i++) {
			bChannelAccessor channel;
			for (int32_t j = 0; layer.ChannelAt(&channel, j) == 0; j++)
				store_build(&channel, build);
		}
	} else {
		bChannelAccessor channel;
		if (GetSelectedChannel(&channel) == 0)
			store_build(&channel, build);
	}
	model->UnlockWrite();

	// The playing shot is a separate record, so the build variable is copied to it after the
	// model's lock is released.
	const zVarID copied[] = {kVarBuild};
	CopyToPlayingInstance(shot, copied, 1, qoseCopyScope::kChannel);
	if (qoDocument* document = GetDocument())
		document->SetDirty(true);
}

void qoseMotionGlass::DataToScreen()
{
	// With no channel or no build object the zeros remain: the boxes are clear and both popups
	// show the centre, since mask 0 is not in the table.
	zRect build(0, 0, 0, 0);
	if (qoEditorModel* model = EditorModel()) {
		model->LockRead();
		roEventAccessor channel;
		roObjectBuildAccessor object;
		if (AttachSelectedChannel(&channel) == 0 && channel.GetObjectBuildAccessor(&object) == 0)
			build = object.GetBuildRect();
		model->UnlockRead();
	}
	LockWrite();
	show_locked(build);
	UnlockWrite();
}

// The caller holds the glass's write lock, as DataToScreen does.
void qoseMotionGlass::show_locked(const zRect& build)
{
	const uint32_t options[2] = {uint32_t(build.right), uint32_t(build.bottom)};
	for (int32_t i = 0; i < 8; i++)
		DataToScreen_Checkbox(fBoxes[i], (options[i / 4] & kBoxBits[i % 4]) != 0);
	DataToScreen_Popup(fPositionIn, IndexFromEdgeMask(build.left));
	DataToScreen_Popup(fPositionOut, IndexFromEdgeMask(build.top));
}
