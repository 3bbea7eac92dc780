/*
 * Checks how the plug-in bundles lie on disk and how paths inside them are found. One test walks
 * the whole plug-ins folder with a jigManager, one opens the nested settings bundle directly as a
 * jigPlugin, and the last gives module paths to mgQTUtils. The first two need the built bundles in
 * the folder that Z_PLUGINS_DIR stands for.
 */
#include <gtest/gtest.h>

#include <string>

#include "jigManager.h"
#include "jigPlugin.h"
#include "mgQTUtils.h"
#include "moFiles.h"
#include "xRef.h"
#include "zString.h"
#include "zTestPaths.h"

namespace {

const std::string kPlugIns = zTestPath("Z_PLUGINS_DIR");
const std::string kMovieBundle = kPlugIns + "/ffmovie.plugin";
const std::string kSettingsBundle = kMovieBundle + "/PlugIns/moviegui.plugin";

// Returns the first of the three strings the information interface fills in. A plug-in without
// that interface, or one that leaves the name null, gives an empty string.
std::string plugin_name(jigPlugin& plugin)
{
	xRef<jigXIPluginInfo> info;
	if (plugin.QueryInterface(kjigXIPluginInfo, reinterpret_cast<void**>(info.Out())) != 0 || !info)
		return {};
	const char* name = nullptr;
	const char* maker = nullptr;
	const char* notice = nullptr;
	info->Info(&name, &maker, &notice);
	return name != nullptr ? name : "";
}

TEST(mgLayout, AWalkOfPlugInsOpensTheMoviePluginAndNotTheSettingsPlugin)
{
	jigManager manager;
	ASSERT_EQ(manager.LoadFromPath(kPlugIns.c_str()), 0);
	int32_t quicktime = 0;
	jigIterator formats(manager, kmoXIMovieFile);
	for (formats.Init(); !formats.Done(); formats.Next()) {
		xRef<moXIMovieFile> format;
		ASSERT_EQ(formats.GetInterface(reinterpret_cast<void**>(format.Out())), 0);
		// Counted and not just looked for, so a movie plug-in that was loaded twice would fail as
		// well.
		quicktime += std::string(format->FormatName()) == "QuickTime" ? 1 : 0;
	}
	EXPECT_EQ(quicktime, 1);
	jigIterator all(manager, kjigXIPluginInfo);
	for (all.Init(); !all.Done(); all.Next())
		EXPECT_NE(plugin_name(*all.Plugin()), "moviegui");
}

TEST(mgLayout, TheSettingsPluginOpensFromTheMoviePluginsFolder)
{
	jigPlugin plugin;
	ASSERT_EQ(plugin.Open(kSettingsBundle.c_str()), 0);
	EXPECT_EQ(plugin_name(plugin), "moviegui");
	// Only by its folder name: a ".bundle" is refused.
	jigPlugin other;
	EXPECT_NE(other.Open((kMovieBundle + "/PlugIns/moviegui.bundle").c_str()), 0);
}

TEST(mgLayout, BundlePathsComeFromTheModulesFolder)
{
	zString path;
	mgQTUtils::GUIPluginPathFor((kMovieBundle + "/ffmovie.so").c_str(), path);
	EXPECT_EQ(std::string(path.String()), kSettingsBundle);
	// For this folder, and for no module path at all, the answer is the bare bundle name without a
	// folder.
	mgQTUtils::GUIPluginPathFor("/nowhere/ffmovie.so", path);
	EXPECT_STREQ(path.String(), "moviegui.plugin");
	mgQTUtils::GUIPluginPathFor(nullptr, path);
	EXPECT_STREQ(path.String(), "moviegui.plugin");

	zString resource("unchanged");
	ASSERT_TRUE(mgQTUtils::GUIResourcePathFor((kSettingsBundle + "/moviegui.so").c_str(), "quicktime_gui.xml",
		resource));
	EXPECT_EQ(std::string(resource.String()), kSettingsBundle + "/Resources/quicktime_gui.xml");
	resource = "unchanged";
	EXPECT_FALSE(mgQTUtils::GUIResourcePathFor("", "quicktime_gui.xml", resource));
	// A name of 2048 characters is refused just as the empty module path is, and neither refusal
	// touches the text.
	EXPECT_FALSE(mgQTUtils::GUIResourcePathFor("/a/b.so", std::string(2048, 'x').c_str(), resource));
	EXPECT_STREQ(resource.String(), "unchanged");

	// Linked into this program, the module is the program itself.
	zString module;
	ASSERT_TRUE(mgQTUtils::ModulePath(module));
	EXPECT_NE(std::string(module.String()).find("moviegui_tests"), std::string::npos) << module.String();
}

}  // namespace
