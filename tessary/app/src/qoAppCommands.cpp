// The commands no window took, the application's menu items, the
// messages that reach the application, and the simple operations the
// windows ask for.
#include "qoApp.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "bAssetManager.h"
#include "bPrefs.h"
#include "bShotModel.h"
#include "cBonjour.h"
#include "eApp.h"
#include "eDialog.h"
#include "eDialogOptions.h"
#include "eFilePanel.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "eResources.h"
#include "eRukVocabulary.h"
#include "eWindowManager.h"
#include "qoActions.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoLaunch.h"
#include "qoShotFactory.h"
#include "zCmdLine.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr uint32_t kDialogAnswer = 'DlgW';
constexpr uint32_t kDeviceArrived = 'devA';
constexpr uint32_t kDeviceLeft = 'devR';
constexpr uint32_t kFilePanelAnswer = 'vPnl';
// Not a message of its own: it arrives inside a kDialogAnswer, in the kRukDialogWhat field, and
// tells which question was answered.
constexpr uint32_t kGPUCaptureQuestion = 'xGPc';
constexpr const char* kGPUCaptureCheckbox = "cannot_capture_with_GPU";
constexpr const char* kCommandsMakerNotice = "Copyright Tolv Software";
constexpr const char* kRecentMenuName = "recent";

// Commands always enabled in the application's menus.
constexpr const char* kEnabledCommands[] = {"cmd_new", "cmd_new_vantrel", "cmd_open", "cmd_quit",
	"cmd_ruk_preferences", "cmd_open_tutorial_document", "cmd_open_tutorial", "cmd_bug_report", "cmd_app_feedback",
	"cmd_tolv_website", "cmd_open_help", "cmd_open_help_pdf", "cmd_download_lx_mac", "cmd_download_lx_win",
	"cmd_visit_downloads", "cmd_cknowledgments", "cmd_about_box", "cmd_show_device_manager", "cmd_open_event_log"};

// Neither string may be null, so HandleCommand and Menu_RebuildItem test for null before calling
// it. starts_with below accepts a null text.
bool is(const char* command, const char* name)
{
	return std::strcmp(command, name) == 0;
}

