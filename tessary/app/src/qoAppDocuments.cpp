// Documents and their sessions: making a session, opening files, the
// command line, the first launch, and saving under a new name.
#include "qoApp.h"

#include <limits.h>
#include <stdlib.h>
#include <strings.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "bAssetManager.h"
#include "bDocumentFile.h"
#include "bKeys.h"
#include "bPrefs.h"
#include "bShotModel.h"
#include "bStartupStatus.h"
#include "cBonjour.h"
#include "eDialog.h"
#include "eDialogOptions.h"
#include "ePatois.h"
#include "eResources.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "qoAssetIconService.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoFileOpenCheck.h"
#include "qoShotFactory.h"
#include "roPlatform.h"
#include "zCmdLine.h"
#include "zBuffer.h"
#include "zDirectory.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr const char* kPreviewOverlayID = "qo_private_preview_veil_unique_id";
constexpr const char* kStartupMediaFolder = "startup_media";
constexpr const char* kStartupMediaFile = "glimova.kbrt";
// The layers that get a blank shot, in this order.
constexpr uint32_t kBlankShotLayers[] = {'text', 'over', 'norm', 'undr', 'audi'};

// The last dot must lie in the file name itself: in "/shows.v2/opening" the text after it is
// "v2/opening", the slash rules it out, and the path has no extension. The comparison ignores
// case.
bool is_settings_file(const char* path)
{
	const char* dot = std::strrchr(path, '.');
	return dot != nullptr && std::strchr(dot, '/') == nullptr && strcasecmp(dot + 1, qoApp::kSettingsExtension) == 0;
}

// The same file reached by a relative path or a symbolic link has one
// canonical path; a path that does not resolve stands for itself.
std::string canonical_path(const char* path)
{
	char resolved[PATH_MAX];
	return ::realpath(path, resolved) != nullptr ? std::string(resolved) : std::string(path);
}

// An empty path counts as missing, and the error_code form turns a failed lookup into false
// instead of an exception.
bool exists(const zString& path)
{
	std::error_code error;
	return path.Length() > 0 && std::filesystem::exists(path.String(), error);
}

}  // namespace

// XDG_DATA_HOME counts only when it is an absolute path; a relative value is passed over for HOME.
// With HOME "/home/me" and no usable XDG_DATA_HOME, the folder starts with
// "/home/me/.local/share". Nothing is created here, so callers must test that the folder exists.
zString qoApp::user_titles_folder()
{
	const char* data = std::getenv("XDG_DATA_HOME");
	const char* home = std::getenv("HOME");
	std::string folder;
	if (data != nullptr && data[0] == '/')
		folder = data;
	else if (home != nullptr)
		folder = std::string(home) + "/.local/share";
	folder += std::string("/") + kMakerFolder + "/" + kUserTitlesFolder;
	return zString(folder.c_str());
}

