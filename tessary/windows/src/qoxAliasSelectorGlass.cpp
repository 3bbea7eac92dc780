/*
 * Shows the document's cameras as live previews in one window and, where the window has a view for
 * it, a searchable grid of media. InstallHandlers makes one preview per named view, then gives
 * each its camera and hides the places that have none. A preview is a shot with the camera on the
 * overlay layer and a title graphic on the underlay layer, held as a private asset in the document
 * until RemoveTitle. Commands and the answer to the rename dialog find their preview by index and
 * rewrite its title. The grid's list and the asset manager are observed until stop_observing.
 */
#include "qoxAliasSelectorGlass.h"

#include <cstdio>
#include <cstring>

#include "bAssetList.h"
#include "bAssetManager.h"
#include "bCriteriaAccessor.h"
#include "bGuiHooks.h"
#include "bKeys.h"
#include "clTovar.h"
#include "clVeilRecord.h"
#include "eDialogOptions.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "ewGridInterfaces.h"
#include "qoActions.h"
#include "qoAssetGridGlass.h"
#include "qoAssetGridSource.h"
#include "qoClockController.h"
#include "qoDisplayGlass.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoEditorModel.h"
#include "qoseTextGlass.h"
#include "zIDGenerator.h"
#include "zErrors.h"
#include "zQuonStrings.h"
#include "zXML.h"

namespace {

constexpr int32_t kPlacement = 6;
constexpr uint32_t kAliasAskRename = 'rnCm';
constexpr int32_t kOperatorOr = 'oror';

// The index here is the preview's index, and the last letter is the one HandleCommand expects:
// qox_live_c is preview 2 and answers to commands starting with cmd_qox_c.
const char* const kViewNames[] = {"qox_live_a", "qox_live_b", "qox_live_c", "qox_live_d", "qox_live_e",
	"qox_live_f"};

}  // namespace

// UpdateTitle writes the camera's name into text 1 and the number into text 2, so these IDs must
// stay as they are.
const char* const qoxLivePreview::kTitleTemplate =
	"<veil_graphic category=\"private\" type=\"veil_template\" width=\"720\" height=\"480\">"
	"<text text_id=\"1\" rect=\"10,410,719,500\" font_family=\"Arial\" font_size=\"40\" color=\"#F0F8FF\" "
	"shadow=\"1\" />"
	"<text text_id=\"2\" rect=\"650,380,710,500\" font_family=\"Arial\" font_size=\"100\" color=\"#FF0000\" "
	"shadow=\"1\" />"
	"</veil_graphic>";

int32_t qoxLivePreview::ParseTitleTemplate(zRecord* out)
{
	zRecord parsed;
	if (const int32_t err = zXML::ParseBuffer(zXML::kOptAttributes, &parsed, kTitleTemplate, int32_t(std::strlen(kTitleTemplate)));
		err != 0)
		return err;
	// The parse result may be the graphic itself or a record with the graphic as its first child;
	// both are accepted. Until one is found, out is left untouched.
	const bool isRoot = std::strcmp(parsed.AsCString(kVarXMLTag, ""), "veil_graphic") == 0;
	const zRecord* graphic = isRoot ? &parsed : parsed.Child(0);
	if (graphic == nullptr)
		return zerr_failed;
	out->MakeEmpty();
	out->Copy(*graphic, true, false);
	// The template names a family; the title draws with the installed one
	// fontconfig matches for it.
	clVeilRecord veil(*out);
	clVeilRecord::Text text;
	for (int32_t id : {1, 2}) {
		if (veil.GetText(text, id) != 0)
			continue;
		const zString installed = qoseTextGlass::ResolveFontFamily(text.FontFamily(""));
		if (installed.Length() > 0)
			text.SetFontFamily(installed.String());
	}
	return 0;
}

qoxLivePreview::qoxLivePreview(qoDocumentSession* session, std::string viewName, int32_t index)
	: fSession(session), fViewName(std::move(viewName)), fIndex(index)
{
}

