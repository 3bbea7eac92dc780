/*
 * Runs 16-bit interleaved audio through a libswresample context whose input and output formats are
 * the same, so the frame count changes only by what compensation asks for. Init builds the
 * context, Compensate sets the correction and Process carries the audio through it. A failed Init
 * leaves the context null, and the other methods test that pointer.
 */
#include "wiDriftResampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "zErrors.h"

namespace {

// Room for what the compensation adds to a conversion, beyond its input.
constexpr int32_t kSpareFrames = 64;

}  // namespace

wiDriftResampler::~wiDriftResampler()
{
	swr_free(&fContext);
}

int32_t wiDriftResampler::Init(int32_t channels, int32_t rate)
{
	swr_free(&fContext);
	fChannels = 0;
	fRate = 0;
	if (channels <= 0 || rate <= 0)
		return zerr_bad_argument;
	AVChannelLayout layout{};
	av_channel_layout_default(&layout, channels);
	int err = swr_alloc_set_opts2(&fContext, &layout, AV_SAMPLE_FMT_S16, rate, &layout,
		AV_SAMPLE_FMT_S16, rate, 0, nullptr);
	av_channel_layout_uninit(&layout);
	// Equal rates would leave out the resampler that compensation needs.
	if (err >= 0)
		err = av_opt_set_int(fContext, "flags", SWR_FLAG_RESAMPLE, 0);
	if (err < 0 || swr_init(fContext) < 0) {
		swr_free(&fContext);
		return zerr_failed;
	}
	fChannels = channels;
	fRate = rate;
	return 0;
}

int32_t wiDriftResampler::Compensate(int32_t delta, int32_t distance)
{
	// With distance 48000, a delta of 48 or -48 passes and one of 48001 is refused.
	if (fContext == nullptr || distance <= 0 || delta > distance || -delta > distance)
		return zerr_failed;
	return swr_set_compensation(fContext, delta, distance) < 0 ? zerr_failed : 0;
}

int32_t wiDriftResampler::Process(const int16_t* in, int32_t frames, std::vector<int16_t>* out)
{
	if (fContext == nullptr || in == nullptr || frames < 0 || out == nullptr)
		return zerr_failed;
	// The bound also covers frames the context still holds from earlier calls. The vector is sized
	// to it first and cut to the real count after the conversion.
	const int capacity = swr_get_out_samples(fContext, frames) + kSpareFrames;
	out->resize(size_t(capacity) * size_t(fChannels));
	auto* target = reinterpret_cast<uint8_t*>(out->data());
	const auto* source = reinterpret_cast<const uint8_t*>(in);
	const int made = swr_convert(fContext, &target, capacity, &source, frames);
	if (made < 0) {
		out->clear();
		return zerr_failed;
	}
	out->resize(size_t(made) * size_t(fChannels));
	return 0;
}

int64_t wiDriftResampler::Delay() const
{
	return fContext != nullptr ? swr_get_delay(fContext, fRate) : 0;
}
