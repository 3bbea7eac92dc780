/*
 * Checks the shared idle timer by running the main loop on the test's own thread until the clients
 * have been called often enough. Both clients write into one log, which shows the order of calls,
 * and count their own passes. The idler holds plain pointers to them, so TearDown closes it while
 * the fixture's clients still exist.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "wiIdler.h"

namespace {

// Counts its passes and writes its letter into a shared log.
class wiLoggingClient : public wiIdleClient {
public:
	wiLoggingClient(char letter, std::string* log) : fLetter(letter), fLog(log) {}
	void Idle() override
	{
		fLog->push_back(fLetter);
		++fPasses;
		// Called after the pass is counted, so a client that removes itself here still shows that
		// pass.
		if (fOnIdle)
			fOnIdle();
	}
	char fLetter;
	std::string* fLog;
	int32_t fPasses = 0;
	std::function<void()> fOnIdle;
};

// Runs the main loop (this test's thread) until done, or fails after 10 s.
bool pump_until(const std::function<bool()>& done)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (!done()) {
		if (std::chrono::steady_clock::now() >= end)
			return false;
		// Waits at most 100,000 microseconds, so the deadline is looked at again even when nothing
		// fires.
		zRunLoop::Main()->RunOnce(100'000);
	}
	return true;
}

class wiIdlerTest : public ::testing::Test {
protected:
	void TearDown() override { wiIdler::CloseDefault(); }
	std::string fLog;
	wiLoggingClient fFirst{'a', &fLog};
	wiLoggingClient fSecond{'b', &fLog};
};

TEST_F(wiIdlerTest, TwoSessionsShareOnePassAndOneKeepsIdlingAfterTheOtherGoes)
{
	wiIdler* idler = wiIdler::Default();
	ASSERT_EQ(idler->AddGrabber(&fFirst), 0);
	ASSERT_EQ(idler->AddGrabber(&fSecond), 0);
	// Three passes of the second client mean at least six letters in the log, because the first is
	// called before it in each pass.
	ASSERT_TRUE(pump_until([&] { return fSecond.fPasses >= 3; }));
	// One timer: every pass calls both, in the order they were added.
	EXPECT_EQ(fLog.substr(0, 6), "ababab");

	idler->RemoveGrabber(&fFirst);
	const int32_t firstPasses = fFirst.fPasses;
	const int32_t secondPasses = fSecond.fPasses;
	ASSERT_TRUE(pump_until([&] { return fSecond.fPasses >= secondPasses + 3; }));
	EXPECT_EQ(fFirst.fPasses, firstPasses);
	idler->RemoveGrabber(&fSecond);
}

TEST_F(wiIdlerTest, PausedIdlingCallsNobodyUntilResumed)
{
	wiIdler* idler = wiIdler::Default();
	ASSERT_EQ(idler->AddGrabber(&fFirst), 0);
	ASSERT_TRUE(pump_until([&] { return fFirst.fPasses >= 1; }));
	idler->PauseIdling();
	const int32_t passes = fFirst.fPasses;
	// Gives the loop three full intervals, in which a timer that was not paused would have fired.
	for (int32_t i = 0; i < 3; ++i)
		zRunLoop::Main()->RunOnce(wiIdler::kIntervalMicros);
	EXPECT_EQ(fFirst.fPasses, passes);
	idler->ResumeIdling();
	ASSERT_TRUE(pump_until([&] { return fFirst.fPasses > passes; }));
	EXPECT_EQ(idler->AddGrabber(nullptr), -22);
}

TEST_F(wiIdlerTest, AClientCanRemoveItselfFromItsOwnPass)
{
	wiIdler* idler = wiIdler::Default();
	fFirst.fOnIdle = [&] { idler->RemoveGrabber(&fFirst); };
	ASSERT_EQ(idler->AddGrabber(&fFirst), 0);
	ASSERT_EQ(idler->AddGrabber(&fSecond), 0);
	ASSERT_TRUE(pump_until([&] { return fSecond.fPasses >= 2; }));
	// The second client reached two passes, so the timer went on after the removal, and the first
	// kept only the pass in which it left.
	EXPECT_EQ(fFirst.fPasses, 1);
}

}  // namespace
