/*
 * Provides a catalogue with fixed contents that does not depend on which encoders FFmpeg has. It
 * includes cases the encoder table lacks, such as a fixed-quality video codec and an 8-bit mono
 * sound codec.
 */
#include "mgCodecCatalogue.h"

#include "moMediaKeys.h"

namespace {

mgCodecEntry video(const char* name, uint32_t code, uint32_t depths, uint32_t compress, bool fixedQuality)
{
	mgCodecEntry entry;
	entry.kind = kMoTypeVideo;
	entry.name = name;
	entry.code = code;
	// Repeats the display name; it is not an FFmpeg encoder name such as libx264.
	entry.encoder = name;
	entry.depthFlags = depths;
	entry.compressFlags = compress;
	entry.fixedQuality = fixedQuality;
	return entry;
}

mgCodecEntry audio(const char* name, uint32_t code, uint32_t flags, std::vector<int32_t> rates,
	std::vector<int32_t> channels, std::vector<int32_t> formats)
{
	mgCodecEntry entry;
	entry.kind = kMoTypeAudio;
	entry.name = name;
	entry.code = code;
	entry.encoder = name;
	entry.audioFlags = flags;
	entry.sampleRates = std::move(rates);
	entry.channelCounts = std::move(channels);
	entry.sampleFormats = std::move(formats);
	return entry;
}

}  // namespace

const mgCodecCatalogue& mgCodecCatalogue::Fake()
{
	// The last list of a sound entry holds AVSampleFormat values: 8 is planar float, 1 is 16-bit,
	// 0 is unsigned 8-bit. Empty rate or channel lists mean that none are listed, as in
	// describe_audio.
	static const mgCodecCatalogue catalogue({
		video("H.264", 'avc1', kMgDepthMillions, kMgCompressTemporal | kMgCompressLimitsRate, false),
		video("MPEG-4 Video", 'mp4v', kMgDepthMillions, kMgCompressTemporal | kMgCompressLimitsRate, false),
		video("Lossless", 'ffv1', kMgDepthMillions | kMgDepthMillionsPlus, 0, true),
		audio("MPEG-4 Audio", 'mp4a', kMgAudioStereo | kMgAudio16Bit, {48000, 44100, 32000}, {1, 2}, {8}),
		audio("None", 'sowt', kMgAudioStereo | kMgAudio16Bit, {}, {}, {1}),
		audio("Eight Bit", 'raw ', kMgAudio8Bit, {}, {1}, {0}),
	});
	return catalogue;
}
