// The shot editor's layer tabs: the tab table, selecting a tab, the
// layers' check boxes and their ghosting, and the panel items each tab
// shows.
#include "qoseWindowGlass.h"

#include "bAssetManager.h"
#include "bCriteriaAccessor.h"
#include "bKeys.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "ewGridInterfaces.h"
#include "qoActions.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoEditorModel.h"
#include "qosePanelGlass.h"
#include "roFieldIDs.h"
#include "zRecord.h"

namespace {

constexpr const char* kLayersView = "qose_layers";
// Stored on each tab's view by init_layer_tab_view and read back on a click, it leads from a view
// to its entry in fTabs. Children without it read as -1 and are not tabs.
constexpr const char* kSourceIndex = "source_index";
constexpr const char* kLayerType = "layer_type";
constexpr zVarID kVarChannel = 'rchi';

// The eight tabs; the media filter and base criteria name the tab's
// criteria set.
struct TabRow {
	const char* view;
	int32_t kind;
	// 0 stands for a whole layer; 1 to 3 name a channel of the overlay layer.
	int32_t channel;
	const char* filter;
	const char* criteria;
	// The panels the tab offers, one bit each, tested against the bits in kItemBits.
	uint32_t mask;
	// Selected right after the mask is applied, so it should be a panel the mask allows.
	uint32_t defaultPanel;
};
// Row order is relied on elsewhere: by the command list, InitialTabOfOption, the saved tab index
// and init_layer_tab_view, which takes rows 0 to 4 for layers and the rest for channels.
const TabRow kTabRows[qoseWindowGlass::kTabCount] = {
	{"qose_layer_scene", kLayerOverlay, 0, "media", "qose_normal_base_criteria", 136, qosePanel::kScene},
	{"qose_layer_text", kLayerText, 0, "veil_popup", "qose_veil_base_criteria", 163, qosePanel::kText},
	{"qose_layer_foreground", kLayerUnderlay, 0, "media_foreground", "qose_foreground_base_criteria", 182,
		qosePanel::kMedia},
	{"qose_layer_background", kLayerNormal, 0, "media_background", "qose_background_base_criteria", 182,
		qosePanel::kMedia},
	{"qose_layer_audio", kLayerAudio, 0, "media_audio", "qose_audio_base_criteria", 20, qosePanel::kMedia},
	{"qose_layer_channel_a", kLayerOverlay, 1, "media", "qose_channel_base_criteria", 310, qosePanel::kMedia},
	{"qose_layer_channel_b", kLayerOverlay, 2, "media", "qose_channel_base_criteria", 310, qosePanel::kMedia},
	{"qose_layer_channel_c", kLayerOverlay, 3, "media", "qose_channel_base_criteria", 310, qosePanel::kMedia},
};

// Indexed by the item number of the tab view. BitOfItem and ItemOfBit both read this table, so the
// two directions cannot disagree.
const uint32_t kItemBits[qosePanel::kItemCount] = {qosePanel::kText, qosePanel::kScene, qosePanel::kMedia,
	qosePanel::kPosition, qosePanel::kPlayback, qosePanel::kMotion, qosePanel::kNone, qosePanel::kFilters,
	qosePanel::kChromaKey};

}  // namespace

uint32_t qosePanel::BitOfItem(int32_t item)
{
	return item >= 0 && item < kItemCount ? kItemBits[item] : kMedia;
}

int32_t qosePanel::ItemOfBit(uint32_t bit)
{
	for (int32_t item = 0; item < kItemCount; item++)
		if (kItemBits[item] == bit)
			return item;
	// Item 2 is the media panel, the same fallback BitOfItem uses for an item out of range.
	// Callers that must tell an unknown bit from media have to convert back, as Panel() does.
	return 2;
}

void qoseLayerTab::Set(int32_t kind, int32_t channel, const char* viewName, const zRecord* criteria, uint32_t mask,
	uint32_t defaultPanel)
{
	fKind = kind;
	fChannel = channel;
	fViewName = viewName != nullptr ? viewName : "";
	// The tab keeps its own copy, because build_layer_tabs passes a local record that is gone
	// after each turn of its loop. A null pointer leaves the tab without criteria.
	fCriteria.reset(criteria != nullptr ? new zRecord(*criteria) : nullptr);
	fMask = mask;
	fDefaultPanel = defaultPanel;
}

