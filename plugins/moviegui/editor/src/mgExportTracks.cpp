/*
 * Builds the track record that the editor writes and translates catalogue codes into FFmpeg codec
 * IDs for the packetizer dialog.
 */
#include "mgExportGlassPrivate.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include "mgCodecCatalogue.h"
#include "mgPresetRecord.h"
#include "moMediaKeys.h"
#include "zRecord.h"

void mgMergeTrack(const zRecord* held, const mgVideoSettings* video, const mgAudioSettings* audio, zRecord& track)
{
	zRecord written;
	mgWritePreset(video != nullptr ? *video : mgVideoSettings(), audio != nullptr ? *audio : mgAudioSettings(),
		written);
	// mgWritePreset fills both kinds, the unused one from defaults; video is child 0, audio child
	// 1.
	const zRecord* made = written.Child(video != nullptr ? 0 : 1);
	if (held != nullptr)
		track.Copy(*held, false, true);
	track.VariablePut(*made);
	const mgTrackSettings& settings = video != nullptr ? static_cast<const mgTrackSettings&>(*video) : *audio;
	// VariablePut does not take away held keys, so an emptied setting has to be removed
	// explicitly.
	if (settings.specific.empty())
		track.RemoveVariable(kMgSpecific);
	if (audio != nullptr && !audio->bitsPerSample.has_value())
		track.RemoveID(kMoBitsPerSample);
}

AVCodecID mgCodecIdOf(const mgCodecEntry* entry, bool video)
{
	if (entry == nullptr)
		return video ? AV_CODEC_ID_NONE : AV_CODEC_ID_PCM_S16LE;
	// The movie tags are little-endian, the entries' codes big-endian.
	const uint32_t code = entry->code;
	// Reverses the bytes: 'mp4v', 0x6D703476, becomes 0x7634706D.
	const unsigned tag = (code >> 24) | (code >> 8 & 0xFF00u) | (code << 8 & 0xFF0000u) | (code << 24);
	const AVCodecTag* const tables[] = {video ? avformat_get_mov_video_tags() : avformat_get_mov_audio_tags(),
		nullptr};
	return av_codec_get_id(tables, tag);
}
