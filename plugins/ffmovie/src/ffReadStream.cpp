/*
 * Turns one track of a file into samples in the caller's format. Create opens a demuxer for this
 * stream alone, and the constructor puts a video or an audio reader on it with a first layout,
 * which SetFormat may replace. Video is read at the time SeekToTime stored and does not move on by
 * itself; audio runs on a position in output samples, which a read moves on by what it got. After
 * construction, readers, layouts and that position are used under one lock, while the time and
 * last sample number are atomics.
 */
#include "ffReadStream.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

#include "ffDemuxer.h"
#include "mgQTUtils.h"
#include "moColourSpace.h"
#include "moErrors.h"
#include "moMediaKeys.h"
#include "zErrors.h"

namespace {

// Any other mode reads exactly; audio takes no notice of the mode.
constexpr int32_t kQuickReadMode = 2;

}  // namespace

int32_t ffReadStream::Create(const std::string& path, const ffTrackInfo& track,
	const std::vector<ffMarker>& markers, ffReadStream** out)
{
	if (out == nullptr)
		return zerr_bad_argument;
	*out = nullptr;
	std::unique_ptr<ffDemuxer> demuxer;
	if (int32_t err = ffDemuxer::Open(path.c_str(), &demuxer); err < 0)
		return err;
	if (track.streamIndex < 0 || unsigned(track.streamIndex) >= demuxer->Context()->nb_streams)
		return zerr_bad_state;  // the file changed since the movie read it
	*out = new ffReadStream(std::move(demuxer), track, markers);
	return 0;
}

ffReadStream::ffReadStream(std::unique_ptr<ffDemuxer> demuxer, const ffTrackInfo& track,
	const std::vector<ffMarker>& markers)
	: fTrack(track), fMarkers(markers), fDemuxer(std::move(demuxer))
{
	mgQTUtils::FillRecord(fTrack, fCreationFormat);
	fCurrentFormat.Copy(fCreationFormat, true, false);
	if (fTrack.type == kMoTypeVideo) {
		fVideo = std::make_unique<ffVideoReader>(fDemuxer->Context(), fTrack);
		// The result may be ignored: on failure the layout is left as constructed, and read_video
		// refuses to read while its colour space is 0.
		video_layout(fCurrentFormat, &fVideoLayout);
	} else {
		fAudio = std::make_unique<ffAudioReader>(fDemuxer->Context(), fTrack);
		// The track's own shape where it converts into it, else the engine's.
		ffAudioReader::Layout layout = audio_layout(fCurrentFormat);
		if (!ffAudioReader::CanConvertTo(layout)) {
			layout = ffAudioReader::Layout();
			// The record must tell the layout really used, since CurrentFormat hands it to
			// callers.
			fCurrentFormat.SetInt32(kMoSampleRate, layout.sampleRate);
			fCurrentFormat.SetInt32(kMoChannels, layout.channels);
			fCurrentFormat.SetInt32(kMoBitsPerSample, layout.bitsPerSample);
		}
		fAudio->SetLayout(layout);
		fAudioFrameBytes = layout.channels * layout.bitsPerSample / 8;
		fAudioRate = layout.sampleRate;
	}
}

ffReadStream::~ffReadStream()
{
	// The readers use the demuxer: they go first.
	fVideo.reset();
	fAudio.reset();
	fDemuxer.reset();
}

int64_t ffReadStream::SampleForTime(int64_t time) const
{
	if (time < 0)
		return 0;
	if (fTrack.type == kMoTypeAudio)
		return av_rescale(time, fTrack.sampleRate, fTrack.timescale);
	// Rounds down, so a time inside a frame gives that frame: at 30000/1001 frames a second and a
	// timescale of 1000, time 1000 is 29.97 and gives frame 29.
	const int64_t frame = av_rescale_rnd(time, fTrack.frameRate.num,
		int64_t(fTrack.frameRate.den) * fTrack.timescale, AV_ROUND_DOWN);
	// The inner max keeps the upper bound from falling below 0 when the track counts no frames.
	return std::clamp<int64_t>(frame, 0, std::max<int64_t>(fTrack.frameCount - 1, 0));
}

