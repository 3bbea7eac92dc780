/*
 * Runs the window that edits one shot through a preview, a row of layer tabs and a set of property
 * panels. Construction binds fShot to the shot behind an asset; InstallHandlers then resolves the
 * views, selects a tab and creates the preview and panels. Edits flow from the views through
 * ScreenToData into fShot and Commit raises the shot's change count, while table notices arrive in
 * handle_Default and lead back to DataToScreen. The undo history and the last seen change count
 * tie these paths together. Where GUI and editor model locks nest here, the GUI lock is taken
 * first.
 */
#include "qoseWindowGlass.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "bAppInterface.h"
#include "bAssetManager.h"
#include "bGuiHooks.h"
#include "bKeys.h"
#include "bSceneAssetSource.h"
#include "eDialogOptions.h"
#include "eFilePanel.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "ewGridInterfaces.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "qoActions.h"
#include "qoClockController.h"
#include "qoDisplayGlass.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoEditorModel.h"
#include "qoPreviewModel.h"
#include "qoseChromaKeyGlass.h"
#include "qoseFilterGlass.h"
#include "qoseMediaGlass.h"
#include "qoseMotionGlass.h"
#include "qosePlaybackGlass.h"
#include "qosePositionGlass.h"
#include "qoseSceneGlass.h"
#include "qoseTextGlass.h"
#include "roFieldIDs.h"
#include "roTheater.h"
#include "zObserverRouter.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTable.h"
#include "zUndo.h"

namespace {

constexpr zVarID kVarSessionKey = 'bkID';
constexpr zVarID kVarAssetKey = 'asID';
constexpr const char* kInspectorKey = "inspector";
// Written by GetWindowInformation and read back by SetWindowInformation, so the value is a tab
// index and depends on the order of the tab table.
constexpr const char* kSelectedLayerKey = "selected_shot_layer";
// Goes out with the file panel request and comes back as the message code that handle_Default
// tests, which is how the chosen files find their way to add_media_files.
constexpr uint32_t kMediaReply = 'vsMd';
constexpr uint32_t kPanelOpen = 'open';
constexpr const char* kPreviewArea = "qose_preview_area";
constexpr const char* kPreviewView = "preview_video_view";
constexpr const char* kLivePin = "qose_live_pin";
constexpr const char* kEditTab = "edit_tab";
constexpr const char* kLockBox = "qose_lock";
constexpr int32_t kScratchSlotShot = 2;
constexpr int32_t kScratchSlotEdited = 3;
constexpr float kPreviewFPS = 30.0f;

// Entry i belongs to tab i: HandleCommand uses the index of the matching command directly in
// fTabs, so this list and the tab table must be reordered together.
const char* const kLayerCommands[qoseWindowGlass::kTabCount] = {"cmd_layer_main", "cmd_layer_text",
	"cmd_layer_foreground", "cmd_layer_background", "cmd_layer_audio", "cmd_layer_channel_a", "cmd_layer_channel_b",
	"cmd_layer_channel_c"};

// The order in which the panels read and show their views; both walk the
// panels whose bits the selected tab shows.
const uint32_t kReadOrder[] = {qosePanel::kFilters, qosePanel::kChromaKey, qosePanel::kScene, qosePanel::kPlayback,
	qosePanel::kMedia, qosePanel::kMotion, qosePanel::kPosition, qosePanel::kText};
const uint32_t kShowOrder[] = {qosePanel::kFilters, qosePanel::kChromaKey, qosePanel::kPlayback, qosePanel::kMedia,
	qosePanel::kMotion, qosePanel::kScene, qosePanel::kPosition, qosePanel::kText};

// A null command matches nothing, so HandleCommand falls through its whole chain and returns false
// for it.
bool is_window_command(const char* a, const char* b)
{
	return a != nullptr && std::strcmp(a, b) == 0;
}

// The localised format with the name in place of its "%s".
zString fill_format(const char* format, const char* name)
{
	std::string text = format;
	// Only the first "%s" is replaced, and by plain text substitution rather than printf, so
	// percent signs in a shot's name stay literal: "Edit %s" with "100% Live" gives "Edit 100%
	// Live". A format without "%s" is returned unchanged.
	if (const size_t at = text.find("%s"); at != std::string::npos)
		text.replace(at, 2, name);
	return zString(text.c_str());
}

}  // namespace

