// The main window's saving and closing, its alerts, the asset manager it
// opens and the import of media files.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "bApp.h"
#include "bAppInterface.h"
#include "bAssetList.h"
#include "bAssetManager.h"
#include "bGuiHooks.h"
#include "bKeys.h"
#include "bPrefs.h"
#include "bUpdateCheck.h"
#include "eDialogOptions.h"
#include "eFilePanel.h"
#include "eResources.h"
#include "qoAppInterface.h"
#include "qoAssetManagerGlass.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoLaunch.h"
#include "qoShotFactory.h"
#include "qomShotGlass.h"
#include "qomShotGridSource.h"
#include "qomWindowGlass.h"
#include "zFSPath.h"
#include "zFormat.h"

namespace {

bool file_exists(const char* path)
{
	// A folder of that name counts as existing too, and a path that stat cannot reach for whatever
	// reason counts as absent.
	struct stat info {};
	return ::stat(path, &info) == 0;
}

bool save_is_web_address(const char* text)
{
	if (text == nullptr)
		return false;
	const char* rest = std::strncmp(text, "https://", 8) == 0 ? text + 8
		: std::strncmp(text, "http://", 7) == 0          ? text + 7
														 : nullptr;
	return rest != nullptr && *rest != '\0' && *rest != '/';
}

}  // namespace

void qomWindowGlass::save()
{
	qoDocument* document = GetDocument();
	if (qoAppInterface* app = Session()->AppInterface()) {
		app->SaveSessionWindows(Session(), WindowID());
		app->DocumentMoved(Session());
	}
	// No answer is given to a waiting close here; it stays pending until the panel's own answer
	// arrives in save_panel_answered.
	if (!document->HasPath()) {
		ask_save_as();
		return;
	}
	const int32_t err = document->Save();
	if (err != 0) {
		eDialogOptions options(kAlertNotWritten, "app_cant_write_document", "app_cant_write_document_2");
		WindowModalAlert(options);
		// A failed save refuses the waiting close, so the window stays open with its unsaved
		// changes.
		close_answered(false);
		return;
	}
	close_answered(true);
}

// The save panel starts in the user's documents folder.
void qomWindowGlass::ask_save_as()
{
	eFilePanel* panel = FilePanel();
	if (panel == nullptr) {
		close_answered(false);
		return;
	}
	const bool service = GetDocument()->IsServiceDocument();
	// Filters left from an earlier use of the panel would otherwise be offered next to this one.
	panel->EmptyFilters();
	panel->AddFilter(service ? "Vantrel Document" : "Quorvel Document", service ? "hqtz" : "kbrt");
	zRecord request;
	eFilePanelRecord::SetWhat(request, kPanelSave);
	zFSPath folder;
	eResources* resources = Resources();
	const bool haveFolder = resources != nullptr && resources->GetDocumentDirectory(folder) == 0;
	panel->SaveFile(request, service ? "MyDocument.hqtz" : "MyDocument.kbrt", nullptr,
		haveFolder ? folder.String() : nullptr);
}

void qomWindowGlass::save_panel_answered(const zRecord& answer)
{
	// An answer of another type or without a file is treated as a cancelled save, which also
	// cancels a waiting close.
	if (eFilePanelRecord::GetType(answer) != eFilePanelRecord::kSave
		|| eFilePanelRecord::GetFileCount(answer) == 0) {
		close_answered(false);
		return;
	}
	const zString chosen = eFilePanelRecord::GetFile(answer, 0, "");
	// The path is kept in a member because the overwrite alert is answered later, in
	// WindowModalAlert_Response, which writes to it. The existence test below uses this completed
	// path, the one that will be written, and not the name as chosen.
	GetDocument()->AddFileExtension(fSaveAsPath, chosen.String(), nullptr);
	if (file_exists(fSaveAsPath.String())) {
		const zString format = bGuiHooks::Current().Lookup("save_file_overwrite_1");
		eDialogOptions options(kAlertOverwrite, zFormatChecked(format.String(), {fSaveAsPath.String()}).String(),
			"save_file_overwrite_2");
		options.buttons[0] = "save_file_replace";
		options.buttons[1] = "dialog_cancel";
		WindowModalAlert(options);
		// Returning without close_answered keeps a waiting close pending until the alert is
		// answered.
		return;
	}
	write_document_to(fSaveAsPath.String());
	// After a successful write the close has already been allowed and its flag cleared, so this
	// does nothing; it takes effect only when the write failed.
	close_answered(false);
}

