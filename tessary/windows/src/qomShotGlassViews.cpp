// The shots panel's views that follow the theater, the auto-live choice
// and the preferences: the layer visibility views, the auto-live tips and
// notice, the layer panel and the grid's icon flags.
#include <cstring>

#include "bAssetManager.h"
#include "bGuiHooks.h"
#include "bKeys.h"
#include "bPrefs.h"
#include "bShotModel.h"
#include "eDialogOptions.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "qoActions.h"
#include "qoAppInterface.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoPrefs.h"
#include "qomShotGlass.h"
#include "qomShotGridSource.h"
#include "roEventAccessor.h"
#include "clTovar.h"
#include "ewGridInterfaces.h"

namespace {

// Also the view name in kAutoLiveTips below, so the checkbox and its tip are found under one
// spelling.
constexpr char kViewsAutoLive[] = "qom_autolive";
constexpr char kStaticAutoLive[] = "qom_static_autolive";
constexpr char kLayerPanel[] = "qom_layer_panel";
constexpr char kLayerSplitterBar[] = "qom_layer_splitter_bar";
// These two codes come back as the question in WindowModalAlert_Response, which maps each to the
// checkbox name it stores.
constexpr uint32_t kAlertAutoLive = 'aliv';
constexpr uint32_t kAlertBlankShot = 'blnk';
constexpr char kAutoLiveInfo[] = "autolive_info";
constexpr char kBlankShotInfo[] = "blankshot_info";

// The views that show whether a layer is visible in a program.
struct VisibilityView {
	const char* name;
	int32_t program;
	uint32_t code;
};

// A layer of the preview program has two views, one under qom_preview_layer_ and one under
// qom_layer_, so a search by code and program has to go through the whole table and not stop at
// the first match.
constexpr VisibilityView kVisibilityViews[] = {
	{"qom_preview_layer_text", qoActions::kPlacePreview, 'text'},
	{"qom_preview_layer_over", qoActions::kPlacePreview, 'over'},
	{"qom_preview_layer_normal", qoActions::kPlacePreview, 'norm'},
	{"qom_preview_layer_under", qoActions::kPlacePreview, 'undr'},
	{"qom_preview_layer_audio", qoActions::kPlacePreview, 'audi'},
	{"qom_layer_text", qoActions::kPlacePreview, 'text'},
	{"qom_layer_over", qoActions::kPlacePreview, 'over'},
	{"qom_layer_normal", qoActions::kPlacePreview, 'norm'},
	{"qom_layer_under", qoActions::kPlacePreview, 'undr'},
	{"qom_layer_audio", qoActions::kPlacePreview, 'audi'},
	{"qom_live_layer_text", qoActions::kPlaceLive, 'text'},
	{"qom_live_layer_over", qoActions::kPlaceLive, 'over'},
	{"qom_live_layer_normal", qoActions::kPlaceLive, 'norm'},
	{"qom_live_layer_under", qoActions::kPlaceLive, 'undr'},
	{"qom_live_layer_audio", qoActions::kPlaceLive, 'audi'},
};

// The tip of each view that explains what a click does, by auto-live.
struct AutoLiveTip {
	const char* view;
	const char* on;
	const char* off;
};

constexpr AutoLiveTip kAutoLiveTips[] = {
	{"qom_preview_glview", "tip_preview_video_view_autolive_on", "tip_preview_video_view_autolive_off"},
	{"qom_live_glview", "tip_live_video_view_autolive_on", "tip_live_video_view_autolive_off"},
	{"qom_go", "tip_go_autolive_on", "tip_go_autolive_off"},
	{kViewsAutoLive, "tip_autolive_on", "tip_autolive_off"},
};

// Gives null for a null name and for any view outside the table; LayerTooltip takes that as "not
// mine".
const VisibilityView* visibility_view(const char* name)
{
	for (const VisibilityView& view : kVisibilityViews)
		if (name != nullptr && std::strcmp(view.name, name) == 0)
			return &view;
	return nullptr;
}

}  // namespace

void qomShotGlass::ShowLayerVisibility(uint32_t code, int32_t program)
{
	if (Session() == nullptr || OwnerSash() == nullptr)
		return;
	bShotModel* live = GetDocument()->LiveModel();
	live->LockRead();
	roEventAccessor event;
	Session()->Actions()->GetLayerEvent(&event, code, program);
	// A layer without an event counts as shown: a record ID of 0 gives true, while record 7 marked
	// invisible gives false.
	const bool shown = event.GetRecordID() <= 0 || !event.IsInvisible();
	// The model's lock is let go before the view lock is taken, so this method never holds both at
	// once.
	live->UnlockRead();

	LockWrite();
	for (const VisibilityView& view : kVisibilityViews) {
		if (view.code != code || view.program != program)
			continue;
		// A window need not contain every view of the table. The value only mirrors the theater,
		// hence kNotifyNever: it is not a user's choice to be acted on.
		if (eView* found = ViewFindByName(view.name))
			found->SetBool(kRukValue, shown, kNotifyNever);
	}
	UnlockWrite();
}

void qomShotGlass::ShowAllLayerVisibility()
{
	// Each pass takes and releases both locks again, so another thread may change the theater
	// between two layers.
	for (int32_t program : {qoActions::kPlaceLive, qoActions::kPlacePreview})
		for (int32_t i = 0; i < qoDocument::kLayerCodeCount; i++)
			ShowLayerVisibility(qoDocument::LayerCodes()[i], program);
}

