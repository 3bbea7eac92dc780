/*
 * Shows and edits the filters on the selected layer: a grid lists them, and parameter views are
 * built for the selected one. fList is the working copy. DataToScreen loads it from the layer and
 * rebuilds the views, while ScreenToData reads the views into the selected filter and stores the
 * list back. fSelected indexes fList and is also saved in the list under kRukSelected, so that a
 * reload can restore it. Work on the layer starts with attach_layer, and edits to a filter or to
 * the list finish with Commit.
 */
#include "qoseFilterGlass.h"

#include <cstdio>
#include <cstring>

#include "bApp.h"
#include "bAssetManager.h"
#include "bShotAccessors.h"
#include "eMenuRecord.h"
#include "eRecordDataSource.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "ewGridInterfaces.h"
#include "qoCoreImageBinder.h"
#include "qoDisplayGlass.h"
#include "qoTickerSet.h"
#include "roFilterAccessor.h"
#include "roMediaBuffer.h"
#include "zObserverRouter.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTable.h"

namespace {

constexpr const char* kFilterPrefix = "cmd_filter_";
constexpr const char* kAddCommand = "cmd_filter_add";
constexpr const char* kRemoveCommand = "cmd_filter_remove";
constexpr const char* kDefaultFilter = "CIColorControls";
constexpr const char* kGrid = "qose_filter_gridlist";
constexpr const char* kFilterPopup = "qose_filter_popup";
constexpr const char* kFilterContainer = "qose_filter_container";
constexpr const char* kGhoster = "qose_filter_ghoster";
constexpr const char* kRemoveButton = "filter_remove_button";
constexpr const char* kFilterPreview = "preview_video_view";
constexpr const char* kFeatureKey = "feature_needs_filters";
constexpr uint32_t kFeatureFlags = bApp::kNeedsRecentOS | bApp::kNeedsFragmentShaders;
constexpr int32_t kFirstRowExtraHeight = 2;

}  // namespace

qoseFilterGlass::qoseFilterGlass(ePurse& purse, qosePanelHost* host, ePhoenix& phoenix, bShotModel& model,
	bAssetManager& assets)
	: qosePanelGlass(purse, host), fPhoenix(phoenix), fModel(model), fAssets(assets),
	  fRows(std::make_unique<eRecordDataSource>()), fList(std::make_unique<zRecord>()),
	  fBinder(std::make_unique<qoCoreImageBinder>(model, assets, kFilterPrefix, false))
{
}

// InstallHandlers sets fObserverID, so 0 means observing never began and there is nothing to stop.
qoseFilterGlass::~qoseFilterGlass()
{
	if (fObserverID != 0)
		fAssets.StopObserving(fObserverID, zTable::kAnyRecord, zTable::kAnyVariable);
}

const zRecord* qoseFilterGlass::PreviewVideoTarget()
{
	qoDisplayGlass* display = PreviewDisplay();
	qoTickerSet* tickers = display != nullptr ? display->GetTickerSet() : nullptr;
	return tickers != nullptr ? tickers->GetVideoTarget() : nullptr;
}

// Checks the preview's video target against what filters need. On failure the filter controls give
// way to a message titled by the check, and InstallHandlers then skips the grid, menu and preview
// handlers.
bool qoseFilterGlass::features_met()
{
	zString title;
	zString text;
	if (bApp::CheckFeatureRequirements(PreviewVideoTarget(), title, text, kFeatureKey, kFeatureFlags))
		return true;
	LockWrite();
	if (eView* controls = ViewFindByName("filter_container"))
		controls->SetVisibility(false);
	if (eView* missing = ViewFindByName("filter_not_available"))
		missing->SetVisibility(true);
	if (eView* message = ViewFindByName("filter_not_available_msg1")) {
		DataToScreen_Title(message->RecordID(), title.String());
		message->ForceReLayout(0, 0);
	}
	UnlockWrite();
	return false;
}

