#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qoServiceModule.h"
#include "qoServiceScreencast.h"
#include "qoServiceSettings.h"
#include "qoServiceWindowServices.h"
#include "qoSessionGlass.h"
#include "qoSettingsStore.h"
#include "xRef.h"
#include "zRecord.h"

class qoOutputActions;
class qoServiceAccount;
class qoShotLayout;
class qomShotGlass;
class roMoldRegistry;

// The window controller of the streaming service edition's main window:
// the one-button broadcast with its debounce and the stop three ticks
// after the press, the record-on-server button, the mute box, the
// transition popup, the picture-in-picture popup, the lights that blink
// while something starts, the session kept alive at the service every
// ten minutes while logged in, the disconnect countdown, and the menu
// texts. It is embedded first in its window, before the status panel
// and the main switcher glass, and answers only the notes of its own
// table: every other note goes on to the glasses after it.
//
// It answers the window's services for the glasses beside it (their
// settings in the document, the live camera).
//
// Time bases: ticks carry monotonic milliseconds; presses are measured
// in MicroNow microseconds. The stop after a press and the disconnect
// time-out are counted in ticks of the window's ticker.
//
// Main thread, as every glass: commands, ticks, replies and notices all
// arrive there.
class qoServiceMainGlass : public qoSessionGlass, public qoServiceWindowServices {
public:
	using Clock = int64_t (*)();  // microseconds
	using ShotSelection = std::function<int32_t()>;  // the selected shot asset, 0 for none

	static constexpr int64_t kBroadcastDebounceMicros = 1999999;
	static constexpr int64_t kRecordDebounceMicros = 4999999;
	static constexpr int64_t kRefreshMillis = 600000;
	static constexpr int64_t kBlinkMillis = 500;
	static constexpr int32_t kStopTicks = 3;
	static constexpr int32_t kDisconnectTicks = 1800;

	// Replies and notes of its table.
	static constexpr uint32_t kModuleNotice = 'glCB';
	static constexpr uint32_t kServerReply = 'getS';
	static constexpr uint32_t kRefreshReply = 'rfrS';
	static constexpr uint32_t kLoginRemembered = 'logI';
	static constexpr uint32_t kDisconnectAlert = 'dsCn';
	static constexpr uint32_t kNoShotAlert = 'noSh';

	// Server recording states.
	static constexpr uint32_t kRecordIdle = 'idle';
	static constexpr uint32_t kRecordStarting = 'strt';
	static constexpr uint32_t kRecordRunning = 'runn';
	static constexpr uint32_t kRecordStopping = 'stop';

	// The publishing module's connection notices ("command" of a 'glCB').
	static constexpr const char* kNoticeConnected = kPublisherConnected;
	static constexpr const char* kNoticeDisconnected = kPublisherDisconnected;

	// session, shots panel (may be null), molds (may be null) are borrowed
	// and outlive the glass; the account gets a reference of the glass's own.
	qoServiceMainGlass(ePurse& purse, qoDocumentSession* session, qomShotGlass* shots, roMoldRegistry* molds,
		qoServiceAccount* account, const qoServiceSettings& service);
	~qoServiceMainGlass() override;

	// Tests' stand-ins: a clock in place of MicroNow, output jobs in place
	// of the session's, a shot selection in place of the shots panel's.
	void SetClock(Clock clock);
	void SetOutputActions(qoOutputActions* actions) { fActions = actions; }
	void SetShotSelection(ShotSelection selection) { fSelection = std::move(selection); }
	// The module calls go to the caller (null: the session's output job).
	void SetModuleCaller(qoModuleCaller* caller);
	// Where the presenter answers, in place of its fixed address.
	void SetPresenterSettings(const qoPresenterSettings& settings);
	// The presenter the application starts, one for all windows; it keeps
	// running when a window closes.
	static qoPresenterProcess& PresenterProcess();
	// Quits the presenter the application started, when it still runs.
	static bool QuitPresenter();

	// eGlass
	void GetWindowInformation(zRecord& info) override;
	void SetWindowInformation(const zRecord& info) override;
	void WindowShown(bool shown) override;
	void InstallHandlers() override;
	bool HandleCommand(const char* command) override;
	bool handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	void Ticker_Tick(int64_t milliseconds) override;
	void Menu_RebuildItem(zRecord& menu, const char* name, const char* command) override;
	bool TooltipForView(eView& view, zString& text, zRect& rect, zPoint& point) override;
	void WindowModalAlert_Response(int32_t, int32_t, bool) override {}
	void WindowModalCustom_Response(int32_t question, const zRecord& result) override;
	void DataToScreen() override;

	// qoServiceWindowServices
	void LoadSettings(const char* name, zRecord& out) override { fSettings.Load(name, out); }
	void SaveSettings(const char* name, const zRecord& settings) override { fSettings.Save(name, settings); }
	void VideoCaptureSources(zRecord& out) override;
	zString LiveInput() override;
	void ReplaceLiveInput(const char* uniqueID) override;
	void RestoreLiveInput() override;
	bool AnyOutputsRunning() override;

