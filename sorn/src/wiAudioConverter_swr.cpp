/*
 * Converts interleaved PCM through a libswresample context. Init derives a layout from each media
 * record, builds the context and caches the frame sizes; Convert uses these to turn byte counts
 * into frames, resets the context, and demands that the output be filled exactly. A null
 * fResampler marks a converter that is not ready, so Convert must follow a successful Init.
 * Resampling failures are counted over the object's life: the first is traced at once, the total
 * on destruction.
 */
#include "wiAudioConverter_swr.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "zErrors.h"
#include "zTrace.h"

namespace {

constexpr int32_t kMaxChannels = 64;

// The sample layout of a media record: 16-bit signed, or 32-bit float
// from 32 bits per sample up, interleaved.
struct StreamDesc {
	AVSampleFormat format;
	int32_t channels;
	int32_t rate;
	int32_t frameBytes;
};

int32_t make_desc(const moMediaRecord& record, StreamDesc* out)
{
	const bool isFloat = record.AsInt32(kMoBitsPerSample, 0) >= 32;
	out->format = isFloat ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
	out->channels = record.AsInt32(kMoChannels, 0);
	out->rate = record.AsInt32(kMoSampleRate, 0);
	if (out->channels <= 0 || out->channels > kMaxChannels || out->rate <= 0)
		return zerr_failed;
	out->frameBytes = out->channels * (isFloat ? 4 : 2);
	return 0;
}

}  // namespace

wiAudioConverter* wiAudioConverter::Factory()
{
	return new wiAudioConverter_swr();
}

wiAudioConverter_swr::~wiAudioConverter_swr()
{
	dispose();
	if (fErrorCount > 0)
		zTrace::Default()->TraceNote("~wiAudioConverter_mac() - %u errors occurred during object lifetime\n",
			fErrorCount);
}

void wiAudioConverter_swr::dispose()
{
	// swr_free also nulls the pointer and accepts one that is already null, so this may run
	// repeatedly.
	swr_free(&fResampler);
}

int32_t wiAudioConverter_swr::Init(const moMediaRecord& input, const moMediaRecord& output)
{
	// The old context goes first, so a failed Init leaves no converter for the former formats.
	dispose();
	wiAudioConverter::Init(input, output);
	StreamDesc in{};
	StreamDesc out{};
	if (make_desc(input, &in) < 0 || make_desc(output, &out) < 0)
		return zerr_failed;
	AVChannelLayout inLayout{};
	AVChannelLayout outLayout{};
	av_channel_layout_default(&inLayout, in.channels);
	av_channel_layout_default(&outLayout, out.channels);
	int err = swr_alloc_set_opts2(&fResampler, &outLayout, out.format, out.rate, &inLayout,
		in.format, in.rate, 0, nullptr);
	// The context holds its own copies of the layouts, so these are released whether or not it was
	// built.
	av_channel_layout_uninit(&inLayout);
	av_channel_layout_uninit(&outLayout);
	if (err < 0 || swr_init(fResampler) < 0) {
		dispose();
		return zerr_failed;
	}
	fInputRate = in.rate;
	fInputFrameBytes = in.frameBytes;
	fOutputFrameBytes = out.frameBytes;
	fExtraBytes = kExtraInputBytes;
	// Stereo 16-bit input has 4-byte frames, giving 80 frames; six channels give about 26.67,
	// hence the double.
	fExtraFrames = double(kExtraInputBytes) / double(in.frameBytes);
	return 0;
}

int32_t wiAudioConverter_swr::PreferredExtraInputBytes() const
{
	return fExtraBytes;
}

double wiAudioConverter_swr::PreferredExtraInputFrames() const
{
	return fExtraFrames;
}

void wiAudioConverter_swr::Reset()
{
	// swr_init on a configured context drops its buffered samples and
	// filter history, keeping the settings.
	if (fResampler != nullptr)
		swr_init(fResampler);
}

int32_t wiAudioConverter_swr::Convert(const void* input, void* output, int32_t inputBytes,
	int32_t availableBytes, int32_t outputBytes, int32_t* outFrames)
{
	if (input == nullptr || output == nullptr || inputBytes <= 0 || outputBytes <= 0)
		return zerr_bad_argument;
	if (fResampler == nullptr)
		return zerr_failed;
	Reset();

	const int32_t offered = (fInputRate == 32000 || availableBytes < inputBytes) ? inputBytes
																				 : availableBytes;
	const int32_t inFrames = offered / fInputFrameBytes;
	const int32_t wantFrames = outputBytes / fOutputFrameBytes;
	const auto* in = static_cast<const uint8_t*>(input);
	auto* out = static_cast<uint8_t*>(output);
	// Interleaved audio is a single plane, so the address of one pointer serves as the plane
	// array. At most wantFrames are written; whatever the resampler still holds is dropped by the
	// next Reset.
	const int made = swr_convert(fResampler, &out, wantFrames, &in, inFrames);
	const int32_t produced = made < 0 ? 0 : made * fOutputFrameBytes;
	// produced is a whole number of frames, so an outputBytes that is not a multiple of the frame
	// size fails as well.
	if (made < 0 || produced != outputBytes) {
		note_failure(made < 0 ? made : zerr_failed, inputBytes, outputBytes, produced);
		return zerr_failed;
	}
	if (outFrames != nullptr)
		*outFrames = inFrames;
	return 0;
}

void wiAudioConverter_swr::note_failure(int32_t err, int32_t inputBytes, int32_t outputBytes,
	int32_t produced)
{
	if (fErrorCount++ == 0) {
		zTrace::Default()->TraceNote(
			"wiAudioConverter_mac::Convert() - failed %d (in bytes = %d out bytes %d), actual output %d\n",
			err, inputBytes, outputBytes, produced);
	}
}
