#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "ffMarkWriter.h"
#include "ffTestSupport.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "xRef.h"
#include "zErrors.h"
#include "zRecord.h"

// A recording's pictures are encoded on the movie's own thread, after
// WriteSample has returned: however the recording ends, every picture
// written while its file was open is in it, in order, and a failure of
// the file comes back to the writer.

namespace {

constexpr int32_t kQueueWidth = 1280;
constexpr int32_t kQueueHeight = 720;
constexpr int64_t kQueueTimescale = 600;
constexpr int kQueueFrames = 45;  // more than the stream queues

constexpr int kBits = 8;

// A picture that shows its number n in binary: eight upright bands, the
// highest bit first, white for 1 and black for 0.
std::vector<uint8_t> numbered(int32_t width, int32_t height, int n)
{
	std::vector<uint8_t> pixels(size_t(width) * 2 * size_t(height));
	for (int32_t y = 0; y < height; y++) {
		uint8_t* row = pixels.data() + size_t(y) * size_t(width) * 2;
		for (int32_t x = 0; x < width; x++) {
			const int bit = kBits - 1 - x * kBits / width;
			row[x * 2] = 128;
			row[x * 2 + 1] = ((n >> bit) & 1) != 0 ? 235 : 16;
		}
	}
	return pixels;
}

// Random pictures, which x264 cannot make small.
std::vector<uint8_t> noise(int32_t width, int32_t height, uint32_t* seed)
{
	std::vector<uint8_t> pixels(size_t(width) * 2 * size_t(height));
	for (uint8_t& pixel : pixels) {
		*seed = *seed * 1664525u + 1013904223u;
		pixel = uint8_t(16 + (*seed >> 24) % 220);
	}
	return pixels;
}

int32_t write_numbered(moStream* video, int n)
{
	const std::vector<uint8_t> frame = numbered(kQueueWidth, kQueueHeight, n);
	zRecord extra;
	return video->WriteSample(const_cast<uint8_t*>(frame.data()), uint32_t(frame.size()), n * kQueueTimescale / 30, 1,
		kQueueTimescale / 30, extra);
}

// The number each picture of the file shows, as ffmpeg decodes it: each
// band averaged to one pixel.
std::vector<int> picture_numbers(const std::string& path)
{
	std::string pixels;
	if (!ffRun("ffmpeg -nostdin -v error -i '" + path + "' -vf scale=" + std::to_string(kBits) +
			":1:flags=area,format=gray -f rawvideo -", &pixels))
		return {};
	std::vector<int> numbers;
	for (size_t at = 0; at + kBits <= pixels.size(); at += kBits) {
		int n = 0;
		for (size_t bit = 0; bit < kBits; bit++)
			n = n * 2 + (uint8_t(pixels[at + bit]) > 128 ? 1 : 0);
		numbers.push_back(n);
	}
	return numbers;
}

enum class Ending {
	kFinish,    // FinishWriting at once
	kStop,      // the file output removed, pictures written after it, then FinishWriting
	kLetGo,     // the movie released with no FinishWriting; its stream held on
};

struct EndingCase {
	const char* name;
	Ending ending;
};

const EndingCase kEndings[] = {
	{"finished", Ending::kFinish},
	{"output stopped", Ending::kStop},
	{"movie let go", Ending::kLetGo},
};

}  // namespace

TEST(ffRecordingQueue, EveryPictureWrittenWhileTheFileIsOpenIsInItInOrder)
{
	for (const EndingCase& c : kEndings) {
		SCOPED_TRACE(c.name);
		const std::string path = ffTempPath(std::string("queued_") + std::to_string(&c - kEndings) + ".mov");
		xRef<moMovie> movie;
		xRef<moStream> video;
		ffStartH264Recording(kQueueWidth, kQueueHeight, kQueueTimescale, path, &movie, &video);
		if (HasFatalFailure())
			return;
		for (int i = 0; i < kQueueFrames; i++)
			ASSERT_EQ(write_numbered(video.Get(), i), 0) << "picture " << i;
		switch (c.ending) {
		case Ending::kFinish:
			EXPECT_EQ(movie->FinishWriting(), 0);
			break;
		case Ending::kStop: {
			zRecord output = ffFileOutputRecord(path);
			zRecord result;
			EXPECT_EQ(movie->UpdateOutput(moOutputAccessor(output), nullptr, result, kMoOutputRemove), 0);
			EXPECT_EQ(write_numbered(video.Get(), kQueueFrames), 0);
			EXPECT_EQ(movie->FinishWriting(), 0);
			break;
		}
		case Ending::kLetGo:
			movie.Reset();
			EXPECT_EQ(write_numbered(video.Get(), kQueueFrames), zerr_bad_state);
			break;
		}
		video.Reset();
		movie.Reset();

		EXPECT_EQ(ffProbe(path).at("streams.0.nb_frames"), std::to_string(kQueueFrames));
		std::vector<int> expected(kQueueFrames);
		for (int i = 0; i < kQueueFrames; i++)
			expected[size_t(i)] = i;
		EXPECT_EQ(picture_numbers(path), expected);
	}
}

// The file stops taking bytes (its size limit, as a full disk would): the
// failure comes back from a later write or from the finish, as a code,
// and the writes go on being taken.
TEST(ffRecordingQueue, AFileThatFailsIsReportedToTheWriter)
{
	const std::string path = ffTempPath("limited.mov");
	xRef<moMovie> movie;
	xRef<moStream> video;
	ffStartH264Recording(640, 360, kQueueTimescale, path, &movie, &video);
	if (HasFatalFailure())
		return;
	rlimit before{};
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
	const auto previous = std::signal(SIGXFSZ, SIG_IGN);
	rlimit limited = before;
	limited.rlim_cur = 256 * 1024;
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
	std::vector<int32_t> results;
	uint32_t seed = 1;
	for (int i = 0; i < 60; i++) {
		const std::vector<uint8_t> frame = noise(640, 360, &seed);
		zRecord extra;
		results.push_back(video->WriteSample(const_cast<uint8_t*>(frame.data()), uint32_t(frame.size()),
			i * kQueueTimescale / 30, 1, kQueueTimescale / 30, extra));
	}
	results.push_back(movie->FinishWriting());
	setrlimit(RLIMIT_FSIZE, &before);
	std::signal(SIGXFSZ, previous);

	int32_t failure = 0;
	for (int32_t result : results) {
		if (result < 0 && failure == 0)
			failure = result;
		EXPECT_TRUE(result == 0 || result == failure) << result;
	}
	EXPECT_LT(failure, 0);
	EXPECT_NE(failure, zerr_bad_state);
}
