/*
 * Captures 16-bit interleaved audio from ALSA behind the wiPcmInput interface. Opening takes two
 * steps: the device is first opened directly to learn its channels, rate and pacing, then opened
 * again through the plug layer in the format chosen from them. After that, Start sets the PCM
 * running and Read waits for frames, restarting the run itself after an overrun. A replaceable
 * opener, held in an atomic, decides whether this code or a substitute is used.
 */
#include "wiPcmInput.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

#include "zErrors.h"
#include "zTrace.h"

namespace {

constexpr int32_t kPreferredRate = 48000;
constexpr int32_t kPreferredChannels = 2;
constexpr unsigned kPeriodMicros = 10000;
constexpr unsigned kBufferMicros = 200000;

std::atomic<wiPcmInput::Opener> gPcmInputOpener{nullptr};

// The device's own channel count and rate, read from its hardware
// parameters without the plug layer, and whether it paces its reads.
int32_t read_native_format(const char* name, wiPcmFormat* out, bool* outPaces)
{
	snd_pcm_t* pcm = nullptr;
	// With the non-blocking flag a busy device fails at once instead of holding up the caller.
	if (snd_pcm_open(&pcm, name, SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0)
		return zerr_failed;
	const snd_pcm_type_t type = snd_pcm_type(pcm);
	*outPaces = type != SND_PCM_TYPE_NULL && type != SND_PCM_TYPE_FILE;
	snd_pcm_hw_params_t* hw = nullptr;
	snd_pcm_hw_params_alloca(&hw);
	unsigned minChannels = 0, maxChannels = 0, minRate = 0, maxRate = 0;
	const bool read = snd_pcm_hw_params_any(pcm, hw) >= 0
		&& snd_pcm_hw_params_get_channels_min(hw, &minChannels) >= 0
		&& snd_pcm_hw_params_get_channels_max(hw, &maxChannels) >= 0
		&& snd_pcm_hw_params_get_rate_min(hw, &minRate, nullptr) >= 0
		&& snd_pcm_hw_params_get_rate_max(hw, &maxRate, nullptr) >= 0;
	// The probe is closed before its result is judged, so no path leaks it and the device is free
	// for the second open.
	snd_pcm_close(pcm);
	if (!read || maxChannels == 0 || maxRate == 0)
		return zerr_failed;
	// The preferred value is moved into the device's range: two channels become 1 on a mono
	// device, and 48000 becomes 44100 where that is the highest rate.
	out->channels = int32_t(std::clamp(unsigned(kPreferredChannels), std::max(minChannels, 1u),
		std::min(maxChannels, 8u)));
	out->rate = int32_t(std::clamp(unsigned(kPreferredRate), minRate, maxRate));
	out->bits = 16;
	return 0;
}

class wiPcmInput_alsa : public wiPcmInput {
public:
	~wiPcmInput_alsa() override
	{
		if (fPCM != nullptr)
			snd_pcm_close(fPCM);
	}

	int32_t Open(const char* name)
	{
		if (read_native_format(name, &fFormat, &fPaces) < 0)
			return zerr_failed;
		// The plug layer converts whatever the device gives to the format
		// asked for; a name with a quote cannot be wrapped.
		const std::string plugged = std::string("plug:\"") + name + "\"";
		// The quotes are needed because a name such as hw:1,0 has a comma, which would otherwise
		// separate arguments of plug.
		if (std::string(name).find('"') != std::string::npos ||
			snd_pcm_open(&fPCM, plugged.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0)
			return zerr_failed;
		snd_pcm_hw_params_t* hw = nullptr;
		snd_pcm_hw_params_alloca(&hw);
		// The "near" calls write back what they settled on, so they are given copies, and the rate
		// obtained is stored below for Format to report.
		unsigned rate = unsigned(fFormat.rate);
		unsigned period = kPeriodMicros;
		unsigned buffer = kBufferMicros;
		if (snd_pcm_hw_params_any(fPCM, hw) < 0
			|| snd_pcm_hw_params_set_access(fPCM, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0
			|| snd_pcm_hw_params_set_format(fPCM, hw, SND_PCM_FORMAT_S16) < 0
			|| snd_pcm_hw_params_set_channels(fPCM, hw, unsigned(fFormat.channels)) < 0
			|| snd_pcm_hw_params_set_rate_near(fPCM, hw, &rate, nullptr) < 0 || rate == 0
			|| snd_pcm_hw_params_set_buffer_time_near(fPCM, hw, &buffer, nullptr) < 0
			|| snd_pcm_hw_params_set_period_time_near(fPCM, hw, &period, nullptr) < 0
			|| snd_pcm_hw_params(fPCM, hw) < 0)
			return zerr_failed;
		fFormat.rate = int32_t(rate);
		return 0;
	}

	wiPcmFormat Format() const override { return fFormat; }

	int32_t Start() override
	{
		// The explicit start matters because Read waits before it reads, and waiting does not set
		// a capture PCM running.
		if (snd_pcm_prepare(fPCM) < 0 || snd_pcm_start(fPCM) < 0)
			return zerr_failed;
		return 0;
	}

	int32_t Read(void* buffer, int32_t frames, int32_t timeoutMillis) override
	{
		const int ready = snd_pcm_wait(fPCM, timeoutMillis);
		if (ready == 0)
			return 0;
		// A failed wait passes its error on as the read result, so both kinds of failure are
		// handled in one place.
		snd_pcm_sframes_t got = ready < 0 ? ready : snd_pcm_readi(fPCM, buffer, snd_pcm_uframes_t(frames));
		// The PCM is non-blocking, so a wake-up without data is reported like a timeout.
		if (got == -EAGAIN)
			return 0;
		// Recovery from an overrun leaves the PCM prepared but not running, hence the start after
		// it. The caller gets 0, as for a timeout, and learns of the loss only through Overruns.
		if (got < 0) {
			if (got == -EPIPE)
				fOverruns.fetch_add(1);
			// An overrun or a suspend is mended and the run goes on; any
			// other error ends it.
			if (snd_pcm_recover(fPCM, int(got), 1) < 0 || snd_pcm_start(fPCM) < 0) {
				zTrace::Default()->TraceNote("wiPcmInput: capture failed: %s\n", snd_strerror(int(got)));
				return zerr_failed;
			}
			return 0;
		}
		return int32_t(got);
	}

	// Dropping stops the PCM and discards its frames, so Start has to prepare it again.
	void Stop() override { snd_pcm_drop(fPCM); }
	bool PacesItself() const override { return fPaces; }
	int64_t Overruns() const override { return fOverruns.load(); }

private:
	snd_pcm_t* fPCM = nullptr;
	wiPcmFormat fFormat;
	bool fPaces = true;
	std::atomic<int64_t> fOverruns{0};
};

int32_t open_alsa_input(const char* name, std::unique_ptr<wiPcmInput>* out)
{
	auto pcm = std::make_unique<wiPcmInput_alsa>();
	// On failure the local object closes whatever it had opened, and *out is left alone.
	if (int32_t err = pcm->Open(name); err < 0)
		return err;
	*out = std::move(pcm);
	return 0;
}

}  // namespace

int32_t wiPcmInput::Open(const char* name, std::unique_ptr<wiPcmInput>* out)
{
	if (name == nullptr || *name == 0 || out == nullptr)
		return zerr_bad_argument;
	// An input already held is closed first, so the same device can be opened again, and a failed
	// open leaves *out empty.
	out->reset();
	// Loading once makes the null test and the call use the same pointer.
	Opener opener = gPcmInputOpener.load();
	return (opener != nullptr ? opener : open_alsa_input)(name, out);
}

void wiPcmInput::SetOpener(Opener opener)
{
	gPcmInputOpener.store(opener);
}
