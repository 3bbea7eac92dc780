// How the preferences reach the running objects, and the capture devices
// of the open documents.
#include <cstdlib>
#include <string>
#include <vector>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bPrefs.h"
#include "bShotAccessors.h"
#include "eDialog.h"
#include "eDialogOptions.h"
#include "eKeyBoard.h"
#include "ePatois.h"
#include "eWindowManager.h"
#include "qoApp.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoEditorModel.h"
#include "qoShotFactory.h"
#include "roMoldRegistry.h"
#include "roObjectAccessor.h"
#include "wiSorn.h"
#include "zFormat.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

// The three codes are compared with the "error" value in the asset manager's reports. CheckDevices
// looks for this one, ReportCaptureErrors for the other two.
constexpr int32_t kErrorBusProblem = -2001;
constexpr int32_t kErrorBusFull = -2002;
constexpr int32_t kErrorTooManyHDV = -2005;
constexpr int32_t kCheckerboardPlacement = 6;  // the picture's video and audio, as a source

// A null topic leaves the help button out, and the page is then not used.
void show_alert(qoApp& app, const char* header, const char* body, const char* helpTopic, const char* helpPage)
{
	eDialogOptions options(0, header, body);
	if (helpTopic != nullptr)
		options.HelpButton_Set(helpTopic, helpPage);
	eDialog::AppModalAlert(app.Purse(), options, app.ObserverID());
}

// The asset's shot and every shot showing it take its sources again.
void reload_shots(qoDocumentSession& session, int32_t assetID)
{
	// A document without a live model has no shots to reload.
	if (bShotModel* model = session.Document()->LiveModel())
		qoShotFactory::ReloadShotsOfAsset(model, assetID);
}

}  // namespace

// Turns the stored four-character code into the number the renderers are given. Two codes share 1,
// and an unknown code gives 0. With its default 'redu', ApplyDeviceSettings sends 1.
int32_t capture_quality_of(int32_t code)
{
	switch (code) {
	case 'nati':
		return 2;
	case 'redu':
	case 'uder':
		return 1;
	default:
		return 0;
	}
}

int32_t deinterlace_of(int32_t code)
{
	switch (code) {
	case 'blnd':
		return 1;
	case 'fhdw':
		return 2;
	default:
		return 0;
	}
}

// An unknown code falls back to the middle value here, not to 0 as in the two functions above.
// 'auto' has no case of its own and so gives 1.
int32_t presenter_quality_of(int32_t code)
{
	switch (code) {
	case 'high':
		return 2;
	case 'low.':
		return 0;
	default:
		return 1;
	}
}

// Either pointer may be null when the caller wants only the other value.
void qoApp::GetPresenterQuality(int32_t* quality, int32_t* fps)
{
	bPrefsSection performance;
	PrefsPerformance(performance);
	if (fps != nullptr) {
		// The same field holds either the code 'auto' or a plain frame rate: 'auto' gives 30,
		// while a stored 15 stays 15.
		const int32_t value = performance.GetPresenterFPS('auto');
		*fps = value == 'auto' ? 30 : value;
	}
	if (quality != nullptr)
		*quality = presenter_quality_of(performance.GetPresenterQuality('auto'));
}

int32_t qoApp::modifiers_now()
{
	eKeyBoard keys(1);
	return keys.GetModifiers();
}

// Works one way only: Control and Shift held together switch device loading off, and nothing here
// switches it on again.
void qoApp::CheckDeviceLoadKeys()
{
	if (!fDeviceLoading)
		return;
	const int32_t held = modifiers_now();
	if ((held & eKeyBoard::kControl) != 0 && (held & eKeyBoard::kShift) != 0)
		fDeviceLoading = false;
}

