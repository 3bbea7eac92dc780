// The main window's periodic work and its master audio: the meters, the
// broadcast panel's statistics and outputs, the icons' busy marks, the
// master fader and the two mute buttons, the full-screen program on an
// external monitor, and the titles of the two audio layers.
#include "qomWindowGlass.h"

#include <cstring>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bShotModel.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "ewGridInterfaces.h"
#include "qoActions.h"
#include "qoAssetIconService.h"
#include "qoAudioMeterBinder.h"
#include "qoDisplayGlass.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoTickerSet.h"
#include "qomBroadcastGlass.h"
#include "roAudioInterfaces.h"
#include "roEventAccessor.h"
#include "roMediaBuffer.h"
#include "roXIDisplay.h"
#include "xRef.h"
#include "zTrace.h"

namespace {

constexpr char kSlider[] = "qom_master_audio_slider";
constexpr char kMute[] = "qom_master_audio_mute";
constexpr char kSpeaker[] = "qom_master_audio_out_mute";
constexpr char kLeftMeter[] = "qom_master_audio_left";
constexpr char kRightMeter[] = "qom_master_audio_right";
constexpr zVarID kTitleKey = 'titl';

bool is_ticker_command(const char* a, const char* b)
{
	return a != nullptr && std::strcmp(a, b) == 0;
}

// The interface of an engine object, with the reference it came with.
template <class T, class Object>
xRef<T> interface_of(Object* object, const char* name)
{
	void* found = nullptr;
	if (object == nullptr || object->QueryInterface(name, &found) != 0 || found == nullptr)
		return xRef<T>();
	return xRef<T>(static_cast<T*>(found));
}

ewAudioMeter_XI* meter_of(eView* view)
{
	void* found = nullptr;
	if (view == nullptr || view->QueryInterface("ewAudioMeter_XI", &found) != 0)
		return nullptr;
	return static_cast<ewAudioMeter_XI*>(found);
}

}  // namespace

void qomWindowGlass::Ticker_Tick(int64_t)
{
	if (GetDocument() == nullptr)
		return;
	fMeterBinder->Update();
	if (fBroadcastGlass != nullptr) {
		qoActions* actions = Session()->Actions();
		if (actions != nullptr && actions->HasRunningOutputs()) {
			LockWrite();
			fBroadcastGlass->UpdateStatistics();
			UnlockWrite();
		}
		fBroadcastGlass->RefreshOutputs();
	}
	if (qoAssetIconService* icons = Session()->AssetIconService())
		icons->Tick();
}

// The slider reads upside down: its top is full volume.
bool qomWindowGlass::master_fader_changed(uint32_t, zRecord*, zRecord* newValues, zRecord*)
{
	if (newValues == nullptr || !newValues->ExistsID(kRukValue) || GetDocument() == nullptr)
		return false;
	GetDocument()->SetMasterVolume(1.0f - newValues->AsFloat(kRukValue, 0.0f));
	return true;
}

void qomWindowGlass::ApplyMasterVolume(float volume)
{
	if (xRef<roXIVolume> mixer = interface_of<roXIVolume>(Session()->AudioOutput(), "roXIVolume"))
		mixer->SetFaderPosition(volume);
}

void qomWindowGlass::BindMasterMeters(bool bind)
{
	if (GetDocument() == nullptr || OwnerSash() == nullptr)
		return;
	LockWrite();
	ewAudioMeter_XI* left = meter_of(ViewFindByName(kLeftMeter));
	ewAudioMeter_XI* right = meter_of(ViewFindByName(kRightMeter));
	if (left == nullptr || right == nullptr) {
		UnlockWrite();
		if (left != nullptr)
			left->Release();
		if (right != nullptr)
			right->Release();
		return;
	}
	if (bind) {
		left->Reset();
		right->Reset();
	}
	UnlockWrite();
	if (!bind) {
		fMeterBinder->Remove(0);
	} else if (roMediaBuffer* output = Session()->AudioOutput()) {
		if (xRef<roXIAudioLevels> levels = interface_of<roXIAudioLevels>(output, "roXIAudioLevels"))
			fMeterBinder->Add(levels.Get(), left, right);
		const float fader = 1.0f - GetDocument()->MasterVolume();
		LockWrite();
		if (eView* slider = ViewFindByName(kSlider))
			slider->SetFloat(kRukValue, fader);
		UnlockWrite();
	}
	left->Release();
	right->Release();
}

