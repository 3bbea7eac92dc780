/*
 * Couples a playback panel's views to the selected channel's media items and plays, pauses and
 * seeks that channel on the preview clock. DataToScreen loads the model into the views and into
 * cached fields such as fMediaLength, fAudioSourceID and fTimeItemID, which the transport methods
 * rely on; ScreenToData writes the views back. While fLockedToLive is set and fLiveChannelID is
 * known, transport calls flagged kOnAir also reach the on-air channel on the current clock. View
 * changes enter through view_changed, commands through HandleCommand and clock times through
 * handle_Default. InstallHandlers has to run first, because it fills in the view IDs used
 * everywhere else.
 */
#include "qosePlaybackGlass.h"

#include <cmath>
#include <string_view>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bShotAccessors.h"
#include "eMenuRecord.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "ewGridInterfaces.h"
#include "moUtils.h"
#include "qoAudioMeterBinder.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoEditorModel.h"
#include "qoTicker.h"
#include "qoTickerSet.h"
#include "qosePanelHost.h"
#include "qoseMediaControl.h"
#include "roAudioInterfaces.h"
#include "roMediaBuffer.h"
#include "roRenderProgram.h"
#include "roVolumeAccessor.h"
#include "zObserverHandler.h"
#include "zObserverRouter.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "bGuiHooks.h"
#include "zFormat.h"

namespace {

constexpr const char* kTransport = "qose_time_transport";
constexpr const char* kTabTime = "qose_tab_time";
constexpr const char* kControlsFlow = "qose_playback_controls_flow";
constexpr const char* kAudioFlow = "qose_playback_audio_flow";
// In the order of the action table: loop (2), hold the last frame (8), end (4).
constexpr const char* kActionItems[] = {"qose_action_loop", "qose_action_hold", "qose_action_end"};

// Serves as the deleter of fShotAudioProgram, so the delete happens here, where the full type is
// included.
void delete_program(roRenderProgram* program)
{
	delete program;
}

// Every media item of the channel in order, up to the first without a
// source.
template <typename Each>
void for_each_sourced_item(bChannelAccessor* channel, Each each)
{
	// One accessor is reused for the whole walk, so a callback must not keep a reference to it.
	// The callers hold the model's write lock around the walk.
	bMediaAccessor item;
	for (int32_t i = 0; channel->MediaItemAt(&item, i) == 0 && item.GetSourceID() != 0; i++)
		each(item);
}

// A time of the model's theater as hours, minutes and seconds.
zString time_text(bShotModel* model, int64_t time)
{
	zString text;
	// Without a model the scale passed on is 0.
	const int64_t scale = model != nullptr ? model->TimeScale() : 0;
	moUtils::ConvertTime(qoseMediaControl::ConvertTime(time, 1000000, scale), text, kMoTimeHoursMinutesSeconds,
		nullptr);
	return text;
}

}  // namespace

// The binder exists from construction on, which lets Ticker_Tick and release_shot_audio use it
// without a null test.
qosePlaybackGlass::qosePlaybackGlass(ePurse& purse, qosePanelHost* host)
	: qosePanelGlass(purse, host), fBinder(std::make_unique<qoAudioMeterBinder>()),
	  fShotAudioProgram(nullptr, delete_program)
{
}

qosePlaybackGlass::~qosePlaybackGlass()
{
	// After RemoveHandlers these steps find nothing left to do: the watcher is gone and fPlaying
	// is false. The meters are released last because release_shot_audio still resets them.
	stop_time_watcher();
	Pause(kEdited);
	release_shot_audio();
	for (ewAudioMeter_XI*& meter : fMeters) {
		if (meter != nullptr)
			meter->Release();
		meter = nullptr;
	}
}

// Tables.

int32_t qosePlaybackGlass::ActionOfIndex(int32_t index)
{
	// The popup order differs from the numeric order: index 1 gives 8 and index 2 gives 4. An
	// index outside the table falls back to 2, loop.
	return index == 1 ? 8 : index == 2 ? 4 : 2;
}