// Builds a document, fills its asset list from the resources, gives it an icon service and wraps
// both in a session. The application's session list owns the result and the caller only borrows
// the pointer. No window is opened and no blank shots are made: CreateSession and OpenDocument go
// on from here in their own ways. Returns null when the scene or matte list cannot be found, and
// the unfinished document then dies with its unique_ptr.
qoDocumentSession* qoApp::NewSession()
{
	auto document = std::make_unique<qoDocument>();
	if (document->Init(fVideoGroup.Get(), fRegistry.get(), MainThreadObserverHandler()) != 0)
		startup_choke_point("startup_doc_init");
	zString scenes;
	zString mattes;
	if (Resources()->GetResourcePath("scene_list.xml", &scenes, false) != 0
		|| Resources()->GetResourcePath("matte_list.xml", &mattes, false) != 0) {
		startup_choke_point("startup_scene_xml");
		return nullptr;
	}
	const std::string resources = ResourcesFolder().String();
	bAssetManager* assets = document->AssetManager();
	assets->LoadAssetList(mattes, false, (resources + "/mattes").c_str());
	const zString titles = user_titles_folder();
	// The user's own titles are optional. Their list is read only when the folder exists, and the
	// folder is passed along with it, as the matte and scene folders are with theirs.
	if (exists(titles))
		assets->LoadAssetList((std::string(titles.String()) + "/description.xml").c_str(), false, titles);
	// The flag beside each name is passed on as the hidden argument of LoadAssetList, so only the
	// private list is loaded as hidden. A list that is not there is skipped without an error.
	for (const auto& [name, hidden] : {std::pair{"veil_templates.xml", false}, std::pair{"veil_private.xml", true}}) {
		const zString path((resources + "/" + name).c_str());
		if (exists(path))
			assets->LoadAssetList(path, hidden, nullptr);
	}
	const zString checkerboard((resources + "/checkerboard.png").c_str());
	if (exists(checkerboard))
		assets->AddPrivateFile(checkerboard, kCheckerboardAsset, nullptr, 0);
	const std::string sceneFolder = resources + "/scenes";
	assets->AddSceneFolders(sceneFolder.c_str(), nullptr, nullptr);
	assets->LoadAssetList(scenes, false, sceneFolder.c_str());
	assets->SetMissingMediaFile((resources + "/missing_media.png").c_str());

	auto icons = std::make_unique<qoAssetIconService>();
	std::vector<zString> channels;
	for (const char* name : {"A.jpg", "B.jpg", "C.jpg"})
		channels.emplace_back((resources + "/" + name).c_str());
	// The second argument is the length of one row of the sheet in bytes: cell size times columns,
	// times four bytes for each 32-bit pixel.
	if (fBusyPixels)
		icons->SetBusySheet(reinterpret_cast<const uint32_t*>(fBusyPixels->Data()),
			qoAssetIconService::kBusyCell * qoAssetIconService::kBusyColumns * 4);
	icons->LoadNoIcon((resources + "/noicon.png").c_str());
	icons->LoadAudioIcon((resources + "/audio_icon.png").c_str());
	// The icon service is wired to the document's models here because the document is moved into
	// the session below, which leaves the local pointer null. The move hands over ownership but
	// does not relocate the document, so the pointers given to the service stay good.
	icons->Setup(document->BufferGroup(), document->IconModel(), document->LiveModel(), assets,
		document->SceneAssetSource(), channels);
	document->PlacePreviewOverlay(kPreviewOverlayID);

	auto session = std::make_unique<qoDocumentSession>(fClocks.get(), std::move(document),
		MainThreadObserverHandler(), std::move(icons), nullptr);
	session->AttachApplication(&Purse(), this, this, std::make_unique<eHiero_OSConduit>());
	// The plain pointer is taken before AddSession receives the unique_ptr, since the local one is
	// empty afterwards.
	qoDocumentSession* made = session.get();
	SetupEditorCheckerboard(made);
	AddSession(std::move(session));
	return made;
}

// Prepares a session for a document that does not come from a file the user chose: type, devices,
// blank shots and splash shot. The main window is left to the caller, which may first add media or
// load a file. Null means NewSession failed and nothing was added to the session list.
qoDocumentSession* qoApp::CreateSession()
{
	qoDocumentSession* session = NewSession();
	if (session == nullptr)
		return nullptr;
	qoDocument* document = session->Document();
	document->SetDocumentType(qoDocument::kTypeServicePro);
	CheckDevices(document->AssetManager());
	splash_set_status("Opening document", nullptr);
	AddEmptyLayerShots(document);
	session->UpdateSplashShot(ResourcesFolder().String());
	return session;
}

// Makes one shot for each code in kBlankShotLayers. The new shot and asset ids are not needed and
// are dropped. A settings file gets these shots as well, from finish_open.
void qoApp::AddEmptyLayerShots(qoDocument* document)
{
	for (const uint32_t layer : kBlankShotLayers) {
		int32_t shotID = 0;
		int32_t assetID = 0;
		qoShotFactory::NewShot(document->AssetManager(), document->LiveModel(), &shotID, &assetID,
			qoDocument::LayerKindFromCode(layer), true, false);
	}
}

