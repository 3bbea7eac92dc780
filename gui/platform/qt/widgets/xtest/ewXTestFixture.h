#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "x11TestServer.h"

// A test on a real X display: an Xvfb of the test's own (640 x 480), Qt
// on xcb over it as the program's application, and xdotool as the user's
// hand. Fails when Xvfb or xdotool is missing. However the test ends, the
// commands it left running are ended, Qt is shut down and the server
// stopped.
class ewXTestFixture : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// The shell command with DISPLAY set to the test's server and its
	// output thrown away.
	std::string OnDisplay(const std::string& command) const;
	// Starts the command on the test's server without waiting for it, so
	// the application keeps serving the events it causes.
	void RunInBackground(const std::string& command);

	x11TestServer fServer;

private:
	// Qt keeps the count and the list for the application's life.
	char fName[24] = "ruk_widgets_x11_tests";
	char fSwitch[10] = "-platform";
	char fPlatform[4] = "xcb";
	char* fArgv[4] = {fName, fSwitch, fPlatform, nullptr};
	int fArgc = 3;
	bool fQtStarted = false;
	std::vector<pid_t> fCommands;  // started in the background, not yet reaped
};
