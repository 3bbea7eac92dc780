#pragma once
#include "zStringID.h"

// Field names of media records, registered with these fixed IDs by the
// media module at boot (moPilt::string_defines).
constexpr zVarID kMoCompressed = 'momp';            // "compressed": the track is compressed (bool)
constexpr zVarID kMoType = 'type';                  // "type": media or record type
constexpr zVarID kMoTimescale = 'tmsc';             // "timescale": time units per second
constexpr zVarID kMoDuration = 'dura';              // "duration"
constexpr zVarID kMoTime = 'mtim';                  // "time": time of a sample
constexpr zVarID kMoQuality = 'mqua';               // "quality"
constexpr zVarID kMoWidth = 'mwid';                 // "mo_width": pixels
constexpr zVarID kMoHeight = 'mhei';                // "mo_height": pixels
constexpr zVarID kMoBytesPerRow = 'mbpr';           // "bpr"
constexpr zVarID kMoColourSpace = 'mcol';           // "colourspace": a moColourSpace code
constexpr zVarID kMoFPS = 'mfps';                   // "fps": frames per second (float)
constexpr zVarID kMoDisplayRect = 'mdiR';           // "display_rect"
constexpr zVarID kMoSampleRate = 'msmr';            // "samplerate": samples per second
constexpr zVarID kMoChannels = 'mcha';              // "channels"
constexpr zVarID kMoBitsPerSample = 'mbps';         // "bps": bits per audio sample
constexpr zVarID kMoTargetBitRate = 'mtbr';         // "target_bit_rate"
constexpr zVarID kMoLimitBitRate = 'mlbr';          // "limit_bit_rate"
constexpr zVarID kMoProfile = 'mpro';               // "profile": codec profile
constexpr zVarID kMoVideoTracks = 'mvid';           // "video_tracks"
constexpr zVarID kMoAudioTracks = 'maut';           // "audio_tracks"
constexpr zVarID kMoStillImageTracks = 'mvit';      // "still_image_tracks"
constexpr zVarID kMoMulticastVideoAddress = 'mVMA';  // "multicast_video_address"
constexpr zVarID kMoMulticastAudioAddress = 'mAMA';  // "multicast_audio_address"
constexpr zVarID kMoMulticastTTL = 'mAMT';          // "multicast_ttl"
constexpr zVarID kMoCodecName = 'mcon';             // "codecname" (text)
constexpr zVarID kMoSequence = 'mseq';              // "sequence": sample sequence number
constexpr zVarID kMoLiveSequence = 'mleq';          // "live_sequence"
constexpr zVarID kMoKeySequence = 'mkeq';           // "key_sequence"
constexpr zVarID kMoEnabled = 'mena';               // "mo_enabled": the track is enabled (bool)

// Media types, the values of kMoType.
constexpr uint32_t kMoTypeVideo = 'vido';
constexpr uint32_t kMoTypeAudio = 'audo';
