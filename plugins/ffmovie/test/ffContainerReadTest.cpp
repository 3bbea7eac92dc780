#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "ffTestSupport.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "xRef.h"
#include "zErrors.h"

// Matroska, WebM, AVI and a variable-frame-rate MP4 read as ffmpeg decodes
// them: every video frame at its own time, audio from the start and after
// seeks.

namespace {

struct ContainerCase {
	const char* name;       // the file's name; its extension picks the container
	const char* arguments;  // ffmpeg's, before the output path
	int tolerance;          // largest difference from ffmpeg's picture
	bool constantRate;      // frame n shows at n / 25 s
	int audioTrack;         // the track index of the audio; -1: none
	// The largest difference from ffmpeg's samples after a seek: a decoder
	// started anew only nears the state of one that ran from the start. A
	// shift of one sample would differ by up to 0.1 at the glide's end.
	float audioTolerance;
};

// The audio is a gliding tone: no two stretches alike, so a shift of even
// one sample shows.
const ContainerCase kCases[] = {
	{"h264.mkv", "-f lavfi -i testsrc2=s=160x120:r=25:d=2 -c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p", 2, true, -1, 0},
	{"vp9opus.webm", "-f lavfi -i testsrc2=s=160x120:r=25:d=2 "
		"-f lavfi -i 'aevalsrc=0.5*sin(2*PI*(200+900*t)*t):s=48000:d=2' "
		"-c:v libvpx-vp9 -g 12 -deadline realtime -cpu-used 8 -c:a libopus -shortest", 2, true, 1, 0.02f},
	// Written to a pipe: no duration, no index, the frames counted on open.
	{"streamed.mkv", "-f lavfi -i testsrc2=s=160x120:r=25:d=2 -c:v libx264 -g 12 -pix_fmt yuv420p "
		"-f matroska - >", 2, true, -1, 0},
	{"ffv1odd.mkv", "-f lavfi -i testsrc=s=161x121:r=25:d=2 -c:v ffv1 -g 10 -pix_fmt yuv420p", 2, true, -1, 0},
	{"mjpegpcm.avi", "-f lavfi -i testsrc2=s=160x120:r=25:d=2 "
		"-f lavfi -i 'aevalsrc=0.5*sin(2*PI*(200+900*t)*t):s=44100:d=2' "
		"-c:v mjpeg -c:a pcm_s16le -shortest", 2, true, 1, 0},
	// Ever longer gaps: the stated duration ends before the last two frames.
	{"vfr.mp4", "-f lavfi -i testsrc2=s=160x120:r=25:d=1 -vf 'setpts=N*(N+10)/4' -fps_mode vfr "
		"-c:v libx264 -pix_fmt yuv420p", 2, false, -1, 0},
};

std::string media(const ContainerCase& c)
{
	static std::mutex lock;
	std::lock_guard<std::mutex> hold(lock);
	const std::string path = ffTempPath(c.name);
	if (!std::filesystem::exists(path) &&
		!ffRun(std::string("ffmpeg -nostdin -v error -y ") + c.arguments + " '" + path + "'"))
		ADD_FAILURE() << "cannot make " << c.name;
	return path;
}

// The first video stream's frames as ffmpeg decodes them, each with its
// time stamp, in RGBA.
struct DecodedVideo {
	std::vector<int64_t> stamps;
	std::vector<std::vector<uint8_t>> frames;
};

DecodedVideo ffmpeg_video(const std::string& path, int32_t width, int32_t height)
{
	DecodedVideo decoded;
	std::string text;
	EXPECT_TRUE(ffRun("ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp "
		"-of default=nw=1:nk=1 '" + path + "'", &text));
	std::istringstream lines(text);
	for (int64_t stamp = 0; lines >> stamp;)
		decoded.stamps.push_back(stamp);
	std::string bytes;
	EXPECT_TRUE(ffRun("ffmpeg -nostdin -v error -i '" + path +
		"' -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt rgba -", &bytes));
	const size_t frame = size_t(width) * size_t(height) * 4;
	for (size_t at = 0; frame > 0 && at + frame <= bytes.size(); at += frame)
		decoded.frames.emplace_back(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + frame));
	return decoded;
}

int max_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
	int worst = 0;
	for (size_t i = 0; i < a.size() && i < b.size(); i++)
		worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
	return worst;
}

