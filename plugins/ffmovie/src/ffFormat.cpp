/*
 * Turns what libavformat found in an opened file into track and chapter records, and libav error
 * numbers into this plugin's result codes. ffDescribeTracks walks the streams and lets
 * describe_video or describe_audio fill a record for each one it keeps. Durations stay in the
 * stream's time base until ffCountFrames has seen the tracks, and are converted to ticks of
 * 1/timescale after it. The two time conversions at the end rest on the timeBase, timescale and
 * origin stored in that record, so they need a track that was described first.
 */
#include "ffFormat.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include "ffFrameCount.h"
#include "moColourSpace.h"
#include "moErrors.h"
#include "moMediaKeys.h"
#include "zErrors.h"

namespace {

constexpr int32_t kMaxSampleRate = 768000;
constexpr int32_t kFormatMaxChannels = 64;
// Bounds both the frame size and the seek preroll taken from the file, so prerollSamples stays at
// or below 3 * 65536 = 196608.
constexpr int32_t kMaxFrameSamples = 1 << 16;

// Image demuxers hold one picture per file.
bool is_picture_format(const AVInputFormat* format)
{
	const size_t length = std::strlen(format->name);
	// The length test keeps the pointer inside the name: "png_pipe" has 8 characters, so the
	// comparison starts at the fourth.
	return std::strcmp(format->name, "image2") == 0 ||
		(length > 5 && std::strcmp(format->name + length - 5, "_pipe") == 0);
}

bool all_key_frames(AVStream* stream)
{
	const int entries = avformat_index_get_entries_count(stream);
	// Index entries outrank the codec: one entry without the key flag settles it. Without entries,
	// only a codec known to be intra-only counts.
	if (entries > 0) {
		for (int i = 0; i < entries; i++) {
			const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
			if (entry != nullptr && (entry->flags & AVINDEX_KEYFRAME) == 0)
				return false;
		}
		return true;
	}
	const AVCodecDescriptor* descriptor = avcodec_descriptor_get(stream->codecpar->codec_id);
	return descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
}

// One frame's length in the stream's time base, at least one unit.
int64_t one_frame(const AVStream* stream, AVRational frameRate)
{
	// Catches the 0/1 rate describe_audio passes, which has no usable inverse.
	if (frameRate.num <= 0 || frameRate.den <= 0)
		return 1;
	// At 25 frames a second a 1/12800 time base gives 512; a 1/10 base would round 0.4 down to 0,
	// hence the minimum.
	return std::max<int64_t>(1, av_rescale_q(1, av_inv_q(frameRate), stream->time_base));
}

// The stream's duration in its time base: its own, else the file's, else
// one frame (a picture).
int64_t stream_duration(const AVFormatContext* context, const AVStream* stream, AVRational frameRate)
{
	if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
		return stream->duration;
	// The file's duration is in microseconds: 2000000 becomes 180000 in a 1/90000 time base.
	if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
		return av_rescale_q(context->duration, AV_TIME_BASE_Q, stream->time_base);
	return one_frame(stream, frameRate);
}

int32_t describe_video(const AVFormatContext* context, AVStream* stream, ffTrackInfo& track)
{
	const AVCodecParameters* codec = stream->codecpar;
	if (moColourSpace::FrameBytes(codec->height, moColourSpace::BytesPerRow(codec->width, 'RGBA', false)) < 0)
		return moerr_bad_size;
	if (avcodec_find_decoder(codec->codec_id) == nullptr)
		return fferr_no_video_decoder;
	track.width = codec->width;
	track.height = codec->height;
	track.frameRate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
	// Checked after the choice above, which looks only at the average rate's numerator, so that
	// the stored rate is always positive.
	if (track.frameRate.num <= 0 || track.frameRate.den <= 0)
		track.frameRate = AVRational{25, 1};
	if (is_picture_format(context->iformat)) {
		track.duration = stream_duration(context, stream, track.frameRate);
		track.frameCount = 1;
		track.still = true;
	} else {
		// Counted from the packets once every track is described.
		track.duration = stream->duration != AV_NOPTS_VALUE && stream->duration > 0 ? stream->duration : 0;
		track.frameCount = stream->nb_frames > 0 ? stream->nb_frames : 0;
	}
	// An unknown pixel format has no descriptor, and both flags then come out false.
	const AVPixFmtDescriptor* pixels = av_pix_fmt_desc_get(AVPixelFormat(codec->format));
	track.hasAlpha = pixels != nullptr && (pixels->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
	// Palette formats count as RGB because their palette entries are RGB colours.
	track.isRGB = pixels != nullptr && (pixels->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) != 0;
	return 0;
}

int32_t describe_audio(const AVFormatContext* context, AVStream* stream, ffTrackInfo& track)
{
	const AVCodecParameters* codec = stream->codecpar;
	const int channels = codec->ch_layout.nb_channels;
	if (codec->sample_rate <= 0 || codec->sample_rate > kMaxSampleRate || channels <= 0 ||
		channels > kFormatMaxChannels)
		return moerr_bad_size;
	track.sampleRate = codec->sample_rate;
	track.channels = channels;
	// Without a coded depth the decoded sample format decides: 4-byte float samples give 32.
	track.bitsPerSample = codec->bits_per_coded_sample > 0
		? codec->bits_per_coded_sample
		: av_get_bytes_per_sample(AVSampleFormat(codec->format)) * 8;
	track.duration = stream_duration(context, stream, AVRational{0, 1});
	const int32_t frame = codec->frame_size > 0 && codec->frame_size <= kMaxFrameSamples ? codec->frame_size : 1024;
	// Two frames plus the codec's own preroll: 1024 and 0 give 2048, 960 and 3840 give 5760.
	track.prerollSamples = 2 * frame + std::clamp(codec->seek_preroll, 0, kMaxFrameSamples);
	// Opus packets vary in length but are multiples of 2.5 ms, which is 120 samples at 48000.
	if (codec->codec_id == AV_CODEC_ID_OPUS)
		track.frameStep = codec->sample_rate / 400;
	else if (codec->frame_size > 0 && codec->frame_size <= kMaxFrameSamples)
		track.frameStep = codec->frame_size;
	return 0;
}

}  // namespace

int32_t ffResult(int averror)
{
	if (averror >= 0)
		return 0;
	switch (averror) {
	case AVERROR_EOF:
		return zerr_end_of_stream;
	case AVERROR(ENOENT):
		return zerr_not_found;
	case AVERROR(EACCES):
	case AVERROR(EPERM):
		return fferr_access_denied;
	case AVERROR(ENOMEM):
		return zerr_no_memory;
	case AVERROR_DECODER_NOT_FOUND:
		return fferr_no_video_decoder;
	case AVERROR_INVALIDDATA:
	case AVERROR_PATCHWELCOME:
	case AVERROR(ENOSYS):
	case AVERROR(EINVAL):
		return zerr_unsupported_format;
	default:
		return fferr_file_failed;
	}
}

int32_t ffDescribeTracks(AVFormatContext* context, std::vector<ffTrackInfo>* outTracks)
{
	// Cleared first and filled only at the end, so a failure leaves the caller an empty list,
	// never a partial one.
	outTracks->clear();
	std::vector<ffTrackInfo> tracks;
	for (unsigned i = 0; i < context->nb_streams; i++) {
		AVStream* stream = context->streams[i];
		const AVMediaType kind = stream->codecpar->codec_type;
		if ((kind != AVMEDIA_TYPE_VIDEO && kind != AVMEDIA_TYPE_AUDIO) ||
			(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0)
			continue;
		// The rescaling and the timescale below need a positive time base; a bad one refuses the
		// whole file.
		if (stream->time_base.num <= 0 || stream->time_base.den <= 0)
			return zerr_unsupported_format;
		ffTrackInfo track;
		track.streamIndex = int32_t(i);
		track.timeBase = stream->time_base;
		track.timescale = stream->time_base.den;
		track.origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
		track.keyFramesOnly = all_key_frames(stream);
		if (kind == AVMEDIA_TYPE_VIDEO) {
			track.type = kMoTypeVideo;
			// Unlike an audio track without a decoder, a video track without one fails the whole
			// call.
			if (int32_t err = describe_video(context, stream, track); err < 0)
				return err;
		} else {
			// An audio track nothing here decodes is left out.
			if (avcodec_find_decoder(stream->codecpar->codec_id) == nullptr)
				continue;
			track.type = kMoTypeAudio;
			if (int32_t err = describe_audio(context, stream, track); err < 0)
				return err;
		}
		tracks.push_back(track);
	}
	ffCountFrames(context, tracks);
	// With a time base of 1001/30000 the timescale is 30000, so a duration of 10 becomes 10010;
	// with a numerator of 1 nothing changes.
	for (ffTrackInfo& track : tracks)
		track.duration = av_rescale_q(track.duration, track.timeBase, AVRational{1, int(track.timescale)});
	*outTracks = std::move(tracks);
	return 0;
}

std::vector<ffMarker> ffDescribeChapters(const AVFormatContext* context)
{
	std::vector<ffMarker> markers;
	for (unsigned i = 0; i < context->nb_chapters; i++) {
		const AVChapter* chapter = context->chapters[i];
		if (chapter->time_base.num <= 0 || chapter->time_base.den <= 0)
			continue;
		ffMarker marker;
		// A numerator of 1 lets the times pass through exactly, with the denominator as their
		// scale; other time bases go to microseconds.
		if (chapter->time_base.num == 1) {
			marker = {chapter->start, chapter->end, chapter->time_base.den};
		} else {
			const AVRational micros{1, 1000000};
			marker = {av_rescale_q(chapter->start, chapter->time_base, micros),
				av_rescale_q(chapter->end, chapter->time_base, micros), 1000000};
		}
		markers.push_back(marker);
	}
	return markers;
}

// Time stamps come from the file: sums saturate rather than overflow.
int64_t ffToStreamTime(const ffTrackInfo& track, int64_t time)
{
	const int64_t stamp = av_rescale_q(time, AVRational{1, int(track.timescale)}, track.timeBase);
	int64_t sum = 0;
	// A sum overflows only when both terms have the same sign, so the stamp's sign tells which end
	// to saturate to.
	if (__builtin_add_overflow(stamp, track.origin, &sum))
		return stamp < 0 ? INT64_MIN / 2 : INT64_MAX / 2;
	return sum;
}

// Inverse of ffToStreamTime up to rounding: with a time base of 1001/30000 and origin 5, pts 7
// gives 2002, and 2002 gives 7 again.
int64_t ffFromStreamTime(const ffTrackInfo& track, int64_t pts)
{
	int64_t relative = 0;
	if (__builtin_sub_overflow(pts, track.origin, &relative))
		relative = pts < 0 ? INT64_MIN / 2 : INT64_MAX / 2;
	return av_rescale_q(relative, track.timeBase, AVRational{1, int(track.timescale)});
}
