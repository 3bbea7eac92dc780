#include "ffAudioReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/frame.h>
#include <libavutil/intreadwrite.h>
#include <libswresample/swresample.h>
}

#include "zErrors.h"

namespace {

struct Trim {
	int start = 0;
	int end = 0;
};

constexpr int32_t kMinRate = 8000;
constexpr int32_t kMaxRate = 384000;
constexpr int32_t kMaxChannels = 8;
constexpr int kMaxInputChannels = 64;
constexpr int kMaxInputRate = 768000;

AVSampleFormat sample_format(int32_t bitsPerSample)
{
	return bitsPerSample == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
}

// The samples at the start and the end of a frame that an encoder primed
// or padded, which the decoder leaves in place (each within the frame).
Trim trim_of(const AVFrame* frame)
{
	Trim trim;
	const AVFrameSideData* side = av_frame_get_side_data(frame, AV_FRAME_DATA_SKIP_SAMPLES);
	if (side == nullptr || side->size < 8)
		return trim;
	trim.start = int(std::min<uint32_t>(AV_RL32(side->data), uint32_t(frame->nb_samples)));
	trim.end = int(std::min<uint32_t>(AV_RL32(side->data + 4), uint32_t(frame->nb_samples)));
	return trim;
}

}  // namespace

ffAudioReader::ffAudioReader(AVFormatContext* demuxer, const ffTrackInfo& track)
	: fDecoder(demuxer, track), fFirstTime(track.origin)
{
}

ffAudioReader::~ffAudioReader()
{
	Sleep();
}

bool ffAudioReader::CanConvertTo(const Layout& layout)
{
	return layout.sampleRate >= kMinRate && layout.sampleRate <= kMaxRate && layout.channels >= 1 &&
		layout.channels <= kMaxChannels && (layout.bitsPerSample == 16 || layout.bitsPerSample == 32);
}

int32_t ffAudioReader::SetLayout(const Layout& layout)
{
	if (!CanConvertTo(layout))
		return zerr_unsupported_format;
	if (layout.sampleRate != fLayout.sampleRate || layout.channels != fLayout.channels ||
		layout.bitsPerSample != fLayout.bitsPerSample) {
		Sleep();
		fLayout = layout;
	}
	return 0;
}

void ffAudioReader::Sleep()
{
	swr_free(&fConverter);
	fConverterFormat = -1;
	av_audio_fifo_free(fQueue);
	fQueue = nullptr;
	av_frame_free(&fFrame);
	fScratch = {};
	fQueueStart = -1;
	fDecoder.Close();
}

// The first read: the demuxer stands at the start of the stream, where
// the first frame tells how stamps count samples. A read near the start
// decodes on from there; a later one seeks.
int32_t ffAudioReader::begin(int64_t at)
{
	fAtStart = false;
	if (int32_t err = fDecoder.Next(fFrame); err < 0)
		return err;
	fFirstTime = fDecoder.FrameTime(fFrame);
	fLeadIn = trim_of(fFrame).start;
	if (seek_start(at) > 0) {
		av_frame_unref(fFrame);
		return seek(at);
	}
	restart_queue(at);
	const int32_t converted = convert(fFrame);
	av_frame_unref(fFrame);
	return converted;
}

// Where the decoder starts for output position at: a little earlier, as
// its first frames after a jump only prepare the ones that follow and
// are cut. In input samples from the stream's first; never before it,
// where a demuxer may refuse to go.
int64_t ffAudioReader::seek_start(int64_t at) const
{
	const ffTrackInfo& track = fDecoder.Track();
	const int64_t inputSample = av_rescale(at, track.sampleRate, fLayout.sampleRate);
	return std::max<int64_t>(0, inputSample + fLeadIn - track.prerollSamples);
}

int32_t ffAudioReader::seek(int64_t at)
{
	const ffTrackInfo& track = fDecoder.Track();
	const int64_t offset = av_rescale_q_rnd(seek_start(at), AVRational{1, track.sampleRate}, track.timeBase,
		AVRounding(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX));
	int64_t pts = 0;
	if (__builtin_add_overflow(fFirstTime, offset, &pts))
		return zerr_end_of_stream;  // stamps beyond any track's
	if (int32_t err = fDecoder.Seek(pts); err < 0)
		return err;
	restart_queue(at);
	return 0;
}

void ffAudioReader::restart_queue(int64_t at)
{
	swr_free(&fConverter);
	fConverterFormat = -1;
	av_audio_fifo_reset(fQueue);
	fQueueStart = at;
	fDropBefore = av_rescale(at, fDecoder.Track().sampleRate, fLayout.sampleRate);
	fInputEnded = false;
}

// A stamp coarser than a sample (Matroska counts milliseconds) places a
// frame only to within a tick. Where frames start on a fixed step from
// the first, the step point within a tick is the frame's true start.
int64_t ffAudioReader::on_frame_step(int64_t samples) const
{
	const ffTrackInfo& track = fDecoder.Track();
	const int64_t tick = av_rescale_q(1, track.timeBase, AVRational{1, track.sampleRate});
	const int64_t step = track.frameStep;
	if (tick <= 1 || step < 2 * tick)
		return samples;
	const int64_t below = samples >= 0 ? samples / step * step : -((-samples + step - 1) / step) * step;
	const int64_t nearest = samples - below < step - (samples - below) ? below : below + step;
	return std::abs(nearest - samples) <= tick ? nearest : samples;
}

