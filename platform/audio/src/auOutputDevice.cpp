#include "auOutputDevice.h"

#include <alsa/asoundlib.h>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

constexpr int32_t kMinFramesPerCycle = 16;
constexpr int32_t kMaxFramesPerCycle = 16384;
// Periods in the device's buffer: how far a pacing device lets the thread
// run ahead of the listener.
constexpr snd_pcm_uframes_t kPeriodsPerBuffer = 4;
// The silent device: ALSA's null plugin under a name of our own.
constexpr char kSilentName[] = "silent";
constexpr char kSilentConfig[] = "pcm.silent { type null }";

struct DeviceFormat {
	snd_pcm_format_t alsa;
	AVSampleFormat resampler;
	int32_t bytes;
};

// In order of preference: float needs no conversion at all.
const DeviceFormat kFormats[] = {
	{ SND_PCM_FORMAT_FLOAT_LE, AV_SAMPLE_FMT_FLT, 4 },
	{ SND_PCM_FORMAT_S32_LE, AV_SAMPLE_FMT_S32, 4 },
	{ SND_PCM_FORMAT_S16_LE, AV_SAMPLE_FMT_S16, 2 },
};

void* alloc_aligned(size_t bytes)
{
	constexpr size_t kAlign = 64;
	void* block = std::aligned_alloc(kAlign, (bytes + kAlign - 1) / kAlign * kAlign);
	if (block != nullptr)
		std::memset(block, 0, bytes);
	return block;
}

AVSampleFormat resampler_format_of(snd_pcm_format_t format)
{
	for (const DeviceFormat& f : kFormats)
		if (f.alsa == format)
			return f.resampler;
	return AV_SAMPLE_FMT_NONE;
}

}  // namespace

auOutputDevice::auOutputDevice() = default;

auOutputDevice::~auOutputDevice()
{
	Stop();
	close_device();
}

int32_t auOutputDevice::Open(const auOutputParams& params)
{
	if (fPCM != nullptr)
		return zerr_audio_bad_state;
	if (params.render == nullptr || params.framesPerCycle < kMinFramesPerCycle
		|| params.framesPerCycle > kMaxFramesPerCycle)
		return zerr_bad_argument;

	const char* name = params.pcmName != nullptr ? params.pcmName : "default";
	const bool opened = params.silent ? open_silent() == 0
									  : snd_pcm_open(&fPCM, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) >= 0;
	if (!opened) {
		fPCM = nullptr;
		return zerr_audio_no_device;
	}
	fRender = params.render;
	fContext = params.context;
	fFramesPerCycle = params.framesPerCycle;

	int32_t err = configure_hardware(params.framesPerCycle);
	if (err == 0)
		err = configure_software();
	if (err == 0) {
		fCycle = static_cast<float*>(alloc_aligned(size_t(fFramesPerCycle) * kBytesPerFrame));
		err = fCycle != nullptr ? make_resampler() : zerr_failed;
	}
	if (err < 0) {
		close_device();
		return err;
	}
	fLatencyFrames = fDeviceBufferFrames * kSampleRate / fDeviceRate;
	return 0;
}