void qoseFilterGlass::InstallHandlers()
{
	if (features_met()) {
		AddViewHandler(new zObserverRouterFunctor<qoseFilterGlass>(this, &qoseFilterGlass::selection_changed), kGrid,
			kRukSelectionChanged);
		AddViewHandler(new zObserverRouterFunctor<qoseFilterGlass>(this, &qoseFilterGlass::preview_clicked), kFilterPreview,
			kRukTrackPoint);
		AddViewHandler(new zObserverRouterFunctor<qoseFilterGlass>(this, &qoseFilterGlass::preview_clicked), kFilterPreview,
			kRukModifiers);
		LockWrite();
		// The menu record is kept after the popup is made, because add_filter and show_parameters
		// look filter names up in it.
		fMenu = std::make_unique<zRecord>();
		fBinder->FillFilterMenu(*fMenu);
		fPopupID = Init_Popup(kFilterPopup, *fMenu);
		if (eView* grid = ViewFindByName(kGrid)) {
			void* found = nullptr;
			if (grid->QueryInterface("ewGridList_XI", &found) == 0 && found != nullptr) {
				fGrid.Reset(static_cast<ewGridList_XI*>(found));
				fGrid->SetDataSource(*Purse(), fRows.get());
			}
		}
		update_remove_button();
		UnlockWrite();
		bLayerAccessor layer;
		if (attach_layer(&layer))
			fBinder->LoadFilterList(*ShotAccessor(), layer, *fList);
		refresh_grid();
	}
	fObserverID = SashObserverID();
	fAssets.Observe(fObserverID, zTable::kAnyRecord, zTable::kAnyVariable);
}

void qoseFilterGlass::RemoveHandlers()
{
	// The grid was lent a plain pointer to fRows, so that is taken back before the grid interface
	// is let go.
	if (fGrid) {
		fGrid->SetDataSource(*Purse(), nullptr);
		fGrid.Reset();
	}
}

bool qoseFilterGlass::attach_layer(roEventAccessor* layer)
{
	return ShotAccessor()->GetRecordID() != 0 && AttachSelectedLayer(layer) == 0;
}

// Null for no selection (-1) and for a stale index: with three filters, 0 to 2 give a filter and 3
// gives null.
zRecord* qoseFilterGlass::selected_filter()
{
	if (fSelected < 0 || fSelected >= fList->ChildCount())
		return nullptr;
	return fList->Child(uint32_t(fSelected));
}

void qoseFilterGlass::refresh_grid()
{
	fRows->SetRecord(*fList);
	fRows->Select_DeselectAll();
	if (selected_filter() != nullptr)
		fRows->Select_Row(fSelected, true);
	if (fGrid)
		fGrid->Reload();
}

// Goes by the selected row and not by fSelected, so a caller that changes the selection must
// update the rows first.
void qoseFilterGlass::update_remove_button()
{
	ghost_view(ViewIDByName(kRemoveButton), fRows->GetFirstSelectedRow() < 0);
}

bool qoseFilterGlass::HandleCommand(const char* command)
{
	if (command == nullptr)
		return false;
	if (std::strcmp(command, kAddCommand) == 0) {
		add_filter();
		return true;
	}
	if (std::strcmp(command, kRemoveCommand) == 0) {
		remove_filter();
		return true;
	}
	// Add and remove share this prefix and must be tested first, or cmd_filter_add would ask for a
	// type named add. The text after the 11 prefix characters is the type:
	// cmd_filter_CIColorControls gives CIColorControls.
	if (std::strncmp(command, kFilterPrefix, std::strlen(kFilterPrefix)) == 0) {
		set_filter_type(command + std::strlen(kFilterPrefix));
		return true;
	}
	return false;
}

void qoseFilterGlass::add_filter()
{
	bLayerAccessor layer;
	if (fMenu == nullptr || !attach_layer(&layer))
		return;
	// Values still in the parameter views go to the old selection before the list grows and the
	// views are rebuilt.
	LockWrite();
	ScreenToData();
	UnlockWrite();
	eMenuRecord items(*fMenu);
	int32_t item = qoCoreImageBinder::MenuIndexOfName(*fMenu, kDefaultFilter);
	if (item < 0)
		item = 0;
	fBinder->AddFilter(*ShotAccessor(), layer, *fList, items.Item_Title(item, nullptr),
		items.Item_Command(item, nullptr));
	// The new filter is taken to be the last child: with two filters in the list, last is 1. An
	// empty list gives -1, which selects nothing.
	const int32_t last = fList->ChildCount() - 1;
	fRows->SetRecord(*fList);
	fRows->Select_DeselectAll();
	if (last >= 0)
		fRows->Select_Row(last, true);
	update_remove_button();
	reload(last);
}