void qoApp::ModifierKeysModified(int32_t modifiers)
{
	if (!fSessions || WindowManager() == nullptr)
		return;
	// Both bits must be set, but others may be too: Control, Command and Shift together still
	// count as inverted.
	const bool inverted = (modifiers & (eKeyBoard::kControl | eKeyBoard::kCommand))
		== (eKeyBoard::kControl | eKeyBoard::kCommand);
	// Other key changes arrive here as well, so the sessions are touched only when the state
	// really flips.
	if (inverted == fAutoLiveInverted)
		return;
	fAutoLiveInverted = inverted;
	for (const auto& session : *fSessions)
		session->Document()->SetAutoLiveInverted(inverted);
	WindowManager()->KickMainMessageLoop(true);
}

void qoApp::PrefsChanged()
{
	if (WindowManager() != nullptr)
		WindowManager()->Prefs_Changed(*GetPrefs());
	bPrefsSection general;
	PrefsGeneral(general);
	// This can run before Startup has made the session list, hence the null tests on the list and
	// the clocks.
	if (fSessions)
		for (const auto& session : *fSessions)
			show_checkerboard(*session, general.GetBackgroundCheckerboard());
	bPrefsSection performance;
	PrefsPerformance(performance);
	if (fClocks) {
		// The same translation as in create_buffer_groups_and_clocks: the monitor setting becomes
		// -1.
		const int32_t rate = performance.GetPreviewFPS(30);
		fClocks->SetFrameRate(rate == kPreviewFPSMonitor ? -1 : rate);
	}
	ApplyDeviceSettings();
	// The presenter settings are the same for all documents, so one record is filled and given to
	// each asset manager.
	if (fSessions && !fSessions->empty()) {
		zRecord settings;
		int32_t quality = 1;
		int32_t fps = 30;
		GetPresenterQuality(&quality, &fps);
		settings.SetInt32("quality", quality);
		settings.SetInt32("fps", fps);
		for (const auto& session : *fSessions)
			session->Document()->AssetManager()->SetRemoteSourceSettingsAll(settings);
	}
}

// The editor's overlay layer carries the checkerboard.
void qoApp::show_checkerboard(qoDocumentSession& session, bool on)
{
	qoEditorModel* editor = session.EditorModel();
	if (editor == nullptr)
		return;
	// There is no early return between here and UnlockWrite, so the lock is released even when the
	// layer is not found.
	editor->LockWrite();
	bLayerAccessor layer;
	if (editor->GetEditedOverlayLayer(&layer) == 0)
		layer.SetInvisible(!on);
	editor->UnlockWrite();
}

// The editor's overlay layer shows the checkerboard picture on the
// one-quad scene, a little larger than the frame so that no edge shows;
// the preference shows or hides the layer.
void qoApp::SetupEditorCheckerboard(qoDocumentSession* session)
{
	if (session == nullptr || session->EditorModel() == nullptr)
		return;
	bPrefsSection general;
	PrefsGeneral(general);
	qoDocument* document = session->Document();
	const int32_t picture = document->AssetManager()->FindPrivateByUniqueId(kCheckerboardAsset);
	qoEditorModel* editor = session->EditorModel();
	editor->LockWrite();
	bLayerAccessor layer;
	bChannelAccessor channel;
	if (editor->GetEditedOverlayLayer(&layer) == 0) {
		// Hidden first and shown only once the picture is in place, so a missing picture or a
		// failed step leaves the layer hidden.
		layer.SetInvisible(true);
		if (picture != 0 && layer.SetSceneID(document->OneQuadAssetId()) == 0
			&& layer.FindChannelA(&channel, true) == 0) {
			editor->SetChannelSource(picture, &channel, kCheckerboardPlacement);
			// The preference is applied last, when the channel already has its source.
			layer.SetInvisible(!general.GetBackgroundCheckerboard());
			roObjectAccessor object;
			if (channel.GetObjectAccessor(&object) == 0)
				object.SetUserScale(zFloatPoint(1.2f, 1.2f));
		}
	}
	editor->UnlockWrite();
}

