/*
 * Turns pictures or sound into compressed packets with libavcodec, set up from a track's settings
 * record. Open comes first and fixes the codec, its time base and its input format. A picture is
 * scaled and stamped by ConvertPicture and compressed later by EncodePicture; sound is resampled
 * into a queue by EncodeSamples and cut into frames of the codec's size. Both paths end in send,
 * which hands the finished packets to the caller's sink. Flush comes last, as the encoder takes no
 * more input after it.
 */
#include "ffEncoder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "ffFormat.h"
#include "mgAACParameters.h"
#include "mgCodecCatalogue.h"
#include "mgHex.h"
#include "mgPacketizers.h"
#include "mgPresetRecord.h"
#include "zScale.h"
#include "moColourSpace.h"
#include "moErrors.h"
#include "moMediaKeys.h"
#include "zErrors.h"
#include "zRecord.h"

namespace {

constexpr int kAudioFrameSamples = 1024;  // PCM has no frame size of its own

// The H.264 profile comes as its number from the shipped presets and as a
// four-character code from the export settings' editor.
bool is_baseline(int32_t profile)
{
	return profile == 66 || profile == int32_t('base');
}

const AVCodec* find_encoder(const zRecord& track)
{
	return mgFindEncoder(track.AsCString(kMoCodecName, "None"), track.AsUInt32(kMoType, 0) == kMoTypeVideo);
}

// Frames between key frames: the editor's interval when it turned the
// interval on; shipped presets give the interval without the switch. An
// interval of 0 or less asks for nothing, so the encoder's two seconds hold.
int key_frame_interval(const zRecord& track, float fps)
{
	// A missing switch counts as on when an interval is present: 90 alone gives 90, while 90 with
	// the switch off at 30 fps gives 60.
	const bool wanted = track.AsBool(kMgKeyFramesEnabled, track.ExistsName(kMgKeyFrameInterval));
	const int32_t interval = track.AsInt32(kMgKeyFrameInterval, 0);
	return wanted && interval > 0 ? interval : std::max(1, int(fps * 2));
}

// The video bit rate in kbit/s: the editor's data-rate limit when it is on,
// else the preset's target; 0 leaves the rate to the quality.
int32_t video_kbps(const zRecord& track)
{
	// A limit that is on but not above 0 falls through to the target, and a negative target
	// becomes 0.
	if (track.AsBool(kMgLimitEnabled, false) && track.AsInt32(kMgLimitKbps, 0) > 0)
		return track.AsInt32(kMgLimitKbps, 0);
	return std::max(0, track.AsInt32(kMoTargetBitRate, 0));
}

// The quality of a track without a bit rate, from the editor's 0 to 1024
// (512 normal): x264's constant rate factor from 40 down to 14, the other
// encoders' fixed quantiser from 31 down to 2.
void set_quality(AVCodecContext* codec, const char* name, int32_t quality, AVDictionary** options)
{
	// The normal 512 gives 0.5, so a rate factor of 27 for x264 or a quantiser of 16.5 for the
	// others. Values outside the range are clamped to its ends.
	const double q = std::clamp(quality, 0, 1024) / 1024.0;
	if (std::strcmp(name, "libx264") == 0) {
		av_dict_set(options, "crf", std::to_string(int(40.0 - 26.0 * q)).c_str(), 0);
		return;
	}
	// The flag makes the encoder use a fixed quantiser; EncodePicture tests it and copies
	// global_quality into each picture.
	codec->flags |= AV_CODEC_FLAG_QSCALE;
	codec->global_quality = int(FF_QP2LAMBDA * (31.0 - 29.0 * q));
}

// The audio bit rate in kbit/s: the AAC encoder's own parameters when the
// editor wrote them, else the preset's target, else 128 for AAC.
int32_t audio_kbps(const zRecord& track, AVCodecID codec)
{
	std::vector<uint8_t> specific;
	mgAACParameters parameters;
	// The tests run left to right, so parameters is read only after the hex text and its bytes
	// have both decoded. A stored rate of 0 falls through to the target.
	if (codec == AV_CODEC_ID_AAC && mgDecodeHex(track.AsCString(kMgSpecific, nullptr), &specific) &&
		mgAACParametersFromBytes(specific.data(), specific.size(), &parameters) && parameters.bitRateKbps > 0)
		return parameters.bitRateKbps;
	if (const int32_t rate = track.AsInt32(kMoTargetBitRate, 0); rate > 0)
		return rate;
	return codec == AV_CODEC_ID_AAC ? 128 : 0;
}

AVPixelFormat source_format(uint32_t colourSpace)
{
	switch (colourSpace) {
	case '2vuy':
		return AV_PIX_FMT_UYVY422;
	case 'yuvs':
		return AV_PIX_FMT_YUYV422;
	case 'rgb ':
	case 'rgba':
		// Both codes are read as four bytes a pixel, blue first.
		return AV_PIX_FMT_BGRA;
	default:
		return AV_PIX_FMT_NONE;
	}
}

}  // namespace

