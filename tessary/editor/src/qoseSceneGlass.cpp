/*
 * Runs a panel with two asset grids, one for scenes and one for the media that feed a scene's
 * numbered channels. Choosing a scene prepares the selected layer's channels and then stores the
 * scene in the layer; choosing media puts the asset into the channel picked by the A, B and C
 * buttons. That channel number, fChosen, counts from 1 and is shared by the commands, the media
 * handlers and DataToScreen. Changes to the layer are made under the model's write lock and
 * committed after it is released. The grids must be created before their criteria are set or their
 * selection is read.
 */
#include "qoseSceneGlass.h"

#include <algorithm>
#include <string_view>

#include "bAssetManager.h"
#include "bCriteriaAccessor.h"
#include "bKeys.h"
#include "bShotAccessors.h"
#include "eDialogOptions.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "qoActions.h"
#include "qoAppInterface.h"
#include "qoAssetGridGlass.h"
#include "qoAssetGridSource.h"
#include "qoDocumentSession.h"
#include "qoEditorModel.h"
#include "qoseMediaControl.h"
#include "zObserverRouter.h"
#include "zRecord.h"

namespace {

constexpr const char* kSceneIconScale = "scene_asset_icon_scale";
// Serves both as the view's name and as the key under which its position is kept in the window
// information.
constexpr const char* kSplitBar = "scene_split_bar";
constexpr const char* kSceneRemoveButton = "qose_scene_media_rm_button";
constexpr const char* kChannelInfo = "qose_channel_info";
constexpr const char* kSceneFilter = "scene";
// Identifies the alert, so that WindowModalAlert_Response can tell its answer from those to other
// questions.
constexpr uint32_t kChannelInfoAlert = 'qsCI';
const char* const kChannelButtons[3] = {"qose_scene_btn_A", "qose_scene_btn_B", "qose_scene_btn_C"};
// Runs in step with kChannelButtons: index i stands for channel i + 1.
const char* const kSelectCommands[3] = {"cmd_qose_scene_select_a", "cmd_qose_scene_select_b",
	"cmd_qose_scene_select_c"};
const qosePanelGrid::Views kMediaViews = {"qose_scene_media_gridflow", "qose_scene_media_searchfield",
	"qose_scene_media_popup", "qose_scene_media_bigger", "qose_scene_media_smaller", "qose_scene_media_helparea"};
// No view carries the two size buttons' names: the scene grid has none.
const qosePanelGrid::Views kSceneViews = {"qose_scene_gridflow", "qose_scene_searchfield", "qose_scene_popup",
	"NO-qose_scene_media_bigger", "NO-qose_scene_media_smaller", "qose_scene_helparea"};

}  // namespace

qoseSceneGlass::qoseSceneGlass(ePurse& purse, qosePanelHost* host) : qosePanelGlass(purse, host) {}

qoseSceneGlass::~qoseSceneGlass() = default;

// Channels A to C are all the editor has: a larger count from an asset or
// a document would otherwise make that many channels.
int32_t qoseSceneGlass::EditorInputCount(int32_t inputs) { return std::clamp(inputs, 0, kMaxInputs); }

void qoseSceneGlass::GetWindowInformation(zRecord& info)
{
	if (fMedia.Source() != nullptr)
		info.SetFloat(kSceneIconScale, fMedia.Source()->GetIconScale());
	LockRead();
	eView* bar = ViewByID(fSplitBar);
	const bool known = bar != nullptr;
	const float value = known ? bar->AsFloat(kRukValue, 0) : 0;
	UnlockRead();
	// The bar's position is written only when the view exists, so a window without the bar doesn't
	// record a 0 that would later be restored as a real position.
	if (known)
		info.SetFloat(kSplitBar, value);
}

// Information saved without one of these keys leaves that setting as it is.
void qoseSceneGlass::SetWindowInformation(const zRecord& info)
{
	if (fMedia.Source() != nullptr && info.ExistsName(kSceneIconScale))
		fMedia.Source()->SetIconScale(info.AsFloat(kSceneIconScale, qoAssetGridSource::kDefaultIconScale));
	if (!info.ExistsName(kSplitBar))
		return;
	LockWrite();
	if (eView* bar = ViewByID(fSplitBar))
		bar->SetFloat(kRukValue, info.AsFloat(kSplitBar, 0), kNotifyAlways);
	UnlockWrite();
}

void qoseSceneGlass::InstallHandlers()
{
	using Router = zObserverRouterFunctor<qoseSceneGlass>;
	AddViewHandler(new Router(this, &qoseSceneGlass::media_selected), kMediaViews.grid, kRukSelectionChanged);
	AddViewHandler(new Router(this, &qoseSceneGlass::scene_selected), kSceneViews.grid, kRukSelectionChanged);
	AddViewHandler(new Router(this, &qoseSceneGlass::media_filter_chosen), kMediaViews.popup, kRukSelected);
	fMedia.Create(*this, kMediaViews);
	fScenes.Create(*this, kSceneViews);
	fSplitBar = ViewIDByName(kSplitBar);
	// Both calls need the grids made by the two Create calls above: the criteria go to the scene
	// grid's glass, and the button's state depends on the media grid's selection.
	set_scene_criteria();
	update_remove_button();
}

