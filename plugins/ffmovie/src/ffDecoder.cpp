#include "ffDecoder.h"

#include <cerrno>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "moMediaKeys.h"
#include "zErrors.h"

namespace {

// Damaged packets in a row after which the stream counts as broken.
constexpr int kMaxBadPackets = 64;

}  // namespace

ffDecoder::ffDecoder(AVFormatContext* demuxer, const ffTrackInfo& track)
	: fDemuxer(demuxer), fTrack(track), fLastTime(track.origin)
{
	for (unsigned i = 0; i < fDemuxer->nb_streams; i++)
		fDemuxer->streams[i]->discard = int(i) == track.streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

ffDecoder::~ffDecoder()
{
	Close();
	av_packet_free(&fPacket);
}

int32_t ffDecoder::open()
{
	if (fPacket == nullptr && (fPacket = av_packet_alloc()) == nullptr)
		return zerr_no_memory;
	const AVCodecParameters* parameters = fDemuxer->streams[fTrack.streamIndex]->codecpar;
	const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
	if (codec == nullptr)
		return fferr_no_video_decoder;
	fCodec = avcodec_alloc_context3(codec);
	if (fCodec == nullptr)
		return zerr_no_memory;
	int err = avcodec_parameters_to_context(fCodec, parameters);
	if (err >= 0) {
		fCodec->pkt_timebase = fTrack.timeBase;
		fCodec->thread_count = 0;  // as many as the processor has
		// Audio decoders leave the samples an encoder primed or padded in
		// the frame and say how many: the frame keeps the stamp of its
		// packet, which places it after a seek.
		if (fTrack.type == kMoTypeAudio)
			fCodec->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
		err = avcodec_open2(fCodec, codec, nullptr);
	}
	if (err < 0) {
		avcodec_free_context(&fCodec);
		return ffResult(err);
	}
	fInputDone = false;
	return 0;
}

void ffDecoder::Close()
{
	avcodec_free_context(&fCodec);
}

int32_t ffDecoder::Next(AVFrame* frame)
{
	if (fCodec == nullptr) {
		if (int32_t err = open(); err < 0)
			return err;
	}
	int badPackets = 0;
	for (;;) {
		int err = avcodec_receive_frame(fCodec, frame);
		if (err >= 0)
			return 0;
		if (err == AVERROR_EOF)
			return zerr_end_of_stream;
		if (err != AVERROR(EAGAIN))
			return ffResult(err);
		if (fInputDone)
			return zerr_end_of_stream;
		if (av_read_frame(fDemuxer, fPacket) < 0) {
			fInputDone = true;
			avcodec_send_packet(fCodec, nullptr);
			continue;
		}
		if (fPacket->stream_index != fTrack.streamIndex) {
			av_packet_unref(fPacket);
			continue;
		}
		err = avcodec_send_packet(fCodec, fPacket);
		av_packet_unref(fPacket);
		if (err < 0 && err != AVERROR(EAGAIN)) {
			if (++badPackets > kMaxBadPackets)
				return ffResult(err);
		} else {
			badPackets = 0;
		}
	}
}

int32_t ffDecoder::Seek(int64_t pts)
{
	int err = av_seek_frame(fDemuxer, fTrack.streamIndex, pts, AVSEEK_FLAG_BACKWARD);
	if (err < 0)
		err = av_seek_frame(fDemuxer, fTrack.streamIndex, pts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
	if (err < 0)
		return ffResult(err);
	if (fCodec != nullptr)
		avcodec_flush_buffers(fCodec);
	fInputDone = false;
	return 0;
}

int64_t ffDecoder::FrameTime(const AVFrame* frame)
{
	// The stamp itself first: the decoder moves it past samples it cut
	// (an encoder's priming), the guessed stamp it does not.
	if (frame->pts != AV_NOPTS_VALUE)
		fLastTime = frame->pts;
	else if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
		fLastTime = frame->best_effort_timestamp;
	return fLastTime;
}

int64_t ffDecoder::KeyFrameBefore(int64_t pts) const
{
	AVStream* stream = fDemuxer->streams[fTrack.streamIndex];
	const int index = av_index_search_timestamp(stream, pts, AVSEEK_FLAG_BACKWARD);
	if (index < 0)
		return INT64_MIN;
	const AVIndexEntry* entry = avformat_index_get_entry(stream, index);
	return entry != nullptr ? entry->timestamp : INT64_MIN;
}
