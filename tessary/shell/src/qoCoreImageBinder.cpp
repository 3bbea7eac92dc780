/*
 * Connects the image filters on a shot's layers with the menus and views that edit them. It fills
 * menus with filters and images, moves parameter values between a filter record and its widget
 * description, and maps clicks in the preview to position widgets. A filter list is a record with
 * one child per filter, kept on a filter event below the layer's event; find_filter_event finds
 * that event or attaches one. The editing methods change the caller's list and write it back whole
 * through store_found. Those that take the shot's event hold its write lock from the search to the
 * store.
 */
#include "qoCoreImageBinder.h"

#include <algorithm>
#include <cstring>

#include "bAssetList.h"
#include "bAssetManager.h"
#include "bKeys.h"
#include "bShotModel.h"
#include "eDataGlass.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "roCoreImageAccess.h"
#include "roEventAccessor.h"
#include "roFieldIDs.h"
#include "roFilterAccessor.h"
#include "roTheater.h"
#include "zGUIAccessor.h"
#include "zRect.h"
#include "zRecord.h"

namespace {

constexpr const char* kFilterTag = "filter";

// The side choices of transitions' image menus, in order.
const struct {
	const char* title;
	// Goes into the same menu field as an image's asset ID, so ImageMenuIndex finds both with one
	// search.
	int32_t rsid;
} kSideItems[] = {
	{ "capture_none", 0 },
	{ "transition_left_side", 1 },
	{ "transition_right_side", 2 },
	{ "transition_default_shading", 3 },
};

// Position widgets take clicks by their rank among positions.
const struct {
	uint32_t mask;
	const char* hint;
} kPositionRanks[] = {
	{ 0, "mouse_in_preview" },
	{ qoCoreImageBinder::kModShift, "mouse_in_preview_shift" },
	{ qoCoreImageBinder::kModCommand, "mouse_in_preview_alt" },
	{ qoCoreImageBinder::kModControl, "mouse_in_preview_ctrl" },
};
// For ranks beyond the table: with every bit set, the test in FindPositionWidget accepts whatever
// modifiers are held.
constexpr uint32_t kAnyModifiers = 0xffffffffu;

uint32_t rank_mask(int32_t rank)
{
	return rank < int32_t(std::size(kPositionRanks)) ? kPositionRanks[rank].mask : kAnyModifiers;
}

const char* rank_hint(int32_t rank)
{
	return rank < int32_t(std::size(kPositionRanks)) ? kPositionRanks[rank].hint : kPositionRanks[0].hint;
}

const char* localized(const char* key)
{
	// Without a dictionary or a translation the key itself is shown.
	const char* text = ePatois::Default() != nullptr ? ePatois::Default()->Lookup(key) : nullptr;
	return text != nullptr ? text : key;
}

// The asset list of picture sources: files, live video, live audio and
// video.
bAssetList* new_image_source_list(bAssetManager* assets)
{
	zRecord criteria;
	// The children are alternatives: an asset that fits one of the three types is listed.
	criteria.SetInt32(kKeyFilterOperator, kFilterOr);
	for (int32_t type : { kMediaFile, kMediaLiveVideo, kMediaLiveAudioVideo }) {
		auto* child = new zRecord;
		child->SetInt32(kKeyMediaType, type);
		criteria.AddChild(child, zRecord::kAppend);
	}
	return assets->NewFilledList(criteria);
}


// The theater's lock held for the scope, through an accessor.
class write_hold {
public:
	explicit write_hold(roEventAccessor& event) : fEvent(event), fRecord(event.LockWrite()) {}
	~write_hold() { fEvent.UnlockWrite(); }
	// Not copyable, as a second holder would unlock the event twice.
	write_hold(const write_hold&) = delete;
	write_hold& operator=(const write_hold&) = delete;
	zRecord* Record() const { return fRecord; }

private:
	roEventAccessor& fEvent;
	zRecord* fRecord;
};

}  // namespace

