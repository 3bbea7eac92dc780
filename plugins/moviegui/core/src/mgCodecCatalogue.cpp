/*
 * Ties the codec names presets use to FFmpeg encoders and describes what each installed encoder
 * can do. Build resolves every table row to an encoder, confirms it against FFmpeg's own list, and
 * turns the survivors into entries of depth, compression and audio flags. Installed keeps one such
 * catalogue, and Find looks entries up in it by kind and name. mgFindEncoder goes through the same
 * table, so a name leads to the encoder its entry describes.
 */
#include "mgCodecCatalogue.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include "moMediaKeys.h"

namespace {

// The codec names presets use, and the encoder the writer opens for each.
struct EncoderName {
	const char* name;
	uint32_t kind;
	AVCodecID codec;
	const char* encoder;  // a named implementation; null: FFmpeg's default for the codec
};

// Row order is the order of the catalogue's entries.
const EncoderName kEncoderNames[] = {
	{"H.264", kMoTypeVideo, AV_CODEC_ID_H264, "libx264"},
	{"MPEG-4 Video", kMoTypeVideo, AV_CODEC_ID_MPEG4, nullptr},
	{"MPEG-4 Audio", kMoTypeAudio, AV_CODEC_ID_AAC, nullptr},
	{"None", kMoTypeAudio, AV_CODEC_ID_PCM_S16LE, nullptr},
};

// The codecs whose encoders can hold a data rate.
const AVCodecID kRateLimiting[] = {AV_CODEC_ID_H264, AV_CODEC_ID_MPEG4, AV_CODEC_ID_H263, AV_CODEC_ID_MPEG2VIDEO};

const AVCodec* encoder_for(const EncoderName& row)
{
	return row.encoder != nullptr ? avcodec_find_encoder_by_name(row.encoder) : avcodec_find_encoder(row.codec);
}

// The code a movie file gives the codec, with its first character in the
// top byte.
uint32_t movie_code(const AVCodec* codec)
{
	const AVCodecTag* video[] = {avformat_get_mov_video_tags(), nullptr};
	const AVCodecTag* audio[] = {avformat_get_mov_audio_tags(), nullptr};
	const unsigned tag = av_codec_get_tag(codec->type == AVMEDIA_TYPE_VIDEO ? video : audio, codec->id);
	// FFmpeg keeps the first character lowest: 'avc1' arrives as 0x31637661 and leaves as
	// 0x61766331. A codec with no tag gives 0, which the swap leaves 0.
	return __builtin_bswap32(uint32_t(tag));
}

// The order of the tests decides: a palette format may also carry the alpha flag and must count as
// 256 colours, so it is tested first. Hardware formats add no depth. 16-bit RGB is thousands,
// while 12-bit-per-pixel YUV 4:2:0 fails the RGB test and is millions.
uint32_t depth_flag(AVPixelFormat format)
{
	const AVPixFmtDescriptor* pixels = av_pix_fmt_desc_get(format);
	if (pixels == nullptr || (pixels->flags & AV_PIX_FMT_FLAG_HWACCEL) != 0)
		return 0;
	if ((pixels->flags & AV_PIX_FMT_FLAG_PAL) != 0)
		return kMgDepth256Colours;
	if ((pixels->flags & AV_PIX_FMT_FLAG_ALPHA) != 0)
		return kMgDepthMillionsPlus;
	if (pixels->nb_components == 1) {
		const int bits = pixels->comp[0].depth;
		return bits <= 2 ? kMgDepth4Greys : bits <= 4 ? kMgDepth16Greys : kMgDepth256Greys;
	}
	if ((pixels->flags & AV_PIX_FMT_FLAG_RGB) != 0 && av_get_bits_per_pixel(pixels) <= 16)
		return kMgDepthThousands;
	return kMgDepthMillions;
}

void describe_video(const AVCodec* codec, mgCodecEntry& entry)
{
	for (const AVPixelFormat* format = codec->pix_fmts; format != nullptr && *format != AV_PIX_FMT_NONE; format++)
		entry.depthFlags |= depth_flag(*format);
	const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->id);
	// With no descriptor the properties are 0, so the codec counts as temporal and its quality as
	// adjustable.
	const int properties = descriptor != nullptr ? descriptor->props : 0;
	if ((properties & AV_CODEC_PROP_INTRA_ONLY) == 0)
		entry.compressFlags |= kMgCompressTemporal;
	for (AVCodecID limiting : kRateLimiting) {
		if (codec->id == limiting)
			entry.compressFlags |= kMgCompressLimitsRate;
	}
	// A codec that has both lossy and lossless modes keeps its quality setting.
	entry.fixedQuality = (properties & AV_CODEC_PROP_LOSSLESS) != 0 && (properties & AV_CODEC_PROP_LOSSY) == 0;
}

