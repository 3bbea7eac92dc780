#pragma once
#include <cstdint>
#include <memory>

// The edge between the audio capture streams and the platform: one open
// capture PCM. The streams reach ALSA only through it, and tests put a
// fake in its place (wiPcmInput::SetOpener).
struct wiPcmFormat {
	int32_t channels = 0;
	int32_t rate = 0;
	int32_t bits = 16;  // always 16-bit signed interleaved, host byte order
	int32_t FrameBytes() const { return channels * bits / 8; }
};

class wiPcmInput {
public:
	// Opens a capture PCM by its ALSA name through the plug layer, in the
	// device's own channel count (two where it has two) and rate (48 kHz
	// where it has it). 0, or -1 when it does not open.
	using Opener = int32_t (*)(const char* name, std::unique_ptr<wiPcmInput>* out);
	static int32_t Open(const char* name, std::unique_ptr<wiPcmInput>* out);
	// Replaces the platform opener (null puts ALSA back). For tests; call
	// it while no session opens streams.
	static void SetOpener(Opener opener);

	virtual ~wiPcmInput() = default;

	virtual wiPcmFormat Format() const = 0;
	// Readies the PCM for a run of reads. 0 or -1.
	virtual int32_t Start() = 0;
	// Reads up to `frames` frames, waiting at most timeoutMillis for the
	// first: the frames read, 0 when none came in time, -1 when the PCM
	// failed for good.
	virtual int32_t Read(void* buffer, int32_t frames, int32_t timeoutMillis) = 0;
	// Drops what the PCM holds; Start begins again.
	virtual void Stop() = 0;
	// Whether reads wait for the device, which so delivers at its own
	// rate. ALSA's null and file PCMs hand out data at once: they do not.
	virtual bool PacesItself() const = 0;
	// Times the device's ring overflowed and frames were lost (any thread).
	virtual int64_t Overruns() const { return 0; }
};