TEST(ffContainerRead, EveryFrameAtItsTimeEqualsFfmpegsDecode)
{
	for (const ContainerCase& c : kCases) {
		SCOPED_TRACE(c.name);
		const std::string path = media(c);
		const auto probe = ffProbe(path);
		xRef<moMovie> movie;
		ASSERT_EQ(ffLoad(path, movie.Out()), 0);
		xRef<moStream> stream;
		ASSERT_EQ(movie->CreateReadStream(0, stream.Out()), 0);
		moMediaRecord format(*stream->CreationFormat());
		EXPECT_TRUE(format.AsBool(kMoSequence, false)) << "taken for a still picture";
		const int32_t width = format.AsInt32(kMoWidth, 0);
		const int32_t height = format.AsInt32(kMoHeight, 0);
		format.SetInt32(kMoColourSpace, int32_t('RGBA'));
		format.SetInt32(kMoBytesPerRow, width * 4);
		ASSERT_EQ(stream->SetFormat(format), 0);

		// The stream counts time in its time base's units from its first stamp.
		const std::string timeBase = probe.at("streams.0.time_base");
		ASSERT_EQ(timeBase, "1/" + std::to_string(stream->Timescale()));
		const int64_t start = std::stoll(probe.at("streams.0.start_pts"));
		const DecodedVideo expected = ffmpeg_video(path, width, height);
		ASSERT_EQ(expected.frames.size(), expected.stamps.size());
		ASSERT_GT(expected.frames.size(), 20u);

		std::vector<uint8_t> picture(size_t(width) * size_t(height) * 4);
		int unread = 0;
		int wrongPicture = 0;
		int wrongNumber = 0;
		for (size_t i = 0; i < expected.frames.size(); i++) {
			ASSERT_EQ(stream->SeekToTime(expected.stamps[i] - start), 0);
			if (stream->ReadSample(picture.data(), uint32_t(picture.size()), nullptr, 0) < 0) {
				unread++;
				continue;
			}
			wrongPicture += max_difference(picture, expected.frames[i]) > c.tolerance ? 1 : 0;
			wrongNumber += c.constantRate && stream->CurrentSample() != int64_t(i) ? 1 : 0;
		}
		const size_t frames = expected.frames.size();
		EXPECT_EQ(unread, 0) << "frames not read, of " << frames;
		EXPECT_EQ(wrongPicture, 0) << "frames unlike ffmpeg's, of " << frames;
		EXPECT_EQ(wrongNumber, 0) << "frames numbered wrong, of " << frames;
		// The last frame lasts its own length; the duration ends the stream.
		EXPECT_GT(stream->Duration(), expected.stamps.back() - start);
		ASSERT_EQ(stream->SeekToTime(stream->Duration()), 0);
		EXPECT_EQ(stream->ReadSample(picture.data(), uint32_t(picture.size()), nullptr, 0), zerr_end_of_stream);
	}
}

// ffmpeg's decode of the first audio stream, mono float at a rate.
std::vector<float> ffmpeg_audio(const std::string& path, int32_t rate)
{
	std::string bytes;
	EXPECT_TRUE(ffRun("ffmpeg -nostdin -v error -i '" + path + "' -map 0:a:0 -f f32le -ac 1 -ar " +
		std::to_string(rate) + " -", &bytes));
	std::vector<float> samples(bytes.size() / sizeof(float));
	std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
	return samples;
}

// The shift of read against expected from sample at, within a few frames
// either way, where the two agree best; and how far they differ there.
struct Alignment {
	int shift = 0;
	float difference = 0;
};

Alignment align(const std::vector<float>& read, const std::vector<float>& expected, int64_t at)
{
	Alignment best{0, INFINITY};
	double bestError = INFINITY;
	for (int shift = -2000; shift <= 2000; shift++) {
		if (at + shift < 0 || size_t(at + shift) + read.size() > expected.size())
			continue;
		double error = 0;
		float worst = 0;
		for (size_t i = 0; i < read.size(); i++) {
			const float d = read[i] - expected[size_t(at + shift) + i];
			error += double(d) * double(d);
			worst = std::max(worst, std::abs(d));
		}
		if (error < bestError) {
			bestError = error;
			best = {shift, worst};
		}
	}
	return best;
}

// Opens a fresh stream of the case's audio as mono float at rate, and
// reads 1024 samples at each visit (milliseconds).
void expect_visits_match(moMovie& movie, const ContainerCase& c, int32_t rate, const std::vector<int64_t>& visits,
	const std::vector<float>& expected)
{
	xRef<moStream> stream;
	ASSERT_EQ(movie.CreateReadStream(uint32_t(c.audioTrack), stream.Out()), 0);
	moMediaRecord format(kMoTypeAudio);
	format.SetInt32(kMoSampleRate, rate);
	format.SetInt32(kMoChannels, 1);
	format.SetInt32(kMoBitsPerSample, 32);
	ASSERT_EQ(stream->SetFormat(format), 0);
	for (const int64_t millis : visits) {
		SCOPED_TRACE(millis);
		ASSERT_EQ(stream->SeekToTime(millis * stream->Timescale() / 1000), 0);
		std::vector<float> read(1024);
		uint32_t received = 0;
		ASSERT_EQ(stream->ReadSample(read.data(), uint32_t(read.size() * sizeof(float)), &received, 0), 0);
		ASSERT_EQ(received, read.size() * sizeof(float));
		const int64_t at = millis * rate / 1000;
		const Alignment alignment = align(read, expected, at);
		// From the start, and for PCM everywhere, the decode is ffmpeg's
		// own to the bit; after a seek within a sample.
		const float tolerance = at == 0 ? 0.0f : c.audioTolerance;
		EXPECT_LE(std::abs(alignment.shift), tolerance == 0 ? 0 : 1) << "samples off";
		EXPECT_LE(alignment.difference, tolerance);
	}
}

TEST(ffContainerRead, AudioFromTheStartAndAfterSeeksEqualsFfmpegs)
{
	// Near the start (within the decoder's lead-in), far on, back near the
	// start; a fresh stream starts with each list.
	const std::vector<std::vector<int64_t>> kVisits = {
		{0, 20, 40, 1000, 10, 500},
		{1000, 40, 0, 1500},
		{20},
	};
	for (const ContainerCase& c : kCases) {
		if (c.audioTrack < 0)
			continue;
		SCOPED_TRACE(c.name);
		const std::string path = media(c);
		xRef<moMovie> movie;
		ASSERT_EQ(ffLoad(path, movie.Out()), 0);
		ASSERT_GT(movie->TrackCount(), c.audioTrack);
		moMediaRecord track;
		movie->GetTrackFormat(c.audioTrack, &track);
		// The track's own rate and the engine's.
		for (const int32_t rate : {track.AsInt32(kMoSampleRate, 0), 44100}) {
			SCOPED_TRACE(rate);
			const std::vector<float> expected = ffmpeg_audio(path, rate);
			for (const std::vector<int64_t>& visits : kVisits)
				expect_visits_match(*movie, c, rate, visits, expected);
		}
	}
}

}  // namespace