// The filter renderer's asset is looked up once. If it is not found, its ID is 0: the menus get no
// filters and find_filter_event attaches none.
qoCoreImageBinder::qoCoreImageBinder(bShotModel& model, bAssetManager& assets, const char* commandPrefix,
	bool sideItems)
	: fModel(model), fSideItems(sideItems), fAssets(&assets), fPrefix(commandPrefix != nullptr ? commandPrefix : ""),
	  fFilterAsset(fAssets->FindByUrl(kFilterRendererID)),
	  fImageSources(new_image_source_list(fAssets))
{
}

qoCoreImageBinder::~qoCoreImageBinder() = default;

xRef<roXICoreImageAccess> qoCoreImageBinder::filter_access()
{
	void* found = nullptr;
	// The empty reference means that no filter can be listed or described; the callers test for
	// it.
	if (fFilterAsset == 0 || fAssets->QueryAssetInterface(fFilterAsset, 0, kroXICoreImageAccess, &found) != 0)
		return {};
	return xRef<roXICoreImageAccess>(static_cast<roXICoreImageAccess*>(found));
}

void qoCoreImageBinder::FillFilterMenu(zRecord& menu)
{
	const xRef<roXICoreImageAccess> access = filter_access();
	if (!access)
		return;
	eMenuRecord items(menu);
	const int32_t count = access->FilterCount();
	for (int32_t i = 0; i < count; i++) {
		zString name;
		zString display;
		if (access->FilterName(i, name) != 0 || access->FilterDisplayName(i, display) != 0)
			continue;
		// The command is the prefix followed by the filter's name; AddFilter cuts the prefix off
		// again. With the prefix "f:" the filter "blur" becomes "f:blur".
		const zString command = fPrefix + name;
		// The display name is what the user sees. The plain name is set on the last child, the
		// item just added, where MenuIndexOfName looks for it.
		if (items.Item_Add(display.String(), false, command.String(), nullptr, 0x7fffffff) != nullptr)
			items.Item_SetName(menu.ChildCount() - 1, name.String());
	}
}

std::unique_ptr<zRecord> qoCoreImageBinder::NewFilterDescription(const zString& filterName)
{
	const xRef<roXICoreImageAccess> access = filter_access();
	if (!access)
		return nullptr;
	std::unique_ptr<zRecord> description;
	const int32_t count = access->FilterCount();
	for (int32_t i = 0; i < count && description == nullptr; i++) {
		zString name;
		if (access->FilterName(i, name) != 0 || !(name == filterName))
			continue;
		description = std::make_unique<zRecord>();
		// If the parameters cannot be read, the half-filled description is dropped and the search
		// goes on, so a result that is not null is complete.
		if (access->FilterParameters(i, *description) != 0)
			description.reset();
	}
	return description;
}

int32_t qoCoreImageBinder::MenuIndexOfName(zRecord& menu, const zString& name)
{
	const eMenuRecord items(menu);
	for (int32_t i = 0; i < menu.ChildCount(); i++) {
		const char* itemName = items.Item_Name(i, nullptr);
		// Compares the name stored by FillFilterMenu, not the display name. No match gives -1,
		// whereas ImageMenuIndex falls back to 0.
		if (itemName != nullptr && std::strcmp(itemName, name.String()) == 0)
			return i;
	}
	return -1;
}

bool qoCoreImageBinder::filter_display_name(const char* filterName, zString& displayName)
{
	const xRef<roXICoreImageAccess> access = filterName != nullptr ? filter_access() : xRef<roXICoreImageAccess>();
	if (!access)
		return false;
	bool found = false;
	const int32_t count = access->FilterCount();
	for (int32_t i = 0; i < count && !found; i++) {
		zString name;
		// The display name is to be used only when the result is true.
		found = access->FilterName(i, name) == 0 && std::strcmp(name.String(), filterName) == 0
			&& access->FilterDisplayName(i, displayName) == 0;
	}
	return found;
}