// With the "scene" media filter in the resources, the scene grid offers
// it over scene assets only; without it the grid keeps no criteria.
void qoseSceneGlass::set_scene_criteria()
{
	qoActions* actions = Session() != nullptr ? Session()->Actions() : nullptr;
	zRecord filter;
	if (fScenes.Glass() == nullptr || actions == nullptr || actions->FilterByName(kSceneFilter, filter) != 0)
		return;
	zRecord base;
	// The base criteria hold the restriction to scenes apart from the preset filter, so the filter
	// is offered on top of it.
	bCriterionAccessor(&base).SetMediaType(kMediaScene);
	zRecord criteria;
	bCriteriaAccessor set(&criteria);
	set.SetPresetData(filter);
	set.SetBaseCriteria(base);
	fScenes.Glass()->SetCriteria(criteria);
}

bool qoseSceneGlass::HandleCommand(const char* command)
{
	if (command == nullptr)
		return false;
	const std::string_view name(command);
	if (name == "qose_scene_media_remove") {
		remove_selected();
		return true;
	}
	for (int32_t i = 0; i < 3; i++) {
		if (name == kSelectCommands[i]) {
			// The command's index counts from 0 and channels from 1, so "cmd_qose_scene_select_b",
			// index 1, picks channel 2. DataToScreen then lights its button and selects its source
			// in the media grid.
			fChosen = i + 1;
			DataToScreen();
			return true;
		}
	}
	return false;
}

void qoseSceneGlass::Prefs_Changed(zRecord& prefs)
{
	fMedia.ApplyPrefs(prefs);
	fScenes.ApplyPrefs(prefs);
}

bool qoseSceneGlass::scene_selected(uint32_t, zRecord*, zRecord*, zRecord*)
{
	SceneChosen();
	return true;
}

// The undo mark comes before the model is locked, and the tabs and the commit follow after it is
// unlocked. With no scene chosen the layer is not touched.
void qoseSceneGlass::SceneChosen()
{
	const int32_t sceneID = fScenes.SelectedAsset();
	qoEditorModel* model = EditorModel();
	if (sceneID != 0 && model != nullptr) {
		MarkUndo();
		model->LockWrite();
		bLayerAccessor layer;
		if (GetSelectedLayer(&layer) == 0)
			prepare_channels_locked(&layer, sceneID);
		model->UnlockWrite();
	}
	RefreshLayerTabs();
	Commit();
}

// Channels 1..n are shown, an empty one with the sample picture of its
// input; the channels above n are hidden and keep their sources.
void qoseSceneGlass::prepare_channels_locked(bLayerAccessor* layer, int32_t sceneID)
{
	bAssetManager* assets = AssetManager();
	zRecord scene;
	// A scene that can't be read leaves the layer's channels and its scene as they were.
	if (assets == nullptr || assets->GetAsset(sceneID, &scene) != 0)
		return;
	const int32_t inputs = EditorInputCount(scene.AsInt32(kKeyInputCount, 0));
	for (int32_t j = 0; j < inputs; j++) {
		bChannelAccessor channel;
		// The true asks for the channel to be made if it is missing. For a scene with two inputs,
		// j runs over 0 and 1 and gives channels 1 and 2; the loop further down starts hiding at
		// 3.
		if (layer->find_channel(&channel, j + 1, true) != 0)
			continue;
		// A channel that already has a source keeps it, so changing scenes doesn't replace media
		// the user has placed.
		if (channel.SourceAsset() <= 0) {
			const int32_t sample = assets->SamplePicture(j);
			if (sample > 0)
				SetChannelSource(sample, &channel);
		}
		channel.SetInvisible(false);
	}
	bChannelAccessor above;
	// The false means that no channel is made here, so the loop ends at the first number the layer
	// doesn't have.
	for (int32_t k = inputs + 1; layer->find_channel(&above, k, false) == 0; k++)
		above.SetInvisible(true);
	layer->SetSceneID(sceneID);
}

// The undo mark is made before apply_media changes the channel, and the commit depends on its
// result. An empty selection changes nothing but the remove button.
bool qoseSceneGlass::media_selected(uint32_t, zRecord*, zRecord*, zRecord*)
{
	if (fMedia.SelectedAsset() != 0) {
		MarkUndo();
		if (apply_media(fChosen) == 0)
			Commit();
	}
	update_remove_button();
	return true;
}