// The tabs and the shot binding need no views, so they are set up here; everything that looks up a
// view or registers an observer waits for InstallHandlers.
qoseWindowGlass::qoseWindowGlass(ePurse& purse, qoDocumentSession* session, int32_t shotAssetID, bool inspector,
	uint32_t openingLayer)
	: qoSessionGlass(purse, session), fInspector(inspector), fOpeningLayer(openingLayer),
	  fUndo(std::make_unique<zUndo>())
{
	fEditorModel = session != nullptr ? session->EditorModel() : nullptr;
	fShotAssetID = shotAssetID;
	build_layer_tabs();
	bind_edited_shot();
}

qoseWindowGlass::~qoseWindowGlass()
{
	// Observers go first, so that removing the scratch shot and detaching fShot cannot call back
	// into a window that is being destroyed. The final Attach passes no undo object because fShot
	// was bound to the raw pointer held by fUndo.
	stop_observing();
	if (fEditorModel != nullptr && fScratchShotID != 0)
		fEditorModel->RemoveShot(fScratchShotID);
	fShot.Attach(0, nullptr, roEventAccessor::kLockPerCall, nullptr);
}

void qoseWindowGlass::stop_observing()
{
	// The observer ID is set in InstallHandlers, so a window destroyed before that has nothing to
	// unregister. The document flag and the observed shot ID are cleared as they are used, which
	// makes a repeated call harmless.
	if (fObserverID == 0)
		return;
	if (qoDocument* document = GetDocument(); document != nullptr && fObservingDocument) {
		document->StopObserving(fObserverID, document->RecordId(qoDocument::kSelectedShot));
		document->StopObserving(fObserverID, document->RecordId(qoDocument::kSwitchCount));
		fObservingDocument = false;
	}
	if (fEditorModel != nullptr && fObservedShotID != 0)
		fEditorModel->StopObservingShot(fObserverID, fObservedShotID);
	fObservedShotID = 0;
}

bAssetManager* qoseWindowGlass::AssetManager()
{
	return GetDocument() != nullptr ? GetDocument()->AssetManager() : nullptr;
}

void qoseWindowGlass::bind_edited_shot()
{
	// Cleared before the lookup so that a missing asset or failed GetAsset leaves the window
	// unbound instead of tied to the previous shot. With event 0 the accessor gets no theater, and
	// the other methods test for a zero record ID or event ID before they touch the shot.
	fShotEventID = 0;
	zRecord asset;
	if (fShotAssetID != 0 && AssetManager() != nullptr && AssetManager()->GetAsset(fShotAssetID, &asset) == 0)
		fShotEventID = asset.AsInt32(kKeyShotID, 0);
	roTheater* theater = fEditorModel != nullptr ? fEditorModel->Theater() : nullptr;
	fShot.Attach(fShotEventID, fShotEventID != 0 ? theater : nullptr, roEventAccessor::kLockPerCall, fUndo.get());
}

void qoseWindowGlass::update_title()
{
	zRecord asset;
	if (fShotAssetID == 0 || AssetManager() == nullptr || AssetManager()->GetAsset(fShotAssetID, &asset) != 0)
		return;
	const char* name = asset.AsCString(kKeyName, nullptr);
	if (name == nullptr || ePatois::Default() == nullptr)
		return;
	const char* key = fInspector ? "win_title_inspecting" : "win_title_editing";
	SetTitle(fill_format(ePatois::Default()->Lookup(key), name));
}

void qoseWindowGlass::sync_splitter()
{
	eView* bar = ViewFindByName("edit_gui_layer_splitter_bar");
	eView* layers = ViewFindByName("qose_layers");
	if (bar == nullptr || layers == nullptr)
		return;
	LockWrite();
	// The layer column takes its minimum width from the splitter's open size. It is written
	// without a notice, so the layout has to be forced by hand on the next line.
	layers->SetInt32(kRukMinWidth, bar->AsInt32(kRukOpenSize, 0), kNotifyNever);
	RootView()->ForceReLayout(0, 0);
	UnlockWrite();
}

