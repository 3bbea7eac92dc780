/*
 * Keeps volume and mute in one record through a setter that may be read-only. Default values are
 * removed, not stored, so a missing field and a null record both read as default volume, unmuted.
 */
#include "roVolumeAccessor.h"

#include "roErrors.h"
#include "roFieldIDs.h"
#include "zRecord.h"

float roVolumeAccessor::GetVolume() const
{
	return fRecord != nullptr ? fRecord->AsFloat(kRoFieldVolume, kDefaultVolume) : kDefaultVolume;
}

int32_t roVolumeAccessor::SetVolume(float volume)
{
	if (fSetter.IsReadOnly())
		return roerr_accessor_read_only;
	// Exact comparison: a value merely near the default is stored.
	if (volume == kDefaultVolume)
		fSetter.Remove(fRecord, kRoFieldVolume);
	else
		fSetter.SetFloat(fRecord, kRoFieldVolume, volume);
	return 0;
}

bool roVolumeAccessor::IsMuted() const
{
	return fRecord != nullptr && fRecord->AsBool(kRoFieldMute, false);
}

int32_t roVolumeAccessor::SetMute(bool mute)
{
	if (fSetter.IsReadOnly())
		return roerr_accessor_read_only;
	if (mute)
		fSetter.SetBool(fRecord, kRoFieldMute, true);
	else
		fSetter.Remove(fRecord, kRoFieldMute);
	return 0;
}
