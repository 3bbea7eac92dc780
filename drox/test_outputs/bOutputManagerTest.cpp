/*
 * Drives bOutputManager with fake formats and checks its counts, its answers and the order in
 * which it calls a format. The calls build on each other: CreateEmptySession gives the session's
 * id, CreateJob adds a job under a preset's uuid, and starts and stops then name the same id and
 * uuid. The formats' notes are shared by the whole process, so SetUp clears them. The last test
 * checks next_free_file_name against names taken in a temporary folder.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bFormatTestSupport.h"
#include "bKeys.h"
#include "bOutputManager.h"
#include "moClock.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moOutputAccessor.h"
#include "zRecord.h"

namespace fs = std::filesystem;

namespace {

// Tickers without targets that count what the manager asks of them.
class CountingTickers : public bOutputTickers {
public:
	// No targets are needed, as these tests do not start the session and no frame is drawn.
	roMediaBuffer* VideoTarget() override { return nullptr; }
	roMediaBuffer* AudioTarget() override { return nullptr; }
	void SetStartTime(uint32_t, roMediaConsumer* consumer, int64_t) override
	{
		// A null consumer is a detach; calls that attach one are not counted.
		if (consumer == nullptr)
			fDetaches++;
	}
	void GetClockTimes(mo_time_rec*, mo_time_rec*) override { fClockReadings++; }

	int32_t fDetaches = 0;
	int32_t fClockReadings = 0;
};

// Builds an encoder with one enabled video and one enabled audio track; the format's name selects
// the fake format that a job will use.
zRecord writer_encoder(const char* format)
{
	zRecord encoder("encoder");
	encoder.SetCString("format", format);
	for (uint32_t type : { kMoTypeVideo, kMoTypeAudio }) {
		auto* track = new moMediaRecord(type);
		track->SetBool(kMoEnabled, true);
		encoder.AddChild(track);
	}
	return encoder;
}

zRecord output_record_of(int32_t type, uint32_t id, const char* url)
{
	zRecord record("output");
	moOutputAccessor output(record);
	output.SetOutputType(type);
	output.SetOutputEnabled(true);
	output.SetURL(url);
	// The fake format notes this id, as in "QuillFormat:start 11", so outputs of one job need
	// different ones.
	record.SetUInt32(kKeyUniqueID, id);
	return record;
}

class bOutputManagerTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		bLoadTestFormats();
		bClearFormatNotes();
		// If this fails, the ASSERT in SetUp keeps the test's body from running with an id that
		// was not filled in.
		ASSERT_EQ(fManager.CreateEmptySession(&fTickers, &fID, 0), 0);
	}

	int32_t Start(const zRecord& output)
	{
		zRecord result;
		return fManager.StartStopOutput(fID, "uuid-1", moOutputAccessor(output), nullptr, kMoOutputAdd, result,
			nullptr);
	}
	// The manager reports through removed whether this stop also took the job away.
	int32_t Stop(const zRecord& output, bool* removed)
	{
		zRecord result;
		return fManager.StartStopOutput(fID, "uuid-1", moOutputAccessor(output), nullptr, kMoOutputRemove, result,
			removed);
	}

	// Declared before the manager and so destroyed after it, since the manager was given a pointer
	// to it.
	CountingTickers fTickers;
	bOutputManager fManager;
	int32_t fID = 0;
};

// One preset, two outputs: one job carries both; the first start attaches
// with start times, the broadcast's stop keeps the job, the recording's
// removes it and detaches.
TEST_F(bOutputManagerTest, ARecordingAndABroadcastOfOnePresetShareOneJob)
{
	ASSERT_EQ(fManager.CreateJob(fID, writer_encoder("Quill"), "uuid-1"), 0);
	const zRecord file = output_record_of(kMoOutputDiskFile, 11, "/tmp/shared.quill");
	const zRecord network = output_record_of(kMoOutputNetworkStream, 12, "rtmp://127.0.0.1/live/k");
	EXPECT_FALSE(fManager.HasJobForPreset(fID, kMoOutputDiskFile, "uuid-2"));

	ASSERT_EQ(Start(file), 0);
	EXPECT_EQ(fManager.RunningCount(fID), 1);
	EXPECT_EQ(fTickers.fClockReadings, 1);
	// The question is whether the preset's job can still take an output of this type: with the
	// file running, a second file cannot join it but a broadcast can.
	EXPECT_FALSE(fManager.HasJobForPreset(fID, kMoOutputDiskFile, "uuid-1"));
	EXPECT_TRUE(fManager.HasJobForPreset(fID, kMoOutputNetworkStream, "uuid-1"));
	ASSERT_EQ(Start(network), 0);
	EXPECT_EQ(fManager.JobCount(fID), 1);
	EXPECT_EQ(fManager.RunningCount(fID), 2);
	EXPECT_TRUE(fManager.IsOutputRunning(fID, moOutputAccessor(network)));

	// Starts as true, so the false below must have been written by the stop.
	bool removed = true;
	ASSERT_EQ(Stop(network, &removed), 0);
	EXPECT_FALSE(removed);
	EXPECT_EQ(fManager.JobCount(fID), 1);
	EXPECT_EQ(fTickers.fDetaches, 0);
	ASSERT_EQ(Stop(file, &removed), 0);
	EXPECT_TRUE(removed);
	EXPECT_EQ(fManager.JobCount(fID), 0);
	EXPECT_EQ(fManager.RunningCount(fID), 0);
	EXPECT_GT(fTickers.fDetaches, 0);
	// The whole list is compared, so an extra call would fail too. The finish comes once, after
	// the last stop.
	const std::vector<std::string> expected = { "QuillFormat:create", "QuillFormat:start 11",
		"QuillFormat:start 12", "QuillFormat:stop 12", "QuillFormat:stop 11", "QuillFormat:finish" };
	EXPECT_EQ(bFormatNotes(), expected);
}

// A failed start counts nothing and leaves no job behind; a start with no
// job of the preset, and a stop of an output no job holds, answer -1.
TEST_F(bOutputManagerTest, AFailedStartLeavesNothingRunning)
{
	ASSERT_EQ(fManager.CreateJob(fID, writer_encoder("Quill"), "uuid-1"), 0);
	// The job exists, so this -1 comes from the start itself, which takes the job with it.
	EXPECT_EQ(Start(output_record_of(kMoOutputDiskFile, 21, "/tmp/fail.quill")), -1);
	EXPECT_EQ(fManager.RunningCount(fID), 0);
	EXPECT_EQ(fManager.JobCount(fID), 0);
	// No job was created after the failure, so this start finds none for uuid-1.
	EXPECT_EQ(Start(output_record_of(kMoOutputDiskFile, 22, "/tmp/other.quill")), -1);
	bool removed = true;
	EXPECT_EQ(Stop(output_record_of(kMoOutputDiskFile, 23, "/tmp/none.quill"), &removed), -1);
	EXPECT_FALSE(removed);
	EXPECT_EQ(fManager.GetStatistics(fID, nullptr), -1);
	// An id without a session has an answer of its own, -22.
	EXPECT_EQ(fManager.DestroySession(fID + 1), -22);
}

// A dangling link takes its name as a file does: the recording could not
// be created there.
TEST(bOutputManagerNames, NumberedNamesSkipThoseTaken)
{
	const fs::path folder = fs::temp_directory_path() / ("numbered-" + std::to_string(getpid()));
	fs::create_directories(folder);
	for (const char* name : { "movie.mov", "movie_0.mov", "clip_5" })
		std::ofstream(folder / name) << "taken";
	// fs::exists would call this name free, because it follows the link to a file that is not
	// there.
	fs::create_symlink(folder / "gone", folder / "take_0.mov");
	const struct {
		const char* path;
		int32_t counter;
		// A path without an extension still gets the dot, and the dot in "dir.d" is not taken for
		// one. That folder does not exist, which does not matter to the naming.
		const char* name;
		int32_t counterAfter;
	} cases[] = {
		{ "movie.mov", 0, "movie_1.mov", 2 },
		{ "movie.mov", 3, "movie_3.mov", 4 },
		{ "clip", 0, "clip_0.", 1 },
		{ "dir.d/clip", 4, "dir.d/clip_4.", 5 },
		{ "take.mov", 0, "take_1.mov", 2 },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.path);
		int32_t counter = c.counter;
		zString name;
		const std::string path = (folder / c.path).string();
		// The search starts at the counter and leaves it one past the number used: from 0,
		// movie_0.mov is taken, so movie_1.mov is given and the counter becomes 2. A free name is
		// numbered as well: "clip" becomes "clip_0.".
		ASSERT_EQ(next_free_file_name(path.c_str(), &counter, name), 0);
		EXPECT_EQ(std::string(name.String()), (folder / c.name).string());
		EXPECT_EQ(counter, c.counterAfter);
	}
	fs::remove_all(folder);
}

}  // namespace