int32_t qosePlaybackGlass::IndexOfAction(int32_t action)
{
	// The action is tested as bits, so the order of the tests decides for combined values: 2 wins
	// over the others, and 12 (8 and 4) gives index 1. A value with none of the three bits shows
	// as loop.
	if ((action & 2) != 0)
		return 0;
	if ((action & 8) != 0)
		return 1;
	return (action & 4) != 0 ? 2 : 0;
}

int32_t qosePlaybackGlass::PlayFlagsOf(bool autoplay, bool remember, bool locked)
{
	return (autoplay ? kFlagAutoplay : 0) | (remember ? kFlagRemember : 0) | (locked ? kFlagLocked : 0);
}

uint32_t qosePlaybackGlass::MediaKindsOf(int32_t flags)
{
	// The flags say what to leave out, while the result says what to include. With neither flag
	// both kinds are set; with both flags the result is 0.
	return ((flags & kNoVideo) == 0 ? qoseMediaControl::kVideo : 0u)
		| ((flags & kNoAudio) == 0 ? qoseMediaControl::kAudio : 0u);
}

double qosePlaybackGlass::LiveFraction(int64_t position, int64_t actionDuration, int64_t playhead,
	int64_t mediaLength)
{
	// While an action runs, its own duration is the base: position 2000 of 8000 gives 0.25. A
	// duration of 0 falls back to the stored playhead over the media length, and two zero lengths
	// give 0 instead of a division by zero. The result is not clamped here; SetPosition does that.
	if (actionDuration > 0)
		return double(position) / double(actionDuration);
	if (mediaLength > 0)
		return double(playhead) / double(mediaLength);
	return 0.0;
}

// Handlers.

void qosePlaybackGlass::InstallHandlers()
{
	// Each registration gets a router of its own, and all of them end in view_changed, which tells
	// the views apart by record ID.
	auto handler = [this] {
		return new zObserverRouterFunctor<qosePlaybackGlass>(this, &qosePlaybackGlass::view_changed);
	};
	fTransport = AddViewHandler(handler(), kTransport, kRukValue);
	// The slider is registered a second time for the start of a drag, so that view_changed can
	// pause and mark the undo before values arrive.
	AddViewHandler(handler(), kTransport, kRukTrackBegin);
	fLocked = AddViewHandler(handler(), "qose_time_lockedtolive", kRukValue);
	fAutoplay = AddViewHandler(handler(), "qose_time_autoplay", kRukValue);
	fRemember = AddViewHandler(handler(), "qose_time_rem", kRukValue);
	AddViewHandler(handler(), kTabTime, kRukVisible);
	fAction = AddViewHandler(handler(), "qose_playback_action", kRukSelected);
	fVolume = AddViewHandler(handler(), "qose_audio_slider", kRukValue);
	AddViewHandler(handler(), "qose_audio_slider", kRukTrackBegin);
	fMute = AddViewHandler(handler(), "qose_audio_mute", kRukValue);
	fInText = ViewIDByName("qose_time_in_text");
	fOutText = ViewIDByName("qose_time_out_text");

	zRecord menu;
	eMenuRecord items(menu);
	// The items are added in table order, because ActionOfIndex and IndexOfAction depend on these
	// positions.
	for (const char* title : kActionItems)
		items.Item_Add(title, false, nullptr, nullptr, 0x7fffffff);
	LockWrite();
	Init_Popup("qose_playback_action", menu);
	UnlockWrite();

	const char* const meters[2] = {"qose_audio_left", "qose_audio_right"};
	for (int32_t i = 0; i < 2; i++) {
		eView* view = ViewFindByName(meters[i]);
		void* found = nullptr;
		// The null test on fMeters keeps a repeated call from taking a second reference; the
		// destructor releases the one held here.
		if (fMeters[i] == nullptr && view != nullptr && view->QueryInterface("ewAudioMeter_XI", &found) == 0) {
			fMeters[i] = static_cast<ewAudioMeter_XI*>(found);
			fMeters[i]->Reset();
		}
	}
	start_time_watcher();
	DataToScreen();
}

