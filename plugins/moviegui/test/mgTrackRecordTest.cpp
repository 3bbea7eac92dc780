/*
 * Loads three media files through the movie plug-in and compares what it reports with ffprobe's
 * reading of the same files. One movie is encoded by ffmpeg during the test, the other files are
 * fixtures. The probe is a flat map of texts with keys such as "streams.0.width", so track i is
 * held against stream i, and small helpers turn fractions into numbers. The movie's own
 * description is checked last, for its url and track counts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "ffTestSupport.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "zRecord.h"

namespace {

// The denominator of ffprobe's "1/12800".
int64_t denominator(const std::string& fraction)
{
	// Text without a slash, such as the empty string the map gives for an absent key, yields 0.
	const size_t slash = fraction.find('/');
	return slash == std::string::npos ? 0 : std::atoll(fraction.c_str() + slash + 1);
}

// "25/1" gives 25, since atof stops at the slash; "0/0" gives 0 instead of a division by zero.
double rate(const std::string& fraction)
{
	const size_t slash = fraction.find('/');
	const double below = slash == std::string::npos ? 0 : std::atof(fraction.c_str() + slash + 1);
	return below > 0 ? std::atof(fraction.c_str()) / below : 0;
}

// A still is counted under video as well, so video + audio alone is the track count: still.png has
// 1 + 0 = 1 track.
struct FileCase {
	const char* name;
	int32_t video;
	int32_t audio;
	int32_t stills;
};

// Each track's record and the movie's description, read through the movie
// plug-in, against what ffprobe reads of the same file.
TEST(mgTrackRecord, RecordsAndDescriptionsMatchFFprobe)
{
	const std::string both = ffTempPath("mpeg4aac.mov");
	ASSERT_TRUE(ffRun("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=s=176x144:r=25:d=2 "
		"-f lavfi -i sine=f=440:r=48000:d=2 -c:v mpeg4 -c:a aac -ac 1 -shortest '" + both + "'"));
	const FileCase kFiles[] = {
		{"mpeg4aac.mov", 1, 1, 0},
		{"still.png", 1, 0, 1},
		{"aac.mov", 0, 1, 0},
	};
	for (const FileCase& file : kFiles) {
		SCOPED_TRACE(file.name);
		const std::string path = file.name == std::string("mpeg4aac.mov") ? both : ffFixture(file.name);
		std::map<std::string, std::string> probe = ffProbe(path);
		moMovie* movie = nullptr;
		ASSERT_EQ(ffLoad(path, &movie), 0);
		ASSERT_EQ(movie->TrackCount(), file.video + file.audio);
		for (int32_t i = 0; i < movie->TrackCount(); i++) {
			const std::string stream = "streams." + std::to_string(i) + ".";
			moMediaRecord record;
			movie->GetTrackFormat(i, &record);
			EXPECT_EQ(record.AsInt64(kMoTimescale, 0), denominator(probe[stream + "time_base"]));
			if (probe[stream + "codec_type"] == "video") {
				EXPECT_EQ(record.AsUInt32(kMoType, 0), kMoTypeVideo);
				EXPECT_EQ(record.AsInt32(kMoWidth, 0), std::atoi(probe[stream + "width"].c_str()));
				EXPECT_EQ(record.AsInt32(kMoHeight, 0), std::atoi(probe[stream + "height"].c_str()));
				EXPECT_NEAR(record.AsFloat(kMoFPS, 0), rate(probe[stream + "avg_frame_rate"]), 0.01);
				// With true as the default, a still has to state false outright, while a movie
				// also passes with the key absent.
				EXPECT_EQ(record.AsBool(kMoSequence, true), file.stills == 0);
			} else {
				EXPECT_EQ(record.AsUInt32(kMoType, 0), kMoTypeAudio);
				EXPECT_EQ(record.AsInt32(kMoSampleRate, 0), std::atoi(probe[stream + "sample_rate"].c_str()));
				EXPECT_EQ(record.AsInt32(kMoChannels, 0), std::atoi(probe[stream + "channels"].c_str()));
			}
			if (probe.count(stream + "duration_ts") != 0 && file.stills == 0) {
				EXPECT_EQ(record.AsInt64(kMoDuration, 0), std::atoll(probe[stream + "duration_ts"].c_str()));
			}
		}
		zRecord description;
		EXPECT_EQ(movie->Describe(description), 0);
		EXPECT_STREQ(description.AsCString("url", ""), path.c_str());
		const struct {
			zVarID key;
			int32_t count;
		} kCounts[] = {{kMoVideoTracks, file.video}, {kMoAudioTracks, file.audio}, {kMoStillImageTracks, file.stills}};
		for (const auto& count : kCounts) {
			// A count of zero must be absent from the description, not stored as 0.
			EXPECT_EQ(description.ExistsID(count.key), count.count > 0);
			EXPECT_EQ(description.AsInt32(count.key, 0), count.count);
		}
		movie->Release();
	}
}

}  // namespace