// One target for the three preview attributes: a mouse-down carries all
// three in one message, and the router calls a target once per message,
// so one press makes one undo mark.
void qoseWindowGlass::install_view_handlers()
{
	for (const qoseLayerTab& tab : fTabs)
		AddViewHandler(new zObserverRouterFunctor<qoseWindowGlass>(this, &qoseWindowGlass::layer_tab_clicked),
			tab.ViewName(), kRukPartClick);
	auto* tracked = new zObserverRouterFunctor<qoseWindowGlass>(this, &qoseWindowGlass::preview_tracked);
	for (zVarID id : {kRukTrackBegin, kRukTrackPoint, kRukModifiers}) {
		// Each of the three registrations gets a reference of its own; the Release after the loop
		// drops the one held since construction.
		tracked->AddRef();
		AddViewHandler(tracked, kPreviewView, id);
	}
	tracked->Release();
}

// The order matters. The tab view interface and the tabs' source indices must be in place before
// SelectLayerTab, and a tab must be selected before DataToScreen, which shows no panel without
// one. The shot is observed only after the panels exist and the first refresh is done.
void qoseWindowGlass::InstallHandlers()
{
	fObserverID = SashObserverID();
	update_title();
	if (qoDocument* document = GetDocument()) {
		document->Observe(fObserverID, document->RecordId(qoDocument::kSelectedShot));
		document->Observe(fObserverID, document->RecordId(qoDocument::kSwitchCount));
		fObservingDocument = true;
	}
	sync_splitter();
	install_view_handlers();

	LockWrite();
	fLivePinID = ViewIDByName(kLivePin);
	fEditTabID = ViewIDByName(kEditTab);
	if (eView* tabs = ViewByID(fEditTabID)) {
		void* found = nullptr;
		if (tabs->QueryInterface("ewTabView_XI", &found) == 0)
			fTabXI.Reset(static_cast<ewTabView_XI*>(found));
	}
	fPreviewAreaID = ViewIDByName(kPreviewArea);
	fPreviewViewID = ViewIDByName(kPreviewView);
	if (eView* area = ViewByID(fPreviewAreaID))
		fPreviewShown = area->IsVisible(false);
	const int32_t initial = initial_layer_tab();
	for (int32_t i = 0; i < kTabCount; i++)
		init_layer_tab_view(i, i == initial);
	SelectLayerTab(initial);
	UnlockWrite();

	create_panels();
	DataToScreen();
	if (fEditorModel != nullptr && fShotEventID != 0) {
		fEditorModel->ObserveShot(fObserverID, fShotEventID);
		fObservedShotID = fShotEventID;
	}
	// Read after all the setup above, so that layers created by SelectLayerTab count as the
	// starting state. Emptying the history next means that opening the window leaves no step to
	// undo.
	fSeenChangeCount = fShot.GetRecordID() != 0 ? fShot.GetTimestamp() : 0;
	clear_undo();
}

void qoseWindowGlass::RemoveHandlers()
{
	// The pointers are forgotten before the base class tears down its handlers. From then on
	// Panel() returns null, which the refresh and read loops skip, and the menu code no longer
	// updates the undo and redo items.
	fPreview = nullptr;
	fPanels.fill(nullptr);
	qoSessionGlass::RemoveHandlers();
}

void qoseWindowGlass::attach_preview()
{
	// Requires fPreview and a document, which create_panels has checked. The format asks for half
	// the document's size, to match SetHalfSize: 1920 by 1080 becomes 960 by 540, and an odd size
	// rounds down, 853 to 426. A session without a clock controller passes a null clock.
	int32_t width = 0;
	int32_t height = 0;
	GetDocument()->AspectRatioSize(&width, &height);
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, width / 2);
	format.SetInt32(kMoHeight, height / 2);
	format.SetFloat(kMoFPS, kPreviewFPS);
	qoClockController* clocks = fSession->ClockController();
	moClock* clock = clocks != nullptr ? clocks->PreviewClock() : nullptr;
	// Without a picture the editor still edits: a failure leaves the
	// preview unattached, and its operations do nothing.
	fPreview->AttachDisplay(kPreviewView, fEditorModel, format, clock, 0, nullptr, nullptr);
}

// The scratch shot shows the edited shot in its slot 2 and the editor's
// edited-shot root in slot 3; the preview renders it.
void qoseWindowGlass::link_scratch_shot()
{
	// Without a scratch shot there is nothing to link. The caller must have an editor model and
	// hold its write lock. follow_selected_shot later renews only the edited shot's slot, since
	// the edited-shot root does not depend on which shot is bound.
	if (fScratchShotID == 0)
		return;
	fEditorModel->SetSlotLink(fScratchShotID, &fShot, kScratchSlotShot);
	bShotAccessor edited;
	if (fEditorModel->GetEditedShot(&edited) == 0)
		fEditorModel->SetSlotLink(fScratchShotID, &edited, kScratchSlotEdited);
}

