/*
 * Makes a test movie through the plug-in's own write streams and, going the other way, finds the
 * marks in a finished file by running ffmpeg on it. The constructor creates the two streams and
 * sets fReady last; each tick then writes one picture and the sound of the same 1/30 s, both timed
 * from the shared fTicks. ffFindMarks relies on the levels written here, telling white frames by
 * their luma and tones by their loudness. The output record functions stand apart and only fill in
 * settings.
 */
#include "ffMarkWriter.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "ffTestSupport.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moOutputAccessor.h"
#include "zRecord.h"

namespace {

moMediaRecord* track_record(uint32_t type, const char* codec, int32_t keyInterval, int32_t width, int32_t height)
{
	auto* track = new moMediaRecord(type);
	track->SetBool(kMoEnabled, true);
	track->SetCString(kMoCodecName, codec);
	if (type == kMoTypeVideo) {
		track->SetInt32(kMoWidth, width);
		track->SetInt32(kMoHeight, height);
		track->SetFloat(kMoFPS, float(ffMarkWriter::kFps));
		track->SetInt64(kMoTimescale, ffMarkWriter::kTimescale);
		track->SetInt32("qt_kfe", keyInterval);
	} else {
		// Sound takes neither the key interval nor the size, although the constructor passes them
		// for both tracks.
		track->SetInt32(kMoSampleRate, ffMarkWriter::kRate);
		track->SetInt32(kMoChannels, 2);
	}
	return track;
}

}  // namespace

// A failure on the way returns early and leaves fReady false, so Tick answers -1 before it touches
// a stream that was not made.
ffMarkWriter::ffMarkWriter(const char* videoCodec, const char* audioCodec, int64_t firstMicros, int32_t keyInterval,
	int32_t width, int32_t height)
	: fFirstMicros(firstMicros), fWidth(width), fHeight(height)
{
	ffLoadPlugins();
	if (moFiles::CreateMovieWithName(fMovie.Out(), "QuickTime") != 0)
		return;
	zRecord tracks;
	tracks.AddChild(track_record(kMoTypeVideo, videoCodec, keyInterval, width, height));
	tracks.AddChild(track_record(kMoTypeAudio, audioCodec, keyInterval, width, height));
	if (fMovie->CreateStreams(tracks) != 0 || fMovie->GetWriteStreamForType(kMoTypeVideo, fVideo.Out()) != 0 ||
		fMovie->GetWriteStreamForType(kMoTypeAudio, fAudio.Out()) != 0)
		return;
	// Starts from a copy of the stream's creation format. The colour space has to be set before
	// the row bytes are worked out from it, and every frame buffer is sized by that result.
	moMediaRecord picture(*fVideo->CreationFormat());
	picture.SetInt32(kMoColourSpace, int32_t('2vuy'));
	picture.SetBytesPerRowBasedOnFormat();
	fBytesPerRow = picture.AsInt32(kMoBytesPerRow, 0);
	moMediaRecord sound(kMoTypeAudio);
	sound.SetInt32(kMoSampleRate, kRate);
	sound.SetInt32(kMoChannels, 2);
	sound.SetInt32(kMoBitsPerSample, 32);
	fReady = fVideo->SetFormat(picture) == 0 && fAudio->SetFormat(sound) == 0;
}

std::vector<uint8_t> ffMarkWriter::Picture(int tick) const
{
	std::vector<uint8_t> frame(size_t(fBytesPerRow) * size_t(fHeight));
	const bool marked = IsMarked(tick);
	for (int32_t y = 0; y < fHeight; y++) {
		uint8_t* row = frame.data() + size_t(y) * size_t(fBytesPerRow);
		for (int32_t x = 0; x < fWidth; x += 2) {
			// The bar is one column of 16 pixels and moves a column each tick: tick 3 lights x 48
			// to 63. It is back at the left after 20 ticks, and pictures wider than 320 show it
			// again every 320 pixels.
			const bool bar = (x / 16) % 20 == tick % 20;
			const uint8_t luma = marked ? 235 : (bar ? 140 : 40);
			// Two pixels share four bytes, chroma and luma in turn; chroma 128 is neutral, so the
			// picture is pure grey.
			row[x * 2 + 0] = 128;
			row[x * 2 + 1] = luma;
			row[x * 2 + 2] = 128;
			row[x * 2 + 3] = luma;
		}
	}
	return frame;
}

