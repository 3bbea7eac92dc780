// What the shot editor copies to the on-air instance with "locked to
// live": set values and cleared ones alike, the mute above all.
#include <gtest/gtest.h>

#include "qosePanelGlass.h"
#include "roEventAccessor.h"
#include "roFieldIDs.h"
#include "roTheater.h"
#include "roVolumeAccessor.h"
#include "zRecord.h"
#include "zUndo.h"

namespace {

bool is_muted(roTheater& theater, int32_t eventID)
{
	theater.LockRead();
	const zRecord* record = theater.GetRecord(eventID);
	const bool muted = record != nullptr && record->AsBool(kRoFieldMute, false);
	theater.UnlockRead();
	return muted;
}

void set_mute(roTheater& theater, int32_t eventID, zUndo& undo, bool mute)
{
	roEventAccessor event(eventID, &theater, roEventAccessor::kLockWriteHeld, &undo);
	roVolumeAccessor volume;
	ASSERT_EQ(event.GetVolumeAccessor(&volume), 0);
	ASSERT_EQ(volume.SetMute(mute), 0);
}

// Muting the edited channel mutes the on-air one; unmuting it (the mute
// removed) unmutes the on-air one as well.
TEST(qoseCopyValues, AClearedMuteReachesTheOnAirInstance)
{
	roTheater theater(0, 1000000);
	zUndo undo;
	theater.LockWrite();
	const int32_t edited = theater.AddEvent(roTheater::kTypeSource, theater.GetMainSceneID(), nullptr, 0, 0, 0);
	const int32_t onAir = theater.AddEvent(roTheater::kTypeSource, theater.GetMainSceneID(), nullptr, 0, 0, 0);
	theater.UnlockWrite();
	const zVarID keys[] = {kRoFieldMute, kRoFieldVolume};
	auto copy = [&] {
		roEventAccessor from(edited, &theater, roEventAccessor::kLockPerCall, &undo);
		roEventAccessor to(onAir, &theater, roEventAccessor::kLockPerCall, &undo);
		copy_event_values(&from, &to, keys, 2);
	};

	set_mute(theater, edited, undo, true);
	copy();
	EXPECT_TRUE(is_muted(theater, onAir));
	set_mute(theater, edited, undo, false);
	copy();
	EXPECT_FALSE(is_muted(theater, onAir)) << "the unmute stayed in the editor";
}

}  // namespace
