#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ePatois.h"
#include "eRukVocabulary.h"
#include "eWindowInfoStore.h"
#include "eWindowManager.h"
#include "jigManager.h"
#include "moFiles.h"
#include "qoAppTestKit.h"
#include "zBootTestEnvironment.h"
#include "zRecord.h"

namespace {

using qoAppTestKit::FolderTree;
using qoAppTestKit::TestApp;

std::string read_file(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

struct ChokeCase {
	const char* name;
	const char* skipPlugins;           // PlugIns/ entries left out
	const char* removed;               // a resource removed
	const char* broken;                // a resource overwritten with text that does not parse
	const char* choke;                 // the message key, null when start-up succeeds
	bool localised;                    // the alert's body is the key's text rather than the key
};

void PrintTo(const ChokeCase& c, std::ostream* out)
{
	*out << c.name;
}

const ChokeCase kChokes[] = {
	{"no_pro_description", "", "glimova_pro.xml", nullptr, "startup_quorvel_xml", false},
	{"no_free_description", "", "glimova_free.xml", nullptr, "startup_quorvel_xml", false},
	{"no_dialogs", "", "dialogs_gui.xml", nullptr, "startup_dialogs_xml", false},
	{"no_quicktime_format", "ffmovie", nullptr, nullptr, "startup_no_qtdll", true},
	{"broken_presets", "", nullptr, "encoder_presets.xml", "startup_export_xml", false},
	{"everything_present", "", nullptr, nullptr, nullptr, false},
};

class StartupChokes : public ::testing::TestWithParam<ChokeCase> {};

// Each choke ends the run with a failure, its alert and the same text on
// standard error, and no shutdown; with nothing missing the run reaches
// the event loop and shuts down.
TEST_P(StartupChokes, EndsAtTheChokePointOrReachesTheLoop)
{
	const ChokeCase& c = GetParam();
	FolderTree tree(c.skipPlugins);
	if (c.removed != nullptr)
		tree.Remove(c.removed);
	if (c.broken != nullptr)
		tree.Write(c.broken, "<preset_list><unclosed>");
	qoAppTestKit::TakeAlerts();
	TestApp app(tree);
	std::vector<std::string> dialogs;  // the service's dialogs a window can be built for
	app.fScenario = [&](TestApp& self) {
		for (const char* name : {"glimova_login_dialog", "glimova_settings_dialog", "glimova_recording_meta_data_dialog"}) {
			if (self.CanShowWindow(zString(name), zString((std::string(name) + "_gui").c_str())))
				dialogs.push_back(name);
		}
	};
	testing::internal::CaptureStderr();
	const int32_t result = app.RunToLoop();
	const std::string errors = testing::internal::GetCapturedStderr();
	const auto alerts = qoAppTestKit::TakeAlerts();
	if (c.choke == nullptr) {
		EXPECT_EQ(result, 0);
		EXPECT_TRUE(app.fReachedLoop);
		EXPECT_EQ(app.fShutdowns, 1);
		EXPECT_TRUE(alerts.empty()) << alerts.front().header << ": " << alerts.front().body;
		EXPECT_EQ(dialogs.size(), 3u);
		return;
	}
	const std::string text = ePatois::Default()->Lookup(c.choke);
	EXPECT_NE(text, c.choke) << "the key has no English text";
	EXPECT_NE(result, 0);
	EXPECT_FALSE(app.fReachedLoop);
	EXPECT_EQ(app.fShutdowns, 0);
	ASSERT_EQ(alerts.size(), 1u);
	EXPECT_EQ(alerts[0].header, "startup_fail");
	EXPECT_EQ(alerts[0].body, c.localised ? text : std::string(c.choke));
	EXPECT_NE(errors.find("vantrel: " + text), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupChokes, ::testing::ValuesIn(kChokes),
	[](const ::testing::TestParamInfo<ChokeCase>& info) { return std::string(info.param.name); });

// The descriptions are read after the view plug-ins were loaded and before
// the movie formats are handed to the media library.
TEST(StartupOrder, DescriptionsComeBetweenViewPluginsAndMovieFormats)
{
	FolderTree tree;
	tree.Remove("glimova_pro.xml");
	TestApp app(tree);
	testing::internal::CaptureStderr();
	ASSERT_NE(app.RunToLoop(), 0);
	testing::internal::GetCapturedStderr();
	qoAppTestKit::TakeAlerts();
	EXPECT_GT(app.Plugins()->CountPlugins(), 0);
	moFormatsIterator* formats = moFiles::CreateFormatIterator();
	EXPECT_EQ(formats, nullptr);
	delete formats;
}

// Before the framework's services exist, a choke is only traced.
TEST(StartupChokePoint, WithoutServicesOnlyTraces)
{
	FolderTree tree;
	TestApp app(tree);
	testing::internal::CaptureStderr();
	EXPECT_EQ(app.startup_choke_point("startup_buffergroup"), -1);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_TRUE(qoAppTestKit::TakeAlerts().empty());
	EXPECT_FALSE(app.IsRunning());
	const std::string trace = read_file(std::string(zTestTraceFolder()) + "/" + zTestTraceLogName());
	EXPECT_NE(trace.find("qoApp::startup_choke_point - no purse for choke message 'startup_buffergroup'"),
		std::string::npos);
}

zRecord* window_class(uint32_t windowClass, int32_t left)
{
	auto* info = new zRecord();
	info->SetInt32(kRukWindowClass, int32_t(windowClass));
	info->SetInt32("left", left);
	return info;
}

// A quit keeps the places of five window classes in a fixed order, and the
// next start hands them to the window manager.
TEST(WindowInformation, QuitSavesFiveClassesInOrderAndTheNextStartRestoresThem)
{
	FolderTree tree;
	{
		TestApp app(tree);
		zRecord saved;
		for (uint32_t windowClass : {'bEnP', 'sEdt', 'qoxW', 'pref', 'exdv', 'bTRe', 'vWEO'})
			saved.AddChild(window_class(windowClass, 10));
		app.SetPrefsGroup(qoApp::kWindowInformation, saved);
		ASSERT_EQ(app.RunToLoop(), 0);
	}
	TestApp app(tree);
	std::vector<int32_t> restored;
	app.fScenario = [&](TestApp& self) {
		const eWindowInfoStore& store = self.WindowManager()->WindowClassInfo();
		for (int32_t i = 0; i < store.Count(); i++)
			restored.push_back(store.At(i)->AsInt32(kRukWindowClass, 0));
	};
	ASSERT_EQ(app.RunToLoop(), 0);
	const std::vector<int32_t> expected = {'vWEO', 'pref', 'qoxW', 'bTRe', 'bEnP'};
	EXPECT_EQ(restored, expected);
	zRecord group;
	ASSERT_EQ(app.GetPrefsGroup(qoApp::kWindowInformation, group), 0);
	ASSERT_EQ(group.ChildCount(), 5);
	for (int32_t i = 0; i < 5; i++)
		EXPECT_EQ(group.Child(uint32_t(i))->AsInt32(kRukWindowClass, 0), expected[size_t(i)]);
}

}  // namespace