int32_t ffMarkWriter::Tick(std::vector<uint8_t> frame)
{
	// A picture of the wrong size is refused before fTicks moves, so the tick can be tried again.
	if (!fReady || frame.size() != size_t(fBytesPerRow) * size_t(fHeight))
		return -1;
	const int i = fTicks++;
	zRecord extra;
	// Multiplying before dividing keeps the start exact: 500000 microseconds give 300 here and
	// 22050 in the sound's samples. Each tick then adds 20 here and 1470 there, both 1/30 s.
	const int64_t videoTime = fFirstMicros * kTimescale / 1000000 + int64_t(i) * (kTimescale / kFps);
	const int32_t wrote = fVideo->WriteSample(frame.data(), uint32_t(frame.size()), videoTime, 1, kTimescale / kFps, extra);
	std::vector<float> sound(size_t(kSamplesPerTick) * 2, 0.0f);
	// The tone follows the tick's number, not the picture, so a caller's own picture at tick 15
	// still gets one.
	if (IsMarked(i)) {
		for (size_t s = 0; s < sound.size() / 2; s++)
			sound[2 * s] = sound[2 * s + 1] = float(0.5 * std::sin(2 * M_PI * 1000.0 * double(s) / kRate));
	}
	const int64_t audioTime = fFirstMicros * kRate / 1000000 + int64_t(i) * kSamplesPerTick;
	const int32_t sounded = fAudio->WriteSample(sound.data(), uint32_t(sound.size() * sizeof(float)), audioTime,
		kSamplesPerTick, kSamplesPerTick, extra);
	// The sound is written even when the picture failed, and the tick counts either way; the
	// picture's error wins.
	return wrote < 0 ? wrote : sounded;
}

zRecord ffFileOutputRecord(const std::string& path)
{
	zRecord record;
	moOutputAccessor output(record);
	output.SetOutputType(kMoOutputDiskFile);
	output.SetOutputEnabled(true);
	output.SetURL(path.c_str());
	return record;
}

zRecord ffNetworkOutputRecord(int32_t transport, const std::string& url, const char* location)
{
	zRecord record;
	moOutputAccessor output(record);
	output.SetOutputType(kMoOutputNetworkStream);
	output.SetOutputEnabled(true);
	output.SetStreamingTransport(transport);
	output.SetURL(url.c_str());
	// Without a location the record has no such entry at all.
	if (location != nullptr)
		output.SetLocationOnServer(location);
	return record;
}

// The white pictures from the luma average of every frame; the tone from
// where the silence ends.
bool ffFindMarks(const std::string& path, ffMarkTimes* out)
{
	*out = ffMarkTimes();
	// The filters print to ffmpeg's log at level info, hence the 2>&1. The tone's peak of 0.5 lies
	// well above -20 dB (0.1), and its dips through zero are far shorter than the 5 ms that count
	// as silence.
	std::string log;
	if (!ffRun("ffmpeg -nostdin -hide_banner -v info -i '" + path +
			"' -filter_complex '[0:v]signalstats,metadata=mode=print:key=lavfi.signalstats.YAVG[v];"
			"[0:a]silencedetect=n=-20dB:d=0.005[a]' -map '[v]' -map '[a]' -f null - 2>&1",
			&log))
		return false;
	std::istringstream lines(log);
	std::string line;
	double frameTime = 0;
	double toneStart = -1;  // a silence's end counts once the tone ends too: the stream's end ends one as well
	while (std::getline(lines, line)) {
		if (size_t at = line.find("pts_time:"); at != std::string::npos) {
			// The time is printed on a line ahead of the frame's YAVG, so it is kept until that
			// line comes.
			frameTime = std::atof(line.c_str() + at + 9);
		} else if (size_t at = line.find("YAVG="); at != std::string::npos && std::atof(line.c_str() + at + 5) > 200) {
			// White frames average about 235 and the others about 45 at the default width, so 200
			// parts them clearly even after lossy coding.
			out->pictures.push_back(frameTime);
		} else if (size_t at = line.find("silence_end: "); at != std::string::npos) {
			toneStart = std::atof(line.c_str() + at + 13);
		} else if (line.find("silence_start: ") != std::string::npos && toneStart >= 0) {
			out->sounds.push_back(toneStart);
			toneStart = -1;
		}
	}
	return true;
}
