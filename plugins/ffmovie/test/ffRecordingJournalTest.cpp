#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ffRecordingJournal.h"
#include "ffTestSupport.h"

namespace {

int listed_count(const std::string& folder)
{
	std::error_code error;
	return int(std::distance(std::filesystem::directory_iterator(folder, error), {}));
}

// At start, the recordings listed as in progress whose writer is gone are
// finished and taken out of the list; one still being written (its entry
// held) is left alone; an entry whose movie is gone or is no movie goes,
// its file untouched.
TEST(ffRecordingJournal, LeftRecordingsAreFinishedAndLiveOnesLeftAlone)
{
	const std::string folder = ffTempPath("journal/vantrel/recordings");
	const std::vector<uint8_t> fragmented = ffReadFile(ffFixture("fragmented.mov"));
	const std::vector<uint8_t> notMovie = ffReadFile(ffFixture("notmedia.txt"));
	const std::string left = ffTempPath("journal_left.mov");
	const std::string live = ffTempPath("journal_live.mov");
	const std::string gone = ffTempPath("journal_gone.mov");
	const std::string other = ffTempPath("journal_other.mov");
	ffWriteFile(left, fragmented);
	ffWriteFile(live, fragmented);
	ffWriteFile(other, notMovie);

	std::unique_ptr<ffRecordingEntry> liveEntry;
	ASSERT_EQ(ffRecordingEntry::Create(folder, live.c_str(), &liveEntry), 0);
	for (const std::string& path : {left, gone, other}) {
		std::unique_ptr<ffRecordingEntry> entry;
		ASSERT_EQ(ffRecordingEntry::Create(folder, path.c_str(), &entry), 0);
		entry->Keep();
	}
	ASSERT_EQ(listed_count(folder), 4);

	const std::string trace = ffCaptureTrace([&] { ffFinishLeftRecordings(folder); });
	EXPECT_NE(trace.find(left + ", left unfinished, is finished"), std::string::npos) << trace;
	EXPECT_NE(trace.find(gone + ", left unfinished, cannot be finished"), std::string::npos) << trace;
	EXPECT_NE(trace.find(other + ", left unfinished, cannot be finished"), std::string::npos) << trace;
	EXPECT_EQ(trace.find(live), std::string::npos) << trace;
	EXPECT_EQ(ffBoxTypes(left), (std::vector<std::string>{"ftyp", "mdat", "moov"}));
	EXPECT_TRUE(ffReadFile(live) == fragmented);
	EXPECT_TRUE(ffReadFile(other) == notMovie);
	EXPECT_EQ(listed_count(folder), 1) << "only the live recording stays listed";

	// Its writer done, the live recording's entry goes.
	liveEntry.reset();
	EXPECT_EQ(listed_count(folder), 0);
}

}  // namespace
