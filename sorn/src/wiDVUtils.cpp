/*
 * Reads and writes the sound carried in DV frames, and holds small lookups for codec types and
 * output sizes. The frame's length picks one of two System tables, and sample_offset turns a
 * sample number into its shuffled byte position; extraction and filling both go through it, so
 * they agree on the layout. GetAudioDetailsFromFrame finds the source pack, from which
 * ExtractAudioFromFrame learns the rate, sample width and count before it unpacks interleaved
 * 16-bit pairs. FillAudioIntoFrame rewrites the packs and samples in place. Nothing is kept
 * between calls.
 */
#include "wiDVUtils.h"

#include <algorithm>
#include <cstring>

#include "zErrors.h"

namespace {

constexpr int32_t kSequenceBytes = 12000;
constexpr int32_t kBlockBytes = 80;
constexpr int32_t kFirstAudioBlock = 480;   // in a sequence
constexpr int32_t kAudioBlockStride = 1280;  // every 16 blocks
constexpr int32_t kAudioBlocks = 9;
constexpr int32_t kSampleOffset = 8;         // after the ID and the pack
constexpr uint8_t kSourcePack = 0x50;

// The layout of one system.
struct System {
	bool is625;
	int32_t sequences;      // in the frame
	// One sample for each audio block of a channel: 5 sequences of 9 blocks give 45, 6 sequences
	// give 54. A subgroup is a third of it.
	int32_t group;          // G
	int32_t subgroup;
	int32_t channelSequences;  // sequences per channel
};

constexpr System k525{false, 10, 45, 15, 5};
constexpr System k625{true, 12, 54, 18, 6};

const System* system_of_length(int32_t length)
{
	if (length == wiDVUtils::kFrameBytes525)
		return &k525;
	if (length == wiDVUtils::kFrameBytes625)
		return &k625;
	return nullptr;
}

// Rate code (PC4 bits 3 to 5) to rate and nominal samples.
int32_t rate_of_code(int32_t code)
{
	static constexpr int32_t kRates[] = {48000, 44100, 32000};
	return code >= 0 && code < 3 ? kRates[code] : 0;
}

int32_t nominal_samples(int32_t code, const System& system)
{
	static constexpr int32_t k525Nominal[] = {1580, 1452, 1053};
	static constexpr int32_t k625Nominal[] = {1896, 1742, 1264};
	if (code < 0 || code >= 3)
		return 0;
	return system.is625 ? k625Nominal[code] : k525Nominal[code];
}

int32_t rate_code(int32_t rate)
{
	switch (rate) {
	case 48000:
		return 0;
	case 44100:
		return 1;
	case 32000:
		return 2;
	default:
		return -1;
	}
}

// Sample slots of a frame: 36 16-bit or 24 12-bit positions per block.
int32_t slots(const System& system, bool twelveBit)
{
	// A group takes one position in each block of a channel, so a 525 frame holds 45 * 36 = 1620
	// samples in 16 bits and 45 * 24 = 1080 in 12 bits.
	return system.group * (twelveBit ? 24 : 36);
}

// Where sample n of the first channel lies in the frame.
int32_t sample_offset(const System& system, int32_t n, int32_t bytesPerSample)
{
	// Neighbouring samples land in different blocks and sequences, so damage to one block is
	// spread out in time. Sample 50 of a 525 frame: block 3 * 2 + 5 / 15 = 6, sequence (16 + 4) %
	// 5 = 0, second position, so byte 488 + 1280 * 6 + 2 = 8170.
	const int32_t block = 3 * (n % 3) + (n % system.group) / system.subgroup;
	const int32_t sequence = (n / 3 + 2 * (n % 3)) % system.channelSequences;
	return kFirstAudioBlock + kSampleOffset + kAudioBlockStride * block + kSequenceBytes * sequence +
		(n / system.group) * bytesPerSample;
}

// DV marks a sample that was lost with the code 0x8000 (0x800 in 12-bit
// frames): it plays as silence.
constexpr uint16_t kLost16 = 0x8000;
constexpr uint32_t kLost12 = 0x800;

int16_t expand_sample(uint32_t code)
{
	// Expanded like the others, this code would give -32705, a loud click.
	return code == kLost12 ? 0 : wiDVUtils::Expand12(code);
}

int16_t big_endian_sample(const uint8_t* at)
{
	const auto code = uint16_t(at[0] << 8 | at[1]);
	return code == kLost16 ? 0 : int16_t(code);
}

int32_t extract(const uint8_t* frame, const System& system, bool twelveBit, int16_t* buffer,
	int32_t samples)
{
	// The clamp keeps the offsets inside the sample areas; a negative count gives 0 and leaves the
	// buffer alone.
	samples = std::clamp(samples, 0, slots(system, twelveBit));
	const int32_t secondChannel = system.channelSequences * kSequenceBytes;
	for (int32_t n = 0; n < samples; n++) {
		const int32_t at = sample_offset(system, n, twelveBit ? 3 : 2);
		if (twelveBit) {
			// Three bytes hold one sample of both channels: the high eight bits of each, then the
			// two low nibbles. 0x12 0x34 0x56 gives the codes 0x125 and 0x346.
			const uint8_t* b = frame + at;
			buffer[2 * n] = expand_sample(uint32_t(b[0]) * 16 + b[2] / 16);
			buffer[2 * n + 1] = expand_sample(uint32_t(b[1]) * 16 + b[2] % 16);
		} else {
			buffer[2 * n] = big_endian_sample(frame + at);
			buffer[2 * n + 1] = big_endian_sample(frame + at + secondChannel);
		}
	}
	return samples;
}

const uint8_t* find_source_pack(const uint8_t* frame, const System& system)
{
	for (int32_t sequence = 0; sequence < system.sequences; sequence++) {
		for (int32_t k = 0; k < kAudioBlocks; k++) {
			const uint8_t* block = frame + sequence * kSequenceBytes + kFirstAudioBlock +
				k * kAudioBlockStride;
			// The pack follows three ID bytes. Its block varies by sequence, so the search tries
			// them in order and the first match wins.
			if (block[3] == kSourcePack)
				return block + 3;
		}
	}
	return nullptr;
}

}  // namespace

