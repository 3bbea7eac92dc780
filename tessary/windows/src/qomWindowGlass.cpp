/*
 * Sets up the main window around its document and takes it down again. InstallHandlers starts
 * observing the document, embeds the display, shot and broadcast glasses, looks up the view IDs,
 * and only then restores the saved panels and starts the ticker, because the later steps use what
 * the earlier ones store. The live and preview displays are bound to their models and clocks on
 * the way. RemoveHandlers stops the ticker, ends the observing and clears the glass pointers,
 * which other methods test before use.
 */
#include "qomWindowGlass.h"

#include <cstring>

#include "bAssetManager.h"
#include "bCPUMonitor.h"
#include "bShotModel.h"
#include "eDialogOptions.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "ewGridInterfaces.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "qoActions.h"
#include "qoAppInterface.h"
#include "qoAssetIconService.h"
#include "qoAudioMeterBinder.h"
#include "qoClockController.h"
#include "qoDisplayGlass.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoPreviewModel.h"
#include "qoTickerSet.h"
#include "qomBroadcastGlass.h"
#include "qomDocState.h"
#include "qomShotGlass.h"
#include "roTheater.h"
#include "zKeepAwake.h"
#include "zObserverRouter.h"
#include "zQuonStrings.h"

namespace {

constexpr char kLiveView[] = "qom_live_glview";
constexpr char kPreviewView[] = "qom_preview_glview";
// Serves both as the view's name and as the key of its value in the window information record.
constexpr char kMainSplitter[] = "qom_main_splitter";
constexpr char kAwakeReason[] = "Outputs are running";

}  // namespace

// The broadcast panel's requests go to the application.
class qomWindowGlass::BroadcastHost : public qomBroadcastGlass::Host {
public:
	// The application may be null; each request below tests for it and then fails with -1 or does
	// nothing.
	explicit BroadcastHost(qoAppInterface* app) : fApp(app) {}
	int32_t OpenOutputWindow(qoDocumentSession* session, int32_t page, bool) override
	{
		if (fApp == nullptr)
			return -1;
		// The file page records; every other page broadcasts.
		const int32_t job = page == qomBroadcastGlass::kPageFile ? qoActions::kJobRecording : qoActions::kJobBroadcast;
		return fApp->OpenOutputWindow(session, uint32_t(job), 0);
	}
	int32_t OpenEncoderDetails(const char* preset) override
	{
		return fApp != nullptr ? fApp->OpenEncoderDetails(preset) : -1;
	}
	void SetLiveWindowResizing(bool allowed) override
	{
		if (fApp != nullptr)
			fApp->SetLiveWindowResizing(allowed);
	}

private:
	qoAppInterface* fApp;
};

qomWindowGlass::qomWindowGlass(ePurse& purse, qoDocumentSession* session, qomShotGlass* shots)
	: qoSessionGlass(purse, session), fShotGlass(shots), fMeterBinder(std::make_unique<qoAudioMeterBinder>())
{
	if (GetDocument() == nullptr)
		return;
	load_transition_state();
	qomDocState state;
	GetDocument()->GetMainWindowState(state);
	// Has to come before the test below, so that keys brought in by the import are seen by it.
	state.ImportTransitionKeys();
	if (state.HasTransitionState()) {
		qomTransitionState transitions;
		if (state.GetTransitionState(&transitions) == 0)
			make_current_transition(transitions.GetSelected(1));
	}
}

qomWindowGlass::~qomWindowGlass()
{
	// The binder goes first, while the popups and the rest of the window still exist.
	fMeterBinder.reset();
	fTransitionPopups.clear();
}

void qomWindowGlass::SetOwnerSash(eSash* sash)
{
	eGlass::SetOwnerSash(sash);
}

bAssetList* qomWindowGlass::GetShotList() const
{
	// Also null after RemoveHandlers, which clears fShotGlass.
	return fShotGlass != nullptr ? fShotGlass->GetShotList() : nullptr;
}

void qomWindowGlass::GetWindowInformation(zRecord& info)
{
	info.SetCString(kVarXMLTag, "qomWindowGlass");
	LockRead();
	// Without a splitter the key is left out, and SetWindowInformation then falls back to
	// kDefaultSplitter when it reads the record.
	if (eView* splitter = ViewFindByName(kMainSplitter))
		info.SetFloat(kMainSplitter, splitter->AsFloat(kRukValue, kDefaultSplitter));
	UnlockRead();
}

void qomWindowGlass::SetWindowInformation(const zRecord& info)
{
	LockWrite();
	if (eView* splitter = ViewFindByName(kMainSplitter))
		splitter->SetFloat(kRukValue, info.AsFloat(kMainSplitter, kDefaultSplitter));
	UnlockWrite();
}

