/*
 * Runs the application once per table row against a local Python server, then compares the
 * server's request log with what the row expects. The server's first output line supplies the
 * port, so it must be running before the address is set; address and preferences must be in place
 * before the run starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "bPrefs.h"
#include "bUpdateCheck.h"
#include "cTestSupport.h"
#include "eQtTestKit.h"
#include "qoAppTestKit.h"
#include "qoServiceSettings.h"
#include "zTestPaths.h"

namespace {

using qoAppTestKit::FolderTree;
using qoAppTestKit::TestApp;

constexpr int kAppUpdateDeadlineMillis = 20000;

std::string requests(const std::string& log)
{
	// A log that does not exist reads as "", which is what the rows expecting no request compare
	// with.
	std::ifstream in(log);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Start-up asks for the update file once, and only while automatic checks
// are on and no newer version was seen yet: the fake server counts the
// requests.
TEST(StartupUpdateCheck, AsksOnlyWhenAutomaticAndNothingNewerSeen)
{
	const struct {
		const char* name;
		bool automatic;
		const char* seen;  // null: none seen
		bool asks;
	} kCases[] = {
		{"automatic", true, nullptr, true},
		{"seen_older", true, "1.0.1", true},
		{"manual", false, nullptr, false},
		{"newer_seen", true, "1.0.9", false},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		// Built anew for each row, so no preference or logged request carries over.
		FolderTree tree;
		const std::string log = tree.Config() + "/requests.txt";
		cTestPeer server("python3 '" + zTestPath("Z_TEST_DATA_DIR", "update_server.py") + "' '" + log + "'");
		ASSERT_TRUE(server.IsRunning());
		TestApp app(tree);
		qoServiceSettings settings;
		settings.updateURL = ("http://127.0.0.1:" + server.FirstLine()).c_str();
		app.SetServiceSettings(settings);
		bPrefsSection update;
		app.PrefsUpdate(update);
		update.SetUpdateAutomatic(c.automatic);
		if (c.seen != nullptr)
			update.SetUpdateSeenVersion(c.seen);
		uint32_t status = 0;
		app.fScenario = [&](TestApp& self) {
			// The application quits when the scenario returns, so it waits here until the running
			// bit clears or the deadline passes.
			eProcessEventsUntil([&] {
				self.UpdateCheckStatus(&status);
				return (status & kRequestRunning) == 0;
			}, std::chrono::milliseconds(kAppUpdateDeadlineMillis));
		};
		ASSERT_EQ(app.RunToLoop(), 0);
		EXPECT_EQ(status & kRequestRunning, 0u) << "the check did not end in time";
		if (c.asks) {
			const std::string asked = requests(log);
			// Searching back from position 0 can match only there, making this a prefix test.
			EXPECT_EQ(asked.rfind("/updater/vantrel/", 0), 0u) << asked;
			EXPECT_EQ(std::count(asked.begin(), asked.end(), '\n'), 1) << "one request a launch: " << asked;
		} else {
			EXPECT_EQ(requests(log), "");
			EXPECT_EQ(status, 0u) << "no check ran";
		}
	}
}

}  // namespace
