#pragma once
#include <cstdint>

#include "wiAudioConverter.h"

struct SwrContext;

// The platform converter on libswresample: 16-bit signed or 32-bit float
// interleaved PCM (by 'mbps': 32 or more is float), any rate and channel
// count on either side. Every Convert starts from a clean resampler, so
// windows of a stream convert independently; the look-ahead a caller
// offers beyond the exact input lets each window's last output frames be
// made from real samples rather than padding.
class wiAudioConverter_swr : public wiAudioConverter {
public:
	static constexpr int32_t kExtraInputBytes = 320;

	wiAudioConverter_swr() = default;
	~wiAudioConverter_swr() override;

	int32_t Init(const moMediaRecord& input, const moMediaRecord& output) override;
	int32_t PreferredExtraInputBytes() const override;
	double PreferredExtraInputFrames() const override;
	void Reset() override;
	// Offers the resampler the available bytes (the input bytes alone from
	// exactly 32,000 Hz) and succeeds only with exactly outputBytes made;
	// outFrames = the input frames offered. The first failure is traced.
	int32_t Convert(const void* input, void* output, int32_t inputBytes, int32_t availableBytes,
		int32_t outputBytes, int32_t* outFrames) override;

private:
	void dispose();
	void note_failure(int32_t err, int32_t inputBytes, int32_t outputBytes, int32_t produced);

	SwrContext* fResampler = nullptr;
	int32_t fInputRate = 0;
	int32_t fInputFrameBytes = 0;
	int32_t fOutputFrameBytes = 0;
	int32_t fExtraBytes = 0;
	double fExtraFrames = 0.0;
	uint32_t fErrorCount = 0;
};
