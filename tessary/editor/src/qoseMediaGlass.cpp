/*
 * Lets the user pick an asset from a grid as the source of the selected channel, or remove the
 * asset. A new selection marks undo, then goes through apply_selection to the channel and is
 * committed. DataToScreen works the other way and selects the channel's present source in the
 * grid. The search criteria are kept with the layer tab, loaded by DataToScreen and saved by
 * ScreenToData.
 */
#include "qoseMediaGlass.h"

#include <string_view>

#include "bShotAccessors.h"
#include "eRukVocabulary.h"
#include "qoAssetGridSource.h"
#include "qoDocument.h"
#include "qoEditorModel.h"
#include "qoseMediaControl.h"
#include "zObserverRouter.h"
#include "zRecord.h"

namespace {

constexpr const char* kIconScale = "media_asset_icon_scale";
constexpr const char* kMediaRemoveButton = "qose_media_rm_button";
const qosePanelGrid::Views kViews = {"qose_media_gridflow", "qose_media_searchfield", "qose_media_popup",
	"qose_media_bigger", "qose_media_smaller", "qose_media_helparea"};

}  // namespace

qoseMediaGlass::qoseMediaGlass(ePurse& purse, qosePanelHost* host) : qosePanelGlass(purse, host) {}

qoseMediaGlass::~qoseMediaGlass() = default;

void qoseMediaGlass::GetWindowInformation(zRecord& info)
{
	// The source exists only once InstallHandlers has created the grid, so an earlier call leaves
	// the scale out.
	if (fGrid.Source() != nullptr)
		info.SetFloat(kIconScale, fGrid.Source()->GetIconScale());
}

void qoseMediaGlass::SetWindowInformation(const zRecord& info)
{
	if (fGrid.Source() != nullptr && info.ExistsName(kIconScale))
		fGrid.Source()->SetIconScale(info.AsFloat(kIconScale, qoAssetGridSource::kDefaultIconScale));
}

void qoseMediaGlass::InstallHandlers()
{
	AddViewHandler(new zObserverRouterFunctor<qoseMediaGlass>(this, &qoseMediaGlass::selection_changed),
		kViews.grid, kRukSelectionChanged);
	fGrid.Create(*this, kViews);
	update_remove_button();
}

bool qoseMediaGlass::HandleCommand(const char* command)
{
	if (command == nullptr || std::string_view(command) != "qose_media_media_remove")
		return false;
	remove_selected();
	return true;
}

void qoseMediaGlass::Prefs_Changed(zRecord& prefs) { fGrid.ApplyPrefs(prefs); }

bool qoseMediaGlass::selection_changed(uint32_t, zRecord*, zRecord*, zRecord*)
{
	MarkUndo();
	apply_selection();
	Commit();
	update_remove_button();
	return true;
}

int32_t qoseMediaGlass::apply_selection()
{
	ScreenToData();
	qoEditorModel* model = EditorModel();
	if (model == nullptr)
		return -1;
	model->LockWrite();
	bChannelAccessor channel;
	int32_t result = GetSelectedChannel(&channel);
	if (result == 0) {
		// Playheads go back to 0 before the source changes, both under one write lock. No clock is
		// passed, since ResetPlayheads does not need one.
		qoseMediaControl(model, nullptr, qoseMediaControl::kVideoAndAudio).ResetPlayheads(&channel);
		SetChannelSource(fGrid.SelectedAsset(), &channel);
	}
	model->UnlockWrite();
	if (result != 0)
		return -1;
	RefreshEditor();
	return 0;
}

void qoseMediaGlass::update_remove_button()
{
	const bool selected = fGrid.SelectedAsset() != 0;
	LockWrite();
	DataToScreen_Ghost(ViewIDByName(kMediaRemoveButton), !selected);
	UnlockWrite();
}

void qoseMediaGlass::remove_selected()
{
	// The ID is read once, before the removal can change what the grid has selected.
	// apply_selection then gives the channel whatever is selected afterwards, with 0 for nothing.
	const int32_t selected = fGrid.SelectedAsset();
	if (selected == 0)
		return;
	RemoveAsset(selected);
	apply_selection();
	Commit();
	update_remove_button();
}

void qoseMediaGlass::DataToScreen()
{
	int32_t source = 0;
	if (qoEditorModel* model = EditorModel()) {
		model->LockRead();
		bChannelAccessor channel;
		if (GetSelectedChannel(&channel) == 0)
			source = channel.SourceAsset();
		model->UnlockRead();
	}
	// The criteria go in before the selection, so the asset is selected under the tab's own
	// criteria. Without a channel the source stays 0.
	fGrid.CriteriaFromTab(LayerCriteria());
	fGrid.Select(source);
}

void qoseMediaGlass::ScreenToData() { fGrid.CriteriaToTab(LayerCriteria()); }