bool starts_with(const char* text, const char* prefix)
{
	return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

// Returns true when the command was recognised here, even if nothing could be opened for it. What
// is not recognised goes on to bApp, whose answer is returned.
bool qoApp::HandleCommand(const char* command)
{
	if (command == nullptr)
		return false;
	// The names are tried from top to bottom. open_web_address and open_recent_file test and act
	// in one call, which is why their branch has an empty body.
	if (is(command, "cmd_open")) {
		// The panel is kept in a member because its answer arrives after this method has returned.
		// Opening another replaces the one before.
		fFilePanel.reset(eFilePanel::Factory(ObserverID(), nullptr));
		if (fFilePanel != nullptr) {
			fFilePanel->AddFilter("Vantrel Document", "hqtz");
			zRecord request;
			// The answer carries this code back, and HandleMessage then opens the chosen file
			// under kFilePanelAnswer.
			request.SetUInt32(kVarWhat, kFilePanelAnswer);
			fFilePanel->OpenFile(request, nullptr, nullptr, nullptr);
		}
	} else if (is(command, "cmd_new")) {
		NewDocument(false);
	} else if (is(command, "cmd_new_vantrel")) {
		if (qoDocumentSession* session = CreateSession()) {
			// The type is set before the window opens, so the window is built on a document that
			// is already a service document. presenter_resolved also looks at it and passes such
			// documents over.
			session->Document()->SetDocumentType(qoDocument::kTypeService);
			OpenMainWindow(session);
			CheckGPUCapture(session->Document(), 0);
		}
	} else if (is(command, "cmd_quit")) {
		Quit_Request();
	} else if (is(command, "cmd_about_box")) {
		about_box();
	} else if (is(command, "cmd_ruk_preferences")) {
		OpenPrefsWindow(nullptr);
	} else if (is(command, "cmd_open_tutorial_document")) {
		OpenStartupMedia();
	} else if (is(command, "cmd_open_tutorial")) {
		OpenTutorial();
	} else if (is(command, "cmd_prefs_changed")) {
		PrefsChanged();
	} else if (open_web_address(command) || open_recent_file(command)) {
	} else if (is(command, "cmd_open_help")) {
		OpenDocumentation("intro", "welcome");
	} else if (is(command, "cmd_cknowledgments")) {
		OpenDocumentation("acknowledgments", "overview");
	} else if (eDialogOptions::HelpButton_IsCommand(command)) {
		zString topic;
		zString page;
		// A help command that cannot be parsed opens nothing, yet still counts as handled.
		if (eDialogOptions::HelpButton_ParseCommand(command, topic, page))
			OpenDocumentation(topic, page);
	} else if (is(command, "cmd_edit_encoder")) {
		OpenEncoderDetails(nullptr);
	} else if (is(command, "cmd_show_device_manager")) {
		OpenDeviceManager();
	} else if (is(command, "cmd_exclude_devices_changed")) {
		// The registry has to know the new exclusions before the devices are looked up again, or
		// the refresh would work from the old list.
		ApplyExcludedDevices();
		RefreshDevices();
	} else {
		return bApp::HandleCommand(command);
	}
	return true;
}

// The web pages, each from its setting; the user guide is a document on
// the web as well.
bool qoApp::open_web_address(const char* command)
{
	// Read again on each call, so a changed setting takes effect without a restart.
	read_web_addresses();
	const zString* address = nullptr;
	if (is(command, "cmd_download_lx_mac") || is(command, "cmd_download_lx_win") || is(command, "cmd_visit_downloads"))
		address = &fWebAddresses.downloads;
	else if (is(command, "cmd_bug_report") || is(command, "cmd_app_feedback"))
		address = &fWebAddresses.support;
	else if (is(command, "cmd_tolv_website"))
		address = &fWebAddresses.maker;
	else if (is(command, "cmd_open_help_pdf"))
		address = &fWebAddresses.userGuide;
	// False lets HandleCommand go on to the recent files and the commands after them.
	if (address == nullptr)
		return false;
	open_url(address->String());
	// True says that the command was a web command, not that the page opened.
	return true;
}

void qoApp::read_web_addresses()
{
	zRecord group;
	// Without the group, the addresses already held stay in use.
	if (GetPrefsGroup("web_addresses", group) != 0)
		return;
	// A key missing from the group falls back to the built-in address, not to the one read last
	// time. Removing a single setting therefore restores its default.
	const qoWebAddresses defaults;
	fWebAddresses.downloads = group.AsCString("downloads", defaults.downloads.String());
	fWebAddresses.support = group.AsCString("support", defaults.support.String());
	fWebAddresses.maker = group.AsCString("maker", defaults.maker.String());
	fWebAddresses.userGuide = group.AsCString("user_guide", defaults.userGuide.String());
}

// An index past the recent files does nothing: the command is still ours.
bool qoApp::open_recent_file(const char* command)
{
	// False here means the command has another prefix and may still belong to a later branch.
	if (!starts_with(command, kRecentFileCommand))
		return false;
	// The number follows the prefix directly, as rebuild_recent_menu writes it: a 2 after the
	// prefix asks for the third file. Without a number the command is taken and nothing opens.
	long index = -1;
	if (std::sscanf(command + std::strlen(kRecentFileCommand), "%ld", &index) != 1)
		return true;
	bPrefsSection mru;
	PrefsMRU(mru);
	// With four recent files, 0 to 3 pass and -1 or 4 do not. The test is made on the long value,
	// before it is narrowed to 32 bits.
	if (index < 0 || index >= mru.MRUCount())
		return true;
	const std::string path = mru.MRUFile(int32_t(index), "");
	if (!path.empty())
		OpenDocument(path.c_str(), false);
	return true;
}

void qoApp::about_box()
{
	zString header;
	header.sprintf("Vantrel %s", Version_Marketing());
	// The revision is added only when there is one: version 1.0.2 with revision 77 ends in "1.0.2
	// (77)", and without a revision in "1.0.2".
	if (const char* revision = Version_SVNRevision(); revision != nullptr && revision[0] != 0) {
		zString more;
		more.sprintf(" (%s)", revision);
		header += more;
	}
	eDialogOptions options(0, header.String(), kCommandsMakerNotice);
	eDialog::AppModalAlert(Purse(), options, ObserverID());
}

void qoApp::Menu_RebuildItem(zRecord& item, const char* name, const char* command)
{
	eMenuRecord menu(item);
	// Each item starts out dimmed, and the later steps enable it. This comes before the base class
	// call so that what bApp enables is not undone here.
	menu.SetDimmed(true);
	bApp::Menu_RebuildItem(item, name, command);
	if (name != nullptr && is(name, "menu_Downloads"))
		menu.SetDimmed(false);
	if (name != nullptr && is(name, kRecentMenuName))
		rebuild_recent_menu(item);
	// The two menus above are matched by name and may carry no command. Everything below compares
	// the command, and is() cannot take null.
	if (command == nullptr)
		return;
	for (const char* enabled : kEnabledCommands)
		if (is(command, enabled))
			menu.SetDimmed(false);
	// Sets the state both ways, so it overrides what the base class chose: closing is possible
	// only while a window exists.
	if (is(command, "cmd_close"))
		menu.SetDimmed(WindowManager() == nullptr || WindowManager()->WindowCount() == 0);
	if (starts_with(command, kRecentFileCommand))
		menu.SetDimmed(false);
	if (is(command, "cmd_broadcast_toggle")) {
		// Dimmed again in case the base class enabled the item; at this level it gets only its
		// neutral title.
		menu.SetDimmed(true);
		menu.SetTitle(ePatois::Default()->Lookup("menu_ToggleBroadcast"));
	}
	if (is(command, "cmd_save_to_disk_toggle")) {
		// Handled like the broadcast item above: dimmed whatever the base class did, with a
		// neutral title.
		menu.SetDimmed(true);
		menu.SetTitle(ePatois::Default()->Lookup("menu_ToggleRecording"));
	}
}

void qoApp::rebuild_recent_menu(zRecord& menu)
{
	while (menu.ChildCount() > 0)
		delete menu.RemoveChild(uint32_t(menu.ChildCount() - 1));
	bPrefsSection mru;
	PrefsMRU(mru);
	eMenuRecord record(menu);
	for (int32_t i = 0; i < mru.MRUCount(); ++i) {
		zString command;
		// The command carries the position in the list, which open_recent_file reads back and
		// looks up again. The number is thus valid for the list as it stood at this rebuild.
		command.sprintf("%s%ld", kRecentFileCommand, long(i));
		record.Item_Add(mru.MRUFile(i, ""), false, command.String(), nullptr, zRecord::kAppend);
	}
	// With no recent files the menu itself is dimmed; one entry is enough to enable it.
	record.SetDimmed(mru.MRUCount() == 0);
}

// The cases leave the switch with break, never with return, so the base class sees every message,
// including those handled here.
void qoApp::HandleMessage(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues)
{
	switch (what) {
	case kDialogAnswer:
		// Only a ticked box is stored. An answer with the box clear leaves the earlier choice
		// alone.
		if (message != nullptr && uint32_t(message->AsInt32(kRukDialogWhat, 0)) == kGPUCaptureQuestion
			&& message->AsBool(kRukChecked, false))
			SetDialogCheckbox(kGPUCaptureCheckbox, true);
		break;
	case cBonjour::kServiceAdded:
		if (message != nullptr)
			presenter_found(*message);
		break;
	case kPresenterResolved:
		if (message != nullptr)
			presenter_resolved(*message);
		break;
	case kDeviceArrived:
	case kDeviceLeft:
		// Arrival and departure need the same work, since RefreshDevices asks the asset managers
		// what was found and what changed.
		RefreshDevices();
		break;
	case kFilePanelAnswer:
		// Only an answer of the open type with at least one file counts, and only its first file
		// is opened.
		if (message != nullptr && eFilePanelRecord::GetType(*message) == eFilePanelRecord::kOpen
			&& eFilePanelRecord::GetFileCount(*message) > 0)
			OpenDocument(eFilePanelRecord::GetFile(*message, 0, "").String(), false);
		break;
	case kWindowClosed:
		// A message without a window id reads as 0, which window_closed ignores.
		if (message != nullptr)
			window_closed(message->AsInt32(kRukWindowId, 0));
		break;
	default:
		break;
	}
	bApp::HandleMessage(what, message, newValues, oldValues);
}

// The presenter's address is looked up off the main thread; what comes
// back adds the sources.
void qoApp::presenter_found(const zRecord& message)
{
	// An announcement without a host name cannot be looked up and is dropped.
	const char* host = message.AsCString("host", nullptr);
	if (host == nullptr || *host == 0)
		return;
	auto* note = new zRecord();
	note->SetUInt32(kVarWhat, kPresenterResolved);
	// The port travels in the note because presenter_resolved needs it together with the address,
	// and the lookup itself is given only the host.
	note->SetInt32("port", message.AsInt32("port", 0));
	fResolver.Resolve(host, note, ObserverID());
}

void qoApp::presenter_resolved(const zRecord& message)
{
	zString url;
	// AddPresenterSource finds duplicates by this text, so its form has to stay the same from one
	// announcement to the next.
	url.sprintf("http://%s:%ld", message.AsCString(qoHostResolver::kAddressKey, ""), long(message.AsInt32("port", 0)));
	for (size_t i = 0; i < SessionCount(); ++i) {
		qoDocumentSession* session = nullptr;
		SessionAt(int32_t(i), &session);
		// Each open document gets the source, except service documents.
		if (session->Document()->DocumentType() != qoDocument::kTypeService)
			AddPresenterSource(session, url.String());
	}
}

void qoApp::AddPresenterSource(qoDocumentSession* session, const char* url)
{
	bAssetManager* assets = session->Document()->AssetManager();
	// A url the document already holds is left alone, so a presenter announced twice gives one
	// source.
	if (url == nullptr || assets->FindByUrl(url) != 0)
		return;
	int32_t quality = 0;
	int32_t fps = 0;
	GetPresenterQuality(&quality, &fps);
	int32_t assetID = 0;
	// Both the result and the id are tested, because the shot below is built on that id.
	if (assets->AddRemoteSource(url, nullptr, &assetID, quality, float(fps)) != 0 || assetID == 0)
		return;
	int32_t shotID = 0;
	qoShotFactory::NewRemoteSourceShot(assets, session->Document()->LiveModel(), &shotID, assetID,
		session->Document()->OneQuadAssetId());
}

void qoApp::window_closed(int32_t windowID)
{
	// Zero stands for no window, as the resets below show, so it must not be compared with the
	// kept ids or looked up among the sessions.
	if (windowID == 0)
		return;
	// Each of these windows is remembered by id. Setting the id back to 0 stops later code from
	// taking the closed window for an open one.
	for (int32_t* kept : {&fCameraAliasWindow, &fMediaAliasWindow, &fEncoderWindow, &fPrefsWindow,
			 &fDeviceManagerWindow, &fInspectorWindow})
		if (*kept == windowID)
			*kept = 0;
	if (qoDocumentSession* session = session_of_window(windowID)) {
		// The window is already gone, so the session gives up its id before it is deleted.
		session->SetMainWindowID(0);
		delete_session(session);
	}
}

void qoApp::TakeShotOnLayer(qoDocumentSession* session, uint32_t layer, int32_t shotID)
{
	if (session == nullptr)
		return;
	qoDocument* document = session->Document();
	document->SetSelectedShot(shotID);
	// Both selections are stored before the loop, which reads them back and so previews the new
	// shot on its layer.
	document->SetLayerSelection(zVarID(layer), shotID);
	// Every layer is previewed again, not only the changed one. A layer without a selection is
	// previewed with 0.
	for (int32_t i = 0; i < qoDocument::kLayerCodeCount; ++i) {
		uint32_t code = 0;
		if (qoDocument::LayerCodeAt(&code, i) == 0)
			session->Actions()->PreviewAsset(document->LayerSelection(zVarID(code), 0), code);
	}
	// Without auto live the shot goes no further than the preview. With it, only the given layer
	// is switched, with the smooth transition and the document's own duration.
	if (document->IsAutoLive())
		session->Actions()->Switch(layer, false, document->LiveModel()->SmoothTransitionId(), qoActions::kModeAsync,
			document->TransitionDuration(qoDocument::kDefaultTransitionDuration));
}

bool qoApp::AnyOutputsRunning()
{
	for (size_t i = 0; i < SessionCount(); ++i)
		if ((*fSessions)[i]->Actions()->HasRunningOutputs())
			return true;
	return false;
}

void qoApp::SetWindowAsDirty(int32_t windowID, bool dirty)
{
	if (WindowManager() != nullptr)
		WindowManager()->SetWindowAsDirty(windowID, dirty);
}

void qoApp::SetLiveWindowResizing(bool live)
{
	if (WindowManager() != nullptr)
		WindowManager()->SetLiveWindowResizing(live);
}

void qoApp::AddMainThreadObserver(zObserver* observer)
{
	if (zObserverHandler* handler = MainThreadObserverHandler(); handler != nullptr && observer != nullptr)
		handler->AddObserver(observer);
}

void qoApp::RemoveMainThreadObserver(zObserver* observer)
{
	// An observer is added by pointer but removed by its id.
	if (zObserverHandler* handler = MainThreadObserverHandler(); handler != nullptr && observer != nullptr)
		handler->RemoveObserver(observer->ObserverID());
}

// The first call after a start without a sound device returns true and marks the notice as taken.
// Later calls return false, so only one window shows it.
bool qoApp::TakeNoSoundNotice()
{
	if (!fNoSoundDevice || fNoSoundNoticeTaken)
		return false;
	fNoSoundNoticeTaken = true;
	return true;
}

bool qoApp::GetDialogCheckbox(const char* name)
{
	zRecord* prefs = GetPrefs();
	// Without preferences the box reads as not ticked.
	return prefs != nullptr && bPrefs(*prefs).GetDialogCheckbox(name);
}

void qoApp::SetDialogCheckbox(const char* name, bool checked)
{
	zRecord* prefs = GetPrefs();
	if (prefs == nullptr)
		return;
	// Stored, then saved, then announced. PrefsChanged goes on to the windows, the clocks and the
	// capture devices, so this call does more than set a flag.
	bPrefs(*prefs).SetDialogCheckbox(name, checked);
	SavePrefs();
	PrefsChanged();
}

void qoApp::OpenTutorial()
{
	zString path;
	if (Resources()->GetResourcePath("tutorial", &path, false) == 0)
		open_file_path(path);
}

// A topic or page names a file of the documentation folder: letters,
// digits, "-" and "_" only, as help commands may come from a script.
static bool is_documentation_name(const char* name)
{
	if (name == nullptr || name[0] == '\0')
		return false;
	for (const char* c = name; *c != '\0'; c++) {
		// isalnum is undefined for negative values, which a plain char can hold, hence the cast. A
		// name such as "../x" fails at its first dot, so a name cannot lead out of the
		// documentation folder.
		if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '-' && *c != '_')
			return false;
	}
	return true;
}

int32_t qoApp::OpenDocumentation(const char* topic, const char* page)
{
	// Both parts are tested before the path is built: "intro" and "welcome" give
	// documentation/intro_welcome.html. A refused name and a missing file both return -1.
	if (!is_documentation_name(topic) || !is_documentation_name(page))
		return -1;
	std::string name = std::string("documentation/") + topic + "_" + page + ".html";
	zString path;
	if (Resources()->GetResourcePath(name.c_str(), &path, false) != 0)
		return -1;
	return open_file_path(path);
}
