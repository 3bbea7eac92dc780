/*
 * Feeds clock times to the panel and manages the sound of the edited channel. A watcher receives
 * ticks from up to two clocks, keeps the newest time per clock and posts at most one pending note
 * for each; the panel collects the time and hands it to TimeTick. From there the time either moves
 * the slider or, in locked mode, makes the edited channel follow the on-air copy. The audio path
 * is an output, a program and a ticker, built in that order and released in reverse.
 */
#include "qosePlaybackGlass.h"

#include "bShotAccessors.h"
#include "eRukVocabulary.h"
#include "ewGridInterfaces.h"
#include "qoAudioMeterBinder.h"
#include "qoClockController.h"
#include "qoEditorModel.h"
#include "qoTicker.h"
#include "qoTickerSet.h"
#include "qosePanelHost.h"
#include "qoseMediaControl.h"
#include "roAudioInterfaces.h"
#include "roFieldIDs.h"
#include "roMediaBuffer.h"
#include "roRenderProgram.h"
#include "roTheater.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"

// The playback panel's time and sound: the time watcher, the clock ticks
// on the GUI thread, the tab-driven play, the locked-to-live follow and
// the channel's own audio path with its meters.

namespace {

constexpr uint8_t kShotAudioPriority = 3;

}  // namespace

qoseTimeWatcher::qoseTimeWatcher(int32_t observerID, uint32_t firstClockID, uint32_t secondClockID)
	: fObserverID(observerID)
{
	// The clock IDs are in place before Start, so the first tick already finds its slot.
	fSlots[0].clockID = firstClockID;
	fSlots[1].clockID = secondClockID;
	Start(kPriority, "time watcher", false);
}

qoseTimeWatcher::~qoseTimeWatcher()
{
	// Ticking has to end before the slots are destroyed.
	Stop();
}

qoseTimeWatcher::Slot* qoseTimeWatcher::slot_of(uint32_t clockID)
{
	// An ID of 0 stands for an absent clock and matches no slot. If both clocks share an ID, the
	// first slot takes the ticks.
	for (Slot& slot : fSlots)
		if (clockID != 0 && slot.clockID == clockID)
			return &slot;
	return nullptr;
}

void qoseTimeWatcher::Tick(const mo_time_rec& time)
{
	Slot* slot = slot_of(time.clock_id);
	if (slot == nullptr)
		return;
	// The time is stored before the flag is tested. If ticks 100, 140 and 180 arrive before the
	// panel reacts, one note is posted and TakeTime returns 180.
	slot->time.store(time.media_time);
	if (slot->posted.exchange(true))
		return;
	auto* note = new zRecord;
	note->SetUInt32(kVarWhat, kWhat);
	note->SetUInt32(kClockKey, time.clock_id);
	// If posting fails the flag must be cleared, or later ticks would take a note for pending and
	// none would be sent again.
	if (zObserverHandler::PostNotification(fObserverID, note) != 0)
		slot->posted.store(false);
}

bool qoseTimeWatcher::TakeTime(uint32_t clockID, int64_t* outTime)
{
	Slot* slot = slot_of(clockID);
	if (slot == nullptr)
		return false;
	// Cleared before the read: a tick in between posts again, and no
	// newer time is ever left unposted.
	slot->posted.store(false);
	*outTime = slot->time.load();
	return true;
}

// Tab, mute and follow.

void qosePlaybackGlass::time_tab_visibility(zRecord* newValues)
{
	fTabDriven = false;
	if (newValues == nullptr || fAudioSourceID == 0 || !fLiveAudio)
		return;
	// Set before Play, because start_shot_audio reads it and then starts the ticker paused.
	fTabDriven = true;
	if (newValues->AsBool(kRukVisible, false))
		Play(kEdited | kOnAir);
	else if (fShotAudioOutput != nullptr)
		Pause(kEdited | kOnAir);
}

void qosePlaybackGlass::toggle_mute()
{
	// In tab-driven play the panel's ticker is kept paused, so the checkbox has nothing to switch.
	if (!fShotAudioTicker || fTabDriven)
		return;
	LockRead();
	const bool listening = ScreenToData_Checkbox(fMute, false);
	UnlockRead();
	fShotAudioTicker->SetPaused(!listening);
	if (!listening)
		restart_live_audio();
}

