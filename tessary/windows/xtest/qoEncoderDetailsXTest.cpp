// The encoder details window on a real X display: an Xvfb of the test's
// own, Qt on xcb, the widget plug-in's kinds, the application's window
// description and English texts, and the fake formats with preset pages.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "bExportPresets.h"
#include "eQtTestKit.h"
#include "eSash.h"
#include "eTestFolder.h"
#include "ewXTestFixture.h"
#include "qoGlassTestSupport.h"
#include "qoTestEncoderDetailsWindow.h"
#include "zTestPaths.h"

namespace {

std::string button_text(eSash* sash, const char* name)
{
	auto* button = qobject_cast<QPushButton*>(qoWidgetOf(sash, name));
	return button != nullptr ? button->text().toStdString() : "<none>";
}

class qoEncoderDetailsX : public ewXTestFixture {};

// The window shows the preset it was opened for and its format; with
// QO_SHOT_PATH set, the screen is kept there as a PNG picture.
TEST_F(qoEncoderDetailsX, ShowsThePresetAndItsFormat)
{
	qoLoadPageFormats();
	eTestFolder folder;
	ASSERT_EQ(setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1), 0);
	folder.Write("presets.xml",
		"<preset_list version=\"1\">"
		"<preset name=\"Kite 720p\" type=\"encoder\"><encoder format=\"Kite\" bitrate=\"2500\"/></preset>"
		"<preset name=\"Kite 1080p\" type=\"encoder\"><encoder format=\"Kite\" bitrate=\"5000\"/></preset>"
		"<preset name=\"Lark radio\" type=\"encoder\"><encoder format=\"Lark\" bitrate=\"128\"/></preset>"
		"</preset_list>\n");
	bExportPresets& presets = bExportPresets::Default();
	presets.Clear();
	ASSERT_EQ(presets.LoadFile((folder / "presets.xml").c_str()), 0);
	// The texts of the window's keys, and the framework's two buttons.
	qoLoadTexts(zTestPath("TESSARY_RESOURCES_DIR"), "patois_encoder_details_en.xml");
	qoLoadDialogButtons();

	qoTestEncoderDetailsWindow details;
	ASSERT_NO_FATAL_FAILURE(details.Open(zTestPath("TESSARY_RESOURCES_DIR"), "Kite 1080p"));
	ASSERT_NO_FATAL_FAILURE(details.fWindow.Show(520, 320));
	eSash* sash = details.fWindow.Sash();

	EXPECT_TRUE(eProcessEventsUntil([&] {
		return button_text(sash, "encoder_preset") == "Kite 1080p" && button_text(sash, "output_format") == "Kite";
	})) << button_text(sash, "encoder_preset") << " " << button_text(sash, "output_format");
	if (const char* shot = std::getenv("QO_SHOT_PATH")) {
		const std::string command = "xwd -root -silent -display " + std::string(fServer.Name()) + " | convert xwd:- "
			+ shot;
		EXPECT_EQ(std::system(command.c_str()), 0) << command;
	}
}

}  // namespace
