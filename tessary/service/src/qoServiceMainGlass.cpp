/*
 * Drives the service's main window: it turns commands, view clicks, observer messages and timer
 * ticks into broadcast, recording, login and shot actions. Commands go through dispatch_prefix
 * first and then through the exact names in HandleCommand. Changes of output state mostly just set
 * fRefresh, and Ticker_Tick later works out the lights and calls redraw_indicators. fData holds
 * the settings saved with the window, and DataToScreen and apply_audio_mute carry them between the
 * views, the document and the audio output.
 */
#include "qoServiceMainGlass.h"

#include <cstring>
#include <string>

#include "bAssetManager.h"
#include "bGuiHooks.h"
#include "bShotModel.h"
#include "eDialogOptions.h"
#include "eMenuRecord.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "eWindowBar.h"
#include "qoActions.h"
#include "qoAppInterface.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoLaunch.h"
#include "qoLoginDialogGlass.h"
#include "qoServiceAccount.h"
#include "qoServiceCalls.h"
#include "qoServicePresets.h"
#include "qoServiceVocabulary.h"
#include "qoShotLayout.h"
#include "qomShotGlass.h"
#include "roMediaBuffer.h"
#include "roAudioInterfaces.h"
#include "zObserverRouter.h"
#include "zQuonStrings.h"
#include "zTime.h"

namespace {

constexpr const char* kBroadcastView = "glimova_broadcast";
constexpr const char* kRecordView = "glimova_record";
constexpr const char* kRecordingLED = "qom_recording_led";
constexpr const char* kMicView = "glimova_mic";
constexpr const char* kTransitionView = "glimova_transition";
constexpr const char* kPipView = "glimova_add_pip";
constexpr const char* kAddMediaView = "glimova_add_media";
constexpr const char* kTransitionKey = "glimova_transition";
constexpr const char* kMuteKey = "glimova_audio_mute";
constexpr const char* kDataKeys[] = {"import_images_default_dir", "import_video_default_dir",
	"import_music_default_dir"};
constexpr const char* kChannelPrefix = "cmd_channel_popup_";
constexpr const char* kBroadcastToggle = "cmd_broadcast_toggle";
constexpr const char* kDisconnectCommand = "cmd_glimova_diconnect_timeout";
constexpr const char* kRecordCommand = "cmd_glimova_record";
constexpr int32_t kTransitionCount = 3;

// The replies of its table that need nothing: the session refresh's.
constexpr uint32_t kIgnoredReplies[] = {qoServiceMainGlass::kRefreshReply};

bool is_main_command(const char* command, const char* wanted)
{
	return std::strcmp(command, wanted) == 0;
}

bool has_prefix(const char* command, const char* prefix)
{
	return std::strncmp(command, prefix, std::strlen(prefix)) == 0;
}

zString main_text_of(const char* key)
{
	return bGuiHooks::Current().Lookup(key);
}


int64_t micro_now()
{
	return zTime::MicroNow();
}

}  // namespace

qoServiceMainGlass::qoServiceMainGlass(ePurse& purse, qoDocumentSession* session, qomShotGlass* shots,
	roMoldRegistry* molds, qoServiceAccount* account, const qoServiceSettings& service)
	: qoSessionGlass(purse, session), fShots(shots), fMolds(molds),
	  fAccount(xRef<qoServiceAccount>::Retain(account)), fService(service), fSettings(GetDocument()),
	  fActions(session != nullptr ? session->Actions() : nullptr), fClock(&micro_now)
{
	// The order matters: the picture-in-picture menu puts a layout's position here into its
	// commands, so 0 is picture in picture, 1 side by side and 2 angled.
	fLayouts.push_back(std::make_unique<qoLayoutPictureInPicture>(session));
	fLayouts.push_back(std::make_unique<qoLayoutSideBySide>(session));
	fLayouts.push_back(std::make_unique<qoLayoutAngled>(session));
	// Gives each key a value from the start, so GetWindowInformation has a complete set even if
	// SetWindowInformation was never called.
	for (const char* key : kDataKeys)
		fData.SetCString(key, "");
	fData.SetInt32(kTransitionKey, 0);
	fData.SetBool(kMuteKey, false);
	// Without actions there is no output caller, and the switch's target stays null until
	// SetModuleCaller supplies one.
	if (session != nullptr && session->Actions() != nullptr)
		fOutputCaller = std::make_unique<qoOutputModuleCaller>(*session->Actions(), fOutputs);
	fCallerSwitch.target = fOutputCaller.get();
}