void qoCoreImageBinder::FillImageMenu(zRecord& menu, bool sideItems)
{
	eMenuRecord items(menu);
	if (sideItems) {
		for (const auto& side : kSideItems) {
			if (zRecord* item = items.Item_Add(side.title, false, nullptr, nullptr, 0x7fffffff))
				item->SetInt32(kRoFieldSourceID, side.rsid);
		}
		// The separator takes up an index too: the side choices are 0 to 3, the line is 4 and the
		// first image is 5.
		items.Item_Add("---", false, nullptr, nullptr, 0x7fffffff);
	}
	if (!fImageSources)
		return;
	const int32_t count = fImageSources->Count();
	for (int32_t i = 0; i < count; i++) {
		const int32_t id = fImageSources->AssetAt(i);
		zRecord asset;
		if (id == 0 || fAssets->GetAsset(id, &asset) != 0)
			continue;
		const char* unique = asset.AsCString(kKeyUniqueID, "");
		// An asset that cannot be found again by its unique ID is left out.
		if (fAssets->FindByUniqueId(unique) == 0)
			continue;
		if (zRecord* item = items.Item_Add(asset.AsCString(kKeyName, ""), false, nullptr, nullptr, 0x7fffffff))
			item->SetInt32(kRoFieldSourceID, id);
	}
}

int32_t qoCoreImageBinder::ImageMenuIndex(int32_t rsid)
{
	zRecord menu;
	// Builds the same menu as the popup gets, so that the index fits it: with side choices, rsid 2
	// is at index 2.
	FillImageMenu(menu, fSideItems);
	for (int32_t i = 0; i < menu.ChildCount(); i++) {
		const zRecord* item = menu.Child(uint32_t(i));
		// The separator has no source ID; without the first test it would read as 0 and could
		// match.
		if (item->ExistsID(kRoFieldSourceID) && item->AsInt32(kRoFieldSourceID, 0) == rsid)
			return i;
	}
	// An image that is no longer listed selects the first item.
	return 0;
}

void qoCoreImageBinder::FillImagePopups(eView* container, zRecord& description)
{
	if (container == nullptr)
		return;
	const zGUIAccessor widgets(&description);
	for (int32_t i = 0; i < widgets.WidgetCount(); i++) {
		zString name;
		// Fails for widgets that are not popups, and so serves as the test of the type.
		if (widgets.GetPopupInfo(i, &name, nullptr, nullptr) != 0)
			continue;
		// A widget and its view are matched by name; a widget without a popup view is skipped.
		eView* view = container->ChildByName(name.String(), true);
		const xRef<ePopup_XI> popup = ePopupOf(view);
		if (!popup)
			continue;
		zRecord menu;
		FillImageMenu(menu, fSideItems);
		popup->FillFromMenu(menu);
		// Written again so that the selection shows in the new menu.
		view->SetInt32(kRukSelected, view->AsInt32(kRukSelected, 0), kNotifyNever);
	}
}

