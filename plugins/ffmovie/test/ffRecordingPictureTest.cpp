#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ffTestSupport.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "xRef.h"
#include "zRecord.h"

// What a recording's pictures hold, judged by ffmpeg against the '2vuy'
// frames the plug-in was given: every plane of the whole picture, and the
// last two rows on their own, where a row left unwritten shows as green.

namespace {

constexpr int kFrames = 10;
constexpr int64_t kRecordingPictureTimescale = 600;
// H.264 at the recording benchmark's settings (no bit rate, normal
// quality) keeps these bars above 50 dB in every plane; a chroma row left
// unwritten costs the whole picture 20 dB and its last rows 40.
constexpr double kMinWholePSNR = 50.0;
constexpr double kMinLastRowsPSNR = 40.0;

struct PlanePSNR {
	double y = 0;
	double u = 0;
	double v = 0;
};

// The recording benchmark's moving bars, with a 1-pixel line pattern in
// the luma and chroma that changes every 135 rows and 240 columns.
std::vector<uint8_t> bars(int32_t width, int32_t height, int frame)
{
	std::vector<uint8_t> pixels(size_t(width) * 2 * size_t(height));
	for (int32_t y = 0; y < height; y++) {
		uint8_t* row = pixels.data() + size_t(y) * size_t(width) * 2;
		for (int32_t x = 0; x < width * 2; x += 4) {
			const uint8_t luma = uint8_t((((x / 2) + frame * 24) / 240) * 28 % 200 + 16 + (y & 7));
			row[x] = uint8_t(128 + (y / 135) * 8 % 96);
			row[x + 1] = luma;
			row[x + 2] = uint8_t(128 - (x / 480) * 4 % 96);
			row[x + 3] = luma;
		}
	}
	return pixels;
}

// Records the frames through the plug-in's write stream as '2vuy'.
void record_pictures(int32_t width, int32_t height, const std::string& path, const std::string& framesPath)
{
	xRef<moMovie> movie;
	xRef<moStream> video;
	ffStartH264Recording(width, height, kRecordingPictureTimescale, path, &movie, &video);
	if (::testing::Test::HasFatalFailure())
		return;
	std::vector<uint8_t> all;
	zRecord extra;
	for (int i = 0; i < kFrames; i++) {
		std::vector<uint8_t> frame = bars(width, height, i);
		ASSERT_EQ(video->WriteSample(frame.data(), uint32_t(frame.size()), i * kRecordingPictureTimescale / 30, 1,
					  kRecordingPictureTimescale / 30, extra),
			0);
		all.insert(all.end(), frame.begin(), frame.end());
	}
	ASSERT_EQ(movie->FinishWriting(), 0);
	ffWriteFile(framesPath, all);
}

// ffmpeg's psnr filter over the recording and the raw frames, both in
// 4:2:0 after the filter `crop` (empty for the whole picture).
bool measure(const std::string& path, const std::string& framesPath, int32_t width, int32_t height,
	const std::string& crop, PlanePSNR* out)
{
	const std::string prepare = "format=yuv420p" + (crop.empty() ? "" : "," + crop);
	std::string text;
	const std::string command = "ffmpeg -nostdin -hide_banner -nostats -v info -i '" + path +
		"' -f rawvideo -pix_fmt uyvy422 -s " + std::to_string(width) + "x" + std::to_string(height) +
		" -r 30 -i '" + framesPath + "' -lavfi '[0:v]" + prepare + "[a];[1:v]" + prepare +
		"[b];[a][b]psnr' -f null - 2>&1";
	if (!ffRun(command, &text))
		return false;
	const size_t at = text.find("PSNR y:");
	if (at == std::string::npos)
		return false;
	const auto field = [&](const char* key) {
		size_t from = text.find(key, at);
		if (from == std::string::npos)
			return -1.0;
		from += std::strlen(key);
		return text.compare(from, 3, "inf") == 0 ? 1000.0 : std::atof(text.c_str() + from);
	};
	out->y = field("y:");
	out->u = field(" u:");
	out->v = field(" v:");
	return out->y > 0 && out->u > 0 && out->v > 0;
}

}  // namespace

// Every size of the shipped presets and two that are no multiple of 16
// in either direction.
TEST(ffRecordingPicture, EveryPlaneAndTheLastRowsMatchTheFramesAtEverySize)
{
	ffLoadPlugins();
	const struct {
		int32_t width;
		int32_t height;
	} sizes[] = {{320, 240}, {384, 216}, {400, 300}, {480, 270}, {480, 360}, {640, 360}, {640, 480},
		{720, 540}, {768, 432}, {960, 540}, {1280, 720}, {1920, 1080}, {426, 240}, {1366, 768}};
	for (const auto& size : sizes) {
		const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
		SCOPED_TRACE(name);
		const std::string path = ffTempPath("picture_" + name + ".mov");
		const std::string framesPath = ffTempPath("picture_" + name + ".uyvy");
		record_pictures(size.width, size.height, path, framesPath);
		if (HasFatalFailure())
			return;
		PlanePSNR whole;
		ASSERT_TRUE(measure(path, framesPath, size.width, size.height, "", &whole));
		EXPECT_GT(whole.y, kMinWholePSNR);
		EXPECT_GT(whole.u, kMinWholePSNR);
		EXPECT_GT(whole.v, kMinWholePSNR);
		PlanePSNR last;
		ASSERT_TRUE(measure(path, framesPath, size.width, size.height, "crop=iw:2:0:ih-2", &last));
		EXPECT_GT(last.y, kMinLastRowsPSNR);
		EXPECT_GT(last.u, kMinLastRowsPSNR);
		EXPECT_GT(last.v, kMinLastRowsPSNR);
		std::remove(path.c_str());
		std::remove(framesPath.c_str());
	}
}
