// The window openers. A window kept by id comes to the front when it is
// still open; otherwise a new one is made from its description, its glass
// embedded, the preferences given, and shown.
#include "qoApp.h"

#include <cstring>

#include "bExportPresets.h"
#include "bAssetManager.h"
#include "bKeys.h"
#include "bStartupStatus.h"
#include "eGlass.h"
#include "ePhoenix.h"
#include "eResources.h"
#include "eSash.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "qoActions.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoEncoderDetailsGlass.h"
#include "qoGlassMakers.h"
#include "qoOutputWindowGlass.h"
#include "qoServiceAccount.h"
#include "qoServiceMainGlass.h"
#include "qoSocialUpdateGlass.h"
#include "qomShotGlass.h"
#include "qomWindowGlass.h"
#include "qoTickerSet.h"
#include "roMediaBuffer.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr int32_t kAppIconResource = 104;
constexpr const char* kWindowIconName = "vantrel_icon_pro64x64.png";
// The session key, the asset key and the shot editor class repeat values from qoAppSessions.cpp,
// which reads the records made with them. Changing one side alone would stop saved editors from
// being matched.
constexpr zVarID kWindowsSessionKey = 'bkID';
constexpr zVarID kWindowsAssetKey = 'asID';
constexpr uint32_t kOutputWindowClass = 'vWEO';
constexpr uint32_t kPrefsWindowClass = 'pref';
constexpr uint32_t kAliasSelectorClass = 'qoxW';
constexpr uint32_t kTransitionClass = 'bTRe';
constexpr uint32_t kEncoderDetailsClass = 'bEnP';
constexpr uint32_t kDeviceManagerClass = 'exdv';
constexpr uint32_t kWindowsShotEditorClass = 'sEdt';
constexpr int32_t kEncoderDetailsMode = 2;
constexpr float kAspectWithoutSession = 1.5f;
constexpr int32_t kTransitionFeatureLevel = 3;

}  // namespace

// Returns true only when the window still exists and came forward. An id whose window has gone is
// reset to 0 in the caller's variable, so the opener can go on and store a new one.
bool qoApp::bring_to_front(int32_t* windowID)
{
	if (*windowID == 0 || WindowManager() == nullptr)
		return false;
	if (WindowManager()->MakeWindowForemost(*windowID) == 0)
		return true;
	*windowID = 0;  // closed since: a new one is made
	return false;
}

// The glass is taken: deleted when the window cannot be made.
int32_t qoApp::open_kept_window(int32_t* windowID, const char* windowName, const char* guiName, eGlass* glass,
	int32_t parentID, uint32_t windowClass, bool givePrefs)
{
	std::unique_ptr<eGlass> owned(glass);
	if (owned == nullptr)
		return -1;
	eWindow* window = NewWindow(zString(windowName), zString(guiName), nullptr, parentID, false, nullptr);
	if (window == nullptr)
		return -1;
	// Until this point every early return deletes the glass through owned; from here on it belongs
	// to the window.
	window->EmbedGlass(owned.release());
	if (windowClass != 0)
		WindowManager()->SetWindowInfoForClass(window, int32_t(windowClass));
	// The preferences are given before Show, so the window appears with them already in effect.
	if (givePrefs && GetPrefs() != nullptr)
		window->Prefs_Changed(*GetPrefs());
	window->Show(true);
	// Written only on success. A failed open leaves the 0 set by bring_to_front, and the next
	// request tries again.
	if (windowID != nullptr)
		*windowID = window->WindowID();
	return 0;
}

// No id is kept, so each call makes another window; class 0 also skips the class information.
int32_t qoApp::OpenWindowForGlass(const char* windowName, const char* guiName, eGlass* glass, int32_t parentID)
{
	return open_kept_window(nullptr, windowName, guiName, glass, parentID, 0, true);
}

