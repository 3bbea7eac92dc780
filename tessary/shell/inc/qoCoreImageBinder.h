#pragma once
#include <cstdint>
#include <memory>

#include "qoFilterParams.h"
#include "xRef.h"
#include "zString.h"

class bAssetList;
class bAssetManager;
class bShotModel;
class eView;
class roEventAccessor;
class roXICoreImageAccess;
class zRecord;
struct zRect;

// Joins the engine's image filters to the shot editor's parameter panels:
// the catalogue of filters (through the "roXICoreImageAccess" interface of
// the filter renderer asset), the menus of image sources, the merging of
// stored values into widget descriptions and back, clicks in a preview as
// position values, and a layer's filter list in its filter event (the
// child event of type 7 that holds a "filter_list").
//
// A filter is a "filter" record ('name' the display name, 'type' the
// filter's name) whose children are "parameter" records with 'flot',
// 'imag' (an asset id, or with side items one of the codes 0 to 3) or
// 'vect' values. In document files image values are unique ids; the
// document converts them with filter_params_to_names / _ids.
//
// Main thread. Theater changes are made under the theater's write lock,
// taken through the shot event's accessor.
class qoCoreImageBinder {
public:
	static constexpr const char* kFilterRendererID = "roCoreImageFilterRenderer";
	// Modifier bits of a click.
	static constexpr uint32_t kModControl = 1;
	static constexpr uint32_t kModShift = 2;
	static constexpr uint32_t kModCommand = 4;
	static constexpr uint32_t kModOption = 8;

	// assets: the model's asset manager. commandPrefix: "cmd_filter_" or
	// "cmd_trans_"; sideItems: image menus begin with none, left side,
	// right side and the default shading.
	qoCoreImageBinder(bShotModel& model, bAssetManager& assets, const char* commandPrefix, bool sideItems);
	~qoCoreImageBinder();
	qoCoreImageBinder(const qoCoreImageBinder&) = delete;
	qoCoreImageBinder& operator=(const qoCoreImageBinder&) = delete;

	// The catalogue with a reference the caller releases; false without the
	// filter renderer asset or when its renderer does not answer.
	xRef<roXICoreImageAccess> filter_access();  // empty without the renderer asset
	// One item per filter of the catalogue: title the display name,
	// command prefix + name, item name the filter's name.
	void FillFilterMenu(zRecord& menu);
	// The widget description of the filter so named; null without
	// catalogue or filter.
	std::unique_ptr<zRecord> NewFilterDescription(const zString& filterName);
	static int32_t MenuIndexOfName(zRecord& menu, const zString& name);  // -1 when none

	// The image choices: with side items the four codes and a separator,
	// then every listed picture source whose unique id resolves ('rsid' =
	// the asset id).
	void FillImageMenu(zRecord& menu, bool sideItems);
	// The index of the item whose 'rsid' is the value in a fresh menu; 0
	// when none.
	int32_t ImageMenuIndex(int32_t rsid);
	// Gives every image popup of the description below the container a
	// fresh image menu, keeping its selected index.
	void FillImagePopups(eView* container, zRecord& description);

	// Stored values into the description: hints to positions, the first
	// 'flot' of a slider's name (not for empty ranges), the first 'imag'
	// of a popup's name as its menu index. Others keep their defaults.
	void MergeFilterValues(zRecord& description, zRecord& filter);
	void SetPositionHints(zRecord& description);
	// Views back into the filter: a popup's current item 'rsid' (0 when it
	// has none), a slider's v as min + (max - min) * v. Positions are not
	// read from views.
	void ReadParamViews(eView* container, zRecord& description, zRecord& filter);

	// A click ('trkP', 'mods') in a view: x and y as fractions, y upwards,
	// clamped to 0..1; false without a point.
	static bool PointToPosition(zRecord& message, const zRect& viewRect, float vector[4], uint32_t& modifiers);
	// The position widget that takes clicks with these modifiers: the
	// first none, the second shift, the third command, the fourth control,
	// the fifth and later any.
	static bool FindPositionWidget(zRecord& description, uint32_t modifiers, zString& name, float vector[4]);

	// Points filterEvent (lock mode 3, the layer accessor's undo) at the
	// layer's filter event, attaching the filter renderer first when asked
	// and there is none. 0, or -1 when there is still none; filterEvent is
	// only ever pointed at an event of type 7.
	int32_t find_filter_event(roEventAccessor& layerEvent, roEventAccessor& filterEvent, bool attach);
	// The layer's list, or an empty one without a filter event.
	void LoadFilterList(roEventAccessor& shotEvent, roEventAccessor& layerEvent, zRecord& list);
	// The list into the filter event with undo, its counter raised;
	// without a filter event the caller's list is emptied.
	void StoreFilterList(roEventAccessor& shotEvent, roEventAccessor& layerEvent, zRecord& list);
	// Appends a copy of the last filter, or a new one of the command's
	// type (the command without the prefix) with the display name.
	void AddFilter(roEventAccessor& shotEvent, roEventAccessor& layerEvent, zRecord& list, const char* displayName,
		const char* command);
	// Removes the selected filter (the selection moves back at the end,
	// -1 when none remain); the last one takes the filter event with it.
	void RemoveFilter(roEventAccessor& shotEvent, roEventAccessor& layerEvent, zRecord& list, int32_t& selected);
	// A filter of the catalogue's type: parameters cleared, name and type
	// set. Nothing changes for a name the catalogue does not know.
	void SetFilterType(roEventAccessor& shotEvent, roEventAccessor& layerEvent, zRecord& list, zRecord& filter,
		const char* filterName);
	void SetFilterPosition(roEventAccessor& layerEvent, zRecord& list, zRecord& filter, const zString& name,
		const float vector[4]);

	int32_t FilterRendererAsset() const { return fFilterAsset; }
	const zString& CommandPrefix() const { return fPrefix; }

private:
	void store_found(roEventAccessor& filterEvent, zRecord& list);
	bool filter_display_name(const char* filterName, zString& displayName);

	bShotModel& fModel;
	const bool fSideItems;
	bAssetManager* const fAssets;
	const zString fPrefix;
	const int32_t fFilterAsset;
	xRef<bAssetList> fImageSources;  // empty when it could not be made
};