void qoApp::NewDocument(bool fromLaunch)
{
	qoDocumentSession* session = CreateSession();
	if (session != nullptr) {
		ApplyServiceDevices(session->Document());
		OpenMainWindow(session);
		CheckGPUCapture(session->Document(), 0);
	}
	// At launch the splash must go even when no session could be made; OpenMainWindow closes it
	// only once it has a window.
	if (fromLaunch)
		splash_close();
}

// Looks for a session whose document has the same canonical path and brings its main window
// forward. A settings file never counts as open: finish_open clears its path, so the same one can
// be opened again and again, each time as a new document. Documents that report no path are passed
// over.
bool qoApp::is_open_session(const char* path, bool settingsFile)
{
	if (settingsFile || !fSessions)
		return false;
	const std::string wanted = canonical_path(path);
	for (const auto& session : *fSessions) {
		zString open;
		if (session->Document()->GetPath(open) != 0 || canonical_path(open) != wanted)
			continue;
		if (WindowManager() != nullptr)
			WindowManager()->MakeWindowForemost(session->MainWindowID());
		return true;
	}
	return false;
}

// The list is emptied first because OpenDocument may load twice, once plainly and once with the
// upgrade flag; ids left from the first attempt would otherwise get shots in finish_open.
int32_t qoApp::load_document(qoDocumentSession* session, const char* path, uint32_t flags, int32_t* fileVersion,
	std::vector<int32_t>* newAssets)
{
	newAssets->clear();
	return session->Document()->Load(path, flags, fileVersion, newAssets);
}

// RemoveSession hands back the ownership, and the reset destroys the session at once. Pointers to
// the session or its document must not be used afterwards.
void qoApp::delete_session(qoDocumentSession* session)
{
	RemoveSession(session).reset();
}

// Returns 0 when the document was opened or was open already, and -1 for everything else; the
// loader's own error codes do not leave this method.
int32_t qoApp::OpenDocument(const char* given, bool)
{
	if (given == nullptr || *given == 0)
		return -1;
	// The document keeps where it lies, not where the studio was started:
	// the recent files and the next save reach it from any folder.
	std::error_code error;
	// Started in "/home/me", the name "shows/../a.doc" becomes "/home/me/a.doc". The string must
	// outlive its use below, because path points into it unless the conversion failed.
	const std::string full = std::filesystem::absolute(given, error).lexically_normal().string();
	const char* path = error ? given : full.c_str();
	const bool settingsFile = is_settings_file(path);
	// This test comes before NewSession, so asking for an open document again leaves no second
	// session behind.
	if (is_open_session(path, settingsFile))
		return 0;
	qoDocumentSession* session = NewSession();
	if (session == nullptr)
		return -1;
	qoDocument* document = session->Document();
	CheckDevices(document->AssetManager());
	const uint32_t flags = settingsFile ? bDocument::kLoadSettingsOnly : 0;
	int32_t fileVersion = 0;
	std::vector<int32_t> newAssets;
	int32_t result = load_document(session, path, flags, &fileVersion, &newAssets);
	if (document->IsServiceDocument())
		ApplyServiceDevices(document);
	// The first load goes without the upgrade flag, so an older document is converted only after
	// the user agrees. Any other answer leaves the error in result, and the session is dropped
	// below. The second load replaces result and may fail in its turn.
	if (result == bDocumentFile::kErrOlderVersion) {
		eDialogOptions options(0, "b_do_upgrade_document_version", "b_do_upgrade_document_version2");
		options.buttons[0] = "dialog_yes";
		options.buttons[1] = "dialog_no";
		if (eDialog::AppModalAlert(Purse(), options, ObserverID()) == eDialogOptions::kButtonFirst)
			result = load_document(session, path, flags | bDocument::kLoadUpgrade, &fileVersion, &newAssets);
	}
	if (result == bDocumentFile::kErrNewerVersion) {
		if (Purse().resources != nullptr) {
			eDialogOptions options(0, "b_cant_read_doc_version", nullptr);
			eDialog::AppModalAlert(Purse(), options, ObserverID());
		}
		result = 1;
	}
	if (result != 0) {
		// NewSession has already put the session in the list. Taking it out again lets
		// Startup_OSDoneLoadingDocuments see a count of zero after a failed open and fall back to
		// another document.
		delete_session(session);
		return -1;
	}
	finish_open(session, path, settingsFile, fileVersion, newAssets);
	return 0;
}