// Makes the main window in the order its parts need: the session learns the window id, the saved
// settings are collected, the glasses are embedded, and only then do they receive settings and
// preferences. Returns -1 without a session or window; the session itself stays in the list in
// either case.
int32_t qoApp::OpenMainWindow(qoDocumentSession* session)
{
	if (session == nullptr)
		return -1;
	qoDocument* document = session->Document();
	const bool free = document->DocumentType() == qoDocument::kTypeService;
	eWindow* window = NewWindow(zString(free ? "glimova_win" : "glimova_pro_win"),
		zString(free ? "glimova_free_gui" : "glimova_pro_gui"), nullptr, 0, false, nullptr);
	if (window == nullptr)
		return -1;
	WindowManager()->SetWindowsAppIconResource(kAppIconResource);
	window->Sash()->SetAppIconName(kWindowIconName);
	session->SetMainWindowID(window->WindowID());

	zRecord classes;
	document->GetWindowInfo(classes);
	// The saved entries carry no session id, because SaveSessionWindows removed it. They get this
	// session's id now, which keeps them apart from the entries of other open documents.
	for (zRecord* child : classes.Children())
		child->SetInt32(kWindowsSessionKey, int32_t(session->SessionId()));
	WindowManager()->AppendWindowClassInfo(classes);

	zRecord windows;
	document->GetOpenWindows(windows);
	zRecord settings;
	if (const zRecord* saved = windows.FindChildByStrVariable(kVarXMLTag, "qomWindowGlass", false, 1,
			zRecord::kMatchEqual))
		settings.Copy(*saved, true, true);
	// Comes after the copy on purpose: in the free window 0.85 replaces whatever icon scale was
	// saved.
	if (free)
		settings.SetFloat("asset_icon_scale", 0.85f);

	qomShotGlass* shots = qomNewShotsPanel(session);
	auto* account = new qoServiceAccount();
	auto* service = new qoServiceMainGlass(Purse(), session, shots, MoldRegistry(), account, ServiceSettings());
	auto* status = new qoSocialUpdateGlass(Purse(), session, *service, account, ServiceSettings());
	// Gives up the reference held since new. It must wait until both glasses have been given the
	// account.
	account->Release();
	qomWindowGlass* main = qomEmbedMainWindowGlasses(*window->Sash(), session, shots, service, status);
	window->SetWindowInformation(settings);

	splash_set_status("Initializing Video System", nullptr);
	ReportCaptureErrors(session);
	if (GetPrefs() != nullptr)
		window->Prefs_Changed(*GetPrefs());
	splash_set_status("Initialization Complete", nullptr);
	splash_close();
	window->Show(true);
	session->ShowSplashShot();
	// Cued last, when the window is on screen and the session has shown its splash shot.
	if (main != nullptr)
		qomCueFirstShot(*main);
	return 0;
}

// Works in three steps: a request for the inspector closes one that is open, an editor already
// open for the asset comes to the front, and otherwise a new window is made. Of these only the
// last uses the layer and the rest of the saved record.
int32_t qoApp::OpenShotEditor(qoDocumentSession* session, int32_t assetID, bool inspector, uint32_t layer,
	const zRecord* saved)
{
	if (session == nullptr || WindowManager() == nullptr)
		return -1;
	// RestoreShotEditors passes false for inspector, so the saved record decides whether the
	// window comes back as one.
	if (saved != nullptr && saved->AsBool("inspector", false))
		inspector = true;
	// The inspector works as a toggle: asking while it is open closes it and ends there. If its
	// window has gone, or the close is refused, the request carries on as a normal open.
	if (inspector && fInspectorWindow != 0 && WindowManager()->WindowByID(fInspectorWindow) != nullptr
		&& WindowManager()->WinClose_StartSession(fInspectorWindow, false) == 0) {
		fInspectorWindow = 0;
		return 0;
	}
	zRecord asset;
	if (session->Document()->AssetManager() != nullptr
		&& session->Document()->AssetManager()->GetAsset(assetID, &asset) == 0) {
		// Both the session and the asset's unique id must match, so the same media used in two
		// open documents gets an editor in each.
		zRecord match;
		match.SetInt32(kWindowsSessionKey, int32_t(session->SessionId()));
		match.SetCString(kWindowsAssetKey, asset.AsCString(kKeyUniqueID, ""));
		if (int32_t found = WindowManager()->FindWindowByMatchingInformation(match); found != 0) {
			WindowManager()->MakeWindowForemost(found);
			return 0;
		}
	}
	const auto& maker = qoGlassMakers::Default().shotEditor;
	std::unique_ptr<eGlass> glass(maker ? maker(session, assetID, inspector, layer) : nullptr);
	if (glass == nullptr)
		return -1;
	eWindow* window = NewWindow(zString("edit_win"), zString("edit_gui"), nullptr, session->MainWindowID(), inspector,
		nullptr);
	if (window == nullptr)
		return -1;
	window->EmbedGlass(glass.release());
	if (inspector)
		fInspectorWindow = window->WindowID();
	// A restored editor takes its own saved record. A new one takes what is remembered for its
	// class, the same information SaveSessionWindows stores for closed editors.
	if (saved != nullptr) {
		window->SetWindowInformation(*saved);
	} else {
		WindowManager()->SetWindowInfoForClass(window, int32_t(kWindowsShotEditorClass));
	}
	if (GetPrefs() != nullptr)
		window->Prefs_Changed(*GetPrefs());
	window->Show(true);
	return 0;
}

