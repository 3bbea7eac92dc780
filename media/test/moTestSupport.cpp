#include "moTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "zBoot.h"
#include "zMemoryStream.h"
#include "zTrace.h"

namespace {

std::string gFolder;  // relative to /tmp
std::string gLogName;
pid_t gOwner = 0;

void remove_folder()
{
	if (!gFolder.empty() && getpid() == gOwner)
		std::filesystem::remove_all("/tmp/" + gFolder);
}

class BootEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		char folder[] = "/tmp/pilt_tests.XXXXXX";
		if (mkdtemp(folder) == nullptr) {
			std::perror("mkdtemp");
			std::abort();
		}
		gFolder = folder + std::strlen("/tmp/");
		gOwner = getpid();
		std::atexit(remove_folder);
		gLogName = gFolder + "/trace_log.txt";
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

std::string moTestCaptureTrace(const std::function<void()>& body)
{
	zMemoryStream stream(4096);
	{
		zTraceToFile redirect(nullptr, &stream);
		body();
	}
	uint8_t* bytes = nullptr;
	int64_t size = 0;
	if (stream.ReadAll(&bytes, &size) < 0)
		return {};
	std::string text(reinterpret_cast<const char*>(bytes), size_t(size));
	stream.FreeReadAll(bytes);
	return text;
}