void qomWindowGlass::write_document_to(const char* path)
{
	qoAppInterface* app = Session()->AppInterface();
	// The application object does the saving when there is one; otherwise the document writes
	// itself. Both report success as 0.
	const int32_t err = app != nullptr ? app->SaveDocumentAs(Session(), path) : GetDocument()->SaveAs(path);
	if (err != 0) {
		eDialogOptions options(kAlertNotWritten, "app_cant_write_document", "app_cant_write_document_2");
		WindowModalAlert(options);
		return;
	}
	update_title();
	close_answered(true);
}

// A close that waits for a save ends with it; otherwise nothing happens.
void qomWindowGlass::close_answered(bool allowed)
{
	if (!fCloseAfterSave)
		return;
	// Cleared before the response goes out, so one request gets one answer and a later save does
	// not close the window.
	fCloseAfterSave = false;
	State_CloseResponse(allowed);
}

int32_t qomWindowGlass::State_CloseRequest()
{
	qoDocument* document = GetDocument();
	if (document == nullptr)
		return State_CloseResponse(true);
	if (qoAppInterface* app = Session()->AppInterface())
		app->DocumentMoved(Session());
	if (!document->IsDirty())
		return State_CloseResponse(true);
	eDialogOptions options(kAlertClose, "app_ask_close_dirty", "app_ask_close_dirty_detail");
	options.buttons[0] = "dialog_save";
	options.buttons[1] = "dialog_cancel";
	options.buttons[2] = "dialog_dontsave";
	WindowModalAlert(options);
	// The real answer comes later through WindowModalAlert_Response, once a button is pressed.
	return 0;
}

void qomWindowGlass::WindowModalAlert_Response(int32_t question, int32_t button, bool checked)
{
	switch (uint32_t(question)) {
	case kAlertClose:
		if (button == eDialogOptions::kButtonFirst) {
			// The flag must be set before the command is triggered: a save that finishes inside
			// that call would otherwise find no waiting close and leave the window open.
			fCloseAfterSave = true;
			TriggerCommand("cmd_save");
		} else {
			// Only the second button, cancel, keeps the window open; "don't save" closes it and
			// drops the changes.
			State_CloseResponse(button != eDialogOptions::kButtonSecond);
		}
		break;
	case kAlertOverwrite:
		if (button == eDialogOptions::kButtonFirst)
			write_document_to(fSaveAsPath.String());
		// Cancelling the overwrite refuses a waiting close here. After a successful replace the
		// flag is already cleared and this has no effect.
		close_answered(false);
		break;
	case kAlertTutorial: {
		qoAppInterface* app = Session()->AppInterface();
		// The tick is stored whichever button was pressed.
		if (checked && app != nullptr)
			app->SetDialogCheckbox("dont_offer_tutorial", true);
		if (button == eDialogOptions::kButtonFirst) {
			if (app != nullptr) {
				app->OpenTutorial();
				app->OpenStartupMedia();
			}
			TriggerCommand("cmd_close");
		}
		break;
	}
	case kAlertUpgrade:
		upgrade_answered(button, checked);
		break;
	case kAlertNoSound:
		if (checked && Session()->AppInterface() != nullptr)
			Session()->AppInterface()->SetDialogCheckbox(kNoSoundCheckbox, true);
		break;
	default:
		break;
	}
}

// Only a web address from the update preferences is opened; anything
// else the update server may have put there gives the built-in page.
void qomWindowGlass::upgrade_answered(int32_t button, bool checked)
{
	bAppInterface* library = Session()->LibraryInterface();
	if (library == nullptr)
		return;
	bPrefsSection update;
	// Handled before the button is looked at, so ticking the box and then cancelling still turns
	// the automatic check off.
	if (checked) {
		if (zRecord* section = library->PrefsUpdate(update))
			section->SetBool(kUpdateAutomatic, false);
		library->SavePrefs();
	}
	if (button != eDialogOptions::kButtonFirst)
		return;
	// Later sources win: the built-in page, then "downloads" from the web address preferences,
	// then the direct download address. One that fails the web address test leaves the earlier
	// choice in place.
	std::string address = kDownloadPage;
	zRecord addresses;
	if (library->GetPrefsGroup("web_addresses", addresses) == 0 && save_is_web_address(addresses.AsCString("downloads", "")))
		address = addresses.AsCString("downloads", kDownloadPage);
	char buffer[64];
	// Filled in here as well, because the call above runs only when the box was ticked.
	library->PrefsUpdate(update);
	const char* stored = update.GetDirectDownloadURL(nullptr, buffer);
	if (save_is_web_address(stored))
		address = stored;
	open_url(address.c_str());
}

