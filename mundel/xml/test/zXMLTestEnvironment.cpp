#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "zBoot.h"
#include "zTrace.h"
#include "zXML.h"

namespace {

std::string gFolder;  // relative to /tmp
std::string gLogName;

// Boots the foundation and the XML module before any test runs, as a
// program's main does, with the trace log in a folder of this process.
class BootEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		char folder[] = "/tmp/mundel_xml_tests.XXXXXX";
		if (mkdtemp(folder) == nullptr) {
			std::perror("mkdtemp");
			std::abort();
		}
		gFolder = folder + std::strlen("/tmp/");
		gLogName = gFolder + "/trace_log.txt";
		zTrace::Initialize(gLogName.c_str());
		zXML::boot_Module();
		zBoot::Startup();
	}
	void TearDown() override
	{
		zBoot::Shutdown();
		std::filesystem::remove_all("/tmp/" + gFolder);
	}
};

[[maybe_unused]] ::testing::Environment* const gBootEnvironment =
	::testing::AddGlobalTestEnvironment(new BootEnvironment);

}  // namespace