// Removing the title goes through the session's document, so the session and its document must
// still exist when a preview is destroyed.
qoxLivePreview::~qoxLivePreview()
{
	RemoveTitle();
}

void qoxLivePreview::AttachView(qoSessionGlass* owner, const zRecord& media)
{
	if (owner->ViewFindByName(fViewName.c_str()) == nullptr || fSession->EditorModel() == nullptr)
		return;
	fDisplay = new qoDisplayGlass(*owner->Purse(), fSession);
	owner->EmbedGlass(fDisplay);
	fDisplay->AttachDisplay(fViewName.c_str(), fSession->EditorModel(), media,
		fSession->ClockController() != nullptr ? fSession->ClockController()->PreviewClock() : nullptr, 0, nullptr,
		nullptr);
	qoEditorModel* model = fSession->EditorModel();
	model->LockWrite();
	fHasShot = model->NewShot(&fShot, true) == 0;
	model->UnlockWrite();
}

// The create flag covers both the layer and the channel. SetCamera passes true to build them,
// while UpdateTitle and TitleText pass false so that a mere lookup adds nothing to the shot.
bool qoxLivePreview::title_channel(bChannelAccessor* channel, bool create)
{
	bLayerAccessor layer;
	return fHasShot && fShot.FindUnderlayLayer(&layer, create) == 0 && layer.FindChannelA(channel, create) == 0;
}

// The camera on the overlay layer over "one_quad", its title below.
void qoxLivePreview::SetCamera(int32_t assetID)
{
	// The ID is kept even when there is no shot to show it in, because CameraName and RenameCamera
	// work from it alone.
	fCamera = assetID;
	if (!fHasShot)
		return;
	bAssetManager* assets = fSession->Document()->AssetManager();
	const int32_t scene = fSession->Document()->OneQuadAssetId();
	if (scene == 0)
		return;
	qoEditorModel* model = fSession->EditorModel();
	bLayerAccessor overlay;
	bChannelAccessor camera;
	if (fShot.FindOverlayLayer(&overlay, true) == 0) {
		// A repeated call would otherwise find the channel of the previous camera still on the
		// layer.
		overlay.RemoveAllChannels();
		overlay.SetSceneID(scene);
		if (overlay.FindChannelA(&camera, true) == 0)
			model->SetChannelSource(assetID, &camera, kPlacement);
	}
	zRecord title;
	if (ParseTitleTemplate(&title) == 0) {
		zRecord* graphic = &title;
		char name[32];
		std::snprintf(name, sizeof name, "%ld_pv", long(zIDGenerator::Generate(120)));
		zRecord description;
		description.SetCString(kKeyName, name);
		description.SetCString(kKeyUniqueID, name);
		description.SetCString(kKeyType, graphic->AsCString(kKeyType, "veil_template"));
		description.SetInt32(kKeyMediaType, kMediaTitleTemplate);
		description.AddChild(new zRecord(*graphic));
		int32_t made = 0;
		bChannelAccessor channel;
		if (assets->AddPrivateAsset(description, &made) == 0 && title_channel(&channel, true)) {
			// UpdateTitle returns early while fTitle is 0 and reads the graphic back from the
			// channel, so both must be set before it is called to fill in the name.
			fTitle = made;
			channel.SetVeilGraphic(*graphic);
			model->SetChannelSource(fTitle, &channel, kPlacement);
			UpdateTitle(0);
		}
	}
	model->PrimeShot(&fShot);
	if (fDisplay != nullptr && fDisplay->IsAttached()) {
		fDisplay->ShowEvent(&fShot);
		fDisplay->Start();
	}
}

