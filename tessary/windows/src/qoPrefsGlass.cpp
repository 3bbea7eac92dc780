/*
 * Runs a preferences window of four pages, of which one is current at a time. The tables below tie
 * each page's controls to getters and setters of a preferences section: prefs_to_screen fills the
 * current page, and screen_to_prefs writes it back when another page is shown, when the window is
 * asked to close or when a control's command arrives. Page commands received before
 * InstallHandlers are held and applied at its end. The progress of update checks and log uploads
 * belongs to the library, whose notices only cause refresh_status to ask for it again.
 */
#include "qoPrefsGlass.h"

#include <cstring>
#include <memory>

#include "bAppInterface.h"
#include "bGuiHooks.h"
#include "bPrefs.h"
#include "bUpdateCheck.h"
#include "eDataGlass.h"
#include "eDialogOptions.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "eWindowBar.h"
#include "qoAppInterface.h"
#include "qoLaunch.h"
#include "qoPrefsCodes.h"
#include "qoPrefsPageList.h"
#include "zFormat.h"
#include "zRecord.h"
#include "zTrace.h"

namespace {

constexpr zVarID kPrefsTitle = 'titl';
constexpr zVarID kURL = 'url.';
constexpr zVarID kFontID = 'fnID';
constexpr zVarID kColour = 'colr';
constexpr zVarID kWindowClass = 'winC';
constexpr uint32_t kPrefsWindowClass = 'pref';
constexpr uint32_t kWhatUpdateChecked = 'whVC';
constexpr uint32_t kWhatLogUploaded = 'whLU';

// These values index kPages and fPageIDs, so their order must match the rows of kPages.
enum Page { kGeneral, kPerformance, kUpdate, kAdvanced };

struct PageInfo {
	const char* view;
	const char* titleKey;
	const char* command;
	bool boxDefault;  // what a check box without a value counts as
};
constexpr PageInfo kPages[] = {
	{"page_general", "prefs_general", "cmd_prefs_general", false},
	{"page_performance", "prefs_performance", "cmd_prefs_performance", false},
	{"page_update", "prefs_update", "cmd_prefs_update", true},
	{"page_advanced", "prefs_advanced", "cmd_prefs_advanced", true},
};

// A check box and the preference it shows.
struct Box {
	Page page;
	const char* view;
	bool (*get)(const bPrefsSection&);
	int32_t (*set)(bPrefsSection&, bool);
};
// The defaults inside the getters apply when a preference has no stored value, whereas boxDefault
// in kPages applies when a view has no value on the way back. The preview box is not listed,
// because it shares its key with the display rate and needs the ordered handling of
// screen_to_display_rate.
const Box kBoxes[] = {
	{kGeneral, "pref_edit_bg_checkerboard", [](const bPrefsSection& s) { return s.GetBackgroundCheckerboard(); },
		[](bPrefsSection& s, bool on) { return s.SetBackgroundCheckerboard(on); }},
	{kGeneral, "pref_open_last_document", [](const bPrefsSection& s) { return s.GetOpenLastDocument(); },
		[](bPrefsSection& s, bool on) { return s.SetOpenLastDocument(on); }},
	{kPerformance, "pref_perf_drop_shadows", [](const bPrefsSection& s) { return s.GetDropShadows(true); },
		[](bPrefsSection& s, bool on) { return s.SetDropShadows(on); }},
	{kPerformance, "pref_perf_interp_icons", [](const bPrefsSection& s) { return s.GetInterpolateIcons(true); },
		[](bPrefsSection& s, bool on) { return s.SetInterpolateIcons(on); }},
	{kAdvanced, "pref_adv_scale_video", [](const bPrefsSection& s) { return s.GetScaleVideo(true); },
		[](bPrefsSection& s, bool on) { return s.SetScaleVideo(on); }},
	{kAdvanced, "pref_disable_yuv", [](const bPrefsSection& s) { return s.GetYUVTexture(false); },
		[](bPrefsSection& s, bool on) { return s.SetYUVTexture(on); }},
	{kAdvanced, "pref_gpu_compression", [](const bPrefsSection& s) { return s.GetGPUCompression(true); },
		[](bPrefsSection& s, bool on) { return s.SetGPUCompression(on); }},
	{kAdvanced, "pref_enable_matte", [](const bPrefsSection& s) { return s.GetMultitexturing(true); },
		[](bPrefsSection& s, bool on) { return s.SetMultitexturing(on); }},
	{kUpdate, "pref_update_check_for_updates", [](const bPrefsSection& s) { return s.GetUpdateAutomatic(true); },
		[](bPrefsSection& s, bool on) { return s.SetUpdateAutomatic(on); }},
};

// A popup of codes and the preference it shows (the display rate has
// steps of its own).
struct Popup {
	Page page;
	const char* view;
	qoPrefsPopup kind;
	int32_t (*get)(const bPrefsSection&);
	int32_t (*set)(bPrefsSection&, int32_t);
};
// The preferences hold integer codes while the views hold sub-commands, so the kind selects the
// list that translates between them in both directions. It also selects the menu in fill_popups,
// which keeps what is offered and what can be stored in step.
const Popup kPopups[] = {
	{kPerformance, "pref_presenter_quality", qoPrefsPopup::kPresenterQuality,
		[](const bPrefsSection& s) { return s.GetPresenterQuality('auto'); },
		[](bPrefsSection& s, int32_t code) { return s.SetPresenterQuality(code); }},
	{kPerformance, "pref_presenter_fps", qoPrefsPopup::kPresenterFPS,
		[](const bPrefsSection& s) { return s.GetPresenterFPS('auto'); },
		[](bPrefsSection& s, int32_t code) { return s.SetPresenterFPS(code); }},
	{kAdvanced, "pref_capture_device_size", qoPrefsPopup::kDeviceSize,
		[](const bPrefsSection& s) { return s.GetCaptureDeviceSize('redu'); },
		[](bPrefsSection& s, int32_t code) { return s.SetCaptureDeviceSize(code); }},
	{kAdvanced, "pref_device_deinterlacing", qoPrefsPopup::kDeinterlace,
		[](const bPrefsSection& s) { return s.GetDeviceDeinterlace(0); },
		[](bPrefsSection& s, int32_t code) { return s.SetDeviceDeinterlace(code); }},
};
constexpr const char* kDisplayRate = "pref_video_display_rate";
constexpr const char* kFPSPreview = "pref_perf_fps_preview";

// Commands that write the current page back.
constexpr const char* kWriteCommands[] = {"cmd_pref_perf_drop_shadows", "cmd_pref_perf_interp_icons",
	"cmd_pref_edit_bg_checkerboard", "cmd_pref_perf_fps_preview", "cmd_pref_output_aspect_ratio",
	"cmd_pref_visual_style", "cmd_pref_screens_to_data", "cmd_pref_capture_device_size",
	"cmd_pref_update_check_for_updates", "cmd_pref_enable_matte", "cmd_pref_adv_scale_video",
	"cmd_prefs_screen_to_data", "cmd_pref_gpu_compression"};

zString prefs_text_of(const char* key)
{
	return bGuiHooks::Current().Lookup(key);
}

bool is_one_of(const char* command, const char* const* list, size_t count)
{
	for (size_t i = 0; i < count; i++) {
		if (std::strcmp(command, list[i]) == 0)
			return true;
	}
	return false;
}

// A web address: http or https and a host.
bool is_web_address(const char* text)
{
	return text != nullptr && (std::strncmp(text, "http://", 7) == 0 || std::strncmp(text, "https://", 8) == 0)
		&& std::strlen(text) > std::strlen("https://");
}

}  // namespace