qoServiceMainGlass::~qoServiceMainGlass() = default;

void qoServiceMainGlass::SetClock(Clock clock)
{
	// Null restores the real clock, so fClock can be called without a check.
	fClock = clock != nullptr ? clock : &micro_now;
}

void qoServiceMainGlass::GetWindowInformation(zRecord& info)
{
	info.Copy(fData, true, false);
}

void qoServiceMainGlass::SetWindowInformation(const zRecord& info)
{
	// Keys absent from the saved record fall back to an empty folder, transition 0 and sound on.
	for (const char* key : kDataKeys)
		fData.SetCString(key, info.AsCString(key, ""));
	fData.SetInt32(kTransitionKey, info.AsInt32(kTransitionKey, 0));
	fData.SetBool(kMuteKey, info.AsBool(kMuteKey, false));
	// Must come before apply_audio_mute, which trusts the microphone box over fData. In the other
	// order the box's old state would overwrite the mute value just loaded.
	DataToScreen();
	apply_audio_mute();
}

void qoServiceMainGlass::WindowShown(bool shown)
{
	if (!shown)
		return;
	// Every main window asks for the login as it opens, once the service's
	// presets are in (without them it could not broadcast anyway), until
	// the operator puts the login off for this run.
	qoAppInterface* app = fSession->AppInterface();
	if (load_service_presets() && (app == nullptr || !app->IsLoginPutOff()))
		show_login_dialog('opLg');
	// The restores run whether or not the presets loaded or a login was asked for. Only the steps
	// after the type check are limited to service documents.
	restore_live_microphone(fSession, fMolds);
	restore_live_input(fSession, fMolds);
	restructure_all_shots(fSession);
	if (GetDocument()->DocumentType() != qoDocument::kTypeService)
		return;
	if (GetDocument()->LayerShotCount('norm') == 0)
		add_live_shot();
	if (has_screencast_shot(fSession))
		launch_presenter();
}

void qoServiceMainGlass::InstallHandlers()
{
	zString name;
	GetDocument()->DisplayName(name);
	SetTitle(name);
	using Router = zObserverRouterFunctor<qoServiceMainGlass>;
	AddViewHandler(new Router(this, &qoServiceMainGlass::popup_clicked), "glimova_add_screencast", kRukClicks);
	AddViewHandler(new Router(this, &qoServiceMainGlass::picture_clicked), "glimova_modify_picture", kRukClicks);
	AddViewHandler(new Router(this, &qoServiceMainGlass::sound_clicked), "glimova_modify_sound", kRukClicks);
	AddViewHandler(new Router(this, &qoServiceMainGlass::live_input_clicked), "glimova_live_input", kRukClicks);
	AddViewHandler(new zObserverRouterFunctor<qoServiceMainGlass>(this, &qoServiceMainGlass::pip_clicked), kPipView,
		kRukClicks);
	LockRead();
	// The id is looked up once here and redraw_indicators finds the view by it, so that lookup
	// depends on this having run.
	fRecordingLED = ViewIDByName(kRecordingLED);
	UnlockRead();
}

bool qoServiceMainGlass::popup_clicked(uint32_t, zRecord*, zRecord*, zRecord*)
{
	show_screencast_popup();
	return true;
}

bool qoServiceMainGlass::picture_clicked(uint32_t, zRecord*, zRecord*, zRecord*)
{
	show_picture_popup();
	return true;
}

bool qoServiceMainGlass::sound_clicked(uint32_t, zRecord*, zRecord*, zRecord*)
{
	show_sound_popup();
	return true;
}

bool qoServiceMainGlass::live_input_clicked(uint32_t, zRecord*, zRecord*, zRecord*)
{
	show_live_input_popup();
	return true;
}

bool qoServiceMainGlass::pip_clicked(uint32_t, zRecord*, zRecord*, zRecord*)
{
	show_pip_popup();
	return true;
}