void qosePlaybackGlass::RemoveHandlers()
{
	stop_time_watcher();
	// While the window is still there to find the channel: the destructor
	// may run after it.
	Pause(kEdited);
	// bind_meters sets the flag when the meter ticker starts, so the ticker is stopped just when
	// it was started.
	if (fMeterTickerRunning) {
		Ticker_Stop();
		fMeterTickerRunning = false;
	}
	release_shot_audio();
	qosePanelGlass::RemoveHandlers();
}

bool qosePlaybackGlass::view_changed(uint32_t, zRecord* message, zRecord* newValues, zRecord*)
{
	const int32_t id = message != nullptr ? message->RecordID() : 0;
	const bool trackBegin = newValues != nullptr && newValues->ExistsID(kRukTrackBegin);
	if (id == fTransport) {
		if (trackBegin) {
			// A drag stops both channels first. With fPlaying false, the value messages that
			// follow pass the test below and seek.
			Pause(kEdited | kOnAir);
			MarkUndo();
			return true;
		}
		// During playback the clock ticks move the slider themselves, so a value change is not
		// taken as a seek then. kSlider is left out because the slider already shows the value.
		if (!fPlaying) {
			LockRead();
			const float value = ScreenToData_Slider(fTransport, 0.0f);
			UnlockRead();
			SetPosition(value, kEdited | kOnAir);
		}
	} else if (id == fLocked) {
		MarkUndo();
		LockRead();
		const bool on = ScreenToData_Checkbox(fLocked, false);
		UnlockRead();
		// Releasing the lock pauses the edited channel even if fPlaying is false, hence kForce.
		// Without kOnAir the on-air channel keeps running.
		if (!on)
			Pause(kEdited | kForce);
	} else if (id == fAutoplay || id == fRemember || id == fMute
		|| (id == fVolume && trackBegin)) {
		// For the volume slider the undo mark is set at the start of a drag, so the stream of
		// values that follows adds no further marks.
		MarkUndo();
	} else if (id == ViewIDByName(kTabTime)) {
		// A tab change carries no control values, so it returns before ScreenToData.
		time_tab_visibility(newValues);
		return true;
	}
	ScreenToData();
	return true;
}

bool qosePlaybackGlass::HandleCommand(const char* command)
{
	// The result tells whether the command is known, not whether it had an effect: a jump with no
	// media length still returns true.
	if (command == nullptr)
		return false;
	const std::string_view c(command);
	if (c == "qose_time_jump_in" || c == "qose_time_jump_out") {
		// The points are stored as times, so they are divided by the length: an in point of 2000
		// in 8000 seeks to 0.25. The length test also prevents a division by zero.
		if (fMediaLength > 0)
			SeekFraction(double(c == "qose_time_jump_in" ? fInPoint : fOutPoint) / double(fMediaLength));
	} else if (c == "cmd_when_finished_grp") {
		ScreenToData();
	} else if (c == "qose_time_set_in") {
		set_point_at_playhead(Point::kIn);
	} else if (c == "qose_time_set_out") {
		set_point_at_playhead(Point::kOut);
	} else if (c == "cmd_transport_run") {
		Play(kEdited | kOnAir);
	} else if (c == "cmd_transport_rewind") {
		SeekFraction(0.0);
	} else if (c == "cmd_transport_ffwd") {
		SeekFraction(1.0);
	} else if (c == "cmd_qose_audio_out_mute") {
		toggle_mute();
	} else if (c == "cmd_transport_pause") {
		Pause(kEdited | kOnAir);
	} else {
		return false;
	}
	return true;
}

