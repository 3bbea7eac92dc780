/*
 * Starts and stops a document's broadcast and recording outputs from window commands, and keeps
 * the lights, bar buttons, menus and statistics in step with them. HandleCommand passes toggles to
 * qoOutputActions, whose notes come back through handle_Default and lead to a refresh or an alert.
 * An output that fails but can reconnect goes into fRestarts, and RefreshOutputs, which has to be
 * called repeatedly, tries it again until a started note or the operator's own toggle takes it
 * out. fWaiting marks restarts whose result is still pending. fLock guards both lists, and the
 * atomic fRestartCount mirrors the length of fRestarts for tests made without the lock.
 */
#include "qomBroadcastGlass.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bGuiHooks.h"
#include "bKeys.h"
#include "bOutputLists.h"
#include "bOutputManager.h"
#include "eDialogOptions.h"
#include "eMenuRecord.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "eWindowBar.h"
#include "moOutputAccessor.h"
#include "qoActions.h"
#include "qoDocument.h"
#include "qoOutputActions.h"
#include "xRef.h"
#include "zFormat.h"
#include "zTime.h"

namespace {

constexpr const char* kBroadcastToggle = "cmd_broadcast_toggle";
// The trailing underscore keeps this prefix from matching the plain toggle command, which acts on
// a whole job type.
constexpr const char* kBroadcastTogglePrefix = "cmd_broadcast_toggle_";
constexpr const char* kRecordToggle = "cmd_save_to_disk_toggle";
constexpr const char* kEncodedPreview = "cmd_encoded_preview";
// Spelt without the second underscore of kEncodedPreview, so the submenu's command and its items'
// commands cannot be taken for each other.
constexpr const char* kEncodedPreviewPrefix = "cmd_encodedpreview_";
constexpr const char* kBroadcastMenu = "menu_NetworkBroadcast";
constexpr const char* kRecordMenu = "menu_RecordToDisk";
constexpr const char* kFirstError = "first_error";
constexpr const char* kSecondError = "second_error";
constexpr int32_t kButtonEdit = eDialogOptions::kButtonThird;
constexpr int64_t kStatisticsSlackMicros = 1000;
constexpr int64_t kStatisticsLateMicros = 1100000;
// A kilobit is 1000 bits, or 125 bytes: a data rate of 250000 bytes a second is shown as 2000.
constexpr int32_t kBytesPerKilobit = 125;

constexpr int32_t kBroadcast = qoActions::kJobBroadcast;
constexpr int32_t kRecording = qoActions::kJobRecording;

// A null text matches nothing, and a text equal to the prefix counts as a match. The prefix itself
// must not be null.
bool starts_with(const char* text, const char* prefix)
{
	return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool is_text(const char* text, const char* other)
{
	return text != nullptr && std::strcmp(text, other) == 0;
}

zString lookup(const char* key)
{
	return bGuiHooks::Current().Lookup(key);
}

// "%.2f" without its first ".00": 30 reads "30", 29.97 "29.97"; none
// for a rate that was not measured.
zString frame_rate_text(float fps)
{
	zString text;
	if (fps <= 0.0f)
		return text;
	text.sprintf("%.2f", double(fps));
	std::string digits = text.String();
	// Two decimals hold at most one ".00": 29.997 prints as "30.00" and ends as "30", while 29.5
	// stays "29.50".
	if (const size_t at = digits.find(".00"); at != std::string::npos)
		digits.erase(at, 3);
	return zString(digits.c_str());
}

int64_t monotonic_micros()
{
	return zTime::MicroNow();
}

}  // namespace

// The awake object may be null, in which case nothing is held. The clock is the monotonic one
// until SetClock replaces it.
qomBroadcastGlass::qomBroadcastGlass(ePurse& purse, qoDocumentSession* session, qoOutputActions& actions, Host& host,
	std::unique_ptr<zKeepAwake> awake)
	: qoSessionGlass(purse, session), fActions(actions), fHost(host), fAwake(std::move(awake)),
	  fClock(monotonic_micros)
{
}

qomBroadcastGlass::~qomBroadcastGlass()
{
	// fHolding records an outstanding hold, so a window destroyed while outputs are active still
	// gives it back.
	if (fAwake != nullptr && fHolding)
		fAwake->Hold(false);
}

void qomBroadcastGlass::SetClock(Clock clock)
{
	// Null brings back the monotonic clock, so fClock can be called without a check.
	fClock = clock != nullptr ? clock : monotonic_micros;
}

void qomBroadcastGlass::InstallHandlers()
{
	// The light IDs are looked up once here; until then, or if a view is missing, set_light has to
	// meet an ID of 0 and does nothing. Registering as observer is what brings the output notes to
	// handle_Default.
	fBroadcastLight = ViewIDByName("qom_broadcasting_led");
	fRecordingLight = ViewIDByName("qom_recording_led");
	fActions.AddObserver(SashObserverID());
}

bool qomBroadcastGlass::HandleCommand(const char* command)
{
	if (is_text(command, "cmd_export")) {
		open_output_window(kPageNetwork);
	} else if (is_text(command, "cmd_advanced_export")) {
		open_output_window(kPageFile);
	} else if (is_text(command, "cmd_edit_encoder")) {
		zString preset;
		if (qoDocument* document = GetDocument()) {
			zRecord outputs;
			document->GetOutputSettings(preset, outputs);
		}
		// Without a document, or with an empty preset name, the host gets null instead of an empty
		// string.
		fHost.OpenEncoderDetails(preset.Length() > 0 ? preset.String() : nullptr);
	} else if (is_text(command, kBroadcastToggle)) {
		toggle_outputs(kBroadcast, kPageNetwork);
	} else if (starts_with(command, kBroadcastTogglePrefix)) {
		toggle_one_output(command);
	} else if (is_text(command, kRecordToggle)) {
		toggle_outputs(kRecording, kPageFile);
	} else {
		// False means the command is not one of this glass's; a command that was recognised gives
		// true even when its action failed.
		return false;
	}
	return true;
}

bool qomBroadcastGlass::handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues)
{
	if (message != nullptr) {
		switch (what) {
		case kNoteStreamError:
			handle_stream_error(*message);
			break;
		case qoActions::kNoteStarted:
			handle_started(*message);
			break;
		case qoActions::kNoteFailed:
			handle_failed(*message);
			break;
		case qoActions::kNoteQueued:
		case qoActions::kNoteStopped:
		case qoActions::kNoteRunning:
			refresh_both();
			break;
		default:
			break;
		}
	}
	// The base class sees every note, including those handled above.
	return qoSessionGlass::handle_Default(what, message, newValues, oldValues);
}

