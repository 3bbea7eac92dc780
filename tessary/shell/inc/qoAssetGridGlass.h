#pragma once
#include <cstdint>
#include <memory>

#include "eGlass.h"
#include "xRef.h"
#include "zString.h"

class bAssetList;
class ePopup_XI;
class ewGridFlow_XI;
class qoAssetGridSource;
class zRecord;

// The glass of one thumbnail grid of assets in a window: the grid (a flow
// grid of the widget plug-in) over a qoAssetGridSource, a search field, a
// filter popup with its help area, bigger and smaller buttons and an
// optional icon-size slider. It keeps the grid's criteria (a criteria set,
// see bCriteriaAccessor), refills the list when they change, and answers
// the open and reveal commands of the grid's context menu.
//
// The owner makes the source, gives it its list, embeds the glass and
// calls Configure with the view names of its own description before the
// window installs its handlers. Several grid glasses may share a window:
// each answers only the notes about its own list and assets. The glass
// has its window observe the list's refills ('fchg') and the assets' icon
// state ('icSt'), layer ('bcly') and default mark ('bDeA'); an owner whose
// grid should also reload when assets come and go ('Rnew', 'Rdel') has
// the window observe the asset table itself. Main thread.
class qoAssetGridGlass : public eGlass {
public:
	static constexpr float kScaleStep = 0.05f;
	static constexpr float kLargestScale = 2.0f;
	static constexpr float kSmallestScale = 0.05f;

	explicit qoAssetGridGlass(ePurse& purse);
	~qoAssetGridGlass() override;

	// Neither list nor source is owned; both outlive the glass. slider may
	// be null (no slider).
	void Configure(bAssetList* list, qoAssetGridSource* source, const char* grid, const char* search,
		const char* popup, const char* bigger, const char* smaller, const char* help, const char* slider);

	int32_t GetSelectedAssetID(int32_t* id);  // -1 without a source or selection
	int32_t SelectAsset(int32_t id);          // the source's answer; -1 without source or grid
	void RedrawAsset(int32_t id);             // 0: every cell
	// The list was refilled: find the selection again and reload. An id
	// that is not this glass's list's is ignored (0 stands for any).
	void ListChanged(int32_t listID);
	// Keeps a copy and refreshes with the search field, under the
	// window's write lock.
	void SetCriteria(const zRecord& criteria);
	void GetCriteria(zRecord* criteria) const;  // nothing without criteria
	// Refills the list from the criteria when they changed, fills the
	// popup and the help text; with search also the search field. The
	// caller holds the window's write lock.
	void Refresh(bool withSearch);

	// The icon scale and the slider's value (0..1) for each other.
	static float ScaleForSlider(float value);
	static float SliderForScale(float scale);  // clamped to 0..1
	void SyncIconSizeSlider();

	// eGlass.
	void WindowShown(bool shown) override;
	void InstallHandlers() override;
	void RemoveHandlers() override;
	bool HandleCommand(const char* command) override;
	bool handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	bool TooltipForView(eView& view, zString& text, zRect& rect, zPoint& point) override;

private:
	bool search_text_changed(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool filter_item_chosen(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool help_area_clicked(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool icon_size_changed(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	void set_scale(float scale);
	void reload();
	bool in_list(int32_t assetID) const;
	bool grid_visible();

	bAssetList* fList = nullptr;
	qoAssetGridSource* fSource = nullptr;
	zString fGridName;
	zString fSearchName;
	zString fPopupName;
	zString fBiggerName;
	zString fSmallerName;
	zString fSliderName;
	zString fHelpName;
	xRef<ewGridFlow_XI> fGrid;
	xRef<ePopup_XI> fPopup;
	zString fBiggerCommand;
	zString fSmallerCommand;
	std::unique_ptr<zRecord> fCriteria;
	int32_t fGridViewID = 0;
};
