#pragma once
#include <cstdint>

// The program mixer's sample primitives: adding a source block into an
// output block with a gain, measuring peaks, and converting float blocks
// to 16 bits. Blocks are interleaved; stereo frames are (left, right)
// pairs; 16-bit samples are signed; float samples run nominally from -1.0
// to 1.0. "frames" counts stereo or mono frames; a count of 0 or less
// touches nothing but the peaks, which then read 0.
//
// Every 16-bit result saturates at -32768 ... 32767: a loud mix clips
// instead of wrapping round to the opposite sign. Products are truncated
// towards zero. roAudioMixerVector gives bit-identical results, so a
// program sounds and meters the same whichever class mixes it.
//
// Peaks are the largest positive contribution over the block, at least 0;
// a level is 20 log10 of a peak (minus infinity for silence). Every
// peak output may be null. The primitives allocate nothing and take no
// lock: they run on the audio ticker and the output device's thread.
class roAudioMixer {
public:
	roAudioMixer() = default;
	virtual ~roAudioMixer() = default;

	// 16 bits: PeakDB16, 32 bits: PeakDB32; other sizes leave the outputs as
	// they were.
	virtual void PeakDB(const void* block, int32_t frames, int32_t bitsPerSample,
		float* outLeft, float* outRight);
	// Levels in dB of a stereo block; 16-bit peaks count 32768 as 0 dB.
	virtual void PeakDB16(const int16_t* block, int32_t frames, float* outLeft, float* outRight);
	virtual void PeakDB32(const float* block, int32_t frames, float* outLeft, float* outRight);

	// Stereo into stereo: d += trunc(s x gain), both steps saturated.
	virtual void Mix16Into16(const int16_t* source, int16_t* destination, int32_t frames,
		float gain, int16_t* outLeftPeak, int16_t* outRightPeak);
	// Mono into both channels: d = trunc(d + s x gain), saturated.
	virtual void Mono16Into16(const int16_t* source, int16_t* destination, int32_t frames,
		float gain, int16_t* outPeak);
	// Mono float into both channels: d += gain x s.
	virtual void Mono32Into32(const float* source, float* destination, int32_t frames,
		float gain, float* outPeak);
	// 16-bit stereo into float stereo: d += s x (gain / 32767).
	virtual void Mix16Into32(const int16_t* source, float* destination, int32_t frames,
		float gain, float* outLeftPeak, float* outRightPeak);
	// 16-bit mono into both float channels: d += s x (gain / 32767).
	virtual void Mono16Into32(const int16_t* source, float* destination, int32_t frames,
		float gain, float* outPeak);
	// Float stereo into float stereo: d += gain x s.
	virtual void Mix32Into32(const float* source, float* destination, int32_t frames,
		float gain, float* outLeftPeak, float* outRightPeak);
	// Each sample becomes trunc(s x 32767), saturated; nothing happens when a
	// block is null or frames is 0.
	virtual void FloatToInt16(const float* source, int16_t* destination, int32_t frames);
};