// Returns whether an error alert came up.
bool qomBroadcastGlass::toggle_outputs(int32_t jobType, int32_t page)
{
	// Kept for the error alert: its edit button opens the output window on the page of the last
	// toggled type.
	fEditPage = page;
	// With nothing to start, the operator is taken to the settings instead of being shown an
	// error.
	if (!document_has_outputs() || fActions.CountEnabledOutputs(jobType) <= 0) {
		open_output_window(page);
		return false;
	}
	zRecord error;
	// The direction follows the current state, so a caller that only wants to stop has to check
	// that the type is busy first, as stop_all_outputs does.
	const int32_t result = fActions.IsOutputTypeBusy(jobType)
		? fActions.StopOutputsOfType(jobType, &error)
		: fActions.StartOutputsOfType(jobType, &error, SashObserverID());
	// While fAlertsEnabled is off a failure is neither shown nor reported to the caller.
	const bool alert = fAlertsEnabled && result != 0;
	if (alert)
		show_error_alert(error);
	refresh_output_state(jobType);
	return alert;
}

void qomBroadcastGlass::toggle_one_output(const char* command)
{
	zRecord output;
	// The command is only resolved to its output here; Menu_RebuildItem makes the same call merely
	// to draw an item.
	if (!fActions.ToggleBroadcastCommand(output, command))
		return;
	moOutputAccessor accessor(output);
	const uint32_t uniqueID = accessor.OutputUniqueID();
	if (is_restarting(uniqueID)) {
		// A restart already asked for would bring the output back after
		// the operator gave it up: it is cancelled with the restart.
		if (fActions.IsOutputBusy(accessor))
			fActions.StopOutput(accessor, nullptr);
		remove_restart(uniqueID);
		refresh_both();
		return;
	}
	zRecord error;
	int32_t result = 0;
	if (fActions.IsOutputBusy(accessor)) {
		result = fActions.StopOutput(accessor, &error);
		refresh_both();
	} else {
		// No refresh follows a start here: the queued, started and running notes bring it through
		// handle_Default.
		result = fActions.StartOutput(accessor, &error, SashObserverID());
	}
	if (fAlertsEnabled && result != 0)
		show_error_alert(error);
}

