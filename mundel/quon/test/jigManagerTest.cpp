#include "jigManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "jigPlugin.h"
#include "jigTestProbe.h"
#include "zDirectory.h"
#include "zErrors.h"
#include "zTestPaths.h"

namespace fs = std::filesystem;

namespace {

// What the test plug-ins reported, as "plugin event".
std::vector<std::string> gEvents;

}  // namespace

extern "C" void jigTestProbe_Note(const char* plugin, const char* event)
{
	gEvents.push_back(std::string(plugin) + " " + event);
}

namespace {

// A PlugIns folder holding the built test plug-ins beside things that are
// not plug-ins. Lives in the build tree, which allows loading code.
class jigManagerTest : public testing::Test {
protected:
	void SetUp() override
	{
		gEvents.clear();
		std::string pattern = zTestPath("Z_TEST_BINARY_DIR", "jig-XXXXXX");
		ASSERT_NE(mkdtemp(pattern.data()), nullptr);
		fDir = pattern;
		const fs::path built(zTestPath("JIG_TEST_PLUGIN_DIR"));
		for (const char* name : {"Alpha", "NoShutdown", "FailingStartup", "NoInfo"})
			fs::copy_file(built / (std::string(name) + ".so"), PathOf(name) += ".so");
		fs::create_directories(PathOf("Beta.plugin/Resources"));
		fs::create_directories(PathOf("Beta.plugin/PlugIns"));
		fs::copy_file(built / "Beta.so", PathOf("Beta.plugin/Beta.so"));
		fs::create_directories(PathOf("Empty.plugin/Resources"));
		std::ofstream(PathOf("notes.txt")) << "not a plug-in\n";
		std::ofstream(PathOf("Garbage.so")) << "not a library either\n";
	}
	void TearDown() override { fs::remove_all(fDir); }

	fs::path PathOf(const char* name) const { return fs::path(fDir) / name; }

	// The names the loaded plug-ins give, in list order.
	static std::vector<std::string> LoadedNames(jigManager& manager)
	{
		std::vector<std::string> names;
		jigIterator iterator(manager, kjigXIPluginInfo);
		for (iterator.Init(); !iterator.Done(); iterator.Next()) {
			const char* name = nullptr;
			const char* maker = nullptr;
			const char* notice = nullptr;
			EXPECT_EQ(iterator.Plugin()->Info(&name, &maker, &notice), 0);
			names.emplace_back(name);
		}
		return names;
	}

	std::string fDir;
};

}  // namespace

TEST_F(jigManagerTest, LoadsExactlyTheValidPlugins)
{
	testing::internal::CaptureStdout();
	{
		jigManager manager;
		ASSERT_EQ(manager.LoadFromPath(fDir.c_str()), 0);
		EXPECT_EQ(manager.CountPlugins(), 2);
		EXPECT_EQ(LoadedNames(manager), (std::vector<std::string>{"Alpha", "Beta"}));
		// Tried in name order: a failing start-up is not shut down, an
		// object without the information interface is, and a file without
		// all three entry points is never started.
		const std::vector<std::string> loading = {
			"Alpha startup", "Alpha object+",
			"Beta startup", "Beta object+",
			"FailingStartup startup",
			"NoInfo startup", "NoInfo object+", "NoInfo shutdown", "NoInfo object-",
		};
		EXPECT_EQ(gEvents, loading);
		gEvents.clear();
	}
	const std::vector<std::string> unloading = {
		"Alpha shutdown", "Alpha object-", "Beta shutdown", "Beta object-",
	};
	EXPECT_EQ(gEvents, unloading);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // no object went with references left
}

TEST_F(jigManagerTest, OpenReportsWhyAFileIsNoPlugin)
{
	struct Case {
		const char* name;
		int32_t result;
	};
	const Case kCases[] = {
		{"Alpha.so", 0},
		{"Beta.plugin", 0},
		{"Beta.plugin/", 0},
		{"FailingStartup.so", 5},  // the start-up's own code
		{"NoInfo.so", -1},
		{"NoShutdown.so", -1},
		{"Garbage.so", -1},
		{"notes.txt", -1},
		{"Empty.plugin", -1},
		{"Missing.so", -1},
		{"Beta.plugin/Resources", -1},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		jigPlugin plugin;
		EXPECT_EQ(plugin.Open(PathOf(c.name).c_str()), c.result);
		EXPECT_EQ(plugin.IsOpen(), c.result == 0);
		if (c.result == 0) {
			EXPECT_EQ(plugin.Open(PathOf(c.name).c_str()), -1);  // once only
			continue;
		}
		void* out = reinterpret_cast<void*>(1);
		EXPECT_EQ(plugin.QueryInterface(kjigXIPluginInfo, &out), -1);
		EXPECT_EQ(out, nullptr);
		const char* name = nullptr;
		EXPECT_EQ(plugin.Info(&name, &name, &name), -1);
	}
	EXPECT_EQ(jigPlugin().Open(nullptr), -1);
}

TEST_F(jigManagerTest, IteratorVisitsThePluginsThatAnswer)
{
	jigManager manager;
	ASSERT_EQ(manager.LoadFromPath(fDir.c_str()), 0);

	jigIterator echoes(manager, kjigTestXIEcho);
	echoes.Init();
	ASSERT_FALSE(echoes.Done());
	EXPECT_EQ(echoes(), echoes.Plugin());
	void* out = nullptr;
	ASSERT_EQ(echoes.GetInterface(&out), 0);
	auto* echo = static_cast<jigTestXIEcho*>(out);
	EXPECT_STREQ(echo->Name(), "Alpha");
	EXPECT_EQ(echo->Release(), 2);  // the plug-in's own and its info interface's remain
	echoes.Next();
	EXPECT_TRUE(echoes.Done());
	EXPECT_EQ(echoes.Plugin(), nullptr);

	jigIterator nobody(manager, "roXIDisplay");
	nobody.Init();
	EXPECT_TRUE(nobody.Done());
	out = reinterpret_cast<void*>(1);
	EXPECT_EQ(nobody.GetInterface(&out), -1);
	EXPECT_EQ(out, nullptr);
	nobody.Next();
	EXPECT_TRUE(nobody.Done());
}

TEST_F(jigManagerTest, FoldersThatCannotBeListedLoadNothing)
{
	jigManager manager;
	EXPECT_EQ(manager.LoadFromPath(PathOf("Missing").c_str()), -1);
	EXPECT_EQ(manager.LoadFromPath(nullptr), -1);
	EXPECT_EQ(manager.LoadFromPath(PathOf("notes.txt").c_str()), -1);
	EXPECT_EQ(manager.CountPlugins(), 0);

	// A lister already opened on the folder loads the same.
	std::unique_ptr<zDirectory> lister(zDirectory::Factory());
	ASSERT_EQ(lister->Open(fDir.c_str()), 0);
	EXPECT_EQ(manager.LoadFromDirectory(*lister), 0);
	EXPECT_EQ(manager.CountPlugins(), 2);
}