void qoCoreImageBinder::MergeFilterValues(zRecord& description, zRecord& filter)
{
	zGUIAccessor widgets(&description);
	const roFilterAccessor stored(&filter);
	// Counts the position widgets alone, as FindPositionWidget does, so that a hint names the
	// modifier its widget answers to.
	int32_t rank = 0;
	for (int32_t i = 0; i < widgets.WidgetCount(); i++) {
		zString name;
		zString title;
		switch (widgets.WidgetType(i)) {
		case kWidgetPosition: {
			float v[4] = {};
			// A position gets its hint here; its coordinates are written back as they were read.
			if (widgets.GetPositionInfo(i, &name, &title, nullptr, &v[0], &v[1], &v[2], &v[3]) == 0)
				widgets.SetPosition(name.String(), title.String(), localized(rank_hint(rank++)), v[0], v[1], v[2],
					v[3]);
			break;
		}
		case kWidgetSlider: {
			float min = 0.0f;
			float max = 0.0f;
			int32_t index = -1;
			// A slider without a range is skipped, as in ReadParamViews, and one without a stored
			// parameter keeps the description's value.
			if (widgets.GetSliderInfo(i, &name, &title, &min, &max, nullptr) != 0 || max == min
				|| stored.FindParameter(name.String(), &index) != 0 || index < 0)
				break;
			float value = 0.0f;
			// Starts at the parameter found by name and goes on to the first one of that name that
			// reads as a float.
			for (int32_t p = index; p < stored.ParameterCount(); p++) {
				zString pname;
				if (stored.GetFloatParameter(p, &pname, &value) == 0 && pname == name) {
					widgets.SetSlider(name.String(), title.String(), min, max, value);
					break;
				}
			}
			break;
		}
		case kWidgetPopup: {
			if (widgets.GetPopupInfo(i, &name, &title, nullptr) != 0)
				break;
			for (int32_t p = 0; p < stored.ParameterCount(); p++) {
				zString pname;
				int32_t value = 0;
				if (stored.GetImageParameter(p, &pname, &value) == 0 && pname == name) {
					// The filter stores an image's ID while the popup wants a position in the
					// menu. ReadParamViews goes the other way through the selected item.
					widgets.SetPopup(name.String(), title.String(), ImageMenuIndex(value));
					break;
				}
			}
			break;
		}
		default:
			break;
		}
	}
}

void qoCoreImageBinder::SetPositionHints(zRecord& description)
{
	zGUIAccessor widgets(&description);
	int32_t rank = 0;
	for (int32_t i = 0; i < widgets.WidgetCount(); i++) {
		zString name;
		zString title;
		float v[4] = {};
		// A widget that is not a position fails here and uses up no rank.
		if (widgets.GetPositionInfo(i, &name, &title, nullptr, &v[0], &v[1], &v[2], &v[3]) == 0)
			widgets.SetPosition(name.String(), title.String(), localized(rank_hint(rank++)), v[0], v[1], v[2], v[3]);
	}
}

void qoCoreImageBinder::ReadParamViews(eView* container, zRecord& description, zRecord& filter)
{
	if (container == nullptr)
		return;
	const zGUIAccessor widgets(&description);
	roFilterAccessor stored(&filter);
	for (int32_t i = 0; i < widgets.WidgetCount(); i++) {
		zString name;
		float min = 0.0f;
		float max = 0.0f;
		if (widgets.GetPopupInfo(i, &name, nullptr, nullptr) == 0) {
			const xRef<ePopup_XI> popup = ePopupOf(container->ChildByName(name.String(), true));
			if (!popup)
				continue;
			// With nothing selected the stored image stays as it is.
			if (const zRecord* item = popup->CurrentItem())
				stored.SetImageParameter(name.String(), item->AsInt32(kRoFieldSourceID, 0));
		} else if (widgets.GetSliderInfo(i, &name, nullptr, &min, &max, nullptr) == 0 && max != min) {
			// The view's value is a share of the range: with min 10, max 30 and 0.25 the parameter
			// becomes 15.
			const eView* view = container->ChildByName(name.String(), true);
			if (view != nullptr)
				stored.SetFloatParameter(name.String(), min + (max - min) * view->AsFloat(kRukValue, 0.0f));
		}
	}
}

bool qoCoreImageBinder::PointToPosition(zRecord& message, const zRect& viewRect, float vector[4], uint32_t& modifiers)
{
	// Without a point the vector and the modifiers are left untouched.
	if (!message.ExistsID(kRukTrackPoint))
		return false;
	modifiers = message.AsUInt32(kRukModifiers, 0);
	const zPoint point = message.AsPoint(kRukTrackPoint, zPoint());
	// Right and bottom belong to the rectangle, hence the + 1: from 0 to 99 the width is 100, and
	// x = 25 gives 0.25. The point is taken as relative to the view's corner.
	const float x = float(point.x) / float(viewRect.right - viewRect.left + 1);
	// The vertical axis is turned over, so that 0 is at the bottom: y = 25 in a height of 100
	// gives 0.75.
	const float y = 1.0f - float(point.y) / float(viewRect.bottom - viewRect.top + 1);
	// A drag that leaves the view stays at its edge.
	vector[0] = std::clamp(x, 0.0f, 1.0f);
	vector[1] = std::clamp(y, 0.0f, 1.0f);
	vector[2] = 0.0f;
	vector[3] = 0.0f;
	return true;
}

