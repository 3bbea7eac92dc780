#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bApp.h"
#include "qoAppInterface.h"
#include "qoHostResolver.h"
#include "xRef.h"
#include "zString.h"

class bAssetManager;
class cBonjour;
class eFilePanel;
class eGlass;
class ePhoenix;
struct ePurse;
class jigManager;
class moXIMovieFile;
class qoClockController;
class qoDocument;
class qoDocumentSession;
class roBufferGroup;
class roMoldRegistry;
class zBuffer;
class zRecord;

// The web pages the application opens; settings of the preferences group
// "web_addresses" ("downloads", "support", "maker", "user_guide"), these
// when it names none.
struct qoWebAddresses {
	zString downloads{"https://www.vantrel.com/downloads"};
	zString support{"https://www.vantrel.com/support"};
	zString maker{"https://www.tolvsoftware.com"};
	zString userGuide{"https://www.vantrel.com/guide/vantrel_user_guide.pdf"};
};

// The application Vantrel: its start-up, the documents and their
// sessions, the commands no window took, the window openers, the
// preference effects and the capture devices of its documents, and its
// shutdown. It owns what every document session shares: the renderer
// factory registry, the OpenGL and audio buffer groups, the clock
// controller and the session list.
//
// Main thread.
class qoApp : public bApp, public qoAppInterface {
public:
	static constexpr const char* kPrefsFileName = "com.tolvsoftware.vantrel.prefs.xml";
	// The editor's checkerboard picture (Resources/checkerboard.png) as the
	// document's private asset.
	static constexpr const char* kCheckerboardAsset = "private_checkerboard_png";
	// Where every user's lock lies, for the others to see.
	static constexpr const char* kSharedLockFolder = "/tmp";
	static constexpr const char* kWindowInformation = "window_information";
	// The window classes whose places a quit keeps, in this order.
	static constexpr uint32_t kSavedWindowClasses[] = {'vWEO', 'pref', 'qoxW', 'bTRe', 'bEnP'};
	// Run's answer when another instance took this launch's documents.
	static constexpr int32_t kForwarded = 1;
	static constexpr const char* kSettingsExtension = "kbrtset";
	static constexpr const char* kRecentFileCommand = "cmd_recent_file_";
	static constexpr const char* kPresenterServiceName = "tolv-presenter";
	// The name of the maker's folder and of the user titles' folder in the
	// user's data folder.
	static constexpr const char* kMakerFolder = "Tolv Software";
	static constexpr const char* kUserTitlesFolder = "Quorvel_User_Titles";
	// A presenter's address, resolved off the main thread, comes back.
	static constexpr uint32_t kPresenterResolved = 'cBjR';

	qoApp();
	~qoApp() override;

