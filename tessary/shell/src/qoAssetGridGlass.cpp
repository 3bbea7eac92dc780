/*
 * Ties the views of an asset grid (search field, filter popup, help area, size buttons and slider)
 * to a list of assets and to the data source that feeds the grid. Configure supplies the list, the
 * source and the view names, and has to run before InstallHandlers, which looks the views up by
 * those names and starts observing. Search and filter input changes the stored criteria, and
 * Refresh carries them to the popup, the list and the texts. Record notes come in through
 * handle_Default and end in a redraw of one cell or a reload of the grid. RemoveHandlers undoes
 * the observing and detaches the grid from the source.
 */
#include "qoAssetGridGlass.h"

#include <algorithm>
#include <cstring>

#include "bAssetList.h"
#include "bAssetManager.h"
#include "bCriteriaAccessor.h"
#include "bKeys.h"
#include "eDataGlass.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "ewGridInterfaces.h"
#include "qoAssetGridSource.h"
#include "zObserverRouter.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTable.h"
#include "zXML.h"

namespace {

constexpr zVarID kKeyDefaultAsset = 'bDeA';
constexpr zVarID kKeyTitle = 'titl';
constexpr char kDragSourceAttribute[] = "drag_source";
constexpr char kRevealCommand[] = "cmd_reveal_file";
constexpr char kOpenCommand[] = "cmd_open_media_file";

// The asset variables whose changes the grid shows.
constexpr zVarID kWatchedAssetKeys[] = {kKeyIconState, kKeyCreatedForLayer, kKeyDefaultAsset};

// A button that is missing or has no command leaves an empty name, which must not match an empty
// command; hence the length test.
bool is(const char* command, const zString& named)
{
	return command != nullptr && named.Length() > 0 && std::strcmp(command, named.String()) == 0;
}

}  // namespace

qoAssetGridGlass::qoAssetGridGlass(ePurse& purse) : eGlass(purse) {}

qoAssetGridGlass::~qoAssetGridGlass() = default;

void qoAssetGridGlass::Configure(bAssetList* list, qoAssetGridSource* source, const char* grid, const char* search,
	const char* popup, const char* bigger, const char* smaller, const char* help, const char* slider)
{
	fList = list;
	fSource = source;
	// A null name becomes an empty one, so later code can test the length or look the name up
	// without a null check.
	fGridName = grid != nullptr ? grid : "";
	fSearchName = search != nullptr ? search : "";
	fPopupName = popup != nullptr ? popup : "";
	fBiggerName = bigger != nullptr ? bigger : "";
	fSmallerName = smaller != nullptr ? smaller : "";
	fHelpName = help != nullptr ? help : "";
	fSliderName = slider != nullptr ? slider : "";
}

int32_t qoAssetGridGlass::GetSelectedAssetID(int32_t* id)
{
	if (id == nullptr)
		return -1;
	*id = 0;
	return fSource != nullptr ? fSource->GetSelectedAssetId(id) : -1;
}

// Fails without touching the selection when there is no source or the grid view has not been bound
// yet.
int32_t qoAssetGridGlass::SelectAsset(int32_t id)
{
	if (fSource == nullptr || !fGrid)
		return -1;
	// The old row has to be read before the source changes its selection, otherwise the cell that
	// loses the highlight could not be redrawn.
	int32_t oldRow = -1;
	fSource->GetSelectedRow(&oldRow);
	const int32_t result = fSource->SelectAssetId(id);
	if (oldRow >= 0)
		fGrid->RedrawCell(oldRow, 0);
	int32_t newRow = -1;
	if (result == 0 && fSource->GetSelectedRow(&newRow) == 0 && newRow >= 0)
		fGrid->RedrawCell(newRow, 0);
	return result;
}

// An ID of 0 stands for all assets and reloads the grid; an asset that is not in the list is
// ignored.
void qoAssetGridGlass::RedrawAsset(int32_t id)
{
	if (!fGrid)
		return;
	if (id == 0) {
		fGrid->Reload();
		return;
	}
	int32_t row = 0;
	int32_t column = 0;
	if (fSource != nullptr && fSource->FindAsset(id, &row, &column) == 0)
		fGrid->RedrawCell(row, column);
}