// False means the view is not a layer view or there is no session, and the text is then left as it
// was. True always comes with a text, if only the one for an empty layer.
bool qomShotGlass::LayerTooltip(const eView& view, zString& text)
{
	const VisibilityView* entry = visibility_view(view.Name());
	if (entry == nullptr || Session() == nullptr)
		return false;
	bShotModel* live = GetDocument()->LiveModel();
	live->LockRead();
	roEventAccessor shot;
	Session()->Actions()->GetLayerShot(&shot, entry->code, entry->program);
	// The ID is copied out under the lock, so the asset lookup below can run without holding up
	// the model.
	const int32_t shotID = shot.GetRecordID();
	live->UnlockRead();

	bAssetManager* assets = GetDocument()->AssetManager();
	int32_t assetID = 0;
	zRecord asset;
	// The steps depend on each other and stop at the first failure: shot, then its asset ID, then
	// the asset's record. An asset that is found but has no name gives an empty text, not the
	// empty-layer tip.
	if (shotID > 0 && assets->FindByShotId(shotID, &assetID) == 0 && assets->GetAsset(assetID, &asset) == 0)
		text = asset.AsCString(kKeyName, "");
	else
		text = bGuiHooks::Current().Lookup("tip_nothing_on_layer");
	return true;
}

bool qomShotGlass::TooltipForView(eView& view, zString& text, zRect&, zPoint&)
{
	return LayerTooltip(view, text);
}

void qomShotGlass::ShowLayerPanel(bool open)
{
	LockWrite();
	eView* bar = ViewFindByName(kLayerSplitterBar);
	eView* panel = ViewFindByName(kLayerPanel);
	if (bar != nullptr)
		bar->SetFloat(kRukValue, open ? 1.0f : 0.0f, kNotifyNever);
	if (panel != nullptr)
		panel->SetVisibility(true);
	// One layout pass at the root serves both views, and none is made when neither exists.
	if (bar != nullptr || panel != nullptr)
		RootView()->ForceReLayout(0, 0);
	UnlockWrite();
}

bool qomShotGlass::IsLayerPanelOpen()
{
	// A missing panel counts as closed. The answer is copied under the lock because the view
	// pointer should not be used after it.
	LockRead();
	eView* panel = ViewFindByName(kLayerPanel);
	const bool open = panel != nullptr && panel->IsVisible(false);
	UnlockRead();
	return open;
}

void qomShotGlass::ShowAutoLiveNotice()
{
	// The notice is for auto-live being off, and it gives way to a dialog already open in the
	// window.
	qoDocument* document = GetDocument();
	if (document == nullptr || document->IsAutoLive() || AnyWindowDialogsActive())
		return;
	qoAppInterface* app = Session()->AppInterface();
	// Without an application interface the stored choice can't be read, and the notice is shown.
	if (app != nullptr && app->GetDialogCheckbox(kAutoLiveInfo))
		return;
	eDialogOptions options(kAlertAutoLive, "autolive_alert", "autolive_alert2");
	options.showAgainTitle = "dialog_do_not_tell_again";
	WindowModalAlert(options);
}

void qomShotGlass::SetAutoLiveCheckbox(bool on)
{
	LockWrite();
	if (eView* box = ViewFindByName(kViewsAutoLive))
		box->SetBool(kRukValue, on, kNotifyNever);
	// Runs inside the lock taken above, since the callee changes views without locking for itself.
	show_auto_live_state_locked(on);
	UnlockWrite();
}

// The tips say what a click does now; the static text says where a
// picked shot goes, in the main window only.
void qomShotGlass::show_auto_live_state_locked(bool on)
{
	for (const AutoLiveTip& tip : kAutoLiveTips)
		if (eView* view = ViewFindByName(tip.view))
			view->SetCString(kRukTip, on ? tip.on : tip.off, kNotifyNever);
	if (eView* box = ViewFindByName(kViewsAutoLive))
		box->SetCString(kTovarTitle, "autolive_checkbox_title_live");
	eView* label = ViewFindByName(kStaticAutoLive);
	if (label == nullptr)
		return;
	// Outside the main window the label is both emptied and hidden, so it claims no width for a
	// text nobody sees.
	if (fInMainWindow) {
		label->SetCString(kTovarTitle, on ? "autolive_static_title_live" : "autolive_static_title_preview");
	} else {
		label->SetCString(kTovarTitle, "");
		label->SetVisibility(false);
	}
	// The new title may be wider or narrower than the old, so the limits are worked out before the
	// layout that uses them.
	label->RecomputeMinMax();
	RootView()->ForceReLayout(0, 0);
}

void qomShotGlass::WindowModalAlert_Response(int32_t question, int32_t, bool checked)
{
	// The codes are unsigned and the question is signed, hence the casts. A question from any
	// other alert leaves the name null and is ignored.
	const char* box = question == int32_t(kAlertAutoLive)	 ? kAutoLiveInfo
					  : question == int32_t(kAlertBlankShot) ? kBlankShotInfo
															 : nullptr;
	// Only a ticked box is stored; answering with it clear never resets an earlier choice.
	if (box == nullptr || !checked || Session() == nullptr)
		return;
	if (qoAppInterface* app = Session()->AppInterface())
		app->SetDialogCheckbox(box, true);
}

void qomShotGlass::Prefs_Changed(zRecord& prefs)
{
	if (fGridSource == nullptr)
		return;
	bPrefsSection performance;
	qoPrefs(prefs).Performance(performance);
	// The present options go in and the result replaces them. The reload has to follow, or the
	// rows would keep icons drawn with the old flags.
	fGridSource->SetOptions(performance.GetIconFlags(fGridSource->Options()));
	if (fGridFlow)
		fGridFlow->Reload();
}