void qoseFilterGlass::remove_filter()
{
	bLayerAccessor layer;
	if (!attach_layer(&layer))
		return;
	fBinder->RemoveFilter(*ShotAccessor(), layer, *fList, fSelected);
	fRows->SetRecord(*fList);
	fRows->Select_DeselectAll();
	if (fSelected >= 0)
		fRows->Select_Row(fSelected, true);
	update_remove_button();
	reload(fSelected);
}

void qoseFilterGlass::reload(int32_t selected)
{
	bLayerAccessor layer;
	if (!attach_layer(&layer))
		return;
	fBinder->LoadFilterList(*ShotAccessor(), layer, *fList);
	fSelected = selected;
	refresh_grid();
	LockWrite();
	// DataToScreen loads the list from the layer again and takes fSelected from kRukSelected, so
	// the new index has to be stored first or the old selection would come back.
	fList->SetInt32(kRukSelected, selected);
	fBinder->StoreFilterList(*ShotAccessor(), layer, *fList);
	UnlockWrite();
	DataToScreen();
	Commit();
}

void qoseFilterGlass::set_filter_type(const char* filterName)
{
	zRecord* filter = selected_filter();
	bLayerAccessor layer;
	if (filter == nullptr || !attach_layer(&layer))
		return;
	zString type;
	roFilterAccessor(filter).GetNameAndType(nullptr, &type);
	// Choosing the type the filter already has ends here, with nothing written or committed.
	if (std::strcmp(type.String(), filterName) == 0)
		return;
	fBinder->SetFilterType(*ShotAccessor(), layer, *fList, *filter, filterName);
	refresh_grid();
	Commit();
	DataToScreen();
}

bool qoseFilterGlass::selection_changed(uint32_t, zRecord*, zRecord*, zRecord*)
{
	bLayerAccessor layer;
	LockWrite();
	// fSelected still names the old row here, so the values on screen go to the filter they belong
	// to. On a move from row 0 to row 2 they are written to filter 0 before fSelected becomes 2.
	ScreenToData();
	fSelected = fRows->GetFirstSelectedRow();
	fList->SetInt32(kRukSelected, fSelected);
	if (attach_layer(&layer))
		fBinder->StoreFilterList(*ShotAccessor(), layer, *fList);
	update_remove_button();
	UnlockWrite();
	DataToScreen();
	return true;
}

void qoseFilterGlass::DataToScreen()
{
	bLayerAccessor layer;
	if (attach_layer(&layer))
		fBinder->LoadFilterList(*ShotAccessor(), layer, *fList);
	else
		fList->MakeEmpty();
	LockWrite();
	// The saved index may no longer fit the list: 3 with two filters finds no filter, so fSelected
	// drops to -1 and the container is hidden.
	fSelected = fList->AsInt32(kRukSelected, -1);
	zRecord* filter = selected_filter();
	if (filter == nullptr)
		fSelected = -1;
	else
		show_parameters(*filter);
	ghost_view(ViewIDByName(kGhoster), filter == nullptr);
	if (eView* container = ViewFindByName(kFilterContainer))
		container->SetVisibility(filter != nullptr);
	UnlockWrite();
	refresh_grid();
}

// Under the glass's write lock.
void qoseFilterGlass::show_parameters(zRecord& filter)
{
	zString type;
	roFilterAccessor(&filter).GetNameAndType(nullptr, &type);
	if (fMenu != nullptr)
		DataToScreen_Popup(fPopupID, qoCoreImageBinder::MenuIndexOfName(*fMenu, type));
	// The description is built aside and replaces fDescription only when there is a container to
	// fill, so fDescription keeps matching the views on screen.
	std::unique_ptr<zRecord> description = fBinder->NewFilterDescription(type);
	eView* container = ViewFindByName(kFilterContainer);
	if (description == nullptr || container == nullptr)
		return;
	fDescription = std::move(description);
	fBinder->MergeFilterValues(*fDescription, filter);
	RemoveParamViews(container);
	BuildParamViews(fPhoenix, container, *fDescription);
	if (container->ChildViewCount() > 0) {
		eView* first = container->ChildView(0);
		// A minimum height of 20 becomes 22; a view without one counts from 0.
		first->SetInt32(kRukMinHeight, first->AsInt32(kRukMinHeight, 0) + kFirstRowExtraHeight);
	}
	container->SetVisibility(true);
	container->VisibilityChanged();
	container->ForceReLayout(0, 0);
	fBinder->FillImagePopups(container, *fDescription);
}

