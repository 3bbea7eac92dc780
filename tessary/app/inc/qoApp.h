#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "bApp.h"
#include "xRef.h"
#include "zString.h"

class bAssetManager;
class eGlass;
class ePhoenix;
struct ePurse;
class jigManager;
class moXIMovieFile;
class qoClockController;
class qoDocumentSession;
class roBufferGroup;
class roMoldRegistry;
class zBuffer;
class zRecord;

// The application Vantrel: its start-up, the preference effects and the
// capture devices of its documents, and its shutdown. It owns what every
// document session shares: the renderer factory registry, the OpenGL and
// audio buffer groups, the clock controller and the session list.
//
// Main thread.
class qoApp : public bApp {
public:
	static constexpr const char* kPrefsFileName = "com.tolvsoftware.vantrel.prefs.xml";
	static constexpr const char* kWindowInformation = "window_information";
	// The window classes whose places a quit keeps, in this order.
	static constexpr uint32_t kSavedWindowClasses[] = {'vWEO', 'pref', 'qoxW', 'bTRe', 'bEnP'};
	// Run's answer when another instance took this launch's documents.
	static constexpr int32_t kForwarded = 1;

	qoApp();
	~qoApp() override;

	// eApp
	void OnAppLaunch() override;
	int32_t Startup() override;
	int32_t Startup_CommandLine(zRecord* commandLine) override;
	const char* GUIVariantName() override { return "pro"; }
	void Scripting_Shutdown() override;
	int32_t Shutdown() override;
	void HandleMessage(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	void ModifierKeysModified(int32_t modifiers) override;
	bool Cmd_Status(const char*, bool&, bool&) override { return false; }
	void OneShot_Fire(int32_t) override {}

	// bAppInterface: what the windows' openers fill in later.
	int32_t OpenDocumentation(const char*, const char*) override { return -1; }
	ePurse& GetPurse() override { return Purse(); }
	ePhoenix* GetPhoenix() override { return Phoenix(); }
	int32_t OpenWindowForGlass(const char*, const char*, eGlass*, int32_t) override { return -1; }

	// bApp
	const char* ProductId() override { return "vantrel"; }
	void PrefsChanged() override;

	// What Startup_CommandLine does to reach the platform's door on the
	// session bus (set by the program; tests leave it empty): 0 to go on,
	// kForwarded when another instance took the documents, or a failure.
	using DoorClaimer = int32_t (*)(qoApp& app, zRecord* commandLine);
	void SetDoorClaimer(DoorClaimer claimer) { fDoorClaimer = claimer; }

	// Reports a start-up failure: the alert "startup_fail" with the text
	// (a message key or a localised text) and the same on standard error,
	// then stops the run. -1.
	int32_t startup_choke_point(const char* text);

	// Presenter settings from the preferences; either output may be null.
	void GetPresenterQuality(int32_t* quality, int32_t* fps);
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

private:
	void show_checkerboard(qoDocumentSession& session, bool on);
	int32_t load_descriptions();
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
	DoorClaimer fDoorClaimer = nullptr;
};

// The system checks of start-up: 0, or the result with the localised
// message of what the machine lacks (possibly empty).
int32_t check_system_requirements(zString& message, jigManager& plugins);
// The message key of a 3D check's result: null for 0 and unknown results.
const char* system_check_message_key(int32_t result);
// The movie format plug-in of that format name, with a reference for the
// caller; null when none.
moXIMovieFile* find_movie_format_plugin(const char* name, jigManager& plugins);
// Whether a live process of another user holds the application's lock
// file in the runtime folder; otherwise the lock is taken for this process.
bool other_user_is_using_application(const char* runtimeFolder);

// Preference codes as the running objects take them: capture quality
// ('nati' 2, 'redu' or 'uder' 1, else 0), deinterlacing ('blnd' 1, 'fhdw'
// 2, else 0) and presenter quality ('high' 2, 'low.' 0, else 1).
int32_t capture_quality_of(int32_t code);
int32_t deinterlace_of(int32_t code);
int32_t presenter_quality_of(int32_t code);