// A tab's criteria set: the named media filter as its preset data and the
// named criteria as its base; either is left out when the resources lack
// it (or the session has no actions to look them up).
zRecord qoseWindowGlass::layer_criteria(const char* filterName, const char* criteriaName)
{
	zRecord criteria("criteria_set");
	qoActions* actions = fSession != nullptr ? fSession->Actions() : nullptr;
	if (actions == nullptr)
		return criteria;
	bCriteriaAccessor set(&criteria);
	zRecord found;
	if (actions->FilterByName(filterName, found) == 0)
		set.SetPresetData(found);
	if (actions->CriteriaByName(criteriaName, found) == 0)
		set.SetBaseCriteria(found);
	return criteria;
}

void qoseWindowGlass::build_layer_tabs()
{
	for (int32_t i = 0; i < kTabCount; i++) {
		const TabRow& row = kTabRows[i];
		const zRecord criteria = layer_criteria(row.filter, row.criteria);
		fTabs[size_t(i)].Set(row.kind, row.channel, row.view, &criteria, row.mask, row.defaultPanel);
	}
}

// The results are row numbers of kTabRows; an unknown option opens on row 0.
int32_t qoseWindowGlass::InitialTabOfOption(uint32_t option)
{
	switch (option) {
	case 'text':
		return 1;
	case 'over':
		return 2;
	case 'undr':
		return 3;
	case 'audi':
		return 4;
	default:
		return 0;
	}
}

// The shot opens on the option's layer when it shows something there;
// else on the first layer that shows something (a shot of nothing but a
// title opens on its text), the first visible one, or the option's.
int32_t qoseWindowGlass::initial_layer_tab()
{
	const int32_t fromOption = InitialTabOfOption(fOpeningLayer);
	if (layer_shows_something(fTabs[size_t(fromOption)].Kind()))
		return fromOption;
	// Channel tabs are left out because they share the overlay layer's kind and would only repeat
	// the test of row 0. For a shot with just a title and no option, row 0 shows nothing, row 1
	// does, and the window opens on tab 1.
	for (int32_t i = 0; i < kTabCount; i++)
		if (fTabs[size_t(i)].Channel() == 0 && layer_shows_something(fTabs[size_t(i)].Kind()))
			return i;
	if (is_layer_visible(fTabs[size_t(fromOption)].Kind()))
		return fromOption;
	for (int32_t i = 0; i < kTabCount; i++)
		if (is_layer_visible(fTabs[size_t(i)].Kind()))
			return i;
	return fromOption;
}

bool qoseWindowGlass::layer_shows_something(int32_t kind)
{
	// A layer counts when it is visible and at least one of its channels has a source and is not
	// hidden. The loop ends at the first index ChannelAt refuses.
	bLayerAccessor layer;
	if (!is_layer_visible(kind) || fShot.find_layer(&layer, kind, false) != 0)
		return false;
	bChannelAccessor channel;
	for (int32_t n = 0; layer.ChannelAt(&channel, n) == 0; n++)
		if (channel.SourceAsset() != 0 && !channel.IsInvisible())
			return true;
	return false;
}

bool qoseWindowGlass::is_layer_visible(int32_t kind)
{
	// The lookup does not create the layer, so asking has no effect on the shot; a missing layer
	// or an unbound shot counts as hidden.
	bLayerAccessor layer;
	return fShot.GetRecordID() != 0 && fShot.find_layer(&layer, kind, false) == 0 && !layer.IsInvisible();
}

bool qoseWindowGlass::is_channel_visible(bLayerAccessor* mainLayer, int32_t channel)
{
	bChannelAccessor found;
	return mainLayer->find_channel(&found, channel, false) == 0 && !found.IsInvisible();
}

// A channel tab is usable while the main layer is visible and its scene
// has an input for the channel.
bool qoseWindowGlass::is_channel_ghosted(int32_t channel)
{
	bLayerAccessor main;
	if (fShot.GetRecordID() == 0 || fShot.find_layer(&main, kLayerOverlay, false) != 0 || main.IsInvisible())
		return true;
	const int32_t scene = main.GetSceneID();
	zRecord asset;
	if (scene <= 0 || AssetManager() == nullptr || AssetManager()->GetAsset(scene, &asset) != 0)
		return true;
	// The scene's input count is compared with the channel number: with 2 inputs, channels 1 and 2
	// are usable and 3 is ghosted. A scene asset without a count reads as 0 and ghosts all three.
	return asset.AsInt32(kKeyInputCount, 0) < channel;
}