// The caller's picture: the colour space, the size (the track's when the
// format gives none) and the bytes per row ('mbpr', else the library's
// rounding), each checked against the limits.
int32_t ffReadStream::video_layout(const moMediaRecord& format, ffVideoReader::Layout* out) const
{
	ffVideoReader::Layout layout;
	layout.colourSpace = format.AsUInt32(kMoColourSpace, 0);
	layout.width = format.AsInt32(kMoWidth, 0);
	layout.height = format.AsInt32(kMoHeight, 0);
	// Only when both are 0 does the track's size step in; a single 0 is kept as given.
	if (layout.width == 0 && layout.height == 0) {
		layout.width = fTrack.width;
		layout.height = fTrack.height;
	}
	if (!ffVideoReader::CanConvertTo(layout.colourSpace))
		return zerr_unsupported_format;
	const int32_t naturalRow = moColourSpace::BytesPerRow(layout.width, layout.colourSpace, false);
	if (naturalRow < 0 || moColourSpace::FrameBytes(layout.height, naturalRow) < 0)
		return moerr_bad_size;
	layout.bytesPerRow = format.AsInt32(kMoBytesPerRow, 0);
	if (layout.bytesPerRow == 0)
		layout.bytesPerRow = naturalRow;
	// The total is checked again because the caller's row may be longer than the natural one
	// checked above.
	if (layout.bytesPerRow < ffVideoReader::MinBytesPerRow(layout.colourSpace, layout.width) ||
		moColourSpace::FrameBytes(layout.height, int32_t(layout.bytesPerRow)) < 0)
		return moerr_bad_size;
	*out = layout;
	return 0;
}

ffAudioReader::Layout ffReadStream::audio_layout(const moMediaRecord& format) const
{
	ffAudioReader::Layout layout;
	layout.sampleRate = format.AsInt32(kMoSampleRate, layout.sampleRate);
	layout.channels = format.AsInt32(kMoChannels, layout.channels);
	layout.bitsPerSample = format.AsInt32(kMoBitsPerSample, layout.bitsPerSample);
	return layout;
}

// Tries the format on a local layout, so nothing of the stream changes and no lock is needed.
int32_t ffReadStream::CanOutputFormat(moMediaRecord& format, bool) const
{
	if (fTrack.type == kMoTypeVideo) {
		ffVideoReader::Layout layout;
		return video_layout(format, &layout);
	}
	return ffAudioReader::CanConvertTo(audio_layout(format)) ? 0 : zerr_unsupported_format;
}

int32_t ffReadStream::SetFormat(const moMediaRecord& format)
{
	std::lock_guard<std::mutex> hold(fLock);
	if (fTrack.type == kMoTypeVideo) {
		ffVideoReader::Layout layout;
		// A refused format returns here with the old layout and record still in force.
		if (int32_t err = video_layout(format, &layout); err < 0)
			return err;
		fVideoLayout = layout;
	} else {
		const ffAudioReader::Layout layout = audio_layout(format);
		if (int32_t err = fAudio->SetLayout(layout); err < 0)
			return err;
		// Keeps the same moment in the new rate: position 44100 at 44100 Hz becomes 48000 at 48000
		// Hz. It has to come before fAudioRate is overwritten.
		if (layout.sampleRate != fAudioRate)
			fAudioPosition = av_rescale(fAudioPosition, layout.sampleRate, fAudioRate);
		fAudioFrameBytes = layout.channels * layout.bitsPerSample / 8;
		fAudioRate = layout.sampleRate;
	}
	fCurrentFormat.Copy(format, true, false);
	return 0;
}

int32_t ffReadStream::SeekToTime(int64_t time)
{
	std::lock_guard<std::mutex> hold(fLock);
	if (time < 0)
		time = 0;
	// An audio pass that starts where the last one ended keeps the exact
	// output position, which the time rounds.
	if (fTrack.type == kMoTypeAudio && time != fTime.load())
		fAudioPosition = av_rescale(time, fAudioRate, fTrack.timescale);
	fTime.store(time);
	return 0;
}

void ffReadStream::Sleep()
{
	// The time and the audio position stay as they are, so the next read asks for the same place.
	std::lock_guard<std::mutex> hold(fLock);
	if (fVideo != nullptr)
		fVideo->Sleep();
	if (fAudio != nullptr)
		fAudio->Sleep();
}