bool is_pcm(AVCodecID codec)
{
	// Relies on FFmpeg numbering its PCM codecs in one block, from the first audio id up to the
	// first ADPCM one.
	return codec >= AV_CODEC_ID_FIRST_AUDIO && codec < AV_CODEC_ID_ADPCM_IMA_QT;
}

void describe_audio(const AVCodec* codec, mgCodecEntry& entry)
{
	for (const int* rate = codec->supported_samplerates; rate != nullptr && *rate != 0; rate++)
		entry.sampleRates.push_back(*rate);
	// A null layout list means the encoder names no limits: stereo is taken as possible and
	// channelCounts stays empty.
	bool stereo = codec->ch_layouts == nullptr;
	for (const AVChannelLayout* layout = codec->ch_layouts; layout != nullptr && layout->nb_channels != 0; layout++) {
		entry.channelCounts.push_back(layout->nb_channels);
		stereo = stereo || layout->nb_channels == 2;
	}
	// A compressed codec counts as 16-bit whatever its input format, since an encoder such as AAC
	// may take only floats. PCM has to list a 16-bit format.
	bool sixteen = !is_pcm(codec->id);
	bool eight = false;
	for (const AVSampleFormat* format = codec->sample_fmts; format != nullptr && *format != AV_SAMPLE_FMT_NONE;
		 format++) {
		entry.sampleFormats.push_back(*format);
		// Planar formats are reduced to packed ones, so S16P counts as S16 too.
		const AVSampleFormat packed = av_get_packed_sample_fmt(*format);
		sixteen = sixteen || packed == AV_SAMPLE_FMT_S16;
		eight = eight || packed == AV_SAMPLE_FMT_U8;
	}
	entry.audioFlags = (stereo ? kMgAudioStereo : 0) | (sixteen ? kMgAudio16Bit : 0) | (eight ? kMgAudio8Bit : 0);
}

mgCodecEntry describe(const EncoderName& row, const AVCodec* codec)
{
	mgCodecEntry entry;
	entry.kind = row.kind;
	entry.name = row.name;
	entry.code = movie_code(codec);
	entry.encoder = codec->name;
	if (row.kind == kMoTypeVideo)
		describe_video(codec, entry);
	else
		describe_audio(codec, entry);
	return entry;
}

}  // namespace

// Null for an unknown name, and also for a known one whose encoder this FFmpeg was built without.
const AVCodec* mgFindEncoder(const char* name, bool video)
{
	if (name == nullptr)
		return nullptr;
	for (const EncoderName& row : kEncoderNames) {
		if ((row.kind == kMoTypeVideo) == video && std::strcmp(row.name, name) == 0)
			return encoder_for(row);
	}
	return nullptr;
}

mgCodecCatalogue mgCodecCatalogue::Build()
{
	constexpr size_t kRows = sizeof kEncoderNames / sizeof kEncoderNames[0];
	const AVCodec* wanted[kRows];
	for (size_t i = 0; i < kRows; i++)
		wanted[i] = encoder_for(kEncoderNames[i]);
	// Walked in FFmpeg's order, listed in the table's.
	const AVCodec* found[kRows] = {};
	void* position = nullptr;
	while (const AVCodec* codec = av_codec_iterate(&position)) {
		if (!av_codec_is_encoder(codec))
			continue;
		// A row whose encoder is absent is null in wanted and can match no codec, so it stays null
		// in found and gets no entry.
		for (size_t i = 0; i < kRows; i++) {
			if (codec == wanted[i])
				found[i] = codec;
		}
	}
	std::vector<mgCodecEntry> entries;
	for (size_t i = 0; i < kRows; i++) {
		if (found[i] != nullptr)
			entries.push_back(describe(kEncoderNames[i], found[i]));
	}
	return mgCodecCatalogue(std::move(entries));
}

const mgCodecCatalogue& mgCodecCatalogue::Installed()
{
	// Built on first use and kept until the program ends, so entry pointers handed out by Find
	// stay valid.
	static const mgCodecCatalogue catalogue = Build();
	return catalogue;
}

const mgCodecEntry* mgCodecCatalogue::Find(uint32_t kind, const char* name) const
{
	if (name == nullptr)
		return nullptr;
	const mgCodecEntry* found = nullptr;
	for (const mgCodecEntry& entry : fEntries) {
		if (entry.kind == kind && entry.name == name)
			found = &entry;
	}
	return found;
}