bool qomBroadcastGlass::stop_all_outputs()
{
	bool alert = false;
	if (fActions.IsOutputTypeBusy(kBroadcast))
		alert = toggle_outputs(kBroadcast, kPageNetwork);
	// The toggle stands before the "||" so that it runs even when stopping the broadcasts has
	// already raised an alert; the other way round, recordings would keep running.
	if (fActions.IsOutputTypeBusy(kRecording))
		alert = toggle_outputs(kRecording, kPageFile) || alert;
	return alert;
}

void qomBroadcastGlass::handle_stream_error(const zRecord& message)
{
	// With both types idle there is nothing left to stop, so a late error is dropped without an
	// alert.
	if (!fActions.IsOutputTypeBusy(kBroadcast) && !fActions.IsOutputTypeBusy(kRecording))
		return;
	const int32_t error = message.AsInt32("error", -1);
	const auto network = uint32_t(message.AsInt32("network_unique_id", 0));
	const auto file = uint32_t(message.AsInt32("file_unique_id", 0));
	// One message may name a network output, a file output or both, and each is handled by itself.
	// An ID of 0 means none.
	if (network != 0)
		handle_output_failure(error, network);
	if (file != 0)
		handle_output_failure(error, file);
	if (network != 0 || file != 0)
		return;
	// An error tied to no output stops everything. Alerts are off meanwhile so that the operator
	// sees the stream's error alone, not further ones from the stopping.
	fAlertsEnabled = false;
	stop_all_outputs();
	fAlertsEnabled = true;
	zRecord texts;
	fActions.DescribeOutputError(error, texts);
	show_error_alert(texts);
}

void qomBroadcastGlass::handle_output_failure(int32_t error, uint32_t uniqueID)
{
	zRecord output;
	if (!fActions.GetOutputByID(output, uniqueID))
		return;
	// Asked of the running stream, so before the stop.
	const bool reconnects = fActions.OutputReconnectsOnError(uniqueID, error);
	moOutputAccessor accessor(output);
	fAlertsEnabled = false;
	fActions.StopOutput(accessor, nullptr);
	fAlertsEnabled = true;
	// A service document gets no automatic restart: its failure is shown even if the output could
	// reconnect.
	if (is_service_document() || !reconnects) {
		zRecord texts;
		fActions.DescribeOutputError(error, texts);
		show_error_alert(texts);
	} else {
		std::lock_guard<std::mutex> hold(fLock);
		// An output that fails again while already listed is not added twice, which keeps
		// fRestartCount equal to the list's length.
		if (std::find(fRestarts.begin(), fRestarts.end(), uniqueID) == fRestarts.end()) {
			fRestarts.push_back(uniqueID);
			fRestartCount.fetch_add(1);
		}
		// The failed attempt is over, so its waiting mark goes; left in place, RefreshOutputs
		// would skip this output on every pass.
		fWaiting.erase(std::remove(fWaiting.begin(), fWaiting.end(), uniqueID), fWaiting.end());
	}
	refresh_both();
}

void qomBroadcastGlass::handle_started(const zRecord& message)
{
	if (const auto uniqueID = message.AsUInt32(kKeyUniqueID, 0); uniqueID != 0)
		remove_restart(uniqueID);
	refresh_both();
}

// A restart that failed stays in the restart list for the next pass,
// unheard; any other failure is shown.
void qomBroadcastGlass::handle_failed(const zRecord& message)
{
	const uint32_t uniqueID = message.AsUInt32(kKeyUniqueID, 0);
	{
		std::lock_guard<std::mutex> hold(fLock);
		const auto found = std::find(fWaiting.begin(), fWaiting.end(), uniqueID);
		// ID 0 stands for no output and so never counts as a restart. The lock's block ends before
		// the alert is put up.
		if (uniqueID != 0 && found != fWaiting.end()) {
			fWaiting.erase(found);
			return;
		}
	}
	show_error_alert(message);
}

