// This program compiles the foundation in from its objects: the foundation
// module 'quon' registers itself from a static initialiser that nothing
// here refers to, next to this file's own modules.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "zBoot.h"
#include "zBuffer.h"
#include "zQuon.h"
#include "zTrace.h"

namespace {

// What the modules did, in order: "+A" for a start, "-A" for a stop; a
// module that finds the foundation down adds "!".
std::vector<std::string> gEvents;
int gUnknownModuleCalls = 0;

void record(const char* event)
{
	zBuffer log;
	const bool foundationRunning = zTrace::GetCurrentLog(log) == 0;
	gEvents.push_back(std::string(event) + (foundationRunning ? "" : "!"));
}

void unknown_module()
{
	gUnknownModuleCalls++;
}

void start_a()
{
	zBoot::Depends('quon', zQuon::boot_Module);
	zBoot::Depends('tstC', nullptr);
	zBoot::Depends('none', unknown_module);
	record("+A");
}

void start_b()
{
	zBoot::Depends('quon', zQuon::boot_Module);
	record("+B");
}

void start_c()
{
	zBoot::Depends('quon', zQuon::boot_Module);
	record("+C");
}

void stop_a() { record("-A"); }
void stop_b() { record("-B"); }
void stop_c() { record("-C"); }
void start_twin() { record("+twin"); }
void stop_twin() { record("-twin"); }
void start_e() { record("+E"); }
void stop_e() { record("-E"); }

zBoot gBootA(start_a, stop_a, 'tstA');
zBoot gBootB(start_b, stop_b, 'tstB');
zBoot gBootC(start_c, stop_c, 'tstC');
zBoot gBootTwin(start_twin, stop_twin, 'tstA');  // same key: ignored

// Runs once per process: the static registrations are used up by the
// first Shutdown.
TEST(zBootObjects, StaticModulesStartByDependencyAndStopInReverse)
{
	char folder[] = "/tmp/mundel_objects_tests.XXXXXX";
	ASSERT_NE(mkdtemp(folder), nullptr);
	setenv("XDG_STATE_HOME", folder, 1);
	zTrace::Initialize("trace_log.txt");

	zBoot::Startup();
	EXPECT_EQ(gEvents, (std::vector<std::string>{"+C", "+A", "+B"}));
	EXPECT_EQ(gUnknownModuleCalls, 1);
	EXPECT_TRUE(std::filesystem::is_regular_file(std::string(folder) + "/trace_log.txt"));

	zBoot::Startup();  // a second call starts nothing again
	zBoot::Shutdown();
	EXPECT_EQ(gEvents, (std::vector<std::string>{"+C", "+A", "+B", "-B", "-A", "-C"}));
	zBuffer log;
	EXPECT_EQ(zTrace::GetCurrentLog(log), -1) << "the foundation module did not stop";

	// A fresh registry: only the new module runs, and it is started anew.
	gEvents.clear();
	{
		zBoot late(start_e, stop_e, 'tstE');
	}
	zBoot::Startup();
	zBoot::Shutdown();
	EXPECT_EQ(gEvents, (std::vector<std::string>{"+E!", "-E!"}));

	std::filesystem::remove_all(folder);
}

}  // namespace