void qoseWindowGlass::create_panels()
{
	if (fSession == nullptr || GetDocument() == nullptr)
		return;
	fPreview = new qoDisplayGlass(*Purse(), fSession);
	EmbedGlass(fPreview);
	fPreview->SetHalfSize(true);
	attach_preview();
	if (fEditorModel != nullptr) {
		fEditorModel->LockWrite();
		if (fShot.GetRecordID() != 0)
			fEditorModel->PrimeShot(&fShot);
		// An existing scratch shot is reused; the destructor removes just the one whose ID is kept
		// here.
		if (fScratchShotID == 0)
			fScratchShotID = fEditorModel->NewScratchShot();
		link_scratch_shot();
		fEditorModel->UnlockWrite();
	}
	fPreview->SetTickContext(fScratchShotID);
	fPreview->Start();

	// The panels join in the window's order: filters, chroma key,
	// playback, media, motion, scene, position, text. The filter panel
	// builds its parameter views from the application's descriptions.
	bAppInterface* library = fSession->LibraryInterface();
	ePhoenix* phoenix = library != nullptr ? library->GetPhoenix() : nullptr;
	// Without the application's descriptions or an editor model there is no filter panel. Its slot
	// then stays empty and the loops over the panels pass over it.
	if (phoenix != nullptr && fEditorModel != nullptr)
		add_panel(new qoseFilterGlass(*Purse(), this, *phoenix, *fEditorModel, *GetDocument()->AssetManager()),
			qosePanel::kFilters);
	add_panel(new qoseChromaKeyGlass(*Purse(), this), qosePanel::kChromaKey);
	add_panel(new qosePlaybackGlass(*Purse(), this), qosePanel::kPlayback);
	add_panel(new qoseMediaGlass(*Purse(), this), qosePanel::kMedia);
	add_panel(new qoseMotionGlass(*Purse(), this), qosePanel::kMotion);
	add_panel(new qoseSceneGlass(*Purse(), this), qosePanel::kScene);
	add_panel(new qosePositionGlass(*Purse(), this), qosePanel::kPosition);
	add_panel(new qoseTextGlass(*Purse(), this), qosePanel::kText);
	roSceneCache* scenes = GetDocument()->SceneAssetSource();
	// The function keeps the raw scenes pointer, so the document's scene source must outlive it.
	// preview_tracked calls the function for each drag message with the theater locked for
	// writing.
	SetGeometryFunction([scenes](const zRect& frame, qoEditorModel* model, bLayerAccessor* layer,
							bChannelAccessor* channel, uint32_t, zRecord* newValues, qoseDragState* drag) {
		qosePositionGlass::DragLayerObject(frame, model, scenes, layer, channel, newValues, drag);
	});
}

void qoseWindowGlass::add_panel(qosePanelGlass* panel, uint32_t bit)
{
	EmbedGlass(panel);
	// The slot is the panel's item number, the same number the tab view uses. The bit must be one
	// listed in kItemBits: an unlisted one would map to item 2 and replace the media panel.
	fPanels[size_t(qosePanel::ItemOfBit(bit))] = panel;
}

void qoseWindowGlass::GetWindowInformation(zRecord& info)
{
	info.SetInt32(kRukWindowClass, int32_t(kWindowClass));
	info.SetCString(kVarXMLTag, "qoseWindowGlass");
	zRecord asset;
	if (fSession != nullptr && fShotAssetID != 0 && AssetManager() != nullptr
		&& AssetManager()->GetAsset(fShotAssetID, &asset) == 0) {
		const char* unique = asset.AsCString(kKeyUniqueID, "");
		char uid[256];
		// The session number goes in front so that the same asset opened in two sessions gives two
		// different window IDs: session 12 and asset "abc" make "12:abc". A longer result is cut
		// at 255 characters.
		std::snprintf(uid, sizeof uid, "%ld:%s", long(fSession->SessionId()), unique);
		info.SetCString(kRukWindowInfoUniqueId, uid);
		info.SetInt32(kVarSessionKey, int32_t(fSession->SessionId()));
		info.SetCString(kVarAssetKey, unique);
	}
	if (fInspector)
		info.SetBool(kInspectorKey, true);
	info.SetInt32(kSelectedLayerKey, fSelectedTab);
}

