/*
 * Decodes the MPEG-2 video and MPEG layer II audio carried in PES packets and hands the results to
 * the sinks. Video is held back until a sequence header arrives, then each decoded picture is
 * converted to packed 4:2:2 straight into a buffer the sink provides, with retries when it has
 * none. Audio is cut into frames by a parser, decoded, resampled to one fixed format and ticked
 * out. The video decoder guards its state with one lock, while the audio decoder has none and
 * relies on its caller to use it from one thread at a time.
 */
#include "wiMPEGDecoders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <cstring>

#include "moColourSpace.h"
#include "moMediaKeys.h"
#include "wiSinkHolder.h"
#include "wiSorn.h"
#include "wiYUV420.h"
#include "zThread.h"
#include "zTime.h"
#include "zTrace.h"

namespace {

constexpr int32_t kLineBufferBytes = 4096;
constexpr int32_t kRetries = 6;
constexpr uint32_t kRetryMicros = 5000;
constexpr int32_t kRetryQueueLimit = 3;
constexpr int32_t kAudioRate = 48000;

// True when the payload holds a sequence header before any P or B
// picture: the decoder may start there.
bool opens_sequence(const uint8_t* data, int32_t length)
{
	// The bound keeps data[i + 5] readable, so a start code in the last five bytes is not
	// examined.
	for (int32_t i = 0; i + 5 < length; i++) {
		if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
			continue;
		if (data[i + 3] == 0xB3)
			return true;
		if (data[i + 3] == 0x00) {
			const int32_t type = (data[i + 5] >> 3) & 0x07;
			if (type == 2 || type == 3)
				return false;
		}
	}
	return false;
}

void fill_black(uint8_t* buffer, int32_t rowBytes, int32_t width, int32_t height)
{
	// In 2vuy order the bytes are Cb, Y, Cr, Y: neutral chroma is 0x80 and video-range black is
	// 0x10.
	static constexpr uint8_t kBlack[4] = {0x80, 0x10, 0x80, 0x10};
	for (int32_t row = 0; row < height; row++) {
		uint8_t* line = buffer + size_t(row) * size_t(rowBytes);
		for (int32_t x = 0; x + 4 <= width * 2; x += 4)
			std::memcpy(line + x, kBlack, 4);
	}
}

}  // namespace

int32_t wiPESHeaderLength(const uint8_t* pes, int32_t length)
{
	if (pes == nullptr || length < 9 || pes[0] != 0 || pes[1] != 0 || pes[2] != 1)
		return -1;
	// Nine fixed bytes come first, and the last of them counts the optional ones: a value of 5
	// puts the payload at offset 14.
	const int32_t header = 9 + pes[8];
	return header <= length ? header : -1;
}

bool wiPESGetPTS(const uint8_t* pes, int32_t length, int64_t* outPTS)
{
	*outPTS = -1;
	if (wiPESHeaderLength(pes, length) < 14 || (pes[7] & 0x80) == 0)
		return false;
	// The 33-bit time stamp is split 3, 15 and 15 bits over five bytes, with marker bits that the
	// masks and the last shift drop. Bytes 21 00 05 BF 21 give 65536 + 24448 + 16 = 90000, one
	// second of the 90 kHz clock.
	const uint8_t* p = pes + 9;
	*outPTS = (int64_t(p[0] & 0x0E) << 29) | (int64_t(p[1]) << 22) | (int64_t(p[2] & 0xFE) << 14) |
		(int64_t(p[3]) << 7) | (p[4] >> 1);
	return true;
}

wiMPEGVideoDecoder::wiMPEGVideoDecoder(wiSinkHolder& sink) : fSink(sink), fFormat(kMoTypeVideo)
{
	fFrame = av_frame_alloc();
	fPacket = av_packet_alloc();
	fLine = static_cast<uint8_t*>(av_malloc(kLineBufferBytes));
}

wiMPEGVideoDecoder::~wiMPEGVideoDecoder()
{
	avcodec_free_context(&fContext);
	av_frame_free(&fFrame);
	av_packet_free(&fPacket);
	av_free(fLine);
	if (fCounts.dropped + fCounts.skippedB + fCounts.skippedBP > 0)
		zTrace::Default()->TraceNote(
			"   wiMPEGVideoDecodeThread - HDV MPEG-2 device dropped %lld frames B: %lld BP: %lld\n",
			(long long)fCounts.dropped, (long long)fCounts.skippedB, (long long)fCounts.skippedBP);
}

