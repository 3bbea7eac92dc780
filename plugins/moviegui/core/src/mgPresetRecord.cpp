/*
 * Converts a QuickTime encoder preset between a record tree and the video and audio settings
 * structures. The root holds one child record per track, told apart by its type key. Reading finds
 * the tracks and fills the structures, with defaults for missing keys; writing builds both tracks
 * aside and then appends them to the root. The keys common to both kinds go through read_track and
 * write_track, which the video and audio functions call first.
 */
#include "mgPresetRecord.h"

#include <memory>

#include "mgHex.h"
#include "moMediaKeys.h"
#include "zErrors.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr uint32_t kColourSpaceRGB = 'rgb ';

void read_track(const zRecord& track, mgTrackSettings& settings)
{
	settings.enabled = track.AsBool(kMoEnabled, false);
	// A missing codec name keeps the name the settings already hold, while the other keys fall
	// back to fixed values.
	settings.codec = track.AsCString(kMoCodecName, settings.codec.c_str());
	settings.code = track.AsUInt32(kMgCodec4CC, 0);
	// Codec bytes that are not valid hex are treated as none, without failing the preset.
	if (!mgDecodeHex(track.AsCString(kMgSpecific, ""), &settings.specific))
		settings.specific.clear();
	// Cleared first so that a missing key reads as "not set" instead of keeping a value from an
	// earlier preset; write_track then leaves the key out again.
	settings.packetizer.reset();
	settings.maxPacketSize.reset();
	if (track.ExistsName(kMgPacketizer4CC))
		settings.packetizer = track.AsUInt32(kMgPacketizer4CC, 0);
	if (track.ExistsName(kMgMaxPacketSize))
		settings.maxPacketSize = track.AsInt32(kMgMaxPacketSize, 0);
}

void read_video(const zRecord& track, mgVideoSettings& video)
{
	read_track(track, video);
	video.width = track.AsInt32(kMoWidth, 320);
	video.height = track.AsInt32(kMoHeight, 240);
	video.quality = track.AsInt32(kMgQuality, 512);
	video.keyFramesEnabled = track.AsBool(kMgKeyFramesEnabled, false);
	video.keyFrameInterval = track.AsInt32(kMgKeyFrameInterval, 0);
	video.limitEnabled = track.AsBool(kMgLimitEnabled, false);
	video.limitKbps = track.AsInt32(kMgLimitKbps, 0);
	video.hardLimit = track.AsBool(kMgHardLimit, false);
	video.lockAspect = track.AsBool(kMgLockAspect, false);
	video.fps = track.AsFloat(kMoFPS, 15.0f);
	video.profile = track.AsUInt32(kMoProfile, kMgProfileMain);
}

void read_audio(const zRecord& track, mgAudioSettings& audio)
{
	read_track(track, audio);
	// A missing key reads as 16, so after a read this optional always has a value.
	audio.bitsPerSample = track.AsInt32(kMoBitsPerSample, 16);
	audio.channels = track.AsInt32(kMoChannels, 2);
	audio.sampleRate = track.AsInt32(kMoSampleRate, 44100);
}

void write_track(const mgTrackSettings& settings, uint32_t type, zRecord& track)
{
	track.SetCString(kVarXMLTag, "track");
	track.SetUInt32(kMoType, type);
	track.SetBool(kMoEnabled, settings.enabled);
	track.SetCString(kMoCodecName, settings.codec.c_str());
	// Derived from the codec name: only "None" counts as uncompressed. read_track does not read it
	// back.
	track.SetBool(kMoCompressed, settings.codec != "None");
	track.SetUInt32(kMgCodec4CC, settings.code);
	if (!settings.specific.empty())
		track.SetCString(kMgSpecific, mgEncodeHex(settings.specific.data(), settings.specific.size()).c_str());
	if (settings.packetizer.has_value())
		track.SetUInt32(kMgPacketizer4CC, *settings.packetizer);
	if (settings.maxPacketSize.has_value())
		track.SetInt32(kMgMaxPacketSize, *settings.maxPacketSize);
}