// Asks for 44,100 Hz stereo float and takes the nearest the device offers.
// ALSA's own rate conversion is turned off: when the device runs at another
// rate, libswresample converts, and when it cannot, Open fails.
int32_t auOutputDevice::configure_hardware(int32_t requestedFrames)
{
	snd_pcm_hw_params_t* hw;
	snd_pcm_hw_params_alloca(&hw);
	if (snd_pcm_hw_params_any(fPCM, hw) < 0
		|| snd_pcm_hw_params_set_rate_resample(fPCM, hw, 0) < 0
		|| snd_pcm_hw_params_set_access(fPCM, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0)
		return zerr_audio_unsupported_format;

	const DeviceFormat* chosen = nullptr;
	for (const DeviceFormat& f : kFormats) {
		if (snd_pcm_hw_params_test_format(fPCM, hw, f.alsa) == 0) {
			chosen = &f;
			break;
		}
	}
	unsigned int channels = kChannels;
	unsigned int rate = kSampleRate;
	if (chosen == nullptr || snd_pcm_hw_params_set_format(fPCM, hw, chosen->alsa) < 0
		|| snd_pcm_hw_params_set_channels_near(fPCM, hw, &channels) < 0
		|| snd_pcm_hw_params_set_rate_near(fPCM, hw, &rate, nullptr) < 0 || rate == 0)
		return zerr_audio_unsupported_format;

	snd_pcm_uframes_t period = snd_pcm_uframes_t(int64_t(requestedFrames) * rate / kSampleRate);
	snd_pcm_uframes_t buffer = period * kPeriodsPerBuffer;
	if (snd_pcm_hw_params_set_period_size_near(fPCM, hw, &period, nullptr) < 0
		|| snd_pcm_hw_params_set_buffer_size_near(fPCM, hw, &buffer) < 0
		|| snd_pcm_hw_params(fPCM, hw) < 0)
		return zerr_audio_unsupported_format;

	fDeviceRate = int32_t(rate);
	fDeviceChannels = int32_t(channels);
	fDeviceSampleBytes = chosen->bytes;
	fDeviceBufferFrames = int64_t(buffer);
	return 0;
}

// The device starts with the first write; the thread wakes when a period
// has room.
int32_t auOutputDevice::configure_software()
{
	snd_pcm_hw_params_t* hw;
	snd_pcm_hw_params_alloca(&hw);
	snd_pcm_uframes_t period = 0;
	if (snd_pcm_hw_params_current(fPCM, hw) < 0
		|| snd_pcm_hw_params_get_period_size(hw, &period, nullptr) < 0)
		return zerr_audio_unsupported_format;

	snd_pcm_sw_params_t* sw;
	snd_pcm_sw_params_alloca(&sw);
	if (snd_pcm_sw_params_current(fPCM, sw) < 0
		|| snd_pcm_sw_params_set_start_threshold(fPCM, sw, 1) < 0
		|| snd_pcm_sw_params_set_avail_min(fPCM, sw, period) < 0
		|| snd_pcm_sw_params(fPCM, sw) < 0)
		return zerr_audio_unsupported_format;
	return 0;
}

// Only when the device differs from 44,100 Hz stereo float. The buffer for
// converted frames holds the most one call can give, with room for what
// the resampler keeps back between calls.
int32_t auOutputDevice::make_resampler()
{
	snd_pcm_hw_params_t* hw;
	snd_pcm_hw_params_alloca(&hw);
	snd_pcm_format_t format = SND_PCM_FORMAT_UNKNOWN;
	if (snd_pcm_hw_params_current(fPCM, hw) < 0 || snd_pcm_hw_params_get_format(hw, &format) < 0)
		return zerr_audio_unsupported_format;
	const AVSampleFormat deviceFormat = resampler_format_of(format);
	if (deviceFormat == AV_SAMPLE_FMT_FLT && fDeviceChannels == kChannels && fDeviceRate == kSampleRate)
		return 0;

	AVChannelLayout inLayout, outLayout;
	av_channel_layout_default(&inLayout, kChannels);
	av_channel_layout_default(&outLayout, fDeviceChannels);
	int err = swr_alloc_set_opts2(&fResampler, &outLayout, deviceFormat, fDeviceRate,
		&inLayout, AV_SAMPLE_FMT_FLT, kSampleRate, 0, nullptr);
	av_channel_layout_uninit(&inLayout);
	av_channel_layout_uninit(&outLayout);
	if (err < 0 || swr_init(fResampler) < 0)
		return zerr_audio_unsupported_format;

	const int bound = swr_get_out_samples(fResampler, fFramesPerCycle);
	if (bound <= 0)
		return zerr_audio_unsupported_format;
	fConvertedCapacity = 2 * bound + 64;
	fConverted = static_cast<uint8_t*>(alloc_aligned(
		size_t(fConvertedCapacity) * fDeviceChannels * fDeviceSampleBytes));
	if (fConverted == nullptr)
		return zerr_failed;
	return reset_resampler();
}

// Forgets what the resampler holds from an earlier run, then converts one
// silent cycle so that its internal buffers are allocated here, on the
// owner thread, rather than on the playback thread. The silence it keeps
// back is a few frames of lead-in.
int32_t auOutputDevice::reset_resampler()
{
	if (fResampler == nullptr)
		return 0;
	if (swr_init(fResampler) < 0)
		return zerr_audio_unsupported_format;
	std::memset(fCycle, 0, size_t(fFramesPerCycle) * kBytesPerFrame);
	const uint8_t* in[1] = { reinterpret_cast<const uint8_t*>(fCycle) };
	uint8_t* out[1] = { fConverted };
	if (swr_convert(fResampler, out, fConvertedCapacity, in, fFramesPerCycle) < 0)
		return zerr_audio_unsupported_format;
	return 0;
}

int32_t auOutputDevice::Start()
{
	if (fPCM == nullptr)
		return zerr_audio_bad_state;
	if (fThreadStarted)
		return 0;
	if (snd_pcm_prepare(fPCM) < 0)
		return zerr_audio_device_failed;
	if (int32_t err = reset_resampler(); err < 0)
		return err;

	fRealtime = std::getenv("Z_NO_REALTIME") == nullptr;
	fStopRequested.store(false);
	fFailure.store(0);
	fRunning.store(true);
	if (pthread_create(&fThread, nullptr, &auOutputDevice::thread_entry, this) != 0) {
		fRunning.store(false);
		return zerr_audio_no_thread;
	}
	fThreadStarted = true;
	return 0;
}

int32_t auOutputDevice::Stop()
{
	if (!fThreadStarted)
		return 0;
	fStopRequested.store(true);
	pthread_join(fThread, nullptr);
	fThreadStarted = false;
	fRunning.store(false);
	snd_pcm_drop(fPCM);
	return fFailure.exchange(0);
}

bool auOutputDevice::IsRunning() const
{
	return fRunning.load();
}

// The configuration stays with the device until it closes: ALSA reads the
// plugin's definition from it while opening.
int32_t auOutputDevice::open_silent()
{
	if (snd_config_top(&fSilentConfig) < 0)
		return zerr_audio_no_device;
	snd_input_t* input = nullptr;
	int err = snd_input_buffer_open(&input, kSilentConfig, -1);
	if (err >= 0) {
		err = snd_config_load(fSilentConfig, input);
		snd_input_close(input);
	}
	if (err >= 0)
		err = snd_pcm_open_lconf(&fPCM, kSilentName, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK, fSilentConfig);
	if (err < 0) {
		snd_config_delete(fSilentConfig);
		fSilentConfig = nullptr;
		return zerr_audio_no_device;
	}
	return 0;
}

void auOutputDevice::close_device()
{
	if (fPCM != nullptr)
		snd_pcm_close(fPCM);
	fPCM = nullptr;
	if (fSilentConfig != nullptr)
		snd_config_delete(fSilentConfig);
	fSilentConfig = nullptr;
	swr_free(&fResampler);
	std::free(fCycle);
	fCycle = nullptr;
	std::free(fConverted);
	fConverted = nullptr;
	fConvertedCapacity = 0;
	fRender = nullptr;
	fContext = nullptr;
	fFramesPerCycle = 0;
	fDeviceRate = 0;
	fDeviceChannels = 0;
	fDeviceSampleBytes = 0;
	fDeviceBufferFrames = 0;
	fLatencyFrames = 0;
}