void wiMPEGVideoDecoder::SetQuality(int32_t quality, bool deinterlace)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	// The values are only recorded here. The next Process call rebuilds the decoder if the quality
	// differs, so a context is never replaced in the middle of a packet.
	fWantedQuality = quality;
	fDeinterlace = deinterlace;
}

int32_t wiMPEGVideoDecoder::build_context_locked(int32_t quality, bool forced)
{
	if (fContext != nullptr && quality == fQuality && !forced)
		return 0;
	const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
	if (codec == nullptr)
		return -29;
	avcodec_free_context(&fContext);
	fContext = avcodec_alloc_context3(codec);
	if (fContext == nullptr || fFrame == nullptr || fPacket == nullptr || fLine == nullptr)
		return -23;
	// Quality 1 decodes at half width and height, 0 at a quarter, and other values at full size:
	// 1440x1080 becomes 720x540 or 360x270. It has to be set before the codec is opened.
	fContext->lowres = quality == 1 ? 1 : quality == 0 ? 2 : 0;
	fContext->thread_count = 1;
	if (avcodec_open2(fContext, codec, nullptr) < 0) {
		avcodec_free_context(&fContext);
		return -1;
	}
	// A new decoder has no reference pictures, so the wait for a sequence header begins again.
	fSequenceHeader = false;
	fQuality = quality;
	return 0;
}

void wiMPEGVideoDecoder::Process(const uint8_t* pes, int32_t length, int32_t depth,
	QueueDepth queueDepth, void* context)
{
	// The lock is held through delivery and its retries, so SetQuality, GetCounts and
	// DeviceClosing on another thread wait until the packet is done. Being recursive, it lets the
	// sink call them from within a delivery.
	std::lock_guard<std::recursive_mutex> lock(fLock);
	if (build_context_locked(fWantedQuality, false) < 0)
		return;
	// A zero length marks the end of the stream and is taken before the header check, which would
	// reject it.
	if (length == 0) {
		drain_locked(queueDepth, context);
		return;
	}
	const int32_t header = wiPESHeaderLength(pes, length);
	if (header < 0)
		return;
	// The further the queue has fallen behind, the more is skipped: from 8 waiting packets the B
	// pictures, which no other picture needs, and from 26 all but key frames. The counters go up
	// once per packet handled in that state, not per picture skipped.
	if (depth >= 26) {
		fContext->skip_frame = AVDISCARD_NONKEY;
		fCounts.skippedBP++;
	} else if (depth >= 8) {
		fContext->skip_frame = AVDISCARD_NONREF;
		fCounts.skippedB++;
	} else {
		fContext->skip_frame = AVDISCARD_NONE;
	}
	if (!fSequenceHeader && opens_sequence(pes + header, length - header))
		fSequenceHeader = true;
	if (!fSequenceHeader)
		return;
	// The payload is copied because libavcodec reads past the end of its input, and av_new_packet
	// adds the zeroed padding for that.
	if (av_new_packet(fPacket, length - header) < 0)
		return;
	std::memcpy(fPacket->data, pes + header, size_t(length - header));
	int err = avcodec_send_packet(fContext, fPacket);
	av_packet_unref(fPacket);
	if (err < 0)
		return;
	// Pictures come out in display order, so one packet may yield none or several.
	while (avcodec_receive_frame(fContext, fFrame) >= 0) {
		deliver_locked(fFrame, queueDepth, context);
		av_frame_unref(fFrame);
	}
}

// The end of the stream: the pictures the decoder still holds go out, and
// it starts afresh.
void wiMPEGVideoDecoder::drain_locked(QueueDepth queueDepth, void* context)
{
	// A skip level left over from a deep queue would otherwise drop pictures during the drain.
	fContext->skip_frame = AVDISCARD_NONE;
	if (avcodec_send_packet(fContext, nullptr) >= 0) {
		while (avcodec_receive_frame(fContext, fFrame) >= 0) {
			deliver_locked(fFrame, queueDepth, context);
			av_frame_unref(fFrame);
		}
	}
	// After the null packet the decoder refuses further input until it is flushed.
	avcodec_flush_buffers(fContext);
}