ffEncoder::~ffEncoder()
{
	// These calls accept null, so an encoder that was never opened, or whose Open failed halfway,
	// is freed the same way.
	avcodec_free_context(&fCodec);
	av_frame_free(&fFrame);
	av_packet_free(&fPacket);
	sws_freeContext(fScaler);
	swr_free(&fResampler);
	av_audio_fifo_free(fQueue);
}

bool ffEncoder::CanEncode(const zRecord& track)
{
	return find_encoder(track) != nullptr;
}

int32_t ffEncoder::Open(const zRecord& track)
{
	const AVCodec* codec = find_encoder(track);
	if (codec == nullptr)
		return zerr_unsupported_format;
	fVideo = track.AsUInt32(kMoType, 0) == kMoTypeVideo;
	fCodec = avcodec_alloc_context3(codec);
	fFrame = av_frame_alloc();
	fPacket = av_packet_alloc();
	if (fCodec == nullptr || fFrame == nullptr || fPacket == nullptr)
		return zerr_no_memory;
	// Puts the codec's headers into extradata once instead of repeating them in the key frames.
	fCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
	AVDictionary* options = nullptr;
	if (fVideo) {
		const int32_t width = track.AsInt32(kMoWidth, 0);
		const int32_t height = track.AsInt32(kMoHeight, 0);
		// Width and height must be even because 4:2:0 keeps one chroma sample for each two by two
		// pixels.
		if (moColourSpace::FrameBytes(height, moColourSpace::BytesPerRow(width, 'RGBA', false)) < 0 ||
			width % 2 != 0 || height % 2 != 0)
			return moerr_bad_size;
		const float fps = track.AsFloat(kMoFPS, 30.0f);
		// Written as a negated range so that a NaN rate is refused too.
		if (!(fps > 0.0f && fps <= 240.0f))
			return moerr_bad_size;
		fCodec->width = width;
		fCodec->height = height;
		fCodec->pix_fmt = AV_PIX_FMT_YUV420P;
		fCodec->framerate = av_d2q(fps, 100000);
		// One tick is one frame: 25 fps gives a time base of 1/25, and successive pictures are
		// stamped 0, 1, 2.
		fCodec->time_base = av_inv_q(fCodec->framerate);
		fCodec->gop_size = key_frame_interval(track, fps);
		// With no B-frames a picture never depends on a later one, so packets leave in display
		// order.
		fCodec->max_b_frames = 0;
		if (const int32_t rate = video_kbps(track); rate > 0) {
			fCodec->bit_rate = int64_t(rate) * 1000;
			if (track.AsBool(kMgHardLimit, false)) {
				fCodec->rc_max_rate = fCodec->bit_rate;
				// The buffer holds one second at the peak rate: 800 kbit/s gives 800000 bits.
				fCodec->rc_buffer_size = int(fCodec->bit_rate);
			}
		} else {
			set_quality(fCodec, codec->name, track.AsInt32(kMgQuality, 512), &options);
		}
		if (std::strcmp(codec->name, "libx264") == 0) {
			av_dict_set(&options, "tune", "zerolatency", 0);
			av_dict_set(&options, "forced-idr", "1", 0);  // a requested key frame is one a decoder can start at
			av_dict_set(&options, "preset", "veryfast", 0);
			av_dict_set(&options, "profile", is_baseline(track.AsInt32(kMoProfile, 0)) ? "baseline" : "main", 0);
		}
	} else {
		const int32_t rate = track.AsInt32(kMoSampleRate, 44100);
		const int32_t channels = track.AsInt32(kMoChannels, 2);
		if (rate < 8000 || rate > 96000 || channels < 1 || channels > 2)
			return moerr_bad_size;
		fCodec->sample_rate = rate;
		av_channel_layout_default(&fCodec->ch_layout, channels);
		// The encoder's first listed format is used, and the resampler and the queue are both set
		// up to match it.
		fCodec->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
		// Stamps count samples, which lets encode_queued advance them by the frame's sample count.
		fCodec->time_base = AVRational{1, rate};
		if (const int32_t bitRate = audio_kbps(track, codec->id); bitRate > 0)
			fCodec->bit_rate = int64_t(bitRate) * 1000;
	}
	read_packetizer(track, codec->id);
	const int err = avcodec_open2(fCodec, codec, &options);
	// avcodec_open2 leaves the options it did not use in the dictionary, so it is freed on success
	// and failure alike.
	av_dict_free(&options);
	if (err < 0)
		return ffResult(err);
	if (!fVideo) {
		// Made after the codec is open, in the encoder's own format and channel count. 4096 is
		// only the starting size, as the queue grows when written to.
		fQueue = av_audio_fifo_alloc(fCodec->sample_fmt, fCodec->ch_layout.nb_channels, 4096);
		if (fQueue == nullptr)
			return zerr_no_memory;
	}
	return 0;
}

