#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "ffMarkWriter.h"
#include "ffTestSupport.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "zRecord.h"

namespace {

constexpr int kRecordedTicks = 150;  // five seconds
constexpr double kAudioFrame = 1024.0 / ffMarkWriter::kRate;

struct WriteTimingTimingCase {
	const char* name;
	const char* videoCodec;
	const char* audioCodec;
	int64_t firstMicros;  // of the first tick written
	int ticksBefore;      // written before the file is added
};

const WriteTimingTimingCase kTimingCases[] = {
	{"from the first tick", "H.264", "MPEG-4 Audio", 0, 0},
	{"pictures from 10 s", "H.264", "MPEG-4 Audio", 10000000, 0},
	{"added one second in", "H.264", "MPEG-4 Audio", 0, 30},
	{"added one second in, from 10 s", "MPEG-4 Video", "None", 10000000, 30},
};

std::string first_video_flags(const std::string& path)
{
	std::string flags;
	ffRun("ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 -read_intervals '%+#1' '" +
		path + "'", &flags);
	return flags.substr(0, 1);
}

// Whatever the time of the first tick and whenever the file joins, the
// file starts at a key frame with both tracks at 0, every picture after it
// is there, each mark is heard within one audio frame of being seen, and
// the last picture lasts its frame.
TEST(ffWriteTiming, ARecordingStartsAtAKeyFrameAtZeroInSync)
{
	for (const WriteTimingTimingCase& c : kTimingCases) {
		SCOPED_TRACE(c.name);
		ffMarkWriter writer(c.videoCodec, c.audioCodec, c.firstMicros);
		ASSERT_TRUE(writer.Ready());
		for (int i = 0; i < c.ticksBefore; i++)
			ASSERT_EQ(writer.Tick(), 0);
		const std::string path = ffTempPath(std::string("timing_") + std::to_string(&c - kTimingCases) + ".mov");
		zRecord file = ffFileOutputRecord(path);
		zRecord result;
		ASSERT_EQ(writer.Movie()->UpdateOutput(moOutputAccessor(file), nullptr, result, kMoOutputAdd), 0);
		for (int i = 0; i < kRecordedTicks; i++)
			ASSERT_EQ(writer.Tick(), 0);
		ASSERT_EQ(writer.Movie()->FinishWriting(), 0);

		EXPECT_EQ(first_video_flags(path), "K");
		const auto probe = ffProbe(path);
		EXPECT_EQ(probe.at("streams.0.nb_frames"), std::to_string(kRecordedTicks));
		EXPECT_NEAR(std::atof(probe.at("streams.0.start_time").c_str()), 0.0, 1e-6);
		EXPECT_NEAR(std::atof(probe.at("streams.1.start_time").c_str()), 0.0, 1e-6);
		EXPECT_NEAR(std::atof(probe.at("streams.0.duration").c_str()), kRecordedTicks / double(ffMarkWriter::kFps), 1e-3);
		EXPECT_NEAR(std::atof(probe.at("streams.1.duration").c_str()), kRecordedTicks / double(ffMarkWriter::kFps),
			kAudioFrame);
		std::string errors;
		EXPECT_TRUE(ffRun("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1", &errors));
		EXPECT_EQ(errors, "");

		ffMarkTimes marks;
		ASSERT_TRUE(ffFindMarks(path, &marks));
		EXPECT_EQ(marks.pictures.size(), size_t(kRecordedTicks / ffMarkWriter::kFps));
		ASSERT_EQ(marks.sounds.size(), marks.pictures.size());
		for (size_t i = 0; i < marks.pictures.size(); i++) {
			EXPECT_NEAR(marks.pictures[i], 0.5 + double(i), 1e-3) << "mark " << i;
			EXPECT_NEAR(marks.sounds[i], marks.pictures[i], kAudioFrame) << "mark " << i;
		}
	}
}

}  // namespace