bool qoServiceMainGlass::dispatch_prefix(const char* command)
{
	// Channel commands carry their code after the prefix and cannot be matched by exact name.
	// Whatever else handle_source_command accepts never reaches the comparisons in HandleCommand.
	if (has_prefix(command, kChannelPrefix)) {
		set_channel_code(command);
		return true;
	}
	return handle_source_command(command);
}

bool qoServiceMainGlass::HandleCommand(const char* command)
{
	if (command == nullptr)
		return false;
	if (dispatch_prefix(command))
		return true;
	if (is_main_command(command, "cmd_launch_loxeran")) {
		// In other document types the command is reported as not handled, although its name is
		// known.
		if (GetDocument()->DocumentType() != qoDocument::kTypeServicePro)
			return false;
		launch_presenter();
	} else if (is_main_command(command, "cmd_show_screencast")) {
		show_screencast_popup();
	} else if (is_main_command(command, "cmd_glimova_add_screencast")) {
		apply_screencast_choice();
	} else if (is_main_command(command, "cmd_glimova_show_add_media")) {
		LockWrite();
		if (xRef<ePopup_XI> popup = ePopupOf(ViewFindByName(kAddMediaView)))
			popup->PopUp();
		UnlockWrite();
	} else if (is_main_command(command, "cmd_login_logout")) {
		login_or_logout();
	} else if (is_main_command(command, kShowLoginCommand)) {
		show_login_dialog('logS');
	} else if (is_main_command(command, "cmd_throw_channel_change_popup")) {
		show_channel_popup();
	} else if (is_main_command(command, "cmd_glimova_add_pip")) {
		apply_pip_choice();
	} else if (is_main_command(command, "cmd_glimova_show_pip_popup")) {
		show_pip_popup();
	} else if (is_main_command(command, "cmd_glimova_transition_smooth")) {
		set_transition(0);
	} else if (is_main_command(command, "cmd_glimova_transition_cross_dissolve")) {
		set_transition(1);
	} else if (is_main_command(command, "cmd_glimova_transition_cut")) {
		set_transition(2);
	} else if (is_main_command(command, "cmd_glimova_mute")) {
		// Takes the new state from the microphone box, not from the command.
		apply_audio_mute();
	} else if (is_main_command(command, "cmd_glimova_broadcast")) {
		press_broadcast();
	} else if (is_main_command(command, kRecordCommand)) {
		press_record();
	} else if (is_main_command(command, "cmd_glimova_help")) {
		open_url(zString((std::string(fService.webURL.String()) + "/support-center").c_str()));
	} else if (is_main_command(command, kDisconnectCommand)) {
		disconnect_timeout();
	} else {
		return false;
	}
	return true;
}

bool qoServiceMainGlass::handle_Default(uint32_t what, zRecord* message, zRecord*, zRecord*)
{
	if (message == nullptr)
		return false;
	if (what == qoActions::kNoteQueued || what == qoActions::kNoteRunning || what == qoActions::kNoteStopped) {
		// The message only asks for a redraw and is still returned as unhandled. The next tick
		// reads the real output state, so it does not matter which of the three notes came.
		fRefresh = true;
		return false;
	}
	if (what == kModuleNotice) {
		handle_module_notice(*message);
		return true;
	}
	if (what == kServerReply) {
		server_replied(*message);
		return true;
	}
	if (what == kLoginRemembered) {
		save_login(*message);
		return true;
	}
	if (file_panel_answered(what, *message) || presenter_answered(what, *message))
		return true;
	// Claimed as handled so that an expected reply with nothing to act on does not count as
	// unknown.
	for (uint32_t reply : kIgnoredReplies) {
		if (what == reply)
			return true;
	}
	return false;
}

bool qoServiceMainGlass::network_starting()
{
	return fActions != nullptr && fActions->IsOutputTypeStarting(qoActions::kJobBroadcast);
}

bool qoServiceMainGlass::network_active()
{
	return fActions != nullptr && fActions->IsOutputTypeBusy(qoActions::kJobBroadcast);
}

