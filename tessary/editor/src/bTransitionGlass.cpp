/*
 * Drives a dialog in which a user picks a transition, adjusts its parameters and watches it play
 * between two sample pictures. A choice from the popup loads stored settings, builds the parameter
 * views and plays a take on a private model and theater, apart from the document's live model.
 * Edits from the views and clicks in the preview land in one settings record, which is handed to
 * the running take or played afresh. Confirming writes to a shot or to the document's transition
 * data, depending on the mode. SetOptions has to come before InstallHandlers, which reads the
 * samples and the preselection.
 */
#include "bTransitionGlass.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bAppInterface.h"
#include "bAssetManager.h"
#include "bDocument.h"
#include "bKeys.h"
#include "bShotAccessors.h"
#include "bShotModel.h"
#include "eMenuRecord.h"
#include "ePurse.h"
#include "eResources.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moSystemClock.h"
#include "qoCoreImageBinder.h"
#include "qoTicker.h"
#include "qoTickerSet.h"
#include "roBufferGroup.h"
#include "roCoreImageAccess.h"
#include "roEventAccessor.h"
#include "roFieldIDs.h"
#include "roFilterAccessor.h"
#include "roMediaBuffer.h"
#include "roTheater.h"
#include "roXIDisplay.h"
#include "xRef.h"
#include "zObserverRouter.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zString.h"
#include "zTable.h"
#include "zTrace.h"

namespace {

// fill_popup and HandleCommand spell this prefix out again in their format strings, so a change
// here must be made there too; otherwise menu commands stop matching.
constexpr const char* kPrefix = "cmd_trans_";
constexpr const char* kPopup = "b_transition_popup";
constexpr const char* kContainer = "b_transition_container";
constexpr const char* kPreview = "b_transition_3dview";
constexpr const char* kChildTag = "transition";
constexpr int64_t kTheaterUnits = 1000000;
constexpr const char* kSampleA = "A_transition";
constexpr const char* kSampleB = "B_transition";
constexpr const char* kSceneUniqueID = "one_quad";
constexpr int32_t kPlaceAsSource = 6;

bool is(const char* command, const char* name)
{
	return std::strcmp(command, name) == 0;
}

zRecord* child_with_unique_id(zRecord& data, const char* uniqueID)
{
	for (int32_t i = 0; i < data.ChildCount(); i++) {
		zRecord* child = data.Child(uint32_t(i));
		if (std::strcmp(child->AsCString(kKeyUniqueID, ""), uniqueID) == 0)
			return child;
	}
	return nullptr;
}

}  // namespace

bTransitionGlass::bTransitionGlass(bAppInterface& app, ePurse& purse, ePhoenix& phoenix, bDocument& document,
	int32_t mode, uint32_t flags)
	: qoParamGlass(purse), fApp(app), fPhoenix(phoenix), fDocument(document),
	  fTheater(std::make_unique<roTheater>(0, uint32_t(kTheaterUnits))),
	  fModel(std::make_unique<bShotModel>(document.AssetManager(), document.SceneAssetSource(), fTheater.get())),
	  fBinder(std::make_unique<qoCoreImageBinder>(*fModel, *document.AssetManager(), kPrefix, true)),
	  fSettings(std::make_unique<zRecord>()), fDataCopy(std::make_unique<zRecord>("transition_data")), fMode(mode),
	  fFlags(flags)
{
	fClock.Reset(moClockFactory::RefreshRateClock());
	// Document mode edits a private copy, taken under the table's read lock. Okay writes it back
	// whole, so closing through cancel drops the edits along with the copy.
	if (fMode == kModeDocument) {
		fDocument.Table()->LockRead();
		fDataCopy->Copy(fDocument.TransitionData(), true, false);
		fDocument.Table()->UnlockRead();
	}
}

bTransitionGlass::~bTransitionGlass()
{
	if (fObserverID != 0)
		fDocument.AssetManager()->StopObserving(fObserverID, zTable::kAnyRecord, zTable::kAnyVariable);
	detach_preview();
	// The binder was built on the model, and the model holds a raw pointer to the theater, so each
	// of them has to go before the object it refers to.
	fClock.Reset();
	fBinder.reset();
	fModel.reset();
	fTheater.reset();
}

