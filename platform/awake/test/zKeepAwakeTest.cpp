#include "zKeepAwake.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "zBusTestPeers.h"

namespace {

using Lines = std::vector<std::string>;
constexpr auto kDeadline = std::chrono::seconds(20);

// Each test names the buses itself: the session bus by its variable (the
// runtime folder names none), the system bus by its variable.
class zKeepAwakeTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_FALSE(fBus.Address().empty()) << "dbus-daemon did not start";
		// A runtime folder without a bus in it.
		::setenv("XDG_RUNTIME_DIR", (fBus.Folder() + "/no_runtime").c_str(), 1);
		::unsetenv("DBUS_SESSION_BUS_ADDRESS");
		::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + fBus.Folder() + "/no_bus").c_str(), 1);
	}
	void TearDown() override
	{
		::unsetenv("DBUS_SESSION_BUS_ADDRESS");
		::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
	}

	zTestBus fBus;
};

}  // namespace

TEST_F(zKeepAwakeTest, TheScreenSaverIsAskedAndToldWhenTheHoldEnds)
{
	::setenv("DBUS_SESSION_BUS_ADDRESS", fBus.Address().c_str(), 1);
	zFakeInhibitor screenSaver(fBus, zFakeInhibitor::Kind::kScreenSaver);
	ASSERT_TRUE(screenSaver.IsServing());
	{
		std::unique_ptr<zKeepAwake> awake = zKeepAwake::Factory("vantrel", "outputs running");
		awake->Hold(true);
		ASSERT_TRUE(screenSaver.WaitForCalls(1, kDeadline));
		awake->Hold(true);
		awake->Hold(false);
		ASSERT_TRUE(screenSaver.WaitForCalls(2, kDeadline));
		awake->Hold(true);
		ASSERT_TRUE(screenSaver.WaitForCalls(3, kDeadline));
	}
	// Going, the object gave its hold back.
	ASSERT_TRUE(screenSaver.WaitForCalls(4, kDeadline));
	// The session bus found in the runtime folder, as a desktop session has it.
	::unsetenv("DBUS_SESSION_BUS_ADDRESS");
	::setenv("XDG_RUNTIME_DIR", fBus.Folder().c_str(), 1);
	std::unique_ptr<zKeepAwake> awake = zKeepAwake::Factory("vantrel", "outputs running");
	awake->Hold(true);
	ASSERT_TRUE(screenSaver.WaitForCalls(5, kDeadline));
	awake->Hold(false);
	ASSERT_TRUE(screenSaver.WaitForCalls(6, kDeadline));
	EXPECT_EQ(screenSaver.Calls(), (Lines{"Inhibit vantrel|outputs running -> 42", "UnInhibit 42",
									   "Inhibit vantrel|outputs running -> 43", "UnInhibit 43",
									   "Inhibit vantrel|outputs running -> 44", "UnInhibit 44"}));
}

TEST_F(zKeepAwakeTest, WithoutAScreenSaverLogin1HoldsIdleAndSleep)
{
	::setenv("DBUS_SYSTEM_BUS_ADDRESS", fBus.Address().c_str(), 1);
	zFakeInhibitor login(fBus, zFakeInhibitor::Kind::kLogin);
	ASSERT_TRUE(login.IsServing());
	std::unique_ptr<zKeepAwake> awake = zKeepAwake::Factory("vantrel", "outputs running");
	awake->Hold(true);
	ASSERT_TRUE(login.WaitForCalls(1, kDeadline));
	EXPECT_EQ(login.Calls(), (Lines{"Inhibit idle:sleep|vantrel|outputs running|block"}));
	awake->Hold(false);
	ASSERT_TRUE(login.WaitForCalls(2, kDeadline));
	EXPECT_EQ(login.Calls().back(), "released");
}

// A session bus without a screen saver, and no system bus at all: the
// holds come and go without anyone hearing of them, and nothing waits.
TEST_F(zKeepAwakeTest, WithNobodyToTellAHoldDoesNothing)
{
	::setenv("DBUS_SESSION_BUS_ADDRESS", fBus.Address().c_str(), 1);
	zFakeInhibitor login(fBus, zFakeInhibitor::Kind::kLogin);  // on the session bus: not asked
	ASSERT_TRUE(login.IsServing());
	std::unique_ptr<zKeepAwake> awake = zKeepAwake::Factory("vantrel", "outputs running");
	awake->Hold(true);
	awake->Hold(false);
	awake->Hold(true);
	awake.reset();
	::unsetenv("DBUS_SESSION_BUS_ADDRESS");
	awake = zKeepAwake::Factory("vantrel", "outputs running");
	awake->Hold(true);
	awake.reset();
	EXPECT_TRUE(login.Calls().empty());
}