// Edits a copy of the graphic taken from the channel, then stores it and sets the source again so
// the change takes effect. A number of 0 rewrites the name and leaves the number already shown;
// there is no value that clears it.
void qoxLivePreview::UpdateTitle(int32_t number)
{
	bChannelAccessor channel;
	zRecord title;
	if (fTitle == 0 || !title_channel(&channel, false) || channel.GetVeilGraphic(&title) != 0)
		return;
	zRecord camera;
	const bool known = fSession->Document()->AssetManager()->GetAsset(fCamera, &camera) == 0;
	clVeilRecord veil(title);
	clVeilRecord::Text text;
	if (veil.GetText(text, 1) == 0)
		text.SetString(known && camera.ExistsID(kKeyName) ? camera.AsCString(kKeyName, "") : "Unnamed Camera");
	if (number > 0 && veil.GetText(text, 2) == 0)
		text.SetString(std::to_string(number).c_str());
	channel.SetVeilGraphic(title);
	channel.Touch();
	fSession->EditorModel()->SetChannelSource(fTitle, &channel, kPlacement);
}

zString qoxLivePreview::CameraName() const
{
	zRecord camera;
	if (fSession->Document()->AssetManager()->GetAsset(fCamera, &camera) == 0 && camera.ExistsID(kKeyName))
		return zString(camera.AsCString(kKeyName, ""));
	return bGuiHooks::Current().Lookup("unnamed_camera");
}

void qoxLivePreview::RenameCamera(const char* name)
{
	if (fCamera != 0)
		fSession->Document()->AssetManager()->SetAssetName(fCamera, name != nullptr ? name : "");
}

// Clearing the ID makes a second call harmless: RemoveHandlers calls this and the destructor calls
// it again.
void qoxLivePreview::RemoveTitle()
{
	if (fTitle != 0)
		fSession->Document()->AssetManager()->RemoveAsset(fTitle);
	fTitle = 0;
}

std::string qoxLivePreview::TitleText(int32_t textID)
{
	bChannelAccessor channel;
	zRecord title;
	if (!title_channel(&channel, false) || channel.GetVeilGraphic(&title) != 0)
		return "";
	clVeilRecord::Text text;
	if (clVeilRecord(title).GetText(text, textID) != 0)
		return "";
	// The text may lie in this buffer, so it is copied into the returned string before the buffer
	// goes out of scope.
	zVariable::TextBuffer buffer;
	return text.String("", &buffer);
}

qoxAliasSelectorGlass::qoxAliasSelectorGlass(ePurse& purse, qoDocumentSession* session)
	: qoSessionGlass(purse, session)
{
}

// Observing has to stop first, while the list still exists. The source works on that list, so it
// goes before the list is released.
qoxAliasSelectorGlass::~qoxAliasSelectorGlass()
{
	stop_observing();
	fMediaFlow.Reset();
	fMediaSource.reset();
	if (fMediaList != nullptr)
		fMediaList->Release();
}

qoxLivePreview* qoxAliasSelectorGlass::Preview(int32_t index) const
{
	return index >= 0 && index < kPreviews ? fPreviews[size_t(index)].get() : nullptr;
}

void qoxAliasSelectorGlass::GetWindowInformation(zRecord& info)
{
	info.Set4CCCC('winC', kWindowClass);
}

// The video cameras and capture devices of the document, in list order.
int32_t qoxAliasSelectorGlass::camera_list(int32_t* ids, int32_t max)
{
	// Returns how many cameras there are, not how many were written: with eight cameras and a max
	// of 6, six IDs are filled in and the result is 8. Callers must bound their own loops.
	bAssetList* list = GetDocument()->AssetManager()->NewFilledList(zRecord());
	zRecord criteria;
	bCriterionAccessor either(&criteria);
	either.SetOperator(kOperatorOr);
	for (int32_t type : {4, 2}) {
		zRecord one;
		bCriterionAccessor(&one).SetMediaType(type);
		either.AddCriterion(one);
	}
	int32_t count = 0;
	if (list != nullptr && list->Fill(criteria) == 0) {
		count = list->Count();
		for (int32_t i = 0; i < count && i < max; i++)
			ids[i] = list->AssetAt(i);
	}
	if (list != nullptr)
		list->Release();
	return count;
}

