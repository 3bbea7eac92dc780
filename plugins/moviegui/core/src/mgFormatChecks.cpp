/*
 * Answers questions about codecs and formats: which catalogue entry a preset means, whether a
 * file's video can be decoded, and whether a pixel format suits a codec. Catalogue codes and the
 * constants here have their first character in the top byte, while FFmpeg has it in the lowest, so
 * codes are swapped wherever the two meet. The short CleverIsFormatSupported checks for a decoder,
 * then passes the reader's colour spaces to the long one, which decides.
 */
#include "mgQTUtils.h"

#include <cerrno>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "mgCodecCatalogue.h"
#include "mgErrors.h"
#include "mgReaderFormats.h"
#include "moMediaKeys.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zString.h"

namespace {

// Codes of the DivX family: a missing decoder for these is one the user
// can install.
const uint32_t kKnownMissing[] = {'DIVX', '3IV2', 'DIV3', 'DX50', 'MP43'};

constexpr uint32_t kPixelFormatIndexed8 = 40;  // 8-bit grey, which PNG decodes to straight

}  // namespace

bool mgQTUtils::GetFileExtension(int32_t kind, zString& out)
{
	if (kind != 0)
		return false;
	out = "mov";
	return true;
}

uint32_t mgQTUtils::GetQTVersion()
{
	return avformat_version();
}

int32_t mgQTUtils::TranslateError(int averror, int32_t fallback)
{
	// Only a full disk is told apart; the caller's fallback covers every other code.
	return averror == AVERROR(ENOSPC) ? mgerr_disk_full : fallback;
}

int32_t mgQTUtils::FindVideoCodecForFormat(const mgCodecCatalogue* catalogue, const zRecord& media,
	const mgCodecEntry** out)
{
	if (out == nullptr)
		return zerr_bad_argument;
	*out = nullptr;
	if (catalogue == nullptr)
		return mgerr_no_codec_list;
	const char* name = media.AsCString(kMoCodecName, nullptr);
	if (name == nullptr)
		return mgerr_no_codec;
	// A code of 0 means none was recorded, and must not match an entry that has no code either.
	const uint32_t code = media.AsUInt32("qt_codec_4cc", 0);
	const mgCodecEntry* byCode = nullptr;
	for (const mgCodecEntry& entry : catalogue->Entries()) {
		if (entry.kind != kMoTypeVideo)
			continue;
		// A match by name ends the search at once. A match by code is only remembered, because a
		// later entry may still have the name; of several code matches the last is used.
		if (entry.name == name) {
			*out = &entry;
			return 0;
		}
		if (code != 0 && entry.code == code)
			byCode = &entry;
	}
	if (byCode == nullptr)
		return mgerr_no_codec;
	*out = byCode;
	return 0;
}

int32_t mgQTUtils::FindAudioCodec(const mgCodecCatalogue& catalogue, const char* name, uint32_t* outCode)
{
	if (outCode == nullptr)
		return zerr_bad_argument;
	for (const mgCodecEntry& entry : catalogue.Entries()) {
		// outCode is written only on a match, so on failure the caller's value stands.
		if (entry.kind == kMoTypeAudio && name != nullptr && entry.name == name) {
			*outCode = entry.code;
			return 0;
		}
	}
	return mgerr_no_sound_compressor;
}

bool mgQTUtils::HasMissingVideoCodec(const AVFormatContext* context, bool* outKnownMissing)
{
	if (outKnownMissing != nullptr)
		*outKnownMissing = false;
	if (context == nullptr)
		return false;
	for (unsigned i = 0; i < context->nb_streams; i++) {
		const AVCodecParameters* codec = context->streams[i]->codecpar;
		// The first video stream without a decoder settles the answer, and later streams are not
		// looked at. outKnownMissing therefore describes that stream alone.
		if (codec->codec_type != AVMEDIA_TYPE_VIDEO || avcodec_find_decoder(codec->codec_id) != nullptr)
			continue;
		// FFmpeg keeps the file's code with its first character lowest.
		const uint32_t code = __builtin_bswap32(codec->codec_tag);
		for (uint32_t known : kKnownMissing) {
			if (code == known && outKnownMissing != nullptr)
				*outKnownMissing = true;
		}
		return true;
	}
	return false;
}

bool mgQTUtils::IsIFrame(AVPictureType type, bool keyPacket)
{
	if (type != AV_PICTURE_TYPE_NONE)
		return type == AV_PICTURE_TYPE_I;
	return keyPacket;
}

bool mgQTUtils::CleverIsFormatSupported(uint32_t format, const uint32_t* list, size_t listBytes,
	uint32_t pixelFormat)
{
	// These three pass with any pixel format, before the list is looked at, so they pass even with
	// a null list.
	if (format == 'SVQ3' || format == 'jpeg' || format == 'h263')
		return true;
	if ((format == 'png ' && pixelFormat == kPixelFormatIndexed8) || pixelFormat == 'BGRA' || pixelFormat == format)
		return true;
	if (list == nullptr || listBytes < sizeof(uint32_t))
		return false;
	// listBytes is a size in bytes, and a partial entry at the end is dropped: 10 bytes make 2
	// entries. The check above ensures at least one, which reading list[0] below needs.
	const size_t count = listBytes / sizeof(uint32_t);
	for (size_t i = 0; i < count; i++) {
		if (list[i] == pixelFormat)
			return true;
	}
	// A list that leads with 'y420' also admits the two 4:2:2 orders, though it does not name
	// them.
	return list[0] == 'y420' && (pixelFormat == 'yuvs' || pixelFormat == '2vuy');
}

bool mgQTUtils::CleverIsFormatSupported(uint32_t format, uint32_t pixelFormat)
{
	// FFmpeg keeps a file's code with its first character lowest.
	const AVCodecTag* const tables[] = {avformat_get_mov_video_tags(), nullptr};
	const AVCodecID codec = av_codec_get_id(tables, __builtin_bswap32(format));
	// Comes before the formats that pass unconditionally, so even 'jpeg' is refused here when
	// FFmpeg has no decoder for it.
	if (codec == AV_CODEC_ID_NONE || avcodec_find_decoder(codec) == nullptr)
		return false;
	int32_t count = 0;
	const uint32_t* list = mgReaderColourSpaces(&count);
	return CleverIsFormatSupported(format, list, size_t(count) * sizeof(uint32_t), pixelFormat);
}