// A list ID of 0 applies to whichever list this grid has.
void qoAssetGridGlass::ListChanged(int32_t listID)
{
	if (listID != 0 && (fList == nullptr || listID != fList->ListId()))
		return;
	// Rows may have shifted, so the selection is found again by asset before the grid reads the
	// rows anew.
	if (fSource != nullptr)
		fSource->RefindSelection();
	reload();
}

void qoAssetGridGlass::reload()
{
	if (fGrid)
		fGrid->Reload();
}

// The glass keeps its own copy, so the caller's record need not outlive the call.
void qoAssetGridGlass::SetCriteria(const zRecord& criteria)
{
	fCriteria = std::make_unique<zRecord>();
	fCriteria->Copy(criteria, true, true);
	LockWrite();
	Refresh(true);
	UnlockWrite();
}

void qoAssetGridGlass::GetCriteria(zRecord* criteria) const
{
	if (criteria != nullptr && fCriteria != nullptr)
		criteria->Copy(*fCriteria, true, true);
}

// Brings popup, list and texts in line with the criteria, and does nothing until criteria have
// been set. The callers here hold the glass's write lock around it. withSearch is false when the
// change came from the search field itself, so that the text is not rewritten while the user
// types.
void qoAssetGridGlass::Refresh(bool withSearch)
{
	if (fCriteria == nullptr)
		return;
	bCriteriaAccessor accessor(fCriteria.get());
	if (fPopup) {
		zRecord menu;
		accessor.FillMenu(&menu);
		fPopup->FillFromMenu(menu);
	}
	zRecord combined;
	zString help;
	accessor.Describe(&combined, &help);
	if (fList != nullptr) {
		zRecord current;
		fList->GetCriteria(&current);
		// This key marks a change of the filter and is not part of the wanted criteria. Left in,
		// it would make equal criteria look different and refill the list for nothing.
		current.RemoveID(kKeyFilterChanged);
		if (!zXML::AreRecordsEqualUsingXMLBuffers(current, combined))
			fList->Fill(combined);
	}
	if (OwnerSash() != nullptr) {
		if (eView* helpArea = ViewFindByName(fHelpName.String()))
			helpArea->SetCString(kKeyTitle, help.String(), kNotifyNever);
		if (withSearch)
			if (eView* search = ViewFindByName(fSearchName.String()))
				search->SetCString(kRukText, accessor.CurrentPreset(""), kNotifyNever);
	}
	if (fSource != nullptr)
		fSource->SortList();
}

// Icon size.

float qoAssetGridGlass::ScaleForSlider(float value)
{
	return 2.0f * (0.9f * value + 0.1f);
}

// Inverse of ScaleForSlider: a scale of 1.1 gives (0.55 - 0.1) / 0.9 = 0.5. Scales outside 0.2 to
// 2.0 are clamped to an end, so 0.1 shows as 0 and would read back as 0.2.
float qoAssetGridGlass::SliderForScale(float scale)
{
	return std::clamp((0.5f * scale - 0.1f) / 0.9f, 0.0f, 1.0f);
}

// The slider is written without notifying: a clamped value read back
// would change the scale the buttons set.
void qoAssetGridGlass::SyncIconSizeSlider()
{
	if (fSliderName.Length() == 0 || OwnerSash() == nullptr || fSource == nullptr)
		return;
	if (eView* slider = ViewFindByName(fSliderName.String()))
		slider->SetFloat(kRukValue, SliderForScale(fSource->GetIconScale()), kNotifyNever);
}

// The slider is set last and from the source's own value, so it shows the scale the source kept.
void qoAssetGridGlass::set_scale(float scale)
{
	if (fSource == nullptr)
		return;
	fSource->SetIconScale(scale);
	reload();
	SyncIconSizeSlider();
}

// eGlass.

void qoAssetGridGlass::WindowShown(bool shown)
{
	eGlass::WindowShown(shown);
	if (shown)
		SyncIconSizeSlider();
}

