#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct AVCodec;

// The encoders the QuickTime format offers, under the names its presets
// use, in place of a system's component lists. One table of names serves
// the catalogue and the movie writer, so that the editors list exactly the
// encoders the writer opens.

// Format flags of a video encoder: the depths it takes pictures at.
constexpr uint32_t kMgDepth2Colours = 0x2;
constexpr uint32_t kMgDepth16Colours = 0x4;
constexpr uint32_t kMgDepth256Colours = 0x8;
constexpr uint32_t kMgDepthThousands = 0x10;     // 16-bit colour
constexpr uint32_t kMgDepthMillionsPlus = 0x20;  // 32-bit, with alpha
constexpr uint32_t kMgDepthMillions = 0x40;      // 24-bit
constexpr uint32_t kMgDepth4Greys = 0x100;
constexpr uint32_t kMgDepth16Greys = 0x200;
constexpr uint32_t kMgDepth256Greys = 0x400;
// Compress flags of a video encoder.
constexpr uint32_t kMgCompressTemporal = 0x400;         // key frames and frames between them
constexpr uint32_t kMgCompressLimitsRate = 0x800000;   // can hold a data rate
// Flags of an audio encoder.
constexpr uint32_t kMgAudio8Bit = 0x100;
constexpr uint32_t kMgAudio16Bit = 0x400;
constexpr uint32_t kMgAudioStereo = 0x800;

struct mgCodecEntry {
	uint32_t kind = 0;     // kMoTypeVideo or kMoTypeAudio
	std::string name;      // as presets store it in 'mcon', at most 35 bytes
	uint32_t code = 0;     // the four-character code a movie file gives it; 0 for none
	std::string encoder;   // FFmpeg's name of the encoder
	// Video.
	uint32_t depthFlags = 0;
	uint32_t compressFlags = 0;
	bool fixedQuality = false;  // lossless: there is no quality to choose
	// Audio.
	uint32_t audioFlags = 0;
	std::vector<int32_t> sampleRates;    // empty: any rate
	std::vector<int32_t> channelCounts;  // empty: any count
	std::vector<int32_t> sampleFormats;  // FFmpeg's AVSampleFormat values
};

// The encoder the movie writer opens for a track's codec name; null when
// it has none or FFmpeg lacks it.
const AVCodec* mgFindEncoder(const char* name, bool video);

// A list of encoders, fixed once made: any thread may read it.
class mgCodecCatalogue {
public:
	explicit mgCodecCatalogue(std::vector<mgCodecEntry> entries) : fEntries(std::move(entries)) {}

	// The installed FFmpeg's encoders, built once on first use and shared
	// by every editor for the life of the process.
	static const mgCodecCatalogue& Installed();
	// A fresh build from the installed FFmpeg.
	static mgCodecCatalogue Build();
	// A fixed catalogue for tests: "H.264" 'avc1', "MPEG-4 Video" 'mp4v',
	// "Lossless" 'ffv1' (intra-only, fixed quality), "MPEG-4 Audio"
	// 'mp4a', "None" 'sowt' and "Eight Bit" 'raw ' (8-bit mono).
	static const mgCodecCatalogue& Fake();

	const std::vector<mgCodecEntry>& Entries() const { return fEntries; }
	// The last entry of the kind with that name; null when none.
	const mgCodecEntry* Find(uint32_t kind, const char* name) const;

private:
	std::vector<mgCodecEntry> fEntries;
};