// The RTP packetizer chosen in the editor, when it is one of the codec's,
// and the largest packet.
void ffEncoder::read_packetizer(const zRecord& track, AVCodecID codec)
{
	// An unknown code leaves fRTPFlags as it was.
	if (track.ExistsName(kMgPacketizer4CC)) {
		if (const mgPacketizer* chosen = mgFindPacketizer(codec, track.AsUInt32(kMgPacketizer4CC, 0)))
			fRTPFlags = chosen->rtpFlags;
	}
	fMaxPacketSize = std::max(0, track.AsInt32(kMgMaxPacketSize, 0));
}

int32_t ffEncoder::send(AVFrame* frame, const PacketSink& sink)
{
	// A null frame starts the final drain. End of file here means the encoder was already flushed,
	// so a second Flush still returns 0.
	int err = avcodec_send_frame(fCodec, frame);
	if (err < 0 && err != AVERROR_EOF)
		return ffResult(err);
	// One frame may yield no packet or several, so packets are taken until the encoder wants more
	// input or has none left.
	for (;;) {
		err = avcodec_receive_packet(fCodec, fPacket);
		if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
			return 0;
		if (err < 0)
			return ffResult(err);
		// An encoder may leave the duration unset; the length of the picture last given to
		// EncodePicture stands in.
		if (fVideo && fPacket->duration <= 0)
			fPacket->duration = fFrameDuration;
		const int32_t written = sink(fPacket);
		// Released before the result is checked, so a failing sink leaks nothing. A sink that
		// keeps the packet's data needs its own reference.
		av_packet_unref(fPacket);
		if (written < 0)
			return written;
	}
}

