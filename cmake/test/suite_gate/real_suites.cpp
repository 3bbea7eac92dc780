// A real GoogleTest program for the gate: each suite ends its run in one
// of the ways the gate must tell apart.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

TEST(Passes, Holds)
{
	EXPECT_EQ(2 + 2, 4);
}

TEST(Skips, Waits)
{
	GTEST_SKIP() << "nothing to wait for";
}

TEST(ExitsMidTest, LeavesWithZero)
{
	std::exit(0);
}

TEST(GluedSummary, Waits)
{
	GTEST_SKIP() << "its summary is glued to a line of the program's own";
}

namespace {

// Leaves a line unfinished after the suite GluedSummary, so that
// GoogleTest's summary starts in the middle of that line.
class UnfinishedLine : public testing::Environment {
public:
	void TearDown() override
	{
		if (std::string(GTEST_FLAG_GET(filter)).rfind("GluedSummary.", 0) == 0) {
			std::printf("an unfinished line");
			std::fflush(stdout);
		}
	}
};

const testing::Environment* const kUnfinishedLine = testing::AddGlobalTestEnvironment(new UnfinishedLine);

}  // namespace
