#pragma once
#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

// The RTP packetizers a stream's track can be sent with, by the track's
// codec: what the packetizer dialog lists, and what the writer tells
// FFmpeg's RTP muxer. The codes are this format's own and are stored in
// presets as "qt_packetizer_4cc".
struct mgPacketizer {
	const char* name;
	uint32_t code;
	const char* rtpFlags;  // the muxer's "rtpflags"; empty for its default
};

constexpr uint32_t kMgPacketizerH264 = 'h264';        // packetization mode 1: NAL units split and joined
constexpr uint32_t kMgPacketizerH264Single = 'h26s';  // mode 0: one NAL unit a packet
constexpr uint32_t kMgPacketizerAACGeneric = 'mp4g';  // mpeg4-generic, RFC 3640
constexpr uint32_t kMgPacketizerAACLATM = 'latm';     // MP4A-LATM, RFC 3016
constexpr uint32_t kMgPacketizerH263 = 'h263';        // RFC 4629
constexpr uint32_t kMgPacketizerMPEG4Video = 'mp4v';  // MP4V-ES, RFC 3016
constexpr uint32_t kMgPacketizerDefault = 'dflt';     // whatever the muxer does for the codec

// The packetizers of the codec, the muxer's default first; never empty.
std::vector<mgPacketizer> mgPacketizersFor(AVCodecID codec);
// The packetizer of that code among the codec's; null when it is not one
// of them.
const mgPacketizer* mgFindPacketizer(AVCodecID codec, uint32_t code);