// The live models of every session are write-locked in session order and
// released in the same order; any code that locks the live models of two
// sessions takes them in this order, so two such callers never deadlock.
void qoApp::ApplyDeviceSettings()
{
	if (!fSessions || fSessions->empty())
		return;
	bPrefsSection advanced;
	PrefsAdvanced(advanced);
	auto settings = std::make_unique<zRecord>();
	settings->SetInt32(kWiQuality, capture_quality_of(advanced.GetCaptureDeviceSize('redu')));
	settings->SetInt32(kWiDeinterlace, deinterlace_of(advanced.GetDeviceDeinterlace(0)));
	// Unchanged settings return before any model is locked, so a preference change that does not
	// concern the capture devices costs no locking here.
	if (fDeviceSettings && zXML::AreRecordsEqualUsingXMLBuffers(*fDeviceSettings, *settings))
		return;
	for (const auto& session : *fSessions)
		session->Document()->LiveModel()->LockWrite();
	// Called once, through the first session's asset manager, while the live models of all
	// sessions are locked.
	fSessions->front()->Document()->AssetManager()->ConfigureAllVideoRenderers(settings.get());
	for (const auto& session : *fSessions)
		session->Document()->LiveModel()->UnlockWrite();
	// Kept for the comparison at the next call and for RefreshDevices, which gives the same
	// settings to devices that arrive later.
	fDeviceSettings = std::move(settings);
}

void qoApp::CheckDevices(bAssetManager* assets)
{
	CheckDeviceLoadKeys();
	// Devices are not added while the held keys have switched loading off or another user has the
	// application.
	if (assets == nullptr || !fDeviceLoading || IsOtherUserUsingApplication())
		return;
	zRecord reports;
	assets->AddMoldAssets(&reports);
	ApplyDeviceSettings();
	// Each report of a bus problem raises its own alert; other codes are passed over here.
	for (const zRecord* report : reports.Children())
		if (report->AsInt32("error", 0) == kErrorBusProblem)
			show_alert(*this, "dv_bus_problem_header", "dv_bus_problem_body", "hardware", "dv_camera");
}

void qoApp::RefreshDevices()
{
	if (!fSessions)
		return;
	for (const auto& session : *fSessions) {
		bAssetManager* assets = session->Document()->AssetManager();
		std::vector<int32_t> found;
		std::vector<int32_t> changed;
		assets->RefreshMoldAssets(&found, &changed);
		// Devices already known only have their shots reloaded; new ones are configured and get a
		// shot of their own below.
		for (int32_t id : changed)
			reload_shots(*session, id);
		for (int32_t id : found) {
			// A new device has to be configured here, because ApplyDeviceSettings returns early
			// when the settings have not changed. The shot is made afterwards.
			if (fDeviceSettings)
				assets->ConfigureVideoRenderers(id, fDeviceSettings.get());
			qoShotFactory::MakeShotForAsset(id, assets, session->Document()->LiveModel(),
				session->Document()->OneQuadAssetId());
		}
	}
}

void qoApp::ApplyExcludedDevices()
{
	zRecord excluded;
	// Without the stored group the record stays empty, and the registry is given an empty list.
	GetPrefsGroup("exclude_devices", excluded);
	fRegistry->SetExcludedDevices(&excluded);
}

void qoApp::ReportCaptureErrors(qoDocumentSession* session)
{
	if (session == nullptr)
		return;
	zRecord reports;
	session->Document()->AssetManager()->CollectRendererErrors(&reports);
	// The first matching report shows its alert and ends the method, so one call raises at most
	// one alert.
	for (const zRecord* report : reports.Children()) {
		const int32_t error = report->AsInt32("error", 0);
		if (error == kErrorBusFull) {
			// This body is looked up here because it has gaps to fill, the first with the device's
			// name from the report. The other alerts pass their keys on as they are.
			const zString body = zFormatChecked(ePatois::Default()->Lookup("dv_bus_full_body"),
				{report->AsCString(kKeyName, ""), "<unknown>"});
			show_alert(*this, "dv_bus_full_header", body.String(), nullptr, nullptr);
			return;
		}
		if (error == kErrorTooManyHDV) {
			show_alert(*this, "hdv_too_many_header", "hdv_too_many_body", nullptr, nullptr);
			return;
		}
	}
}