bool qosePlaybackGlass::handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues)
{
	if (what == qoseTimeWatcher::kWhat && message != nullptr) {
		// The note names just the clock. The time itself is fetched from the watcher's slot, so a
		// note that waited in the queue still delivers the newest time. A note that arrives after
		// the watcher was removed is swallowed.
		const uint32_t clockID = message->AsUInt32(qoseTimeWatcher::kClockKey, 0);
		int64_t time = 0;
		if (fWatcher && fWatcher->TakeTime(clockID, &time))
			TimeTick(time, clockID);
		return true;
	}
	return qosePanelGlass::handle_Default(what, message, newValues, oldValues);
}

bool qosePlaybackGlass::TooltipForView(eView& view, zString& text, zRect&, zPoint&)
{
	if (fMediaLength <= 0 || view.RecordID() != fTransport)
		return false;
	LockRead();
	const float value = ScreenToData_Slider(fTransport, 0.0f);
	UnlockRead();
	// The slider holds a fraction, so 0.25 over a length of 8000 shows the time at 2000.
	const zString at = time_text(EditorModel(), int64_t(double(value) * double(fMediaLength)));
	text = zFormatChecked(bGuiHooks::Current().Lookup("qose_playhead_tip"), {at.String()});
	return true;
}

void qosePlaybackGlass::Activate(bool active)
{
	// The fMute checkbox is on when the sound is to be heard, as ScreenToData also reads it.
	// Deactivation changes nothing here.
	if (fShotAudioTicker && active && !fTabDriven && fPlaying) {
		LockRead();
		const bool listening = ScreenToData_Checkbox(fMute, false);
		UnlockRead();
		if (listening)
			fShotAudioTicker->StartTarget();
	}
}

void qosePlaybackGlass::Ticker_Tick(int64_t)
{
	// The ticker keeps running through a pause, so the meters are reset then instead of staying at
	// their last level.
	if (fPlaying)
		fBinder->Update();
	else
		fBinder->Reset();
}

void qosePlaybackGlass::mark_dirty()
{
	if (qoDocument* document = GetDocument())
		document->SetDirty(true);
}

// Transport.

void qosePlaybackGlass::SetPosition(double fraction, int32_t flags)
{
	// Written as a negated comparison so that NaN becomes 0 as well as negative values; fmin then
	// caps the rest, so 1.2 becomes 1.0.
	if (!(fraction >= 0.0))
		fraction = 0.0;
	fraction = std::fmin(fraction, 1.0);
	qoEditorModel* model = EditorModel();
	qoClockController* clocks = ClockController();
	if (model != nullptr && clocks != nullptr) {
		const uint32_t kinds = MediaKindsOf(flags);
		// The fraction is applied to each channel's own length: 0.5 seeks to 5000 in a channel of
		// 10000 and to 2000 in one of 4000. The read lock covers the length query and is released
		// before the seek.
		auto seek = [&](bChannelAccessor* channel, moClock* clock) {
			int64_t length = 0;
			qoseMediaControl control(model, clock, kinds);
			model->LockRead();
			control.ChannelDuration(channel, &length);
			model->UnlockRead();
			control.Seek(channel, int64_t(fraction * double(length)));
		};
		if ((flags & kEdited) != 0) {
			bChannelAccessor channel;
			if (GetSelectedChannel(&channel) == 0)
				seek(&channel, clocks->PreviewClock());
		}
		if ((flags & kOnAir) != 0 && fLockedToLive && fLiveChannelID != 0) {
			bChannelAccessor live;
			live.Attach(fLiveChannelID, model->Theater(), roEventAccessor::kLockPerCall, nullptr);
			seek(&live, clocks->CurrentClock());
		}
	}
	// Callers that react to the slider itself leave kSlider out; those that move the position by
	// other means set it.
	if ((flags & kSlider) != 0) {
		LockWrite();
		DataToScreen_Slider(fTransport, float(fraction));
		UnlockWrite();
	}
}

