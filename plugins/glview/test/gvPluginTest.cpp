#include <gtest/gtest.h>

#include <cstring>

#include "eXIPlugin.h"
#include "jigManager.h"
#include "jigPlugin.h"
#include "roXIDisplay.h"
#include "xRef.h"
#include "zTestPaths.h"

namespace {

// The plug-in as the application loads it: from the build tree's PlugIns
// folder through the plug-in manager, its view kind found by name.
TEST(gvPlugin, LoadsThroughThePluginManager)
{
	jigManager plugins;
	ASSERT_EQ(plugins.LoadFromPath(zTestPath("Z_PLUGINS_DIR")), 0);
	jigPlugin* glview = nullptr;
	jigIterator kinds(plugins, "eXIPlugin");
	for (kinds.Init(); !kinds.Done(); kinds.Next()) {
		xRef<eXIPlugin> kind;
		ASSERT_EQ(kinds.GetInterface(reinterpret_cast<void**>(kind.Out())), 0);
		if (std::strcmp(kind->EViewName(), "glview") == 0)
			glview = kinds.Plugin();
	}
	ASSERT_NE(glview, nullptr) << "no plug-in offers the kind glview";

	xRef<jigXIPluginInfo> info;
	ASSERT_EQ(glview->QueryInterface(kjigXIPluginInfo, reinterpret_cast<void**>(info.Out())), 0);
	EXPECT_EQ(info->Info(nullptr, nullptr, nullptr), 0);
	EXPECT_EQ(info->Version(nullptr, nullptr, nullptr, nullptr), 0);
	const char* name = nullptr;
	const char* text = nullptr;
	uint32_t major = 0, minor = 9, patch = 0;
	EXPECT_EQ(info->Info(&name, nullptr, nullptr), 0);
	EXPECT_STREQ(name, "glview");
	EXPECT_EQ(info->Version(&text, &major, &minor, &patch), 0);
	EXPECT_STREQ(text, "1.0b1");
	EXPECT_EQ(major, 1u);
	EXPECT_EQ(minor, 0u);
	EXPECT_EQ(patch, 1u);

	void* display = &major;
	EXPECT_EQ(glview->QueryInterface(kroXIDisplay, &display), -1) << "the display belongs to each view";
	EXPECT_EQ(display, nullptr);
	// What is left is the manager's: the leak checker sees the object go
	// with it.
}

}  // namespace