qoPrefsGlass::qoPrefsGlass(ePurse& purse, qoAppInterface* app, bAppInterface* library)
	: eGlass(purse), fApp(app), fLibrary(library)
{
}

const char* qoPrefsGlass::CurrentPageCommand() const
{
	// A negative fCurrent means that no page has been shown yet. SetWindowInformation ignores the
	// empty string this gives, so such a state can be stored and restored without effect.
	return fCurrent >= 0 ? kPages[fCurrent].command : "";
}

void qoPrefsGlass::GetWindowInformation(zRecord& info)
{
	info.SetUInt32(kWindowClass, kPrefsWindowClass);
	info.SetCString(kRukCommand, CurrentPageCommand());
}

void qoPrefsGlass::SetWindowInformation(const zRecord& info)
{
	// The command goes through HandleCommand, so window information that arrives before the
	// handlers are installed is kept as the pending page instead of touching views that are not
	// ready.
	const char* command = info.AsCString(kRukCommand, "");
	if (command[0] != '\0')
		HandleCommand(command);
}

int32_t qoPrefsGlass::State_CloseRequest()
{
	// Takes the write lock because screen_to_prefs may also change the screen, when it puts a
	// refused display rate back. The response is true whatever the write-back did.
	LockWrite();
	screen_to_prefs();
	UnlockWrite();
	return State_CloseResponse(true);
}

