#pragma once
#include <cstdint>

// DV frame utilities: the audio a frame carries, audio written into a
// frame, the codec type of a DV mode and the picture a capture quality
// asks for.
//
// A frame comes from a device and is not trusted: only whole frames are
// accepted, 120000 bytes (525/60, 10 DIF sequences) or 144000 bytes
// (625/50, 12 sequences), and the system is taken from the length; a
// source pack that claims the other system is refused. Nothing outside
// the frame is read.
class wiDVUtils {
public:
	static constexpr int32_t kFrameBytes525 = 120000;
	static constexpr int32_t kFrameBytes625 = 144000;
	// The most sample frames a DV frame holds (16-bit at 625/50); a buffer
	// for ExtractAudioFromFrame holds this many stereo pairs.
	static constexpr int32_t kMaxSamples = 1944;

	// From the first audio source pack: rate (48000, 44100, 32000 or 0),
	// channels (1 when the pack's PC2 bit 7 is set, else 2), nominal
	// samples per frame, quantisation (0 16-bit, 1 12-bit) and the samples
	// the frame carries, clamped to the slots it holds. -22 without frame
	// or outputs, -1 for a frame of another length, no source pack, or a
	// pack of the other system.
	static int32_t GetAudioDetailsFromFrame(const uint8_t* frame, int32_t length, int32_t* outRate,
		int32_t* outChannels, int32_t* outNominal, int32_t* outQuantisation, int32_t* outSamples);
	// The frame's first two channels as interleaved 16-bit stereo pairs in
	// host byte order; outChannels is 2, whatever the pack says, since
	// pairs are what is written. A sample DV marks as lost (0x8000, or
	// 0x800 in 12-bit frames) comes out as 0. -1 (buffer untouched) when the details
	// cannot be read, the quantisation is neither 16- nor 12-bit, the rate
	// is unknown or nothing was extracted; -22 for a buffer under
	// bufferFrames stereo pairs that cannot hold the frame's samples.
	static int32_t ExtractAudioFromFrame(const uint8_t* frame, int32_t length, int16_t* buffer,
		int32_t bufferFrames, int32_t* outRate, int32_t* outChannels, int32_t* outSamples);

	// The four extractions on a whole frame of their system; the samples
	// are clamped to the slots; the number extracted.
	static int32_t extract_ntsc_audio_16(const uint8_t* frame, int16_t* buffer, int32_t samples);
	static int32_t extract_ntsc_audio_12(const uint8_t* frame, int16_t* buffer, int32_t samples);
	static int32_t extract_pal_audio_16(const uint8_t* frame, int16_t* buffer, int32_t samples);
	static int32_t extract_pal_audio_12(const uint8_t* frame, int16_t* buffer, int32_t samples);
	// A 12-bit DV sample code expanded to 16 bits.
	static int16_t Expand12(uint32_t code);

	// Writes count 16-bit stereo pairs (big-endian in the frame; -32768,
	// DV's lost-sample code, is written as -32767) and the
	// audio packs into a whole frame. -22 for a rate other than 48000,
	// 44100 or 32000, a count outside nominal ... nominal + 63 or beyond
	// the slots, or missing samples; -1 for a frame of another length.
	static int32_t FillAudioIntoFrame(const int16_t* samples, int32_t count, int32_t rate,
		int32_t channels, uint8_t* frame, int32_t length);

	// The codec type of a device's DV mode byte ('dvc ' for any mode not
	// known); bit 7 of the mode means 625/50.
	static uint32_t CodecTypeForMode(uint8_t mode);

	// The decoded picture a capture quality asks for from a coded size:
	// quality 0 half size at codec quality 256, 1 half size at 512, 2 full
	// size at 768, anything else full size at 0. Rows of '2vuy' rounded
	// down to 64 bytes after adding 63.
	struct Output {
		int32_t width;
		int32_t height;
		int32_t rowBytes;
		int32_t codecQuality;
	};
	static Output OutputForQuality(int32_t quality, int32_t width, int32_t height);
};