// Takes are timed on the preview clock's media time, which its renders
// follow; without a clock, on the monotonic clock.
int64_t bTransitionGlass::now() const
{
	if (fClock) {
		mo_time_rec time;
		fClock->GetTime(time);
		return time.media_time;
	}
	const auto since = std::chrono::steady_clock::now().time_since_epoch();
	return std::chrono::duration_cast<std::chrono::microseconds>(since).count();
}

bool bTransitionGlass::offered(int32_t kind) const
{
	return (kind == kMediaEffectTransition && (fFlags & kFlagEffects) != 0)
		|| (kind == kMediaMatteTransition && (fFlags & kFlagMattes) != 0);
}

int32_t bTransitionGlass::kind_of(int32_t assetID)
{
	int32_t kind = 0;
	return fDocument.AssetManager()->GetMediaType(assetID, &kind) == 0 ? kind : -1;
}

void bTransitionGlass::SetOptions(int32_t sampleA, int32_t sampleB, int32_t shotID, int32_t preselected,
	int32_t shotField)
{
	fSampleA = sampleA;
	fSampleB = sampleB;
	fShotID = shotID;
	fPreselected = preselected;
	fShotField = shotField;
	const int32_t kind = fPreselected != 0 ? kind_of(fPreselected) : -1;
	// A preselected asset of a kind not on offer is dropped to 0, which makes fill_popup take the
	// first one offered. If the kind cannot be read, the choice is kept.
	if (kind >= 0 && !offered(kind))
		fPreselected = 0;
}

void bTransitionGlass::GetWindowInformation(zRecord& info)
{
	info.SetInt32(kRukWindowClass, int32_t(kWindowClass));
}

void bTransitionGlass::InstallHandlers()
{
	LockWrite();
	fObserverID = SashObserverID();
	fDocument.AssetManager()->Observe(fObserverID, zTable::kAnyRecord, zTable::kAnyVariable);
	AddViewHandler(new zObserverRouterFunctor<bTransitionGlass>(this, &bTransitionGlass::preview_clicked), kPreview,
		kRukTrackPoint);
	AddViewHandler(new zObserverRouterFunctor<bTransitionGlass>(this, &bTransitionGlass::preview_clicked), kPreview,
		kRukModifiers);
	AddViewHandler(new zObserverRouterFunctor<bTransitionGlass>(this, &bTransitionGlass::okay_clicked), "okay",
		kRukClicks);
	UnlockWrite();
	// fill_popup takes the view lock itself, so it waits until the lock is released. The first
	// picture is put on the model before the preview is attached, since attaching renders a frame
	// at once.
	fill_popup();
	show_a();
	attach_preview();
}

void bTransitionGlass::RemoveHandlers()
{
	detach_preview();
	qoParamGlass::RemoveHandlers();
}

void bTransitionGlass::Activate(bool active)
{
	if (fTickers != nullptr)
		fTickers->Activate(active);
}