bool qoCoreImageBinder::FindPositionWidget(zRecord& description, uint32_t modifiers, zString& name, float vector[4])
{
	const zGUIAccessor widgets(&description);
	int32_t rank = 0;
	for (int32_t i = 0; i < widgets.WidgetCount(); i++) {
		zString found;
		float v[4] = {};
		if (widgets.GetPositionInfo(i, &found, nullptr, nullptr, &v[0], &v[1], &v[2], &v[3]) != 0)
			continue;
		const uint32_t mask = rank_mask(rank++);
		// The held modifiers must be covered by the mask. A plain click fits rank 0 at once; with
		// Shift, rank 0 fails and rank 1 fits; with Shift and Command together, ranks 0 to 3 fail
		// and a fifth position widget would take the click.
		if ((modifiers & mask) != modifiers)
			continue;
		name = found;
		// Hands back the coordinates from the description, not those of the click.
		std::copy(v, v + 4, vector);
		return true;
	}
	return false;
}

int32_t qoCoreImageBinder::find_filter_event(roEventAccessor& layerEvent, roEventAccessor& filterEvent, bool attach)
{
	roTheater* theater = layerEvent.GetTable();
	if (theater == nullptr)
		return -1;
	// Held over the search and the attaching, so that nobody else can add a filter event in
	// between. Callers may already hold the lock through the shot's event, so it has to nest.
	const write_hold hold(layerEvent);
	// Only an event of type 7 is a filter event: a channel or media item
	// must never take a filter list.
	const auto search = [&]() {
		const zRecord* layer = theater->GetRecord(layerEvent.GetRecordID());
		if (layer == nullptr)
			return false;
		for (const zRecord* child : layer->Children()) {
			if (child->RecordID() == 0 || child->AsInt32(kRoFieldEventType, 0) != roTheater::kTypeFilter)
				continue;
			// The filter event takes over the layer's undo, so changes to the filters are recorded
			// with it.
			filterEvent.Attach(child->RecordID(), theater, roEventAccessor::kLockPerCall, layerEvent.GetUndo());
			return true;
		}
		return false;
	};
	if (search())
		return 0;
	if (!attach || fFilterAsset == 0)
		return -1;
	fModel.AttachAsset(kFilterRendererID, &layerEvent);
	// Searched again, because the new event is known only by its place below the layer; this also
	// points filterEvent at it.
	return search() ? 0 : -1;
}

void qoCoreImageBinder::store_found(roEventAccessor& filterEvent, zRecord& list)
{
	// Touched after a successful store, so that a failed one does not announce a change.
	if (filterEvent.SetFilterList(list) == 0)
		filterEvent.Touch();
}

void qoCoreImageBinder::LoadFilterList(roEventAccessor& shotEvent, roEventAccessor& layerEvent, zRecord& list)
{
	const write_hold hold(shotEvent);
	roEventAccessor filterEvent;
	// A layer without a filter event is normal when loading: nothing is attached, and the caller
	// gets an empty list.
	if (find_filter_event(layerEvent, filterEvent, false) != 0 || filterEvent.GetFilterList(&list) != 0)
		list.MakeEmpty();
}

void qoCoreImageBinder::StoreFilterList(roEventAccessor& shotEvent, roEventAccessor& layerEvent, zRecord& list)
{
	const write_hold hold(shotEvent);
	roEventAccessor filterEvent;
	// Storing does not attach a filter event either. Without one there is nowhere to keep the
	// list, so the caller's copy is emptied to match.
	if (find_filter_event(layerEvent, filterEvent, false) != 0) {
		list.MakeEmpty();
		return;
	}
	store_found(filterEvent, list);
}

