// The position panel's views, commands and border menu.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "bAppInterface.h"
#include "bAssetList.h"
#include "bAssetManager.h"
#include "bKeys.h"
#include "bPrefs.h"
#include "bSceneAssetSource.h"
#include "bShotAccessors.h"
#include "eDialogOptions.h"
#include "eMenuRecord.h"
#include "eRukVocabulary.h"
#include "qoActions.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoEditorModel.h"
#include "qosePanelHost.h"
#include "qosePositionGlass.h"
#include "roObjectAccessor.h"
#include "zObserverRouter.h"

namespace {

// A half turn in radians, which geometry_command adds to the y rotation for a flip.
constexpr float kViewsPi = 3.1415927f;
constexpr int32_t kDrawTiled = 2;
constexpr int32_t kDrawNormal = 3;
constexpr const char* kPresetPrefix = "cmd_pos_";
constexpr const char* kBorderNone = "cmd_qose_border_none";
constexpr const char* kBorderPrefix = "cmd_qose_border_popup_";
constexpr const char* kBorderCriteria = "border_media_base_criteria";

// The crop views run left, top, right, bottom in both tables, so the side opposite to i is (i + 2)
// % 4: left 0 pairs with right 2, and bottom 3 gives 5 % 4 = 1, top. The code below relies on this
// order.
const char* const kCropTexts[4] = {"crop_text_left", "crop_text_top", "crop_text_right", "crop_text_bottom"};
const char* const kCropSliders[4] = {"crop_slider_left", "crop_slider_top", "crop_slider_right",
	"crop_slider_bottom"};

bool starts(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The index of a view ID in a crop table, or -1. An ID of 0 is refused, so a message without a
// view can't match an entry that is still 0.
int32_t side_of(const int32_t (&ids)[4], int32_t id)
{
	for (int32_t i = 0; i < 4; i++)
		if (ids[i] == id && id != 0)
			return i;
	return -1;
}

// Left and right crop against the width, top and bottom against the height.
int32_t size_of_side(int32_t side, int32_t width, int32_t height) { return side % 2 == 0 ? width : height; }

int32_t message_view(zRecord* message) { return message != nullptr ? message->RecordID() : 0; }

// Builds the same command text that the menu items carry, so that DataToScreen can pick the item
// of the current border by its command. Asset 0 stands for no border.
zString border_command(int32_t assetID)
{
	if (assetID == 0)
		return zString(kBorderNone);
	// The prefix takes 22 characters and a 32-bit number at most 11 with its sign, so 34 bytes
	// with the terminator fit.
	char text[48];
	std::snprintf(text, sizeof text, "%s%ld", kBorderPrefix, long(assetID));
	return zString(text);
}

// One target for several variables of a view: a message changing two of
// them reaches it once. The view's id.
template <class T>
int32_t add_handler(T* glass, typename zObserverRouterFunctor<T>::Method method, const char* view,
	std::initializer_list<uint32_t> variables)
{
	auto* handler = new zObserverRouterFunctor<T>(glass, method);
	int32_t id = 0;
	for (uint32_t variable : variables) {
		// A reference is added for each registration, and the one held since the new is released
		// after the loop, so the views' references alone keep the handler alive.
		handler->AddRef();
		id = glass->AddViewHandler(handler, view, variable);
	}
	handler->Release();
	return id;
}

}  // namespace

qosePositionGlass::qosePositionGlass(ePurse& purse, qosePanelHost* host) : qosePanelGlass(purse, host) {}

qosePositionGlass::~qosePositionGlass()
{
	if (fBorders != nullptr)
		fBorders->Release();
}

// The view IDs and the border menu have to be in place before the closing DataToScreen, which
// writes to the views through those IDs and looks up the border's item in that menu.
void qosePositionGlass::InstallHandlers()
{
	using Router = zObserverRouterFunctor<qosePositionGlass>;
	fTransparency = add_handler(this, &qosePositionGlass::opacity_changed, "position_transparency",
		{kRukValue, kRukTrackBegin, kRukTrackEnd});
	for (int32_t i = 0; i < 4; i++) {
		fCropText[i] = AddViewHandler(new Router(this, &qosePositionGlass::crop_text_changed), kCropTexts[i],
			kRukText);
		fCropSlider[i] = add_handler(this, &qosePositionGlass::crop_slider_changed, kCropSliders[i],
			{kRukValue, kRukTrackBegin});
	}
	fTile = AddViewHandler(new Router(this, &qosePositionGlass::tile_changed), "position_tile", kRukValue);
	fRespectAspect = ViewIDByName("position_respect_aspect");
	fBorderPopup = ViewIDByName("edit_border_popup");
	build_border_menu();
	DataToScreen();
}

// The borders are the assets of the named criteria set (none without it).
// The menu is built once per window; borders added later join the next one.
void qosePositionGlass::build_border_menu()
{
	bAssetManager* assets = AssetManager();
	eMenuRecord items(fBorderMenu);
	items.Item_Add("matte_none", false, kBorderNone, nullptr, 0x7fffffff);
	items.Item_Add("---", false, nullptr, nullptr, 0x7fffffff);
	qoActions* actions = Session() != nullptr ? Session()->Actions() : nullptr;
	zRecord criteria;
	// The list is fetched once and kept until the destructor releases it; the null test keeps a
	// second call from replacing it without a release.
	if (assets != nullptr && fBorders == nullptr && actions != nullptr
		&& actions->CriteriaByName(kBorderCriteria, criteria) == 0)
		fBorders = assets->NewFilledList(criteria);
	for (int32_t i = 0; fBorders != nullptr && i < fBorders->Count(); i++) {
		const int32_t id = fBorders->AssetAt(i);
		zRecord asset;
		// An asset that can't be read is left out of the menu, and the rest still follow.
		if (assets->GetAsset(id, &asset) != 0)
			continue;
		items.Item_Add(asset.AsCString(kKeyName, ""), false, border_command(id).String(), nullptr, 0x7fffffff);
	}
	LockWrite();
	Init_Popup("edit_border_popup", fBorderMenu);
	UnlockWrite();
}

// One handler serves the slider's value and both ends of a drag. The undo mark comes before
// ScreenToData changes the object and the commit after it, so a drag from start to end gives one
// mark and one commit, however many values arrive between.
bool qosePositionGlass::opacity_changed(uint32_t, zRecord*, zRecord* newValues, zRecord*)
{
	const bool begins = newValues != nullptr && newValues->ExistsID(kRukTrackBegin);
	const bool ends = newValues != nullptr && newValues->ExistsID(kRukTrackEnd);
	if (begins)
		MarkUndo();
	ScreenToData();
	if (ends)
		Commit();
	return true;
}

bool qosePositionGlass::tile_changed(uint32_t, zRecord*, zRecord*, zRecord*)
{
	ScreenToData();
	Commit();
	return true;
}

bool qosePositionGlass::crop_text_changed(uint32_t, zRecord* message, zRecord*, zRecord*)
{
	const int32_t side = side_of(fCropText, message_view(message));
	int32_t width = 0;
	int32_t height = 0;
	// A raised fDepth means that the panel itself is writing the crop fields. Going on would read
	// them half updated and commit them.
	if (fDepth != 0)
		return true;
	if (side >= 0 && media_size(&width, &height)) {
		const int32_t size = size_of_side(side, width, height);
		LockWrite();
		const int32_t typed = ScreenToData_TextInt32(fCropText[side], 0);
		// The limit for a typed crop depends on the opposite side as well as on the media's size,
		// since both are cut from the same width or height. For the bottom field, side 3, the
		// opposite is field 1, the top.
		const int32_t opposite = ScreenToData_TextInt32(fCropText[(side + 2) % 4], 0);
		const int32_t kept = ClampTypedCrop(typed, opposite, size);
		// The field is rewritten when the clamp changed the number, so that ScreenToData below
		// reads the permitted value back from the view.
		if (kept != typed)
			DataToScreen_TextInt32(fCropText[side], kept);
		UnlockWrite();
	}
	ScreenToData();
	Commit();
	return true;
}

// The slider does not reach the object directly: its value is turned into a crop number in the
// text field, and ScreenToData then stores the crop from the text fields. A slider changed without
// that step would be set back from its field.
bool qosePositionGlass::crop_slider_changed(uint32_t, zRecord* message, zRecord* newValues, zRecord*)
{
	if (fDepth != 0)
		return true;
	const int32_t side = side_of(fCropSlider, message_view(message));
	int32_t width = 0;
	int32_t height = 0;
	if (side >= 0 && media_size(&width, &height)) {
		// Raised so that crop_text_changed returns at once if writing the field calls it. It is a
		// count, so nested raises undo themselves in order.
		fDepth++;
		const int32_t size = size_of_side(side, width, height);
		LockWrite();
		const float value = ScreenToData_Slider(fCropSlider[side], 0);
		const float opposite = ScreenToData_Slider(fCropSlider[(side + 2) % 4], 0);
		DataToScreen_TextInt32(fCropText[side], CropOfSlider(value, opposite, size));
		UnlockWrite();
		fDepth--;
	}
	// The mark is still in time here, because so far a view has changed and the document has not;
	// ScreenToData makes the first change to the object.
	if (newValues != nullptr && newValues->ExistsID(kRukTrackBegin))
		MarkUndo();
	ScreenToData();
	Commit();
	return true;
}

// Answers true when the selected channel's media has a width and height above zero, and the two
// outputs count only then. It takes the model's write lock itself, so callers in this class call
// it after they have let go of their own lock.
bool qosePositionGlass::media_size(int32_t* width, int32_t* height)
{
	qoEditorModel* model = EditorModel();
	if (model == nullptr)
		return false;
	model->LockWrite();
	bChannelAccessor channel;
	const bool known = GetSelectedChannel(&channel) == 0 && model->ChannelMediaSize(&channel, width, height)
		&& *width > 0 && *height > 0;
	model->UnlockWrite();
	return known;
}

// Both callers hold the views' write lock and have raised fDepth, which keeps the slider handler
// from writing back into the fields.
void qosePositionGlass::sliders_from_fields_locked(int32_t width, int32_t height)
{
	int32_t crop[4];
	// The four crops are read before a slider is written, so the sliders come from one consistent
	// set. A slider's place depends on its own crop and the opposite one, which is why a change to
	// one side refreshes them all.
	for (int32_t i = 0; i < 4; i++)
		crop[i] = ScreenToData_TextInt32(fCropText[i], 0);
	for (int32_t i = 0; i < 4; i++)
		DataToScreen_Slider(fCropSlider[i], SliderOfCrop(crop[i], crop[(i + 2) % 4], size_of_side(i, width, height)));
}

// Enables the scale, aspect and direction views once a layer is selected; without one it leaves
// them as they are.
void qosePositionGlass::show_enabled_locked(bool layerSelected)
{
	if (!layerSelected)
		return;
	for (const char* name : {"position_scale", "position_respect_aspect", "qose_position_dir_flow"})
		DataToScreen_Ghost(ViewIDByName(name), false);
}

// Copies the object's values out under the model's read lock, releases it, and then fills the
// views under their own lock, so the two are not held together. The values set at the top are what
// shows when there is no model, channel or object: full opacity, normal drawing, no border and no
// crop.
void qosePositionGlass::DataToScreen()
{
	qoEditorModel* model = EditorModel();
	float opacity = 1.0f;
	int32_t drawMode = kDrawNormal;
	bool respect = false;
	int32_t border = 0;
	zRect crop(0, 0, 0, 0);
	bool layerSelected = false;
	if (model != nullptr) {
		model->LockRead();
		bLayerAccessor layer;
		layerSelected = GetSelectedLayer(&layer) == 0;
		bChannelAccessor channel;
		roObjectAccessor object;
		if (GetSelectedChannel(&channel) == 0 && channel.GetObjectAccessor(&object) == 0) {
			opacity = object.GetOpacity();
			drawMode = object.GetDrawMode();
			respect = object.GetRespectAspectRatio();
			crop = object.GetCropRect();
			border = channel.BorderAsset();
		}
		model->UnlockRead();
	}
	int32_t width = 0;
	int32_t height = 0;
	// Comes after UnlockRead because media_size takes the same model's lock for writing.
	const bool sized = media_size(&width, &height);
	const int32_t values[4] = {crop.left, crop.top, crop.right, crop.bottom};
	const zString command = border_command(border);
	LockWrite();
	fDepth++;
	for (int32_t i = 0; i < 4; i++)
		DataToScreen_TextInt32(fCropText[i], values[i] < 0 ? 0 : values[i]);
	// With no known media size the sliders can't be worked out from the crops, so they stay where
	// they are.
	if (sized)
		sliders_from_fields_locked(width, height);
	fDepth--;
	DataToScreen_Slider(fTransparency, opacity);
	DataToScreen_PopupByCmd(fBorderPopup, fBorderMenu, command.String());
	DataToScreen_Checkbox(fRespectAspect, respect);
	DataToScreen_Checkbox(fTile, drawMode == kDrawTiled);
	DataToScreen_Title(ViewIDByName("position_trans_text"), PercentLabel(opacity).String());
	show_enabled_locked(layerSelected);
	UnlockWrite();
}

// Works in three steps: read the views under their lock, write the object under the model's lock,
// then place the sliders again from the crop fields. It neither marks undo nor commits; the
// handlers that call it do that around it.
void qosePositionGlass::ScreenToData()
{
	LockWrite();
	const float opacity = ScreenToData_Slider(fTransparency, 1.0f);
	const bool respect = ScreenToData_Checkbox(fRespectAspect, false);
	const bool tiled = ScreenToData_Checkbox(fTile, false);
	DataToScreen_Title(ViewIDByName("position_trans_text"), PercentLabel(opacity).String());
	int32_t crop[4];
	for (int32_t i = 0; i < 4; i++) {
		crop[i] = ScreenToData_TextInt32(fCropText[i], 0);
		crop[i] = crop[i] < 0 ? 0 : crop[i];
	}
	UnlockWrite();

	qoEditorModel* model = EditorModel();
	bool layerSelected = false;
	if (model != nullptr) {
		model->LockWrite();
		bLayerAccessor layer;
		bChannelAccessor channel;
		roObjectAccessor object;
		layerSelected = GetSelectedLayer(&layer) == 0;
		if (layerSelected && GetSelectedChannel(&channel) == 0 && channel.GetObjectAccessor(&object) == 0) {
			object.SetOpacity(opacity);
			object.SetDrawMode(tiled ? kDrawTiled : kDrawNormal);
			object.SetRespectAspectRatio(respect);
			qoseGeometryInputs inputs;
			// The crop is stored only when the geometry is known, since ApplyCrop needs the
			// media's size and the aspect. Opacity, draw mode and the aspect flag don't depend on
			// it and are set regardless.
			if (GeometryInputs(model, scenes(), &layer, &channel, &inputs)) {
				// The rectangle goes in first, because ApplyCrop is not handed it and has to find
				// it in the object.
				object.SetCropRect(zRect(crop[0], crop[1], crop[2], crop[3]));
				object.ApplyCrop(inputs.width, inputs.height, inputs.aspect, &inputs.placement);
			}
		}
		model->UnlockWrite();
	}
	int32_t width = 0;
	int32_t height = 0;
	const bool sized = media_size(&width, &height);
	LockWrite();
	if (sized) {
		fDepth++;
		sliders_from_fields_locked(width, height);
		fDepth--;
	}
	show_enabled_locked(layerSelected);
	UnlockWrite();
	dirty();
}

roSceneCache* qosePositionGlass::scenes()
{
	qoDocument* document = GetDocument();
	return document != nullptr ? document->SceneAssetSource() : nullptr;
}

void qosePositionGlass::dirty()
{
	if (qoDocument* document = GetDocument())
		document->SetDirty(true);
}

// Answers true for the commands that belong to this panel, even when nothing could be changed, and
// false for the rest.
bool qosePositionGlass::HandleCommand(const char* command)
{
	if (command == nullptr)
		return false;
	const std::string_view name(command);
	if (name == kBorderNone) {
		set_border(0);
		return true;
	}
	if (starts(name, kBorderPrefix)) {
		// The digits after the prefix are the asset's ID, as border_command wrote them:
		// "cmd_qose_border_popup_57" gives 57.
		const int32_t id = int32_t(std::strtol(command + std::string_view(kBorderPrefix).size(), nullptr, 10));
		bPrefsSection advanced;
		if (bAppInterface* app = bAppInterface::Current())
			app->PrefsAdvanced(advanced);
		// With multitexturing off in the advanced preferences an alert is shown and the document
		// stays as it was. Taking a border away is handled above this test, so it works with
		// either setting.
		if (!advanced.GetMultitexturing(true)) {
			eDialogOptions options(0, "mattes_disabled_in_prefs", "");
			WindowModalAlert(options);
			return true;
		}
		set_border(id);
		return true;
	}
	if (starts(name, kPresetPrefix) || name == "cmd_reset_position" || name == "cmd_flip_x"
		|| name == "cmd_respect_aspect_ratio" || name == "cmd_scale_to_fit")
		return geometry_command(command);
	return false;
}

// An ID of 0 removes the border. The undo mark is made before the model is locked, and the commit
// follows once it is unlocked.
void qosePositionGlass::set_border(int32_t assetID)
{
	qoEditorModel* model = EditorModel();
	if (model == nullptr)
		return;
	MarkUndo();
	model->LockWrite();
	bChannelAccessor channel;
	if (GetSelectedChannel(&channel) == 0)
		channel.SetBorderAsset(assetID);
	model->UnlockWrite();
	Commit();
	dirty();
}

bool qosePositionGlass::geometry_command(const char* command)
{
	qoEditorModel* model = EditorModel();
	if (model == nullptr)
		return true;
	const std::string_view name(command);
	MarkUndo();
	model->LockWrite();
	bLayerAccessor layer;
	bChannelAccessor channel;
	roObjectAccessor object;
	if (GetSelectedLayer(&layer) == 0 && GetSelectedChannel(&channel) == 0 && channel.GetObjectAccessor(&object) == 0) {
		// The geometry can be unknown while a layer, channel and object exist. Flipping and the
		// aspect switch go on without it; presets, reset and fit are skipped.
		qoseGeometryInputs inputs;
		const bool known = GeometryInputs(model, scenes(), &layer, &channel, &inputs);
		if (name == "cmd_flip_x") {
			const zFloatPoint rotation = object.GetRotation();
			// The half turn is added to the present angle, so a second flip makes a full turn,
			// which looks like the start though the stored angle has grown by two pi.
			object.SetRotation(zFloatPoint(rotation.x, rotation.y + kViewsPi));
		} else if (name == "cmd_respect_aspect_ratio") {
			int32_t width = 0;
			int32_t height = 0;
			object.SetRespectAspectRatio(!object.GetRespectAspectRatio());
			// The new flag is set before the crop is applied again, so that the crop follows it.
			// This branch fetches the size itself and passes no placement, as it also runs when
			// the geometry is unknown.
			if (model->ChannelMediaSize(&channel, &width, &height))
				object.ApplyCrop(width, height, model->AspectRatio(), nullptr);
		} else if (known && starts(name, kPresetPrefix)) {
			// The prefix is 8 characters long, and what follows it are the letters that name the
			// alignment.
			ApplyPreset(&object, AlignmentOfLetters(command + std::string_view(kPresetPrefix).size()), inputs);
		} else if (known && name == "cmd_reset_position") {
			object.SetRotation(zFloatPoint(0, 0));
			object.SetUserScale(zFloatPoint(1, 1));
			object.SetPosition(zFloatPoint(0, 0));
			// Rotation, scale and position go back to neutral first; the crop itself is kept and
			// applied again on top of them.
			object.ApplyCrop(inputs.width, inputs.height, inputs.aspect, &inputs.placement);
		} else if (known && name == "cmd_scale_to_fit") {
			object.FitToFrame(inputs.width, inputs.height, inputs.aspect, &inputs.placement);
			object.ApplyCrop(inputs.width, inputs.height, inputs.aspect, &inputs.placement);
		}
	}
	model->UnlockWrite();
	Commit();
	// These commands change the object behind the views' backs, so the fields, sliders and
	// checkboxes are loaded again. It waits for the unlock because DataToScreen locks the model
	// itself.
	DataToScreen();
	return true;
}