void qoxAliasSelectorGlass::InstallHandlers()
{
	if (GetDocument() == nullptr)
		return;
	int32_t width = 0;
	int32_t height = 0;
	GetDocument()->AspectRatioSize(&width, &height);
	zRecord media;
	media.Set4CCCC('type', 'vido');
	media.SetInt32('mwid', width / 2);
	media.SetInt32('mhei', height / 2);
	media.SetFloat('mfps', 30.0f);
	LockWrite();
	for (int32_t i = 0; i < kPreviews; i++) {
		fPreviews[size_t(i)] = std::make_unique<qoxLivePreview>(Session(), kViewNames[i], i);
		fPreviews[size_t(i)]->AttachView(this, media);
	}
	UnlockWrite();
	// This comes after the loop because it uses each preview without a null check, and after
	// UnlockWrite because it takes the lock itself for each view.
	refresh_cameras();
	create_media_grid();
}

// Only a window with the media grid's view gets the grid.
void qoxAliasSelectorGlass::create_media_grid()
{
	constexpr char kGrid[] = "qox_media_gridflow";
	if (fMediaGrid != nullptr || ViewFindByName(kGrid) == nullptr)
		return;
	qoDocument* document = GetDocument();
	bAssetManager* assets = document->AssetManager();
	// RemoveHandlers drops the grid but keeps the list and its source, so installing the handlers
	// again puts a new grid over the existing ones.
	if (fMediaList == nullptr) {
		fMediaList = new bAssetList(assets);
		fMediaSource = std::make_unique<qoAssetGridSource>(*Purse(), assets, Session()->AssetIconService());
		fMediaSource->SetDocumentExtension(document->IsServiceDocument() ? "hqtz" : "kbrt");
		fMediaSource->SetAssetList(fMediaList);
	}
	fObserverID = SashObserverID();
	fMediaList->Observe(fObserverID);
	assets->Observe(fObserverID, zTable::kAnyRecord, zTable::kAnyVariable);
	fMediaGrid = new qoAssetGridGlass(*Purse());
	fMediaGrid->Configure(fMediaList, fMediaSource.get(), kGrid, "qox_media_searchfield", "qox_media_popup",
		"qox_media_biggger", "qox_media_smaller", "qox_media_helparea", nullptr);
	EmbedGlass(fMediaGrid);
	SetMediaCriteria();
	// Both selectors open as one window kind, named for the cameras.
	SetTitle(bGuiHooks::Current().Lookup("qox_media_selector_title"));
	LockWrite();
	if (eView* grid = ViewFindByName(kGrid)) {
		void* found = nullptr;
		if (grid->QueryInterface("ewGridFlow_XI", &found) == 0 && found != nullptr)
			fMediaFlow.Reset(static_cast<ewGridFlow_XI*>(found));
	}
	UnlockWrite();
}

void qoxAliasSelectorGlass::SetMediaCriteria()
{
	if (fMediaGrid == nullptr)
		return;
	qoActions* actions = Session()->Actions();
	zRecord criteria;
	bCriteriaAccessor set(&criteria);
	zRecord presets;
	if (actions != nullptr && actions->FilterByName("media", presets) == 0)
		set.SetPresetData(presets);
	zRecord base;
	if (actions != nullptr && actions->CriteriaByName("qose_normal_base_criteria", base) == 0)
		set.SetBaseCriteria(base);
	fMediaGrid->SetCriteria(criteria);
}

// An ID of 0 means nothing is observed, which lets both RemoveHandlers and the destructor call
// this. The ID is set after the list is made, so a nonzero one implies a list.
void qoxAliasSelectorGlass::stop_observing()
{
	if (fObserverID == 0)
		return;
	fMediaList->StopObserving(fObserverID);
	GetDocument()->AssetManager()->StopObserving(fObserverID, zTable::kAnyRecord, zTable::kAnyVariable);
	fObserverID = 0;
}