void wiMPEGVideoDecoder::deliver_locked(AVFrame* frame, QueueDepth queueDepth, void* context)
{
	// The format is rewritten only when the picture size changes, which a new quality also causes.
	if (frame->width != fWidth || frame->height != fHeight) {
		fWidth = frame->width;
		fHeight = frame->height;
		fFormat.SetInt32(kMoWidth, fWidth);
		fFormat.SetInt32(kMoHeight, fHeight);
		fFormat.SetInt32(kMoColourSpace, int32_t('2vuy'));
		fFormat.SetInt32(kMoBytesPerRow, moColourSpace::BytesPerRow(fWidth, '2vuy', false));
	}
	int32_t result = 0;
	// Six tries with 5 ms after each hold the decoding thread for about 30 ms at worst. Once three
	// packets are waiting the picture is given up sooner, so that a slow sink does not build a
	// backlog. A disabled stream ends the tries without counting a drop.
	for (int32_t attempt = 0; attempt < kRetries; attempt++) {
		result = deliver_once_locked(frame);
		if (result == 0)
			return;
		if (result == wierr_stream_disabled)
			return;
		if (queueDepth != nullptr && queueDepth(context) >= kRetryQueueLimit)
			break;
		zThread::MicroSleep(kRetryMicros);
	}
	fCounts.dropped++;
}

int32_t wiMPEGVideoDecoder::deliver_once_locked(AVFrame* frame)
{
	const int32_t rowBytes = fFormat.AsInt32(kMoBytesPerRow, 0);
	const int32_t size = rowBytes * fHeight;
	if (rowBytes < fWidth * 2 || size <= 0)
		return -1;
	wiSinkHolder::Delivery delivery(fSink);
	wiTickAction* sink = delivery.Sink();
	if (sink == nullptr)
		return -1;
	void* buffer = nullptr;
	const int32_t answer = sink->PrepareToRecieveTick(wiTickAction::kActionVideo, 1, size, 1, 1,
		int32_t(fCounts.delivered), 0, fFormat, &buffer);
	// The buffer decides, not the answer. Without a buffer an answer of 0 becomes -1, or the retry
	// loop would take the picture as delivered.
	if (buffer == nullptr)
		return answer != 0 ? answer : -1;
	auto* out = static_cast<uint8_t*>(buffer);
	const int32_t strides[3] = {frame->linesize[0], frame->linesize[1], frame->linesize[2]};
	int32_t converted = -1;
	// Other pixel formats, damaged pictures and rows longer than the line buffer are not
	// converted. Such a picture still goes out, in black, and keeps its place in the count.
	const bool usable = frame->format == AV_PIX_FMT_YUV420P && (frame->flags & AV_FRAME_FLAG_CORRUPT) == 0 &&
		frame->decode_error_flags == 0 && rowBytes * 1 <= kLineBufferBytes;
	// A height of 540 is a 1080-line picture decoded at half size.
	if (usable && fDeinterlace && (fHeight == 1080 || fHeight == 540)) {
		converted = yuv420p_to_422_packed_blend_vec(frame->data[0], frame->data[1], frame->data[2],
			out, fWidth, fHeight, strides, rowBytes, fLine);
	} else if (usable) {
		converted = yuv420p_to_422_packed_vec(frame->data[0], frame->data[1], frame->data[2], out,
			fWidth, fHeight, strides, rowBytes);
	}
	// Memory that nothing wrote is never handed on.
	if (converted != 0)
		fill_black(out, rowBytes, fWidth, fHeight);
	// The count goes up only after this call, so both calls to the sink carry the same picture
	// number.
	sink->TickReceivedToBuffer(wiTickAction::kActionVideo, 1, size, 1, 1, int32_t(fCounts.delivered));
	fCounts.delivered++;
	return 0;
}

void wiMPEGVideoDecoder::DeviceClosing()
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	// Pictures of the old stream must not serve as references for the next one, which has to open
	// with a sequence header again.
	if (fContext != nullptr)
		avcodec_flush_buffers(fContext);
	fSequenceHeader = false;
}

wiMPEGVideoDecoder::Counts wiMPEGVideoDecoder::GetCounts() const
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	return fCounts;
}

wiMPEGAudioDecoder::wiMPEGAudioDecoder(wiSinkHolder& sink) : fSink(sink), fFormat(kMoTypeAudio)
{
	fFormat.SetInt32(kMoChannels, 2);
	fFormat.SetInt32(kMoBitsPerSample, 16);
	fFormat.SetInt32(kMoSampleRate, kAudioRate);
}

wiMPEGAudioDecoder::~wiMPEGAudioDecoder()
{
	av_parser_close(fParser);
	avcodec_free_context(&fContext);
	av_frame_free(&fFrame);
	av_packet_free(&fPacket);
	swr_free(&fResampler);
	av_free(fOutput);
}