void qoPrefsGlass::InstallHandlers()
{
	auto pageList = std::make_unique<qoPrefsPageListGlass>(*Purse());
	for (const PageInfo& page : kPages)
		pageList->AddPage(std::make_unique<qoPrefsPage>(page.titleKey, page.command));
	// The raw pointer is taken before release() hands the list over to the embedding; fPageList
	// does not own it.
	fPageList = pageList.get();
	EmbedGlass(pageList.release());
	LockWrite();
	// Has to come before show_page and the choice of the first page, since it fills the fPageIDs
	// both rely on.
	hide_page_views();
	if (fApp != nullptr && fApp->IsServiceEdition()) {
		if (eView* box = ViewFindByName("pref_edit_bg_checkerboard"))
			box->SetVisibility(false);
	}
	fill_popups();
	UnlockWrite();
	// Set before show_page, because refresh_status returns at once while this is false and the
	// first page would then appear without its status texts.
	fInstalled = true;
	// The general page comes first if its view exists, otherwise the performance page. A held page
	// command overrides either: "cmd_prefs_update" makes first 2.
	int32_t first = fPageIDs[kGeneral] != 0 ? kGeneral : kPerformance;
	for (int32_t i = 0; i < kPageCount; i++) {
		if (fPendingCommand == kPages[i].command)
			first = i;
	}
	show_page(first);
	uint32_t status = 0;
	if (fLibrary != nullptr) {
		fLibrary->UpdateCheckStatus(&status);
		// A request may have been started before this window opened. Observing it while it runs
		// lets the window hear of its end; a finished one is already covered by the status read in
		// show_page.
		if ((status & kRequestRunning) != 0)
			fLibrary->UpdateCheckAddObserver(SashObserverID());
		fLibrary->LogUploadStatus(&status);
		if ((status & kRequestRunning) != 0)
			fLibrary->LogUploadAddObserver(SashObserverID());
	}
}