void qoxAliasSelectorGlass::refresh_cameras()
{
	int32_t ids[kPreviews] = {};
	const int32_t count = camera_list(ids, kPreviews);
	for (int32_t i = 0; i < kPreviews; i++) {
		const int32_t camera = i < count ? ids[i] : 0;
		fPreviews[size_t(i)]->SetCamera(camera);
		LockWrite();
		if (eView* view = ViewFindByName(kViewNames[i]); view != nullptr && view->Parent() != nullptr) {
			// The parent follows this one camera. The grandparent is switched on but not off, so a
			// preview without a camera cannot hide others that share it.
			view->Parent()->SetBool(kRukVisible, camera != 0);
			if (camera != 0 && view->Parent()->Parent() != nullptr)
				view->Parent()->Parent()->SetBool(kRukVisible, true);
			view->Parent()->ForceReLayout(0, 0);
		}
		UnlockWrite();
	}
}

void qoxAliasSelectorGlass::WindowShown(bool shown)
{
	qoSessionGlass::WindowShown(shown);
	if (!shown || fShown || GetDocument() == nullptr)
		return;
	fShown = true;
	int32_t ids[kPreviews] = {};
	// fShown limits the alert to the first time the window appears. Testing for the first live
	// view keeps a window that has just the media grid from asking for cameras.
	if (camera_list(ids, kPreviews) == 0 && ViewFindByName(kViewNames[0]) != nullptr) {
		eDialogOptions options('qoxC', "qox_camera_needs_cameras", "");
		WindowModalAlert(options);
	}
}

void qoxAliasSelectorGlass::RemoveHandlers()
{
	stop_observing();
	fMediaGrid = nullptr;
	fMediaFlow.Reset();
	for (auto& preview : fPreviews) {
		if (preview != nullptr) {
			preview->RemoveTitle();
			preview->ForgetDisplay();
		}
	}
}

// The commands travel on to the window and the application as well.
bool qoxAliasSelectorGlass::HandleCommand(const char* command)
{
	if (command == nullptr || std::strncmp(command, "cmd_qox_", 8) != 0)
		return false;
	if (std::strlen(command) < 10)
		return false;
	// The letter after the prefix picks the preview. In cmd_qox_b_3, position 8 is 'b', giving
	// index 1, and position 10 is '3', so preview 1 shows the number 3. The length test above
	// guarantees that positions 8 and 9 exist.
	const int32_t index = command[8] - 'a';
	if (index < 0 || index >= kPreviews || fPreviews[size_t(index)] == nullptr)
		return false;
	qoxLivePreview& preview = *fPreviews[size_t(index)];
	if (std::strstr(command, "_rename") != nullptr) {
		// The dialog's answer does not say which preview it belongs to, so the index is kept here
		// until it arrives.
		fRenameIndex = index;
		eDialogOptions options(kAliasAskRename, "rename_camera", "");
		options.requestText = preview.CameraName();
		options.buttons[1] = "dialog_cancel";
		WindowModalRequest(options);
	} else if (command[9] == '_' && command[10] >= '1' && command[10] <= '6' && command[11] == '\0') {
		preview.UpdateTitle(command[10] - '0');
	}
	return false;
}

void qoxAliasSelectorGlass::WindowModalRequest_Response(int32_t, int32_t button, const char* text)
{
	// Any other button just ends the request. The camera is renamed before the title is updated,
	// because UpdateTitle reads the name back from the asset; its 0 keeps the number shown.
	if (button == eDialogOptions::kButtonFirst && fRenameIndex >= 0 && fRenameIndex < kPreviews) {
		fPreviews[size_t(fRenameIndex)]->RenameCamera(text);
		fPreviews[size_t(fRenameIndex)]->UpdateTitle(0);
	}
	fRenameIndex = -1;
}
