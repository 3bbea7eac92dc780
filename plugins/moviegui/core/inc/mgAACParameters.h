#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The parameters of the MPEG-4 audio (AAC) encoder as presets keep them in
// "qt_specific": a list of atoms 'frma', 'mp4a', 'esds' (51 bytes, with
// the AudioSpecificConfig), 'srcq', 'acbf' and an end atom, 107 bytes in
// all, every number big-endian.
struct mgAACParameters {
	int32_t sampleRate = 0;  // Hz
	int32_t bitRateKbps = 0; // average bit rate
	int32_t channels = 0;    // 1 or 2 on writing; the configuration's low two bits on reading
	int32_t quality = 96;    // the encoder's quality byte
};

constexpr size_t kMgAACParametersSize = 107;

// The 107-byte list of the parameters.
std::vector<uint8_t> mgAACParametersToBytes(const mgAACParameters& parameters);
// Reads a list: false when it is not the layout above (a 'frma' of another
// format, an 'esds' of another size or shape, an atom smaller than its
// header or running past the end). Values not found are 0, the rate then
// 44100.
bool mgAACParametersFromBytes(const uint8_t* bytes, size_t length, mgAACParameters* out);

// ISO/IEC 14496-3's sampling frequency index of a rate (4 for any rate not
// in the table) and back.
int32_t mgAACRateIndex(int32_t sampleRate);
int32_t mgAACRateOfIndex(int32_t index);