// Puts the media grid's present selection into the numbered channel, making the channel if needed.
// A result of 0 says that there was a model and a selected asset, not that the channel could be
// reached.
int32_t qoseSceneGlass::apply_media(int32_t channelNumber)
{
	const int32_t assetID = fMedia.SelectedAsset();
	qoEditorModel* model = EditorModel();
	if (model == nullptr)
		return -1;
	model->LockWrite();
	bLayerAccessor layer;
	bChannelAccessor channel;
	if (GetSelectedLayer(&layer) == 0 && layer.find_channel(&channel, channelNumber, true) == 0) {
		// The playheads are reset while the channel still has its old source, before the new one
		// goes in.
		qoseMediaControl(model, nullptr, qoseMediaControl::kVideoAndAudio).ResetPlayheads(&channel);
		SetChannelSource(assetID, &channel);
	}
	model->UnlockWrite();
	return assetID != 0 ? 0 : -1;
}

void qoseSceneGlass::update_remove_button()
{
	const bool selected = fMedia.SelectedAsset() != 0;
	LockWrite();
	DataToScreen_Ghost(ViewIDByName(kSceneRemoveButton), !selected);
	UnlockWrite();
}

void qoseSceneGlass::remove_selected()
{
	const int32_t selected = fMedia.SelectedAsset();
	if (selected == 0)
		return;
	RemoveAsset(selected);
	// The selection is read again inside apply_media, after the removal, so the channel gets
	// whatever the grid has selected by then, or 0 if nothing is.
	apply_media(fChosen);
	Commit();
	update_remove_button();
}

bool qoseSceneGlass::media_filter_chosen(uint32_t, zRecord*, zRecord* newValues, zRecord*)
{
	if (fMedia.Glass() == nullptr || newValues == nullptr)
		return false;
	zRecord criteria;
	fMedia.Glass()->GetCriteria(&criteria);
	const zRecord* presets = bCriteriaAccessor(&criteria).PresetData();
	const int32_t index = newValues->AsInt32(kRukSelected, -1);
	// The index comes from the pop-up and is checked against the presets before use; a missing
	// value reads as -1 and stops here.
	if (presets == nullptr || index < 0 || index >= presets->ChildCount())
		return false;
	const char* name = presets->Child(uint32_t(index))->AsCString(kKeyName, "");
	qoDocumentSession* session = Session();
	qoAppInterface* app = session != nullptr ? session->AppInterface() : nullptr;
	// The notice on the channel filter appears until its checkbox has been ticked once. Without an
	// application object the tick can't be looked up, so the notice is shown.
	if (std::string_view(name) == "filter_channel" && (app == nullptr || !app->GetDialogCheckbox(kChannelInfo))) {
		eDialogOptions options(kChannelInfoAlert, "qose_channel_info1", "qose_channel_info2");
		options.showAgainTitle = "dialog_do_not_tell_again";
		WindowModalAlert(options);
	}
	// The grid's own handler applies the filter.
	return false;
}

void qoseSceneGlass::WindowModalAlert_Response(int32_t question, int32_t, bool checked)
{
	qoDocumentSession* session = Session();
	// Stores the tick under the same name that media_filter_chosen reads, which ends the notice.
	if (question == int32_t(kChannelInfoAlert) && checked && session != nullptr && session->AppInterface() != nullptr)
		session->AppInterface()->SetDialogCheckbox(kChannelInfo, true);
}

// The layer's scene and the chosen channel's source are copied out under the model's lock, and the
// views and grids are set after it is released.
void qoseSceneGlass::DataToScreen()
{
	int32_t sceneID = 0;
	int32_t source = 0;
	if (qoEditorModel* model = EditorModel()) {
		model->LockWrite();
		bLayerAccessor layer;
		if (GetSelectedLayer(&layer) == 0) {
			sceneID = layer.GetSceneID();
			bChannelAccessor channel;
			// Asks for the channel without making it, so showing the panel adds none to the layer;
			// a missing channel leaves the source at 0.
			if (fChosen >= 1 && fChosen <= kMaxInputs && layer.find_channel(&channel, fChosen, false) == 0)
				source = channel.SourceAsset();
		}
		model->UnlockWrite();
	}
	// The tab's criteria go into the grid before the selection does, since they decide which
	// assets it lists.
	fMedia.CriteriaFromTab(LayerCriteria());
	LockWrite();
	for (int32_t i = 0; i < 3; i++)
		if (eView* button = ViewFindByName(kChannelButtons[i]))
			button->SetInt32(kRukValue, i + 1 == fChosen ? 1 : 0, kNotifyNever);
	UnlockWrite();
	if (sceneID != 0)
		fScenes.Select(sceneID);
	fMedia.Select(source);
}

// The grid's criteria are the one thing taken from the screen here; scenes and sources are stored
// by their handlers as they are chosen.
void qoseSceneGlass::ScreenToData() { fMedia.CriteriaToTab(LayerCriteria()); }