void qomBroadcastGlass::RefreshOutputs()
{
	if (fRestartCount.load() == 0)
		return;
	const int64_t now = fClock();
	// The first pass runs at once; later ones keep at least kRestartMicros between them, counted
	// from the last pass and not from the failure.
	if (fRestartPassed && now - fRestartMicros < kRestartMicros)
		return;
	fRestartPassed = true;
	fRestartMicros = now;
	// Works on a copy, because fLock is released around the start and notes may change fRestarts
	// meanwhile.
	for (const uint32_t uniqueID : restart_list()) {
		zRecord output;
		{
			std::lock_guard<std::mutex> hold(fLock);
			if (std::find(fWaiting.begin(), fWaiting.end(), uniqueID) != fWaiting.end())
				continue;
		}
		if (!fActions.GetOutputByID(output, uniqueID))
			continue;
		{
			std::lock_guard<std::mutex> hold(fLock);
			// Marked before the start, so that a failure note arriving before StartOutput returns
			// is already recognised by handle_failed as a restart's and stays unheard.
			fWaiting.push_back(uniqueID);
		}
		// A start refused at once leaves no result to wait for: the next
		// pass tries again.
		if (fActions.StartOutput(moOutputAccessor(output), nullptr, SashObserverID()) != 0) {
			std::lock_guard<std::mutex> hold(fLock);
			fWaiting.erase(std::remove(fWaiting.begin(), fWaiting.end(), uniqueID), fWaiting.end());
		}
	}
}

void qomBroadcastGlass::Ticker_Tick(int64_t milliseconds)
{
	if (fBlinkMillis == -1 && !fBlinkReset)
		return;
	// refresh_output_state has no ticker time at hand, so it only sets a flag, and the next tick
	// becomes the start of the blink period. The state just shown thus stands for a full
	// kBlinkMillis.
	if (fBlinkReset) {
		fBlinkReset = false;
		fBlinkMillis = milliseconds;
	}
	if (milliseconds - fBlinkMillis < kBlinkMillis)
		return;
	fBlinkMillis = milliseconds;
	// The light alternates while a broadcast is starting and otherwise settles on whether one is
	// busy.
	fBlinkOn = fActions.IsOutputTypeStarting(kBroadcast) ? !fBlinkOn : fActions.IsOutputTypeBusy(kBroadcast);
	set_light(fBroadcastLight, fBlinkOn);
}

// The window bar names the toggles by the window's kind: only a service
// document opens in the service window, whose buttons are the service's
// own; every other document, a service "pro" one too, has the studio's bar.
void qomBroadcastGlass::show_output_state(int32_t jobType, bool on)
{
	qoDocument* document = GetDocument();
	const bool service = document != nullptr && document->DocumentType() == qoDocument::kTypeService;
	const char* command = nullptr;
	const char* image = nullptr;
	if (jobType == kBroadcast) {
		command = service ? "cmd_glimova_broadcast" : kBroadcastToggle;
		image = on ? "broadcast_on.png" : "broadcast_off.png";
		// The ticker inverts this value, so it has to match the light as last shown.
		fBlinkOn = on;
	} else {
		command = service ? "cmd_glimova_record" : kRecordToggle;
		image = on ? "save_to_disk_on.png" : "save_to_disk_off.png";
	}
	if (xRef<eWindowBar_XI> bar(WindowBarXI()); bar)
		bar->SetImageByCommand(command, image);
	set_light(jobType == kBroadcast ? fBroadcastLight : fRecordingLight, on);
}

void qomBroadcastGlass::refresh_output_state(int32_t jobType)
{
	fBlinkReset = true;
	const bool restarting = fRestartCount.load() != 0;
	// A pending restart keeps the broadcast shown as on between attempts, when nothing may
	// actually be busy.
	const bool on = jobType == kBroadcast && restarting ? true : fActions.IsOutputTypeBusy(jobType);
	show_output_state(jobType, on);
	// Covers both job types whichever one is refreshed, so ending a recording does not release the
	// hold while a broadcast still runs or a restart is pending.
	const bool active = restarting || fActions.IsOutputTypeBusy(kBroadcast) || fActions.IsOutputTypeBusy(kRecording);
	fHost.SetLiveWindowResizing(!active);
	// Hold is called only when the state changes, so each hold is matched by one release, here or
	// in the destructor.
	if (fAwake != nullptr && active != fHolding) {
		fHolding = active;
		fAwake->Hold(active);
	}
}

void qomBroadcastGlass::refresh_both()
{
	refresh_output_state(kBroadcast);
	refresh_output_state(kRecording);
}