bool qomWindowGlass::any_asset_unavailable()
{
	bAssetManager* assets = GetDocument()->AssetManager();
	bAssetList* all = assets->NewFilledList(zRecord());
	if (all == nullptr)
		return false;
	bool missing = false;
	for (int32_t i = 0; i < all->Count() && !missing; i++) {
		zRecord asset;
		// The mask 0xA picks the bits worth 2 and 8: a state of 8 or 3 counts as missing, while 5
		// does not.
		if (assets->GetAsset(all->AssetAt(i), &asset) == 0)
			missing = asset.AsBool(kKeyUnavailable, false) || (asset.AsInt32(kKeyDataFlowState, 0) & 0xA) != 0;
	}
	// The list was made for this call, so it is released here on the one path that leaves the
	// loop.
	all->Release();
	return missing;
}

void qomWindowGlass::WindowShown(bool shown)
{
	if (!shown || GetDocument() == nullptr)
		return;
	bAppInterface* library = Session()->LibraryInterface();
	// Unavailable assets come first: the update notice is then neither displayed nor marked as
	// shown.
	if (any_asset_unavailable()) {
		OpenAssetManager(true);
	} else if (library != nullptr && library->IsNewVersionAvailable()) {
		library->SetUpdateNoticeShown();
		eDialogOptions options(kAlertUpgrade, "version_newer_on_server1", "version_newer_on_server2");
		options.showAgainTitle = "version_dont_check_again";
		options.buttons[0] = "dialog_download";
		options.buttons[1] = "dialog_cancel";
		WindowModalAlert(options);
	}
	tell_no_sound_device();
	if (GetDocument()->IsDirty() && Session()->AppInterface() != nullptr)
		Session()->AppInterface()->SetWindowAsDirty(WindowID(), true);
	ApplyAspectRatio();
}

// Once a run, in the first main window, and never again once its box is
// ticked: a notice over the window, which stays in the operator's hands.
void qomWindowGlass::tell_no_sound_device()
{
	qoAppInterface* app = Session()->AppInterface();
	if (app == nullptr || !app->TakeNoSoundNotice() || app->GetDialogCheckbox(kNoSoundCheckbox))
		return;
	eDialogOptions options(kAlertNoSound, "no_audio_initialize_header", "no_audio_initialize");
	options.showAgainTitle = "dialog_do_not_tell_again";
	WindowNotice(options);
}

void qomWindowGlass::OpenAssetManager(bool automatic)
{
	qoAssetManagerGlass::Open(*this, Session(), automatic ? 1 : 0);
}

// The chosen files become shots on the shots panel's present layer, in
// name order.
void qomWindowGlass::import_answered(const zRecord& answer)
{
	zRecord sorted;
	// The answer is const and Sort reorders the record it is given, so a copy is sorted.
	sorted.Copy(answer, true, true);
	eFilePanelRecord::Sort(sorted);
	qoDocument* document = GetDocument();
	// Without a shots panel the files go to the 'norm' layer.
	const uint32_t layer = fShotGlass != nullptr ? fShotGlass->GridLayerCode() : 'norm';
	bool made = false;
	for (int32_t i = 0; i < eFilePanelRecord::GetFileCount(sorted); i++) {
		const zString path = eFilePanelRecord::GetFile(sorted, i, "");
		int32_t asset = 0;
		// A file that cannot become a shot is passed over and the rest still go in; one success is
		// enough to make the document dirty.
		if (qoShotFactory::NewShotFromFile(document->AssetManager(), path.String(), document->LiveModel(), &asset,
				document->OneQuadAssetId(), &bGuiHooks::Current(), qomShotGridSource::LayerKindForCode(layer), false)
			== 0)
			made = true;
	}
	if (made)
		document->SetDirty(true);
}