void qoseWindowGlass::SetWindowInformation(const zRecord& info)
{
	// A missing entry reads as -1 and fails the range test, as does an index past the last tab;
	// the current tab is then kept and merely refreshed.
	const int32_t tab = info.AsInt32(kSelectedLayerKey, -1);
	if (tab >= 0 && tab < kTabCount) {
		LockWrite();
		SelectLayerTab(tab);
		UnlockWrite();
	}
	DataToScreen();
}

void qoseWindowGlass::DataToScreen()
{
	// Safe to call with the GUI write lock already held, as layer_tab_clicked does; that relies on
	// the lock being recursive. Just the panels offered by the selected tab are refreshed, so
	// hidden ones may hold older values until their tab is chosen.
	LockWrite();
	refresh_layer_tabs_locked();
	const qoseLayerTab* tab = fSelectedTab >= 0 ? &fTabs[size_t(fSelectedTab)] : nullptr;
	for (uint32_t bit : kShowOrder)
		if (qosePanelGlass* panel = Panel(bit); panel != nullptr && tab != nullptr && tab->HasPanel(bit))
			panel->DataToScreen();
	set_live_pin_icon();
	if (eView* tabs = ViewByID(fEditTabID))
		tabs->SetGhosted(fShotAssetID == 0);
	UnlockWrite();
}

void qoseWindowGlass::ScreenToData()
{
	LockWrite();
	// The check boxes are read before the panels, so a layer that has just been switched on exists
	// by the time its panels write into it.
	screen_to_layers_locked();
	const qoseLayerTab* tab = fSelectedTab >= 0 ? &fTabs[size_t(fSelectedTab)] : nullptr;
	for (uint32_t bit : kReadOrder)
		if (qosePanelGlass* panel = Panel(bit); panel != nullptr && tab != nullptr && tab->HasPanel(bit))
			panel->ScreenToData();
	UnlockWrite();
}

// The caller holds the GUI write lock; the models take their own.
void qoseWindowGlass::set_live_pin_icon()
{
	qoDocument* document = GetDocument();
	const char* icon = "pin_clear.png";
	int32_t kind = 0;
	if (document != nullptr && fShotEventID != 0) {
		// Being live takes precedence: a shot that is both live and in the preview shows the red
		// pin, not the yellow one.
		if (document->LiveModel()->LayerShowingShot(fShotEventID) != 0)
			icon = "pin_red.png";
		else if (document->PreviewModel() != nullptr
			&& document->PreviewModel()->FindSlotOfShot(fShotEventID, &kind) == 0)
			icon = "pin_yellow.png";
	}
	fLivePinIcon = icon;
	if (eView* pin = ViewByID(fLivePinID))
		pin->SetCString(kRukIcon, icon, kNotifyNever);
}

int32_t qoseWindowGlass::SetChannelSource(int32_t assetID, bChannelAccessor* channel)
{
	if (fEditorModel == nullptr)
		return -1;
	fEditorModel->LockWrite();
	const int32_t result = fEditorModel->SetChannelSource(assetID, channel, fLayerKind == kLayerAudio ? 2 : 6);
	fEditorModel->UnlockWrite();
	// Negative results are errors and pass through; every other result is folded to 0, so callers
	// can test for zero alone. A result of 5 becomes 0, while -3 stays -3.
	return result < 0 ? result : 0;
}

// The theater's lock is let go before the document's is taken.
void qoseWindowGlass::Commit()
{
	if (fEditorModel != nullptr && fShotEventID != 0) {
		fEditorModel->LockWrite();
		int32_t count = 0;
		// Remembering the new count marks the change as the window's own. If the seen count was 7
		// and this makes it 8, the notice carrying 8 is not greater and is ignored; a later 9 from
		// elsewhere refreshes the window and clears its undo history.
		if (fEditorModel->BumpChangeCount(fShotEventID, &count) == 0)
			fSeenChangeCount = count;
		fEditorModel->UnlockWrite();
	}
	if (GetDocument() != nullptr)
		GetDocument()->SetDirty(true);
}

void qoseWindowGlass::clear_undo()
{
	fUndo->MakeUndoEmpty();
	fUndo->MakeRedoEmpty();
}

