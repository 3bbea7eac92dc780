#pragma once
#include <cstdint>

#include "roUndoableSetter.h"

class zRecord;

// Reads and writes the volume and mute of a source event, as the audio
// mixer reads them: volume 'ravl' (a linear gain, stored only when not
// 0.7) and mute 'ravm' (stored only when true). Obtained from
// roEventAccessor::GetVolumeAccessor; takes no lock, like the object
// accessors. Setters record undo, do nothing without a record, and answer
// 0 or roerr_accessor_read_only.
class roVolumeAccessor {
public:
	static constexpr float kDefaultVolume = 0.7f;

	void SetRecord(zRecord* record) { fRecord = record; }
	zRecord* GetRecord() const { return fRecord; }
	roUndoableSetter& Setter() { return fSetter; }

	float GetVolume() const;
	int32_t SetVolume(float volume);
	bool IsMuted() const;
	int32_t SetMute(bool mute);

private:
	roUndoableSetter fSetter;
	zRecord* fRecord = nullptr;  // not owned
};