void bTransitionGlass::attach_preview()
{
	roBufferGroup* group = fDocument.BufferGroup();
	eView* view = ViewFindByName(kPreview);
	if (!fClock || fTickers != nullptr || group == nullptr || view == nullptr)
		return;
	roXIDisplay* display = nullptr;
	if (view->QueryInterface(kroXIDisplay, reinterpret_cast<void**>(&display)) != 0 || display == nullptr)
		return;
	xRef<roXIDisplay> hold(display);
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, kPreviewWidth);
	format.SetInt32(kMoHeight, kPreviewHeight);
	roMediaBuffer* output = nullptr;
	if (group->CreateOutputDevice(static_cast<xIUnknown*>(display), &format,
			int32_t(qoTickerSet::kFlagTargetFollowsActivation), &output) != 0
		|| output == nullptr) {
		zTrace::Default()->TraceNote("transition editor: no output device for the preview\n");
		return;
	}
	fOutput.Reset(output);
	auto tickers = std::make_unique<qoTickerSet>();
	if (tickers->Create(group, output, nullptr, nullptr, fModel.get(), fClock.Get(), nullptr, 0,
			qoTickerSet::kFlagTargetFollowsActivation) != 0
		|| tickers->GetVideoTicker() == nullptr)
		return;
	fTickers = std::move(tickers);
	// One frame is drawn by hand so the view is filled before the clock's first tick. The ticker
	// set starts ahead of the clock, so it is ready when ticks arrive.
	mo_time_rec time;
	fClock->GetTime(time);
	time.kind = kMoTimeKindTick;
	fTickers->GetVideoTicker()->RenderNow(time);
	fTickers->Start(kPreviewPriority, kTickerName, qoCueThread::kNone);
	fClock->StartTicking(now(), kClockThreadName, kPreviewPriority);
}

// The clock stops first, so no tick arrives while the set goes; the set
// goes before the model its programs render.
void bTransitionGlass::detach_preview()
{
	if (fClock)
		fClock->StopTicking();
	fTickers.reset();
	fOutput.Reset();
}

void bTransitionGlass::fill_popup()
{
	bAssetManager* assets = fDocument.AssetManager();
	fMenu = std::make_unique<zRecord>();
	eMenuRecord items(*fMenu);
	int32_t selected = -1;
	int32_t first = 0;
	const int32_t count = assets->AssetCount(0);
	for (int32_t n = 0; n < count; n++) {
		const int32_t id = assets->AssetIdAt(n, 0);
		zRecord asset;
		if (id == 0 || assets->GetAsset(id, &asset) != 0 || !offered(asset.AsInt32(kKeyMediaType, 0)))
			continue;
		// An ID of 42 gives cmd_trans_42, which HandleCommand parses back to 42. The longest
		// 32-bit ID has 11 characters, so prefix, number and terminator need 22 of the 48 bytes.
		char command[48];
		std::snprintf(command, sizeof command, "cmd_trans_%ld", long(id));
		items.Item_Add(asset.AsCString("name", ""), false, command, nullptr, zRecord::kAppend);
		if (first == 0)
			first = id;
		if (id == fPreselected)
			selected = fMenu->ChildCount() - 1;
	}
	// With no preselection the first offered asset is chosen; it sits at index 0 because skipped
	// assets add no item. A preselected asset that is not listed leaves selected at -1: the popup
	// is not set, yet its parameters are still loaded below.
	if (fPreselected == 0 && first != 0) {
		fPreselected = first;
		selected = 0;
	}
	LockWrite();
	const int32_t popup = Init_Popup(kPopup, *fMenu);
	if (selected >= 0)
		DataToScreen_Popup(popup, selected);
	UnlockWrite();
	if (fPreselected != 0)
		SelectTransition(fPreselected);
}

// Fills fSettings with what was stored earlier. Document mode searches the working copy by the
// asset's unique ID; otherwise the live shot supplies its transition data. If nothing is found,
// fSettings stays the empty record SelectTransition has just made, and build_views then merges
// nothing into the filter's own values.
void bTransitionGlass::load_settings(int32_t assetID)
{
	if (fMode == kModeDocument) {
		zRecord asset;
		if (fDocument.AssetManager()->GetAsset(assetID, &asset) != 0)
			return;
		const zRecord* stored = child_with_unique_id(*fDataCopy, asset.AsCString(kKeyUniqueID, ""));
		if (stored != nullptr && stored->HasChildren())
			fSettings->Copy(*stored, true, false);
	} else if (fShotID != 0) {
		bShotModel* model = fDocument.LiveModel();
		bShotAccessor shot;
		if (model != nullptr && model->ShotById(fShotID, &shot) == 0)
			shot.GetTransitionData(fSettings.get());
	}
}

