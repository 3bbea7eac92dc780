#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "moClock.h"
#include "qosePanelGlass.h"

class bMediaAccessor;
class ewAudioMeter_XI;
class qoAudioMeterBinder;
class qoTicker;
class roMediaBuffer;
class roRenderProgram;

// Watches the preview and current clocks for the playback panel. Its
// thread touches nothing of the panel: each tick stores the clock's
// newest time in that clock's slot and, unless a record for that clock
// is still waiting, posts one record naming the clock to the panel's
// observer. So a busy GUI thread finds at most one record per clock and
// reads the newest time when it takes it, never a backlog.
class qoseTimeWatcher : public moClockWatcher {
public:
	static constexpr uint32_t kWhat = 'qoTW';
	static constexpr zVarID kClockKey = 'clid';
	static constexpr uint8_t kPriority = 6;

	// The two clocks' ids (0: none); starts its thread "time watcher".
	qoseTimeWatcher(int32_t observerID, uint32_t firstClockID, uint32_t secondClockID);
	~qoseTimeWatcher() override;  // stops the thread

	void Tick(const mo_time_rec& time) override;
	// On taking a record: the clock's newest time, and the next tick of
	// that clock posts again. False for a clock not watched.
	bool TakeTime(uint32_t clockID, int64_t* outTime);

private:
	struct Slot {
		uint32_t clockID = 0;
		std::atomic<int64_t> time{0};
		std::atomic<bool> posted{false};
	};
	Slot* slot_of(uint32_t clockID);

	const int32_t fObserverID;
	Slot fSlots[2];
};

// The shot editor's time and sound panel for the selected channel: the
// transport with its position slider, in and out points, the
// when-finished action, the play flags, and the channel's volume and
// mute with two level meters fed by the channel's own audio ticker.
//
// Everything here runs on the GUI thread, the clock ticks included (the
// time watcher posts them). Lock order: the window's GUI lock, then the
// theater's, then the document's.
class qosePlaybackGlass : public qosePanelGlass {
public:
	// Position flags of SetPosition, Play and Pause.
	static constexpr int32_t kEdited = 2;    // the edited channel, preview clock
	static constexpr int32_t kOnAir = 4;     // its on-air copy, current clock (locked to live)
	static constexpr int32_t kSlider = 8;    // show on the transport slider
	static constexpr int32_t kNoAudio = 16;  // leave audio items alone
	static constexpr int32_t kNoVideo = 32;  // leave video items alone
	static constexpr int32_t kForce = 64;    // act whatever the playing flag says

	// Play flags ('rpyf') and their default.
	static constexpr int32_t kFlagRemember = 2;
	static constexpr int32_t kFlagAutoplay = 4;
	static constexpr int32_t kFlagLocked = 8;
	static constexpr int32_t kDefaultPlayFlags = 6;

	static constexpr int32_t kMeterMilliseconds = 66;

	qosePlaybackGlass(ePurse& purse, qosePanelHost* host);
	~qosePlaybackGlass() override;

	void InstallHandlers() override;
	void RemoveHandlers() override;
	bool HandleCommand(const char* command) override;
	bool handle_Default(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;
	void Activate(bool active) override;
	void Ticker_Tick(int64_t milliseconds) override;
	bool TooltipForView(eView& view, zString& text, zRect& rect, zPoint& point) override;
	void DataToScreen() override;
	void ScreenToData() override;

	void Play(int32_t flags);
	void Pause(int32_t flags);
	void SetPosition(double fraction, int32_t flags);
	void SeekFraction(double fraction);
	// A clock's tick, on the GUI thread.
	void TimeTick(int64_t time, uint32_t clockID);

	bool IsPlaying() const { return fPlaying; }
	bool IsTabDriven() const { return fTabDriven; }
	int64_t MediaLength() const { return fMediaLength; }
	int32_t LiveChannelID() const { return fLiveChannelID; }
	qoTicker* ShotAudioTicker() const { return fShotAudioTicker.get(); }
	qoAudioMeterBinder* MeterBinder() const { return fBinder.get(); }

	// The tables of the views.
	static int32_t ActionOfIndex(int32_t index);   // 1 -> 8, 2 -> 4, else 2
	static int32_t IndexOfAction(int32_t action);  // bit 2 -> 0, 8 -> 1, 4 -> 2, else 0
	static int32_t PlayFlagsOf(bool autoplay, bool remember, bool locked);
	static float SliderOfVolume(float volume) { return 1.0f - volume; }
	static uint32_t MediaKindsOf(int32_t flags);
	// The on-air copy's place as a fraction: its position over its action
	// duration while it plays; paused or sought (duration 0 or less), its
	// playhead over the media's length, or 0 when that length is 0.
	// Always finite.
	static double LiveFraction(int64_t position, int64_t actionDuration, int64_t playhead, int64_t mediaLength);

private:
	enum class Point { kIn, kOut };

	bool view_changed(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);
	void set_point_at_playhead(Point which);
	void read_source_flags(int32_t sourceID);
	void ghost_groups();
	void show_times(int64_t in, int64_t out);
	void time_tab_visibility(zRecord* newValues);
	void toggle_mute();
	void locked_tick(int64_t time);
	int32_t find_live_channel();
	void mark_dirty();

	void start_shot_audio();
	void stop_shot_audio();
	void release_shot_audio();
	void bind_meters();
	void restart_live_audio();

	void start_time_watcher();
	void stop_time_watcher();

	// View ids.
	int32_t fTransport = 0;
	int32_t fInText = 0;
	int32_t fOutText = 0;
	int32_t fAutoplay = 0;
	int32_t fRemember = 0;
	int32_t fLocked = 0;
	int32_t fAction = 0;
	int32_t fVolume = 0;
	int32_t fMute = 0;

	std::unique_ptr<qoseTimeWatcher> fWatcher;
	moClock* fCurrentClock = nullptr;  // borrowed while the watcher is on it
	moClock* fPreviewClock = nullptr;
	uint32_t fCurrentClockID = 0;
	uint32_t fPreviewClockID = 0;

	int64_t fMediaLength = 0;
	int64_t fInPoint = 0;
	int64_t fOutPoint = 0;
	int32_t fTimeItemID = 0;  // the channel's first media item
	bool fPlaying = false;
	bool fHasAudio = false;
	bool fHasTimeControls = true;
	bool fLiveAudio = false;  // the source is a live source with audio
	bool fTabDriven = false;
	bool fLockedToLive = false;
	int32_t fLiveChannelID = 0;
	int32_t fAudioSourceID = 0;

	std::unique_ptr<qoAudioMeterBinder> fBinder;
	ewAudioMeter_XI* fMeters[2] = {};  // references held
	bool fMeterTickerRunning = false;
	std::unique_ptr<qoTicker> fShotAudioTicker;
	std::unique_ptr<roRenderProgram, void (*)(roRenderProgram*)> fShotAudioProgram;
	roMediaBuffer* fShotAudioOutput = nullptr;  // a reference held
};
