#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ffMarkWriter.h"
#include "ffRecordingJournal.h"
#include "ffTestPeer.h"
#include "ffTestSupport.h"
#include "moOutputAccessor.h"
#include "zRecord.h"

namespace {

// The recording's path, given to the recording process.
constexpr const char* kCrashPathVariable = "FF_KILLED_RECORDING";
constexpr const char* kEncodedLine = "encoded ";
constexpr const char* kStateLine = "state ";
constexpr const char* kFinishedLine = "finished ";
// What the recorder's file may grow to when the disk is made to fill up.
constexpr rlim_t kFileLimitBytes = 256 * 1024;
// The recorder is killed once its encoder has done this much.
constexpr int64_t kKillAfterFrames = 5 * ffMarkWriter::kFps;
// A fragment is at most a second; its pictures are what a kill may lose,
// with the encoder's own delay of a few frames.
constexpr int64_t kLostFrames = ffMarkWriter::kFps + ffMarkWriter::kFps / 2;
// How long the recorder that is watched syncing records.
constexpr auto kSyncedRecording = std::chrono::seconds(7);
// Bounds the recorder when nothing kills it: ten minutes of ticks.
constexpr int kMaxRecorderTicks = 600 * ffMarkWriter::kFps;

// What the recorder last said of itself: the pictures its encoder had
// done, and its state folder (which a killed process leaves behind).
struct RecorderReport {
	int64_t encoded = 0;
	std::optional<int32_t> finished;  // what the finish answered
	std::string stateFolder;
	std::string text;
};

RecorderReport read_report(const std::string& path)
{
	RecorderReport report;
	const std::vector<uint8_t> bytes = ffReadFile(path);
	report.text.assign(bytes.begin(), bytes.end());
	std::istringstream lines(report.text);
	std::string line;
	while (std::getline(lines, line)) {
		if (line.rfind(kEncodedLine, 0) == 0)
			report.encoded = std::atoll(line.c_str() + std::strlen(kEncodedLine));
		else if (line.rfind(kFinishedLine, 0) == 0)
			report.finished = std::atoi(line.c_str() + std::strlen(kFinishedLine));
		else if (line.rfind(kStateLine, 0) == 0)
			report.stateFolder = line.substr(std::strlen(kStateLine));
	}
	return report;
}

// In the recorder's process: starts recording the marks to the path the
// parent gave, and says where its state folder is.
void start_recording(ffMarkWriter& writer)
{
	const char* path = std::getenv(kCrashPathVariable);
	ASSERT_NE(path, nullptr) << "run by the tests of its suite";
	std::printf("%s%s\n", kStateLine, std::getenv("XDG_STATE_HOME"));
	ASSERT_TRUE(writer.Ready());
	const zRecord output = ffFileOutputRecord(path);
	zRecord result;
	ASSERT_EQ(writer.Movie()->UpdateOutput(moOutputAccessor(output), nullptr, result, kMoOutputAdd), 0);
}

// Runs a recorder test of the suite in a process of its own, writing the
// movie to path and its report to reportPath; prefix runs it (strace).
std::unique_ptr<ffPeerProcess> start_recorder(const char* test, const std::string& path, const std::string& reportPath,
	const std::string& prefix = "")
{
	char self[4096] = {};
	if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
		return nullptr;
	return std::make_unique<ffPeerProcess>(prefix + "env " + kCrashPathVariable + "='" + path + "' '" + self +
		"' --gtest_also_run_disabled_tests --gtest_filter=ffRecordingCrash." + test + " > '" + reportPath +
		"' 2>&1");
}

// The recorder's state folder, which it leaves when killed.
void remove_state_folder(const RecorderReport& report)
{
	if (report.stateFolder.rfind("/tmp/", 0) == 0)
		std::filesystem::remove_all(report.stateFolder);
}

// Run by KilledRecordingPlaysToItsLastSecond: records the marks until it
// is killed, saying after each tick how many pictures the encoder has
// done.
TEST(ffRecordingCrash, DISABLED_RecordsUntilKilled)
{
	ffMarkWriter writer("H.264", "MPEG-4 Audio");
	start_recording(writer);
	if (HasFatalFailure())
		return;
	for (int i = 0; i < kMaxRecorderTicks; i++) {
		ASSERT_EQ(writer.Tick(), 0);
		mo_perf_stats stats;
		ASSERT_EQ(writer.Video()->GetLastStatistics(stats), 0);
		std::printf("%s%lld\n", kEncodedLine, static_cast<long long>(stats.samples_written));
		std::fflush(stdout);
	}
}

// Run by AFileThatCannotGrowKeepsWhatItHolds: records the marks until a
// write fails, the file limited to kFileLimitBytes, then finishes, and
// says what the finish answered.
TEST(ffRecordingCrash, DISABLED_RecordsUntilTheFileCannotGrow)
{
	const rlimit limit{kFileLimitBytes, kFileLimitBytes};
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
	signal(SIGXFSZ, SIG_IGN);  // the write fails instead
	ffMarkWriter writer("H.264", "MPEG-4 Audio");
	start_recording(writer);
	if (HasFatalFailure())
		return;
	int32_t failure = 0;
	for (int i = 0; i < kMaxRecorderTicks && failure == 0; i++)
		failure = writer.Tick();
	EXPECT_LT(failure, 0);
	std::printf("%s%d\n", kFinishedLine, writer.Movie()->FinishWriting());
}

// A movie's duration in seconds as gst-discoverer tells it; -1 when it
// does not.
double discovered_seconds(const std::string& path)
{
	std::string text;
	if (!ffRun("gst-discoverer-1.0 '" + path + "'", &text))
		return -1;
	const size_t at = text.find("Duration: ");
	int hours = 0;
	int minutes = 0;
	double seconds = 0;
	if (at == std::string::npos || std::sscanf(text.c_str() + at, "Duration: %d:%d:%lf", &hours, &minutes, &seconds) != 3)
		return -1;
	return hours * 3600.0 + minutes * 60.0 + seconds;
}

// The studio's next start, with the state folder the killed recorder
// left: the recording it lists is finished into a plain movie of every
// picture it held, whose length every reader tells, and says so in the
// trace log; the list is empty then.
void finish_at_next_start(const RecorderReport& report, const std::string& path)
{
	ffFrameRun killed;
	ASSERT_TRUE(ffReadFrameRun(path, &killed));
	const std::string folder = report.stateFolder + "/vantrel/recordings";
	ASSERT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "the recording is not listed";
	const std::string trace = ffCaptureTrace([&] { ffFinishLeftRecordings(folder); });
	EXPECT_NE(trace.find(path + ", left unfinished, is finished"), std::string::npos) << trace;
	EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 0) << "the recording stays listed";
	EXPECT_EQ(ffBoxTypes(path), (std::vector<std::string>{"ftyp", "mdat", "moov"}));
	ffFrameRun finished;
	ASSERT_TRUE(ffReadFrameRun(path, &finished));
	EXPECT_EQ(finished.frames, killed.frames);
	const double length = double(killed.frames) / ffMarkWriter::kFps;
	auto probe = ffProbe(path);
	EXPECT_NEAR(std::atof(probe["streams.0.duration"].c_str()), length, 2.0 / ffMarkWriter::kFps);
	EXPECT_NEAR(discovered_seconds(path), length, 0.1);
}