// Runs only after a successful load. The main window must open before the saved shot editors and
// layer windows are restored, because those take the session's main window id as their parent.
void qoApp::finish_open(qoDocumentSession* session, const char* path, bool settingsFile, int32_t fileVersion,
	const std::vector<int32_t>& newAssets)
{
	qoDocument* document = session->Document();
	session->UpdateSplashShot(ResourcesFolder().String());
	// A settings file serves as the pattern for a new document: it gets the blank shots, gives up
	// its path and name, and takes the output presets. For the same reason it is kept out of the
	// recent files and the window is not tied to its path.
	if (settingsFile) {
		AddEmptyLayerShots(document);
		document->SetPath(nullptr);
		document->SetPrettyName(nullptr);
		document->ApplyOutputPresets();
	}
	OpenMainWindow(session);
	if (!settingsFile)
		AddRecentFile(path);
	const int32_t quad = document->OneQuadAssetId();
	// The load reported these assets as new, so each one is given a shot here.
	for (const int32_t asset : newAssets)
		qoShotFactory::MakeShotForAsset(asset, document->AssetManager(), document->LiveModel(), quad);
	bPrefsSection advanced;
	PrefsAdvanced(advanced);
	// fileVersion was filled in by the load and tells the document which version's geometry it
	// starts from.
	document->UpgradeGeometry(fileVersion, advanced.GetScaleVideo(true));
	if (!settingsFile && WindowManager() != nullptr)
		WindowManager()->SetWindowDocumentInfo(session->MainWindowID(), path);
	RestoreShotEditors(session);
	RestoreLayerWindows(session);
}

// A start-up media document that cannot be read goes, as any document
// that fails to open: its session would otherwise stay without a window.
void qoApp::OpenStartupMedia()
{
	qoDocumentSession* session = CreateSession();
	if (session == nullptr)
		return;
	const std::string path = std::string(ResourcesFolder().String()) + "/" + kStartupMediaFolder + "/"
		+ kStartupMediaFile;
	int32_t fileVersion = 0;
	std::vector<int32_t> newAssets;
	// The upgrade flag is set from the start, so unlike OpenDocument this asks no question about
	// an older version.
	if (load_document(session, path.c_str(), bDocument::kLoadUpgrade, &fileVersion, &newAssets) != 0) {
		delete_session(session);
		return;
	}
	qoDocument* document = session->Document();
	document->SetPath("");
	document->SetPrettyName(ePatois::Default()->Lookup("tutorial_doc_name"));
	OpenMainWindow(session);
	bPrefsSection advanced;
	PrefsAdvanced(advanced);
	document->UpgradeGeometry(fileVersion, advanced.GetScaleVideo(true));
	CheckGPUCapture(document, document->AssetManager()->FindByName("Built-in Audio"));
}

// Returns -1 when the recent list is empty or its first entry is no longer a regular file; the
// launch then makes a new document instead.
int32_t qoApp::OpenLastDocument()
{
	bPrefsSection mru;
	PrefsMRU(mru);
	const char* last = mru.MRUFile(0, nullptr);
	if (last == nullptr || !std::filesystem::is_regular_file(last))
		return -1;
	const std::string path(last);  // the list changes as the file opens
	return OpenDocument(path.c_str(), true);
}

