// The output window on a real X display: an Xvfb of the test's own, Qt on
// xcb, the widget plug-in's kinds, the application's window description
// and English texts, a document session, and the fake formats with
// destination pages. xdotool is the operator's hand.
#include <gtest/gtest.h>

#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <string>

#include "bExportPresets.h"
#include "bFakeApp.h"
#include "bGuiHooks.h"
#include "bTestFakes.h"
#include "eCommon_qt.h"
#include "eGridDrawCells.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "eSash.h"
#include "eSashData.h"
#include "eTestFolder.h"
#include "eView.h"
#include "ewGridList.h"
#include "ewKinds.h"
#include "ewPopup.h"
#include "ewXTestFixture.h"
#include "moOutputAccessor.h"
#include "qoActions.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoGlassTestSupport.h"
#include "qoOutputWindowGlass.h"
#include "qoTestSession.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

class Owner : public bFakeApp {
public:
	Owner(ePurse& purse, ePhoenix& phoenix) : fPurse(purse), fPhoenix(phoenix) {}
	ePurse& GetPurse() override { return fPurse; }
	ePhoenix* GetPhoenix() override { return &fPhoenix; }

private:
	ePurse& fPurse;
	ePhoenix& fPhoenix;
};

void load_texts(const char* path)
{
	zRecord file;
	ASSERT_EQ(zXML::ParseFile(zXML::kOptAttributes, &file, path), 0) << path;
	ePatois::Default()->Load(*file.Child(0));
}

void load_english_texts()
{
	load_texts(TESSARY_RESOURCES_DIR "/patois_outwin_en.xml");
	load_texts(TESSARY_RESOURCES_DIR "/patois_encoder_details_en.xml");
	zRecord common;
	const std::string buttons =
		"<patois><language id=\"en\"><dialog_ok s=\"OK\"/><dialog_cancel s=\"Cancel\"/></language></patois>";
	ASSERT_EQ(zXML::ParseBuffer(zXML::kOptAttributes, &common, buttons.c_str(), int32_t(buttons.size())), 0);
	ePatois::Default()->Load(*common.Child(0));
}

// The library's texts from the language tables, as the application gives them.
class PatoisTexts : public bGuiHooks {
public:
	PatoisTexts() { Install(this); }
	~PatoisTexts() override { Install(nullptr); }
	zString Lookup(const char* key) override { return zString(ePatois::Default()->Lookup(key)); }
};

QWidget* widget_of(eSash* sash, const char* name)
{
	auto* view = dynamic_cast<eCommon_qt*>(sash->ViewFindByName(name));
	return view != nullptr ? view->Control().GetMacControl() : nullptr;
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
	PatoisTexts texts;

	eGridDrawCellManager painters;
	painters.RegisterFrameworkPainters();
	ePurse purse;
	purse.drawCells = &painters;
	ePhoenix phoenix;
	phoenix.RegisterBuiltInViews();
	for (const auto& [tag, make] : {std::pair{"eStaticText", &ewStaticText::Make}, {"eButton", &ewButton::Make},
			 {"ePopup", &ewPopup::Make}, {"eTextField", &ewTextField::Make}, {"eGridList", &ewGridList::Make}})
		phoenix.RegisterView(tag, make);
	ASSERT_EQ(phoenix.Load(zString(TESSARY_RESOURCES_DIR "/export_gui.xml"), "pro"), 0);
	Owner owner(purse, phoenix);
	qoTestSession session({new bFakeMold("file"), new bFakeMold("capture"), new bFakeMold("veil"),
		new bFakeMold("transition"), new bFakeMold("filter"), new bFakeMold("border")});
	qoDocument* document = session.fSession->Document();

	eTestWindow window;
	eSashData sashes;
	zObserverHandler handler("output window");
	eSash* sash = eSash::Factory(purse, &sashes, sashes.AddSash(), zRecord());
	eView* tree = nullptr;
	ASSERT_EQ(phoenix.NewGUI(purse, zString("/app/gui/*[@name='output_gui']"), &tree), 0);
	sash->CreateHierarchy(tree);
	handler.AddObserver(sash);
	sash->AttachToWindow(&window);
	auto* glass = new qoOutputWindowGlass(owner, session.fSession.get(), qoActions::kJobBroadcast, false,
		qoOutputWindowSettings());
	sash->EmbedGlass(glass);
	auto pump = [&] {
		while (handler.ObserveOneMessage() == 0) {
		}
	};
	pump();
	sash->LockWrite();
	sash->RootView()->SetVisibility(true);
	sash->RootView()->compute_min_max();
	sash->RootView()->SetFrame(zRect(0, 0, 639, 479));
	sash->UnlockWrite();
	window.Widget()->move(0, 0);
	window.Widget()->resize(640, 480);
	window.Widget()->show();
	ASSERT_TRUE(eProcessEventsUntil([&] {
		return window.Widget()->windowHandle() != nullptr && window.Widget()->windowHandle()->isExposed();
	}));
	ASSERT_EQ(glass->Outputs().ChildCount(), 1);

	Click(widget_of(sash, "loc_add_button"));
	ASSERT_TRUE(eProcessEventsUntil([&] {
		pump();
		return glass->Outputs().ChildCount() == 2;
	}));

	// The popup's menu runs its own event loop as soon as it opens, so the
	// hand's whole gesture is given at once: open it on the current preset
	// ("Kite 720p", copied from the first row), two down to "Lark radio".
	QWidget* popup = widget_of(sash, "encoder_preset");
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

	Click(widget_of(sash, "okay"));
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

	sash->DetachFromWindow();
	handler.RemoveObserver(sash->ObserverID());
	delete sash;
}

}  // namespace
