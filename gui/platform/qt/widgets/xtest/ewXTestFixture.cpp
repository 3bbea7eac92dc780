/*
 * Gives a test its own X server with Qt running on it, and runs shell commands against that
 * display. SetUp starts the server and exports its name before Qt starts, since xcb picks its
 * display from DISPLAY. TearDown ends the background commands first, then Qt.
 */
#include "ewXTestFixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QByteArray>
#include <cstdlib>

#include "eGuiPlatform.h"
#include "eGuiPlatform_qt.h"

extern char** environ;

void ewXTestFixture::SetUp()
{
	X11_REQUIRE_XVFB();
	if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
		FAIL() << "xdotool is not installed (scripts/deps installs it)";
	ASSERT_TRUE(fServer.Start(640, 480));
	qputenv("DISPLAY", fServer.Name());
	eGuiPlatform_qt::Install();
	ASSERT_EQ(eGuiPlatform::Initialize(fArgc, fArgv), 0);
	fQtStarted = true;
}

void ewXTestFixture::TearDown()
{
	for (pid_t pid : fCommands) {
		kill(pid, SIGKILL);
		// A command that has already finished keeps its pid until it is reaped here, so the kill
		// cannot hit an unrelated process.
		waitpid(pid, nullptr, 0);
	}
	fCommands.clear();
	// TearDown also runs after a SetUp that stopped early, when there may be no Qt to shut down.
	if (fQtStarted) {
		eGuiPlatform_qt::Shutdown();
		eGuiPlatform::SetLayer(nullptr);
	}
}

std::string ewXTestFixture::OnDisplay(const std::string& command) const
{
	return "DISPLAY=" + std::string(fServer.Name()) + " " + command + " >/dev/null 2>&1";
}

void ewXTestFixture::RunInBackground(const std::string& command)
{
	// exec: the shell becomes the command, so the pid kept is the command's.
	const std::string line = "DISPLAY=" + std::string(fServer.Name()) + " exec " + command + " >/dev/null 2>&1";
	char shell[] = "/bin/sh";
	char flag[] = "-c";
	char* argv[] = {shell, flag, const_cast<char*>(line.c_str()), nullptr};
	pid_t pid = -1;
	ASSERT_EQ(posix_spawn(&pid, shell, nullptr, nullptr, argv, environ), 0) << command;
	fCommands.push_back(pid);
}
