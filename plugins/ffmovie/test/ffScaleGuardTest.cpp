/*
 * Runs the plug-in's picture conversion in both directions with rows that have no room to spare.
 * For reading, ffmpeg makes a small movie per layout and width, and each picture is fetched twice
 * from one stream, in tight and in padded rows, then compared. For writing, a fresh movie takes
 * one picture from fenced memory. Both directions share the widths, the height and the two pixel
 * formats.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "ffTestSupport.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "xRef.h"
#include "zFencedBytes.h"

// libswscale writes and reads whole blocks past the rows it is given,
// inside its own vector loops where no sanitizer looks: pictures read into
// rows of exactly their pixels are followed by guard bytes that must stay
// intact, and match the same picture read into roomy rows; pictures
// written end where an unreadable page begins.

namespace {

// The first four characters of the name also go into the movie's file name, so they must differ
// between layouts or one movie overwrites another.
struct LayoutCase {
	const char* name;
	const char* encoder;  // ffmpeg's options for the decoded layout
	const char* extension;
};

const LayoutCase kLayouts[] = {
	{"h264 yuv420p", "-c:v libx264 -pix_fmt yuv420p", "mov"},
	{"mjpeg yuvj422p", "-c:v mjpeg -pix_fmt yuvj422p", "avi"},
	{"ffv1 bgr0", "-c:v ffv1 -pix_fmt bgr0", "mov"},
	{"png rgb24", "-c:v png -pix_fmt rgb24", "mov"},
};

// Widths that leave vector loops with a remainder: at 2 a '2vuy' row is 4 bytes, less than one
// 16-byte vector, and at 1366 it is 2732 bytes, no multiple of 16.
const int32_t kWidths[] = {2, 8, 24, 72, 200, 360, 424, 1366, 1368};
constexpr int32_t kScaleGuardHeight = 8;

// Sizes are given for two pixels because '2vuy' shares its chroma between them, so a pair is the
// least it can store.
struct OutputCase {
	uint32_t colourSpace;
	int32_t bytesPerPair;  // of two pixels
};

const OutputCase kOutputs[] = {{'rgb ', 8}, {'2vuy', 4}};

constexpr size_t kScaleGuardGuardBytes = 256;
constexpr uint8_t kScaleGuardGuard = 0xA5;

std::string make_movie(const LayoutCase& layout, int32_t width)
{
	const std::string path = ffTempPath("guard-" + std::string(layout.name).substr(0, 4) + "-"
		+ std::to_string(width) + "." + layout.extension);
	// EXPECT rather than ASSERT, which cannot be used in a function that returns a value; the
	// caller's load then stops the test.
	EXPECT_TRUE(ffRun("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::to_string(width)
		+ "x" + std::to_string(kScaleGuardHeight) + ":rate=5 -frames:v 2 " + layout.encoder + " '" + path
		+ "'"));
	return path;
}

// The first picture in colourSpace at rows of bytesPerRow, followed by
// guard bytes.
std::vector<uint8_t> read_first(moStream* stream, uint32_t colourSpace, int32_t width,
	int32_t bytesPerRow)
{
	// Starts from the stream's own format, so only the layout and the size differ from it.
	moMediaRecord format(*stream->CreationFormat());
	format.SetInt32(kMoColourSpace, int32_t(colourSpace));
	format.SetInt32(kMoWidth, width);
	format.SetInt32(kMoHeight, kScaleGuardHeight);
	format.SetInt32(kMoBytesPerRow, bytesPerRow);
	EXPECT_EQ(stream->SetFormat(format), 0);
	// One stream serves all four reads of a movie, so each has to go back to the start to get the
	// same picture.
	EXPECT_EQ(stream->SeekToTime(0), 0);
	const size_t pictureBytes = size_t(bytesPerRow) * kScaleGuardHeight;
	// The guard value fills the picture's part too, so bytes the conversion leaves unwritten do
	// not look like picture data.
	std::vector<uint8_t> buffer(pictureBytes + kScaleGuardGuardBytes, kScaleGuardGuard);
	uint32_t received = 0;
	// The stream is told the size of the picture alone; the guard bytes behind it are not
	// announced.
	EXPECT_EQ(stream->ReadSample(buffer.data(), uint32_t(pictureBytes), &received, 0), 0);
	EXPECT_EQ(received, pictureBytes);
	return buffer;
}

TEST(ffScaleGuard, PicturesReadIntoExactRowsWriteNothingPastThem)
{
	ffLoadPlugins();
	for (const LayoutCase& layout : kLayouts) {
		for (int32_t width : kWidths) {
			const std::string path = make_movie(layout, width);
			xRef<moMovie> movie;
			ASSERT_EQ(ffLoad(path, movie.Out()), 0) << path;
			xRef<moStream> stream;
			ASSERT_EQ(movie->CreateReadStream(0, stream.Out()), 0) << path;
			for (const OutputCase& output : kOutputs) {
				SCOPED_TRACE(std::string(layout.name) + " width " + std::to_string(width) + " into '"
					+ std::string(reinterpret_cast<const char*>(&output.colourSpace), 4) + "'");
				// Rounded up to whole pairs: width 1366 in 'rgb ' gives 683 * 8 = 5464 bytes.
				const int32_t exactRow = (width + 1) / 2 * output.bytesPerPair;
				// The next multiple of 64 plus 64 more, so at least 64 bytes are spare even if the
				// exact row is already a multiple: 5464 becomes 5504 + 64 = 5568.
				const int32_t roomyRow = (exactRow + 63) / 64 * 64 + 64;
				const std::vector<uint8_t> exact =
					read_first(stream.Get(), output.colourSpace, width, exactRow);
				const std::vector<uint8_t> roomy =
					read_first(stream.Get(), output.colourSpace, width, roomyRow);
				ASSERT_FALSE(exact.empty());
				ASSERT_FALSE(roomy.empty());
				const size_t pictureBytes = size_t(exactRow) * kScaleGuardHeight;
				for (size_t i = pictureBytes; i < exact.size(); ++i)
					ASSERT_EQ(exact[i], kScaleGuardGuard) << "guard byte " << i - pictureBytes << " changed";
				// The guard lies behind the last row only. A block that spills from one row into
				// the next, or a row cut short, shows up here as a difference from the roomy
				// picture.
				for (int32_t y = 0; y < kScaleGuardHeight; ++y)
					ASSERT_EQ(std::memcmp(exact.data() + size_t(y) * exactRow,
								  roomy.data() + size_t(y) * roomyRow, size_t(exactRow)),
						0)
						<< "row " << y;
			}
		}
	}
}

// No output is opened: the test asks only that the sample is accepted and that nothing touches the
// page behind it.
TEST(ffScaleGuard, PicturesWrittenFromExactRowsAreReadNoFurther)
{
	ffLoadPlugins();
	for (const OutputCase& input : kOutputs) {
		for (int32_t width : kWidths) {
			SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&input.colourSpace), 4) + " width "
				+ std::to_string(width));
			xRef<moMovie> movie;
			ASSERT_EQ(moFiles::CreateMovieWithName(movie.Out(), "QuickTime"), 0);
			zRecord tracks;
			auto* track = new moMediaRecord(kMoTypeVideo);
			track->SetBool(kMoEnabled, true);
			track->SetCString(kMoCodecName, "MPEG-4 Video");
			track->SetInt32(kMoWidth, width);
			track->SetInt32(kMoHeight, kScaleGuardHeight);
			track->SetFloat(kMoFPS, 25.0f);
			track->SetInt64(kMoTimescale, 600);
			tracks.AddChild(track);
			ASSERT_EQ(movie->CreateStreams(tracks), 0);
			xRef<moStream> video;
			ASSERT_EQ(movie->GetWriteStreamForType(kMoTypeVideo, video.Out()), 0);
			const int32_t exactRow = (width + 1) / 2 * input.bytesPerPair;
			moMediaRecord format(*video->CreationFormat());
			// The row length must be set, since it tells the stream that no padding follows the
			// pixels.
			format.SetInt32(kMoColourSpace, int32_t(input.colourSpace));
			format.SetInt32(kMoBytesPerRow, exactRow);
			ASSERT_EQ(video->SetFormat(format), 0);
			zFencedBytes picture(size_t(exactRow) * kScaleGuardHeight);
			// Without the memory the fill below would write through a null pointer.
			ASSERT_NE(picture.data(), nullptr);
			std::memset(picture.data(), 0x80, size_t(exactRow) * kScaleGuardHeight);
			zRecord extra;
			// A duration of 24 at 600 units a second is 1/25 s, one picture at the track's 25
			// frames a second.
			EXPECT_EQ(video->WriteSample(picture.data(), uint32_t(exactRow * kScaleGuardHeight), 0, 1, 24, extra), 0);
		}
	}
}

}  // namespace
