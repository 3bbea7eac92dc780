#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qoSessionGlass.h"
#include "xRef.h"
#include "zString.h"

class bAssetList;
class bAssetManager;
class ePopup_XI;
class eView;
class qoAudioMeterBinder;
class qoDisplayGlass;
class qomBroadcastGlass;
class qomShotGlass;
class roMediaBuffer;
class roXICapturePlugs;
class zRecord;

// The transition popups' rules, apart from any window so that they can be
// checked on their own. A popup is a record with 'sele' (its selected
// item) and one child per item ('titl', 'cmd.', 'runi').
namespace qomTransitions {

constexpr int32_t kPopupCount = 3;
constexpr int32_t kSpeedCount = 5;
// The five speeds of the duration popup, slowest first, in microseconds.
extern const int64_t kSpeeds[kSpeedCount];
constexpr const char* kPageCurlID = "CIPageCurlTransition";

// The items every popup offers: each transition asset (media type 12 or
// 6) in asset order, a separator, and the item that opens the editor.
void BuildItems(bAssetManager* assets, zRecord& items);
// Drops the popup's items whose unique id is no longer offered and
// appends, at the end, the offered ones it lacks; items without a unique
// id stay where they are. The selected item stays selected: 'sele' moves
// with it, and becomes -1 (none) when it was dropped.
void MergeItems(zRecord& popup, const zRecord& offered);
// The item a popup falls back to when its selection is past its items.
int32_t FallbackSelection(int32_t itemCount);
// The duration popup's entry for a transition duration.
int32_t DurationEntry(int64_t micros);

}  // namespace qomTransitions

// The controller of a document session's main window: the live program
// and the preview, the shots panel, the broadcast panel, the three
// transition popups with the duration popup and Go, the panel toggles,
// the aspect ratio, import, and saving and closing the document.
//
// It embeds the two display glasses, the shots panel it is given and
// the broadcast panel; the window's sash owns them. The panel layout and
// the transition choices live in the document's main window state
// record; the document's current transition is the active popup's.
//
// Alerts and panels answer later, as notifications; the close is a small
// machine: idle, waiting for the 'clos' answer, waiting for the save it
// started (fCloseAfterSave), which ends allowing or refusing the close.
//
// Main thread. View variables are written under the glass's view write
// lock, never while a theater or document lock is taken: what is needed
// is read under the view lock, which is let go before the write.
class qomWindowGlass : public qoSessionGlass {
public:
	static constexpr uint32_t kAlertClose = 'clos';
	static constexpr uint32_t kAlertOverwrite = 'qomO';
	static constexpr uint32_t kAlertNotWritten = 'noWt';
	static constexpr uint32_t kAlertTutorial = 'tuto';
	static constexpr uint32_t kAlertUpgrade = 'vUpg';
	static constexpr uint32_t kAlertNo3D = 'no3D';
	static constexpr uint32_t kAlertNoSound = 'noSd';
	// The "do not tell again" box of the no-sound notice.
	static constexpr const char* kNoSoundCheckbox = "no_sound_device";
	static constexpr uint32_t kPanelImport = 'iPnl';
	static constexpr uint32_t kPanelSave = 'qomS';
	static constexpr uint32_t kAssetManagerDialog = 'qoAM';
	static constexpr float kDefaultSplitter = 0.65f;
	static constexpr float kVideoFPS = 30.0f;
	static constexpr const char* kDownloadPage = "https://www.vantrel.com/downloads";

	// shots (may be null) is the window's shots panel, already made; this
	// glass embeds it.
	qomWindowGlass(ePurse& purse, qoDocumentSession* session, qomShotGlass* shots);
	~qomWindowGlass() override;

	void SetOwnerSash(eSash* sash) override;
	void GetWindowInformation(zRecord& info) override;
	void SetWindowInformation(const zRecord& info) override;
	void WindowShown(bool shown) override;
	int32_t State_CloseRequest() override;
	void InstallHandlers() override;
	void RemoveHandlers() override;
	bool HandleCommand(const char* command) override;
	bool handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	void Ticker_Tick(int64_t milliseconds) override;
	void Menu_RebuildItem(zRecord& menu, const char* name, const char* command) override;
	void WindowModalAlert_Response(int32_t question, int32_t button, bool checked) override;
	void DataToScreen() override;
	bool TooltipForView(eView& view, zString& text, zRect& rect, zPoint& point) override;
	// The popup's tooltip: the localised "tip_trans_popup_s" with the
	// popup's localised title; false for any other view.
	virtual bool TransitionPopupTooltip(const zRecord& view, zString& text);

	bAssetList* GetShotList() const;
	qoDisplayGlass* LiveDisplay() const { return fLiveDisplay; }
	qoDisplayGlass* PreviewDisplay() const { return fPreviewDisplay; }
	qomBroadcastGlass* BroadcastGlass() const { return fBroadcastGlass; }
	bool CloseWaitsForSave() const { return fCloseAfterSave; }

	// The panels; wanted -1 flips, 0 or 1 asks for that visibility. Each
	// answers the visibility afterwards.
	bool TogglePreview(int32_t wanted, bool relayout);
	bool ToggleStats(int32_t wanted);
	bool ToggleLayerHelpers(int32_t wanted);
	bool ToggleMasterAudio(int32_t wanted);
	bool ToggleShotList(int32_t wanted, bool relayout);