void qosePlaybackGlass::Play(int32_t flags)
{
	// kForce lets locked_tick start playback again although the panel may already count as
	// playing.
	if ((flags & kForce) == 0 && fPlaying)
		return;
	qoEditorModel* model = EditorModel();
	qoClockController* clocks = ClockController();
	if (model == nullptr || clocks == nullptr)
		return;
	if ((flags & kOnAir) != 0 && fLockedToLive && fLiveChannelID != 0) {
		bChannelAccessor live;
		live.Attach(fLiveChannelID, model->Theater(), roEventAccessor::kLockPerCall, nullptr);
		qoseMediaControl(model, clocks->CurrentClock(), MediaKindsOf(flags)).Play(&live);
	}
	bChannelAccessor channel;
	if ((flags & kEdited) != 0 && GetSelectedChannel(&channel) == 0) {
		// fAudioSourceID comes from the last DataToScreen. The audio path is built before the
		// channel starts to play.
		if (fAudioSourceID != 0)
			start_shot_audio();
		MarkUndo();
		qoseMediaControl(model, clocks->PreviewClock(), MediaKindsOf(flags)).Play(&channel);
	}
	fPlaying = true;
}

void qosePlaybackGlass::Pause(int32_t flags)
{
	if ((flags & kForce) == 0 && !fPlaying)
		return;
	// The sound and the playing state are dropped before the model and clocks are checked, so the
	// panel is stopped even when they are already gone.
	stop_shot_audio();
	fPlaying = false;
	qoEditorModel* model = EditorModel();
	qoClockController* clocks = ClockController();
	if (model == nullptr || clocks == nullptr)
		return;
	// The lock itself needs no test, since ScreenToData and DataToScreen zero fLiveChannelID when
	// it is off.
	if ((flags & kOnAir) != 0 && fLiveChannelID != 0) {
		bChannelAccessor live;
		live.Attach(fLiveChannelID, model->Theater(), roEventAccessor::kLockPerCall, nullptr);
		qoseMediaControl(model, clocks->CurrentClock(), MediaKindsOf(flags)).Pause(&live);
	}
	bChannelAccessor channel;
	if ((flags & kEdited) != 0 && GetSelectedChannel(&channel) == 0)
		qoseMediaControl(model, clocks->PreviewClock(), MediaKindsOf(flags)).Pause(&channel);
}

void qosePlaybackGlass::SeekFraction(double fraction)
{
	// Playback has to stop first, or the next clock tick would move the slider away from the new
	// position.
	if (fPlaying)
		Pause(kEdited | kOnAir);
	SetPosition(fraction, kEdited | kOnAir | kSlider);
}

void qosePlaybackGlass::set_point_at_playhead(Point which)
{
	qoEditorModel* model = EditorModel();
	bChannelAccessor channel;
	if (model == nullptr || fMediaLength <= 0 || GetSelectedChannel(&channel) != 0)
		return;
	LockRead();
	const float value = ScreenToData_Slider(fTransport, 0.0f);
	UnlockRead();
	// The media out value is stored as a distance from the end. With a length of 10000 and an out
	// value of 2000 the out point is 8000.
	const int64_t position = int64_t(double(value) * double(fMediaLength));
	bMediaAccessor first;
	if (channel.MediaItemAt(&first, 0) != 0)
		return;
	// The in point must stay strictly before the out point: in the example above 7999 is accepted
	// and 8000 is refused. The first item supplies the limits, although the new point is then
	// written to each sourced item.
	if (which == Point::kIn && position >= fMediaLength - first.GetMediaOut())
		return;
	if (which == Point::kOut && position <= first.GetMediaIn())
		return;
	model->LockWrite();
	for_each_sourced_item(&channel, [&](bMediaAccessor& item) {
		if (which == Point::kIn)
			item.SetMediaIn(position);
		else
			item.SetMediaOut(fMediaLength - position);
	});
	model->UnlockWrite();
	// DataToScreen sets the slider from the stored playhead unless the panel is locked, so
	// SetPosition has to follow it to bring the slider back to the chosen point.
	DataToScreen();
	SetPosition(value, kEdited | kOnAir | kSlider);
	Commit();
}