int32_t wiMPEGAudioDecoder::Initialize()
{
	const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MP2);
	if (codec == nullptr)
		return -1;
	fContext = avcodec_alloc_context3(codec);
	fFrame = av_frame_alloc();
	fPacket = av_packet_alloc();
	if (fContext == nullptr || fFrame == nullptr || fPacket == nullptr)
		return -23;
	fParser = av_parser_init(AV_CODEC_ID_MP2);
	if (fParser == nullptr || avcodec_open2(fContext, codec, nullptr) < 0) {
		// Process checks this pointer, so a failed setup makes it ignore packets.
		avcodec_free_context(&fContext);
		return -1;
	}
	return 0;
}

void wiMPEGAudioDecoder::Process(const uint8_t* pes, int32_t length)
{
	if (fContext == nullptr)
		return;
	const int32_t header = wiPESHeaderLength(pes, length);
	if (header < 0 || header >= length)
		return;
	// A PES packet may hold several audio frames: the parser cuts them
	// apart, and each is decoded on its own.
	const uint8_t* data = pes + header;
	int32_t left = length - header;
	// The parser keeps an incomplete frame between calls, so a frame may begin in one PES packet
	// and end in the next.
	while (left > 0) {
		uint8_t* frame = nullptr;
		int frameBytes = 0;
		const int used = av_parser_parse2(fParser, fContext, &frame, &frameBytes, data, left,
			AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
		if (used < 0)
			return;
		data += used;
		left -= used;
		if (frameBytes > 0)
			decode(frame, frameBytes);
		// With nothing consumed and nothing produced, another round would repeat forever.
		if (used == 0 && frameBytes == 0)
			return;
	}
}

void wiMPEGAudioDecoder::decode(const uint8_t* data, int32_t length)
{
	// The parser's output is copied to gain the padding the decoder needs.
	if (av_new_packet(fPacket, length) < 0)
		return;
	std::memcpy(fPacket->data, data, size_t(length));
	const int err = avcodec_send_packet(fContext, fPacket);
	av_packet_unref(fPacket);
	if (err < 0)
		return;
	while (avcodec_receive_frame(fContext, fFrame) >= 0) {
		deliver(fFrame);
		av_frame_unref(fFrame);
	}
}

// Converted to 48 kHz 16-bit stereo: a stream of another rate or layout
// is resampled, never relabelled.
void wiMPEGAudioDecoder::deliver(AVFrame* frame)
{
	const int channels = frame->ch_layout.nb_channels;
	if (channels <= 0 || frame->sample_rate <= 0 || frame->nb_samples <= 0)
		return;
	// The resampler is kept between frames because it carries samples over from one to the next.
	// It is rebuilt only when the rate, sample format or channel count changes.
	if (fResampler == nullptr || fResamplerRate != frame->sample_rate ||
		fResamplerFormat != frame->format || fResamplerChannels != channels) {
		swr_free(&fResampler);
		AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
		if (swr_alloc_set_opts2(&fResampler, &stereo, AV_SAMPLE_FMT_S16, kAudioRate,
				&frame->ch_layout, AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
			swr_init(fResampler) < 0) {
			swr_free(&fResampler);
			return;
		}
		fResamplerRate = frame->sample_rate;
		fResamplerFormat = frame->format;
		fResamplerChannels = channels;
	}
	const int bound = swr_get_out_samples(fResampler, frame->nb_samples);
	if (bound > fOutputFrames) {
		av_free(fOutput);
		// Four bytes hold one stereo 16-bit frame. The old contents are not needed, so the buffer
		// is replaced rather than grown, and a failed allocation records a size of 0 so that the
		// next frame tries again.
		fOutput = static_cast<uint8_t*>(av_malloc(size_t(bound) * 4));
		fOutputFrames = fOutput != nullptr ? bound : 0;
		if (fOutput == nullptr)
			return;
	}
	uint8_t* out[1] = {fOutput};
	const int made = swr_convert(fResampler, out, fOutputFrames,
		const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
	if (made <= 0)
		return;
	fSink.Tick(wiTickAction::kActionAudio, zTime::MicroNow(), fOutput, made * 4, made, kAudioRate,
		double(fPosition), 0, fFormat);
	// The position counts frames at the output rate: one second of 44.1 kHz input moves it by
	// about 48000.
	fPosition += made;
}
