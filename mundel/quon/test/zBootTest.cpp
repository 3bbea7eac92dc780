#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "zBoot.h"
#include "zBuffer.h"
#include "zTestPaths.h"
#include "zTrace.h"

// The modules of this test program started before the first test (see
// zBootTestEnvironment.cpp); whatever registers now is a late arrival.

namespace {

int gStarts = 0;
int gTwinStarts = 0;
int gModuleCalls = 0;

void count_start() { gStarts++; }
void count_twin_start() { gTwinStarts++; }
void count_module_call() { gModuleCalls++; }

TEST(zBoot, LateRegistrationStartsAtOnceAndFirstKeyWins)
{
	zBoot late(count_start, nullptr, 'tLt1');
	EXPECT_EQ(gStarts, 1);
	zBoot twin(count_twin_start, nullptr, 'tLt1');
	zBoot::Startup();
	zBoot::Depends('tLt1', count_module_call);
	EXPECT_EQ(gStarts, 1);
	EXPECT_EQ(gTwinStarts, 0);
	EXPECT_EQ(gModuleCalls, 1);

	zBoot::Depends('none', count_module_call);  // unknown: only the anchor runs
	EXPECT_EQ(gModuleCalls, 2);
}

// A plug-in's module starts while the plug-in loads: nobody calls Startup
// for it.
TEST(zBoot, PluginLoadedAfterStartupStartsDuringLoad)
{
	void* plugin = dlopen(zTestPath("Z_BOOT_TEST_PLUGIN"), RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(plugin, nullptr) << dlerror();
	auto startCount = reinterpret_cast<int32_t (*)()>(dlsym(plugin, "zBootTestPlugin_StartCount"));
	auto stopCount = reinterpret_cast<int32_t (*)()>(dlsym(plugin, "zBootTestPlugin_StopCount"));
	ASSERT_NE(startCount, nullptr);
	ASSERT_NE(stopCount, nullptr);
	EXPECT_EQ(startCount(), 1);
	EXPECT_EQ(stopCount(), 0);

	zBuffer log;
	ASSERT_EQ(zTrace::GetCurrentLog(log), 0);
	const std::string text(reinterpret_cast<const char*>(log.Data()), log.Length());
	EXPECT_NE(text.find("   1: test plug-in module started\n"), std::string::npos);

	zBoot::Startup();
	EXPECT_EQ(startCount(), 1);
	// Plug-ins are never unloaded: the handle stays open.
}

}  // namespace
