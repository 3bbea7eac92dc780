// The preset editor on a real X display, in the encoder details window as
// a format's page: an Xvfb of the test's own, Qt on xcb, the widget
// plug-in's kinds, the application's English texts and the installed
// encoders.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "bExportPresets.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eTestFolder.h"
#include "eView.h"
#include "ewKinds.h"
#include "ewXTestFixture.h"
#include "jigManager.h"
#include "mgCodecCatalogue.h"
#include "mgExportGlass.h"
#include "moFiles.h"
#include "qoTestEncoderDetailsWindow.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTestPaths.h"
#include "zXML.h"

namespace {

std::string widget_text(eSash* sash, const char* name)
{
	QWidget* widget = qoWidgetOf(sash, name);
	if (auto* button = qobject_cast<QPushButton*>(widget))
		return button->text().toStdString();
	if (auto* label = qobject_cast<QLabel*>(widget))
		return label->text().toStdString();
	return "<none>";
}

// The editor's view, from its GUI description, under the window's view
// for a format's page.
eView* editor_view(ePhoenix& phoenix, ePurse& purse)
{
	zRecord description;
	// EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
	// A failed lookup leaves the view null, and the caller stops on that.
	EXPECT_EQ(zXML::ParseFile(zXML::kOptAttributes, &description,
		zString(zTestPath("MOVIEGUI_RESOURCES_DIR", "quicktime_gui.xml").c_str())), 0);
	zRecord* gui = description.FindChildByStrVariable(kRukName, "quicktime_gui", false, 3, zRecord::kMatchEqual);
	eView* view = nullptr;
	if (gui != nullptr) {
		EXPECT_EQ(phoenix.NewGUIFromXMLRecord(purse, *gui, &view), 0);
	}
	return view;
}

class mgExportGlassX : public ewXTestFixture {};

// With QO_SHOT_PATH set, the screen is kept there as a PNG picture.
TEST_F(mgExportGlassX, TheEditorShowsInTheEncoderDetailsWindow)
{
	jigManager plugins;
	ASSERT_EQ(plugins.LoadFromPath(zTestPath("Z_PLUGINS_DIR")), 0);
	moFiles::LoadAddons(plugins);
	eTestFolder folder;
	// Set before presets are loaded and windows opened, so that a later lookup of the
	// configuration directory lands in the test's own folder; the final 1 overwrites a value
	// already there.
	ASSERT_EQ(setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1), 0);
	// The codec names, the frame rate and the profile are what the popups are checked for at the
	// end; the profile's number has to show there as "Main".
	const char* preset =
		"<preset name=\"Streaming 640 x 360\" type=\"encoder\"><encoder format=\"QuickTime\">"
		"<track type=\"1986618479\" mo_enabled=\"true\" codecname=\"H.264\" mo_width=\"640\" mo_height=\"360\""
		" fps=\"29.97\" qt_ldr_enabled=\"true\" qt_limitdr=\"800\" profile=\"1835100526\"/>"
		"<track type=\"1635083375\" mo_enabled=\"true\" codecname=\"MPEG-4 Audio\" samplerate=\"44100\" channels=\"2\""
		" bps=\"16\"/></encoder></preset>";
	folder.Write("presets.xml", std::string("<preset_list version=\"1\">") + preset + "</preset_list>\n");
	bExportPresets& presets = bExportPresets::Default();
	// Default() hands out a shared object, so it is emptied first: only the preset written above
	// should be found.
	presets.Clear();
	ASSERT_EQ(presets.LoadFile((folder / "presets.xml").c_str()), 0);
	for (const char* file : {"patois_encoder_details_en.xml", "patois_moviegui_en.xml"})
		qoLoadTexts(zTestPath("APP_RESOURCES_DIR"), file);
	qoLoadDialogButtons();

	qoTestEncoderDetailsWindow details;
	ePurse& purse = details.fPurse;
	ePhoenix& phoenix = details.fPhoenix;
	// The kinds are registered before Open and editor_view build views through this phoenix. Radio
	// buttons share the check box's maker.
	phoenix.RegisterView("eCheckBox", &ewCheckBox::Make);
	phoenix.RegisterView("eRadioButton", &ewCheckBox::Make);
	phoenix.RegisterView("eSlider", &ewSlider::Make);
	phoenix.RegisterView("eTextField", &ewTextField::Make);
	// A fatal failure inside Open only returns from Open; the macro makes it end this test too.
	ASSERT_NO_FATAL_FAILURE(details.Open(zTestPath("APP_RESOURCES_DIR"), "Streaming 640 x 360"));
	qoTestSashWindow& window = details.fWindow;
	eSash* sash = window.Sash();

	// The page the format's plug-in object gives: the editor over the preset.
	zRecord edited;
	presets.GetPreset("Streaming 640 x 360", &edited, nullptr);
	eView* page = editor_view(phoenix, purse);
	ASSERT_NE(page, nullptr);
	// The write lock covers the whole change to the view tree, from finding the container to
	// attaching the page, and is released before the glass is embedded.
	sash->LockWrite();
	eView* container = sash->ViewFindByName("for_export");
	container->AddChildView(page);
	page->SetVisibility(true);
	page->AttachToWindow();
	sash->UnlockWrite();
	// The glass comes after the page is attached, as it works on the editor's views inside this
	// window; it starts from the preset record fetched above.
	window.Embed(new mgExportGlass(purse, edited, mgExportGlass::kOutputStream, mgExportGlass::kAspect16By9,
		mgCodecCatalogue::Installed()));
	ASSERT_NO_FATAL_FAILURE(window.Show(640, 480));

	// All four texts must be right in the same pass while events are processed. If the wait runs
	// out, the texts streamed behind it show which one was wrong.
	EXPECT_TRUE(eProcessEventsUntil([&] {
		return widget_text(sash, "video_compressor_popup") == "H.264" &&
			widget_text(sash, "audio_compressor_popup") == "MPEG-4 Audio" &&
			widget_text(sash, "video_fps_combo") == "29.97" && widget_text(sash, "profile_popup") == "Main";
	})) << widget_text(sash, "video_compressor_popup") << " " << widget_text(sash, "audio_compressor_popup") << " "
		<< widget_text(sash, "video_fps_combo") << " " << widget_text(sash, "profile_popup");
	EXPECT_EQ(widget_text(sash, "encoder_preset"), "Streaming 640 x 360");
	// Here the variable is the picture's whole path, with nothing appended. The shell reports the
	// status of the pipe's last command, so the check below sees convert's result, not xwd's.
	if (const char* shot = std::getenv("QO_SHOT_PATH")) {
		const std::string command = "xwd -root -silent -display " + std::string(fServer.Name()) + " | convert xwd:- "
			+ shot;
		EXPECT_EQ(std::system(command.c_str()), 0) << command;
	}
}

}  // namespace