int16_t wiDVUtils::Expand12(uint32_t code)
{
	const int32_t y = int32_t(code & 0xFFF);
	int32_t value = 0;
	// The top four bits choose a segment, and the step grows with loudness from 1 to 64: 0x300
	// gives 4 * 768 - 2048 = 1024. Negative codes mirror positive ones by complement: 0x7FF gives
	// 32704, and its complement 0x800 gives -32705.
	switch (y >> 8) {
	case 0x0:
	case 0x1:
		value = y;
		break;
	case 0x2:
		value = 2 * y - 512;
		break;
	case 0x3:
		value = 4 * y - 2048;
		break;
	case 0x4:
		value = 8 * y - 6144;
		break;
	case 0x5:
		value = (y - 1024) * 16;
		break;
	case 0x6:
		value = (y - 1280) * 32;
		break;
	case 0x7:
		value = (y - 1536) * 64;
		break;
	case 0x8:
		value = (((y + 1537) * 64) | 0x8000) - 1;
		break;
	case 0x9:
		value = (((y + 1281) * 32) | 0x8000) - 1;
		break;
	case 0xA:
		value = (((y + 1025) * 16) | 0x8000) - 1;
		break;
	case 0xB:
		value = ((8 * y + 6152) | 0x8000) - 1;
		break;
	case 0xC:
		value = ((4 * y + 2052) | 0xC000) - 1;
		break;
	case 0xD:
		value = ((2 * y + 514) | 0xE000) - 1;
		break;
	default:
		value = y | 0xF000;
		break;
	}
	return int16_t(uint16_t(value));
}