// Writes the views into the selected filter and stores the whole list. Without a filter or a
// description no values are read, but the selection index is still stored.
void qoseFilterGlass::ScreenToData()
{
	bLayerAccessor layer;
	if (!attach_layer(&layer))
		return;
	LockRead();
	zRecord* filter = selected_filter();
	if (filter != nullptr && fDescription != nullptr)
		fBinder->ReadParamViews(ViewFindByName(kFilterContainer), *fDescription, *filter);
	UnlockRead();
	fList->SetInt32(kRukSelected, fSelected);
	fBinder->StoreFilterList(*ShotAccessor(), layer, *fList);
}

bool qoseFilterGlass::ParamChanged(uint32_t, zRecord*, zRecord*, zRecord*)
{
	ScreenToData();
	Commit();
	return true;
}

bool qoseFilterGlass::handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues)
{
	// An asset added or deleted may change the choices in the image popups, so they are filled
	// again. These messages return false without reaching the base class.
	if ((what == kRecordAdded || what == kRecordDeleted) && message != nullptr
		&& message->AsUInt32(kVarTableID, 0) == fAssets.TableID()) {
		if (fDescription != nullptr) {
			LockWrite();
			fBinder->FillImagePopups(ViewFindByName(kFilterContainer), *fDescription);
			UnlockWrite();
		}
		return false;
	}
	return qosePanelGlass::handle_Default(what, message, newValues, oldValues);
}

bool qoseFilterGlass::TooltipForView(eView& view, zString& text, zRect&, zPoint&)
{
	if (std::strcmp(view.AsCString(kVarXMLTag, ""), "eSlider") != 0)
		return false;
	// Two decimals, so 0.456 shows as 0.46; snprintf cuts a text that would overrun the buffer.
	char formatted[32];
	std::snprintf(formatted, sizeof formatted, "%.2f", double(view.AsFloat(kRukValue, 0.0f)));
	text = formatted;
	return true;
}

// Turns a click or a modifier change in the preview into a position for the selected filter, while
// this panel is the current one.
bool qoseFilterGlass::preview_clicked(uint32_t, zRecord* message, zRecord* newValues, zRecord*)
{
	zRecord* filter = selected_filter();
	if (message == nullptr || newValues == nullptr || filter == nullptr || CurrentPanelBit() != kPanelBit)
		return false;
	const eView* preview = ViewFindByName(kFilterPreview);
	if (preview == nullptr)
		return false;
	const zRect frame = preview->Frame();
	if (frame.right == frame.left || frame.bottom == frame.top)
		return false;
	// The modifiers held are the view's when the change did not carry them.
	zRecord click;
	click.VariablePut(*newValues);
	if (!click.ExistsID(kRukModifiers))
		click.SetUInt32(kRukModifiers, preview->AsUInt32(kRukModifiers, 0));
	float position[4] = {};
	uint32_t modifiers = 0;
	if (!qoCoreImageBinder::PointToPosition(click, frame, position, modifiers))
		return true;
	zString name;
	float widget[4] = {};
	bLayerAccessor layer;
	if (fDescription != nullptr && qoCoreImageBinder::FindPositionWidget(*fDescription, modifiers, name, widget)
		&& ViewFindByName(name.String()) != nullptr && attach_layer(&layer)) {
		// The click supplies the first two components and the widget keeps its last two: position
		// 5, 6 over widget values 1, 2, 30, 40 gives 5, 6, 30, 40.
		const float vector[4] = { position[0], position[1], widget[2], widget[3] };
		fBinder->SetFilterPosition(layer, *fList, *filter, name, vector);
	}
	Commit();
	return true;
}
