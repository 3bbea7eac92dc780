#pragma once
#include <cstdint>
#include <memory>

class bAssetList;
class qoAssetGridGlass;
class qoAssetGridSource;
class qosePanelGlass;
class zRecord;

// One asset grid of a shot editor panel: its id list in the document's
// asset manager, the grid's data source and the embedded grid glass.
// The sash deletes the glass; the list and the source go with this.
// GUI thread only.
class qosePanelGrid {
public:
	// The view names of the grid, in qoAssetGridGlass::Configure's order.
	struct Views {
		const char* grid;
		const char* search;
		const char* popup;
		const char* bigger;
		const char* smaller;
		const char* help;
	};

	qosePanelGrid();
	~qosePanelGrid();
	qosePanelGrid(const qosePanelGrid&) = delete;
	qosePanelGrid& operator=(const qosePanelGrid&) = delete;

	// Makes the list, the source and the glass and embeds the glass in
	// the panel's sash; nothing without an asset manager. Dropped
	// documents are "hqtz" in a streaming-service document, else "kbrt".
	void Create(qosePanelGlass& panel, const Views& views);

	qoAssetGridGlass* Glass() const { return fGlass; }
	qoAssetGridSource* Source() const { return fSource.get(); }
	int32_t SelectedAsset() const;  // 0 for none
	void Select(int32_t assetID);
	// The tab's criteria to the grid, and the grid's back to the tab.
	void CriteriaFromTab(const zRecord* tab);
	void CriteriaToTab(zRecord* tab) const;
	// The icon flags of the performance preferences.
	void ApplyPrefs(zRecord& prefs);

private:
	bAssetList* fList = nullptr;  // one reference
	std::unique_ptr<qoAssetGridSource> fSource;
	qoAssetGridGlass* fGlass = nullptr;  // the sash's
};