void qoAssetGridGlass::InstallHandlers()
{
	AddViewHandler(new zObserverRouterFunctor<qoAssetGridGlass>(this, &qoAssetGridGlass::search_text_changed),
		fSearchName.String(), kRukText);
	AddViewHandler(new zObserverRouterFunctor<qoAssetGridGlass>(this, &qoAssetGridGlass::filter_item_chosen),
		fPopupName.String(), kRukSelected);
	AddViewHandler(new zObserverRouterFunctor<qoAssetGridGlass>(this, &qoAssetGridGlass::help_area_clicked),
		fHelpName.String(), kRukClicks);
	if (fSliderName.Length() > 0)
		AddViewHandler(new zObserverRouterFunctor<qoAssetGridGlass>(this, &qoAssetGridGlass::icon_size_changed),
			fSliderName.String(), kRukValue);

	// The lock covers the view lookups and is given back before the asset manager's lock is taken
	// below, so the two are not held together here.
	LockWrite();
	if (eView* grid = ViewFindByName(fGridName.String())) {
		void* found = nullptr;
		if (grid->QueryInterface("ewGridFlow_XI", &found) == 0 && found != nullptr) {
			fGrid.Reset(static_cast<ewGridFlow_XI*>(found));
			fGrid->SetDataSource(*Purse(), fSource);
		}
		grid->DragSink_Register(fSource);
		// The grid accepts drops in any case, but starts drags just when its view carries the
		// attribute.
		if (grid->AsBool(kDragSourceAttribute, false))
			grid->DragSource_Register(fSource);
		// Kept so that RemoveHandlers and grid_visible can reach the view again without its name.
		fGridViewID = grid->RecordID();
	}
	if (eView* popup = ViewFindByName(fPopupName.String())) {
		void* found = nullptr;
		if (popup->QueryInterface("ePopup_XI", &found) == 0 && found != nullptr)
			fPopup.Reset(static_cast<ePopup_XI*>(found));
	}
	// The commands are read from the buttons themselves, and HandleCommand compares against them;
	// the button views are not needed after this.
	if (eView* bigger = ViewFindByName(fBiggerName.String()))
		fBiggerCommand = bigger->AsCString(kRukCommand, "");
	if (eView* smaller = ViewFindByName(fSmallerName.String()))
		fSmallerCommand = smaller->AsCString(kRukCommand, "");
	UnlockWrite();

	if (fList != nullptr)
		fList->Observe(SashObserverID());
	if (bAssetManager* assets = fSource != nullptr ? fSource->Assets() : nullptr) {
		assets->LockWrite();
		// The same keys are given back in RemoveHandlers, so a key added to the array is covered
		// on both sides.
		for (zVarID key : kWatchedAssetKeys)
			assets->Observe(SashObserverID(), zTable::kAnyRecord, key);
		assets->UnlockWrite();
	}
}

// The grid lets go of the source, and the views of it, before the glass
// and its owner's source go.
void qoAssetGridGlass::RemoveHandlers()
{
	if (OwnerSash() != nullptr) {
		if (fList != nullptr)
			fList->StopObserving(SashObserverID());
		if (bAssetManager* assets = fSource != nullptr ? fSource->Assets() : nullptr) {
			assets->LockWrite();
			for (zVarID key : kWatchedAssetKeys)
				assets->StopObserving(SashObserverID(), zTable::kAnyRecord, key);
			assets->UnlockWrite();
		}
		if (eView* grid = ViewByID(fGridViewID)) {
			grid->DragSink_Unregister(fSource);
			grid->DragSource_Unregister(fSource);
		}
	}
	// Runs even without an owner sash. The source is taken from the grid before the reference is
	// dropped, as there is no way to reach the grid through fGrid afterwards.
	if (fGrid) {
		fGrid->SetDataSource(*Purse(), nullptr);
		fGrid.Reset();
	}
	fPopup.Reset();
	eGlass::RemoveHandlers();
}

bool qoAssetGridGlass::grid_visible()
{
	eView* grid = fGridViewID != 0 ? ViewByID(fGridViewID) : nullptr;
	return grid != nullptr && grid->IsVisible(true);
}

bool qoAssetGridGlass::HandleCommand(const char* command)
{
	if (fSource != nullptr && is(command, fBiggerCommand)) {
		set_scale(std::min(fSource->GetIconScale() + kScaleStep, kLargestScale));
		return true;
	}
	if (fSource != nullptr && is(command, fSmallerCommand)) {
		const float smaller = fSource->GetIconScale() - kScaleStep;
		// The test is made on the scale after the step: at 0.1 or above it is used as it is, below
		// that it becomes kSmallestScale.
		set_scale(smaller < 0.1f ? kSmallestScale : smaller);
		return true;
	}
	const bool reveal = command != nullptr && std::strcmp(command, kRevealCommand) == 0;
	const bool open = command != nullptr && std::strcmp(command, kOpenCommand) == 0;
	// A hidden grid does not act on its selection; the command then goes on to eGlass. For a
	// visible grid it counts as handled even when no file is selected.
	if ((reveal || open) && fSource != nullptr && grid_visible()) {
		fSource->OpenSelectedFile(reveal ? qoAssetGridSource::qoOpenHow::kReveal
										 : qoAssetGridSource::qoOpenHow::kOpen);
		return true;
	}
	return eGlass::HandleCommand(command);
}