	const std::vector<std::unique_ptr<qoShotLayout>>& Layouts() const { return fLayouts; }
	uint32_t RecordState() const { return fRecording.State(); }

protected:
	// Logged out: the login dialog; without a channel: the channel
	// popup on the broadcast button; without a server: the server asked
	// for; else the outputs built and started.
	virtual void request_broadcast();
	// The service outputs of the broadcast built and started.
	virtual void start_broadcast_outputs();
	// The server recording's module calls, with their guards.
	virtual void start_server_recording();
	virtual void stop_server_recording();

private:
	bool popup_clicked(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool picture_clicked(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool sound_clicked(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool live_input_clicked(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool pip_clicked(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	bool dispatch_prefix(const char* command);
	void press_broadcast();
	void press_record();
	void begin_broadcast();
	void disconnect_timeout();
	void handle_module_notice(const zRecord& notice);
	void redraw_indicators();
	void set_transition(int32_t value);
	void apply_audio_mute();
	void show_pip_popup();
	void apply_pip_choice();
	void alert(uint32_t which, const char* title, const char* message);
	void set_channel_code(const char* command);
	int32_t selected_shot();
	bool network_starting();
	bool network_active();

	// The features of the companion parts that are still to come: the
	// login dialog and channel choice, the broadcast outputs and service
	// presets, the presenter's screencast, the module calls of the server
	// recording, and the shot source popups.
	bool load_service_presets();
	void apply_effect(const qoRecordEffect& effect);
	void show_metadata_dialog();
	void metadata_answered(const zRecord& result);
	// The screencast.
	const qoPresenterSettings& presenter_settings();
	void start_presenter_call(std::unique_ptr<qoPresenterCall>& slot, uint32_t what, double seconds,
		const char* method, const zRecord* parameter, qoPresenterLaunch launch = nullptr);
	qoPresenterLaunch presenter_launch();
	void launch_presenter();
	void show_screencast_popup();
	void presenter_checked(const zRecord& answer, bool forPopup);
	void menus_answered(const zRecord& answer);
	void apply_screencast_choice();
	bool presenter_answered(uint32_t what, const zRecord& answer);
	int32_t find_or_add_screencast_source();
	void add_screencast_shot();

	// Login and channels.
	void show_login_dialog(uint32_t id);
	static bool is_login_dialog(int32_t question);
	void save_login(const zRecord& message);
	void login_closed(uint32_t id);
	void alert_with_hint(const char* titleKey);
	void login_or_logout();
	void show_channel_popup();
	void pop_up(const char* viewName, const zRecord& menu, int32_t selected);
	void server_replied(const zRecord& message);
	void update_channel_status();

	// Shot sources.
	bool handle_source_command(const char* command);
	bool no_shot_alert();
	void show_picture_popup();
	void show_sound_popup();
	void show_live_input_popup();
	void add_device_items(zRecord& menu, const zRecord& descriptions, const char* current, const char* prefix,
		bool dimmed);
	void replace_live_device(const char* uniqueID, bool camera);
	void set_camera_pixels(const char* size);
	void set_shot_picture(int32_t shot, int32_t picture);
	void set_shot_sound(int32_t shot, int32_t sound);
	std::string start_folder(int media);
	void open_file_panel(uint32_t kind);
	bool file_panel_answered(uint32_t kind, zRecord& result);
	void add_shots_from_files(zRecord& result);
	void add_live_shot();

	qomShotGlass* const fShots;    // borrowed; may be null
	roMoldRegistry* const fMolds;  // borrowed; may be null
	const xRef<qoServiceAccount> fAccount;
	const qoServiceSettings fService;
	qoSettingsStore fSettings;
	qoOutputActions* fActions = nullptr;  // the session's unless a test's
	ShotSelection fSelection;
	Clock fClock;
	zRecord fData;  // the window information
	zRecord fOutputs;
	zRecord fMetadata;
	zRecord fVideoSources;  // of the last live-input popup
	zRecord fAudioSources;
	zRecord fSoundMenu;
	int64_t fBlinkStart = -1;  // ms
	bool fAwaitingServer = false;
	bool fRefresh = false;
	bool fBroadcastLit = false;
	bool fRecordLit = false;
	int32_t fToggleCountdown = 0;
	int64_t fLastRefresh = 0;         // ms
	int64_t fLastBroadcastPress = 0;  // us
	int64_t fLastRecordPress = 0;     // us
	int32_t fRecordingLED = 0;
	std::vector<std::unique_ptr<qoShotLayout>> fLayouts;
	// The module calls go to the test's caller or the session's.
	struct CallerSwitch : qoModuleCaller {
		bool CallModule(zRecord& call) override;
		qoModuleCaller* target = nullptr;
	};
	CallerSwitch fCallerSwitch;
	std::unique_ptr<qoModuleCaller> fOutputCaller;  // over fOutputs; null without output jobs
	qoServerRecording fRecording{fCallerSwitch};
	std::unique_ptr<qoPresenterSettings> fPresenter;  // the fixed address unless a test's
	zRecord fPresenterMenus;                           // of the last popup
	std::unique_ptr<qoPresenterCall> fLaunchCall;      // each stops with the window
	std::unique_ptr<qoPresenterCall> fMenusCall;
	std::unique_ptr<qoPresenterCall> fSourceCall;
};