void bTransitionGlass::SelectTransition(int32_t assetID)
{
	// Picking the current entry again keeps the edits in fSettings, which the lines below would
	// replace. The null test lets the first selection through, before a description exists.
	if (assetID == fCurrent && fDescription != nullptr)
		return;
	fCurrent = assetID;
	fDescription = std::make_unique<zRecord>();
	fSettings = std::make_unique<zRecord>();
	load_settings(assetID);
	void* found = nullptr;
	if (kind_of(assetID) == kMediaEffectTransition
		&& fDocument.AssetManager()->QueryAssetInterface(assetID, 0, kroXICoreImageAccess, &found) == 0
		&& found != nullptr) {
		const xRef<roXICoreImageAccess> access(static_cast<roXICoreImageAccess*>(found));
		access->FilterParameters(0, *fDescription);
		fBinder->SetPositionHints(*fDescription);
	}
	build_views();
}

void bTransitionGlass::build_views()
{
	LockWrite();
	eView* container = ViewFindByName(kContainer);
	if (container != nullptr) {
		RemoveParamViews(container);
		// Stored values are merged into the description before the views are built from it, so the
		// controls open on them. The image popups come last because they sit in views that must
		// already exist.
		if (fSettings->HasChildren())
			fBinder->MergeFilterValues(*fDescription, *fSettings);
		BuildParamViews(fPhoenix, container, *fDescription);
		container->SetVisibility(true);
		container->VisibilityChanged();
		container->ForceReLayout(0, 0);
		fBinder->FillImagePopups(container, *fDescription);
	}
	UnlockWrite();
}

bool bTransitionGlass::HandleCommand(const char* command)
{
	if (command == nullptr)
		return false;
	long id = 0;
	// The prefix alone is not enough: cmd_trans_x passes strncmp but yields no number, falls
	// through the remaining names and is reported as unhandled.
	if (std::strncmp(command, kPrefix, std::strlen(kPrefix)) == 0
		&& std::sscanf(command, "cmd_trans_%ld", &id) == 1) {
		SelectTransition(int32_t(id));
		bShotModel* model = fDocument.LiveModel();
		bShotAccessor shot;
		if (fMode == kModeShot && fShotID != 0 && fShotField != 0 && model != nullptr
			&& model->ShotById(fShotID, &shot) == 0)
			shot.SetInt32(zVarID(fShotField), int32_t(id));
		apply_settings();
		return true;
	}
	if (is(command, "cmd_run_transition")) {
		if (fCurrent != 0)
			RunTransition();
	} else if (is(command, "cmd_cancel")) {
		fClosed = true;
		TriggerCloseWindow();
	} else if (is(command, "cmd_okay")) {
		// From the menu, a key or a script as from the button: stored.
		Okay();
	} else if (is(command, "cmd_page_help")) {
		fApp.OpenDocumentation(kHelpBook, kHelpPage);
	} else {
		return false;
	}
	return true;
}

bool bTransitionGlass::handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues)
{
	if ((what == kRecordAdded || what == kRecordDeleted) && message != nullptr
		&& message->AsUInt32(kVarTableID, 0) == fDocument.AssetManager()->TableID()) {
		if (fDescription != nullptr) {
			LockWrite();
			fBinder->FillImagePopups(ViewFindByName(kContainer), *fDescription);
			UnlockWrite();
		}
		return true;
	}
	return qoParamGlass::handle_Default(what, message, newValues, oldValues);
}

void bTransitionGlass::ScreenToData()
{
	if (fDescription != nullptr) {
		LockRead();
		fBinder->ReadParamViews(ViewFindByName(kContainer), *fDescription, *fSettings);
		UnlockRead();
	}
	apply_settings();
}