bool qoPrefsGlass::HandleCommand(const char* command)
{
	if (command == nullptr)
		return false;
	// Page commands are tried first. Before installation only the last one is remembered, as there
	// are no view IDs to switch between yet.
	for (int32_t i = 0; i < kPageCount; i++) {
		if (std::strcmp(command, kPages[i].command) != 0)
			continue;
		if (!fInstalled)
			fPendingCommand = command;
		else
			show_page(i);
		return true;
	}
	if (std::strcmp(command, "cmd_cancel") == 0) {
		TriggerCloseWindow();
	} else if (std::strcmp(command, "cmd_upload_debug_log") == 0) {
		// This only asks for a name. The upload starts in WindowModalRequest_Response once the
		// first button returns a name that is not empty.
		eDialogOptions options(kAskName, "log_upload_ask_name", "log_upload_ask_name_2");
		options.buttons[1] = "dialog_cancel";
		WindowModalRequest(options);
	} else if (std::strcmp(command, "cmd_pref_update_go_to_website") == 0) {
		open_web_url(DownloadAddress().String());
	} else if (std::strcmp(command, "cmd_pref_update_check_now") == 0) {
		if (fLibrary != nullptr) {
			fLibrary->CheckForUpdate();
			fLibrary->UpdateCheckAddObserver(SashObserverID());
		}
		// Shows the new state at once, including the ghosted button while the check runs, without
		// waiting for the observer's notice.
		refresh_status();
	} else if (std::strcmp(command, "cmd_pref_device_deinterlacing") == 0) {
		// Kept out of kWriteCommands because this change is also followed by a notice to restart.
		LockWrite();
		screen_to_prefs();
		UnlockWrite();
		alert("pref_restart_for_change", "");
	} else if (is_one_of(command, kWriteCommands, std::size(kWriteCommands))) {
		LockWrite();
		screen_to_prefs();
		UnlockWrite();
	} else {
		return false;
	}
	return true;
}

bool qoPrefsGlass::handle_Default(uint32_t what, zRecord*, zRecord*, zRecord*)
{
	// The notice serves only as a signal: its records are ignored and refresh_status asks the
	// library for the current state.
	if (what != kWhatUpdateChecked && what != kWhatLogUploaded)
		return false;
	refresh_status();
	return true;
}

void qoPrefsGlass::WindowModalRequest_Response(int32_t question, int32_t button, const char* text)
{
	if (uint32_t(question) != kAskName || button != eDialogOptions::kButtonFirst)
		return;
	const char* name = text != nullptr ? text : "";
	// The name goes to the trace before the log data is generated and uploaded; the upload call
	// itself takes no name.
	zTrace::Default()->TraceNote("User Supplied Name: %s\n", name);
	if (name[0] == '\0') {
		// An empty name asks the question again, so the dialog returns until a name is given or
		// another button is pressed.
		HandleCommand("cmd_upload_debug_log");
		return;
	}
	if (fLibrary == nullptr)
		return;
	fLibrary->GenerateDetailedTraceLogData();
	fLibrary->UploadDebugLog();
	fLibrary->LogUploadAddObserver(SashObserverID());
	refresh_status();
}

// Starts from the built-in page, lets the "downloads" entry of the address group replace it, and
// lets a stored direct address replace both if it passes is_web_address. The result is a reference
// to fDownloadAddress, which the next call overwrites, so a caller that needs it longer must copy
// it.
const zString& qoPrefsGlass::DownloadAddress()
{
	fDownloadAddress = kDownloadPage;
	if (fLibrary == nullptr)
		return fDownloadAddress;
	zRecord addresses;
	if (fLibrary->GetPrefsGroup("web_addresses", addresses) == 0)
		fDownloadAddress = addresses.AsCString("downloads", kDownloadPage);
	bPrefsSection update;
	char buffer[64];
	fLibrary->PrefsUpdate(update);
	const char* stored = update.GetDirectDownloadURL(nullptr, buffer);
	// The stored text may lie in the local buffer, so it is copied into the member before
	// returning.
	if (is_web_address(stored))
		fDownloadAddress = stored;
	return fDownloadAddress;
}

