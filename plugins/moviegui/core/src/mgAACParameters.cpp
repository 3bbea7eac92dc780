/*
 * Writes AAC encoder settings as a fixed chain of big-endian atoms and reads them back. The writer
 * derives a two-byte AudioSpecificConfig from rate and channels and places it in the 'esds' atom;
 * the reader walks the chain by atom size and takes the values from 'esds' and 'srcq'. Both
 * directions share one rate table, so a rate has to have the same index each way.
 */
#include "mgAACParameters.h"

namespace {

// 12 bytes of size, type and version, then a descriptor of 5 header bytes and 0x22 (34) of
// content: 12 + 5 + 34 = 51. Changing any descriptor means changing this, the lengths and the
// offsets in read_esds.
constexpr uint32_t kEsdsSize = 51;

const struct {
	int32_t rate;
	int32_t index;
} kRateIndices[] = {
	{48000, 3}, {32000, 5}, {24000, 6}, {22050, 7}, {16000, 8}, {12000, 9}, {11025, 10}, {8000, 11},
};

void put32(std::vector<uint8_t>& out, uint32_t value)
{
	for (int shift = 24; shift >= 0; shift -= 8)
		out.push_back(uint8_t(value >> shift));
}

void put_descriptor(std::vector<uint8_t>& out, uint8_t tag, uint8_t length)
{
	// The length is spread over four bytes of seven bits each; 0x80 contributes zero and says
	// another byte follows. Only lengths below 128 fit the last byte.
	out.insert(out.end(), {tag, 0x80, 0x80, 0x80, length});
}

uint32_t get32(const uint8_t* at)
{
	return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

bool descriptor_at(const uint8_t* esds, size_t offset, uint8_t tag, uint8_t length)
{
	const uint8_t* at = esds + offset;
	return at[0] == tag && at[1] == 0x80 && at[2] == 0x80 && at[3] == 0x80 && at[4] == length;
}

// The 51-byte 'esds' atom whose first byte is at esds: its average bit rate
// and AudioSpecificConfig. Every offset read lies inside the 51 bytes.
bool read_esds(const uint8_t* esds, uint32_t* averageRate, uint32_t* config)
{
	if (get32(esds + 8) != 0 || !descriptor_at(esds, 12, 3, 0x22) || !descriptor_at(esds, 20, 4, 0x14) ||
		!descriptor_at(esds, 38, 5, 0x02) || !descriptor_at(esds, 45, 6, 0x01) || esds[50] != 2)
		return false;
	*averageRate = get32(esds + 34);
	*config = uint32_t(esds[43]) << 8 | esds[44];
	return true;
}

}  // namespace

int32_t mgAACRateIndex(int32_t sampleRate)
{
	for (const auto& entry : kRateIndices) {
		if (entry.rate == sampleRate)
			return entry.index;
	}
	// 44100 is left out of the table and is index 4; a rate the table lacks is therefore written
	// as 44100.
	return 4;
}

int32_t mgAACRateOfIndex(int32_t index)
{
	for (const auto& entry : kRateIndices) {
		if (entry.index == index)
			return entry.rate;
	}
	return 44100;
}

std::vector<uint8_t> mgAACParametersToBytes(const mgAACParameters& parameters)
{
	const int32_t index = mgAACRateIndex(parameters.sampleRate);
	const uint32_t bitRate = uint32_t(parameters.bitRateKbps) * 1000u;
	const uint32_t channels = parameters.channels == 1 || parameters.channels == 2 ? uint32_t(parameters.channels) : 2u;
	// Five bits of object type (2, AAC LC), four of rate index, then four of channels. 44100 Hz
	// stereo gives 0x1000 | 4 << 7 | 2 << 3 = 0x1210.
	const uint32_t config = 0x1000u | uint32_t(index) << 7 | channels << 3;
	std::vector<uint8_t> out;
	out.reserve(kMgAACParametersSize);
	put32(out, 12);
	put32(out, 'frma');
	put32(out, 'mp4a');
	put32(out, 12);
	put32(out, 'mp4a');
	put32(out, 0);
	put32(out, kEsdsSize);
	put32(out, 'esds');
	put32(out, 0);
	put_descriptor(out, 3, 0x22);
	out.insert(out.end(), {0, 0, 0});  // ES ID, flags
	put_descriptor(out, 4, 0x14);
	out.insert(out.end(), {0x40, 0x15, 0x00, 0x18, 0x00});  // AAC audio, buffer of 6144 bytes
	// The maximum rate, given only for index 3 or 4 above 40 kbit/s; read_esds takes the average
	// rate that follows it instead.
	put32(out, index <= 4 && bitRate > 40000 ? bitRate : 0);
	put32(out, bitRate);
	put_descriptor(out, 5, 0x02);
	out.insert(out.end(), {uint8_t(config >> 8), uint8_t(config)});
	put_descriptor(out, 6, 0x01);
	out.push_back(2);
	put32(out, 12);
	put32(out, 'srcq');
	out.insert(out.end(), {uint8_t(parameters.quality), 0, 0, 0});
	put32(out, 12);
	put32(out, 'acbf');
	put32(out, 0);
	put32(out, 8);
	put32(out, 0);
	return out;
}

bool mgAACParametersFromBytes(const uint8_t* bytes, size_t length, mgAACParameters* out)
{
	if (bytes == nullptr && length > 0)
		return false;
	uint32_t averageRate = 0;
	uint32_t config = 0;
	int32_t quality = 0;
	size_t offset = 0;
	// Each size is checked against the bytes left, so offset cannot pass length and the
	// subtraction cannot wrap. A size below 8 is refused, as it would not cover its own header.
	while (length - offset >= 8) {
		const uint32_t size = get32(bytes + offset);
		const uint32_t type = get32(bytes + offset + 4);
		if (type == 0)
			break;
		if (size < 8 || size > length - offset)
			return false;
		const uint8_t* atom = bytes + offset;
		if (type == 'frma' && (size < 12 || get32(atom + 8) != 'mp4a'))
			return false;
		if (type == 'srcq' && size > 8)
			quality = atom[8];
		if (type == 'esds' && (size != kEsdsSize || !read_esds(atom, &averageRate, &config)))
			return false;
		offset += size;
	}
	// For config 0x1210 the index is 4 and the channels 2. Without an 'esds' atom config is 0,
	// which gives 44100 Hz, no bit rate and no channels.
	out->sampleRate = mgAACRateOfIndex(int32_t(config >> 7 & 0xF));
	out->bitRateKbps = int32_t(averageRate / 1000);
	out->quality = quality;
	out->channels = int32_t(config >> 3 & 0x3);
	return true;
}