bool qoAssetGridGlass::in_list(int32_t assetID) const
{
	return fList != nullptr && assetID != 0 && fList->IndexOf(assetID) >= 0;
}

// Several grids may share the window: a note about another grid's list
// or assets is left for the next glass.
bool qoAssetGridGlass::handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues)
{
	bAssetManager* assets = fSource != nullptr ? fSource->Assets() : nullptr;
	const int32_t recordID = zTable::Msg_RecordID(message);
	// The record ID of an added or deleted asset is not looked up in the list: a change to the
	// manager's table reloads the grid, and the note still goes on to eGlass.
	if ((what == kRecordAdded || what == kRecordDeleted) && assets != nullptr && message != nullptr &&
		message->AsUInt32(kVarTableID, 0) == assets->TableID()) {
		reload();
	} else if (what == kRecordModified && newValues != nullptr) {
		if (newValues->ExistsID(kKeyFilterChanged) && fList != nullptr && recordID == fList->ListId()) {
			ListChanged(recordID);
			return true;
		}
		if (newValues->ExistsID(kKeyIconState) && in_list(recordID)) {
			RedrawAsset(recordID);
			return true;
		}
		// These two keys can concern more than the one record's cell, so 0 is passed to reload the
		// whole grid.
		if (newValues->ExistsID(kKeyCreatedForLayer) || newValues->ExistsID(kKeyDefaultAsset))
			RedrawAsset(0);
	}
	return eGlass::handle_Default(what, message, newValues, oldValues);
}

bool qoAssetGridGlass::TooltipForView(eView& view, zString& text, zRect& rect, zPoint& point)
{
	if (!fGrid || fSource == nullptr || std::strcmp(view.Name(), fGridName.String()) != 0)
		return false;
	int32_t index = -1;
	// CellAtPoint also fills the caller's rect with the cell; a point outside the cells gives no
	// tooltip.
	if (fGrid->CellAtPoint(point, &index, &rect) != 0)
		return false;
	return fSource->TooltipForCell(index, &text);
}

// View handlers.

bool qoAssetGridGlass::search_text_changed(uint32_t, zRecord*, zRecord* newValues, zRecord*)
{
	// The typed text becomes the current preset, and Refresh then leaves the search field alone.
	if (fCriteria != nullptr && newValues != nullptr) {
		bCriteriaAccessor(fCriteria.get()).SetCurrentPreset(newValues->AsCString(kRukText, ""));
		LockWrite();
		Refresh(false);
		UnlockWrite();
	}
	return true;
}

bool qoAssetGridGlass::filter_item_chosen(uint32_t, zRecord*, zRecord* newValues, zRecord*)
{
	if (fCriteria != nullptr && newValues != nullptr) {
		// A chosen item is toggled, so choosing a checked one unchecks it. The search field is
		// rewritten afterwards, because the choice may have changed the current preset.
		bCriteriaAccessor(fCriteria.get())
			.SetItemChecked(newValues->AsInt32(kRukSelected, -1), bCriteriaAccessor::kToggle);
		LockWrite();
		Refresh(true);
		UnlockWrite();
	}
	return true;
}

bool qoAssetGridGlass::help_area_clicked(uint32_t, zRecord*, zRecord*, zRecord*)
{
	if (fPopup)
		fPopup->PopUp();
	return true;
}

// The slider is not synced here, as the value has just come from it.
bool qoAssetGridGlass::icon_size_changed(uint32_t, zRecord*, zRecord* newValues, zRecord*)
{
	if (fSource != nullptr && newValues != nullptr) {
		fSource->SetIconScale(ScaleForSlider(newValues->AsFloat(kRukValue, 0.0f)));
		reload();
	}
	return true;
}