void qoServiceMainGlass::press_broadcast()
{
	const int64_t now = fClock();
	// A press at or within the debounce time of the last accepted one is dropped. Dropped presses
	// do not move the time, so fast clicking cannot extend the wait.
	if (now - fLastBroadcastPress <= kBroadcastDebounceMicros)
		return;
	fLastBroadcastPress = now;
	// A broadcast that is still starting can be neither stopped nor started again from here, and
	// Menu_RebuildItem dims the item in the same state.
	if (network_starting())
		return;
	if (network_active()) {
		// The server recording is told to stop first, while the broadcast is still up. The
		// broadcast itself ends only when Ticker_Tick has counted fToggleCountdown down and
		// triggers the toggle.
		stop_server_recording();
		fBroadcastLit = false;
		LockWrite();
		if (eView* button = ViewFindByName(kBroadcastView))
			button->SetCString(kRukIcon, "glimova_broadcast_text_off.png", kNotifyNever);
		UnlockWrite();
		fToggleCountdown = kStopTicks;
		return;
	}
	begin_broadcast();
}

void qoServiceMainGlass::begin_broadcast()
{
	// Clears what the last broadcast left, namely viewers, server address and metadata, before the
	// request goes out, so that nothing old is mixed with the new run.
	fRecording.BroadcastStarting();
	fRecording.ResetViewers();
	fAccount->SetServerURL("");
	reset_recording_metadata(fMetadata, zTime::SecondsSince1970());
	request_broadcast();
}

void qoServiceMainGlass::press_record()
{
	const int64_t now = fClock();
	if (now - fLastRecordPress <= kRecordDebounceMicros)
		return;
	fLastRecordPress = now;
	// While the recording is starting or stopping the press does nothing, though it still counts
	// for the debounce.
	if (RecordState() == kRecordIdle)
		start_server_recording();
	else if (RecordState() == kRecordRunning)
		stop_server_recording();
}

void qoServiceMainGlass::disconnect_timeout()
{
	// The toggle is sent only when there is a broadcast to end; with none running it would start
	// one.
	if (network_starting() || network_active())
		TriggerCommand(kBroadcastToggle);
	fRecording.DisconnectTimedOut();
	fRefresh = true;
	alert(kDisconnectAlert, "glimova_disconnected", "glimova_check_connection");
}

void qoServiceMainGlass::alert(uint32_t which, const char* title, const char* message)
{
	const zString first = main_text_of(title);
	const zString second = main_text_of(message);
	eDialogOptions options(which, first, second);
	WindowModalAlert(options);
}

void qoServiceMainGlass::Ticker_Tick(int64_t now)
{
	// Counts ticks, not time. From 3 the ticks give 2, 1 and 0, and the third sends the toggle. At
	// 0 the first test fails, so the command is sent once per countdown.
	if (fToggleCountdown > 0 && --fToggleCountdown == 0)
		TriggerCommand(kBroadcastToggle);
	if (fRecording.Tick(network_active()))
		TriggerCommand(kDisconnectCommand);
	// Here now is in milliseconds, unlike the microseconds of fClock. The time is noted even when
	// nobody is logged in, so after a login the first refresh may be up to a full interval away.
	if (now - fLastRefresh > kRefreshMillis) {
		fLastRefresh = now;
		if (fAccount->IsLoggedIn())
			broadcaster_refresh_session(fService, SashObserverID(), kRefreshReply, fAccount->GetBrandID(),
				fAccount->GetSessionID());
	}
	bool started = false;
	// A start of -1 means that no blinking is under way. Then a tick has nothing to draw unless
	// something set fRefresh, and the first tick that does draw also flips at once instead of
	// waiting for the blink time.
	if (fBlinkStart == -1) {
		if (!fRefresh)
			return;
		fBlinkStart = now;
		started = true;
	}
	fRefresh = false;
	// For a recording that begins starting at 1000 with its light off, this tick turns it on. It
	// stays on up to and including 1000 + kBlinkMillis, and the first tick after that turns it off
	// and begins the next interval.
	const bool flip = started || now - fBlinkStart > kBlinkMillis;
	if (flip)
		fBlinkStart = now;
	const bool starting = network_starting();
	const bool active = network_active();
	fBroadcastLit = (starting || fAwaitingServer) ? (flip ? !fBroadcastLit : fBroadcastLit) : active;
	// Blinks while starting; in every other state the light is steady and shows whether the
	// recording runs.
	fRecordLit = RecordState() == kRecordStarting ? (flip ? !fRecordLit : fRecordLit) : RecordState() == kRecordRunning;
	const bool fileStarting = fActions != nullptr && fActions->IsOutputTypeStarting(qoActions::kJobRecording);
	// With no start pending the lights are steady, so later ticks stop early again until the next
	// fRefresh. A recording to disk that is starting keeps the ticks drawing as well.
	if (!starting && !fileStarting && RecordState() != kRecordStarting)
		fBlinkStart = -1;
	redraw_indicators();
}