	// eApp
	void OnAppLaunch() override;
	int32_t Startup() override;
	int32_t Startup_CommandLine(zRecord* commandLine) override;
	int32_t OpenDocument(const char* path, bool fromLaunch) override;
	void Startup_OSDoneLoadingDocuments() override;
	bool HandleCommand(const char* command) override;
	void Menu_RebuildItem(zRecord& item, const char* name, const char* command) override;
	const char* GUIVariantName() override { return "pro"; }
	// The scriptable classes join the framework's class manager.
	void Scripting_Startup() override;
	void Scripting_Shutdown() override;
	int32_t Shutdown() override;
	void HandleMessage(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	void ModifierKeysModified(int32_t modifiers) override;
	bool Cmd_Status(const char*, bool&, bool&) override { return false; }
	void OneShot_Fire(int32_t) override {}

	// bAppInterface
	int32_t OpenDocumentation(const char* topic, const char* page) override;
	ePurse& GetPurse() override { return Purse(); }
	ePhoenix* GetPhoenix() override { return Phoenix(); }
	int32_t OpenWindowForGlass(const char* windowName, const char* guiName, eGlass* glass, int32_t parentID) override;

	// qoAppInterface
	bool AnyOutputsRunning() override;
	void OpenStartupMedia() override;
	void OpenTutorial() override;
	int32_t OpenMainWindow(qoDocumentSession* session) override;
	int32_t OpenShotEditor(qoDocumentSession* session, int32_t assetID, bool inspector, uint32_t layer,
		const zRecord* saved) override;
	int32_t OpenLayerWindow(qoDocumentSession* session, uint32_t layer, const zRecord* saved) override;
	int32_t OpenCameraAliasSelector(qoDocumentSession* session) override;
	int32_t OpenMediaAliasSelector(qoDocumentSession* session) override;
	int32_t SaveDocumentAs(qoDocumentSession* session, const char* path) override;
	void SetWindowAsDirty(int32_t windowID, bool dirty) override;
	void SetLiveWindowResizing(bool live) override;
	int32_t OpenOutputWindow(qoDocumentSession* session, uint32_t options, uint32_t moreOptions) override;
	int32_t OpenEncoderDetails(const char* preset) override;
	void AddMainThreadObserver(zObserver* observer) override;
	void RemoveMainThreadObserver(zObserver* observer) override;
	bool GetDialogCheckbox(const char* name) override;
	void SetDialogCheckbox(const char* name, bool checked) override;
	void SaveSessionWindows(qoDocumentSession* session, int32_t windowID) override;
	void DocumentMoved(qoDocumentSession* session) override;
	int32_t OpenTransitionWindow(qoDocumentSession* session, qoTickerSet* tickers, int32_t parentID,
		const zRecord* preselection) override;
	bool IsServiceEdition() override { return true; }
	// Presenter settings from the preferences; either output may be null.
	void GetPresenterQuality(int32_t* quality, int32_t* fps) override;
	bool HasSoundDevice() override { return !fNoSoundDevice; }
	bool TakeNoSoundNotice() override;
	bool IsLoginPutOff() override { return fLoginPutOff; }
	void PutOffLogin() override { fLoginPutOff = true; }

	// Documents and sessions. A failure that names a key goes to the
	// start-up choke point.
	qoDocumentSession* NewSession();
	qoDocumentSession* CreateSession();
	void NewDocument(bool fromLaunch);
	int32_t OpenLastDocument();
	void AddMediaFolder(qoDocumentSession* session, const char* folder, bool makeShots, const char* exclude,
		const char* include);
	void CheckGPUCapture(qoDocument* document, int32_t assetID);
	void ApplyServiceDevices(qoDocument* document);
	void AddEmptyLayerShots(qoDocument* document);
	void RestoreShotEditors(qoDocumentSession* session);
	void RestoreLayerWindows(qoDocumentSession* session);
	void OpenPrefsWindow(const char* page);
	void OpenDeviceManager();
	void AddPresenterSource(qoDocumentSession* session, const char* url);
	// The shot goes on the layer as the selection; with auto-live on the
	// layer switches to it.
	void TakeShotOnLayer(qoDocumentSession* session, uint32_t layer, int32_t shotID);

	// Session queries for scripting: 0 with the session, or -1 and null.
	int32_t SessionAt(int32_t index, qoDocumentSession** out) const;
	int32_t SessionById(uint32_t sessionID, qoDocumentSession** out) const;
	int32_t SessionByName(const char* name, int32_t matchMode, qoDocumentSession** out) const;
	qoDocumentSession* FrontSession();

	const qoWebAddresses& WebAddresses() const { return fWebAddresses; }

	// bApp
	const char* ProductId() override { return "vantrel"; }
	void PrefsChanged() override;

	// What Startup_CommandLine does to reach the platform's door on the
	// session bus (set by the program; tests leave it empty): 0 to go on,
	// kForwarded when another instance took the documents, or a failure.
	using DoorClaimer = int32_t (*)(qoApp& app, zRecord* commandLine);
	// The command line a later start hands to the studio already running,
	// which reads it as its own: the switches as they are, every other
	// argument (a document, the folder of -m, the file of -f) made
	// absolute against the caller's folder.
	static std::vector<std::string> HandOverArguments(const zRecord* commandLine, const std::filesystem::path& folder);
	void SetDoorClaimer(DoorClaimer claimer) { fDoorClaimer = claimer; }

	// Reports a start-up failure: the alert "startup_fail" with the text
	// (a message key or a localised text) and the same on standard error,
	// then stops the run. -1.
	int32_t startup_choke_point(const char* text);

	// Control and shift held together turn device loading off for good.
	void CheckDeviceLoadKeys();
	bool DeviceLoading() const { return fDeviceLoading; }
	void CheckDevices(bAssetManager* assets);
	void RefreshDevices();
	void ApplyExcludedDevices();
	void ApplyDeviceSettings();
	void ReportCaptureErrors(qoDocumentSession* session);
	void SetupEditorCheckerboard(qoDocumentSession* session);
	bool AutoLiveInverted() const { return fAutoLiveInverted; }

	// The open sessions in creation order; a session handed in is owned.
	void AddSession(std::unique_ptr<qoDocumentSession> session);
	std::unique_ptr<qoDocumentSession> RemoveSession(qoDocumentSession* session);
	size_t SessionCount() const { return fSessions ? fSessions->size() : 0; }

	roMoldRegistry* MoldRegistry() const { return fRegistry.get(); }
	roBufferGroup* VideoBufferGroup() const { return fVideoGroup.Get(); }
	roBufferGroup* AudioBufferGroup() const { return fAudioGroup.Get(); }
	qoClockController* ClockController() const { return fClocks.get(); }
	const zBuffer* BusyPixels() const { return fBusyPixels.get(); }
	// The last device settings applied to renderers; null before any.
	const zRecord* DeviceSettings() const { return fDeviceSettings.get(); }

	// The resources folder of the resource catalogue ("" before it is set).
	zString ResourcesFolder();

protected:
	// The keys held now as the framework's modifier bits; the keyboard's
	// snapshot unless a test replaces it.
	virtual int32_t modifiers_now();
	// The session's document read from the file: 0 or the load's result.
	int32_t load_document(qoDocumentSession* session, const char* path, uint32_t flags, int32_t* fileVersion,
		std::vector<int32_t>* newAssets);

private:
	bool is_open_session(const char* path, bool settingsFile);
	void finish_open(qoDocumentSession* session, const char* path, bool settingsFile, int32_t fileVersion,
		const std::vector<int32_t>& newAssets);
	void delete_session(qoDocumentSession* session);
	qoDocumentSession* session_of_window(int32_t windowID) const;
	bool open_recent_file(const char* command);
	void rebuild_recent_menu(zRecord& menu);
	bool open_web_address(const char* command);
	void about_box();
	void read_web_addresses();
	void presenter_found(const zRecord& message);
	void presenter_resolved(const zRecord& message);
	void window_closed(int32_t windowID);
	bool bring_to_front(int32_t* windowID);
	int32_t open_kept_window(int32_t* windowID, const char* windowName, const char* guiName, eGlass* glass,
		int32_t parentID, uint32_t windowClass, bool givePrefs);
	bool load_export_gui();
	zString user_titles_folder();
	void show_checkerboard(qoDocumentSession& session, bool on);
	int32_t load_descriptions();
	void install_glass_makers();
	void add_title_mold();
	void create_buffer_groups_and_clocks(int32_t* result);
	std::unique_ptr<zBuffer> read_picture(const char* name, int32_t* width, int32_t* height, uint32_t* rowBytes);
	void read_pictures();
	void start_update_check();

	std::unique_ptr<roMoldRegistry> fRegistry;
	std::unique_ptr<std::vector<std::unique_ptr<qoDocumentSession>>> fSessions;  // from start-up
	xRef<roBufferGroup> fVideoGroup;
	xRef<roBufferGroup> fAudioGroup;
	std::unique_ptr<qoClockController> fClocks;
	bool fAutoLiveInverted = false;
	std::unique_ptr<zBuffer> fBusyPixels;
	std::unique_ptr<zRecord> fDeviceSettings;
	bool fDeviceLoading = true;
	bool fDeviceWatch = false;  // the capture-device watch runs
	int fUserLock = -1;  // this user's lock in the shared folder, held while open
	DoorClaimer fDoorClaimer = nullptr;
	bool fDocumentsLoaded = false;  // the first launch ran
	bool fExportGUILoaded = false;
	bool fNoSoundDevice = false;     // the sound runs into the silent device
	bool fNoSoundNoticeTaken = false;
	bool fLoginPutOff = false;       // "Log In Later" in a main window of this run
	std::unique_ptr<eFilePanel> fFilePanel;  // of the last "cmd_open"
	std::unique_ptr<cBonjour> fBonjour;      // browsing for presenters after the first launch
	qoHostResolver fResolver;
	qoWebAddresses fWebAddresses;
	// The windows opened once and brought to the front after; 0 for none.
	int32_t fCameraAliasWindow = 0;
	int32_t fMediaAliasWindow = 0;
	int32_t fEncoderWindow = 0;
	int32_t fPrefsWindow = 0;
	int32_t fDeviceManagerWindow = 0;
	int32_t fInspectorWindow = 0;
};

// The system checks of start-up: 0, or the result with the localised
// message of what the machine lacks (possibly empty).
int32_t check_system_requirements(zString& message, jigManager& plugins);
// The message key of a 3D check's result: null for 0 and unknown results.
const char* system_check_message_key(int32_t result);
// The movie format plug-in of that format name, with a reference for the
// caller; null when none.
moXIMovieFile* find_movie_format_plugin(const char* name, jigManager& plugins);
// Whether another user's studio runs: a lock file of another owner in the
// shared folder (one every user sees, such as /tmp), held by its process.
// This process takes its own user's lock there beside it; outLock is its
// descriptor, which holds the lock until closed (-1 when none was taken).
// Nobody's lock keeps anyone from starting: it is only told.
bool other_user_is_using_application(const char* sharedFolder, int* outLock);

// Preference codes as the running objects take them: capture quality
// ('nati' 2, 'redu' or 'uder' 1, else 0), deinterlacing ('blnd' 1, 'fhdw'
// 2, else 0) and presenter quality ('high' 2, 'low.' 0, else 1).
int32_t capture_quality_of(int32_t code);
int32_t deinterlace_of(int32_t code);
int32_t presenter_quality_of(int32_t code);