	void ChangeAspectRatio(uint32_t code);
	void ApplyAspectRatio();
	void SelectTransitionSlot(int32_t n);
	void OpenAssetManager(bool automatic);

	// The live program full screen on that external monitor; 0 ends it.
	// The id is kept even when the monitor refuses.
	void ActivateDisplay(int64_t displayID);
	int64_t ExternalDisplayID() const { return fExternalDisplayId; }
	// bind: the master meters follow the session's audio output and the
	// fader shows the document's master volume; else they stop following.
	void BindMasterMeters(bool bind);
	// The volume goes to the session's audio output.
	void ApplyMasterVolume(float volume);
	// Each program's audio layer titled with its shot's asset name.
	void UpdateAudioLayerTitles();
	// The master meters' binder, for tests.
	qoAudioMeterBinder* MeterBinder() const { return fMeterBinder.get(); }

private:
	struct TransitionPopup {
		std::string name;
		int32_t number = 0;
		int32_t viewID = 0;
		xRef<ePopup_XI> popup;
	};

	// Construction and layout (qomWindowGlass.cpp, qomWindowLayout.cpp).
	void observe_document(bool observe);
	void create_views();
	void attach_program_views();
	void restore_panels();
	void update_layer_splitter();
	void start_ticker();
	void update_title();
	bool toggle_panel(const char* viewName, eView* view, const char* splitter, int32_t wanted, bool relayout);
	bool toggle_command(const char* command);
	bool set_layer_visibility(const zRecord& message);
	void refit_shots(const std::vector<int32_t>& shots);
	void aspect_ratio_command(const char* command, bool* handled);

	// Saving, closing, alerts and import (qomWindowSave.cpp).
	void save();
	void ask_save_as();
	void save_panel_answered(const zRecord& answer);
	void write_document_to(const char* path);
	void close_answered(bool allowed);
	void import_answered(const zRecord& answer);
	void upgrade_answered(int32_t button, bool checked);
	void tell_no_sound_device();
	bool any_asset_unavailable();

	// Ticker, master audio and menus (qomWindowTicker.cpp, qomWindowMenus.cpp).
	bool master_fader_changed(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool master_audio_command(const char* command);
	bool device_command(const char* command);
	void keep_device_settings(int32_t assetID, roXICapturePlugs* plugs);
	roMediaBuffer* live_video_target() const;
	bool view_visible(int32_t viewID, bool withParents);
	void build_external_display_menu(zRecord& menu);
	void build_capture_device_menu(zRecord& menu);
	// The aspect ratio code of an aspect ratio command; 0 for others.
	static uint32_t aspect_code(const char* command);

	// Transitions (qomWindowTransitions.cpp).
	void load_transition_state();
	void add_transition_popup(int32_t number, const char* viewName);
	void refresh_transition_popup(int32_t n);
	void mark_active_transition();
	void fill_duration_popup();
	void update_duration_popup();
	bool transition_popup_changed(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	void make_current_transition(int32_t popup);
	void open_transition_window(const char* uniqueID);
	void take_preview();
	bool transition_command(const char* command);

	qomShotGlass* fShotGlass;               // embedded here; the sash owns it
	qoDisplayGlass* fLiveDisplay = nullptr;     // the sash owns it
	qoDisplayGlass* fPreviewDisplay = nullptr;  // the sash owns it
	qomBroadcastGlass* fBroadcastGlass = nullptr;  // the sash owns it
	std::unique_ptr<qoAudioMeterBinder> fMeterBinder;
	std::vector<TransitionPopup> fTransitionPopups;
	int64_t fExternalDisplayId = 0;
	int32_t fShotListViewId = 0;
	int32_t fPreviewViewId = 0;
	int32_t fLiveLayersViewId = 0;
	int32_t fPreviewLayersViewId = 0;
	int32_t fMasterAudioViewId = 0;
	int32_t fStatsViewId = 0;
	int32_t fAutoLiveViewId = 0;
	bool fCloseAfterSave = false;
	bool fObserving = false;
	zString fSaveAsPath;
	class BroadcastHost;
	std::unique_ptr<BroadcastHost> fBroadcastHost;
};

// A main window's shots panel, made before the glasses that use it; a
// service document's shows smaller icons. The caller hands it on to
// qomEmbedMainWindowGlasses.
qomShotGlass* qomNewShotsPanel(qoDocumentSession* session);
// Fills a main window's sash with its glasses in their order: the service
// glass and the service's status-update glass (either may be null; the
// sash takes them) come before the main glass, which gets the shots panel
// (taken). Answers the main glass, which the sash owns.
qomWindowGlass* qomEmbedMainWindowGlasses(eSash& sash, qoDocumentSession* session, qomShotGlass* shots,
	eGlass* serviceGlass, eGlass* statusGlass);
// The same with a shots panel made here.
qomWindowGlass* qomEmbedMainWindowGlasses(eSash& sash, qoDocumentSession* session, eGlass* serviceGlass,
	eGlass* statusGlass);
// Once the window shows: the first shot of the panel's list goes into
// the preview of the normal layer.
void qomCueFirstShot(qomWindowGlass& glass);
