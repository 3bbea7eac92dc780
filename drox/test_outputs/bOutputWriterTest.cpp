/*
 * Records real movies through bOutputManager, then reads them back with ffprobe and checks that
 * neighbouring files kept their bytes. The paced tickers supply picture and sound while a session
 * runs; the outputs are started before StartSession and stopped after the tickers have run. Two
 * tests split a start into BeginStart, RunStart and FinishStart, to look at the chosen name or to
 * step in between. The files lie in a temporary folder made for each test and removed after it.
 * ffprobe has to be on the path, and the broadcasts also need nginx.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "bFormatTestSupport.h"
#include "bKeys.h"
#include "bOutputManager.h"
#include "bPacedProgram.h"
#include "ffTestPeer.h"
#include "moMediaKeys.h"
#include "moOutputAccessor.h"
#include "zRecord.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 360;
constexpr int32_t kSeconds = 10;
// A limit in milliseconds for stopping nginx, unrelated to the movie's ten seconds.
constexpr int kStopMillis = 10000;

// What ffprobe reads of a movie: "codec_name", "width" ... of each stream
// (the video's first) and the file's "duration".
std::multimap<std::string, std::string> probe(const std::string& path)
{
	// A multimap because keys repeat: a movie with picture and sound has two codec_name lines.
	std::multimap<std::string, std::string> found;
	// With nw=1 ffprobe prints bare key=value lines without section marks, so nothing tells which
	// stream a line belongs to. The path stands in single quotes for the shell and must not
	// contain one.
	const std::string command = "ffprobe -v error -show_entries "
		"stream=codec_name,width,height,r_frame_rate,sample_rate,channels:format=duration -of default=nw=1 '" +
		path + "' 2>/dev/null";
	FILE* pipe = popen(command.c_str(), "r");
	// An empty result makes the callers' checks fail in the ordinary way.
	if (pipe == nullptr)
		return found;
	char line[256];
	while (std::fgets(line, sizeof(line), pipe) != nullptr) {
		std::string text(line);
		// fgets keeps the line's end, and "h264" with a newline would not equal "h264".
		while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
			text.pop_back();
		// Splits at the first equals sign: "r_frame_rate=30/1" gives the value "30/1". Lines
		// without one are dropped.
		const size_t equals = text.find('=');
		if (equals != std::string::npos)
			found.emplace(text.substr(0, equals), text.substr(equals + 1));
	}
	pclose(pipe);
	return found;
}

bool has(const std::multimap<std::string, std::string>& found, const std::string& key, const std::string& value)
{
	// Looks at all values of the key, so "aac" is found although "h264" is there too.
	const auto range = found.equal_range(key);
	for (auto entry = range.first; entry != range.second; ++entry) {
		if (entry->second == value)
			return true;
	}
	return false;
}

double duration_of(const std::multimap<std::string, std::string>& found)
{
	const auto entry = found.find("duration");
	// A missing duration counts as 0.0, which lies outside the range the callers accept.
	return entry != found.end() ? std::atof(entry->second.c_str()) : 0.0;
}

void expect_ten_seconds(const std::string& path)
{
	SCOPED_TRACE(path);
	const auto found = probe(path);
	EXPECT_TRUE(has(found, "codec_name", "h264"));
	EXPECT_TRUE(has(found, "codec_name", "aac"));
	EXPECT_TRUE(has(found, "width", std::to_string(kWidth)));
	EXPECT_TRUE(has(found, "height", std::to_string(kHeight)));
	const auto rate = found.find("r_frame_rate");
	// ASSERT, because the next line reads through the iterator.
	ASSERT_NE(rate, found.end());
	EXPECT_EQ(rate->second, "30/1");
	EXPECT_TRUE(has(found, "sample_rate", std::to_string(kPacedRate)));
	// Encoded frames need not end exactly at ten seconds; 9.5 to 10.5 is accepted.
	EXPECT_NEAR(duration_of(found), kSeconds, 0.5);
}

zRecord writer_output_record_of(int32_t type, uint32_t id, const std::string& url)
{
	zRecord record("output");
	moOutputAccessor output(record);
	output.SetOutputType(type);
	output.SetOutputEnabled(true);
	// A file's path for a recording, the server's address for a broadcast. The location "key" is
	// for the latter: nginx's recording is looked for as key.flv.
	output.SetURL(url.c_str());
	output.SetLocationOnServer("key");
	output.SetMilliTimeout(5000);
	record.SetUInt32(kKeyUniqueID, id);
	return record;
}

class bOutputWriterTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		bLoadTestFormats();
		fs::create_directories(fFolder);
	}
	void TearDown() override { fs::remove_all(fFolder); }

	// Starts the outputs on one job, ticks ten seconds and stops them.
	void Record(const std::vector<zRecord>& outputs)
	{
		bOutputManager manager;
		int32_t id = 0;
		// A failed ASSERT leaves just this method, not the test that called it; the caller then
		// goes on to its own checks of the files.
		ASSERT_EQ(manager.CreateEmptySession(&fTickers, &id, 0), 0);
		const zRecord encoder = bPacedEncoder(kWidth, kHeight);
		zRecord encoders;
		// The session's list gets a copy of its own, while the job is created from the original.
		encoders.AddChild(new zRecord(encoder));
		manager.SetSessionRecord(id, encoders);
		ASSERT_EQ(manager.CreateJob(id, encoder, "uuid-q"), 0);
		// Both outputs start before the session does, so each gets the whole ten seconds, and one
		// job carries them.
		for (const zRecord& output : outputs) {
			zRecord result;
			ASSERT_EQ(manager.StartStopOutput(id, "uuid-q", moOutputAccessor(output), nullptr, kMoOutputAdd, result,
						  nullptr), 0);
		}
		EXPECT_EQ(manager.JobCount(id), 1);
		ASSERT_EQ(manager.StartSession(id, 0), 0);
		fTickers.Run(kSeconds);
		// Read while the outputs still run, because the last stop removes the job that is
		// measured.
		bOutputStatistics statistics;
		EXPECT_EQ(manager.GetStatistics(id, &statistics), 0);
		EXPECT_GT(statistics.framesPerSecond, 0.0f);
		for (const zRecord& output : outputs) {
			zRecord result;
			EXPECT_EQ(manager.StartStopOutput(id, "uuid-q", moOutputAccessor(output), nullptr, kMoOutputRemove,
						  result, nullptr), 0);
		}
		EXPECT_EQ(manager.JobCount(id), 0);
		EXPECT_EQ(manager.DestroySession(id), 0);
	}

	// The process id keeps two runs at the same time apart. Tests within one process share the
	// path, so TearDown has to empty it.
	const fs::path fFolder = fs::temp_directory_path() / ("writer-" + std::to_string(getpid()));
	bPacedTickers fTickers{ kWidth, kHeight };
};

// Through the engine's consumers into the real writer: a recording, a
// broadcast that nginx records, and both from one job, each ten seconds
// that ffprobe reads back whole.
TEST_F(bOutputWriterTest, ARecordingABroadcastAndBothFromOneJob)
{
	const struct {
		const char* name;
		bool file;
		bool broadcast;
	} cases[] = { { "recording", true, false }, { "broadcast", false, true }, { "both", true, true } };
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// Each case has its own folder, so a file left by one cannot pass for the result of
		// another.
		const fs::path folder = fFolder / c.name;
		fs::create_directories(folder);
		ffRTMPServer nginx(folder.string());
		ASSERT_GT(nginx.Port(), 0);
		std::vector<zRecord> outputs;
		const std::string file = (folder / "recording.mov").string();
		if (c.file)
			outputs.push_back(writer_output_record_of(kMoOutputDiskFile, 31, file));
		if (c.broadcast)
			outputs.push_back(writer_output_record_of(kMoOutputNetworkStream, 32, nginx.URL()));
		Record(outputs);
		// nginx is stopped before key.flv is read, so that it has finished with the file.
		EXPECT_EQ(nginx.Stop(kStopMillis), 0);
		if (c.file)
			expect_ten_seconds(file);
		if (c.broadcast)
			expect_ten_seconds((folder / "key.flv").string());
	}
}

// A picture that answers GetOutputFormat as an output view does: with the
// colour space it is read back in and no size.
class bViewLikePicture : public bPacedPicture {
public:
	using bPacedPicture::bPacedPicture;
	bool GetOutputFormat(zRecord* format, int32_t index) override
	{
		// There is one format, at index 0; any higher index is answered with false.
		if (format == nullptr || index > 0)
			return false;
		format->SetUInt32(kMoType, kMoTypeVideo);
		format->SetUInt32(kMoColourSpace, '2vuy');
		return true;
	}
};

// The session measures a frame of its picture by the picture's own
// format, so a view's program is recorded with its pictures.
TEST_F(bOutputWriterTest, AViewsProgramIsRecordedWithItsPictures)
{
	constexpr int32_t kShortSeconds = 2;
	// The fixture's tickers are built from the size alone, so this test makes its own around the
	// view-like picture.
	bPacedTickers tickers(new bViewLikePicture(kWidth, kHeight));
	bOutputManager manager;
	int32_t id = 0;
	ASSERT_EQ(manager.CreateEmptySession(&tickers, &id, 0), 0);
	ASSERT_EQ(manager.CreateJob(id, bPacedEncoder(kWidth, kHeight), "uuid-v"), 0);
	const std::string file = (fFolder / "view.mov").string();
	const zRecord output = writer_output_record_of(kMoOutputDiskFile, 51, file);
	zRecord result;
	ASSERT_EQ(manager.StartStopOutput(id, "uuid-v", moOutputAccessor(output), nullptr, kMoOutputAdd, result, nullptr),
		0);
	ASSERT_EQ(manager.StartSession(id, 0), 0);
	tickers.Run(kShortSeconds);
	EXPECT_EQ(manager.StartStopOutput(id, "uuid-v", moOutputAccessor(output), nullptr, kMoOutputRemove, result,
				  nullptr), 0);
	EXPECT_EQ(manager.DestroySession(id), 0);
	const auto found = probe(file);
	// These two fail if the movie holds sound alone.
	EXPECT_TRUE(has(found, "codec_name", "h264"));
	EXPECT_TRUE(has(found, "width", std::to_string(kWidth)));
	EXPECT_NEAR(duration_of(found), kShortSeconds, 0.5);
}

// Numbered recordings: with movie.mov and movie_0.mov there the start
// looks at movie_1.mov; another writer takes that name before the file is
// made, and the recording goes to movie_2.mov, leaving the other's bytes.
TEST_F(bOutputWriterTest, ANumberedNameTakenMeanwhileGoesToTheNextOne)
{
	for (const char* name : { "movie.mov", "movie_0.mov" })
		std::ofstream(fFolder / name) << "taken";
	bOutputManager manager;
	int32_t id = 0;
	ASSERT_EQ(manager.CreateEmptySession(&fTickers, &id, 0), 0);
	ASSERT_EQ(manager.CreateJob(id, bPacedEncoder(kWidth, kHeight), "uuid-q"), 0);
	zRecord output = writer_output_record_of(kMoOutputDiskFile, 41, (fFolder / "movie.mov").string());
	// The path now serves as the base for numbered names: movie_0.mov is taken, so the start
	// settles on movie_1.mov.
	moOutputAccessor(output).SetAutoIncrementFileName(true);

	bOutputStart start;
	// Choosing the name does not create the file, which leaves room for the other writer below.
	ASSERT_EQ(manager.BeginStart(id, "uuid-q", moOutputAccessor(output), &start), 0);
	EXPECT_EQ(std::string(moOutputAccessor(start.output).URL()), (fFolder / "movie_1.mov").string());
	std::ofstream(fFolder / "movie_1.mov") << "other";
	zRecord result;
	// RunStart comes first, being the argument, and its answer goes to FinishStart. Both work on
	// the same start, whose output has its address changed to the name finally used.
	EXPECT_EQ(manager.FinishStart(start, bOutputManager::RunStart(start, nullptr, result)), 0);
	EXPECT_EQ(std::string(moOutputAccessor(start.output).URL()), (fFolder / "movie_2.mov").string());
	EXPECT_EQ(manager.RunningCount(id), 1);
	// The stop is given the output as first asked for, still called movie.mov, and must find the
	// recording that went to movie_2.mov.
	EXPECT_EQ(manager.StartStopOutput(id, "uuid-q", moOutputAccessor(output), nullptr, kMoOutputRemove, result,
				  nullptr), 0);
	std::ifstream other(fFolder / "movie_1.mov");
	EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), "other");
	EXPECT_TRUE(fs::exists(fFolder / "movie_2.mov"));
	for (const char* name : { "movie.mov", "movie_0.mov" }) {
		std::ifstream kept(fFolder / name);
		EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "taken") << name;
	}
}

// A recording never truncates what it finds at its path unless the
// operator chose to replace that file, and never follows a link: a name
// it may not use gives the next free numbered name, and the file, the
// link and the link's target keep their bytes.
TEST_F(bOutputWriterTest, ATakenNameGivesTheNextFreeNumberedNameUnlessTheOperatorChoseToReplaceIt)
{
	// The operator's choice covers a plain file but not a link: the second case records to
	// movie.mov itself, the fourth still goes to movie_0.mov.
	const struct {
		const char* name;
		bool link;
		bool replace;
		const char* recordedTo;
	} cases[] = {
		{ "plain", false, false, "movie_0.mov" },
		{ "plain, the operator's choice", false, true, "movie.mov" },
		{ "link", true, false, "movie_0.mov" },
		{ "link, the operator's choice", true, true, "movie_0.mov" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// Each case needs an empty folder: a movie_0.mov left by the one before would push the
		// next recording to movie_1.mov.
		fs::remove_all(fFolder);
		fs::create_directories(fFolder);
		// The link cases point movie.mov at this file; in the others it is just a neighbour. It
		// must keep its bytes in all four.
		const fs::path target = fFolder / "victim.txt";
		std::ofstream(target) << "victim";
		if (c.link)
			fs::create_symlink(target, fFolder / "movie.mov");
		else
			std::ofstream(fFolder / "movie.mov") << "taken";
		bOutputManager manager;
		int32_t id = 0;
		ASSERT_EQ(manager.CreateEmptySession(&fTickers, &id, 0), 0);
		ASSERT_EQ(manager.CreateJob(id, bPacedEncoder(kWidth, kHeight), "uuid-q"), 0);
		zRecord output = writer_output_record_of(kMoOutputDiskFile, 51, (fFolder / "movie.mov").string());
		moOutputAccessor(output).SetReplacesFile(c.replace);
		bOutputStart start;
		ASSERT_EQ(manager.BeginStart(id, "uuid-q", moOutputAccessor(output), &start), 0);
		zRecord result;
		EXPECT_EQ(manager.FinishStart(start, bOutputManager::RunStart(start, nullptr, result)), 0);
		EXPECT_EQ(std::string(moOutputAccessor(start.output).URL()), (fFolder / c.recordedTo).string());
		EXPECT_EQ(manager.StartStopOutput(id, "uuid-q", moOutputAccessor(output), nullptr, kMoOutputRemove, result,
					  nullptr), 0);
		std::ifstream victim(target);
		EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "victim");
		// The link must still be a link afterwards, not a file put in its place.
		EXPECT_EQ(fs::is_symlink(fFolder / "movie.mov"), c.link);
		// When replacing, movie.mov is the recording itself, and through a link this would read
		// victim.txt, which is compared above.
		if (!c.replace && !c.link) {
			std::ifstream kept(fFolder / "movie.mov");
			EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "taken");
		}
		// "taken" is 5 bytes long, so a larger file shows that a movie was written, also where it
		// replaced that one.
		EXPECT_GT(fs::file_size(fFolder / c.recordedTo), 5u);
		EXPECT_EQ(manager.DestroySession(id), 0);
	}
}

}  // namespace