// Run by WritesReachTheDiskEveryTwoSeconds: records the marks for some
// seconds, then finishes, and says what the finish answered.
TEST(ffRecordingCrash, DISABLED_RecordsForSomeSeconds)
{
	ffMarkWriter writer("H.264", "MPEG-4 Audio");
	start_recording(writer);
	if (HasFatalFailure())
		return;
	const auto end = std::chrono::steady_clock::now() + kSyncedRecording;
	for (int i = 0; i < kMaxRecorderTicks && std::chrono::steady_clock::now() < end; i++)
		ASSERT_EQ(writer.Tick(), 0);
	std::printf("%s%d\n", kFinishedLine, writer.Movie()->FinishWriting());
}

// A system call on a descriptor, as strace -f wrote it: "tid name(fd, ...".
struct TracedCall {
	long thread;
	std::string name;
	int descriptor;
};

// The calls on the movie at path while it was open: from the open that
// made it to its close.
std::vector<TracedCall> calls_on_movie(const std::string& tracePath, const std::string& path)
{
	std::vector<TracedCall> calls;
	const std::vector<uint8_t> bytes = ffReadFile(tracePath);
	std::istringstream lines(std::string(bytes.begin(), bytes.end()));
	std::string line;
	int movie = -1;
	while (std::getline(lines, line)) {
		const size_t opened = line.find("openat(AT_FDCWD, \"" + path + "\"");
		const size_t result = line.rfind("= ");
		if (movie < 0 && opened != std::string::npos && result != std::string::npos) {
			movie = std::atoi(line.c_str() + result + 2);
			continue;
		}
		TracedCall call{};
		char name[32] = {};
		if (movie < 0 || std::sscanf(line.c_str(), "%ld %31[a-z0-9](%d", &call.thread, name, &call.descriptor) != 3 ||
			call.descriptor != movie)
			continue;
		call.name = name;
		if (call.name == "close")
			break;
		calls.push_back(call);
	}
	return calls;
}

