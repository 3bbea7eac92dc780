/*
 * Compares a moStream's decoded audio with what the ffmpeg command line makes of the same fixture.
 * open_audio and ffmpeg_samples both ask for interleaved 32-bit float at the same rate and channel
 * count, so their samples match up index by index. The stream gets its format before its first
 * read, and each test holds the movie's reference beside the stream's while it reads. The other
 * tests check where a seek lands, the length after resampling, and the refusal of short buffers
 * and 24-bit output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ffTestSupport.h"
#include "moErrors.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "xRef.h"
#include "zErrors.h"

namespace {

// ffmpeg's decode of the whole first audio stream as interleaved float.
std::vector<float> ffmpeg_samples(const std::string& path, int rate, int channels)
{
	std::string bytes;
	EXPECT_TRUE(ffRun("ffmpeg -nostdin -v error -i '" + path + "' -map 0:a:0 -f f32le -ar " +
		std::to_string(rate) + " -ac " + std::to_string(channels) + " -", &bytes));
	std::vector<float> samples(bytes.size() / sizeof(float));
	std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
	return samples;
}

// Opens the file's audio track (the last track) as interleaved float.
xRef<moStream> open_audio(const std::string& path, xRef<moMovie>& movie, int rate, int channels)
{
	xRef<moStream> stream;
	EXPECT_EQ(ffLoad(path, movie.Out()), 0);
	// A failed EXPECT does not leave the function, so the null reference goes back to the test,
	// whose ASSERT_TRUE ends it.
	if (!movie)
		return stream;
	// This must be the track that ffmpeg's 0:a:0 picks, so a fixture's last track has to be its
	// first audio stream.
	EXPECT_EQ(movie->CreateReadStream(uint32_t(movie->TrackCount() - 1), stream.Out()), 0);
	if (!stream)
		return stream;
	moMediaRecord format(kMoTypeAudio);
	format.SetInt32(kMoSampleRate, rate);
	format.SetInt32(kMoChannels, channels);
	format.SetInt32(kMoBitsPerSample, 32);
	EXPECT_EQ(stream->SetFormat(format), 0);
	return stream;
}

// Reads the track in passes of frames, each starting at the time the
// last one ended, as the engine's audio ticks do.
std::vector<float> read_passes(moStream& stream, int channels, int frames)
{
	std::vector<float> all;
	std::vector<float> pass(size_t(frames) * size_t(channels));
	EXPECT_EQ(stream.SeekToTime(0), 0);
	// The bound ends the loop even if the stream never reports its end.
	for (int guard = 0; guard < 100000; guard++) {
		uint32_t received = 0;
		const int32_t result = stream.ReadSample(pass.data(), uint32_t(pass.size() * sizeof(float)), &received, 0);
		if (result == zerr_end_of_stream)
			break;
		EXPECT_EQ(result, 0);
		if (result < 0 || received == 0)
			break;
		// received counts bytes. Only the filled part is kept, so a short last pass adds no
		// padding: 88200 mono samples read by 1000 give 88 full passes and one of 200.
		all.insert(all.end(), pass.begin(), pass.begin() + received / sizeof(float));
		// Seeking to where the stream already stands must neither skip nor repeat a sample; either
		// would shift everything after the seam.
		EXPECT_EQ(stream.SeekToTime(stream.CurrentTime()), 0);
	}
	return all;
}

struct PassCase {
	const char* fixture;
	int rate;
	int channels;
	int frames;  // per pass
};

// 735 is a 60th of a second at 44100 and 1600 a 30th at 48000, while 1000 does not divide the
// rate, so its seams fall elsewhere.
const PassCase kPassCases[] = {
	{"tone.wav", 44100, 1, 1470},     // 16-bit PCM, one video frame of samples at 30 fps
	{"tone.wav", 44100, 1, 1000},
	{"aac.mov", 44100, 2, 735},
	{"h264.mov", 44100, 2, 1024},     // audio beside video
	{"twovideo.mov", 48000, 2, 1600},
};

TEST(ffAudioRead, ConsecutivePassesEqualFfmpegsDecode)
{
	for (const PassCase& c : kPassCases) {
		SCOPED_TRACE(std::string(c.fixture) + " " + std::to_string(c.frames));
		const std::string path = ffFixture(c.fixture);
		xRef<moMovie> movie;
		xRef<moStream> stream = open_audio(path, movie, c.rate, c.channels);
		ASSERT_TRUE(stream);
		const std::vector<float> expected = ffmpeg_samples(path, c.rate, c.channels);
		const std::vector<float> read = read_passes(*stream, c.channels, c.frames);
		// The sizes must agree first, since std::mismatch takes no end for expected and would read
		// past it.
		ASSERT_EQ(read.size(), expected.size());
		const auto differ = std::mismatch(read.begin(), read.end(), expected.begin());
		EXPECT_TRUE(differ.first == read.end()) << "first difference at sample "
			<< (differ.first - read.begin()) << ": " << *differ.first << " against " << *differ.second;
	}
}

TEST(ffAudioRead, SeekingLandsOnTheSample)
{
	const std::string path = ffFixture("tone.wav");
	xRef<moMovie> movie;
	xRef<moStream> stream = open_audio(path, movie, 44100, 1);
	ASSERT_TRUE(stream);
	const std::vector<float> expected = ffmpeg_samples(path, 44100, 1);
	// The seeks go forwards and backwards. The last leaves fewer than 500 samples: of 88200, 88200
	// - 87900 = 300 are read, and the read still returns 0.
	for (int64_t at : {30000, 100, 44099, 0, 87900}) {
		SCOPED_TRACE(at);
		ASSERT_EQ(stream->SeekToTime(at), 0);  // the time base is 1/44100
		std::vector<float> pass(500);
		uint32_t received = 0;
		ASSERT_EQ(stream->ReadSample(pass.data(), uint32_t(pass.size() * sizeof(float)), &received, 0), 0);
		const size_t got = received / sizeof(float);
		ASSERT_EQ(got, std::min<size_t>(500, expected.size() - size_t(at)));
		EXPECT_TRUE(std::equal(pass.begin(), pass.begin() + ptrdiff_t(got), expected.begin() + at));
		EXPECT_EQ(stream->CurrentSample(), at);
		// The rest of a pass past the end is silence.
		EXPECT_TRUE(std::all_of(pass.begin() + ptrdiff_t(got), pass.end(), [](float s) { return s == 0.0f; }));
	}
	// The seek to the very end succeeds; it is the read, with nothing left to give, that reports
	// the end.
	ASSERT_EQ(stream->SeekToTime(88200), 0);
	float sample = 1.0f;
	EXPECT_EQ(stream->ReadSample(&sample, sizeof sample, nullptr, 0), zerr_end_of_stream);
}

TEST(ffAudioRead, ResamplesToTheEnginesRate)
{
	const std::string path = ffFixture("twovideo.mov");  // 48 kHz
	xRef<moMovie> movie;
	xRef<moStream> stream = open_audio(path, movie, 44100, 2);
	ASSERT_TRUE(stream);
	const std::vector<float> read = read_passes(*stream, 2, 1470);
	const std::vector<float> expected = ffmpeg_samples(path, 44100, 2);
	// Only the lengths are compared, as two resamplers need not agree on each value. The slack is
	// 64 frames of two channels, about 1.5 ms.
	EXPECT_NEAR(double(read.size()), double(expected.size()), 2 * 64.0);
}

TEST(ffAudioRead, ABufferSmallerThanOneSampleIsRefused)
{
	const std::string path = ffFixture("aac.mov");
	xRef<moMovie> movie;
	xRef<moStream> stream = open_audio(path, movie, 44100, 2);
	ASSERT_TRUE(stream);
	uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	uint32_t received = 9;
	// One stereo float frame takes 2 * 4 = 8 bytes, so 7 is one short. The refusal must set
	// received to 0 and leave the buffer as it was.
	EXPECT_EQ(stream->ReadSample(bytes, 7, &received, 0), moerr_bad_size);
	EXPECT_EQ(received, 0u);
	EXPECT_EQ(bytes[6], 7);
	moMediaRecord format(kMoTypeAudio);
	format.SetInt32(kMoSampleRate, 44100);
	format.SetInt32(kMoChannels, 2);
	format.SetInt32(kMoBitsPerSample, 24);
	EXPECT_EQ(stream->CanOutputFormat(format, false), zerr_unsupported_format);
	EXPECT_EQ(stream->SetFormat(format), zerr_unsupported_format);
}

}  // namespace
