#pragma once
#include <cstdint>
#include <memory>

#include "qoSessionGlass.h"
#include "xRef.h"
#include "zString.h"

class bAssetList;
class bSilentRPC;
class eView;
class ewGridFlow_XI;
class qoAssetGridGlass;
class qomShotGridSource;

// The panel in which the operator picks shots: a grid of one layer's shot
// thumbnails, five layer buttons, the auto-live box and the presenter
// address request. Picking a shot cues it on its layer; with auto-live on
// it goes live 200 ms later unless a double click opened the editor in
// the meantime. Each layer keeps its grid criteria in the main window's
// state record and its selection in the document. The panel's views
// follow the document's auto-live choice and the theater's visibility of
// each layer, whichever window changes them.
//
// The presenter check of an entered address runs on a thread of its own
// with a 1 s time-out; its answer comes back to the window, and a closed
// panel stops it and hears nothing. Main thread.
class qomShotGlass : public qoSessionGlass {
public:
	static constexpr int32_t kTakeDelayMs = 200;
	static constexpr int32_t kProbeTimeoutSeconds = 1;
	static constexpr uint32_t kWhatProbed = 'qmPr';

	qomShotGlass(ePurse& purse, qoDocumentSession* session, bool inMainWindow);
	~qomShotGlass() override;

	uint32_t GridLayerCode() const;
	void SetGridLayerCode(uint32_t code);
	// The grid's selected shot asset: 0, or -1 without one.
	int32_t SelectedShot(int32_t* assetID);
	bAssetList* GetShotList() const { return fShotList; }
	qomShotGridSource* GridSource() const { return fGridSource.get(); }
	bool Probing() const { return fProbe != nullptr; }

	void SelectLayer(uint32_t code);
	void StepShot(int32_t delta);
	void SelectShotByName(const char* text);

	// The visibility views of the layer in the program (qoActions'
	// kPlacePreview or kPlaceLive) show whether its current event is
	// shown. The theater is read first, the views written after.
	void ShowLayerVisibility(uint32_t code, int32_t program);
	void ShowAllLayerVisibility();
	// The layer panel opened or closed by its splitter bar.
	void ShowLayerPanel(bool open);
	bool IsLayerPanelOpen();
	// With auto-live just turned off, tells once what that means, unless
	// the operator asked not to be told again.
	void ShowAutoLiveNotice();
	void SetAutoLiveCheckbox(bool on);
	// For a visibility view: the name of the shot on that layer of that
	// program, or that there is none. False for any other view.
	virtual bool LayerTooltip(const eView& view, zString& text);

	void GetWindowInformation(zRecord& info) override;
	void SetWindowInformation(const zRecord& info) override;
	void InstallHandlers() override;
	void RemoveHandlers() override;
	bool HandleCommand(const char* command) override;
	bool handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	void Prefs_Changed(zRecord& prefs) override;
	void Menu_RebuildItem(zRecord& menu, const char* name, const char* command) override;
	bool TooltipForView(eView& view, zString& text, zRect& rect, zPoint& point) override;
	void OneShot_Fire() override;
	void WindowModalAlert_Response(int32_t question, int32_t button, bool checked) override;
	void WindowModalRequest_Response(int32_t question, int32_t button, const char* text) override;
	void DataToScreen() override;

private:
	bool selection_changed(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool double_clicked(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool layer_pressed(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool autolive_clicked(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	void init_layer_criteria();
	void store_layer_criteria();
	void show_selected_layer();
	void update_layer_window_title();
	void select_shot(bool take);
	void select_row(int32_t row);
	void take_live();
	void edit_selected_shot(bool open);
	bool shot_command(const char* command);
	void move_shot_to_layer(uint32_t code);
	void ask_presenter_address(const char* previous, const char* typed);
	void presenter_entered(int32_t button, const char* text);
	void presenter_answered(const zRecord& answer);
	void add_presenter(const char* address);
	bool set_layer_visibility(const zRecord& values);
	bool document_changed(const zRecord& message, const zRecord& newValues);
	void show_auto_live_state_locked(bool on);
	void follow_layer_selection();
	void stop_observing();

	const bool fInMainWindow;
	bool fTakeCancelled = false;
	bAssetList* fShotList = nullptr;  // one reference
	std::unique_ptr<qomShotGridSource> fGridSource;
	qoAssetGridGlass* fGridGlass = nullptr;  // embedded; the sash owns it
	xRef<ewGridFlow_XI> fGridFlow;
	int32_t fRenameAssetId = 0;
	std::unique_ptr<bSilentRPC> fProbe;
	zString fProbeTyped;
	int32_t fObserverID = 0;  // the sash's, while the handlers are installed
};