void qoServiceMainGlass::redraw_indicators()
{
	LockWrite();
	if (eView* button = ViewFindByName(kBroadcastView))
		button->SetCString(kRukIcon,
			fBroadcastLit ? "glimova_broadcast_text_on.png" : "glimova_broadcast_text_off.png", kNotifyNever);
	if (eView* button = ViewFindByName(kRecordView))
		button->SetCString(kRukIcon, fRecordLit ? "glimova_record_text_on.png" : "glimova_record_text_off.png",
			kNotifyNever);
	// The broadcast panel lights the same view while a recording to disk
	// runs, so it stays lit for either recording. Shown and hidden through
	// the view, so that its widget follows.
	const bool ledLit = fRecordLit || (fActions != nullptr && fActions->IsOutputTypeBusy(qoActions::kJobRecording));
	// The comparison avoids a new layout on ticks where the visibility does not change, which
	// matters because this runs on each tick while something is starting.
	if (eView* led = ViewByID(fRecordingLED); led != nullptr && led->IsVisible(false) != ledLit) {
		led->SetVisibility(ledLit);
		led->ForceReLayout(0, 0);
	}
	UnlockWrite();
	if (eWindowBar_XI* bar = WindowBarXI()) {
		bar->SetImageByCommand(kRecordCommand, fRecordLit ? "save_to_disk_on.png" : "save_to_disk_off.png");
		// WindowBarXI hands out a reference, which has to be given back here.
		bar->Release();
	}
	update_channel_status();
}

void qoServiceMainGlass::set_transition(int32_t value)
{
	// The value is an index into kTransitions in DataToScreen: 1, for instance, selects
	// CIDissolveTransition.
	fData.SetInt32(kTransitionKey, value);
	DataToScreen();
}

void qoServiceMainGlass::DataToScreen()
{
	int32_t transition = fData.AsInt32(kTransitionKey, 0);
	// A saved value outside 0 to 2, such as 3, is shown and applied as 0, which keeps the table
	// access below in range.
	if (transition < 0 || transition >= kTransitionCount)
		transition = 0;
	// Without a sash there are no views to fill, but the document still gets its transition.
	if (OwnerSash() != nullptr) {
		LockWrite();
		if (eView* popup = ViewFindByName(kTransitionView))
			popup->SetInt32(kRukSelected, transition, kNotifyNever);
		if (eView* box = ViewFindByName(kMicView))
			box->SetBool(kRukValue, fData.AsBool(kMuteKey, false), kNotifyNever);
		UnlockWrite();
	}
	static const char* const kTransitions[kTransitionCount] = {"-- SMOOTH --", "CIDissolveTransition", "-- CUT --"};
	GetDocument()->SetCurrentTransition(kTransitions[transition]);
	update_channel_status();
}

void qoServiceMainGlass::apply_audio_mute()
{
	bool muted = fData.AsBool(kMuteKey, false);
	if (OwnerSash() != nullptr) {
		LockRead();
		// The box wins when it exists; the stored value serves only when there is no window or no
		// such view. The result goes back into fData at the end even without an audio output, so
		// it is saved with the window.
		if (eView* box = ViewFindByName(kMicView))
			muted = box->AsBool(kRukValue, false);
		UnlockRead();
	}
	if (roMediaBuffer* output = fSession->AudioOutput()) {
		void* found = nullptr;
		if (output->QueryInterface("roXIVolume", &found) == 0 && found != nullptr) {
			xRef<roXIVolume> volume(static_cast<roXIVolume*>(found));
			volume->SetMute(muted);
		}
	}
	fData.SetBool(kMuteKey, muted);
}

