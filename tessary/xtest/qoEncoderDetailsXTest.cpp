// The encoder details window on a real X display: an Xvfb of the test's
// own, Qt on xcb, the widget plug-in's kinds, the application's window
// description and English texts, and the fake formats with preset pages.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <string>

#include "bExportPresets.h"
#include "bFakeApp.h"
#include "eCommon_qt.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "eSash.h"
#include "eSashData.h"
#include "eTestFolder.h"
#include "eView.h"
#include "ewKinds.h"
#include "ewPopup.h"
#include "ewXTestFixture.h"
#include "qoEncoderDetailsGlass.h"
#include "qoGlassTestSupport.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

// Fills the process-wide preset list and language table, builds the encoder details window from
// its XML description, and waits until its buttons show the preset the glass was given by name.
// Owner lends the glass the test body's purse and phoenix by reference, so both have to outlive
// the sash that holds the glass. Texts, presets and view kinds are loaded before the tree is built
// and the glass embedded.
class Owner : public bFakeApp {
public:
	Owner(ePurse& purse, ePhoenix& phoenix) : fPurse(purse), fPhoenix(phoenix) {}
	ePurse& GetPurse() override { return fPurse; }
	ePhoenix* GetPhoenix() override { return &fPhoenix; }

private:
	ePurse& fPurse;
	ePhoenix& fPhoenix;
};

// The texts of the window's keys, and the framework's two buttons.
void load_english_texts()
{
	zRecord file;
	ASSERT_EQ(zXML::ParseFile(zXML::kOptAttributes, &file, TESSARY_RESOURCES_DIR "/patois_encoder_details_en.xml"), 0);
	// The parse result is a holder; its first child, the patois element, is what the table loads.
	ePatois::Default()->Load(*file.Child(0));
	zRecord common;
	const std::string buttons =
		"<patois><language id=\"en\"><dialog_ok s=\"OK\"/><dialog_cancel s=\"Cancel\"/></language></patois>";
	ASSERT_EQ(zXML::ParseBuffer(zXML::kOptAttributes, &common, buttons.c_str(), int32_t(buttons.size())), 0);
	ePatois::Default()->Load(*common.Child(0));
}

std::string button_text(eSash* sash, const char* name)
{
	auto* view = dynamic_cast<eCommon_qt*>(sash->ViewFindByName(name));
	auto* button = view != nullptr ? qobject_cast<QPushButton*>(view->Control().GetMacControl()) : nullptr;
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
	// Two presets share the format Kite, and the window is opened for the second: falling back to
	// the first would show "Kite 720p" and fail, though the format matched.
	folder.Write("presets.xml",
		"<preset_list version=\"1\">"
		"<preset name=\"Kite 720p\" type=\"encoder\"><encoder format=\"Kite\" bitrate=\"2500\"/></preset>"
		"<preset name=\"Kite 1080p\" type=\"encoder\"><encoder format=\"Kite\" bitrate=\"5000\"/></preset>"
		"<preset name=\"Lark radio\" type=\"encoder\"><encoder format=\"Lark\" bitrate=\"128\"/></preset>"
		"</preset_list>\n");
	bExportPresets& presets = bExportPresets::Default();
	// The list is shared by the process, so entries from earlier use go first.
	presets.Clear();
	ASSERT_EQ(presets.LoadFile((folder / "presets.xml").c_str()), 0);
	load_english_texts();

	ePurse purse;
	ePhoenix phoenix;
	phoenix.RegisterBuiltInViews();
	phoenix.RegisterView("eStaticText", &ewStaticText::Make);
	phoenix.RegisterView("eButton", &ewButton::Make);
	phoenix.RegisterView("ePopup", &ewPopup::Make);
	ASSERT_EQ(phoenix.Load(zString(TESSARY_RESOURCES_DIR "/export_gui.xml"), "pro"), 0);
	Owner owner(purse, phoenix);

	eTestWindow window;
	eSashData sashes;
	zObserverHandler handler("encoder details");
	eSash* sash = eSash::Factory(purse, &sashes, sashes.AddSash(), zRecord());
	eView* tree = nullptr;
	ASSERT_EQ(phoenix.NewGUI(purse, zString("/app/gui/*[@name='encoder_details_gui']"), &tree), 0);
	sash->CreateHierarchy(tree);
	handler.AddObserver(sash);
	sash->AttachToWindow(&window);
	sash->EmbedGlass(new qoEncoderDetailsGlass(owner, "Kite 1080p", qoEncoderDetailsGlass::kModeApplication,
		16.0f / 9.0f, nullptr));
	// Zero means a message was handled; the loop drains the queue before the layout is measured.
	while (handler.ObserveOneMessage() == 0) {
	}
	sash->LockWrite();
	sash->RootView()->SetVisibility(true);
	sash->RootView()->compute_min_max();
	// The frame names its last pixels: 0 to 519 is 520 across and 0 to 319 is 320 down, matching
	// the widget's size below.
	sash->RootView()->SetFrame(zRect(0, 0, 519, 319));
	sash->UnlockWrite();
	window.Widget()->move(0, 0);
	window.Widget()->resize(520, 320);
	window.Widget()->show();
	ASSERT_TRUE(eProcessEventsUntil([&] {
		// The native window handle is null until Qt creates it, and exposure comes later from the
		// server.
		return window.Widget()->windowHandle() != nullptr && window.Widget()->windowHandle()->isExposed();
	}));

	EXPECT_TRUE(eProcessEventsUntil([&] {
		return button_text(sash, "encoder_preset") == "Kite 1080p" && button_text(sash, "output_format") == "Kite";
	})) << button_text(sash, "encoder_preset") << " " << button_text(sash, "output_format");
	if (const char* shot = std::getenv("QO_SHOT_PATH")) {
		const std::string command = "xwd -root -silent -display " + std::string(fServer.Name()) + " | convert xwd:- "
			+ shot;
		// The shell returns the status of the pipe's last command, so 0 speaks for convert, not
		// xwd.
		EXPECT_EQ(std::system(command.c_str()), 0) << command;
	}

	sash->DetachFromWindow();
	// The observer's ID is read from the sash, so this comes before the delete.
	handler.RemoveObserver(sash->ObserverID());
	delete sash;
}

}  // namespace