int32_t ffEncoder::ConvertPicture(const uint8_t* pixels, int64_t size, uint32_t colourSpace, int32_t width,
	int32_t height, int64_t bytesPerRow, int64_t time, int64_t duration, int64_t timescale, Picture* out)
{
	// Emptied first, so that after a failure EncodePicture refuses the picture.
	out->frame.reset();
	const AVPixelFormat source = source_format(colourSpace);
	// The row must hold the visible pixels and the block all the rows: 640 by 480 in '2vuy' needs
	// rows of at least 1280 bytes and, at that length, 614400 bytes. Capping bytesPerRow before
	// the multiplication keeps the product within 64 bits.
	if (!fVideo || source == AV_PIX_FMT_NONE || width <= 0 || height <= 0 || timescale <= 0 ||
		bytesPerRow < av_image_get_linesize(source, width, 0) || bytesPerRow > INT32_MAX ||
		size < bytesPerRow * height)
		return zerr_bad_argument;
	// The scaler is reused while the source's size and format stay the same, and replaced when
	// they change.
	fScaler = sws_getCachedContext(fScaler, width, height, source, fCodec->width, fCodec->height,
		fCodec->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
	if (fScaler == nullptr)
		return zerr_unsupported_format;
	// Each picture gets a frame of its own, so it can wait for encoding while the next one is
	// converted.
	ffFramePtr frame(av_frame_alloc());
	if (frame == nullptr)
		return zerr_no_memory;
	frame->format = fCodec->pix_fmt;
	frame->width = fCodec->width;
	frame->height = fCodec->height;
	if (int err = av_frame_get_buffer(frame.get(), 0); err < 0)
		return ffResult(err);
	zScalePicture picture;
	picture.format = source;
	picture.width = width;
	picture.height = height;
	picture.planes[0] = pixels;
	picture.strides[0] = int(bytesPerRow);
	zScaleTarget target;  // av_frame_get_buffer pads the frame
	target.format = fCodec->pix_fmt;
	target.width = fCodec->width;
	target.height = fCodec->height;
	for (int p = 0; p < 4; ++p) {
		target.planes[p] = frame->data[p];
		target.strides[p] = frame->linesize[p];
	}
	if (int32_t err = zScale(fScaler, picture, target, &fScratch); err < 0)
		return err;
	// AVRational holds ints, so a larger timescale is capped.
	const AVRational given{1, int(std::min<int64_t>(timescale, INT32_MAX))};
	int64_t pts = av_rescale_q(time, given, fCodec->time_base);
	// Stamps must rise strictly. At 30 fps with a timescale of 600, times 600 and 605 both round
	// to 30, so the second becomes 31.
	if (pts <= fLastPts)
		pts = fLastPts + 1;
	fLastPts = pts;
	frame->pts = pts;
	// At least one tick, also for a duration that is absent or rounds to 0.
	out->duration = std::max<int64_t>(1, duration > 0 ? av_rescale_q(duration, given, fCodec->time_base) : 1);
	out->frame = std::move(frame);
	return 0;
}

// The key frame is asked for as the picture is encoded: an output that
// joined after it was converted starts at it.
int32_t ffEncoder::EncodePicture(Picture& picture, const PacketSink& sink)
{
	if (!fVideo || picture.frame == nullptr)
		return zerr_bad_argument;
	AVFrame* frame = picture.frame.get();
	fFrameDuration = picture.duration;
	// Reading and clearing are one step, so a request made after it holds for the next picture.
	// Otherwise the encoder chooses the type, following gop_size.
	frame->pict_type = fKeyFrameWanted.exchange(false) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
	if ((fCodec->flags & AV_CODEC_FLAG_QSCALE) != 0)
		frame->quality = fCodec->global_quality;  // a fixed quantiser is read from each picture
	return send(frame, sink);
}

size_t ffEncoder::Picture::Bytes() const
{
	// Counts the allocated buffers, padding included, and gives 0 for an empty picture.
	size_t bytes = 0;
	for (int i = 0; frame != nullptr && i < AV_NUM_DATA_POINTERS; ++i) {
		if (frame->buf[i] != nullptr)
			bytes += frame->buf[i]->size;
	}
	return bytes;
}

void ffFrameFree::operator()(AVFrame* frame) const
{
	av_frame_free(&frame);
}

int32_t ffEncoder::encode_queued(bool all, const PacketSink& sink)
{
	const int frameSamples = fCodec->frame_size > 0 ? fCodec->frame_size : kAudioFrameSamples;
	// Without all, a remainder stays queued for the next call: 2500 samples at 1024 a frame give
	// two frames and leave 452, which Flush sends as a short last frame.
	while (av_audio_fifo_size(fQueue) >= frameSamples || (all && av_audio_fifo_size(fQueue) > 0)) {
		const int count = std::min(frameSamples, av_audio_fifo_size(fQueue));
		// The encoder may still hold the previous buffer, so it is let go and a new one allocated
		// rather than overwritten.
		av_frame_unref(fFrame);
		fFrame->format = fCodec->sample_fmt;
		fFrame->nb_samples = count;
		fFrame->sample_rate = fCodec->sample_rate;
		if (int err = av_channel_layout_copy(&fFrame->ch_layout, &fCodec->ch_layout); err < 0)
			return ffResult(err);
		if (int err = av_frame_get_buffer(fFrame, 0); err < 0)
			return ffResult(err);
		av_audio_fifo_read(fQueue, reinterpret_cast<void**>(fFrame->data), count);
		fFrame->pts = fSamplesSent;
		fSamplesSent += count;
		if (int32_t err = send(fFrame, sink); err < 0)
			return err;
	}
	return 0;
}

int32_t ffEncoder::EncodeSamples(const uint8_t* samples, int32_t frames, int32_t rate, int32_t channels,
	int32_t bits, int64_t time, int64_t timescale, const PacketSink& sink)
{
	if (fVideo || frames < 0 || rate < 8000 || rate > 384000 || channels < 1 || channels > 8 ||
		(bits != 16 && bits != 32) || timescale <= 0)
		return zerr_bad_argument;
	// INT64_MIN marks that no sound has come yet. Only the first call's time sets the start, 300
	// at a timescale of 600 giving sample 24000 at 48 kHz; after that, stamps follow the sample
	// count.
	if (fSamplesSent == INT64_MIN)
		fSamplesSent = av_rescale_q(time, AVRational{1, int(std::min<int64_t>(timescale, INT32_MAX))},
			fCodec->time_base);
	if (fResampler == nullptr || rate != fResamplerRate || channels != fResamplerChannels || bits != fResamplerBits) {
		swr_free(&fResampler);
		AVChannelLayout input;
		av_channel_layout_default(&input, channels);
		int err = swr_alloc_set_opts2(&fResampler, &fCodec->ch_layout, fCodec->sample_fmt, fCodec->sample_rate,
			&input, bits == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT, rate, 0, nullptr);
		av_channel_layout_uninit(&input);
		if (err < 0 || swr_init(fResampler) < 0)
			return zerr_unsupported_format;
		fResamplerRate = rate;
		fResamplerChannels = channels;
		fResamplerBits = bits;
	}
	// An upper bound that includes samples the resampler still holds from earlier calls.
	const int room = swr_get_out_samples(fResampler, frames);
	if (room < 0)
		return zerr_unsupported_format;
	uint8_t** converted = nullptr;
	// The extra sample keeps the allocation valid when room is 0, as libavutil refuses a size of
	// none.
	if (av_samples_alloc_array_and_samples(&converted, nullptr, fCodec->ch_layout.nb_channels, room + 1,
			fCodec->sample_fmt, 0) < 0)
		return zerr_no_memory;
	const uint8_t* input[1] = {samples};
	const int made = swr_convert(fResampler, converted, room + 1, input, frames);
	int32_t result = made < 0 ? zerr_unsupported_format : 0;
	if (made > 0 && av_audio_fifo_write(fQueue, reinterpret_cast<void**>(converted), made) < made)
		result = zerr_no_memory;
	// The planes share one block, whose address is in converted[0]; it goes before the pointer
	// array that holds it.
	av_freep(&converted[0]);
	av_freep(&converted);
	return result < 0 ? result : encode_queued(false, sink);
}

int32_t ffEncoder::Flush(const PacketSink& sink)
{
	// The queue's remainder has to go in before the null frame, which closes the encoder's input.
	if (!fVideo) {
		if (int32_t err = encode_queued(true, sink); err < 0)
			return err;
	}
	return send(nullptr, sink);
}