// The document's records the window follows, and the live model's
// visibility and the asset table; the icon service answers on the main
// thread.
void qomWindowGlass::observe_document(bool observe)
{
	qoDocument* document = GetDocument();
	// One list serves both directions, so a record added here is also released when observing
	// ends.
	const int32_t records[] = {document->RecordId(qoDocument::kSelectedShot),
		document->RecordId(qoDocument::kAutoLive), document->NameRecordId(), document->DirtyRecordId(),
		document->RecordId(qoDocument::kVolume)};
	const int32_t observer = SashObserverID();
	qoAppInterface* app = Session()->AppInterface();
	if (observe) {
		for (int32_t record : records)
			document->Observe(observer, record);
		if (app != nullptr && Session()->AssetIconService() != nullptr)
			app->AddMainThreadObserver(Session()->AssetIconService());
		document->LiveModel()->ObserveVisibility(observer);
		document->AssetManager()->Observe(observer, zTable::kAnyRecord, zTable::kAnyVariable);
	} else {
		for (int32_t record : records)
			document->StopObserving(observer, record);
		if (app != nullptr && Session()->AssetIconService() != nullptr)
			app->RemoveMainThreadObserver(Session()->AssetIconService());
		document->LiveModel()->StopObservingVisibility(observer);
		document->AssetManager()->StopObserving(observer, zTable::kAnyRecord, zTable::kAnyVariable);
	}
	// RemoveHandlers reads this and stops observing only if it was started.
	fObserving = observe;
}

void qomWindowGlass::InstallHandlers()
{
	if (GetDocument() == nullptr)
		return;
	observe_document(true);
	create_views();
	UpdateAudioLayerTitles();
	LockWrite();
	// The popups are named by number from trans_pop_0 up to one less than kPopupCount.
	for (int32_t n = 0; n < qomTransitions::kPopupCount; n++)
		add_transition_popup(n, ("trans_pop_" + std::to_string(n)).c_str());
	fShotListViewId = ViewIDByName("gui_qom_layer_area");
	// The preview panel is the parent of the picture, so hiding it takes along whatever surrounds
	// the picture. The ID is 0 when either view is missing.
	eView* preview = ViewFindByName(kPreviewView);
	fPreviewViewId = preview != nullptr && preview->Parent() != nullptr ? preview->Parent()->RecordID() : 0;
	fLiveLayersViewId = ViewIDByName("qom_live_layers");
	fPreviewLayersViewId = ViewIDByName("qom_preview_layers");
	fMasterAudioViewId = ViewIDByName("qom_master_audio_group");
	fStatsViewId = ViewIDByName("qom_stats_container");
	fAutoLiveViewId = ViewIDByName("qom_autolive");
	AddViewHandler(new zObserverRouterFunctor<qomWindowGlass>(this, &qomWindowGlass::master_fader_changed),
		"qom_master_audio_slider", kRukValue);
	if (eView* box = ViewByID(fAutoLiveViewId))
		box->SetBool(kRukValue, GetDocument()->IsAutoLive());
	// The lock must be released here: restore_panels below goes through toggle_panel, which takes
	// it for itself.
	UnlockWrite();
	fill_duration_popup();
	DataToScreen();
	// Needs the view IDs stored above; without them every panel would look hidden.
	restore_panels();
	start_ticker();
	update_title();
}

void qomWindowGlass::create_views()
{
	fLiveDisplay = new qoDisplayGlass(*Purse(), Session());
	EmbedGlass(fLiveDisplay);
	fPreviewDisplay = new qoDisplayGlass(*Purse(), Session());
	EmbedGlass(fPreviewDisplay);
	if (fShotGlass != nullptr)
		EmbedGlass(fShotGlass);
	// The broadcast panel needs the session's actions and is left out without them. Its host is
	// made first because the panel is handed a reference to it, and is held as a member so that it
	// lasts beyond this call.
	if (qoActions* actions = Session()->Actions()) {
		fBroadcastHost = std::make_unique<BroadcastHost>(Session()->AppInterface());
		fBroadcastGlass = new qomBroadcastGlass(*Purse(), Session(), *actions, *fBroadcastHost,
			zKeepAwake::Factory("vantrel", kAwakeReason));
		EmbedGlass(fBroadcastGlass);
	}
	attach_program_views();
}