int32_t wiDVUtils::GetAudioDetailsFromFrame(const uint8_t* frame, int32_t length,
	int32_t* outRate, int32_t* outChannels, int32_t* outNominal, int32_t* outQuantisation,
	int32_t* outSamples)
{
	if (frame == nullptr || outRate == nullptr || outChannels == nullptr || outNominal == nullptr ||
		outQuantisation == nullptr || outSamples == nullptr)
		return zerr_bad_argument;
	const System* system = system_of_length(length);
	if (system == nullptr)
		return zerr_failed;
	const uint8_t* pack = find_source_pack(frame, *system);
	if (pack == nullptr)
		return zerr_failed;
	const bool claims625 = (pack[3] & 0x20) != 0;
	// The pack must name the same system as the length, or the samples would be looked up with the
	// wrong shuffle.
	if (claims625 != system->is625)
		return zerr_failed;
	const int32_t code = (pack[4] >> 3) & 0x07;
	const int32_t quantisation = pack[4] & 0x07;
	const int32_t nominal = nominal_samples(code, *system);
	*outRate = rate_of_code(code);
	*outChannels = (pack[2] & 0x80) != 0 ? 1 : 2;
	*outNominal = nominal;
	*outQuantisation = quantisation;
	// The low six bits count the samples beyond the nominal: 1580 and 22 make 1602. An unknown
	// rate code has nominal 0 and reports no samples. The cap below matters for large surpluses:
	// 1580 + 63 = 1643 is cut to 1620 slots.
	const int32_t carried = nominal == 0 ? 0 : nominal + (pack[1] & 0x3F);
	*outSamples = std::min(carried, slots(*system, quantisation == 1));
	return 0;
}

int32_t wiDVUtils::ExtractAudioFromFrame(const uint8_t* frame, int32_t length, int16_t* buffer,
	int32_t bufferFrames, int32_t* outRate, int32_t* outChannels, int32_t* outSamples)
{
	if (buffer == nullptr || outRate == nullptr || outChannels == nullptr || outSamples == nullptr)
		return zerr_bad_argument;
	int32_t rate = 0, channels = 0, nominal = 0, quantisation = 0, samples = 0;
	if (int32_t err = GetAudioDetailsFromFrame(frame, length, &rate, &channels, &nominal,
			&quantisation, &samples);
		err < 0)
		return err;
	if ((quantisation != 0 && quantisation != 1) || rate == 0 || samples <= 0)
		return zerr_failed;
	// bufferFrames counts left and right pairs, so the buffer needs room for twice as many
	// int16_t.
	if (bufferFrames < samples)
		return zerr_bad_argument;
	const System& system = length == kFrameBytes625 ? k625 : k525;
	const int32_t extracted = extract(frame, system, quantisation == 1, buffer, samples);
	*outRate = rate;
	*outChannels = 2;
	*outSamples = extracted;
	return 0;
}

// This and the three methods below skip the source pack: the caller vouches for the system, the
// sample width and a whole frame, and gets back the number of pairs written.
int32_t wiDVUtils::extract_ntsc_audio_16(const uint8_t* frame, int16_t* buffer, int32_t samples)
{
	return extract(frame, k525, false, buffer, samples);
}

int32_t wiDVUtils::extract_ntsc_audio_12(const uint8_t* frame, int16_t* buffer, int32_t samples)
{
	return extract(frame, k525, true, buffer, samples);
}

int32_t wiDVUtils::extract_pal_audio_16(const uint8_t* frame, int16_t* buffer, int32_t samples)
{
	return extract(frame, k625, false, buffer, samples);
}

int32_t wiDVUtils::extract_pal_audio_12(const uint8_t* frame, int16_t* buffer, int32_t samples)
{
	return extract(frame, k625, true, buffer, samples);
}