void qoCoreImageBinder::AddFilter(roEventAccessor& shotEvent, roEventAccessor& layerEvent, zRecord& list,
	const char* displayName, const char* command)
{
	const write_hold hold(shotEvent);
	roEventAccessor filterEvent;
	if (find_filter_event(layerEvent, filterEvent, true) != 0)
		return;
	// Reads the stored list first, so that the new filter is added to what the layer holds.
	filterEvent.GetFilterList(&list);
	zRecord* added = nullptr;
	// With filters present the new one is a copy of the last, parameters included; the display
	// name and the command matter for the first filter alone.
	if (list.ChildCount() > 0) {
		added = new zRecord(*list.Child(uint32_t(list.ChildCount() - 1)));
	} else {
		added = new zRecord(kFilterTag);
		const size_t prefix = std::strlen(fPrefix.String());
		// Cuts by length without comparing: with a prefix of 3 characters the type starts at the
		// fourth. A command no longer than the prefix gives no type.
		const char* type = command != nullptr && std::strlen(command) > prefix ? command + prefix : nullptr;
		roFilterAccessor(added).SetNameAndType(displayName != nullptr ? displayName : "", type);
	}
	list.AddChild(added, zRecord::kAppend);
	store_found(filterEvent, list);
}

void qoCoreImageBinder::RemoveFilter(roEventAccessor& shotEvent, roEventAccessor& layerEvent, zRecord& list,
	int32_t& selected)
{
	if (selected < 0 || selected >= list.ChildCount())
		return;
	// RemoveChild gives the record back to the caller, who deletes it.
	delete list.RemoveChild(uint32_t(selected));
	// Keeps the selection on an existing filter: of three, removing index 2 selects 1, and
	// removing index 0 keeps 0, now the next filter. An empty list gives -1.
	if (list.ChildCount() == 0)
		selected = -1;
	else if (selected >= list.ChildCount())
		selected--;
	const write_hold hold(shotEvent);
	roEventAccessor filterEvent;
	if (find_filter_event(layerEvent, filterEvent, true) != 0)
		return;
	if (list.ChildCount() > 0) {
		store_found(filterEvent, list);
		return;
	}
	// A layer without filters carries no filter renderer.
	fModel.LockWrite();
	fModel.Theater()->RemoveEvent(filterEvent.GetRecordID());
	fModel.UnlockWrite();
}

void qoCoreImageBinder::SetFilterType(roEventAccessor& shotEvent, roEventAccessor& layerEvent, zRecord& list,
	zRecord& filter, const char* filterName)
{
	// Looked up first: a name the catalogue does not know (a script may
	// send any command) leaves the filter as it was.
	zString displayName;
	if (!filter_display_name(filterName, displayName))
		return;
	const write_hold hold(shotEvent);
	roEventAccessor filterEvent;
	if (find_filter_event(layerEvent, filterEvent, true) != 0)
		return;
	// The old children are parameters of the former type and would otherwise stay beside the new
	// name.
	while (filter.ChildCount() > 0)
		delete filter.RemoveChild(0);
	roFilterAccessor(&filter).SetNameAndType(displayName.String(), filterName);
	// What is stored is the list, so the filter passed in must be one of its children for the
	// change to reach the theater.
	store_found(filterEvent, list);
}

void qoCoreImageBinder::SetFilterPosition(roEventAccessor& layerEvent, zRecord& list, zRecord& filter,
	const zString& name, const float vector[4])
{
	// Here too the filter must belong to the list. It is changed before the event is looked up, so
	// the caller's list has the new position even if nothing can be stored.
	roFilterAccessor(&filter).SetVectorParameter(name.String(), vector[0], vector[1], vector[2], vector[3]);
	roEventAccessor filterEvent;
	if (find_filter_event(layerEvent, filterEvent, true) == 0)
		store_found(filterEvent, list);
}