void qomBroadcastGlass::show_error_alert(const zRecord& error)
{
	eDialogOptions options(kAlertOutputError, error.AsCString(kFirstError, ""), error.AsCString(kSecondError, ""));
	// Slot 2 is the third button, which the response handler knows as kButtonEdit. OK is also the
	// cancel button, so dismissing the alert counts as OK.
	options.buttons[0] = "dialog_ok";
	options.buttons[2] = "edit";
	options.defaultButton = eDialogOptions::kButtonFirst;
	options.cancelButton = eDialogOptions::kButtonFirst;
	WindowModalAlert(options);
}

void qomBroadcastGlass::WindowModalAlert_Response(int32_t question, int32_t button, bool)
{
	// Closing may take two alerts. Agreeing to stop closes at once if the outputs stop without an
	// alert; otherwise fClosePending carries the close over to the answer of the error alert.
	if (uint32_t(question) == kAlertClose) {
		if (button != eDialogOptions::kButtonFirst) {
			State_CloseResponse(false);
		} else if (stop_all_outputs()) {
			fClosePending = true;  // the close waits for the error alert's answer
		} else {
			State_CloseResponse(true);
		}
		return;
	}
	if (uint32_t(question) != kAlertOutputError)
		return;
	if (button == kButtonEdit) {
		open_output_window(fEditPage);
		// Choosing to edit keeps the window open, so a pending close is refused; OK lets it go on.
		if (fClosePending)
			State_CloseResponse(false);
	} else if (fClosePending) {
		State_CloseResponse(true);
	}
	fClosePending = false;
}

int32_t qomBroadcastGlass::State_CloseRequest()
{
	if (!fActions.IsOutputTypeBusy(kBroadcast) && !fActions.IsOutputTypeBusy(kRecording))
		return State_CloseResponse(true);
	eDialogOptions options(kAlertClose, lookup("app_ask_close_broadcast").String(), "");
	options.buttons[0] = "dialog_stop_broadcast";
	options.buttons[1] = "dialog_cancel";
	options.defaultButton = eDialogOptions::kButtonFirst;
	options.cancelButton = eDialogOptions::kButtonSecond;
	WindowModalAlert(options);
	// The close is not decided yet: WindowModalAlert_Response gives the answer through
	// State_CloseResponse.
	return 0;
}

void qomBroadcastGlass::UpdateStatistics()
{
	const int64_t now = fClock();
	// The slack lets a call that comes up to 1000 microseconds early count as on time, instead of
	// losing the update until the following call.
	if (now - fStatisticsMicros < kStatisticsMicros - kStatisticsSlackMicros)
		return;
	bOutputStatistics statistics;
	// fStatisticsMicros stays as it was on failure, so the next call tries again without waiting.
	if (fActions.GetOutputStatistics(&statistics) != 0)
		return;
	set_statistic("qom_timeclock", zFormatChecked(lookup("output_time"), {statistics.elapsedText}));
	set_statistic("qom_cpu", zFormatChecked(lookup("output_cpu"), {double(statistics.cpuPercent)}));
	// A span of exactly 1100000 microseconds still shows the rates; one microsecond more shows
	// only the time and the processor load.
	if (now - fStatisticsMicros > kStatisticsLateMicros) {
		// Late: the rates of a longer span would read too high.
		fStatisticsMicros = now;
		return;
	}
	const zString fps = frame_rate_text(statistics.framesPerSecond);
	set_statistic("qom_fps", fps.Length() > 0 ? zFormatChecked(lookup("output_fps"), {fps}) : zString());
	set_statistic("qom_datarate",
		zFormatChecked(lookup("output_datarate"), {int32_t(statistics.dataRate / kBytesPerKilobit)}));
	// Advances by the nominal period and not to now, so small delays do not add up.
	fStatisticsMicros += kStatisticsMicros;
}