void qoPrefsGlass::show_page(int32_t page)
{
	LockWrite();
	// The page being left is written back while fCurrent still names it, because screen_to_prefs
	// and control() find their section and views through fCurrent. Going from 1 to 2, page 1 is
	// saved and hidden before fCurrent becomes 2; the other order would read page 2's unfilled
	// controls.
	if (fCurrent >= 0) {
		screen_to_prefs();
		if (eView* shown = ViewByID(fPageIDs[fCurrent]))
			shown->SetVisibility(false);
	}
	fCurrent = page;
	if (eView* view = ViewByID(fPageIDs[page])) {
		view->SetVisibility(true);
		prefs_to_screen();
	}
	UnlockWrite();
	if (eWindowBar_XI* bar = WindowBarXI()) {
		bar->SelectByCommand(kPages[page].command);
		// The interface pointer is counted, so the reference obtained here is given back.
		bar->Release();
	}
	if (fPageList != nullptr)
		fPageList->SelectPageByCommand(kPages[page].command);
}

void qoPrefsGlass::hide_page_views()
{
	for (int32_t i = 0; i < kPageCount; i++) {
		// The IDs are looked up once here and used from then on; zero stands for a page whose view
		// was not found.
		fPageIDs[i] = ViewIDByName(kPages[i].view);
		if (eView* view = ViewByID(fPageIDs[i]))
			view->SetVisibility(false);
	}
}

// The popups' items carry only sub-commands: the view sends its own
// command when one is chosen.
void qoPrefsGlass::fill_popups()
{
	auto fill = [this](const char* name, qoPrefsPopup kind) {
		const xRef<ePopup_XI> popup = ePopupOf(ViewFindByName(name));
		if (!popup)
			return;
		zRecord menu;
		for (const qoPrefsChoice& choice : qoPrefsChoices(kind)) {
			auto* item = new zRecord;
			item->SetCString(kPrefsTitle, choice.titleKey);
			item->SetCString(kRukSubCommand, choice.command);
			menu.AddChild(item);
		}
		popup->FillFromMenu(menu);
	};
	fill(kDisplayRate, qoPrefsPopup::kDisplayRate);
	for (const Popup& popup : kPopups)
		fill(popup.view, popup.kind);
}

// Binds out to the page's section and returns its record, or null without a library. Callers use
// the null as the sign that nothing can be read or written, so a successful return also proves
// that fLibrary is set.
zRecord* qoPrefsGlass::section_of(int32_t page, bPrefsSection& out)
{
	if (fLibrary == nullptr)
		return nullptr;
	switch (page) {
	case kGeneral:
		return fLibrary->PrefsGeneral(out);
	case kPerformance:
		return fLibrary->PrefsPerformance(out);
	case kUpdate:
		return fLibrary->PrefsUpdate(out);
	default:
		return fLibrary->PrefsAdvanced(out);
	}
}

// Searches only inside the current page. A missing page or control gives null, which callers must
// expect.
eView* qoPrefsGlass::control(const char* name)
{
	eView* page = fCurrent >= 0 ? ViewByID(fPageIDs[fCurrent]) : nullptr;
	return page != nullptr ? page->ChildByName(name, true) : nullptr;
}

void qoPrefsGlass::prefs_to_screen()
{
	// Values are set with kNotifyNever, so filling the page does not announce itself as a change
	// made by the operator. fCurrent must already name the page being filled.
	bPrefsSection section;
	if (section_of(fCurrent, section) == nullptr)
		return;
	for (const Box& box : kBoxes) {
		if (eView* view = box.page == fCurrent ? control(box.view) : nullptr)
			view->SetBool(kRukValue, box.get(section), kNotifyNever);
	}
	for (const Popup& popup : kPopups) {
		if (popup.page == fCurrent)
			select_popup_command(control(popup.view), qoPrefsCommandForCode(popup.kind, popup.get(section)));
	}
	if (fCurrent == kPerformance) {
		if (eView* box = control(kFPSPreview))
			box->SetBool(kRukValue, section.GetPreviewFPSFlag(true), kNotifyNever);
		select_popup_command(control(kDisplayRate),
			qoPrefsCommandForCode(qoPrefsPopup::kDisplayRate, section.GetPreviewFPS(kPrefsDefaultDisplayRate)));
	}
	refresh_status();
}

