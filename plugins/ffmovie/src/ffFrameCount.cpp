#include "ffFrameCount.h"

#include <algorithm>

extern "C" {
#include <libavformat/avformat.h>
}

#include "moMediaKeys.h"

namespace {

// What the packets of one video stream showed, in its time base.
struct PacketSpan {
	int64_t frameLength = 1;       // one frame at the stream's rate, for packets without a duration
	int64_t packets = 0;
	int64_t end = AV_NOPTS_VALUE;  // the latest packet's time plus its duration
};

void add_packet(const AVPacket& packet, PacketSpan& span)
{
	span.packets++;
	const int64_t start = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
	const int64_t length = packet.duration > 0 ? packet.duration : span.frameLength;
	int64_t end = 0;
	if (start == AV_NOPTS_VALUE || __builtin_add_overflow(start, length, &end))
		return;
	if (span.end == AV_NOPTS_VALUE || end > span.end)
		span.end = end;
}

// Reads every packet from the demuxer's position to the end of the file
// into the span of the stream it belongs to (spans by stream index; null:
// not measured, and the demuxer skips that stream).
void read_packets(AVFormatContext* context, const std::vector<PacketSpan*>& spans)
{
	for (unsigned i = 0; i < context->nb_streams; i++)
		context->streams[i]->discard = spans[i] != nullptr ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
	AVPacket* packet = av_packet_alloc();
	if (packet == nullptr)
		return;
	while (av_read_frame(context, packet) >= 0) {
		const unsigned stream = unsigned(packet->stream_index);
		// Packets an edit list cuts are read but never shown.
		if (stream < spans.size() && spans[stream] != nullptr && (packet->flags & AV_PKT_FLAG_DISCARD) == 0)
			add_packet(*packet, *spans[stream]);
		av_packet_unref(packet);
	}
	av_packet_free(&packet);
}

// The file's own length, in the stream's time base; 0 when it states
// none or only guessed it from the bit rate.
int64_t file_duration(const AVFormatContext* context, const AVStream* stream)
{
	if (context->duration == AV_NOPTS_VALUE || context->duration <= 0 ||
		context->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
		return 0;
	return av_rescale_q(context->duration, AV_TIME_BASE_Q, stream->time_base);
}

// The track's duration and frame count from what the file states and what
// its packets showed; wholeRead: the span counts every packet.
void finish_track(const AVFormatContext* context, const PacketSpan& span, bool wholeRead, ffTrackInfo& track)
{
	const AVStream* stream = context->streams[track.streamIndex];
	int64_t measured = 0;
	if (span.end != AV_NOPTS_VALUE && __builtin_sub_overflow(span.end, track.origin, &measured))
		measured = 0;
	if (track.duration > 0)
		track.duration = std::max(track.duration, measured);
	else if (measured > 0)
		track.duration = measured;  // the stream's own end, not the longest track's
	else if (const int64_t whole = file_duration(context, stream); whole > 0)
		track.duration = whole;
	else
		track.duration = span.frameLength;
	if (track.frameCount <= 0 && wholeRead && span.packets > 0)
		track.frameCount = span.packets;
	if (track.frameCount <= 0)
		track.frameCount = std::max<int64_t>(1, av_rescale_q_rnd(track.duration, track.timeBase,
			av_inv_q(track.frameRate), AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX)));
	track.still = track.frameCount == 1;
}

}  // namespace

void ffCountFrames(AVFormatContext* context, std::vector<ffTrackInfo>& tracks)
{
	std::vector<ffTrackInfo*> video;
	for (ffTrackInfo& track : tracks) {
		if (track.type == kMoTypeVideo && !track.still)
			video.push_back(&track);
	}
	if (video.empty())
		return;
	std::vector<PacketSpan> spans(video.size());
	bool unstated = false;
	for (size_t i = 0; i < video.size(); i++) {
		const AVStream* stream = context->streams[video[i]->streamIndex];
		spans[i].frameLength = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(video[i]->frameRate), stream->time_base));
		unstated = unstated || (video[i]->duration <= 0 && file_duration(context, stream) <= 0);
	}
	// The demuxer stands at the start, so a whole read sees every packet.
	// Otherwise each stream is read from the key frame before its stated end.
	if (unstated) {
		std::vector<PacketSpan*> byStream(context->nb_streams, nullptr);
		for (size_t i = 0; i < video.size(); i++)
			byStream[size_t(video[i]->streamIndex)] = &spans[i];
		read_packets(context, byStream);
	} else {
		for (size_t i = 0; i < video.size(); i++) {
			const ffTrackInfo& track = *video[i];
			const AVStream* stream = context->streams[track.streamIndex];
			const int64_t stated = track.duration > 0 ? track.duration : file_duration(context, stream);
			int64_t end = 0;
			if (__builtin_add_overflow(track.origin, stated, &end) ||
				av_seek_frame(context, track.streamIndex, end, AVSEEK_FLAG_BACKWARD) < 0)
				continue;
			std::vector<PacketSpan*> byStream(context->nb_streams, nullptr);
			byStream[size_t(track.streamIndex)] = &spans[i];
			read_packets(context, byStream);
		}
	}
	for (size_t i = 0; i < video.size(); i++)
		finish_track(context, spans[i], unstated, *video[i]);
}
