#pragma once
#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

class zRecord;
struct mgCodecEntry;
struct mgVideoSettings;
struct mgAudioSettings;

// The track the editor writes: the held track's keys (those the editor
// does not know stay), then the settings over them, one of video or audio.
// An empty "qt_specific", and 'mbps' with no sample size chosen, are
// removed.
void mgMergeTrack(const zRecord* held, const mgVideoSettings* video, const mgAudioSettings* audio, zRecord& track);
// FFmpeg's codec of a catalogue entry, by its four-character code; 16-bit
// PCM for no audio encoder.
AVCodecID mgCodecIdOf(const mgCodecEntry* entry, bool video);
