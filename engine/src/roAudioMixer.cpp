/*
 * Plain sample loops that add one source block to an interleaved stereo destination at a gain, and
 * measure peaks on the way. The Mix loops read stereo sources, the Mono loops read one channel and
 * add it to both sides. A mixing peak is that of the source's own scaled samples, not of the sum,
 * so it serves as that source's level. The caller must supply blocks that hold the frames it
 * names, since the loops do not check sizes.
 */
#include "roAudioMixer.h"

#include "roAudioSample.h"

// Any sample size other than 16 or 32 bits leaves both outputs untouched.
void roAudioMixer::PeakDB(const void* block, int32_t frames, int32_t bitsPerSample,
	float* outLeft, float* outRight)
{
	if (bitsPerSample == 16)
		PeakDB16(static_cast<const int16_t*>(block), frames, outLeft, outRight);
	else if (bitsPerSample == 32)
		PeakDB32(static_cast<const float*>(block), frames, outLeft, outRight);
}

void roAudioMixer::PeakDB16(const int16_t* block, int32_t frames, float* outLeft, float* outRight)
{
	int16_t left = 0;
	int16_t right = 0;
	for (int32_t i = 0; i < frames; ++i) {
		left = block[2 * i] > left ? block[2 * i] : left;
		right = block[2 * i + 1] > right ? block[2 * i + 1] : right;
	}
	ro_store_peak(outLeft, ro_level_of_int16_peak(left));
	ro_store_peak(outRight, ro_level_of_int16_peak(right));
}

void roAudioMixer::PeakDB32(const float* block, int32_t frames, float* outLeft, float* outRight)
{
	float left = 0.0f;
	float right = 0.0f;
	for (int32_t i = 0; i < frames; ++i) {
		// The sample is the first argument and the running peak the second. In an SSE maximum the
		// second operand wins when either is NaN, so with that rule a NaN sample leaves the peak
		// alone.
		left = ro_max_like_sse(block[2 * i], left);
		right = ro_max_like_sse(block[2 * i + 1], right);
	}
	ro_store_peak(outLeft, ro_level_of_float_peak(left));
	ro_store_peak(outRight, ro_level_of_float_peak(right));
}

void roAudioMixer::Mix16Into16(const int16_t* source, int16_t* destination, int32_t frames,
	float gain, int16_t* outLeftPeak, int16_t* outRightPeak)
{
	int16_t peaks[2] = { 0, 0 };
	for (int32_t i = 0; i < 2 * frames; ++i) {
		// The scaled sample becomes an integer before it is added, so its fraction is lost here
		// and not in the sum.
		int16_t c = ro_float_to_int16(float(source[i]) * gain);
		destination[i] = ro_add_saturated(destination[i], c);
		// Even indexes are left and odd ones right, so i & 1 picks the channel.
		peaks[i & 1] = c > peaks[i & 1] ? c : peaks[i & 1];
	}
	ro_store_peak(outLeftPeak, peaks[0]);
	ro_store_peak(outRightPeak, peaks[1]);
}

void roAudioMixer::Mono16Into16(const int16_t* source, int16_t* destination, int32_t frames,
	float gain, int16_t* outPeak)
{
	int16_t peak = 0;
	for (int32_t i = 0; i < frames; ++i) {
		float c = float(source[i]) * gain;
		// The sum is formed in float and converted once: 10 plus a scaled 1.5 is 11.5 before
		// conversion. The peak below is taken from the scaled sample alone.
		destination[2 * i] = ro_float_to_int16(float(destination[2 * i]) + c);
		destination[2 * i + 1] = ro_float_to_int16(float(destination[2 * i + 1]) + c);
		int16_t truncated = ro_float_to_int16(c);
		peak = truncated > peak ? truncated : peak;
	}
	ro_store_peak(outPeak, peak);
}

void roAudioMixer::Mono32Into32(const float* source, float* destination, int32_t frames,
	float gain, float* outPeak)
{
	float peak = 0.0f;
	for (int32_t i = 0; i < frames; ++i) {
		float c = gain * source[i];
		// Float sums are not clamped: two sources of 0.8 leave 1.6 in the destination.
		destination[2 * i] += c;
		destination[2 * i + 1] += c;
		peak = ro_max_like_sse(c, peak);
	}
	ro_store_peak(outPeak, peak);
}

void roAudioMixer::Mix16Into32(const int16_t* source, float* destination, int32_t frames,
	float gain, float* outLeftPeak, float* outRightPeak)
{
	// Gain and normalisation are folded into one factor, so a sample equal to kInt16MaxFloat adds
	// just the gain.
	const float scale = gain / kInt16MaxFloat;
	float peaks[2] = { 0.0f, 0.0f };
	for (int32_t i = 0; i < 2 * frames; ++i) {
		float c = float(source[i]) * scale;
		destination[i] += c;
		peaks[i & 1] = ro_max_like_sse(c, peaks[i & 1]);
	}
	ro_store_peak(outLeftPeak, peaks[0]);
	ro_store_peak(outRightPeak, peaks[1]);
}

void roAudioMixer::Mono16Into32(const int16_t* source, float* destination, int32_t frames,
	float gain, float* outPeak)
{
	const float scale = gain / kInt16MaxFloat;
	float peak = 0.0f;
	for (int32_t i = 0; i < frames; ++i) {
		float c = float(source[i]) * scale;
		destination[2 * i] += c;
		destination[2 * i + 1] += c;
		peak = ro_max_like_sse(c, peak);
	}
	ro_store_peak(outPeak, peak);
}

void roAudioMixer::Mix32Into32(const float* source, float* destination, int32_t frames,
	float gain, float* outLeftPeak, float* outRightPeak)
{
	float peaks[2] = { 0.0f, 0.0f };
	for (int32_t i = 0; i < 2 * frames; ++i) {
		float c = gain * source[i];
		destination[i] += c;
		peaks[i & 1] = ro_max_like_sse(c, peaks[i & 1]);
	}
	ro_store_peak(outLeftPeak, peaks[0]);
	ro_store_peak(outRightPeak, peaks[1]);
}

void roAudioMixer::FloatToInt16(const float* source, int16_t* destination, int32_t frames)
{
	if (source == nullptr || destination == nullptr)
		return;
	// The count is in stereo frames, so both blocks need twice as many samples.
	for (int32_t i = 0; i < 2 * frames; ++i)
		destination[i] = ro_float_to_int16(source[i] * kInt16MaxFloat);
}