void qoseWindowGlass::undo_or_redo(bool redo)
{
	if (fEditorModel == nullptr || fShot.GetRecordID() == 0)
		return;
	// Pending edits in the views are written to the shot first, so the undo covers them too.
	// Before a redo the views are not read, because their values would be written over the shot
	// just before the undone steps are reapplied.
	if (!redo)
		ScreenToData();
	fEditorModel->LockWrite();
	if (redo)
		fShot.Redo(int32_t(kUndoMark), true);
	else
		fShot.Undo(int32_t(kUndoMark), true);
	fEditorModel->PrimeShot(&fShot);
	// The theater is unlocked before DataToScreen takes the GUI lock; holding it across that call
	// would reverse the order used when a tab is clicked. Commit then claims the new count, which
	// keeps the window's own notice from clearing the history just used.
	fEditorModel->UnlockWrite();
	DataToScreen();
	Commit();
	// Typing after an undo or redo is a step of its own: without a new
	// mark it would join the step before and the next undo take both.
	if (auto* text = dynamic_cast<qoseTextGlass*>(Panel(qosePanel::kText)))
		text->ArmUndoMark();
}

void qoseWindowGlass::toggle_area(const char* viewName, bool* shown)
{
	LockWrite();
	eView* view = ViewFindByName(viewName);
	if (view != nullptr) {
		const bool visible = view->IsVisible(false);
		if (visible) {
			// The height is stored on the view before the window shrinks, so that showing it again
			// grows the window by the same amount: hiding a 240-high view stores 240 and resizes
			// by -240, and showing it resizes by +240. With nothing stored, the current height is
			// used.
			view->SetInt32(kRukResizeBy, view->Height(), kNotifyNever);
			view->RequestResizeHierarchyBy(0, -view->Height());
		} else {
			view->RequestResizeHierarchyBy(0, view->AsInt32(kRukResizeBy, view->Height()));
		}
		view->SetVisibility(!visible);
		RootView()->ForceReLayout(0, 0);
		// Only the preview area passes a flag here, and the live pin is shown and hidden along
		// with it; the other area leaves the pin alone.
		if (shown != nullptr) {
			*shown = !visible;
			if (eView* pin = ViewByID(fLivePinID))
				pin->SetVisibility(*shown);
		}
	}
	UnlockWrite();
}

bool qoseWindowGlass::HandleCommand(const char* command)
{
	for (int32_t i = 0; i < kTabCount; i++) {
		if (!is_window_command(command, kLayerCommands[i]))
			continue;
		// The layer must exist before ScreenToData runs, because the panels look up the selected
		// layer without creating it. The refresh afterwards brings check boxes and ghosting in
		// line with what was stored.
		ensure_layer(fTabs[size_t(i)].Kind());
		ScreenToData();
		Commit();
		RefreshLayerTabs();
		return true;
	}
	if (is_window_command(command, "cmd_switch_flush")) {
		if (fSession != nullptr && fSession->Actions() != nullptr && fShotEventID != 0)
			fSession->Actions()->RetakeShot(fShotEventID);
	} else if (is_window_command(command, "cmd_toggle_qose_preview")) {
		toggle_area(kPreviewArea, &fPreviewShown);
	} else if (is_window_command(command, "cmd_qose_live_pin")) {
		eDialogOptions options(0, "alert_live_pin_led1", "alert_live_pin_led2");
		WindowModalAlert(options);
	} else if (is_window_command(command, "cmd_qose_lock")) {
		fLocked = !fLocked;
		LockWrite();
		DataToScreen_Checkbox(ViewIDByName(kLockBox), fLocked);
		UnlockWrite();
	} else if (is_window_command(command, "qose_media_add")) {
		if (eFilePanel* panel = FilePanel()) {
			zRecord request;
			eFilePanelRecord::SetWhat(request, kMediaReply);
			panel->AddFilter("Media", "*");
			panel->OpenFile(request, nullptr, "qose_open_media_dialog_message", nullptr);
		}
	} else if (is_window_command(command, "cmd_undo_clear")) {
		clear_undo();
	} else if (is_window_command(command, "cmd_undo")) {
		undo_or_redo(false);
	} else if (is_window_command(command, "cmd_redo")) {
		undo_or_redo(true);
	} else if (is_window_command(command, "qose_disclosure")) {
		toggle_area("bot_split", nullptr);
	} else {
		return false;
	}
	return true;
}