// While a recording runs, what it wrote reaches the disk every two
// seconds, synced by a thread of its own: none of the threads that write
// the file (the encoders') waits for the disk.
TEST(ffRecordingCrash, WritesReachTheDiskEveryTwoSeconds)
{
	const std::string path = ffTempPath("synced.mov");
	const std::string reportPath = ffTempPath("synced_report.txt");
	const std::string tracePath = ffTempPath("synced_calls.txt");
	// The leak checker cannot run under a tracer.
	const std::unique_ptr<ffPeerProcess> recorder = start_recorder("DISABLED_RecordsForSomeSeconds", path, reportPath,
		"strace -f -qq -e trace=openat,write,fdatasync,close -e signal=none -o '" + tracePath +
			"' env ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" ");
	ASSERT_TRUE(recorder != nullptr && recorder->Running());
	EXPECT_EQ(recorder->WaitExit(180000), 0) << read_report(reportPath).text;
	const RecorderReport report = read_report(reportPath);
	remove_state_folder(report);
	ASSERT_TRUE(report.finished.has_value()) << report.text;
	EXPECT_EQ(*report.finished, 0);

	const std::vector<TracedCall> calls = calls_on_movie(tracePath, path);
	std::set<long> writers;
	size_t lastWrite = 0;
	for (size_t i = 0; i < calls.size(); i++) {
		if (calls[i].name == "write") {
			writers.insert(calls[i].thread);
			lastWrite = i;
		}
	}
	ASSERT_FALSE(writers.empty()) << "strace saw no write of the movie";
	int syncs = 0;
	for (size_t i = 0; i < lastWrite; i++) {
		if (calls[i].name != "fdatasync")
			continue;
		EXPECT_EQ(writers.count(calls[i].thread), 0u) << "a thread that writes the movie waits for the disk";
		syncs++;
	}
	EXPECT_GE(syncs, int(kSyncedRecording / std::chrono::seconds(2)) - 1);
}

// A recording whose process is killed mid-show plays up to its last
// second: every picture up to there, none dropped or doubled, with the
// sound's marks in time.
TEST(ffRecordingCrash, KilledRecordingPlaysToItsLastSecond)
{
	const std::string path = ffTempPath("killed.mov");
	const std::string reportPath = ffTempPath("killed_report.txt");
	const std::unique_ptr<ffPeerProcess> recorder = start_recorder("DISABLED_RecordsUntilKilled", path, reportPath);
	ASSERT_TRUE(recorder != nullptr && recorder->Running());
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
	while (read_report(reportPath).encoded < kKillAfterFrames) {
		ASSERT_LT(std::chrono::steady_clock::now(), deadline) << read_report(reportPath).text;
		ASSERT_EQ(recorder->WaitExit(50), -1) << "the recorder ended: " << read_report(reportPath).text;
	}
	recorder->Signal(SIGKILL);
	ASSERT_EQ(recorder->WaitExit(10000), 128 + SIGKILL);
	const RecorderReport report = read_report(reportPath);
	const std::vector<uint8_t> left = ffReadFile(path);
	finish_at_next_start(report, path);
	remove_state_folder(report);
	if (HasFatalFailure())
		return;
	ffWriteFile(path, left);

	ffFrameRun run;
	ASSERT_TRUE(ffReadFrameRun(path, &run));
	EXPECT_GE(run.frames, report.encoded - kLostFrames) << "encoded " << report.encoded;
	EXPECT_EQ(run.repeated, 0) << "pictures repeated";
	EXPECT_EQ(run.gaps, 0) << "pictures dropped";
	ffMarkTimes marks;
	ASSERT_TRUE(ffFindMarks(path, &marks));
	const size_t seconds = size_t(run.frames / ffMarkWriter::kFps);
	ASSERT_GE(marks.pictures.size(), seconds);
	ASSERT_GE(marks.sounds.size(), seconds);
	// A fragmented movie's reader starts it at the sound's priming, some
	// hundredths of a second before the first picture.
	EXPECT_NEAR(marks.pictures[0], 0.5, 1.0 / ffMarkWriter::kFps);
	for (size_t i = 0; i < seconds; i++) {
		SCOPED_TRACE(i);
		EXPECT_NEAR(marks.pictures[i] - marks.pictures[0], double(i), 0.5 / ffMarkWriter::kFps);
		EXPECT_NEAR(marks.sounds[i], marks.pictures[i], 0.5 / ffMarkWriter::kFps);
	}
}

// A recording whose file can grow no more (a full disk) keeps what it
// wrote: the finish answers the failure and leaves the fragments, which
// play up to the last one written whole.
TEST(ffRecordingCrash, AFileThatCannotGrowKeepsWhatItHolds)
{
	const std::string path = ffTempPath("full.mov");
	const std::string reportPath = ffTempPath("full_report.txt");
	const std::unique_ptr<ffPeerProcess> recorder =
		start_recorder("DISABLED_RecordsUntilTheFileCannotGrow", path, reportPath);
	ASSERT_TRUE(recorder != nullptr && recorder->Running());
	EXPECT_EQ(recorder->WaitExit(180000), 0) << read_report(reportPath).text;
	const RecorderReport report = read_report(reportPath);
	remove_state_folder(report);
	ASSERT_TRUE(report.finished.has_value()) << report.text;
	EXPECT_LT(*report.finished, 0);

	EXPECT_EQ(ffReadFile(path).size(), size_t(kFileLimitBytes));
	ffFrameRun run;
	ASSERT_TRUE(ffReadFrameRun(path, &run));
	EXPECT_GT(run.frames, 5 * ffMarkWriter::kFps);
	EXPECT_EQ(run.repeated, 0) << "pictures repeated";
	EXPECT_EQ(run.gaps, 0) << "pictures dropped";
}

}  // namespace
