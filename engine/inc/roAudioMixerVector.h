#pragma once
#include "roAudioMixer.h"

// The mixer with SSE2 versions of the stereo primitives. Results are the
// same bit for bit as roAudioMixer's; the vector loops take 4 frames (8 for
// 16-bit peaks) at a time and leave the rest to the scalar routines. Blocks
// need no particular alignment, though 16-byte aligned ones run fastest.
class roAudioMixerVector : public roAudioMixer {
public:
	void PeakDB16(const int16_t* block, int32_t frames, float* outLeft, float* outRight) override;
	void PeakDB32(const float* block, int32_t frames, float* outLeft, float* outRight) override;
	void Mix16Into16(const int16_t* source, int16_t* destination, int32_t frames,
		float gain, int16_t* outLeftPeak, int16_t* outRightPeak) override;
	void Mix16Into32(const int16_t* source, float* destination, int32_t frames,
		float gain, float* outLeftPeak, float* outRightPeak) override;
	void Mix32Into32(const float* source, float* destination, int32_t frames,
		float gain, float* outLeftPeak, float* outRightPeak) override;
	void FloatToInt16(const float* source, int16_t* destination, int32_t frames) override;
};