void qoseWindowGlass::Menu_RebuildItem(zRecord& menu, const char* name, const char* command)
{
	(void)name;
	eMenuRecord item(menu);
	if (is_window_command(command, "cmd_switch_flush")) {
		item.SetDimmed(false);
	} else if (is_window_command(command, "cmd_toggle_qose_preview")) {
		item.SetDimmed(false);
		item.SetChecked(fPreviewShown);
	} else if (fPreview != nullptr && (is_window_command(command, "cmd_undo") || is_window_command(command, "cmd_redo"))) {
		// The preview pointer stands for a fully built window: before create_panels and after
		// RemoveHandlers these two items are left as they are.
		const bool undo = is_window_command(command, "cmd_undo");
		const bool empty = undo ? fUndo->IsUndoEmpty(true) : fUndo->IsRedoEmpty(true);
		item.SetDimmed(empty);
		if (undo)
			item.SetTitle(empty ? "menu_CantUndo" : "menu_Undo");
		else
			item.SetTitle(empty ? "menu_CantRedo" : "menu_Redo");
	}
}

void qoseWindowGlass::follow_selected_shot(int32_t assetID)
{
	zRecord asset;
	// Only an inspector follows the selection. A blank shot or an asset that cannot be read leaves
	// the present shot bound.
	if (!fInspector || AssetManager() == nullptr || AssetManager()->GetAsset(assetID, &asset) != 0
		|| asset.AsBool(kKeyBlankShot, false))
		return;
	// The old shot is released through fObservedShotID before the binding changes; otherwise its
	// notices would keep arriving for a shot the window no longer edits.
	if (fEditorModel != nullptr && fObservedShotID != 0)
		fEditorModel->StopObservingShot(fObserverID, fObservedShotID);
	fObservedShotID = 0;
	fShotAssetID = assetID;
	bind_edited_shot();
	// The old shot's history must not reach the new one, and the new
	// shot's changes so far are the window's starting point.
	clear_undo();
	fSeenChangeCount = fShot.GetRecordID() != 0 ? fShot.GetTimestamp() : 0;
	if (fEditorModel != nullptr && fShotEventID != 0) {
		fEditorModel->LockWrite();
		fEditorModel->PrimeShot(&fShot);
		fEditorModel->ObserveShot(fObserverID, fShotEventID);
		fObservedShotID = fShotEventID;
		// The preview renders the scratch shot, so relinking this one slot is enough to make it
		// show the new shot.
		if (fScratchShotID != 0)
			fEditorModel->SetSlotLink(fScratchShotID, &fShot, kScratchSlotShot);
		fEditorModel->UnlockWrite();
	}
	update_title();
	DataToScreen();
}

void qoseWindowGlass::add_media_files(zRecord* reply)
{
	// A reply that is not an open, or that has no asset manager to receive files, is dropped. An
	// asset manager implies a document here, which is why the loop uses GetDocument() unchecked.
	if (reply == nullptr || eFilePanelRecord::GetType(*reply) != kPanelOpen || AssetManager() == nullptr)
		return;
	eFilePanelRecord::Sort(*reply);
	for (int32_t i = 0; i < eFilePanelRecord::GetFileCount(*reply); i++) {
		const zString path = eFilePanelRecord::GetFile(*reply, i, "");
		int32_t id = 0;
		// Files are added one by one: one that fails is skipped and the rest still go in. The
		// document becomes dirty only if at least one was added.
		if (AssetManager()->AddMediaFile(path.String(), &bGuiHooks::Current(), &id, nullptr) == 0)
			GetDocument()->SetDirty(true);
	}
}

