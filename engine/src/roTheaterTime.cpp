/*
 * Works out where a source stands at a given theater time, from the action fields in its record.
 * event_time does the arithmetic in theater units, through helpers that clamp instead of
 * overflowing, and scale_time converts the resulting position to media units as the last step.
 * EventTimeAt is a narrower entry that asks for just the media time and the position.
 */
#include <cmath>
#include <limits>

#include "roFieldIDs.h"
#include "roTheater.h"
#include "zRecord.h"

namespace {

// Times come from documents: a hostile value must saturate, not overflow.
int64_t sub(int64_t a, int64_t b)
{
	int64_t result;
	if (!__builtin_sub_overflow(a, b, &result))
		return result;
	// A difference can leave the range upward only when b is negative, so the sign of b picks the
	// limit.
	return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

int64_t add(int64_t a, int64_t b)
{
	int64_t result;
	if (!__builtin_add_overflow(a, b, &result))
		return result;
	return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// The loop position: the remainder takes the sign of the dividend; a
// loop of no length does not wrap.
int64_t loop_position(int64_t elapsed, int64_t length)
{
	// The minimum value divided by -1 does not fit in 64 bits, and the remainder is undefined with
	// it, so that pair is kept away from the % below.
	if (length == 0 || (length == -1 && elapsed == std::numeric_limits<int64_t>::min()))
		return elapsed;
	return elapsed % length;
}

}  // namespace

int64_t roTheater::scale_time(int64_t value, int64_t fromScale, int64_t toScale)
{
	if (fromScale == 0)
		return 0;
	// Adding 0.5 before floor rounds halves upward: 2.5 gives 3 and -2.5 gives -2.
	const double scaled = std::floor(double(toScale) / double(fromScale) * double(value) + 0.5);
	if (std::isnan(scaled))
		return 0;
	// As a double this limit is 2^63, one more than int64_t holds, so equality must clamp too; the
	// cast would be undefined.
	if (scaled >= 9223372036854775807.0)
		return std::numeric_limits<int64_t>::max();
	if (scaled <= -9223372036854775808.0)
		return std::numeric_limits<int64_t>::min();
	return int64_t(scaled);
}

// The media's duration is not consulted: the action's own ('racd')
// governs, and a source without an action stands at its start.
bool roTheater::event_time(int64_t time, const zRecord* event, int32_t flags, int64_t mediaTimescale,
	int64_t, int64_t theaterTimescale, int64_t* outMediaTime, int64_t* outPosition,
	float* outProgress, int32_t* outEndMode, int64_t* outActionDuration)
{
	int32_t endMode = kEndPlaying;
	float progress = 0.0f;
	int64_t position = 0;
	const int64_t actionTime = event->AsInt64(kRoFieldActionTime, -1);
	const int64_t duration = event->AsInt64(kRoFieldActionDuration, -1);
	if (actionTime != -1 && duration != -1) {
		int64_t elapsed = sub(time, actionTime);
		if (elapsed < 0)
			elapsed = 0;
		int64_t playhead = event->AsInt64(kRoFieldRoPlayhead, 0);
		int64_t mediaIn = 0;
		int64_t mediaOut = 0;
		// kActionAtInPoint overrides kActionNoInOut, since it needs the in point.
		const bool noInOut = (flags & kActionNoInOut) != 0 && (flags & kActionAtInPoint) == 0;
		if (mediaTimescale != 0 && !noInOut) {
			const zVariable* in = event->Find(kRoFieldMediaIn);
			mediaIn = in != nullptr ? in->AsInt64(0) : 0;
			if (mediaIn < 0)
				mediaIn = 0;
			if (in != nullptr && (playhead <= 0 || playhead < mediaIn))
				playhead = mediaIn;
			mediaOut = event->AsInt64(kRoFieldMediaOut, 0);
		}
		if ((flags & kActionAtInPoint) != 0) {
			playhead = mediaIn;
			elapsed = 0;
			mediaOut = 0;
		}
		// With duration 100, out 10 and playhead 20, remaining is 70: elapsed 30 plays at position
		// 50, progress 0.5.
		const int64_t remaining = sub(sub(duration, mediaOut), playhead);
		bool playing = false;
		int64_t lead = 0;
		if (duration != 0 && remaining < 0) {
			// A playhead past the out point is pulled back to it: with duration 100, out 10 and
			// playhead 95, remaining is -5 and the playhead becomes 90.
			playhead = add(playhead, remaining);
		} else if (elapsed < remaining) {
			position = add(playhead, elapsed);
			playing = true;
		} else if (duration != 0) {
			lead = remaining;
		}
		if (!playing) {
			if ((flags & kActionLoop) != 0) {
				// With duration 100, in 20, out 10 and playhead 20, elapsed 80 is 10 past the end,
				// so the loop stands at 30.
				position = add(loop_position(sub(elapsed, lead), sub(sub(duration, mediaOut), mediaIn)), mediaIn);
			} else if ((flags & (kActionHold | kActionHoldOnce)) != 0) {
				position = add(playhead, lead);
				endMode = (flags & kActionHoldOnce) != 0 ? kEndFinished : kEndHeld;
			} else {
				position = elapsed;
			}
		}
		progress = duration > 0 ? float(double(position) / double(duration)) : 1.0f;
	}
	if (outMediaTime != nullptr)
		*outMediaTime = mediaTimescale != 0 ? scale_time(position, theaterTimescale, mediaTimescale) : 0;
	if (outPosition != nullptr)
		*outPosition = position;
	if (outProgress != nullptr)
		*outProgress = progress;
	if (outEndMode != nullptr)
		*outEndMode = endMode;
	if (outActionDuration != nullptr)
		*outActionDuration = duration;
	return true;
}

void roTheater::EventTimeAt(int64_t time, const zRecord* event, int32_t flags, int64_t theaterTimescale,
	int64_t mediaTimescale, int64_t duration, int64_t* outMediaTime, int64_t* outPosition)
{
	// The two timescales change places between the signatures; both are int64_t, so a mix-up would
	// compile.
	event_time(time, event, flags, mediaTimescale, duration, theaterTimescale, outMediaTime, outPosition,
		nullptr, nullptr, nullptr);
}