void qomBroadcastGlass::Menu_RebuildItem(zRecord& menu, const char* name, const char* command)
{
	eMenuRecord item(menu);
	if (is_text(name, kBroadcastMenu))
		rebuild_output_menu(menu, "menu_ToggleBroadcast", kBroadcastToggle, kBroadcast);
	else if (is_text(name, kRecordMenu))
		rebuild_output_menu(menu, "menu_ToggleRecord", kRecordToggle, kRecording);
	if (command == nullptr)
		return;
	if (starts_with(command, kBroadcastTogglePrefix)) {
		zRecord output;
		if (!fActions.ToggleBroadcastCommand(output, command))
			return;
		const moOutputAccessor accessor(output);
		const bool restarting = is_restarting(accessor.OutputUniqueID());
		const bool starting = fActions.IsOutputStarting(accessor);
		// A running output is checked; one that is starting for the first time is unchecked and
		// dimmed. A restarting one is checked and stays enabled, because choosing it is how the
		// operator cancels the restart.
		item.SetChecked((fActions.IsOutputBusy(accessor) && !starting) || restarting);
		item.SetDimmed(starting && !restarting);
	} else if (is_text(command, kBroadcastToggle) || is_text(command, kRecordToggle)) {
		const int32_t jobType = is_text(command, kBroadcastToggle) ? kBroadcast : kRecording;
		// Asks the same question as toggle_outputs, so the title names what choosing the item will
		// do.
		item.SetTitle(lookup(fActions.IsOutputTypeBusy(jobType) ? "output_stop_all" : "output_start_all").String());
		item.SetDimmed(false);
	} else if (is_text(command, "cmd_stop_export")) {
		item.SetDimmed(true);
	} else if (is_text(command, kEncodedPreview)) {
		zRecord outputs;
		if (qoDocument* document = GetDocument())
			document->GetAdvancedOutput(outputs);
		build_encoded_preview_menu(outputs, menu);
		item.SetDimmed(false);
	} else if (starts_with(command, kEncodedPreviewPrefix)) {
		item.SetDimmed(false);
	}
}

void qomBroadcastGlass::rebuild_output_menu(zRecord& menu, const char* firstTitle, const char* firstCommand,
	int32_t jobType)
{
	eMenuRecord record(menu);
	// Added only to an empty menu, so repeated rebuilds do not pile up copies of the first item.
	if (menu.ChildCount() == 0)
		record.Item_Add(lookup(firstTitle).String(), false, firstCommand, nullptr, zRecord::kAppend);
	menu.RemoveID(kRukCommand);
	fActions.BuildOutputMenu(menu, jobType, jobType == kBroadcast ? restart_list() : std::vector<uint32_t>());
	record.SetDimmed(false);
}

void qomBroadcastGlass::open_output_window(int32_t page)
{
	fHost.OpenOutputWindow(Session(), page, document_has_outputs());
}

bool qomBroadcastGlass::document_has_outputs()
{
	qoDocument* document = GetDocument();
	return document != nullptr && (document->HasOutputPreset() || document->HasAdvancedOutput());
}

bool qomBroadcastGlass::is_service_document()
{
	qoDocument* document = GetDocument();
	return document != nullptr && document->IsServiceDocument();
}

// Takes fLock itself, as restart_list and remove_restart do. The mutex is not recursive, so none
// of them may be called with it held.
bool qomBroadcastGlass::is_restarting(uint32_t uniqueID)
{
	std::lock_guard<std::mutex> hold(fLock);
	return std::find(fRestarts.begin(), fRestarts.end(), uniqueID) != fRestarts.end();
}

std::vector<uint32_t> qomBroadcastGlass::restart_list()
{
	std::lock_guard<std::mutex> hold(fLock);
	return fRestarts;
}

void qomBroadcastGlass::remove_restart(uint32_t uniqueID)
{
	std::lock_guard<std::mutex> hold(fLock);
	if (const auto found = std::find(fRestarts.begin(), fRestarts.end(), uniqueID); found != fRestarts.end()) {
		fRestarts.erase(found);
		// Counted down only when an entry was really removed, since handle_started calls this for
		// ordinary starts too.
		fRestartCount.fetch_sub(1);
	}
	fWaiting.erase(std::remove(fWaiting.begin(), fWaiting.end(), uniqueID), fWaiting.end());
}

void qomBroadcastGlass::set_light(int32_t viewID, bool on)
{
	// Without an owning window there are no views to reach, so the change is dropped.
	if (viewID == 0 || OwnerSash() == nullptr)
		return;
	LockWrite();
	if (eView* light = ViewByID(viewID)) {
		light->SetVisibility(on);
		light->ForceReLayout(0, 0);
	}
	UnlockWrite();
}

void qomBroadcastGlass::set_statistic(const char* viewName, const zString& text)
{
	if (OwnerSash() == nullptr)
		return;
	LockWrite();
	DataToScreen_Title(ViewIDByName(viewName), text.String());
	UnlockWrite();
}