bool qomWindowGlass::master_audio_command(const char* command)
{
	if (is_ticker_command(command, "cmd_qom_master_mute")) {
		LockWrite();
		eView* button = ViewFindByName(kMute);
		const bool muted = button != nullptr && button->AsBool(kRukValue, false);
		UnlockWrite();
		if (xRef<roXIVolume> mixer = interface_of<roXIVolume>(Session()->AudioOutput(), "roXIVolume"))
			mixer->SetMute(muted);
		return true;
	}
	if (is_ticker_command(command, "cmd_qom_master_out_mute")) {
		LockRead();
		eView* button = ViewFindByName(kSpeaker);
		const bool audible = button != nullptr && button->AsBool(kRukValue, false);
		UnlockRead();
		if (fLiveDisplay != nullptr)
			fLiveDisplay->SetAudioPaused(!audible);
		return true;
	}
	if (is_ticker_command(command, "cmd_audio_muted_to_speaker_changed")) {
		qoTickerSet* tickers = Session()->TickerSet();
		const bool audible = tickers != nullptr && !tickers->IsAudioPaused();
		LockWrite();
		if (eView* button = ViewFindByName(kSpeaker))
			button->SetBool(kRukValue, audible);
		UnlockWrite();
		return true;
	}
	return false;
}

roMediaBuffer* qomWindowGlass::live_video_target() const
{
	qoTickerSet* tickers = fLiveDisplay != nullptr ? fLiveDisplay->GetTickerSet() : nullptr;
	return tickers != nullptr ? tickers->GetVideoTarget() : nullptr;
}

void qomWindowGlass::ActivateDisplay(int64_t displayID)
{
	fExternalDisplayId = displayID;
	roMediaBuffer* target = live_video_target();
	// On close the live display lets its tickers go before RemoveHandlers
	// gets here (the sash takes glasses down in the order they were
	// embedded, and the live display came first); its output lives until
	// the sash deletes it and still holds the monitor.
	if (target == nullptr && displayID == 0 && fLiveDisplay != nullptr)
		target = fLiveDisplay->GetOutputBuffer();
	xRef<roXIExternalDisplay> external = interface_of<roXIExternalDisplay>(target, kroXIExternalDisplay);
	if (!external)
		return;
	if (displayID == 0)
		external->DeactivateDisplay();
	else if (external->ActivateDisplay(int32_t(displayID)) != 0)
		zTrace::Default()->TraceNote("ActivateDisplay() failed\n");
}

// The name of the asset whose shot is on the audio layer of the live
// program or the preview; an empty title when there is none.
void qomWindowGlass::UpdateAudioLayerTitles()
{
	qoDocument* document = GetDocument();
	qoActions* actions = Session() != nullptr ? Session()->Actions() : nullptr;
	if (document == nullptr || actions == nullptr || OwnerSash() == nullptr)
		return;
	const struct {
		const char* view;
		int32_t place;
	} kTitles[] = {{"qom_preview_layer_audio_title", qoActions::kPlacePreview},
		{"qom_live_layer_audio_title", qoActions::kPlaceLive}};
	for (const auto& entry : kTitles) {
		zString title;
		roEventAccessor shot;
		int32_t assetID = 0;
		zRecord asset;
		document->LiveModel()->LockWrite();
		actions->GetLayerShot(&shot, 'audi', entry.place);
		const int32_t shotID = shot.GetRecordID();
		document->LiveModel()->UnlockWrite();
		if (shotID > 0 && document->AssetManager()->FindByShotId(shotID, &assetID) == 0 && assetID != 0
			&& document->AssetManager()->GetAsset(assetID, &asset) == 0)
			title = asset.AsCString(kKeyName, "");
		LockWrite();
		if (eView* view = ViewFindByName(entry.view))
			view->SetCString(kTitleKey, title.String());
		UnlockWrite();
	}
}