void qoseWindowGlass::init_layer_tab_view(int32_t index, bool selected)
{
	eView* view = ViewFindByName(fTabs[size_t(index)].ViewName());
	if (view == nullptr)
		return;
	// These are initial values, written without notices so that setting up the window does not
	// look like a change to observers.
	view->SetInt32(kRukSelected, selected ? 1 : 0, kNotifyNever);
	view->SetInt32(kSourceIndex, index, kNotifyNever);
	if (index <= 4)
		view->SetInt32(kLayerType, fTabs[size_t(index)].Kind(), kNotifyNever);
	else
		view->SetInt32(kVarChannel, fTabs[size_t(index)].Channel(), kNotifyNever);
}

void qoseWindowGlass::ApplyPanelMask(uint32_t mask)
{
	if (!fTabXI)
		return;
	for (int32_t item = 0; item < qosePanel::kItemCount; item++) {
		const bool enabled = (mask & qosePanel::BitOfItem(item)) != 0;
		// Items already in the wanted state are left alone, so switching between tabs with the
		// same mask touches nothing.
		if (fTabXI->IsItemEnabled(item) != enabled)
			fTabXI->EnableItem(item, enabled);
	}
}

void qoseWindowGlass::SelectLayerTab(int32_t index)
{
	if (index < 0 || index >= kTabCount)
		return;
	// Changes the selected tab, creates its layer if needed and chooses the panel to show. A panel
	// the user picked is carried over to the new tab when it is offered there; the previous tab's
	// default panel gives way to the new tab's. The caller holds the GUI write lock.
	const uint32_t previousDefault = fSelectedTab >= 0 ? fTabs[size_t(fSelectedTab)].DefaultPanel() : qosePanel::kMedia;
	fSelectedTab = index;
	const qoseLayerTab& tab = fTabs[size_t(index)];
	// Channel tabs store kind 0 beside their channel number; FindSelectedLayer turns that pair
	// back into the overlay layer.
	fLayerKind = tab.Channel() != 0 ? 0 : tab.Kind();
	fChannel = tab.Channel();
	// Asked before ensure_layer, which may create the layer: a layer that was absent or hidden
	// until now opens on its default panel.
	const bool wasVisible = is_layer_visible(tab.Kind());
	ensure_layer(tab.Kind());
	if (fTabXI) {
		// Read before the mask is applied, so the test below judges the panel shown under the
		// previous tab.
		const uint32_t shown = qosePanel::BitOfItem(fTabXI->SelectedItem());
		ApplyPanelMask(tab.Mask());
		// A panel the tab does not offer is never left shown: its views
		// would edit the tab's layer with another layer's panel.
		if (shown == previousDefault || !wasVisible || (tab.Mask() & shown) == 0)
			fTabXI->SelectItem(qosePanel::ItemOfBit(tab.DefaultPanel()));
	}
	eView* layers = ViewFindByName(kLayersView);
	if (layers == nullptr)
		return;
	for (int32_t i = 0; i < layers->ChildViewCount(); i++) {
		eView* child = layers->ChildView(i);
		const int32_t source = child->AsInt32(kSourceIndex, -1);
		if (source < 0)
			continue;
		const int32_t selected = source == index ? 1 : 0;
		if (child->AsInt32(kRukSelected, -1) != selected)
			child->SetInt32(kRukSelected, selected, kNotifyNever);
	}
}

// The layer (and its channel A) exists afterwards; a layer without a
// scene plays the document's one-quad scene.
void qoseWindowGlass::ensure_layer(int32_t kind)
{
	if (fShot.GetRecordID() == 0 || fEditorModel == nullptr)
		return;
	const int32_t oneQuad = GetDocument() != nullptr ? GetDocument()->OneQuadAssetId() : 0;
	// One write lock covers finding, creating and completing the layer, so other threads do not
	// see it without its scene. An existing scene is kept, and a document without a one-quad scene
	// leaves the ID at 0.
	fEditorModel->LockWrite();
	bLayerAccessor layer;
	if (fShot.find_layer(&layer, kind, true) == 0) {
		bChannelAccessor channel;
		layer.FindChannelA(&channel, true);
		if (layer.GetSceneID() == 0 && oneQuad != 0)
			layer.SetSceneID(oneQuad);
	}
	fEditorModel->UnlockWrite();
}