bool qoseWindowGlass::handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues)
{
	qoDocument* document = GetDocument();
	const uint32_t table = message != nullptr ? message->AsUInt32(kVarTableID, 0) : 0;
	// Record changes share one message code, so the table ID tells a theater change from a
	// document change. The theater's branch returns in every case; unmatched document changes go
	// on to the base class.
	if (what == 'Rmod' && message != nullptr && newValues != nullptr && fEditorModel != nullptr
		&& table == fEditorModel->Theater()->Table()->TableID()) {
		// Only the edited shot's counter counts; other events' changes
		// belong to the panels.
		if (message->RecordID() != fShotEventID || !newValues->ExistsID(kRoFieldTimestamp))
			return false;
		const int32_t count = newValues->AsInt32(kRoFieldTimestamp, 0);
		// Counts at or below the last seen one are the window's own or already handled. A higher
		// one means the shot was changed elsewhere, so the views are reloaded and the history,
		// which describes the earlier state, is emptied.
		if (count > fSeenChangeCount) {
			fSeenChangeCount = count;
			DataToScreen();
			clear_undo();
		}
		return true;
	}
	if (what == 'Rmod' && message != nullptr && newValues != nullptr && document != nullptr
		&& table == document->TableID()) {
		if (message->RecordID() == document->RecordId(qoDocument::kSelectedShot)
			&& newValues->ExistsID(kKeyLastClickedShot)) {
			follow_selected_shot(newValues->AsInt32(kKeyLastClickedShot, 0));
			return true;
		}
		if (message->RecordID() == document->RecordId(qoDocument::kSwitchCount)) {
			LockWrite();
			set_live_pin_icon();
			UnlockWrite();
			return true;
		}
	}
	if (what == kMediaReply) {
		add_media_files(message);
		return true;
	}
	return qoSessionGlass::handle_Default(what, message, newValues, oldValues);
}

// The channel a drag moves: the tab's, on the main tab the one the scene
// panel has chosen, else channel A.
int32_t qoseWindowGlass::find_drag_channel(bLayerAccessor* layer, bChannelAccessor* channel)
{
	if (FindSelectedLayer(layer) != 0)
		return -1;
	// Tab channel 2 gives channel 2, while a layer tab has channel 0 and starts from 1. Only the
	// overlay layer then asks the scene panel, whose choice replaces that 1. The channel is looked
	// up without being created, so a missing one makes the drag do nothing.
	int32_t number = fChannel >= 1 && fChannel <= 3 ? fChannel : 1;
	if (fChannel == 0 && fLayerKind == kLayerOverlay)
		if (auto* scene = dynamic_cast<qoseSceneGlass*>(Panel(qosePanel::kScene)))
			number = scene->SelectedChannel();
	return layer->find_channel(channel, number, false);
}

bool qoseWindowGlass::preview_tracked(uint32_t what, zRecord*, zRecord* newValues, zRecord*)
{
	// The view writes a moving point without a notice and then its
	// modifiers with one: the drag reads both from the view itself.
	zRecord track;
	if (newValues != nullptr && newValues->ExistsID(kRukTrackBegin))
		track.SetPoint(kRukTrackBegin, newValues->AsPoint(kRukTrackBegin, zPoint(0, 0)));
	LockRead();
	qosePanelGlass* panel = Panel(CurrentPanelBit());
	zRect frame(0, 0, 100, 100);
	if (eView* view = ViewByID(fPreviewViewID)) {
		frame = view->Frame();
		if (view->ExistsID(kRukTrackPoint))
			track.SetPoint(kRukTrackPoint, view->AsPoint(kRukTrackPoint, zPoint(0, 0)));
		track.SetInt32(kRukModifiers, int32_t(view->AsUInt32(kRukModifiers, 0)));
	}
	// The view's values have been copied, so the GUI lock is let go before the theater is locked
	// for the drag. A panel that takes preview clicks itself ends the handling here.
	UnlockRead();
	if (panel != nullptr && panel->TakesPreviewClicks())
		return false;

	bLayerAccessor layer;
	bChannelAccessor channel;
	qoDocument* document = GetDocument();
	if (find_drag_channel(&layer, &channel) != 0 || document == nullptr || document->SceneAssetSource() == nullptr
		|| fEditorModel == nullptr)
		return true;
	// Only the press carries the begin point. Marking before the geometry function changes
	// anything makes the whole drag, with its many moves, a single undo step. With no current
	// panel the window sets the mark and empties the redo list itself.
	if (newValues != nullptr && newValues->ExistsID(kRukTrackBegin)) {
		if (panel != nullptr) {
			panel->MarkUndo();
		} else {
			fUndo->Mark(int32_t(kUndoMark));
			fUndo->MakeRedoEmpty();
		}
	}
	fEditorModel->LockWrite();
	// fDrag lives in the window because one drag spans several calls, from the press through the
	// moves.
	if (fGeometry)
		fGeometry(frame, fEditorModel, &layer, &channel, what, &track, &fDrag);
	fEditorModel->UnlockWrite();
	Commit();
	return true;
}
