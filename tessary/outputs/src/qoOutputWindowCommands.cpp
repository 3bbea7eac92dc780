// The output window's commands: the list, OK and its checks, the save
// panels and their answers, and the addresses it opens.
#include <cstring>
#include <vector>

#include "bAppInterface.h"
#include "bOutputLists.h"
#include "cFirewall.h"
#include "eDialogOptions.h"
#include "eFilePanel.h"
#include "eView.h"
#include "moOutputAccessor.h"
#include "qoActions.h"
#include "qoDocument.h"
#include "qoEncoderDetailsGlass.h"
#include "qoLaunch.h"
#include "qoOutputPlayer.h"
#include "qoOutputWindowGlass.h"
#include "qoOutputWindowText.h"
#include "zErrors.h"

namespace {

constexpr const char* kOpenURLCommand = "cmd_open_url;";

}  // namespace

// Compares the command with each known name in turn and returns false for an unknown one. True
// means the command was recognised, even if it had nothing to act on.
bool qoOutputWindowGlass::HandleCommand(const char* command)
{
	zString preset;
	zRecord output;
	// With no row selected, output stays an empty record, and the player command below does
	// nothing.
	const bool selected = fSelection->GetOutput(preset, output);
	const int32_t transport = moOutputAccessor(output).StreamingTransport();
	if (same(command, "cmd_okay")) {
		okay();
	} else if (same(command, "cmd_cancel") || same(command, "cmd_close")) {
		TriggerCloseWindow();
	} else if (same(command, "cmd_edit_no_flash_ppc")) {
		alert(0, "flash_not_on_ppc", "flash_not_on_ppc2", false);
	} else if (same(command, "cmd_output_add")) {
		add_output();
		// New outputs are added at the end, so the last row is the one just made.
		SelectRow(fOutputs.ChildCount() - 1);
	} else if (same(command, kShowBroadcastCommand) || same(command, kShowRecordingCommand)) {
		// This look-up can add a default output when the list has none of that kind.
		const int32_t row =
			row_for_job(same(command, kShowBroadcastCommand) ? qoActions::kJobBroadcast : qoActions::kJobRecording);
		if (row >= 0)
			SelectRow(row);
	} else if (same(command, "cmd_output_remove")) {
		remove_output();
	} else if (same(command, "cmd_open_in_qt_player")) {
		if (selected && moOutputAccessor(output).OutputType() == kMoOutputNetworkStream)
			OpenOutputInPlayer(moOutputAccessor(output));
	} else if (same(command, "cmd_show_no_preset_dialogue")) {
		alert(kAskPresetMissing, fMissingPresetText, "encoder_preset_default_selected", false);
		// DataToScreen compares against this text to avoid asking twice; clearing it lets a later
		// miss be reported again.
		fMissingPresetText = "";
	} else if (same(command, kEditEncoderCommand)) {
		edit_encoder();
	} else if (same(command, "cmd_save_reference_movie")) {
		save_panel(kSaveReferenceMovie, "QuickTime Movie", "mov", "reference.mov");
	} else if (same(command, "cmd_save_sdp")) {
		save_panel(kSaveSDP, "SDP File", "sdp",
			transport == kMoTransportUnicast     ? "unicast.sdp"
				: transport == kMoTransportMulticast ? "multicast.sdp"
													 : "broadcast.sdp");
	} else if (same(command, "cmd_save_rtsp_movie")) {
		save_panel(kSaveRTSPMovie, "QuickTime Movie", "mov", "stream.mov");
	} else if (same(command, "cmd_output_dss_link")) {
		eView* link = ViewFindByName("output_dss_link");
		LockRead();
		// Copied while the read lock is held, because the address is used after the lock is
		// released.
		const zString url(link != nullptr ? link->AsCString('url.', "") : "");
		UnlockRead();
		open_web_url(url);
	} else if (same(command, "cmd_glimova_fetch_configuration")) {
		ask_password(kAskServicePassword, "enter_glimova_password");
	} else if (same(command, "cmd_justin_tv_fetch_configuration")) {
		ask_password(kAskSitePassword, "enter_password");
	} else if (command != nullptr && std::strncmp(command, kOpenURLCommand, std::strlen(kOpenURLCommand)) == 0) {
		open_web_url(command + std::strlen(kOpenURLCommand));  // a script may send any text
	} else {
		return false;
	}
	return true;
}

void qoOutputWindowGlass::edit_encoder()
{
	const zString preset = popup_preset();
	// Stands when the window has no document to ask.
	float aspect = 1.5f;
	if (qoDocument* document = GetDocument())
		aspect = document->AspectRatio();
	fOwner.OpenWindowForGlass("encoder_detail_window", "encoder_details_gui",
		new qoEncoderDetailsGlass(fOwner, preset, qoEncoderDetailsGlass::kModeApplication, aspect, nullptr), 0);
}

