#include "zBootTestEnvironment.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "zBoot.h"
#include "zTrace.h"

namespace {

std::string gFolder;     // the state folder of this process's trace files
std::string gLogName;    // the log's name, as zTrace keeps it
pid_t gOwner = 0;        // the process that made the folder

// Not in a forked child, which shares the folder with its parent.
void remove_folder()
{
	if (!gFolder.empty() && getpid() == gOwner)
		std::filesystem::remove_all(gFolder);
}

// Boots every module the test program binds (the foundation, and the
// modules its own files name with zBootIncludeModule) on the main thread
// before any test runs, as a program's main does, with the trace log in a
// state folder of this process's own (XDG_STATE_HOME, which the programs
// it starts inherit) rather than the user's.
class BootEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		std::string folder = std::string("/tmp/") + program_invocation_short_name + ".XXXXXX";
		if (mkdtemp(folder.data()) == nullptr) {
			std::perror("mkdtemp");
			std::abort();
		}
		gFolder = folder;
		gOwner = getpid();
		setenv("XDG_STATE_HOME", gFolder.c_str(), 1);
		// Death tests end their process with exit, past TearDown.
		std::atexit(remove_folder);
		gLogName = "trace_log.txt";
		zTrace::Initialize(gLogName.c_str());
		zBoot::Startup();
	}
	void TearDown() override
	{
		zBoot::Shutdown();
		remove_folder();
	}
};

[[maybe_unused]] ::testing::Environment* const gBootEnvironment =
	::testing::AddGlobalTestEnvironment(new BootEnvironment);

}  // namespace

const char* zTestTraceFolder()
{
	return gFolder.c_str();
}

const char* zTestTraceLogName()
{
	return gLogName.c_str();
}
