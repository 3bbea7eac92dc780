/*
 * Checks the exact text cLogger writes and which files it agrees to open. Each test works in a
 * temporary folder that TearDown removes. A logger is created with a path and a limit, takes
 * entries and is given up through Release, which also writes the closing rule, so the file is read
 * only afterwards.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cLogger.h"

namespace {

class cLoggerTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// A writable array, because mkdtemp replaces the X characters in place.
		char folder[] = "/tmp/minsel_logger.XXXXXX";
		ASSERT_NE(::mkdtemp(folder), nullptr);
		fFolder = folder;
		fPath = fFolder + "/exchange.log";
	}
	void TearDown() override
	{
		std::string command = "rm -rf '" + fFolder + "'";
		EXPECT_EQ(std::system(command.c_str()), 0);
	}
	std::string contents() const
	{
		std::ifstream in(fPath, std::ios::binary);
		std::stringstream all;
		all << in.rdbuf();
		return all.str();
	}

	std::string fFolder;
	std::string fPath;
};

}  // namespace

TEST_F(cLoggerTest, EntriesAreCutAtTheLimitBetweenCentredTitles)
{
	auto* logger = new cLogger(fPath.c_str(), 100);
	ASSERT_TRUE(logger->IsOpen());
	std::string sent(250, 's');
	logger->Sent(sent.data(), int32_t(sent.size()));
	logger->Received("", 0);
	logger->Error(-14, "timed out");
	logger->Message(nullptr, "plain");
	logger->Release();

	std::string dashes45(45, '-');
	// Titles are centred in 96 columns: " SENT " has 6 characters, leaving 45 dashes on each side.
	// " ERROR -14 " has 11, and the odd column is dropped, giving 42 + 11 + 42 = 95.
	std::string expected = "\n" + dashes45 + " SENT " + dashes45 + "\n" + std::string(100, 's')
		+ "\n\n... message truncated ....\n"
		+ "\n" + std::string(43, '-') + " RECEIVED " + std::string(43, '-') + "\n"
		+ "\n" + std::string(42, '-') + " ERROR -14 " + std::string(42, '-') + "\ntimed out"
		+ "\n" + std::string(96, '-') + "\nplain"
		+ "\n" + std::string(96, '-');
	EXPECT_EQ(contents(), expected);
}

TEST_F(cLoggerTest, FileIsPrivateEmptiedAndNeverReachedThroughALink)
{
	{
		std::ofstream old(fPath);
		old << "old entries";
	}
	::chmod(fPath.c_str(), 0644);
	auto* logger = new cLogger(fPath.c_str(), 10);
	ASSERT_TRUE(logger->IsOpen());
	logger->Release();
	struct stat info {};
	ASSERT_EQ(::stat(fPath.c_str(), &info), 0);
	// The file already existed with mode 0644, so the logger must tighten the mode itself and not
	// rely on the one given at creation.
	EXPECT_EQ(info.st_mode & 0777, 0600u);
	EXPECT_EQ(contents(), "\n" + std::string(96, '-'));

	std::string target = fFolder + "/target";
	{
		std::ofstream victim(target);
		victim << "keep";
	}
	std::string link = fFolder + "/linked.log";
	ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
	auto* refused = new cLogger(link.c_str(), 10);
	EXPECT_FALSE(refused->IsOpen());
	// Logging without an open file must be harmless.
	refused->Message("x", "written nowhere");
	refused->Release();
	std::ifstream in(target);
	std::string kept;
	in >> kept;
	EXPECT_EQ(kept, "keep");

	// A plain blocking open for writing would hang on a FIFO without a reader.
	std::string fifo = fFolder + "/fifo";
	ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
	auto* onFifo = new cLogger(fifo.c_str(), 10);
	EXPECT_FALSE(onFifo->IsOpen());
	onFifo->Release();
}