// The live view shows the live model with the session's audio and its
// shared tickers; the preview its own model on tickers of its own. A
// failed binding leaves the window working without that picture.
void qomWindowGlass::attach_program_views()
{
	qoDocument* document = GetDocument();
	int32_t width = 0;
	int32_t height = 0;
	document->AspectRatioSize(&width, &height);
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, width);
	format.SetInt32(kMoHeight, height);
	format.SetFloat(kMoFPS, kVideoFPS);
	qoClockController* clocks = Session()->ClockController();
	// Without a clock controller the && stops before the attach, and the window ends up with the
	// alert below.
	bool bound = clocks != nullptr
		&& fLiveDisplay->AttachDisplay(kLiveView, document->LiveModel(), format, clocks->CurrentClock(),
			   qoDisplayGlass::kFlagFollowsActivation, Session()->AudioOutput(), Session()->TickerSet()) == 0;
	if (bound) {
		// Only now does the live display have an output buffer to give to the clocks.
		clocks->SetDisplay(fLiveDisplay->GetOutputBuffer());
		// The result replaces that of the live view, so a failed preview alone also raises the
		// alert, although the live display still starts. The preview is not started here;
		// TogglePreview does that when its panel is shown.
		bound = fPreviewDisplay->AttachDisplay(kPreviewView, document->PreviewModel(), format, clocks->PreviewClock(),
					0, nullptr, nullptr) == 0;
		fLiveDisplay->Start();
	}
	if (!bound) {
		eDialogOptions options(kAlertNo3D, "app_no_3d_header", "app_no_3d_body");
		WindowModalAlert(options);
	}
}

// Compares each saved choice with what the view shows and toggles only on a difference. A preview
// saved as shown but now hidden gets TogglePreview(1, false), and one that already matches is not
// touched.
void qomWindowGlass::restore_panels()
{
	qomDocState state;
	qoDocument* document = GetDocument();
	document->GetMainWindowState(state);
	// Locks for itself and lets go before returning, as the toggles that follow need the write
	// lock. A missing view counts as hidden.
	auto visible = [this](int32_t id) {
		LockRead();
		eView* view = ViewByID(id);
		const bool shown = view != nullptr && view->IsVisible(false);
		UnlockRead();
		return shown;
	};
	if (state.GetPreviewShown(false) != visible(fPreviewViewId))
		TogglePreview(state.GetPreviewShown(false) ? 1 : 0, false);
	if (state.GetStatsShown(false) != visible(fStatsViewId))
		ToggleStats(state.GetStatsShown(false) ? 1 : 0);
	if (state.GetLayerHelpersShown(false) != visible(fLiveLayersViewId))
		ToggleLayerHelpers(state.GetLayerHelpersShown(false) ? 1 : 0);
	// A service document has the master audio panel open whatever was saved.
	const bool masterAudio = state.GetMasterAudioShown(false) || document->IsServiceDocument();
	if (masterAudio != visible(fMasterAudioViewId))
		ToggleMasterAudio(masterAudio ? 1 : 0);
	// The record stores "hidden", so a document that never saved a choice shows the list.
	const bool shotList = !state.GetShotListHidden(false);
	if (shotList != visible(fShotListViewId))
		ToggleShotList(shotList ? 1 : 0, false);
	if (state.GetShowLayerPanel(false)) {
		state.SetShowLayerPanel(false);
		update_layer_splitter();
	}
}

void qomWindowGlass::update_layer_splitter()
{
	LockWrite();
	eView* panel = ViewFindByName("qom_layer_panel");
	eView* bar = ViewFindByName("qom_layer_splitter_bar");
	if (bar != nullptr) {
		bar->SetFloat(kRukValue, panel != nullptr && panel->IsVisible(false) ? 0.0f : 1.0f);
		bar->ForceReLayout(0, 0);
	}
	UnlockWrite();
}

void qomWindowGlass::start_ticker()
{
	// Integer division gives 33 for performance class 4 and 66 for the others, so class 4 ticks
	// twice as often.
	Ticker_Start(cpu_performance_class() == 4 ? 1000 / 30 : 1000 / 15);
}

void qomWindowGlass::update_title()
{
	zString name;
	GetDocument()->DisplayName(name);
	SetTitle(name);
}

void qomWindowGlass::RemoveHandlers()
{
	// Stopped first, so that no tick is asked for while the parts it may use are going away.
	Ticker_Stop();
	// Done while the displays and the session's observers are still in place.
	if (fExternalDisplayId != 0)
		ActivateDisplay(0);
	// The observer ID comes from the sash, so without one there is nothing to unregister by.
	if (fObserving && OwnerSash() != nullptr)
		observe_document(false);
	// The pointers are only cleared, not deleted; later calls find null and skip the part.
	fLiveDisplay = nullptr;
	fPreviewDisplay = nullptr;
	fShotGlass = nullptr;
	fBroadcastGlass = nullptr;
}


bool qomWindowGlass::TooltipForView(eView& view, zString& text, zRect& rect, zPoint& point)
{
	// The transition popups are asked first, and the base class answers for every other view.
	if (TransitionPopupTooltip(view, text))
		return true;
	return qoSessionGlass::TooltipForView(view, text, rect, point);
}