void write_video(const mgVideoSettings& video, zRecord& track)
{
	write_track(video, kMoTypeVideo, track);
	track.SetInt32(kMoWidth, video.width);
	track.SetInt32(kMoHeight, video.height);
	track.SetInt32(kMgQuality, video.quality);
	track.SetBool(kMgKeyFramesEnabled, video.keyFramesEnabled);
	track.SetInt32(kMgKeyFrameInterval, video.keyFrameInterval);
	track.SetBool(kMgLimitEnabled, video.limitEnabled);
	track.SetInt32(kMgLimitKbps, video.limitKbps);
	track.SetBool(kMgHardLimit, video.hardLimit);
	track.SetBool(kMgLockAspect, video.lockAspect);
	track.SetFloat(kMoFPS, video.fps);
	// Worked out from the frame rate at each write, and ignored by read_video.
	track.SetInt32(kMoTimescale, mgTimescaleForRate(video.fps));
	track.SetUInt32(kMoColourSpace, kColourSpaceRGB);
	track.SetUInt32(kMoProfile, video.profile);
}

void write_audio(const mgAudioSettings& audio, zRecord& track)
{
	write_track(audio, kMoTypeAudio, track);
	if (audio.bitsPerSample.has_value())
		track.SetInt32(kMoBitsPerSample, *audio.bitsPerSample);
	track.SetInt32(kMoChannels, audio.channels);
	track.SetInt32(kMoSampleRate, audio.sampleRate);
	// Audio time is counted in samples, so the timescale equals the sample rate.
	track.SetInt32(kMoTimescale, audio.sampleRate);
}

}  // namespace

// When several children have the same type, the last one wins. As mgWritePreset appends, that is
// the pair written latest. A structure whose track is missing is left untouched, and a null
// pointer skips that half.
void mgReadPreset(const zRecord& root, mgVideoSettings* video, mgAudioSettings* audio)
{
	const zRecord* lastVideo = nullptr;
	const zRecord* lastAudio = nullptr;
	for (int32_t i = 0; i < root.ChildCount(); i++) {
		const zRecord* child = root.Child(uint32_t(i));
		const uint32_t type = child->AsUInt32(kMoType, 0);
		if (type == kMoTypeVideo)
			lastVideo = child;
		else if (type == kMoTypeAudio)
			lastAudio = child;
	}
	if (video != nullptr && lastVideo != nullptr)
		read_video(*lastVideo, *video);
	if (audio != nullptr && lastAudio != nullptr)
		read_audio(*lastAudio, *audio);
}

// A failure can leave the root partly written: its tag and format are set before the first child
// is added, and the video track stays if adding the audio track fails.
int32_t mgWritePreset(const mgVideoSettings& video, const mgAudioSettings& audio, zRecord& root)
{
	auto videoTrack = std::make_unique<zRecord>();
	auto audioTrack = std::make_unique<zRecord>();
	write_video(video, *videoTrack);
	write_audio(audio, *audioTrack);
	root.SetCString(kVarXMLTag, "movie");
	root.SetCString(kMgFormat, "QuickTime");
	if (root.AddChild(videoTrack.get(), zRecord::kAppend) < 0)
		return zerr_no_memory;
	// Given up only after the root has taken the child. Until then the unique_ptr frees the track
	// on an early return.
	videoTrack.release();
	if (root.AddChild(audioTrack.get(), zRecord::kAppend) < 0)
		return zerr_no_memory;
	audioTrack.release();
	return 0;
}

int32_t mgTimescaleForRate(float fps)
{
	// Hundredths of a frame per second, with the rest cut off: 15 gives 1500 and 23.976 gives
	// 2397.
	return int32_t(fps * 100.0f);
}