int32_t ffReadStream::ReadSample(void* destination, uint32_t size, uint32_t* received, int32_t mode)
{
	if (received != nullptr)
		*received = 0;
	if (destination == nullptr)
		return zerr_bad_argument;
	std::lock_guard<std::mutex> hold(fLock);
	auto* bytes = static_cast<uint8_t*>(destination);
	if (fTrack.type == kMoTypeVideo)
		return read_video(bytes, size, received, mode == kQuickReadMode);
	return read_audio(bytes, size, received);
}

int32_t ffReadStream::read_video(uint8_t* destination, uint32_t size, uint32_t* received, bool quick)
{
	const ffVideoReader::Layout& layout = fVideoLayout;
	if (layout.colourSpace == 0)
		return zerr_unsupported_format;  // the track's own colour space is none we convert into
	const int64_t needed = layout.bytesPerRow * layout.height;
	if (int64_t(size) < needed)
		return moerr_bad_size;
	const int64_t time = fTime.load();
	if (!fTrack.still && time >= fTrack.duration)
		return zerr_end_of_stream;
	if (int32_t err = fVideo->Read(time, quick, layout, destination); err < 0)
		return err;
	// This is the frame of the time asked for, even when a quick read gave an earlier key frame.
	fCurrentSample.store(SampleForTime(time));
	if (received != nullptr)
		*received = uint32_t(needed);
	return 0;
}

int32_t ffReadStream::read_audio(uint8_t* destination, uint32_t size, uint32_t* received)
{
	// Only whole frames are filled: with 4 bytes a frame, a buffer of 4099 bytes takes 1024 and
	// its last 3 bytes stay untouched.
	const int32_t frames = int32_t(std::min<uint32_t>(size / uint32_t(fAudioFrameBytes), INT32_MAX));
	if (frames == 0)
		return moerr_bad_size;
	int32_t got = 0;
	if (int32_t err = fAudio->Read(fAudioPosition, frames, destination, &got); err < 0)
		return err;
	// Past the end of the track the pass is silence.
	std::memset(destination + size_t(got) * size_t(fAudioFrameBytes), 0,
		size_t(frames - got) * size_t(fAudioFrameBytes));
	// Taken before the position moves, so it names the first sample of this pass, in the track's
	// own rate.
	fCurrentSample.store(av_rescale(fAudioPosition, fTrack.sampleRate, fAudioRate));
	// Silence is not counted: at the end of the track the position stays put, and further reads
	// succeed with 0 bytes received.
	fAudioPosition += got;
	// SeekToTime compares against this rounded time. After 1024 samples at 48000 Hz with a
	// timescale of 1000 it is 21; seeking to 21 keeps position 1024, where converting back would
	// give 1008 and repeat 16 samples.
	fTime.store(av_rescale(fAudioPosition, fTrack.timescale, fAudioRate));
	if (received != nullptr)
		*received = uint32_t(got) * uint32_t(fAudioFrameBytes);
	return 0;
}

int32_t ffReadStream::GetMarker(int32_t index, int64_t* start, int64_t* end, int64_t* timescale)
{
	if (index < 0 || size_t(index) >= fMarkers.size())
		return zerr_bad_argument;
	const ffMarker& marker = fMarkers[size_t(index)];
	if (start != nullptr)
		*start = marker.start;
	if (end != nullptr)
		*end = marker.end;
	if (timescale != nullptr)
		*timescale = marker.timescale;
	return 0;
}

int32_t ffReadStream::Concrete_QueryInterface(const char* name, void** out)
{
	// The cast matters: the marker interface is the second base, so its pointer differs from the
	// stream's own.
	if (CompareInterfaceName(name, kmoXIStreamMarkers))
		return GetInterface(static_cast<moXIStreamMarkers*>(this), out);
	return moStream::Concrete_QueryInterface(name, out);
}

int32_t ffReadStream::QueryInterface(const char* name, void** out) { return Concrete_QueryInterface(name, out); }
int32_t ffReadStream::AddRef() { return Concrete_AddRef(); }
int32_t ffReadStream::Release() { return Concrete_Release(); }