// Saves fSettings in the working copy under the asset's unique ID, where load_settings finds it
// again. Adjusting one transition, trying another and coming back therefore restores the first
// one's values.
void bTransitionGlass::store_into_copy()
{
	zRecord asset;
	if (fDocument.AssetManager()->GetAsset(fCurrent, &asset) != 0)
		return;
	const char* uniqueID = asset.AsCString(kKeyUniqueID, "");
	zRecord* child = child_with_unique_id(*fDataCopy, uniqueID);
	if (child == nullptr) {
		child = new zRecord(kChildTag);
		fDataCopy->AddChild(child);
	}
	child->MakeEmpty();
	child->Copy(*fSettings, true, false);
	// Written after MakeEmpty and Copy, which could clear or overwrite them. Without the ID the
	// next search would miss this child and append a second one for the same asset.
	child->SetCString(kVarXMLTag, kChildTag);
	child->SetCString(kKeyUniqueID, uniqueID);
}

void bTransitionGlass::apply_settings()
{
	if (fCurrent == 0)
		return;
	if (fMode == kModeDocument)
		store_into_copy();
	// A running take shows the change at once; otherwise run it again.
	if (kind_of(fCurrent) == kMediaEffectTransition && fModel->SetTakeTransitionData(fCurrent, *fSettings) == 0)
		return;
	// Mattes come this way too. RunTransition does nothing while a transition is in progress, so a
	// change made during a matte is picked up by the next run.
	RunTransition();
}

bool bTransitionGlass::TransitionRunning()
{
	fModel->LockRead();
	int32_t id = 0;
	const bool running = fTheater->FindChildByType(fTheater->GetMainSceneID(), roTheater::kTypeTransition, &id);
	fModel->UnlockRead();
	return running;
}

// The option; else the private picture kept under the unique id, added
// from the resource file of that name when missing; else the asset
// manager's first or second sample picture.
int32_t bTransitionGlass::sample_of(int32_t option, const char* uniqueID)
{
	if (option != 0)
		return option;
	bAssetManager* assets = fDocument.AssetManager();
	int32_t found = assets->FindPrivateByUniqueId(uniqueID);
	if (found != 0)
		return found;
	zString path;
	const std::string file = std::string(uniqueID) + ".jpg";
	if (Resources() != nullptr && Resources()->GetResourcePath(file.c_str(), &path, false) == 0
		&& assets->AddPrivateFile(path.String(), uniqueID, &found, 0) == 0 && found != 0)
		return found;
	return assets->SamplePicture(std::strcmp(uniqueID, kSampleA) == 0 ? 0 : 1);
}

// The overlay layer shows the picture alone on the single-quad scene, its
// media held still.
void bTransitionGlass::fill_sample(bShotAccessor* shot, int32_t picture)
{
	bLayerAccessor layer;
	bChannelAccessor channel;
	if (shot->find_layer(&layer, kLayerOverlay, true) != 0)
		return;
	// Both callers hold the model's write lock here. Old channels go first, so a shot that is used
	// again does not keep its previous picture. A missing scene leaves the layer's scene as it is,
	// and picture 0 leaves the channel without a source.
	layer.RemoveAllChannels();
	if (const int32_t scene = fDocument.AssetManager()->FindByUniqueId(kSceneUniqueID); scene != 0)
		layer.SetSceneID(scene);
	if (layer.FindChannelA(&channel, true) != 0)
		return;
	if (picture != 0)
		fModel->SetChannelSource(picture, &channel, kPlaceAsSource);
	bMediaAccessor item;
	for (int32_t n = 0; channel.MediaItemAt(&item, n) == 0; n++)
		item.SetPlayFlags(0);
}

// Puts the first sample on the current shot, making a shot if the layer has none. Once a run has
// ended, the current shot is the one that came in with the second sample; refilling it here lets
// the next run go from first to second again.
void bTransitionGlass::show_a()
{
	const int32_t picture = sample_of(fSampleA, kSampleA);
	fModel->LockWrite();
	bShotAccessor current;
	if (fModel->ShotOnLayer(kLayerNormal) == 0) {
		bShotAccessor fresh;
		if (fModel->NewShot(&fresh, true) == 0) {
			bTakeEntry table[kTakeEntryCount];
			table[kLayerNormal - 1].kind = kLayerNormal;
			table[kLayerNormal - 1].shot = &fresh;
			// Take is called without the model's write lock, here and in RunTransition, so the
			// lock is dropped around it. The current shot is looked up afterwards, under the lock
			// again.
			fModel->UnlockWrite();
			fModel->Take(now(), 0, table, 0, nullptr);
			fModel->LockWrite();
		}
	}
	fModel->CurrentShotOfLayer(&current, kLayerNormal);
	if (current.GetRecordID() != 0)
		fill_sample(&current, picture);
	fModel->UnlockWrite();
}