void qosePlaybackGlass::TimeTick(int64_t time, uint32_t clockID)
{
	// Tested first, so that in locked mode the current clock's ticks go to the follow logic even
	// if both clocks share an ID.
	if (clockID == fCurrentClockID && fLockedToLive) {
		locked_tick(time);
		return;
	}
	// The edited channel plays on the preview clock, and its action holds
	// that clock's time; the current clock keeps a time base of its own,
	// and its ticks would pull the slider back and forth.
	if (clockID != fPreviewClockID || fMediaLength <= 0 || !fPlaying || fLiveChannelID != 0 || fTimeItemID == 0)
		return;
	qoEditorModel* model = EditorModel();
	if (model == nullptr)
		return;
	bMediaAccessor item;
	item.Attach(fTimeItemID, model->Theater(), roEventAccessor::kLockPerCall, nullptr);
	model->LockRead();
	// Whether the item has an action is the field's presence, as the
	// engine reads it, never its value: the preview clock starts at 0, so
	// a play pressed before its first tick is stamped with time 0.
	const zRecord* record = model->Theater()->GetRecord(fTimeItemID);
	const bool hasAction = record != nullptr && record->ExistsID(kRoFieldActionTime);
	const int64_t position = hasAction ? qoseMediaControl(model, nullptr, 0).MediaTime(time, &item) : 0;
	model->UnlockRead();
	// Without kEdited and kOnAir this moves the slider and seeks nothing: position 2500 of 10000
	// puts it at 0.25.
	if (hasAction)
		SetPosition(double(position) / double(fMediaLength), kSlider | kNoAudio | kNoVideo);
}

void qosePlaybackGlass::locked_tick(int64_t time)
{
	// The previous ID reveals the two transitions: a copy that left the air pauses the edited
	// channel, and one that just appeared starts it.
	const int32_t before = fLiveChannelID;
	fLiveChannelID = find_live_channel();
	if (fLiveChannelID == 0) {
		if (before != 0)
			Pause(kEdited);
		return;
	}
	// No null test is needed, since find_live_channel returns 0 without a model.
	qoEditorModel* model = EditorModel();
	bChannelAccessor live;
	live.Attach(fLiveChannelID, model->Theater(), roEventAccessor::kLockPerCall, nullptr);
	model->LockRead();
	bMediaAccessor first;
	double fraction = 0.0;
	int64_t duration = 0;
	if (live.MediaItemAt(&first, 0) == 0) {
		duration = first.GetActionDuration();
		const int64_t position = qoseMediaControl(model, nullptr, 0).MediaTime(time, &first);
		fraction = LiveFraction(position, duration, first.GetPlayhead(), fMediaLength);
	}
	model->UnlockRead();
	// While both run, each tick repositions the edited channel's video and the slider but leaves
	// its audio alone.
	if (fPlaying && duration > 0)
		SetPosition(fraction, kEdited | kSlider | kNoAudio);
	// A paused or seeked copy holds an action duration of 0: restarting
	// it here would undo the operator's pause on air one tick later.
	if (before == 0 || (!fPlaying && duration > 0)) {
		fPlaying = false;
		// The audio is aligned once, at the start. The video is left to the ticks that follow.
		SetPosition(fraction, kEdited | kNoVideo);
		Play(kForce | kEdited | kOnAir);
	}
}

int32_t qosePlaybackGlass::find_live_channel()
{
	qoEditorModel* model = EditorModel();
	bLayerAccessor selected;
	bShotAccessor playing;
	if (model == nullptr || GetSelectedLayer(&selected) != 0 || FindPlayingInstance(&playing) != 0)
		return 0;
	// With no channel selected, channel number 1 is used.
	const int32_t number = fHost->SelectedChannel() != 0 ? fHost->SelectedChannel() : 1;
	model->LockRead();
	bLayerAccessor layer;
	bChannelAccessor channel;
	bMediaAccessor item;
	// The layer is matched by kind and the channel by number, because the playing copy has records
	// of its own. If a step fails or the channel has no media item, the result is 0.
	const int32_t found = playing.find_layer(&layer, selected.Kind(), false) == 0
			&& layer.find_channel(&channel, number, false) == 0 && channel.MediaItemAt(&item, 0) == 0
		? channel.GetRecordID()
		: 0;
	model->UnlockRead();
	return found;
}

// Shot audio.

void qosePlaybackGlass::start_shot_audio()
{
	// A path left from an earlier play is released first, so calling this repeatedly does not pile
	// up outputs.
	release_shot_audio();
	qoClockController* clocks = ClockController();
	qoEditorModel* model = EditorModel();
	if (clocks == nullptr || model == nullptr || clocks->CreateAudioOutput(&fShotAudioOutput) != 0
		|| fShotAudioOutput == nullptr) {
		fShotAudioOutput = nullptr;
		return;
	}
	fShotAudioOutput->ClearPixels();
	fShotAudioProgram.reset(model->CreateRenderProgram(clocks->AudioBufferGroup(), fShotAudioOutput, 0, 0));
	if (!fShotAudioProgram) {
		release_shot_audio();
		return;
	}
	// The ticker gets plain pointers to the program and the output, so both must outlive it.
	fShotAudioTicker = std::make_unique<qoTicker>(fShotAudioProgram.get(), fShotAudioOutput, clocks->MasterClock(),
		"shot audio ticker");
	bChannelAccessor channel;
	if (GetSelectedChannel(&channel) == 0)
		fShotAudioTicker->SetTickContext(channel.GetRecordID());
	bind_meters();
	LockRead();
	const bool listening = ScreenToData_Checkbox(fMute, false);
	UnlockRead();
	// Paused before Start, so that no sound slips out when the panel is muted or driven by the
	// tab.
	if (fTabDriven || !listening)
		fShotAudioTicker->SetPaused(true);
	fShotAudioTicker->Start(kShotAudioPriority, "shot audio ticker", true);
}

void qosePlaybackGlass::bind_meters()
{
	if (fMeters[0] == nullptr || fMeters[1] == nullptr || fShotAudioOutput == nullptr)
		return;
	void* found = nullptr;
	if (fShotAudioOutput->QueryInterface(kroXIVolume, &found) != 0 || found == nullptr)
		return;
	auto* volume = static_cast<roXIVolume*>(found);
	fBinder->Add(volume, fAudioSourceID, fMeters[0], fMeters[1]);
	// The flag keeps one meter ticker running across several plays.
	if (!fMeterTickerRunning && Ticker_Start(kMeterMilliseconds) == 0)
		fMeterTickerRunning = true;
	// Gives back the reference obtained from QueryInterface above.
	volume->Release();
}

void qosePlaybackGlass::stop_shot_audio()
{
	// The ticker is stopped but kept, and the live audio is restarted; the path itself goes in
	// release_shot_audio.
	if (fShotAudioTicker)
		fShotAudioTicker->Stop();
	restart_live_audio();
}

void qosePlaybackGlass::restart_live_audio()
{
	qoTickerSet* live = LiveTickerSet();
	if (live != nullptr && live->GetAudioTicker() != nullptr)
		live->GetAudioTicker()->StartTarget();
}

void qosePlaybackGlass::release_shot_audio()
{
	// The ticker goes first because it uses the program and the output. Each step copes with an
	// empty member, so the method may run twice in a row.
	fShotAudioTicker.reset();
	fShotAudioProgram.reset();
	if (fShotAudioOutput != nullptr)
		fShotAudioOutput->Release();
	fShotAudioOutput = nullptr;
	fBinder->RemoveAll();
	for (ewAudioMeter_XI* meter : fMeters)
		if (meter != nullptr)
			meter->Reset();
}

// The time watcher.

void qosePlaybackGlass::start_time_watcher()
{
	qoClockController* clocks = ClockController();
	if (fWatcher || clocks == nullptr || OwnerSash() == nullptr)
		return;
	// The clocks are remembered so that stop_time_watcher detaches from the same objects, whatever
	// the controller returns later.
	fPreviewClock = clocks->PreviewClock();
	fCurrentClock = clocks->CurrentClock();
	fPreviewClockID = fPreviewClock != nullptr ? fPreviewClock->ClockID() : 0;
	fCurrentClockID = fCurrentClock != nullptr ? fCurrentClock->ClockID() : 0;
	fWatcher = std::make_unique<qoseTimeWatcher>(SashObserverID(), fPreviewClockID, fCurrentClockID);
	if (fPreviewClock != nullptr)
		fPreviewClock->AddWatcher(fWatcher.get());
	// If both names refer to one clock, the watcher is added just once.
	if (fCurrentClock != nullptr && fCurrentClock != fPreviewClock)
		fCurrentClock->AddWatcher(fWatcher.get());
}

void qosePlaybackGlass::stop_time_watcher()
{
	if (!fWatcher)
		return;
	// The clocks hold a plain pointer to the watcher, so it is removed from them before it is
	// destroyed.
	if (fPreviewClock != nullptr)
		fPreviewClock->RemoveWatcher(fWatcher.get());
	if (fCurrentClock != nullptr)
		fCurrentClock->RemoveWatcher(fWatcher.get());
	fWatcher.reset();
	fPreviewClock = fCurrentClock = nullptr;
}
