/*
 * Starts, stops and positions the media items of a channel, or of the current shots on the layers
 * from kLayerOverlay to kLayerText. apply_all goes through shots and channels to apply, which
 * reads the clock and hands each item to apply_item. Durations come from the renderer found in the
 * model's cache and are converted to the model's time scale. ResetPlayheads uses neither clock nor
 * renderer, so it also works on an object made without a clock.
 */
#include "qoseMediaControl.h"

#include <climits>

#include "bShotAccessors.h"
#include "bShotModel.h"
#include "moClock.h"
#include "moMediaKeys.h"
#include "qoShotFactory.h"
#include "roRenderer.h"
#include "roRendererCache.h"
#include "roTheater.h"
#include "zErrors.h"
#include "zRecord.h"

namespace {

constexpr int32_t kPlayBit = 2;
constexpr int32_t kPlayingBit = 4;
constexpr int32_t kPauseBit = 8;

// Other media types give 0, which makes apply_item pass over the item.
uint32_t kind_bit(int32_t mediaType)
{
	if (uint32_t(mediaType) == 'vido')
		return qoseMediaControl::kVideo;
	if (uint32_t(mediaType) == 'audo')
		return qoseMediaControl::kAudio;
	return 0;
}

}  // namespace

// Rounds toward zero: 100 units at scale 90000 become 0 at scale 600, and 90000 units become 600.
// A source scale of 0 or less gives 0, and results beyond 64 bits are clamped before the cast.
int64_t qoseMediaControl::ConvertTime(int64_t value, int64_t toScale, int64_t fromScale)
{
	if (fromScale <= 0)
		return 0;
	// A day at a million units a second times a 90 kHz scale already
	// passes 2^63: the product is taken in 128 bits and truncated once.
	const __int128 units = __int128(value) * toScale / fromScale;
	if (units > INT64_MAX)
		return INT64_MAX;
	if (units < INT64_MIN)
		return INT64_MIN;
	return int64_t(units);
}

roRenderer* qoseMediaControl::renderer_of(bMediaAccessor* item)
{
	const int32_t source = item->GetSourceID();
	roRenderer* renderer = nullptr;
	if (source == 0 || !fModel->RendererCache()->Find(source, &renderer))
		return nullptr;
	return renderer;
}

int32_t qoseMediaControl::apply(bChannelAccessor* channel, int32_t action, int64_t position)
{
	if (fClock == nullptr)
		return zerr_bad_argument;
	// One clock reading serves the whole channel, so its items start or stop at the same time.
	mo_time_rec now;
	if (int32_t err = fClock->GetTime(now); err < 0)
		return err;
	fModel->LockWrite();
	bMediaAccessor item;
	for (int32_t n = 0; channel->MediaItemAt(&item, n) == 0; n++)
		apply_item(&item, action, position, now.media_time);
	fModel->UnlockWrite();
	return 0;
}

void qoseMediaControl::apply_item(bMediaAccessor* item, int32_t action, int64_t position, int64_t now)
{
	const uint32_t kind = kind_bit(item->GetMediaType());
	if (kind == 0 || (fKinds & kind) == 0)
		return;
	roRenderer* renderer = renderer_of(item);
	if (renderer == nullptr || renderer->Timescale() == 0)
		return;
	const int64_t length = ConvertTime(renderer->Duration(), fModel->TimeScale(), renderer->Timescale());
	// A pause ignores the caller's position and takes the point the item has reached now.
	if (action == kActionPause)
		position = item->MediaTimeAt(now, renderer->Timescale(), renderer->Duration(), 0);
	// Action 2 sets the playhead and plays, 6 plays on from the playhead as it stands, and 8 sets
	// the playhead and stops. A position past the end is cut to the length.
	if ((action & kPlayingBit) == 0 || (action & kPauseBit) != 0)
		item->SetPlayhead(position > length ? length : position);
	if ((action & kPlayBit) != 0)
		item->SetAction(now, length, item->GetDefaultAction());
	else
		item->SetAction(now, 0, kStoppedFlags);
}

void qoseMediaControl::apply_all(int32_t action)
{
	for (int32_t kind = kLayerOverlay; kind <= kLayerText; kind++) {
		bShotAccessor shot;
		fModel->CurrentShotOfLayer(&shot, kind);
		if (shot.GetRecordID() == 0)
			continue;
		bShotChannelIterator channels(&shot);
		for (channels.Start(); channels.fValid; channels.Next())
			apply(&channels.fChannel, action, 0);
	}
}

int64_t qoseMediaControl::MediaTime(int64_t clockTime, bMediaAccessor* item)
{
	roRenderer* renderer = renderer_of(item);
	if (renderer == nullptr)
		return 0;
	return item->MediaTimeAt(clockTime, renderer->Timescale(), renderer->Duration(), 0);
}

int32_t qoseMediaControl::ChannelDuration(bChannelAccessor* channel, int64_t* outLength)
{
	if (outLength == nullptr)
		return zerr_bad_argument;
	*outLength = 0;
	int64_t video = 0;
	int64_t audio = 0;
	bMediaAccessor item;
	for (int32_t n = 0; channel->MediaItemAt(&item, n) == 0; n++) {
		roRenderer* renderer = renderer_of(&item);
		if (renderer == nullptr)
			continue;
		const int64_t length = ConvertTime(renderer->Duration(), fModel->TimeScale(), renderer->Timescale());
		zRecord format;
		renderer->GetFormat(&format, 0);
		// The type comes from the renderer's format, not from the item. A later item of the same
		// type replaces the length of an earlier one.
		const uint32_t type = format.AsUInt32(kMoType, 0);
		if (type == 'vido')
			video = length;
		else if (type == 'audo')
			audio = length;
	}
	*outLength = LaterTime(audio, video);
	return 0;
}

// Takes no lock itself; apply_selection in the media panel calls it under the model's write lock.
void qoseMediaControl::ResetPlayheads(bChannelAccessor* channel)
{
	bMediaAccessor item;
	for (int32_t n = 0; channel->MediaItemAt(&item, n) == 0; n++)
		item.SetPlayhead(0);
}