// Unlike the shot editor, this does not look for a window already open: each call makes another
// one.
int32_t qoApp::OpenLayerWindow(qoDocumentSession* session, uint32_t layer, const zRecord* saved)
{
	const auto& maker = qoGlassMakers::Default().layerWindow;
	if (session == nullptr || !maker)
		return -1;
	std::unique_ptr<eGlass> glass(maker(session, layer));
	if (glass == nullptr)
		return -1;
	eWindow* window = NewWindow(zString("qom_layer_win"), zString("qom_layer_gui"), nullptr, session->MainWindowID(),
		false, nullptr);
	if (window == nullptr)
		return -1;
	window->EmbedGlass(glass.release());
	if (saved != nullptr)
		window->SetWindowInformation(*saved);
	if (GetPrefs() != nullptr)
		window->Prefs_Changed(*GetPrefs());
	window->Show(true);
	return 0;
}

int32_t qoApp::OpenCameraAliasSelector(qoDocumentSession* session)
{
	const auto& maker = qoGlassMakers::Default().cameraAliasSelector;
	if (session == nullptr || !maker)
		return -1;
	// Comes before the maker is called, so no glass is built when the window is only brought
	// forward. One id serves the whole application, not one per session.
	if (bring_to_front(&fCameraAliasWindow))
		return 0;
	return open_kept_window(&fCameraAliasWindow, "alias_selector_win", "alias_camera_selector_gui", maker(session),
		session->MainWindowID(), kAliasSelectorClass, true);
}

int32_t qoApp::OpenMediaAliasSelector(qoDocumentSession* session)
{
	const auto& maker = qoGlassMakers::Default().mediaAliasSelector;
	if (session == nullptr || !maker)
		return -1;
	if (bring_to_front(&fMediaAliasWindow))
		return 0;
	return open_kept_window(&fMediaAliasWindow, "alias_selector_win", "alias_media_selector_gui", maker(session),
		session->MainWindowID(), kAliasSelectorClass, true);
}

// The session keeps its output window's id; the options are the job type
// the window is opened for and whether it adds a new output. A window
// open already comes to the front with the job's output selected. A glass
// the window could not take is deleted.
int32_t qoApp::OpenOutputWindow(qoDocumentSession* session, uint32_t options, uint32_t moreOptions)
{
	if (session == nullptr)
		return -1;
	// A copy of the session's id, which bring_to_front sets to 0 if the window has been closed. It
	// is written back at the end whatever happens, so a failed open also clears the stale id in
	// the session.
	int32_t windowID = session->OutputWindowID();
	if (bring_to_front(&windowID)) {
		WindowManager()->Cmd_Execute(windowID, qoOutputWindowGlass::ShowJobCommand(int32_t(options)));
		return 0;
	}
	load_export_gui();
	qoOutputWindowSettings settings;
	settings.service = ServiceSettings();
	auto* glass = new qoOutputWindowGlass(*this, session, int32_t(options), moreOptions != 0, settings);
	const int32_t result = open_kept_window(&windowID, "output_window", "output_gui", glass, session->MainWindowID(),
		kOutputWindowClass, true);
	session->SetOutputWindowID(windowID);
	return result;
}