void bTransitionGlass::RunTransition()
{
	// Refusing to start during a run keeps show_a from swapping the picture of a shot that is
	// still in transition.
	if (fCurrent == 0 || TransitionRunning())
		return;
	show_a();
	const int32_t picture = sample_of(fSampleB, kSampleB);
	bShotAccessor incoming;
	fModel->LockWrite();
	const bool made = fModel->NewShot(&incoming, true) == 0;
	if (made)
		fill_sample(&incoming, picture);
	fModel->UnlockWrite();
	if (!made)
		return;
	bTakeEntry table[kTakeEntryCount];
	bTakeEntry& entry = table[kLayerNormal - 1];
	entry.kind = kLayerNormal;
	entry.shot = &incoming;
	// A matte is named in the layer's entry and the take itself gets 0; an effect is passed to the
	// take as a whole. The settings go along in both cases.
	const bool matte = kind_of(fCurrent) == kMediaMatteTransition;
	if (matte)
		entry.transition = fCurrent;
	fModel->Take(now(), kPreviewDuration, table, matte ? 0 : fCurrent, fSettings.get());
}

bool bTransitionGlass::preview_clicked(uint32_t, zRecord*, zRecord* newValues, zRecord*)
{
	const eView* preview = ViewFindByName(kPreview);
	if (preview == nullptr)
		return false;
	const zRect frame = preview->Frame();
	if (!frame.Valid() || frame.Width() <= 1 || frame.Height() <= 1)
		return false;
	if (newValues == nullptr || !newValues->ExistsID(kRukTrackPoint))
		return true;
	zRecord click;
	click.VariablePut(*newValues);
	if (!click.ExistsID(kRukModifiers))
		click.SetUInt32(kRukModifiers, preview->AsUInt32(kRukModifiers, 0));
	float position[4] = {};
	uint32_t modifiers = 0;
	zString name;
	float widget[4] = {};
	if (fDescription != nullptr && qoCoreImageBinder::PointToPosition(click, frame, position, modifiers)
		&& qoCoreImageBinder::FindPositionWidget(*fDescription, modifiers, name, widget)
		&& ViewFindByName(name.String()) != nullptr) {
		// The click supplies the first two components; the last two are passed on as
		// FindPositionWidget gave them. A click that hits no parameter skips this, but
		// apply_settings still runs, so the preview plays again.
		roFilterAccessor(fSettings.get())
			.SetVectorParameter(name.String(), position[0], position[1], widget[2], widget[3]);
	}
	apply_settings();
	return true;
}

bool bTransitionGlass::okay_clicked(uint32_t, zRecord*, zRecord*, zRecord*)
{
	return Okay();
}

bool bTransitionGlass::Okay()
{
	// Button and command both end here, and cancel sets the same flag, so the data is written at
	// most once and not after a cancel.
	if (fClosed)
		return true;
	fClosed = true;
	bShotModel* model = fDocument.LiveModel();
	bShotAccessor shot;
	if (fMode == kModeShot) {
		if (fShotID != 0 && model != nullptr && model->ShotById(fShotID, &shot) == 0)
			shot.SetTransitionData(*fSettings);
	} else {
		fDocument.Table()->LockWrite();
		// Emptied before copying so that nothing from the old data survives beside the new. The
		// write lock covers both steps, so a reader that takes the table's lock does not find the
		// record empty.
		fDocument.TransitionData().MakeEmpty();
		fDocument.TransitionData().Copy(*fDataCopy, true, false);
		fDocument.Table()->UnlockWrite();
	}
	fDocument.SetDirty(true);
	TriggerCloseWindow();
	return true;
}