// Views and data.

void qosePlaybackGlass::ScreenToData()
{
	LockRead();
	const int32_t action = ActionOfIndex(ScreenToData_Popup(fAction, 0));
	const bool autoplay = ScreenToData_Checkbox(fAutoplay, true);
	const bool remember = ScreenToData_Checkbox(fRemember, true);
	const bool locked = ScreenToData_Checkbox(fLocked, false);
	// The volume slider runs the other way round: a slider value of 0.25 means a volume of 0.75.
	const float volume = 1.0f - ScreenToData_Slider(fVolume, 1.0f - roVolumeAccessor::kDefaultVolume);
	const bool listening = ScreenToData_Checkbox(fMute, false);
	UnlockRead();

	qoEditorModel* model = EditorModel();
	bChannelAccessor channel;
	if (model == nullptr || GetSelectedChannel(&channel) != 0)
		return;
	model->LockWrite();
	for_each_sourced_item(&channel, [&](bMediaAccessor& item) {
		item.SetDefaultAction(action);
		item.SetPlayFlags(PlayFlagsOf(autoplay, remember, locked));
	});
	model->UnlockWrite();
	// Forgetting the live channel keeps later transport calls off the air; the next locked tick
	// looks it up again once the lock is back on.
	fLockedToLive = locked;
	if (!locked)
		fLiveChannelID = 0;

	model->LockWrite();
	roVolumeAccessor sound;
	if (channel.GetVolumeAccessor(&sound) == 0) {
		sound.SetMute(!listening);
		sound.SetVolume(volume);
	}
	model->UnlockWrite();

	// A locked panel passes its settings on to the playing copy at once, the first list at channel
	// scope and the second at item scope. The counts are literals and must change with the arrays.
	if (locked) {
		const zVarID perChannel[] = {'ravm', 'ravl'};
		CopyToPlayingInstance(ShotAccessor(), perChannel, 2, qoseCopyScope::kChannel);
		const zVarID perItem[] = {'racf', 'rdef', 'rmso', 'rmst'};
		CopyToPlayingInstance(ShotAccessor(), perItem, 4, qoseCopyScope::kMediaItems);
	}
	mark_dirty();
}

void qosePlaybackGlass::read_source_flags(int32_t sourceID)
{
	zRecord asset;
	// The defaults are set before the early return, so a missing source or asset leaves a defined
	// state: time controls on, no audio, not live.
	fHasAudio = false;
	fHasTimeControls = true;
	fLiveAudio = false;
	bAssetManager* assets = AssetManager();
	if (sourceID == 0 || assets == nullptr || assets->GetAsset(sourceID, &asset) != 0)
		return;
	const int32_t type = asset.AsInt32(kKeyMediaType, kMediaNone);
	const bool live = type == kMediaLiveVideo || type == kMediaLiveAudio || type == kMediaLiveAudioVideo;
	bool hasVideo = false;
	assets->GetMediaFlags(sourceID, &hasVideo, &fHasAudio);
	// These lines have to follow GetMediaFlags, because a live source with both kinds counts as
	// live audio only if fHasAudio was reported.
	fHasTimeControls = !live && !asset.AsBool(kKeyStillImageTracks, false);
	fLiveAudio = type == kMediaLiveAudio || (type == kMediaLiveAudioVideo && fHasAudio);
}