// A window already open comes forward as it is, and the preset is not applied to it. The aspect
// ratio comes from the front session, or is 1.5 when FrontSession finds none.
int32_t qoApp::OpenEncoderDetails(const char* preset)
{
	if (bring_to_front(&fEncoderWindow))
		return 0;
	load_export_gui();
	qoDocumentSession* front = FrontSession();
	const float aspect = front != nullptr ? front->Document()->AspectRatio() : kAspectWithoutSession;
	return open_kept_window(&fEncoderWindow, "encoder_detail_window", "encoder_details_gui",
		new qoEncoderDetailsGlass(*this, preset, kEncoderDetailsMode, aspect, nullptr), 0, kEncoderDetailsClass, true);
}

void qoApp::OpenPrefsWindow(const char* page)
{
	const auto& maker = qoGlassMakers::Default().preferences;
	if (bring_to_front(&fPrefsWindow) || !maker)
		return;
	eGlass* glass = maker({&Purse(), this, this, fRegistry.get()});
	// The page is chosen on the glass before it is embedded, so the window first appears on it.
	// When the window is already open this is not reached and the page stays as it was. A null
	// glass is turned away by open_kept_window.
	if (glass != nullptr && page != nullptr)
		glass->HandleCommand(page);
	open_kept_window(&fPrefsWindow, "prefs_window", "prefs", glass, 0, kPrefsWindowClass, true);
}

void qoApp::OpenDeviceManager()
{
	const auto& maker = qoGlassMakers::Default().deviceManager;
	if (bring_to_front(&fDeviceManagerWindow) || !maker)
		return;
	// This window is opened without being sent the preferences, unlike the others that go through
	// open_kept_window.
	open_kept_window(&fDeviceManagerWindow, "device_manager_window", "device_manager",
		maker({&Purse(), this, this, fRegistry.get()}), 0, kDeviceManagerClass, false);
}

int32_t qoApp::OpenTransitionWindow(qoDocumentSession* session, qoTickerSet* tickers, int32_t parentID,
	const zRecord* preselection)
{
	const auto& maker = qoGlassMakers::Default().transition;
	if (session == nullptr || tickers == nullptr || !maker)
		return -1;
	// The feature check comes before any glass is built; a refusal opens nothing and returns -1.
	// The tickers serve only to supply the video target for it.
	if (!CheckFeature(tickers->GetVideoTarget(), "feature_needs_transitions", kTransitionFeatureLevel))
		return -1;
	std::unique_ptr<eGlass> glass(maker(session, preselection));
	if (glass == nullptr)
		return -1;
	eWindow* window = NewWindow(zString("transition_selector"), zString("b_transition_view"), nullptr, parentID, true,
		nullptr);
	if (window == nullptr)
		return -1;
	window->EmbedGlass(glass.release());
	// Placed while still hidden, so it does not appear elsewhere and then jump to its parent.
	WindowManager()->PositionWindow(eWindow::kPlaceOnParent, window->WindowID(), parentID);
	WindowManager()->SetWindowInfoForClass(window, int32_t(kTransitionClass));
	window->Show(true);
	return 0;
}

// Read once per process; a failed read is tried again next time.
bool qoApp::load_export_gui()
{
	if (fExportGUILoaded)
		return true;
	zString path;
	// The file is loaded only when its path was found, and the flag becomes true only when both
	// steps return 0.
	fExportGUILoaded = Resources()->GetResourcePath("export_gui.xml", &path, false) == 0
		&& Phoenix()->Load(path, GUIVariantName()) == 0;
	return fExportGUILoaded;
}