// samples holds count interleaved pairs whatever channels says; channels only changes the source
// pack.
int32_t wiDVUtils::FillAudioIntoFrame(const int16_t* samples, int32_t count, int32_t rate,
	int32_t channels, uint8_t* frame, int32_t length)
{
	const int32_t code = rate_code(rate);
	if (code < 0 || samples == nullptr || frame == nullptr)
		return zerr_bad_argument;
	const System* system = system_of_length(length);
	if (system == nullptr)
		return zerr_failed;
	const int32_t nominal = nominal_samples(code, *system);
	// The surplus has to fit the pack's six bits and the samples their slots: at 48000 a 525 frame
	// takes 1580 to 1620.
	if (count < nominal || count > nominal + 63 || count > slots(*system, false))
		return zerr_bad_argument;

	uint8_t date[4];
	uint8_t time[4];
	// Date and time come from bytes already in the frame's first sequence, so those must be in
	// place before this call.
	std::memcpy(date, frame + 459, 4);
	std::memcpy(time, frame + 464, 4);
	const bool stereo = channels == 2;
	for (int32_t sequence = 0; sequence < system->sequences; sequence++) {
		uint8_t* base = frame + sequence * kSequenceBytes + kFirstAudioBlock;
		for (int32_t k = 0; k < kAudioBlocks; k++)
			std::memset(base + k * kAudioBlockStride + 3, 0xFF, 5);
		const bool secondHalf = sequence >= system->channelSequences;
		const uint8_t source[5] = {kSourcePack, uint8_t(((count - nominal) & 0xFF) | 0xC0),
			uint8_t(stereo ? (secondHalf ? 0x81 : 0x80) : (secondHalf ? 0x01 : 0x00)),
			uint8_t(system->is625 ? 0x20 : 0x00), uint8_t(code * 8)};
		const uint8_t control[5] = {0x51, 0x33, 0xCF, 0xA0, 0xA0};
		const uint8_t dated[5] = {0x52, date[0], date[1], date[2], date[3]};
		const uint8_t timed[5] = {0x53, time[0], time[1], time[2], time[3]};
		const uint8_t* packs[4] = {source, control, dated, timed};
		// Even sequences carry the four packs in blocks 3 to 6, odd ones in blocks 0 to 3; the
		// other blocks keep the 0xFF filling.
		const int32_t first = sequence % 2 == 0 ? 3 : 0;
		for (int32_t p = 0; p < 4; p++)
			std::memcpy(base + (first + p) * kAudioBlockStride + 3, packs[p], 5);
	}
	const int32_t secondChannel = system->channelSequences * kSequenceBytes;
	for (int32_t n = 0; n < count; n++) {
		uint8_t* first = frame + sample_offset(*system, n, 2);
		uint8_t* second = first + secondChannel;
		// -32768 would read back as a lost sample.
		const auto left = uint16_t(std::max<int16_t>(samples[2 * n], -32767));
		const auto right = uint16_t(std::max<int16_t>(samples[2 * n + 1], -32767));
		first[0] = uint8_t(left >> 8);
		first[1] = uint8_t(left);
		second[0] = uint8_t(right >> 8);
		second[1] = uint8_t(right);
	}
	return 0;
}

uint32_t wiDVUtils::CodecTypeForMode(uint8_t mode)
{
	// Each type returned here is one that is_dv in wiDecompressor.cpp accepts; a new one has to be
	// added there too, or its frames will not decode.
	switch (mode) {
	case 0x70:
		return 'dv1n';
	case 0x74:
		return 'dv5n';
	case 0x80:
	case 0x84:
		return 'dvcp';
	case 0xF0:
		return 'dv1p';
	case 0xF4:
		return 'dv5p';
	case 0xF8:
		return 'dvpp';
	default:
		return 'dvc ';
	}
}

wiDVUtils::Output wiDVUtils::OutputForQuality(int32_t quality, int32_t width, int32_t height)
{
	Output out{width, height, 0, 0};
	switch (quality) {
	case 0:
		out = {width / 2, height / 2, 0, 256};
		break;
	case 1:
		out = {width / 2, height / 2, 0, 512};
		break;
	case 2:
		out.codecQuality = 768;
		break;
	default:
		break;
	}
	// Computed after the switch, since the halved cases reset it and change the width. Rows round
	// up to 64 bytes: a width of 360 needs 720 and gets 768.
	out.rowBytes = (out.width * 2 + 63) & ~63;
	return out;
}
