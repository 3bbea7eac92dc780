/*
 * Describes a movie's tracks in the host's records and copies an output's annotations into FFmpeg
 * metadata. FillRecord handles one track, SetDescriptionForMovie counts the tracks of a whole
 * movie, and SetMetaDataOnMovie works on its own.
 */
#include "mgQTUtils.h"

#include <algorithm>

extern "C" {
#include <libavutil/dict.h>
}

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moOutputAccessor.h"
#include "zRecord.h"

void mgQTUtils::FillRecord(const mgTrackInfo& track, moMediaRecord& record)
{
	const bool video = track.type == kMoTypeVideo;
	// False only for a still image in a video track; audio is always a sequence.
	record.SetBool(kMoSequence, !(video && track.still));
	record.SetBool(kMoKeySequence, !track.keyFramesOnly);
	record.SetInt64(kMoTimescale, track.timescale);
	// A negative duration becomes 0, as the unsigned cast would otherwise turn it into a huge one.
	record.SetUInt64(kMoDuration, uint64_t(std::max<int64_t>(track.duration, 0)));
	record.SetInt32(kMoType, int32_t(track.type));
	if (video) {
		record.SetInt32(kMoWidth, track.width);
		record.SetInt32(kMoHeight, track.height);
		// Alpha is tested first, so an RGB track with alpha is 'rgba'. All three codes are among
		// those mgReaderPixelFormat knows.
		const uint32_t colourSpace = track.hasAlpha ? 'rgba' : track.isRGB ? 'rgb ' : '2vuy';
		record.SetInt32(kMoColourSpace, int32_t(colourSpace));
		record.SetFloat(kMoFPS, float(av_q2d(track.frameRate)));
	} else {
		record.SetInt32(kMoChannels, track.channels);
		record.SetInt32(kMoBitsPerSample, track.bitsPerSample);
		record.SetInt32(kMoSampleRate, track.sampleRate);
	}
}

// A still counts as a video track too: one clip, one still and one sound give 2 video, 1 still and
// 1 audio. A count of zero is not written, so a key already in the record keeps its value.
int32_t mgQTUtils::SetDescriptionForMovie(const std::vector<mgTrackInfo>& tracks, const char* url, zRecord& record)
{
	int32_t video = 0;
	int32_t audio = 0;
	int32_t stills = 0;
	for (const mgTrackInfo& track : tracks) {
		if (track.type == kMoTypeVideo) {
			video++;
			stills += track.still ? 1 : 0;
		} else {
			// Every track that is not video counts as audio.
			audio++;
		}
	}
	record.SetCString("url", url != nullptr ? url : "");
	if (video > 0)
		record.SetInt32(kMoVideoTracks, video);
	if (audio > 0)
		record.SetInt32(kMoAudioTracks, audio);
	if (stills > 0)
		record.SetInt32(kMoStillImageTracks, stills);
	return 0;
}

void mgQTUtils::SetMetaDataOnMovie(AVDictionary** metadata, const zRecord& output)
{
	const moOutputAnnotations annotations(output);
	const struct {
		const char* key;
		const char* text;
	} tags[] = {{"title", annotations.Title()}, {"author", annotations.Author()},
		{"copyright", annotations.Copyright()}, {"comment", annotations.Info()}};
	for (const auto& tag : tags) {
		// With flags 0, av_dict_set copies both strings and replaces an entry of the same key.
		// Empty annotations are skipped, so they do not remove a tag already there.
		if (tag.text != nullptr && tag.text[0] != '\0')
			av_dict_set(metadata, tag.key, tag.text, 0);
	}
}