// Each tab's check box shows or hides its layer or channel; one turned
// off is hidden, never deleted. The caller holds the GUI write lock.
void qoseWindowGlass::screen_to_layers_locked()
{
	if (fShot.GetRecordID() == 0)
		return;
	for (int32_t i = 0; i < kTabCount; i++) {
		const qoseLayerTab& tab = fTabs[size_t(i)];
		eView* view = ViewFindByName(tab.ViewName());
		if (view == nullptr)
			continue;
		const bool on = view->AsBool(kRukValue, false);
		bLayerAccessor layer;
		if (tab.Channel() == 0) {
			// The box's state doubles as the create flag: switching on creates a missing layer,
			// while an unchecked box for a missing layer finds nothing and leaves the shot as it
			// was.
			if (fShot.find_layer(&layer, tab.Kind(), on) == 0)
				layer.SetInvisible(!on);
			continue;
		}
		bChannelAccessor channel;
		// The main layer itself is not created for a channel. Its own row comes first in the
		// table, so if its box is on it already exists when the channel rows are reached.
		if (fShot.find_layer(&layer, kLayerOverlay, false) == 0
			&& layer.find_channel(&channel, tab.Channel(), on) == 0)
			channel.SetInvisible(!on);
	}
}

void qoseWindowGlass::refresh_layer_tabs_locked()
{
	bLayerAccessor main;
	// The main layer is looked up once for the three channel rows; without it their boxes are
	// cleared.
	const bool hasMain = fShot.GetRecordID() != 0 && fShot.find_layer(&main, kLayerOverlay, false) == 0;
	for (int32_t i = 0; i < kTabCount; i++) {
		const qoseLayerTab& tab = fTabs[size_t(i)];
		eView* view = ViewFindByName(tab.ViewName());
		if (view == nullptr)
			continue;
		const bool on = tab.Channel() == 0 ? is_layer_visible(tab.Kind())
										   : hasMain && is_channel_visible(&main, tab.Channel());
		view->SetBool(kRukValue, on, kNotifyNever);
		view->SetGhosted(tab.Channel() != 0 && is_channel_ghosted(tab.Channel()));
	}
}

void qoseWindowGlass::RefreshLayerTabs()
{
	LockWrite();
	refresh_layer_tabs_locked();
	UnlockWrite();
}

bool qoseWindowGlass::layer_tab_clicked(uint32_t, zRecord* message, zRecord*, zRecord*)
{
	LockWrite();
	// Must run before the selection changes: the panels write into the layer of the selected tab,
	// so edits still in the views have to be stored while the old tab is current.
	ScreenToData();
	eView* clicked = message != nullptr ? ViewByID(message->RecordID()) : nullptr;
	if (eView* layers = ViewFindByName(kLayersView)) {
		for (int32_t i = 0; i < layers->ChildViewCount(); i++) {
			eView* child = layers->ChildView(i);
			const int32_t selected = child == clicked ? 1 : 0;
			if (child->AsInt32(kRukSelected, -1) != selected)
				child->SetInt32(kRukSelected, selected, kNotifyNever);
		}
	}
	const int32_t index = clicked != nullptr ? clicked->AsInt32(kSourceIndex, -1) : -1;
	// A click on a view without a source index changes the highlight above but keeps the current
	// tab.
	if (index >= 0)
		SelectLayerTab(index);
	DataToScreen();
	UnlockWrite();
	return true;
}

uint32_t qoseWindowGlass::CurrentPanelBit()
{
	// Without a tab view the media panel counts as current, in line with the fallbacks of the item
	// table.
	return fTabXI ? qosePanel::BitOfItem(fTabXI->SelectedItem()) : qosePanel::kMedia;
}

int32_t qoseWindowGlass::FindSelectedLayer(bLayerAccessor* layer)
{
	if (fShot.GetRecordID() == 0)
		return -1;
	// Restores the overlay kind for a channel tab, e.g. kind 0 with channel 2. The layer is not
	// created, so callers must handle a nonzero result.
	const int32_t kind = fLayerKind == 0 && fChannel != 0 ? kLayerOverlay : fLayerKind;
	return fShot.find_layer(layer, kind, false);
}

zRecord* qoseWindowGlass::LayerCriteria()
{
	// The pointer refers to the record the tab owns, not a copy, so changes made through it stay
	// with the tab. It is null until a tab has been selected.
	return fSelectedTab >= 0 ? fTabs[size_t(fSelectedTab)].Criteria() : nullptr;
}

qosePanelGlass* qoseWindowGlass::Panel(uint32_t bit) const
{
	const int32_t item = qosePanel::ItemOfBit(bit);
	// The round trip filters out unknown bits: ItemOfBit would turn one into item 2, whose bit
	// differs, so the caller gets null instead of the media panel.
	return qosePanel::BitOfItem(item) == bit ? fPanels[size_t(item)] : nullptr;
}
