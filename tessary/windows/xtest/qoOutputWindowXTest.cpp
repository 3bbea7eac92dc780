// The output window on a real X display: an Xvfb of the test's own, Qt on
// xcb, the widget plug-in's kinds, the application's window description
// and English texts, a document session, and the fake formats with
// destination pages. xdotool is the operator's hand.
#include <gtest/gtest.h>

#include <QWidget>
#include <cstdlib>
#include <string>

#include "bExportPresets.h"
#include "eQtTestKit.h"
#include "eSash.h"
#include "eTestFolder.h"
#include "ewXTestFixture.h"
#include "moOutputAccessor.h"
#include "qoDocument.h"
#include "qoGlassTestSupport.h"
#include "qoOutputWindowGlass.h"
#include "qoTestOutputWindow.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

// The window's texts and the framework's two buttons.
void load_english_texts()
{
	qoLoadTexts(zTestPath("TESSARY_RESOURCES_DIR"), "patois_outwin_en.xml");
	qoLoadTexts(zTestPath("TESSARY_RESOURCES_DIR"), "patois_encoder_details_en.xml");
	qoLoadDialogButtons();
}

class qoOutputWindowX : public ewXTestFixture {
protected:
	void Click(QWidget* widget, const QPoint& at)
	{
		const QPoint point = widget->mapToGlobal(at);
		RunInBackground("xdotool mousemove " + std::to_string(point.x()) + " " + std::to_string(point.y()) + " click 1");
	}
	void Click(QWidget* widget) { Click(widget, widget->rect().center()); }
};

// The operator adds an output, gives it another preset and presses OK:
// the document's outputs are the window's. With QO_SHOT_PATH set, the
// screen before OK is kept there as a PNG picture.
TEST_F(qoOutputWindowX, AddAnOutputPickAPresetAndSave)
{
	qoLoadPageFormats();
	eTestFolder folder;
	ASSERT_EQ(setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1), 0);
	folder.Write("presets.xml",
		"<preset_list version=\"1\">"
		"<preset name=\"Kite 720p\" type=\"encoder\"><encoder format=\"Kite\"/></preset>"
		"<preset name=\"Kite 1080p\" type=\"encoder\"><encoder format=\"Kite\"/></preset>"
		"<preset name=\"Lark radio\" type=\"encoder\"><encoder format=\"Lark\"/></preset>"
		"</preset_list>\n");
	bExportPresets& presets = bExportPresets::Default();
	presets.Clear();
	ASSERT_EQ(presets.LoadFile((folder / "presets.xml").c_str()), 0);
	load_english_texts();
	qoPatoisTexts texts;

	qoTestOutputWindow outputWindow;
	ASSERT_NO_FATAL_FAILURE(outputWindow.Open(zTestPath("TESSARY_RESOURCES_DIR"), false, 640, 480));
	qoDocument* document = outputWindow.fSession.fSession->Document();
	eSash* sash = outputWindow.Sash();
	qoOutputWindowGlass* glass = outputWindow.fGlass;
	auto pump = [&] { outputWindow.Pump(); };
	ASSERT_EQ(glass->Outputs().ChildCount(), 1);

	Click(qoWidgetOf(sash, "loc_add_button"));
	ASSERT_TRUE(eProcessEventsUntil([&] {
		pump();
		return glass->Outputs().ChildCount() == 2;
	}));

	// The popup's menu runs its own event loop as soon as it opens, so the
	// hand's whole gesture is given at once: open it on the current preset
	// ("Kite 720p", copied from the first row), two down to "Lark radio".
	QWidget* popup = qoWidgetOf(sash, "encoder_preset");
	const QPoint at = popup->mapToGlobal(popup->rect().center());
	RunInBackground("xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y())
		+ " click 1 sleep 1 key Down sleep 0.2 key Down sleep 0.2 key Return");
	ASSERT_TRUE(eProcessEventsUntil([&] {
		pump();
		const char* preset = moOutputAccessor(*glass->Outputs().Child(1)).PresetName();
		return preset != nullptr && std::string(preset) == "Lark radio";
	}));
	if (const char* shot = std::getenv("QO_SHOT_PATH")) {
		eProcessEventsUntil([] { return false; }, std::chrono::milliseconds(300));
		const std::string command = "xwd -root -silent -display " + std::string(fServer.Name()) + " | convert xwd:- "
			+ shot;
		EXPECT_EQ(std::system(command.c_str()), 0) << command;
	}

	Click(qoWidgetOf(sash, "okay"));
	ASSERT_TRUE(eProcessEventsUntil([&] {
		pump();
		return document->HasAdvancedOutput();
	}));
	zRecord saved;
	document->GetAdvancedOutput(saved);
	ASSERT_EQ(saved.ChildCount(), 2);
	EXPECT_STREQ(moOutputAccessor(*saved.Child(0)).PresetName(), "Kite 720p");
	EXPECT_STREQ(moOutputAccessor(*saved.Child(1)).PresetName(), "Lark radio");
	EXPECT_TRUE(document->IsDirty());
}

}  // namespace