void qosePlaybackGlass::DataToScreen()
{
	qoEditorModel* model = EditorModel();
	bChannelAccessor channel;
	if (model == nullptr || GetSelectedChannel(&channel) != 0)
		return;
	// These values reach the views when the channel has no item with a length.
	int64_t playhead = 0;
	int32_t action = 2;
	int32_t flags = kDefaultPlayFlags;
	float volume = roVolumeAccessor::kDefaultVolume;
	bool muted = false;

	model->LockRead();
	bMediaAccessor audio;
	const int32_t audioSource = channel.AudioItemAt(&audio, 0) == 0 ? audio.GetSourceID() : 0;
	// Compared before fAudioSourceID is overwritten. A restart is needed only if an audio path
	// exists that was built for another source.
	const bool restart = fShotAudioOutput != nullptr && audioSource != fAudioSourceID;
	fAudioSourceID = audioSource;
	const int32_t source = channel.GetSourceID();
	model->UnlockRead();
	read_source_flags(source);

	model->LockRead();
	fMediaLength = 0;
	// With live audio the length stays 0, which also turns off jumps, in and out points, the
	// tooltip and the slider movement in TimeTick.
	if (!(fAudioSourceID != 0 && fLiveAudio))
		qoseMediaControl(model, nullptr, qoseMediaControl::kVideoAndAudio).ChannelDuration(&channel, &fMediaLength);
	bMediaAccessor first;
	fTimeItemID = 0;
	// The first item stands for the whole channel; ScreenToData writes the action and flags back
	// to each sourced item.
	if (fMediaLength > 0 && channel.MediaItemAt(&first, 0) == 0) {
		fInPoint = first.GetMediaIn();
		fOutPoint = fMediaLength - first.GetMediaOut();
		action = first.GetDefaultAction();
		flags = first.GetPlayFlags(kDefaultPlayFlags);
		playhead = first.GetPlayhead();
		fTimeItemID = first.GetRecordID();
	} else {
		fInPoint = fOutPoint = 0;
	}
	roVolumeAccessor sound;
	if (channel.GetVolumeAccessor(&sound) == 0) {
		volume = sound.GetVolume();
		muted = sound.IsMuted();
	}
	model->UnlockRead();

	fLockedToLive = (flags & kFlagLocked) != 0;
	if (!fLockedToLive)
		fLiveChannelID = 0;
	LockWrite();
	show_times(fInPoint, fOutPoint);
	DataToScreen_Checkbox(fAutoplay, (flags & kFlagAutoplay) != 0);
	DataToScreen_Checkbox(fRemember, (flags & kFlagRemember) != 0);
	DataToScreen_Checkbox(fLocked, fLockedToLive);
	DataToScreen_Slider(fVolume, SliderOfVolume(volume));
	DataToScreen_Checkbox(fMute, !muted);
	// In locked mode the slider follows the on-air copy through locked_tick, so the stored
	// playhead must not overwrite it.
	if (!fLockedToLive && fMediaLength > 0)
		DataToScreen_Slider(fTransport, float(double(playhead) / double(fMediaLength)));
	DataToScreen_Popup(fAction, IndexOfAction(action));
	ghost_groups();
	UnlockWrite();

	// Runs after the locks are released, since Pause and Play take locks of their own. Play builds
	// a new audio path for the changed source; a source without live audio stays paused.
	if (restart) {
		Pause(kEdited | kOnAir);
		if (fAudioSourceID != 0 && fLiveAudio)
			Play(kEdited | kOnAir);
	}
}

void qosePlaybackGlass::show_times(int64_t in, int64_t out)
{
	DataToScreen_Title(fInText, time_text(EditorModel(), in).String());
	DataToScreen_Title(fOutText, time_text(EditorModel(), out).String());
}

void qosePlaybackGlass::ghost_groups()
{
	// Relies on read_source_flags having run for the current source.
	DataToScreen_Ghost(ViewIDByName(kControlsFlow), !fHasTimeControls);
	DataToScreen_Ghost(ViewIDByName(kAudioFlow), !fHasAudio);
}