// Rewrites the arguments so that they hold in a process with another working folder. With the
// folder "/home/me", "a.doc" becomes "/home/me/a.doc", while "/tmp/b.doc" keeps its place because
// joining an absolute path replaces the folder. Arguments that begin with a dash pass unchanged;
// the value after a switch is treated as a path like any other.
std::vector<std::string> qoApp::HandOverArguments(const zRecord* commandLine, const std::filesystem::path& folder)
{
	std::vector<std::string> arguments;
	for (int32_t i = 0; const char* argument = zCmdLine::Arg_IdxAsCString(commandLine, i, nullptr); ++i) {
		if (argument[0] == '-')
			arguments.emplace_back(argument);
		else
			arguments.push_back((folder / argument).lexically_normal().string());
	}
	return arguments;
}

int32_t qoApp::Startup_CommandLine(zRecord* commandLine)
{
	CheckDeviceLoadKeys();
	// A nonzero answer from the claimer ends the start here and becomes the result, so nothing on
	// the command line is opened.
	if (fDoorClaimer != nullptr) {
		if (const int32_t claimed = fDoorClaimer(*this, commandLine); claimed != 0)
			return claimed;
	}
	// Set by -m and -t, which turn off the reading of plain arguments as documents: with "-m clips
	// show.doc" the loop below does not run. The -f switch is honoured either way, and it too
	// keeps the loop from running.
	bool used = false;
	if (const char* folder = zCmdLine::Arg_AsCString(commandLine, "-m", nullptr); folder != nullptr) {
		used = true;
		if (qoDocumentSession* session = CreateSession()) {
			AddMediaFolder(session, folder, true, nullptr, nullptr);
			OpenMainWindow(session);
		}
	}
	if (zCmdLine::SwitchExists(commandLine, 't')) {
		used = true;
		OpenStartupMedia();
	}
	if (const char* document = zCmdLine::Arg_AsCString(commandLine, "-f", nullptr); document != nullptr) {
		OpenDocument(document, false);
	} else if (!used) {
		for (int32_t i = 0; const char* argument = zCmdLine::Arg_IdxAsCString(commandLine, i, nullptr); ++i)
			if (argument[0] != '-')
				OpenDocument(argument, false);
	}
	// A document that fails to open does not fail the start. The missing session is made up for in
	// Startup_OSDoneLoadingDocuments.
	return IsRunning() ? 0 : -1;
}

void qoApp::Startup_OSDoneLoadingDocuments()
{
	if (fDocumentsLoaded)
		return;
	// Set before any alert is shown, so that a second call returns at once even while the first is
	// still waiting for an answer.
	fDocumentsLoaded = true;
	// Zero means the command line left no session. The last document is tried only when the
	// preference asks for it, and a new document follows if that fails.
	if (SessionCount() == 0) {
		bPrefsSection general;
		PrefsGeneral(general);
		if (!general.GetOpenLastDocument() || OpenLastDocument() != 0)
			NewDocument(true);
	}
	if (!fDeviceLoading) {
		// Closed before the alert as well as at the end, because the alert waits for an answer and
		// the splash would stay up all that time.
		splash_close();
		eDialogOptions options(0, "devices_not_loaded_1", "devices_not_loaded_2");
		eDialog::AppModalAlert(Purse(), options, ObserverID());
	}
	if (IsOtherUserUsingApplication()) {
		splash_close();
		eDialogOptions options(0, "other_user_using_app", "other_user_using_app_2");
		eDialog::AppModalAlert(Purse(), options, ObserverID());
	}
	splash_close();
	fBonjour = std::make_unique<cBonjour>();
	zString type;
	fBonjour->StartObserving(ObserverID(), cBonjour::TCPServiceType(type, kPresenterServiceName));
	start_update_check();
	qoRemoveEndedCopies();
}

