#pragma once
#include <cstdint>
#include <memory>

#include "qosePanelGlass.h"
#include "xRef.h"

class bShotModel;
class ePhoenix;
class eRecordDataSource;
class ewGridList_XI;
class qoCoreImageBinder;

// The shot editor's panel for the image filters of the selected layer: a
// grid list of the layer's filters, add and remove buttons, a popup of the
// engine's filters that sets the selected filter's type, and the selected
// filter's parameter widgets. Slider and popup changes, and clicks in the
// editor's preview for position parameters, go into the layer's filter
// event through the binder.
//
// Views: "qose_filter_gridlist" (the rows are the filter records, each with
// "name" and "type"), "qose_filter_popup", "filter_remove_button",
// "qose_filter_ghoster" around "qose_filter_container" (the parameter rows),
// and "filter_container" / "filter_not_available" with
// "filter_not_available_msg1" for a machine that cannot run filters. The
// preview is "preview_video_view".
//
// Main thread, as every glass. The host, the description store, the model
// and the asset manager are borrowed and outlive the panel.
class qoseFilterGlass : public qosePanelGlass {
public:
	static constexpr uint32_t kPanelBit = 128;

	qoseFilterGlass(ePurse& purse, qosePanelHost* host, ePhoenix& phoenix, bShotModel& model, bAssetManager& assets);
	~qoseFilterGlass() override;

	bool TakesPreviewClicks() override { return true; }
	void InstallHandlers() override;
	// The grid lets go of the rows before the panel goes.
	void RemoveHandlers() override;
	// "cmd_filter_add", "cmd_filter_remove", "cmd_filter_" + a filter's
	// name; false for others.
	bool HandleCommand(const char* command) override;
	// Image popups are refilled as assets come and go.
	bool handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	bool ParamChanged(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	// A parameter slider's value as "%.2f".
	bool TooltipForView(eView& view, zString& text, zRect& rect, zPoint& point) override;
	void DataToScreen() override;
	void ScreenToData() override;

	int32_t SelectedFilter() const { return fSelected; }
	// The grid's rows and selection (what a click in the grid changes).
	eRecordDataSource* FilterRows() const { return fRows.get(); }

protected:
	// What the feature check reads: the video target of the editor's
	// preview tickers; null without a preview.
	virtual const zRecord* PreviewVideoTarget();

private:
	bool selection_changed(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool preview_clicked(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool features_met();
	void add_filter();
	void remove_filter();
	void set_filter_type(const char* filterName);
	// Loads the list again, stores the selection into it, shows it.
	void reload(int32_t selected);
	void refresh_grid();
	void update_remove_button();
	void show_parameters(zRecord& filter);
	zRecord* selected_filter();  // null when none is selected
	bool attach_layer(roEventAccessor* layer);

	ePhoenix& fPhoenix;
	bShotModel& fModel;
	bAssetManager& fAssets;
	int32_t fSelected = -1;
	xRef<ewGridList_XI> fGrid;
	std::unique_ptr<eRecordDataSource> fRows;
	std::unique_ptr<zRecord> fList;
	std::unique_ptr<zRecord> fMenu;         // null until filled
	std::unique_ptr<zRecord> fDescription;  // of the selected filter; null until one is shown
	int32_t fPopupID = 0;
	std::unique_ptr<qoCoreImageBinder> fBinder;
	int32_t fObserverID = 0;  // observing the asset table when non-zero
};
