/*
 * Loads the plug-in folder, registers each kind its lists offer with a view factory that already
 * has built-in views and a test button, then builds views from XML to see whose maker answered.
 * The plug-in manager has to outlive the factory and the views, since their code may sit in the
 * loaded module.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ePhoenix.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "eXIPlugin.h"
#include "jigManager.h"
#include "xRef.h"
#include "zTestPaths.h"

namespace {

// The build tree's PlugIns folder holds the widget plug-in as programs
// find it beside bin/.
TEST(ewPlugin, LoadsFromThePlugInsFolderAndBuiltInKindsStillWin)
{
	jigManager plugins;  // declared first: it unloads the code last
	ePurse purse;
	ePhoenix phoenix;
	phoenix.RegisterBuiltInViews();
	// Goes in ahead of the plug-in's kinds, so the eButton row below passes only if the earlier
	// registration is kept.
	phoenix.RegisterView("eButton", &eTestButton::Make);
	ASSERT_EQ(plugins.LoadFromPath(zTestPath("Z_PLUGINS_DIR")), 0);

	int32_t kinds = 0;
	jigIterator lists(plugins, "eXIPluginList");
	for (lists.Init(); !lists.Done(); lists.Next()) {
		xRef<eXIPluginList> list;
		ASSERT_EQ(lists.GetInterface(reinterpret_cast<void**>(list.Out())), 0);
		for (int32_t i = 0; i < list->Count(); i++) {
			eXIPlugin* kind = list->Item(i);
			ASSERT_NE(kind, nullptr);
			phoenix.RegisterEntry(new ePluginPhoenix(kind));
			kinds++;
		}
		// An index equal to the count is one past the end and gives null.
		EXPECT_EQ(list->Item(list->Count()), nullptr);
	}
	EXPECT_EQ(kinds, 15);

	const struct {
		const char* tag;
		bool builtIn;        // the test's own button
		bool answersPopup;   // the plug-in's pop-up
	} kCases[] = {
		{"eButton", true, false},
		{"ePopup", false, true},
		{"eSlider", false, false},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.tag);
		eView* view = nullptr;
		const std::string xml = std::string("<") + c.tag + " name='x'/>";
		ASSERT_EQ(phoenix.NewGUIFromXML(purse, zString(xml.c_str()), &view), 0);
		ASSERT_NE(view, nullptr);
		EXPECT_EQ(dynamic_cast<eTestButton*>(view) != nullptr, c.builtIn);
		void* popup = nullptr;
		EXPECT_EQ(view->QueryInterface("ePopup_XI", &popup) == 0, c.answersPopup);
		delete view;
	}
}

}  // namespace
