#pragma once
#include <cstdint>

#include "qosePanelGlass.h"
#include "qosePanelGrid.h"

// The shot editor's media panel: the document's assets in a grid filtered
// by the selected layer tab's criteria; the asset picked becomes the
// selected channel's source, and the remove button takes the selected
// asset out of the document. Each layer tab keeps its own filter for the
// window's lifetime. The grid's icon scale is kept in the window
// information as "media_asset_icon_scale".
//
// The asset table's notes are shared: the panel answers false to them, so
// the other panels and grids see them too. GUI thread only.
class qoseMediaGlass : public qosePanelGlass {
public:
	qoseMediaGlass(ePurse& purse, qosePanelHost* host);
	~qoseMediaGlass() override;

	void GetWindowInformation(zRecord& info) override;
	void SetWindowInformation(const zRecord& info) override;
	void InstallHandlers() override;
	bool HandleCommand(const char* command) override;
	void Prefs_Changed(zRecord& prefs) override;
	void DataToScreen() override;
	void ScreenToData() override;

	qosePanelGrid& Grid() { return fGrid; }

private:
	bool selection_changed(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	int32_t apply_selection();
	void update_remove_button();
	void remove_selected();

	qosePanelGrid fGrid;
};
