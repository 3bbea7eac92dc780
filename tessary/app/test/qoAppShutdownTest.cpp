/*
 * Checks what goes and what stays as the application ends: the presenter process that ending
 * scripting quits, and the session and video buffer group that last past Shutdown. The first test
 * starts two shell scripts as real processes and learns their ids from files they write, so its
 * waits are polls bounded by one deadline. The second runs the application through its loop with a
 * session left in it and again without one, and compares what remains.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bDocumentFixture.h"
#include "moSystemClock.h"
#include "qoAppTestKit.h"
#include "qoAssetIconService.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoLaunch.h"
#include "qoServiceMainGlass.h"

namespace {

using namespace std::chrono_literals;
using qoAppTestKit::FolderTree;
using qoAppTestKit::TestApp;

constexpr auto kDeadline = 20s;

class AppShutdownStillClock : public moSystemClock {
public:
	explicit AppShutdownStillClock(double rate) : moSystemClock(rate) {}
	zThread* StartTicking(int64_t, const char*, uint8_t) override { return nullptr; }
	void StopTicking() override {}
};

// A program of that name in the folder that writes its process id and
// waits to be ended.
std::string waiting_program(const FolderTree& tree, const std::string& name)
{
	const std::string path = tree.Config() + "/" + name;
	// The exec keeps the shell's process id, so the id written before it is also that of the
	// sleep. The sleep ends by itself after 60 seconds, so a test that stops early leaves no
	// program behind for good.
	std::ofstream(path) << "#!/bin/sh\necho $$ > \"" << path << ".pid\"\nexec sleep 60\n";
	std::filesystem::permissions(path, std::filesystem::perms::owner_all);
	return path;
}

// A missing or still empty file fails the read and is tried again. Gives 0 at the deadline;
// callers check for it first, since kill on 0 signals the caller's whole process group.
pid_t written_pid(const std::string& program)
{
	const auto deadline = std::chrono::steady_clock::now() + kDeadline;
	while (std::chrono::steady_clock::now() < deadline) {
		pid_t pid = 0;
		if (std::ifstream(program + ".pid") >> pid && pid > 0)
			return pid;
		std::this_thread::sleep_for(10ms);
	}
	return 0;
}

// Reaps the child: true when it ended before the deadline.
bool ended(pid_t pid)
{
	const auto deadline = std::chrono::steady_clock::now() + kDeadline;
	while (std::chrono::steady_clock::now() < deadline) {
		int status = 0;
		// WNOHANG gives 0 while the child runs and -1 for a process that is not our child, so only
		// the id itself counts as reaped.
		if (waitpid(pid, &status, WNOHANG) == pid)
			return true;
		std::this_thread::sleep_for(10ms);
	}
	return false;
}

// Ending scripting quits the presenter this process started, and nothing
// else: not another program of the same name.
TEST(ScriptingShutdown, QuitsThePresenterThisProcessStarted)
{
	FolderTree tree;
	std::filesystem::create_directories(tree.Config() + "/loxeran/bin");
	std::filesystem::create_directories(tree.Config() + "/other");
	const std::string presenter = waiting_program(tree, "loxeran/bin/loxeran");
	const std::string other = waiting_program(tree, "other/loxeran");
	qoPresenterProcess& process = qoServiceMainGlass::PresenterProcess();
	ASSERT_EQ(process.Launch(tree.Config().c_str(), process.Generation()), 0);
	ASSERT_EQ(open_file_path_with_flags(other.c_str(), 0), 0);
	const pid_t presenterPid = written_pid(presenter);
	const pid_t otherPid = written_pid(other);
	ASSERT_NE(presenterPid, 0);
	ASSERT_NE(otherPid, 0);
	TestApp app(tree);
	app.Scripting_Shutdown();
	// Signal 0 only asks whether the process exists, and an ended child that nobody has waited for
	// still does.
	EXPECT_NE(kill(presenterPid, 0), 0) << "the presenter is quit and reaped";
	EXPECT_EQ(kill(otherPid, 0), 0) << "another program goes on";
	kill(otherPid, SIGTERM);
	EXPECT_TRUE(ended(otherPid));
}

class ShutdownWithSessions : public bDocumentFixture {};

// A session left when the loop ends keeps the buffer group and the list
// through Shutdown; the destructor ends both.
TEST_F(ShutdownWithSessions, ASessionLeftKeepsTheVideoGroupUntilDestruction)
{
	FolderTree tree;
	// Declared before the application, so it outlives the session that is given its address.
	qoClockController clocks(fGroup.Get(), nullptr, 0, [](double rate) { return new AppShutdownStillClock(rate); });
	auto app = std::make_unique<TestApp>(tree);
	app->fScenario = [&](TestApp& self) {
		auto document = NewDocument<qoDocument>();
		auto icons = std::make_unique<qoAssetIconService>();
		EXPECT_EQ(icons->Setup(document->AssetManager(), document->IconModel(), document->LiveModel(), {}), 0);
		self.AddSession(std::make_unique<qoDocumentSession>(&clocks, std::move(document), &fHandler,
			std::move(icons), nullptr));
	};
	ASSERT_EQ(app->RunToLoop(), 0);
	EXPECT_EQ(app->fShutdowns, 1);
	EXPECT_NE(app->VideoBufferGroup(), nullptr);
	EXPECT_EQ(app->SessionCount(), 1u);
	app.reset();

	TestApp empty(tree);
	ASSERT_EQ(empty.RunToLoop(), 0);
	EXPECT_EQ(empty.VideoBufferGroup(), nullptr) << "released by Shutdown without sessions";
	EXPECT_EQ(empty.SessionCount(), 0u);
}

}  // namespace
