/*
 * Joins the service window to its outputs, its presets and the recording on the server. The start
 * and stop requests, the module's notices and the metadata answer each go to fRecording, which
 * returns a qoRecordEffect, and apply_effect turns that into alerts, redraws or the metadata
 * dialog. That dialog's answer leads to a further effect, so the cycle can go round again.
 * Starting the broadcast is separate: the outputs are built, stored in the document and then
 * started by a command.
 */
#include <memory>

#include "bExportPresets.h"
#include "bGuiHooks.h"
#include "eDialogOptions.h"
#include "eResources.h"
#include "qoActions.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoMetaDataGlass.h"
#include "qoResourceHelpers.h"
#include "qoServiceAccount.h"
#include "qoServiceMainGlass.h"
#include "qoServicePresets.h"
#include "qoServiceVocabulary.h"
#include "zErrors.h"
#include "zTime.h"

// The broadcast's outputs and the service's presets, and the server
// recording as the module's notices, the buttons and the metadata dialog
// drive it.

namespace {

constexpr const char* kMetadataDescription = "glimova_recording_meta_data_dialog.xml";
constexpr const char* kMetadataWindow = "glimova_recording_meta_data_dialog";
constexpr const char* kMetadataGUI = "glimova_recording_meta_data_dialog_gui";
constexpr uint32_t kPresetsAlert = 'prsA';
constexpr uint32_t kRecordingAlert = 'recA';

zString text_of(const char* key)
{
	return bGuiHooks::Current().Lookup(key);
}

}  // namespace

// Without a target the call simply fails, which happens when the session has no actions and no
// other caller was set.
bool qoServiceMainGlass::CallerSwitch::CallModule(zRecord& call)
{
	return target != nullptr && target->CallModule(call);
}

void qoServiceMainGlass::SetModuleCaller(qoModuleCaller* caller)
{
	// Null goes back to the window's own output caller. The switch only points at its target, so a
	// caller passed in must outlive its use here.
	fCallerSwitch.target = caller != nullptr ? caller : fOutputCaller.get();
}

bool qoServiceMainGlass::load_service_presets()
{
	const qoServicePresetFile file = service_preset_file(GetDocument()->DocumentType());
	eResources* resources = Resources();
	zString path;
	// The leading :: is needed, because the member function of the same name hides the free one. A
	// missing resource manager or file counts as zerr_not_found and ends in the same alert as a
	// failed load.
	const int32_t result = resources == nullptr || resources->GetResourcePath(file.name, &path, false) != 0
		? zerr_not_found
		: ::load_service_presets(path, file.digest, bExportPresets::Default());
	if (result == 0)
		return true;
	const zString title = text_of(kServicePresetsAlertTitle);
	const zString message = text_of(kServicePresetsAlertMessage);
	eDialogOptions options(kPresetsAlert, title, message);
	WindowModalAlert(options);
	return false;
}

// The outputs the document keeps hold nothing of this run: its session
// id, "rpin" and notices' observer go to the output job, which puts them
// into the network output when it starts it.
void qoServiceMainGlass::start_broadcast_outputs()
{
	zRecord settings;
	fSettings.Load(kServiceSettings, settings);
	// Filled by build_broadcast_outputs next to fOutputs and kept apart from it, as only fOutputs
	// is stored in the document. If the build fails, neither the document nor the actions are
	// touched.
	zRecord run;
	if (build_broadcast_outputs(settings, *fAccount.Get(), SashObserverID(), fOutputs, run) != 0)
		return;
	GetDocument()->SetAdvancedOutput(fOutputs);
	GetDocument()->GetAdvancedOutput(fOutputs);  // with the unique ids the module calls name
	// The run values must be in place before the toggle command below, which starts the job that
	// uses them.
	if (qoActions* actions = fSession->Actions())
		actions->SetServiceRunValues(run);
	TriggerCommand("cmd_broadcast_toggle");
}

void qoServiceMainGlass::start_server_recording()
{
	apply_effect(fRecording.StartRecording(network_active(), network_starting()));
}

void qoServiceMainGlass::stop_server_recording()
{
	apply_effect(fRecording.StopRecording());
}

void qoServiceMainGlass::handle_module_notice(const zRecord& notice)
{
	apply_effect(fRecording.HandleNotice(notice));
}

void qoServiceMainGlass::apply_effect(const qoRecordEffect& effect)
{
	// Only marks the window; the next Ticker_Tick recomputes the lights and redraws them. The
	// channel status below is updated at once instead.
	if (effect.refresh)
		fRefresh = true;
	if (effect.statusChanged)
		update_channel_status();
	// The effect carries text keys, not finished texts, and an empty title key means there is no
	// alert.
	if (effect.alertTitle.Length() > 0) {
		const zString title = text_of(effect.alertTitle);
		const zString message = text_of(effect.alertMessage);
		eDialogOptions options(kRecordingAlert, title, message);
		WindowModalAlert(options);
	}
	if (effect.showMetadataDialog)
		show_metadata_dialog();
}

void qoServiceMainGlass::show_metadata_dialog()
{
	eResources* resources = Resources();
	// Loaded to find out whether the dialog can be shown at all: the request below names the
	// window and does not take this record, which is freed on return.
	std::unique_ptr<zRecord> description(resources != nullptr ? load_resource_xml(*resources, kMetadataDescription)
															   : nullptr);
	if (!description)
		return;
	WindowModalCustom_Request(kMetaDataDialog, kMetadataWindow, kMetadataGUI,
		new qoMetaDataGlass(*Purse(), SashObserverID(), fAccount.Get(), fMetadata), nullptr);
}

void qoServiceMainGlass::metadata_answered(const zRecord& result)
{
	apply_effect(fRecording.MetadataAnswer(result, fMetadata));
}