void qoPrefsGlass::select_popup_command(eView* view, const char* command)
{
	if (view == nullptr)
		return;
	// The view's name leads to its list of choices, and the position there becomes the selected
	// item: a command in third place selects 2. A command not in the list leaves the selection as
	// it was.
	const std::vector<qoPrefsChoice>* choices = nullptr;
	if (std::strcmp(view->Name(), kDisplayRate) == 0)
		choices = &qoPrefsChoices(qoPrefsPopup::kDisplayRate);
	for (const Popup& popup : kPopups) {
		if (std::strcmp(view->Name(), popup.view) == 0)
			choices = &qoPrefsChoices(popup.kind);
	}
	for (size_t i = 0; choices != nullptr && i < choices->size(); i++) {
		if (std::strcmp((*choices)[i].command, command) == 0)
			view->SetInt32(kRukSelected, int32_t(i), kNotifyNever);
	}
	// The sub-command is stored as well as the position, because writing back reads the
	// sub-command and never the position.
	view->SetCString(kRukSubCommand, command, kNotifyNever);
}

void qoPrefsGlass::screen_to_prefs()
{
	bPrefsSection section;
	if (fCurrent < 0 || section_of(fCurrent, section) == nullptr)
		return;
	const bool boxDefault = kPages[fCurrent].boxDefault;
	for (const Box& box : kBoxes) {
		// A control that is absent from the page leaves its preference untouched; only a control
		// that exists but has no value falls back to boxDefault.
		if (const eView* view = box.page == fCurrent ? control(box.view) : nullptr)
			box.set(section, view->AsBool(kRukValue, boxDefault));
	}
	for (const Popup& popup : kPopups) {
		if (const eView* view = popup.page == fCurrent ? control(popup.view) : nullptr)
			popup.set(section, qoPrefsCodeForCommand(popup.kind, view->AsCString(kRukSubCommand, "")));
	}
	if (fCurrent == kPerformance)
		screen_to_display_rate(section, *ViewByID(fPageIDs[fCurrent]));
	// fLibrary cannot be null here, since section_of returned a record. Saving and the command
	// that follows happen on each write-back, even if no value differs.
	fLibrary->SavePrefs();
	TriggerCommand("cmd_prefs_changed");
}

// The check box and the rate share one key: the box goes first, and a
// rate is written only while the box is on, so a box turned off stays off.
void qoPrefsGlass::screen_to_display_rate(bPrefsSection& section, eView& page)
{
	// Stays true when the page has no such box, so the rate can still be written.
	bool on = true;
	if (const eView* box = page.ChildByName(kFPSPreview, true)) {
		on = box->AsBool(kRukValue, kPages[kPerformance].boxDefault);
		section.SetPreviewFPSFlag(on);
	}
	eView* popup = page.ChildByName(kDisplayRate, true);
	if (popup == nullptr || !on)
		return;
	const int32_t rate = qoPrefsCodeForCommand(qoPrefsPopup::kDisplayRate, popup->AsCString(kRukSubCommand, ""));
	const int32_t stored = section.GetPreviewFPS(kPrefsDefaultDisplayRate);
	// A changed rate is refused while outputs run. If 30 is stored and 60 chosen, the popup goes
	// back to 30, an alert appears and no rate is written, though the box's flag has been set
	// already. An unchanged rate passes.
	if (rate != stored && fApp != nullptr && fApp->AnyOutputsRunning()) {
		select_popup_command(popup, qoPrefsCommandForCode(qoPrefsPopup::kDisplayRate, stored));
		alert("chg_display_rate_outputting", "chg_display_rate_outputting2");
		return;
	}
	section.SetPreviewFPS(rate);
}

