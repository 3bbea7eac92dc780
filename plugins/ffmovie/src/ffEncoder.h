#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/rational.h>
}

#include "zScale.h"

struct AVAudioFifo;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct SwsContext;
class zRecord;

struct ffFrameFree {
	void operator()(AVFrame* frame) const;
};
using ffFramePtr = std::unique_ptr<AVFrame, ffFrameFree>;

// One track's encoder, made from a preset's track record: "H.264" (x264,
// tuned for low latency, 'mpro' 66 or 'base' Baseline, else Main), "MPEG-4 Video",
// "MPEG-4 Audio" (AAC) or, for audio, "None" (16-bit PCM). Every encoder
// writes global headers, which a file header needs. Video key frames come
// every "qt_kfe" frames when "qt_kfe_enabled" is on (or absent, as in the
// shipped presets), else every two seconds; the bit rate is the data-rate
// limit when it is on, else 'mtbr', else the picture quality follows
// "qt_quality". AAC takes its bit rate from the parameters in
// "qt_specific", else 'mtbr', else 128 kbit/s. Samples come in the
// stream's format ('2vuy' or 'rgb ' pictures; interleaved float or 16-bit
// audio) and are converted for the encoder. Pictures are converted on
// the writer's thread (one at a time) and encoded on the encoder's thread
// (one at a time), which makes every other call.
class ffEncoder {
public:
	using PacketSink = std::function<int32_t(AVPacket* packet)>;
	// A picture converted for the encoder, stamped in the codec's time base.
	struct Picture {
		ffFramePtr frame;
		int64_t duration = 1;  // in the codec's time base
		size_t Bytes() const;  // what its planes hold
	};

	ffEncoder() = default;
	~ffEncoder();
	ffEncoder(const ffEncoder&) = delete;
	ffEncoder& operator=(const ffEncoder&) = delete;

	// Whether the track record names an encoder this plug-in has.
	static bool CanEncode(const zRecord& track);
	// 0; zerr_unsupported_format for a codec without encoder; moerr_bad_size
	// for sizes, rates or channel counts beyond the limits.
	int32_t Open(const zRecord& track);

	AVCodecContext* Context() const { return fCodec; }
	// The next picture becomes a key frame (an output joining a running
	// movie starts at one). Any thread.
	void RequestKeyFrame() { fKeyFrameWanted = true; }
	bool IsVideo() const { return fVideo; }
	// What the track asks of an RTP muxer: its "rtpflags" (empty for the
	// muxer's default packetizer) and its largest packet in bytes (0 for
	// the muxer's own).
	const std::string& RTPFlags() const { return fRTPFlags; }
	int32_t MaxPacketSize() const { return fMaxPacketSize; }

	// The writer's thread: converts one picture of colourSpace with
	// bytesPerRow at time, lasting duration (both in timescale units; a
	// duration of 0 or less lasts one frame of the track's rate), into a
	// picture of its own for EncodePicture. Stamps only grow.
	int32_t ConvertPicture(const uint8_t* pixels, int64_t size, uint32_t colourSpace, int32_t width,
		int32_t height, int64_t bytesPerRow, int64_t time, int64_t duration, int64_t timescale, Picture* out);
	// Encodes a converted picture and hands every packet made to sink. Each
	// packet lasts as long as its picture, the last one included.
	int32_t EncodePicture(Picture& picture, const PacketSink& sink);
	// Encodes frames of interleaved samples (bits 32: float, 16: integer).
	// The first call's time (in timescale units) stamps the first sample;
	// from there the samples are counted, so that sound and pictures share
	// the times the writer gives.
	int32_t EncodeSamples(const uint8_t* samples, int32_t frames, int32_t rate, int32_t channels,
		int32_t bits, int64_t time, int64_t timescale, const PacketSink& sink);
	// Gives what the encoder still holds.
	int32_t Flush(const PacketSink& sink);

private:
	void read_packetizer(const zRecord& track, AVCodecID codec);
	int32_t send(AVFrame* frame, const PacketSink& sink);
	int32_t encode_queued(bool all, const PacketSink& sink);

	AVCodecContext* fCodec = nullptr;  // owned
	bool fVideo = false;
	AVFrame* fFrame = nullptr;         // owned; the sound being encoded
	AVPacket* fPacket = nullptr;       // owned
	SwsContext* fScaler = nullptr;     // owned; the writer's
	zScaleScratch fScratch;            // the writer's; what libswscale reads past a picture
	SwrContext* fResampler = nullptr;  // owned
	int fResamplerRate = 0;
	int fResamplerChannels = 0;
	int fResamplerBits = 0;
	AVAudioFifo* fQueue = nullptr;     // owned; converted samples waiting for a whole frame
	int64_t fSamplesSent = INT64_MIN;  // audio time stamp of the next frame; unset before the first
	int64_t fLastPts = INT64_MIN;      // video, the writer's: stamps only grow
	int64_t fFrameDuration = 1;        // video: of the picture being encoded, in the codec's time base
	std::atomic<bool> fKeyFrameWanted{false};
	std::string fRTPFlags;
	int32_t fMaxPacketSize = 0;
};
