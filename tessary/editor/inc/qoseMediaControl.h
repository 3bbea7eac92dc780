#pragma once
#include <cstdint>

class bChannelAccessor;
class bMediaAccessor;
class bShotModel;
class moClock;
class roRenderer;

// Plays, pauses and moves the media of a shot's channels by writing the
// play fields of their media items ('rmph', 'ract', 'racd', 'racf'); the
// engine plays each item from them. Every time here is in the theater's
// time scale; a renderer's media times are converted to it exactly (one
// truncation of the full product). None of these writes is undoable.
//
// A small value made for one use on whatever thread calls it: the GUI
// thread, or the playback panel's time watcher. Play, Pause and Seek take
// the model's write lock for the whole channel; MediaTime and
// ChannelDuration leave locking to the caller.
class qoseMediaControl {
public:
	static constexpr uint32_t kVideo = 2;  // media kinds: 'vido' items
	static constexpr uint32_t kAudio = 4;  // 'audo' items
	static constexpr uint32_t kVideoAndAudio = kVideo | kAudio;

	static constexpr int32_t kActionSeek = 0;
	static constexpr int32_t kActionPlay = 6;
	static constexpr int32_t kActionPause = 8;
	static constexpr int32_t kStoppedFlags = 24;  // 'racf' of a paused or sought item

	// The model and the clock are borrowed; the clock may be null for
	// MediaTime and ChannelDuration, which do not read it.
	qoseMediaControl(bShotModel* model, moClock* clock, uint32_t mediaKinds)
		: fModel(model), fClock(clock), fKinds(mediaKinds) {}

	// 0, or the clock's error, or zerr_bad_argument without a clock
	// (nothing is written then).
	int32_t Play(bChannelAccessor* channel) { return apply(channel, kActionPlay, 0); }
	int32_t Pause(bChannelAccessor* channel) { return apply(channel, kActionPause, 0); }
	// The position is cut to the media's length.
	int32_t Seek(bChannelAccessor* channel, int64_t position) { return apply(channel, kActionSeek, position); }
	// Every channel of the shot now on each program layer, kinds 1 to 5.
	void PlayAll() { apply_all(kActionPlay); }
	void PauseAll() { apply_all(kActionPause); }

	// The item's position at the clock time; 0 without a source or a
	// cached renderer.
	int64_t MediaTime(int64_t clockTime, bMediaAccessor* item);
	// The longer of the channel's audio and video lengths (the video's
	// when there is no audio); 0 with nothing cached. Answers 0, or
	// zerr_bad_argument without outLength.
	int32_t ChannelDuration(bChannelAccessor* channel, int64_t* outLength);
	// 'rmph' 0 on every media item of the channel.
	void ResetPlayheads(bChannelAccessor* channel);

	// value x toScale / fromScale, truncated, exact through 128 bits and
	// saturated at the 64-bit range; 0 when fromScale is not positive.
	static int64_t ConvertTime(int64_t value, int64_t toScale, int64_t fromScale);

private:
	int32_t apply(bChannelAccessor* channel, int32_t action, int64_t position);
	void apply_item(bMediaAccessor* item, int32_t action, int64_t position, int64_t now);
	void apply_all(int32_t action);
	roRenderer* renderer_of(bMediaAccessor* item);  // null without source or cache entry

	bShotModel* fModel;  // borrowed
	moClock* fClock;     // borrowed
	uint32_t fKinds;
};