void qoPrefsGlass::refresh_status()
{
	if (fLibrary == nullptr || !fInstalled)
		return;
	// show_page gets here through prefs_to_screen with the write lock already held, so this relies
	// on the lock being able to nest.
	LockWrite();
	show_update_status();
	uint32_t status = 0;
	const int32_t error = fLibrary->LogUploadStatus(&status);
	zString text;
	// The order decides between flags set together: running hides an earlier failure, and a
	// failure hides a reply. The error number is shown only for a failure.
	if ((status & kRequestRunning) != 0)
		text = prefs_text_of("pref_upload_in_progress");
	else if ((status & kRequestFailed) != 0)
		text = zFormatChecked(prefs_text_of("pref_upload_failed"), {int64_t(error)});
	else if ((status & kRequestReplied) != 0)
		text = prefs_text_of("pref_upload_completed");
	else
		text = prefs_text_of("pref_upload_debug_text");
	set_title("pref_upload_debug_text", text);
	if (const int32_t id = ViewIDByName("pref_upload_debug_log_button"))
		ghost_view(id, (status & kRequestRunning) != 0);
	UnlockWrite();
}

// Uses fLibrary without a test, so it must be called through refresh_status, which checks it and
// holds the write lock.
void qoPrefsGlass::show_update_status()
{
	bPrefsSection update;
	zRecord* section = fLibrary->PrefsUpdate(update);
	char buffer[64];
	// Copied into a string of its own because the returned text may point into buffer.
	const zString seen(update.GetUpdateSeenVersion(nullptr, buffer));
	uint32_t status = 0;
	const int32_t error = fLibrary->UpdateCheckStatus(&status);
	zString text;
	bool link = false;
	if ((status & kRequestRunning) != 0) {
		text = fApp == nullptr || fApp->IsServiceEdition() ? prefs_text_of("Contacting server")
														   : prefs_text_of("pref_update_in_progress");
	} else if ((status & kRequestFailed) != 0) {
		text = zFormatChecked(prefs_text_of("pref_update_failed"), {int64_t(error)});
	} else if (seen.Length() == 0) {
		// With no request running or failed, the last version seen decides. None seen asks for a
		// check, and a positive comparison with the current version offers the download link.
		text = prefs_text_of("pref_update_need_to_check");
	} else if (compare_versions(seen, fLibrary->Version_Current()) > 0) {
		text = prefs_text_of("pref_update_need_to_update");
		link = true;
	} else {
		text = prefs_text_of("pref_update_at_current_version");
	}
	zString when;
	// Without a section the text stays empty, which clears the last-check label.
	if (section != nullptr)
		format_last_update_check(*section, when);
	set_title("pref_update_last_check", when);
	if (eView* info = ViewFindByName("pref_update_version_info")) {
		// The same view serves as plain text and as link. The link's command comes back to
		// HandleCommand, which works out the address again, and the other branch must remove
		// command and address or the text would go on acting as a link after the state changes.
		info->SetCString(kPrefsTitle, text, kNotifyAlways);
		if (link) {
			info->SetCString(kRukCommand, "cmd_pref_update_go_to_website", kNotifyNever);
			info->SetCString(kURL, DownloadAddress(), kNotifyAlways);
			info->SetCString(kFontID, "url", kNotifyAlways);
		} else {
			info->RemoveID(kRukCommand);
			info->RemoveID(kURL);
			info->RemoveID(kColour);
			info->SetCString(kFontID, "gui_default", kNotifyAlways);
		}
		info->ForceReLayout(0, 0);
	}
	if (const int32_t id = ViewIDByName("pref_update_check_now"))
		ghost_view(id, (status & kRequestRunning) != 0);
}

void qoPrefsGlass::set_title(const char* view, const char* text)
{
	if (eView* found = ViewFindByName(view))
		found->SetCString(kPrefsTitle, text, kNotifyAlways);
}

void qoPrefsGlass::alert(const char* message, const char* second)
{
	// The strings go to the dialog as the keys the callers pass, unlike the labels above, which
	// are looked up through prefs_text_of first.
	eDialogOptions options(0, message, second);
	WindowModalAlert(options);
}
