/*
 * Checks video reading by comparing each picture with the one the ffmpeg program decodes at the
 * same time. A small reader class opens a movie, sets a pixel format, then seeks and reads into a
 * marked buffer, so writes into row padding show up. The tests use it for exact and lossy codecs,
 * stills, quick reads, independent streams, refused buffers and formats, and sleeping between or
 * during reads. Fixtures are made on demand, so the ffmpeg program must be available.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ffTestSupport.h"
#include "moErrors.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "xRef.h"
#include "zErrors.h"

namespace {

// The frame ffmpeg gives at a time, as '2vuy' (uyvy422); empty past the end.
std::vector<uint8_t> ffmpeg_frame(const std::string& path, double seconds, const char* pixelFormat = "uyvy422")
{
	char time[32];
	// Milliseconds are enough here: at 25 fps a frame lasts 40 ms, and 0.44 becomes "0.440".
	std::snprintf(time, sizeof time, "%.3f", seconds);
	std::string bytes;
	EXPECT_TRUE(ffRun(std::string("ffmpeg -nostdin -v error -ss ") + time + " -i '" + path +
		"' -frames:v 1 -f rawvideo -pix_fmt " + pixelFormat + " -", &bytes));
	return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// After a failed read pixels is empty and result holds the error. Without a stream result stays 0,
// so an empty pixels is the only sign.
struct Picture {
	int32_t result = 0;
	std::vector<uint8_t> pixels;  // rows packed without padding
};

// Opens the first video track and asks for pictures in colour space with
// the given bytes per row (0: the library's rounding).
class VideoReader {
public:
	// EXPECT with an early return is used since gtest's ASSERT macros return a value-less result
	// that a constructor does not allow. The size and row bytes kept are those of the format asked
	// for, and At depends on them.
	VideoReader(const std::string& path, uint32_t colourSpace, int32_t bytesPerRow = 0)
	{
		EXPECT_EQ(ffLoad(path, fMovie.Out()), 0);
		if (!fMovie)
			return;
		EXPECT_EQ(fMovie->CreateReadStream(0, fStream.Out()), 0);
		if (!fStream)
			return;
		moMediaRecord format(*fStream->CreationFormat());
		format.SetInt32(kMoColourSpace, int32_t(colourSpace));
		if (bytesPerRow != 0)
			format.SetInt32(kMoBytesPerRow, bytesPerRow);
		else
			format.SetBytesPerRowBasedOnFormat();
		EXPECT_EQ(fStream->SetFormat(format), 0);
		fWidth = format.AsInt32(kMoWidth, 0);
		fHeight = format.AsInt32(kMoHeight, 0);
		fBytesPerRow = format.AsInt32(kMoBytesPerRow, 0);
	}

	moStream& Stream() { return *fStream; }
	int32_t BytesPerRow() const { return fBytesPerRow; }
	int32_t Height() const { return fHeight; }

	// The picture at seconds; rowBytes is the 4:2:2 row's pixel bytes.
	Picture At(double seconds, int32_t mode = 0)
	{
		Picture picture;
		if (!fStream)
			return picture;
		// Adding 0.5 rounds to the nearest tick. At a timescale of 600, 0.44 s is tick 264 even if
		// the product comes out a hair below it.
		const int64_t time = int64_t(seconds * double(fStream->Timescale()) + 0.5);
		EXPECT_EQ(fStream->SeekToTime(time), 0);
		// The fill value marks bytes that the read has not touched, which the padding check below
		// relies on.
		std::vector<uint8_t> buffer(size_t(fBytesPerRow) * size_t(fHeight), 0xA5);
		uint32_t received = 0;
		picture.result = fStream->ReadSample(buffer.data(), uint32_t(buffer.size()), &received, mode);
		if (picture.result < 0)
			return picture;
		EXPECT_EQ(received, buffer.size());
		// Two bytes per pixel, so At fits 4:2:2 layouts such as '2vuy' and not those with three or
		// four bytes.
		const size_t rowBytes = size_t(fWidth) * 2;
		for (int32_t row = 0; row < fHeight; row++) {
			const uint8_t* start = buffer.data() + size_t(row) * size_t(fBytesPerRow);
			picture.pixels.insert(picture.pixels.end(), start, start + rowBytes);
			// Padding past the pixels of a row is left alone.
			for (size_t b = rowBytes; b < size_t(fBytesPerRow); b++) {
				if (start[b] != 0xA5)
					ADD_FAILURE() << "row " << row << " padding written at " << b;
			}
		}
		return picture;
	}

private:
	// Members are destroyed in reverse order, so the stream reference is dropped before the
	// movie's.
	xRef<moMovie> fMovie;
	xRef<moStream> fStream;
	int32_t fWidth = 0;
	int32_t fHeight = 0;
	int32_t fBytesPerRow = 0;
};

// Compares only the length both have, and gives 0 when either is empty. Where size matters it has
// to be checked apart, as expect_frames_match does.
int video_read_max_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
	int worst = 0;
	for (size_t i = 0; i < a.size() && i < b.size(); i++)
		worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
	return worst;
}

// Start, middle, back before the last key frame, forward across one, the
// last frame and past the end: on frame boundaries (25 fps), where the
// frame on screen is also the first at or after the time.
const double kTimes[] = {0.0, 1.6, 0.44, 2.2, 3.96, 0.0, 4.4, 9.0};

void expect_frames_match(const std::string& fixture, int tolerance, int32_t bytesPerRow)
{
	SCOPED_TRACE(fixture);
	const std::string path = ffFixture(fixture);
	VideoReader reader(path, '2vuy', bytesPerRow);
	for (double seconds : kTimes) {
		SCOPED_TRACE(seconds);
		const std::vector<uint8_t> expected = ffmpeg_frame(path, seconds);
		const Picture picture = reader.At(seconds);
		// The clips last 4 s, so ffmpeg has no frame at 4.4 and 9.0, and the reader must report
		// the end of the stream there.
		if (expected.empty()) {
			EXPECT_EQ(picture.result, zerr_end_of_stream);
			continue;
		}
		ASSERT_EQ(picture.result, 0);
		ASSERT_EQ(picture.pixels.size(), expected.size());
		if (tolerance == 0) {
			EXPECT_TRUE(picture.pixels == expected);
		}
		EXPECT_LE(video_read_max_difference(picture.pixels, expected), tolerance);
		// The sample number is the frame index at 25 fps: 1.6 s is frame 40 and 3.96 s is frame
		// 99, the last of 100.
		EXPECT_EQ(reader.Stream().CurrentSample(), int64_t(seconds * 25 + 0.5));
	}
}

TEST(ffVideoRead, LosslessFramesEqualFfmpegByteForByte)
{
	expect_frames_match("ffv1.mov", 0, 0);
}

TEST(ffVideoRead, LossyFramesAreWithinTwoOfFfmpeg)
{
	expect_frames_match("h264.mov", 2, 0);
}

TEST(ffVideoRead, RowBytesAreHonoured)
{
	// Rows of 356 bytes hold 320 bytes of pixels and 36 of padding, which At checks for writes.
	expect_frames_match("ffv1.mov", 0, 160 * 2 + 36);
}

TEST(ffVideoRead, StillPicturesShowAtEveryTime)
{
	for (const char* fixture : {"still.png", "still.jpg"}) {
		SCOPED_TRACE(fixture);
		const std::string path = ffFixture(fixture);
		const std::vector<uint8_t> expected = ffmpeg_frame(path, 0);
		VideoReader reader(path, '2vuy');
		// 5.0 lies far beyond a single frame's duration, yet a still must give its picture there,
		// and again after going back.
		for (double seconds : {0.0, 5.0, 0.0}) {
			const Picture picture = reader.At(seconds);
			ASSERT_EQ(picture.result, 0);
			EXPECT_LE(video_read_max_difference(picture.pixels, expected), 2);
		}
	}
}

TEST(ffVideoRead, QuickModeGivesAFrameNearTheTime)
{
	const std::string path = ffFixture("h264.mov");
	VideoReader reader(path, '2vuy');
	// The recipe's key frame interval of 25 at 25 fps puts a key frame exactly at 1.0, so the
	// picture there can be compared.
	const Picture key = reader.At(1.0, 2);  // a key frame every second
	ASSERT_EQ(key.result, 0);
	EXPECT_LE(video_read_max_difference(key.pixels, ffmpeg_frame(path, 1.0)), 2);
	// 1.4 falls between key frames, where quick mode may give a nearby frame, so only success is
	// checked.
	EXPECT_EQ(reader.At(1.4, 2).result, 0);
}

TEST(ffVideoRead, ReadStreamsKeepTheirOwnPositions)
{
	const std::string path = ffFixture("ffv1.mov");
	VideoReader first(path, '2vuy');
	VideoReader second(path, '2vuy');
	const std::vector<uint8_t> at1 = ffmpeg_frame(path, 1.0);
	const std::vector<uint8_t> at3 = ffmpeg_frame(path, 3.0);
	// The two readers take turns, each moving on by one frame of 0.04 s. A position shared between
	// them would show as a wrong picture.
	for (int pass = 0; pass < 3; pass++) {
		EXPECT_TRUE(first.At(1.0 + 0.04 * pass).pixels == ffmpeg_frame(path, 1.0 + 0.04 * pass));
		EXPECT_TRUE(second.At(3.0 + 0.04 * pass).pixels == ffmpeg_frame(path, 3.0 + 0.04 * pass));
	}
	// Both then step back, from 1.08 and 3.08, to where they began.
	EXPECT_TRUE(first.At(1.0).pixels == at1);
	EXPECT_TRUE(second.At(3.0).pixels == at3);
}

TEST(ffVideoRead, SleepFreesTheDecoderAndReadingGoesOn)
{
	const std::string path = ffFixture("h264.mov");
	VideoReader reader(path, '2vuy');
	ASSERT_EQ(reader.At(0.4).result, 0);
	reader.Stream().Sleep();
	reader.Stream().Wake();
	// Frame 12 follows frame 10 read before the sleep, and neither is a key frame, so decoding
	// must pick up again correctly in the middle of a group.
	EXPECT_LE(video_read_max_difference(reader.At(0.48).pixels, ffmpeg_frame(path, 0.48)), 2);
}

TEST(ffVideoRead, ABufferSmallerThanTheFrameIsRefusedUntouched)
{
	const std::string path = ffFixture("ffv1.mov");
	VideoReader reader(path, '2vuy');
	const size_t frame = size_t(reader.BytesPerRow()) * size_t(reader.Height());
	std::vector<uint8_t> buffer(frame, 0x5A);
	// Starts at a value other than 0, so the check below proves that the refused call wrote it.
	uint32_t received = 99;
	EXPECT_EQ(reader.Stream().ReadSample(buffer.data(), uint32_t(frame - 1), &received, 0), moerr_bad_size);
	EXPECT_EQ(received, 0u);
	EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0x5A), std::ptrdiff_t(frame));
}

TEST(ffVideoRead, FormatsAreCheckedBeforeUse)
{
	const std::string path = ffFixture("ffv1.mov");
	VideoReader reader(path, '2vuy');
	struct FormatCase {
		uint32_t colourSpace;
		int32_t width;
		int32_t height;
		int32_t bytesPerRow;
		int32_t result;
	};
	// A row of 160 pixels needs 320 bytes, so 319 is one too few. 32768 x 32768 at two bytes per
	// pixel is 2^31 bytes, one more than a signed 32-bit number can hold.
	const FormatCase cases[] = {
		{'2vuy', 160, 120, 0, 0},
		{'yuvs', 160, 120, 0, 0},
		{'rgb ', 160, 120, 0, 0},
		{'RGBA', 320, 240, 0, 0},  // scaled
		{'YV12', 160, 120, 0, zerr_unsupported_format},
		{'2vuy', 160, 120, 319, moerr_bad_size},      // shorter than a row
		{'2vuy', 100000, 120, 0, moerr_bad_size},
		{'2vuy', 32768, 32768, 0, moerr_bad_size},   // beyond the frame limit
		{'2vuy', -4, 120, 0, moerr_bad_size},
	};
	for (const FormatCase& c : cases) {
		SCOPED_TRACE(c.width);
		moMediaRecord format(*reader.Stream().CreationFormat());
		format.SetInt32(kMoColourSpace, int32_t(c.colourSpace));
		format.SetInt32(kMoWidth, c.width);
		format.SetInt32(kMoHeight, c.height);
		format.SetInt32(kMoBytesPerRow, c.bytesPerRow);
		// The query and the setter must agree on each case. All go through the same stream, so a
		// case accepted after others also shows that an earlier format does not get in its way.
		EXPECT_EQ(reader.Stream().CanOutputFormat(format, false), c.result);
		EXPECT_EQ(reader.Stream().SetFormat(format), c.result);
	}
}

}  // namespace

namespace {

// The renderer cache puts sources to sleep from its own thread while a
// render thread reads: every read still gives the right frame.
TEST(ffVideoRead, SleepFromAnotherThreadWhileReading)
{
	const std::string path = ffFixture("ffv1.mov");
	const std::vector<uint8_t> expected = ffmpeg_frame(path, 2.0);
	VideoReader reader(path, '2vuy');
	std::atomic<bool> done{false};
	std::thread sleeper([&] {
		// Bounds the sleeper in time, so that it ends by itself even if done is never set.
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while (!done.load() && std::chrono::steady_clock::now() < deadline) {
			reader.Stream().Sleep();
			reader.Stream().Wake();
			std::this_thread::yield();
		}
	});
	const std::vector<uint8_t> earlier = ffmpeg_frame(path, 1.0);
	// Alternating between 2.0 and 1.0 makes every pass seek. EXPECT is used so that a mismatch
	// does not leave the test before the join: destroying a joinable thread ends the process.
	for (int pass = 0; pass < 20; pass++)
		EXPECT_TRUE(reader.At(pass % 2 == 0 ? 2.0 : 1.0).pixels == (pass % 2 == 0 ? expected : earlier));
	done.store(true);
	// The thread uses reader and done by reference, so it must be finished before they go out of
	// scope.
	sleeper.join();
}

}  // namespace