void qoOutputWindowGlass::remove_output()
{
	// Read before the removal, since the same index names the next output afterwards.
	const int32_t row = fListSource->SelectedRow();
	zRecord* record = fListSource->SelectedRecord();
	if (record == nullptr)
		return;
	// The removed record is handed back to the caller, which has to free it.
	delete fOutputs.RemoveChildPtr(record);
	// The next output moves up into the row. Removing row 2 of 3 leaves two, so row 1 is selected;
	// removing the only output gives -1, which selects nothing.
	SelectRow(row < fOutputs.ChildCount() ? row : fOutputs.ChildCount() - 1);
}

// Looks for a blocked server port, then for two outputs with the same address. Either finding
// shows an alert and returns; WindowModalAlert_Response carries on to save_and_close if the first
// button is chosen.
void qoOutputWindowGlass::okay()
{
	for (const zRecord* each : fOutputs.Children()) {
		const moOutputAccessor output(*each);
		if (output.OutputEnabled() && output.OutputType() == kMoOutputNetworkStream
			&& output.StreamingTransport() == kMoTransportBuiltInServer) {
			if (cFirewall::IsTCPPortFirewalled(kServerPort)) {
				alert(kAskFirewall, "iss_firewalled_1", localised_format("iss_firewalled_2", {kServerPort}), true);
				return;
			}
			// One such output is enough, as the port tested is the same for all of them.
			break;
		}
	}
	// Holds the addresses met so far. Outputs that are disabled, use another transport or yield no
	// address are left out of the comparison.
	std::vector<zString> urls;
	for (const zRecord* each : fOutputs.Children()) {
		const moOutputAccessor output(*each);
		zString url;
		if (!output.OutputEnabled() || !output.IsRTSPAnnounceTransport() || create_url_string(output, url) < 0)
			continue;
		for (const zString& seen : urls) {
			if (same(seen, url)) {
				alert(kAskNotUnique, "requires_unique_1", localised_format("requires_unique_2", {url.String()}), true);
				return;
			}
		}
		urls.push_back(url);
	}
	save_and_close();
}

void qoOutputWindowGlass::save_and_close()
{
	// The annotation texts are not tracked while typed, so they are fetched here, before the
	// document receives them.
	annotations_from_screen();
	if (qoDocument* document = GetDocument()) {
		document->ClearOutputPreset();  // the window converted a copy of it
		document->SetAdvancedOutput(fOutputs);
		document->SetOutputAnnotations(fAnnotations);
		document->SetDirty(true);
	}
	TriggerCloseWindow();
}

// The question number comes back with the answer. Callers pass 0 when nothing depends on the
// reply.
void qoOutputWindowGlass::alert(uint32_t question, const char* title, const char* text, bool cancel)
{
	eDialogOptions options(question, title, text);
	if (cancel)
		options.buttons[1] = "dialog_cancel";
	WindowModalAlert(options);
}

void qoOutputWindowGlass::ask_password(uint32_t question, const char* prompt)
{
	eDialogOptions options(question, prompt, nullptr);
	options.buttons[1] = "dialog_cancel";
	options.password = true;
	WindowModalRequest(options);
}

// The what code travels in the request and comes back as the message code in handle_Default, which
// passes the answer to saved().
void qoOutputWindowGlass::save_panel(uint32_t what, const char* filter, const char* extension, const char* name)
{
	eFilePanel* panel = FilePanel();
	if (panel == nullptr)
		return;
	// Filters from an earlier request would otherwise remain beside the new one.
	panel->EmptyFilters();
	panel->AddFilter(filter, extension);
	zRecord request;
	eFilePanelRecord::SetWhat(request, what);
	panel->SaveFile(request, name, nullptr, nullptr);
}

void qoOutputWindowGlass::saved(uint32_t what, const zRecord& answer)
{
	// Any other answer from the panel, such as a cancel, ends here without an alert.
	if (eFilePanelRecord::GetType(answer) != eFilePanelRecord::kSave)
		return;
	const zString path = eFilePanelRecord::GetFile(answer, 0, "");
	zString preset;
	zRecord output;
	// The selection is read again now, because the panel's request did not carry the output.
	const bool selected = fSelection->GetOutput(preset, output);
	// Starts as a failure, so that an answer that needs a selected output and finds none still
	// raises the alert.
	int32_t result = zerr_failed;
	if (what == kSaveReferenceMovie)
		result = write_reference_movie(path, fOutputs);
	else if (what == kSaveRTSPMovie && selected)
		result = SaveRTSPReferenceMovie(output, path);
	else if (what == kSaveSDP && selected)
		result = SaveSDPFile(output, path);
	if (result < 0)
		alert(kAskSaveFailed, "output_save_failed", localised_format("output_save_failed_2", {path.String(), result}), false);
}