bool qoServiceMainGlass::TooltipForView(eView& view, zString& text, zRect&, zPoint&)
{
	if (view.Name() == nullptr || std::strcmp(view.Name(), kMicView) != 0)
		return false;
	// The microphone box is on when the sound is muted, so a true value selects the muted text.
	text = main_text_of(view.AsBool(kRukValue, false) ? "glimova_tip_muted" : "glimova_tip_audible");
	return true;
}

void qoServiceMainGlass::Menu_RebuildItem(zRecord& menu, const char*, const char* command)
{
	if (command == nullptr)
		return;
	eMenuRecord item(menu);
	if (is_main_command(command, "cmd_glimova_broadcast")) {
		const bool starting = network_starting();
		item.SetTitle(main_text_of(starting ? "glimova_menu_broadcast_starting"
								  : network_active() ? "glimova_menu_broadcast_stop" : "glimova_menu_broadcast_start"));
		item.SetDimmed(starting);
	} else if (is_main_command(command, kRecordCommand)) {
		// A state outside these four gives no key and leaves the item's title as it is.
		const char* key = RecordState() == kRecordIdle        ? "glimova_menu_record_start"
						  : RecordState() == kRecordRunning  ? "glimova_menu_record_stop"
						  : RecordState() == kRecordStopping ? "glimova_menu_record_stopping"
						  : RecordState() == kRecordStarting ? "glimova_menu_record_starting"
															: nullptr;
		if (key != nullptr)
			item.SetTitle(main_text_of(key));
		item.SetDimmed(RecordState() == kRecordStopping || RecordState() == kRecordStarting);
	} else if (is_main_command(command, "cmd_login_logout")) {
		item.SetTitle(main_text_of(fAccount->IsLoggedIn() ? "glimova_menu_logout" : "glimova_menu_login"));
		item.SetDimmed(false);
	} else if (is_main_command(command, "cmd_glimova_settings") || is_main_command(command, "cmd_glimova_help")
			   || is_main_command(command, "cmd_launch_loxeran")) {
		item.SetDimmed(false);
	}
}

void qoServiceMainGlass::WindowModalCustom_Response(int32_t question, const zRecord& result)
{
	if (is_login_dialog(question)) {
		qoAppInterface* app = fSession->AppInterface();
		// Noted in the app interface, which WindowShown asks before it shows the login. A
		// cancelled dialog does not set the flag, so the login is asked for again when a window is
		// next shown.
		if (app != nullptr && result.AsBool(qoLoginDialogGlass::kResultLater, false))
			app->PutOffLogin();
		login_closed(uint32_t(question));
	}
	else if (uint32_t(question) == kMetaDataDialog)
		metadata_answered(result);
}

int32_t qoServiceMainGlass::selected_shot()
{
	// A selection function, if set, replaces the shot list entirely. The result 0 means that no
	// shot is selected or the list could not tell, and callers must check for it.
	if (fSelection)
		return fSelection();
	int32_t assetID = 0;
	return fShots != nullptr && fShots->SelectedShot(&assetID) == 0 ? assetID : 0;
}

void qoServiceMainGlass::VideoCaptureSources(zRecord& out)
{
	list_capture_sources(out, fSession, fMolds, "video");
}

zString qoServiceMainGlass::LiveInput()
{
	return zString(GetDocument()->LiveModel()->CameraUniqueId());
}

void qoServiceMainGlass::ReplaceLiveInput(const char* uniqueID)
{
	const int32_t newID = uniqueID != nullptr ? GetDocument()->AssetManager()->FindByUniqueId(uniqueID) : 0;
	// A null or unknown id gives 0, and the live input then stays as it is.
	if (newID != 0)
		replace_shot_source(fSession, live_camera_asset(fSession), newID);
}

void qoServiceMainGlass::RestoreLiveInput()
{
	restore_live_input(fSession, fMolds);
}

bool qoServiceMainGlass::AnyOutputsRunning()
{
	// Covers the broadcast and the recording to disk; the state of the recording on the server is
	// not asked.
	return fActions != nullptr
		&& (fActions->IsOutputTypeBusy(qoActions::kJobBroadcast) || fActions->IsOutputTypeBusy(qoActions::kJobRecording));
}