// The input sample number of the frame's first sample, dropped ones
// included.
int64_t ffAudioReader::frame_position(const AVFrame* frame)
{
	const ffTrackInfo& track = fDecoder.Track();
	int64_t elapsed = 0;
	if (__builtin_sub_overflow(fDecoder.FrameTime(frame), fFirstTime, &elapsed))
		return elapsed < 0 ? INT64_MIN / 2 : INT64_MAX / 2;
	return on_frame_step(av_rescale_q(elapsed, track.timeBase, AVRational{1, track.sampleRate})) - fLeadIn;
}

int32_t ffAudioReader::ensure_converter(const AVFrame* frame)
{
	const int channels = frame->ch_layout.nb_channels;
	if (frame->sample_rate <= 0 || frame->sample_rate > kMaxInputRate || channels <= 0 ||
		channels > kMaxInputChannels)
		return zerr_unsupported_format;
	if (fConverter != nullptr && fConverterRate == frame->sample_rate && fConverterChannels == channels &&
		fConverterFormat == frame->format)
		return 0;
	// A change of the input's shape mid-stream: what the old converter
	// still holds is lost, the rest goes on.
	swr_free(&fConverter);
	AVChannelLayout output{};
	av_channel_layout_default(&output, fLayout.channels);
	AVChannelLayout input{};  // zeroed: the copy first frees what it holds
	int err = av_channel_layout_copy(&input, &frame->ch_layout);
	if (err >= 0)
		err = swr_alloc_set_opts2(&fConverter, &output, sample_format(fLayout.bitsPerSample),
			fLayout.sampleRate, &input, AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
	av_channel_layout_uninit(&input);
	av_channel_layout_uninit(&output);
	if (err < 0 || swr_init(fConverter) < 0) {
		swr_free(&fConverter);
		return zerr_unsupported_format;
	}
	fConverterRate = frame->sample_rate;
	fConverterChannels = channels;
	fConverterFormat = frame->format;
	return 0;
}

int32_t ffAudioReader::push(const uint8_t** input, int count)
{
	const int room = swr_get_out_samples(fConverter, count);
	if (room < 0)
		return zerr_unsupported_format;
	const size_t frameBytes = size_t(fLayout.channels) * size_t(fLayout.bitsPerSample / 8);
	fScratch.resize(std::max<size_t>(fScratch.size(), size_t(room) * frameBytes + frameBytes));
	uint8_t* output = fScratch.data();
	const int made = swr_convert(fConverter, &output, room, input, count);
	if (made < 0)
		return zerr_unsupported_format;
	void* planes[1] = {output};
	if (made > 0 && av_audio_fifo_write(fQueue, planes, made) < made)
		return zerr_no_memory;
	return 0;
}

int32_t ffAudioReader::convert(const AVFrame* frame)
{
	if (int32_t err = ensure_converter(frame); err < 0)
		return err;
	const Trim trim = trim_of(frame);
	int first = trim.start;
	const int end = frame->nb_samples - trim.end;
	if (first >= end)
		return 0;
	if (fDropBefore != INT64_MIN) {
		// The first frames after a seek start before the time asked for:
		// their earlier samples are cut, to the sample.
		const int64_t position = frame_position(frame) + first;
		if (position < fDropBefore)
			first += int(std::min<int64_t>(fDropBefore - position, end - first));
		if (first >= end)
			return 0;
		fDropBefore = INT64_MIN;
	}
	const uint8_t* input[kMaxInputChannels] = {};
	const int bytesPerSample = av_get_bytes_per_sample(AVSampleFormat(frame->format));
	const int channels = frame->ch_layout.nb_channels;
	if (av_sample_fmt_is_planar(AVSampleFormat(frame->format)) != 0) {
		for (int c = 0; c < channels; c++)
			input[c] = frame->extended_data[c] + size_t(first) * size_t(bytesPerSample);
	} else {
		input[0] = frame->extended_data[0] + size_t(first) * size_t(bytesPerSample) * size_t(channels);
	}
	return push(input, end - first);
}

int32_t ffAudioReader::drain_converter()
{
	if (fConverter == nullptr)
		return 0;
	return push(nullptr, 0);
}

int32_t ffAudioReader::fill(int32_t count)
{
	while (!fInputEnded && av_audio_fifo_size(fQueue) < count) {
		const int32_t err = fDecoder.Next(fFrame);
		if (err == zerr_end_of_stream) {
			fInputEnded = true;
			return drain_converter();
		}
		if (err < 0)
			return err;
		const int32_t converted = convert(fFrame);
		av_frame_unref(fFrame);
		if (converted < 0)
			return converted;
	}
	return 0;
}

int32_t ffAudioReader::Read(int64_t at, int32_t count, uint8_t* destination, int32_t* got)
{
	*got = 0;
	if (fFrame == nullptr && (fFrame = av_frame_alloc()) == nullptr)
		return zerr_no_memory;
	if (fQueue == nullptr &&
		(fQueue = av_audio_fifo_alloc(sample_format(fLayout.bitsPerSample), fLayout.channels, 4096)) == nullptr)
		return zerr_no_memory;
	// Reading on where the last read ended, or a little ahead within
	// what is already converted, moves through the queue.
	const bool inQueue = fQueueStart >= 0 && at >= fQueueStart && at - fQueueStart <= av_audio_fifo_size(fQueue);
	if (inQueue) {
		av_audio_fifo_drain(fQueue, int(at - fQueueStart));
		fQueueStart = at;
	} else if (int32_t err = fAtStart ? begin(at) : seek(at); err < 0) {
		return err;
	}
	if (int32_t err = fill(count); err < 0)
		return err;
	void* planes[1] = {destination};
	const int read = av_audio_fifo_read(fQueue, planes, std::min(count, av_audio_fifo_size(fQueue)));
	if (read <= 0)
		return zerr_end_of_stream;
	fQueueStart += read;
	*got = read;
	return 0;
}
