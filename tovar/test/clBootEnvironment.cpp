#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "clTovar.h"
#include "zBoot.h"
#include "zTrace.h"

namespace {

// Boots the modules on the main thread before any test runs, as a
// program's main does, with the trace log in a folder of this process's
// own rather than the shared /tmp name.
class BootEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		char folder[] = "/tmp/tovar_tests.XXXXXX";
		if (mkdtemp(folder) == nullptr) {
			std::perror("mkdtemp");
			std::abort();
		}
		fFolder = folder;
		fLogName = fFolder.substr(std::string("/tmp/").size()) + "/trace_log.txt";
		zTrace::Initialize(fLogName.c_str());
		zBoot::Depends(clTovar::kModuleKey, clTovar::boot_Module);
		zBoot::Startup();
	}
	void TearDown() override
	{
		zBoot::Shutdown();
		std::filesystem::remove_all(fFolder);
	}

private:
	std::string fFolder;
	std::string fLogName;  // relative to /tmp, as the trace log takes it
};

[[maybe_unused]] ::testing::Environment* const gBootEnvironment =
	::testing::AddGlobalTestEnvironment(new BootEnvironment);

}  // namespace
