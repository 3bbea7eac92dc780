#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "qoSessionGlass.h"
#include "qosePanelHost.h"
#include "xRef.h"
#include "zPoint.h"
#include "zRect.h"
#include "zString.h"

class ewTabView_XI;
class qoDisplayGlass;
class qosePanelGlass;
class zUndo;

// Panel bits of the shot editor and the items of its panel tab view
// ("edit_tab"); a bit outside the table maps to item 2, an item outside it
// reads as bit 16.
namespace qosePanel {
constexpr uint32_t kText = 1;
constexpr uint32_t kPosition = 2;
constexpr uint32_t kPlayback = 4;
constexpr uint32_t kScene = 8;
constexpr uint32_t kMedia = 16;
constexpr uint32_t kMotion = 32;
constexpr uint32_t kNone = 64;
constexpr uint32_t kFilters = 128;
constexpr uint32_t kChromaKey = 256;
constexpr int32_t kItemCount = 9;

uint32_t BitOfItem(int32_t item);
int32_t ItemOfBit(uint32_t bit);
}  // namespace qosePanel

// One layer tab of the editor: the layer kind it edits (1 main, 2
// background, 3 foreground, 4 audio, 5 text), its channel (0 none, 1 to 3
// A to C), its check box view, its criteria set (owned; may be null), the
// panels it shows and the one it opens on.
class qoseLayerTab {
public:
	void Set(int32_t kind, int32_t channel, const char* viewName, const zRecord* criteria, uint32_t mask,
		uint32_t defaultPanel);
	int32_t Kind() const { return fKind; }
	int32_t Channel() const { return fChannel; }
	const char* ViewName() const { return fViewName.String(); }
	zRecord* Criteria() const { return fCriteria.get(); }
	uint32_t Mask() const { return fMask; }
	uint32_t DefaultPanel() const { return fDefaultPanel; }
	bool HasPanel(uint32_t bit) const { return (fMask & bit) != 0; }

private:
	int32_t fKind = 0;
	int32_t fChannel = 0;
	zString fViewName;
	std::unique_ptr<zRecord> fCriteria;
	uint32_t fMask = 0;
	uint32_t fDefaultPanel = qosePanel::kMedia;
};

// What a drag in the preview carries between its mouse events: the anchors
// the layer geometry function keeps (three points) and one number.
struct qoseDragState {
	zPoint position;
	zPoint scale;
	zPoint rotation;
	float ratio = 1.0f;
};

// The layer geometry function of the position panel: moves, scales or
// turns the channel's object by the drag message ('trkB', 'trkP', 'mods').
// The caller holds the editor model's write lock.
using qoseGeometryFunction = std::function<void(const zRect& previewFrame, qoEditorModel* model,
	bLayerAccessor* layer, bChannelAccessor* channel, uint32_t what, zRecord* newValues, qoseDragState* drag)>;

// The controller of the shot editor window ("edit_win" of "edit_gui"): it
// edits one shot asset and the theater event holding the shot's layers,
// with one layer tab per layer and channel, a tab view of panels for the
// selected layer, a live preview of the shot over a scratch shot of the
// editor model, and the shot's undo history. As the inspector it follows
// the document's selected shot.
//
// Locks, the order every window of the shot editor keeps: the window's GUI
// lock first, then the theater's (through the editor model or an accessor),
// then the document's and the asset table's. No GUI lock is taken while a
// theater or document lock is held; the render threads never take one.
//
// Main thread, as every glass; the preview draws on its own ticker thread.
class qoseWindowGlass : public qoSessionGlass, public qosePanelHost {
public:
	static constexpr int32_t kTabCount = 8;
	static constexpr uint32_t kWindowClass = 'sEdt';

	qoseWindowGlass(ePurse& purse, qoDocumentSession* session, int32_t shotAssetID, bool inspector,
		uint32_t openingLayer);
	~qoseWindowGlass() override;

	// The tab an opening layer option starts on: 'text' 1, 'over' 2, 'undr'
	// 3, 'audi' 4, anything else 0.
	static int32_t InitialTabOfOption(uint32_t option);

	void GetWindowInformation(zRecord& info) override;
	void SetWindowInformation(const zRecord& info) override;
	void InstallHandlers() override;
	void RemoveHandlers() override;
	bool HandleCommand(const char* command) override;
	bool handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	void Menu_RebuildItem(zRecord& menu, const char* name, const char* command) override;
	void DataToScreen() override;
	void ScreenToData() override;

	qoDocumentSession* Session() override { return fSession; }
	bAssetManager* AssetManager() override;
	qoDisplayGlass* PreviewDisplay() override { return fPreview; }
	int32_t SetChannelSource(int32_t assetID, bChannelAccessor* channel) override;
	void Commit() override;
	void RefreshLayerTabs() override;
	void RefreshEditor() override { DataToScreen(); }
	uint32_t CurrentPanelBit() override;
	int32_t FindSelectedLayer(bLayerAccessor* layer) override;
	zRecord* LayerCriteria() override;

	// Selects tab 0 to 7 (others are ignored): the layer is made, the panel
	// items of its mask enabled, and its default panel shown when the shown
	// one was the previous tab's default or the layer was not visible.
	void SelectLayerTab(int32_t index);
	// Enables the panel items whose bits are in the mask, disables the others.
	void ApplyPanelMask(uint32_t mask);
	// The position panel's geometry, run for drags in the preview.
	void SetGeometryFunction(qoseGeometryFunction function) { fGeometry = std::move(function); }

	int32_t SelectedTab() const { return fSelectedTab; }
	const qoseLayerTab& Tab(int32_t index) const { return fTabs[size_t(index)]; }
	zUndo* Undo() const { return fUndo.get(); }
	int32_t ShotEventId() const { return fShotEventID; }
	int32_t SeenChangeCount() const { return fSeenChangeCount; }
	int32_t ScratchShotId() const { return fScratchShotID; }
	bool IsInspector() const { return fInspector; }
	const char* LivePinIcon() const { return fLivePinIcon; }
	qosePanelGlass* Panel(uint32_t bit) const;

private:
	void build_layer_tabs();
	zRecord layer_criteria(const char* filterName, const char* criteriaName);
	void bind_edited_shot();
	void update_title();
	void sync_splitter();
	void install_view_handlers();
	int32_t initial_layer_tab();
	void init_layer_tab_view(int32_t index, bool selected);
	void create_panels();
	void add_panel(qosePanelGlass* panel, uint32_t bit);
	void attach_preview();
	void link_scratch_shot();
	void ensure_layer(int32_t kind);
	bool is_layer_visible(int32_t kind);
	// Visible, with a source on one of its channels at least.
	bool layer_shows_something(int32_t kind);
	bool is_channel_visible(bLayerAccessor* mainLayer, int32_t channel);
	bool is_channel_ghosted(int32_t channel);
	void refresh_layer_tabs_locked();
	void set_live_pin_icon();
	void toggle_area(const char* viewName, bool* shown);
	void undo_or_redo(bool redo);
	void clear_undo();
	void follow_selected_shot(int32_t assetID);
	void add_media_files(zRecord* reply);
	void screen_to_layers_locked();
	bool layer_tab_clicked(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool preview_tracked(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	int32_t find_drag_channel(bLayerAccessor* layer, bChannelAccessor* channel);
	void stop_observing();

	std::array<qoseLayerTab, kTabCount> fTabs;
	int32_t fSelectedTab = -1;
	bool fInspector;
	bool fLocked = false;
	uint32_t fOpeningLayer;
	bool fPreviewShown = true;
	int32_t fPreviewAreaID = 0;
	int32_t fPreviewViewID = 0;
	int32_t fLivePinID = 0;
	int32_t fEditTabID = 0;
	int32_t fScratchShotID = 0;
	int32_t fShotEventID = 0;
	int32_t fObservedShotID = 0;     // the event whose counter is observed
	int32_t fSeenChangeCount = 0;
	bool fObservingDocument = false;
	int32_t fObserverID = 0;         // the sash's, kept for the destructor
	std::unique_ptr<zUndo> fUndo;
	xRef<ewTabView_XI> fTabXI;
	qoseDragState fDrag;
	qoseGeometryFunction fGeometry;
	const char* fLivePinIcon = "";
	qoDisplayGlass* fPreview = nullptr;  // the sash's
	std::array<qosePanelGlass*, qosePanel::kItemCount> fPanels{};  // the sash's, by panel item
};