// Adds the files of a folder to the session's document, as shots or as bare media. The filters are
// case-sensitive pieces of the file name, not of the whole path: exclude "tmp" drops
// "/clips/a.tmp.mov" but keeps "/tmp/a.mov". A name that meets both filters is left out. A missing
// session or folder, or one that cannot be opened, adds nothing and reports nothing.
void qoApp::AddMediaFolder(qoDocumentSession* session, const char* folder, bool makeShots, const char* exclude,
	const char* include)
{
	std::unique_ptr<zDirectory> lister(zDirectory::Factory());
	if (session == nullptr || folder == nullptr || lister == nullptr || lister->Open(folder) != 0)
		return;
	// The names are gathered first and the lister closed, so the folder is no longer being read
	// while assets are made from it.
	std::vector<std::string> files;
	zString entry;
	uint32_t flags = 0;
	while (lister->GetNextFile(&entry, &flags, true) == 0) {
		const char* leaf = std::strrchr(entry.String(), '/');
		leaf = leaf != nullptr ? leaf + 1 : entry.String();
		if ((flags & zDirectory::kIsDirectory) != 0 || (exclude != nullptr && std::strstr(leaf, exclude) != nullptr)
			|| (include != nullptr && std::strstr(leaf, include) == nullptr))
			continue;
		files.emplace_back(entry.String());
	}
	lister->Close();
	qoDocument* document = session->Document();
	for (const std::string& file : files) {
		int32_t id = 0;
		if (makeShots)
			qoShotFactory::NewShotFromFile(document->AssetManager(), file.c_str(), document->LiveModel(), &id,
				document->OneQuadAssetId(), nullptr, 0, true);
		else
			document->AssetManager()->AddMediaFile(file.c_str(), nullptr, &id, nullptr);
	}
}

void qoApp::CheckGPUCapture(qoDocument* document, int32_t assetID)
{
	if (document == nullptr || document->DocumentType() == qoDocument::kTypeService)
		return;
	if (roPlatform::CannotCaptureWithGPU() && !GetDialogCheckbox("cannot_capture_with_GPU")) {
		eDialogOptions options('xGPc', "cannot_capture_with_GPU_1", "cannot_capture_with_GPU_2");
		options.showAgainTitle = "dialog_do_not_tell_again";
		eDialog::AppModalAlert(Purse(), options, ObserverID());
		return;
	}
	qoShotFactory::MakeShotsForAssets(document->AssetManager(), document->LiveModel(), document->OneQuadAssetId(),
		assetID);
}

// Applies only to documents of the plain service type; the type that CreateSession sets is left
// alone. A device missing from the saved preferences is passed on as an empty id.
void qoApp::ApplyServiceDevices(qoDocument* document)
{
	if (document == nullptr || document->DocumentType() != qoDocument::kTypeService)
		return;
	zRecord prefs;
	document->GetServicePrefs(prefs);
	document->LiveModel()->SetCameraUniqueId(prefs.AsCString("camera_unique_id", ""));
	document->LiveModel()->SetMicUniqueId(prefs.AsCString("mic_unique_id", ""));
}

int32_t qoApp::SaveDocumentAs(qoDocumentSession* session, const char* path)
{
	if (session == nullptr || path == nullptr)
		return -1;
	const int32_t result = session->Document()->SaveAs(path);
	// After a failed save the window and the recent files keep the old path, and the caller gets
	// the document's own error code.
	if (result != 0)
		return result;
	if (WindowManager() != nullptr)
		WindowManager()->SetWindowDocumentInfo(session->MainWindowID(), path);
	AddRecentFile(path);
	return 0;
}

// Follows a file that was moved while its document was open. The window supplies the new place and
// the document still holds the old one, so the old path must be read before SetPath replaces it.
// The recent list swaps one entry for the other; a document without a path is left alone.
void qoApp::DocumentMoved(qoDocumentSession* session)
{
	zString moved;
	zString old;
	if (session == nullptr || WindowManager() == nullptr
		|| !WindowManager()->GetWindowCurrentDocumentLocation(session->MainWindowID(), moved)
		|| session->Document()->GetPath(old) != 0)
		return;
	RemoveRecentFile(old);
	AddRecentFile(moved);
	session->Document()->SetPath(moved);
}
