#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "moPilt.h"
#include "roEngineModule.h"
#include "zBoot.h"
#include "zQuon.h"
#include "zTrace.h"

namespace {

// The modules the engine's tests run on, bound here as a program binds
// them: the engine last, so that its start-up has to start its own
// dependencies.
zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);

std::string gFolder;
std::string gLogName;  // zTrace keeps the pointer

// Boots on the main thread before any test, with the trace log in a
// folder of this process's own.
class EngineEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		char folder[] = "/tmp/engine_tests.XXXXXX";
		if (mkdtemp(folder) == nullptr) {
			std::perror("mkdtemp");
			std::abort();
		}
		gFolder = folder;
		gLogName = gFolder.substr(std::strlen("/tmp/")) + "/trace_log.txt";
		zTrace::Initialize(gLogName.c_str());
		zBoot::Startup();
	}
	void TearDown() override
	{
		zBoot::Shutdown();
		std::filesystem::remove_all(gFolder);
	}
};

[[maybe_unused]] ::testing::Environment* const gEnvironment =
	::testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace
