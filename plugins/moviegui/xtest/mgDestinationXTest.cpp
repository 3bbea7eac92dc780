// The destination editor in the output settings window on a real X
// display: an Xvfb of the test's own, Qt on xcb, the widget plug-in's
// kinds, the application's window description, English texts and shipped
// presets, a document session, and the real movie plug-in, whose movies
// give the export settings plug-in's page. xdotool is the operator's hand.
#include <gtest/gtest.h>

#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bExportPresets.h"
#include "bModule.h"
#include "eQtTestKit.h"
#include "eRuk.h"
#include "eSash.h"
#include "eTestFolder.h"
#include "ewKinds.h"
#include "ewXTestFixture.h"
#include "jigManager.h"
#include "moFiles.h"
#include "moOutputAccessor.h"
#include "moPilt.h"
#include "qoOutputWindowGlass.h"
#include "qoTestOutputWindow.h"
#include "roEngineModule.h"
#include "zBoot.h"
#include "zQuon.h"
#include "zTestPaths.h"

namespace {

// The modules a document session runs on.
zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gDocuments(bModule_Bind);
zBootIncludeModule gRuk(eRuk::boot_Module);

class mgDestinationX : public ewXTestFixture {};

// The operator picks each mode from the page's popup, at the popup's frame:
// the fields of that mode's page show, the others' hide, and the window's
// output follows.
// With QO_SHOT_PATH set, the screen of each mode is kept as
// <QO_SHOT_PATH>_<mode>.png.
TEST_F(mgDestinationX, TheOperatorSwitchesTheFiveModes)
{
	jigManager plugins;
	ASSERT_EQ(plugins.LoadFromPath(zTestPath("Z_PLUGINS_DIR")), 0);
	moFiles::LoadAddons(plugins);
	eTestFolder folder;
	ASSERT_EQ(setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1), 0);
	std::ifstream shipped(zTestPath("APP_RESOURCES_DIR", "encoder_presets.xml"));
	std::stringstream presetsText;
	presetsText << shipped.rdbuf();
	folder.Write("presets.xml", presetsText.str());
	bExportPresets& presets = bExportPresets::Default();
	presets.Clear();
	ASSERT_EQ(presets.LoadFile((folder / "presets.xml").c_str()), 0);
	for (const char* file : {"patois_outwin_en.xml", "patois_encoder_details_en.xml", "patois_moviegui_en.xml"})
		qoLoadTexts(zTestPath("APP_RESOURCES_DIR"), file);
	qoPatoisTexts texts;

	qoTestOutputWindow outputWindow;
	outputWindow.fPhoenix.RegisterView("eCheckBox", &ewCheckBox::Make);
	ASSERT_NO_FATAL_FAILURE(outputWindow.Open(zTestPath("APP_RESOURCES_DIR"), true, 800, 600));
	eSash* sash = outputWindow.Sash();
	qoOutputWindowGlass* glass = outputWindow.fGlass;
	auto pump = [&] { outputWindow.Pump(); };
	ASSERT_NE(sash->ViewFindByName("qt_destination_parent_view"), nullptr);
	ASSERT_EQ(glass->Outputs().ChildCount(), 1);

	const struct {
		const char* keys;  // from the mode before
		const char* field;  // a field of the mode's page
		int32_t type;
		int32_t transport;
		const char* name;
	} steps[] = {
		{"Down", "output_built_publish_point", kMoOutputNetworkStream, kMoTransportBuiltInServer, "builtin"},
		{"Down", "output_unicast_address", kMoOutputNetworkStream, kMoTransportUnicast, "unicast"},
		{"Down", "output_multi_address_video", kMoOutputNetworkStream, kMoTransportMulticast, "multicast"},
		{"Down", "output_local_file", kMoOutputDiskFile, 0, "archive"},
		{"Up sleep 0.2 key Up sleep 0.2 key Up sleep 0.2 key Up", "output_host_name", kMoOutputNetworkStream,
			kMoTransportAnnounce, "announce"},
	};
	const char* fields[] = {"output_host_name", "output_built_publish_point", "output_unicast_address",
		"output_multi_address_video", "output_local_file"};
	auto keep_screen = [&](const char* name) {
		const char* shot = std::getenv("QO_SHOT_PATH");
		if (shot == nullptr)
			return;
		eProcessEventsUntil([] { return false; }, std::chrono::milliseconds(300));
		const std::string command = "xwd -root -silent -display " + std::string(fServer.Name()) +
			" | convert xwd:- " + shot + "_" + name + ".png";
		EXPECT_EQ(std::system(command.c_str()), 0) << command;
	};
	keep_screen("opened");
	for (const auto& step : steps) {
		SCOPED_TRACE(step.name);
		// The popup's menu runs its own event loop once open: the whole
		// gesture is given at once.
		QWidget* popup = qoWidgetOf(sash, "output_mode");
		ASSERT_NE(popup, nullptr);
		const QPoint at = popup->mapToGlobal(popup->rect().center());
		RunInBackground("xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
			" click 1 sleep 1 key " + step.keys + " sleep 0.2 key Return");
		ASSERT_TRUE(eProcessEventsUntil([&] {
			pump();
			const moOutputAccessor output(*glass->Outputs().Child(0));
			QWidget* field = qoWidgetOf(sash, step.field);
			return output.OutputType() == step.type && output.StreamingTransport() == step.transport &&
				field != nullptr && field->isVisible();
		}));
		for (const char* field : fields) {
			QWidget* widget = qoWidgetOf(sash, field);
			ASSERT_NE(widget, nullptr) << field;
			EXPECT_EQ(widget->isVisible(), std::string(field) == step.field) << field;
		}
		keep_screen(step.name);
	}
}

}  // namespace
