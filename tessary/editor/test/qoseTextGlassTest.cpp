// The title text panel in a window of the Qt layer with the widget
// plug-in's text fields, buttons, popups and slider, on a session over the
// document library's fakes: title templates are fake title assets whose
// renderers describe a title record of the test's own, or the shipped
// templates drawn by the real title renderer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bKeys.h"
#include "bPrefs.h"
#include "qoAssetGridSource.h"
#include "bShotAccessors.h"
#include "bShotModel.h"
#include "clFontManager.h"
#include "clPictureProvider.h"
#include "clTovar.h"
#include "clVeil.h"
#include "clVeilRecord.h"
#include "eChooseFont.h"
#include "eCommon_qt.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eSashData.h"
#include "eView.h"
#include "qoActions.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoEditorModel.h"
#include "qoseBench.h"
#include "qoseFakeHost.h"
#include "qoAssetGridGlass.h"
#include "qoAssetGridSource.h"
#include "qoseTextGlass.h"
#include "roPlatform.h"
#include "roVeilRenderer.h"
#include "zList.h"
#include "zQuonStrings.h"
#include "zTable.h"
#include "zTestPaths.h"
#include "zUndo.h"
#include "zXML.h"

namespace {

// Drives the title text panel as a user would and reads back the title it leaves in the shot. The
// fixture registers two fake templates, opens a session with a new shot, gives that shot a text
// layer with an empty channel, and embeds the panel in a window. A test then adds the templates,
// changes a view, sends a command or answers a picker, and pumps the events through. Results come
// from the channel's stored title, the widgets, the undo stack and the document's dirty flag.
// Templates must be added before the first typing, because an empty channel gets its title from
// the first of them.
constexpr const char* kTextGlassWindow = R"(
<eFlow direction='v' gap='4'>
	<eGridFlow name='qose_text_tmpl_gridflow' min_height='80'/>
	<eSearchField name='qose_text_tmpl_searchfield'/>
	<ePopup name='qose_text_tmpl_popup'/>
	<eButton name='qose_text_tmpl_biggger' title='+' command='cmd_text_tmpl_bigger'/>
	<eButton name='qose_text_tmpl_smaller' title='-' command='cmd_text_tmpl_smaller'/>
	<eStaticText name='qose_text_tmpl_helparea' title=''/>
	<eTextField name='qose_veil_text_1'/>
	<eButton name='qose_veil_Aa_1' title='Aa' command='cmd_text_1_Aa'/>
	<eButton name='qose_veil_color_1' title='Colour' command='cmd_text_1_color'/>
	<ePopup name='veil_just_1'/>
	<eTextField name='qose_veil_text_2'/>
	<eButton name='qose_veil_Aa_2' title='Aa' command='cmd_text_2_Aa'/>
	<eButton name='qose_veil_color_2' title='Colour' command='cmd_text_2_color'/>
	<ePopup name='veil_just_2'/>
	<eTextField name='qose_veil_text_3'/>
	<eButton name='qose_veil_Aa_3' title='Aa' command='cmd_text_3_Aa'/>
	<eButton name='qose_veil_color_3' title='Colour' command='cmd_text_3_color'/>
	<ePopup name='veil_just_3'/>
	<eFlow name='qose_veil_bg_group' direction='h'>
		<eSlider name='qose_veil_bg_alpha' range_min='0' range_max='1'/>
	</eFlow>
</eFlow>)";

// A title of the lines given, with a background when asked.
zRecord title_of(const char* unique, std::vector<const char*> lines, bool background)
{
	zRecord title("veil_graphic");
	title.SetCString(kKeyUniqueID, unique);
	title.SetInt32(kTovarWidth, 640);
	title.SetInt32(kTovarHeight, 120);
	// A title made without a background has no kVarColor set here. The opacity test depends on
	// this colour: it changes the alpha of 200 and expects red to stay 10.
	if (background)
		title.SetColor(kVarColor, zColor(10, 20, 30, 200));
	// Text ids count from 1 in the order of the lines, so "One", "Two", "Three" get 1, 2 and 3,
	// the same numbers the widget names end in.
	int32_t id = 1;
	for (const char* line : lines) {
		// On the heap because the title goes on holding it as a child after this turn of the loop.
		auto* text = new zRecord("text");
		text->SetInt32(kTovarTextID, id++);
		text->SetCString(kTovarText, line);
		// Tests rely on both defaults: "lv" is what the pop-ups show as "Left", and the font id
		// "title" must still be there after a refused font choice.
		text->SetCString(kTovarJustification, "lv");
		text->SetCString(kTovarFontID, "title");
		title.AddChild(text);
	}
	return title;
}

// The fonts of the real title renderers, which may live as long as the
// process.
clFontManager& title_fonts()
{
	// Made on the first call and shared by the fixture's mold and by inked_pixels, so it outlasts
	// any single test.
	static clFontManager fonts;
	return fonts;
}

// The title drawn alone: the number of pixels it touches (-1 when it
// cannot be drawn).
int32_t inked_pixels(const zRecord& title)
{
	clVeil veil(title_fonts(), title);
	zRect extent;
	if (veil.LayerInfo(&extent, 3, nullptr, nullptr) != 0)
		return -1;
	// The extent's right and bottom edges are inclusive, hence the + 1: an extent from 0 to 639 is
	// 640 pixels wide.
	const int32_t width = extent.right - extent.left + 1;
	// Starts all zero, so a pixel that is not zero afterwards was touched by the drawing. Both
	// factors are widened to size_t before the multiplication, so the product is not formed in 32
	// bits.
	std::vector<uint32_t> pixels(size_t(width) * size_t(extent.bottom - extent.top + 1), 0);
	clPathPictureProvider provider(zList<const zString*>{});
	// The third argument is the length of a row in bytes, four for each uint32_t pixel.
	if (veil.BuildToBuffer(pixels.data(), extent, width * 4, provider, 3, 0, nullptr) != 0)
		return -1;
	int32_t inked = 0;
	for (uint32_t pixel : pixels)
		inked += pixel != 0 ? 1 : 0;
	return inked;
}

// The editor window shows its panels again on a refresh.
class RefreshingHost : public qoseFakeHost {
public:
	using qoseFakeHost::qoseFakeHost;
	void RefreshEditor() override
	{
		qoseFakeHost::RefreshEditor();
		// A refresh can come before SetUp has made the panel; there is nothing to redraw then.
		if (fPanel != nullptr)
			fPanel->DataToScreen();
	}
	qoseTextGlass* fPanel = nullptr;
};

// The platform's font panel as the test sees it.
class FakeFontPanel : public eChooseFont::Panel {
public:
	bool IsVisible() override { return fVisible; }
	bool IsActive() override { return false; }
	void SetVisible(bool visible) override { fVisible = visible; }
	// Keeps the line the panel was last pointed at, or 0 when the record names none, so a test can
	// see a retarget without a real panel.
	void SetSelection(const zRecord& font) override { fLine = font.AsInt32(kTovarTextID, 0); }
	bool fVisible = false;
	int32_t fLine = 0;
};

// Holds one panel on one new shot, built afresh for each test. Helpers that check with ASSERT
// return void, and a failed ASSERT leaves just the helper, not the test that called it; helpers
// that return a value use EXPECT instead.
class qoseTextGlassTest : public qoseSessionFixture {
protected:
	void SetUp() override
	{
		qoseSessionFixture::SetUp();
		// After the fakes: it draws the "veil_template" sources, which no
		// fake claims.
		fMolds.AddMold(roVeilMold_New(zList<const zString*>{}, &title_fonts()));
		// The editor's own English texts, which its pop-ups' items name.
		zRecord texts;
		ASSERT_EQ(zXML::ParseFile(zXML::kOptAttributes, &texts,
			zTestPath("TESSARY_RESOURCES_DIR", "patois_shoted_en.xml").c_str()), 0);
		ePatois::Default()->Load(*texts.Child(0));
		// The fake streams keep the addresses of these records, so they are members that live as
		// long as the fixture and not locals of SetUp.
		fThreeLines = std::make_unique<zRecord>(title_of("veil:three", { "One", "Two", "Three" }, true));
		fTwoLines = std::make_unique<zRecord>(title_of("veil:two", { "First", "Second" }, false));
		// The order fixes the indices used throughout: fTemplateIDs[0] is the three-line template
		// and fTemplateIDs[1] the two-line one. It also decides which template a first typing
		// uses.
		Template("veil:three", *fThreeLines);
		Template("veil:two", *fTwoLines);
		MakeSession(roPlatform::kVideoGroupMemory, 'ntsc');
		fEditor = fSession->EditorModel();
		fAssets = fSession->Document()->AssetManager();
		fHost = std::make_unique<RefreshingHost>(fEditor, fAssets, fSession.get());
		bShotAccessor shot;
		ASSERT_EQ(fEditor->NewShot(&shot, false), 0);
		bLayerAccessor layer;
		// The layer and its channel are made here, but the channel gets no source, so
		// SourceAsset() is 0 when a test begins.
		ASSERT_EQ(shot.find_layer(&layer, kLayerText, true), 0);
		bChannelAccessor channel;
		ASSERT_EQ(layer.FindChannelA(&channel, true), 0);
		// The host records its edits on this undo stack, which is the one Marks() counts.
		fHost->Edit(shot.GetRecordID(), &fUndo, kLayerText, 0);
		eChooseFont::SetPanel(&fFontPanel);
		qoseRegisterKinds(fPhoenix);
		fWindow = std::make_unique<qoseWindow>(fPhoenix, fPurse, kTextGlassWindow, 500, 500);
		ASSERT_TRUE(fWindow->IsBuilt());
		fGlass = new qoseTextGlass(fPurse, fHost.get());
		// Set before the panel is embedded, so that a refresh from here on reaches it.
		fHost->fPanel = fGlass;
		fWindow->Embed(fGlass);
		fWindow->Layout();
	}
	void TearDown() override
	{
		// The window goes first because its panel uses the host. The font panel is global and
		// points at a member of this fixture, so it is taken back before the fixture ends. The
		// host goes before the base's TearDown, since it holds pointers into the session.
		fWindow.reset();
		eChooseFont::SetFontPanelVisibility(false);
		eChooseFont::SetPanel(nullptr);
		fHost.reset();
		qoseSessionFixture::TearDown();
	}
	// A title template whose renderer describes the title; the document's
	// asset manager is made later and finds it through the fake mold.
	void Template(const char* url, const zRecord& title)
	{
		bFakeStream stream;
		// Stores the address and not a copy: the title passed in must outlive the renderers made
		// from this stream.
		stream.description = &title;
		fVeils->SetStreams(url, { stream });
		zRecord description = Description("veil", url);
		description.SetInt32(kKeyMediaType, kMediaTitleTemplate);
		description.SetCString(kKeyUniqueID, url);
		// Only collected here, as there is no asset manager yet; AddTemplates hands the
		// descriptions over once a test calls it.
		fTemplateDescriptions.push_back(description);
	}
	void AddTemplates()
	{
		for (const zRecord& description : fTemplateDescriptions) {
			int32_t id = 0;
			ASSERT_EQ(fAssets->AddAsset(description, &id, nullptr, false), 0);
			// Ids are kept in the order of the descriptions, so an index means the same template
			// in both lists.
			fTemplateIDs.push_back(id);
		}
		// The session's events are handled before the window's, so the panel's grid has its
		// templates when this returns and tests can count them at once.
		Pump();
		fWindow->Pump();
	}
	// The application's own templates, each drawn by a real title
	// renderer, as the session's asset list makes them.
	void ShippedTemplates()
	{
		zRecord file;
		ASSERT_EQ(zXML::ParseFile(zXML::kOptAttributes, &file, zTestPath("TESSARY_RESOURCES_DIR", "veil_templates.xml").c_str()), 0);
		// Takes either shape of the parsed file: the record is the list itself, or a wrapper with
		// the list as its first child.
		const zRecord* list = std::strcmp(file.AsCString(kVarXMLTag, ""), "veil_templates") == 0 ? &file : file.Child(0);
		ASSERT_NE(list, nullptr);
		for (const zRecord* entry : list->Children()) {
			zRecord description;
			description.SetCString(kKeyType, "veil_template");
			description.SetCString(kKeyName, entry->AsCString(kKeyName, ""));
			description.SetCString(kKeyUniqueID, entry->AsCString(kKeyUniqueID, ""));
			// The entry is copied because the description needs a child of its own while the
			// parsed file keeps the original. Ids are not kept in fTemplateIDs here, so tests on
			// the shipped templates cannot index it.
			description.AddChild(new zRecord(*entry));
			int32_t id = 0;
			ASSERT_EQ(fAssets->AddAsset(description, &id, nullptr, false), 0);
		}
		Pump();
		fWindow->Pump();
	}
	void Type(int32_t line, const char* text)
	{
		const std::string name = "qose_veil_text_" + std::to_string(line);
		fWindow->Sash()->LockWrite();
		// Replaces the whole text of the field, so typing "a" and then "ab" is two calls with the
		// full text each time. Setting the text already there sends no notification and is no
		// edit.
		fWindow->View(name.c_str())->SetCString(kRukText, text, kNotifyIfChanged);
		fWindow->Sash()->UnlockWrite();
		fWindow->Pump();
	}
	void Focus(int32_t line, bool gained)
	{
		const std::string name = "qose_veil_text_" + std::to_string(line);
		fWindow->Sash()->LockWrite();
		// Notifies even when the value stays the same, so a second Focus(2, true) reaches the
		// panel again, which the font panel test needs.
		fWindow->View(name.c_str())->SetBool(kRukFocus, gained, kNotifyAlways);
		fWindow->Sash()->UnlockWrite();
		fWindow->Pump();
	}
	template <class Widget>
	Widget* WidgetOf(const std::string& name)
	{
		// Gives null when the view is missing, is not one of the Qt layer's, or has a control of
		// another class than the one asked for.
		auto* view = dynamic_cast<eCommon_qt*>(fWindow->View(name.c_str()));
		return view != nullptr ? qobject_cast<Widget*>(view->Control().GetMacControl()) : nullptr;
	}
	// A user's choice in a pop-up: a click on its button opens its menu,
	// where the item of the title given is made current and Return
	// pressed. Nothing is chosen when no menu opens.
	void Choose(const std::string& popup, const char* title)
	{
		// Started before the click, because an open menu may run its own event loop inside
		// click(), and code after the click would then wait for the menu to close. As a local it
		// also ends with this method, so a menu that never opens leaves no timer behind.
		QTimer menuOpen;
		QObject::connect(&menuOpen, &QTimer::timeout, &menuOpen, [&menuOpen, wanted = QString(title)] {
			auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
			if (menu == nullptr)
				return;
			// Stopped before the key is sent, so that a later tick cannot press Return a second
			// time.
			menuOpen.stop();
			for (QAction* action : menu->actions()) {
				if (action->text() == wanted)
					menu->setActiveAction(action);
			}
			QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
			QApplication::sendEvent(menu, &press);
		});
		menuOpen.start(5);
		auto* button = WidgetOf<QPushButton>(popup);
		ASSERT_NE(button, nullptr) << popup;
		button->click();
		fWindow->Pump();
	}
	// What each line's widgets show: its field's text, its pop-up's
	// button, and "off" for every one of its four widgets not in use.
	std::vector<std::string> Lines()
	{
		std::vector<std::string> lines;
		for (int32_t line = 1; line <= 3; line++) {
			const std::string n = std::to_string(line);
			auto* field = WidgetOf<QLineEdit>("qose_veil_text_" + n);
			auto* popup = WidgetOf<QPushButton>("veil_just_" + n);
			auto* font = WidgetOf<QPushButton>("qose_veil_Aa_" + n);
			auto* colour = WidgetOf<QPushButton>("qose_veil_color_" + n);
			if (field == nullptr || popup == nullptr || font == nullptr || colour == nullptr) {
				// Still adds an entry, so there are three in the result and line n stays at index
				// n - 1.
				lines.push_back("<no widgets>");
				continue;
			}
			// Builds for example "Berlin|Left", and "Berlin|Left|off|off|off|off" when all four
			// widgets are disabled. One "|off" tells that some widget is disabled, not which.
			std::string shown = field->text().toStdString() + "|" + popup->text().toStdString();
			for (QWidget* widget : std::vector<QWidget*>{ field, popup, font, colour })
				shown += widget->isEnabled() ? "" : "|off";
			lines.push_back(shown);
		}
		return lines;
	}
	int32_t SourceAsset()
	{
		// An id of 0 means the channel has no title asset yet.
		bChannelAccessor channel;
		EXPECT_EQ(fGlass->GetSelectedChannel(&channel), 0);
		return channel.SourceAsset();
	}
	std::unique_ptr<zRecord> Title()
	{
		// Reads into a new record on each call: a title fetched earlier does not follow later
		// edits. Tests fetch again after an edit, or keep the old one to compare with.
		auto title = std::make_unique<zRecord>();
		bChannelAccessor channel;
		EXPECT_EQ(fGlass->GetSelectedChannel(&channel), 0);
		channel.GetVeilGraphic(title.get());
		return title;
	}
	std::string LineOf(zRecord& title, int32_t line, zVarID field = kTovarText)
	{
		clVeilRecord::Text text;
		if (clVeilRecord(title).GetText(text, line) != 0)
			return "<none>";
		return text.Record()->AsCString(field, "<unset>");
	}
	int32_t Marks()
	{
		// Undo steps are counted by their mark entries; the entries of the single edits between
		// two marks do not count.
		int32_t count = 0;
		for (zRecord* entry : fUndo.UndoStack())
			count += zUndo::IsMarkEntry(entry) ? 1 : 0;
		return count;
	}
	int32_t OneShotAsked()
	{
		// Reads the delay the panel asked of the sash's one-shot timer: 0 when none was asked, -1
		// when the sash has no record. The number is copied out while the read lock is held, as
		// the record may change after it.
		zTable& table = fWindow->Sash()->SashData()->Table();
		table.LockRead();
		const zRecord* sash = table.GetRecord(fWindow->Sash()->SashID());
		const int32_t ms = sash != nullptr ? sash->AsInt32(kSashOneShot, 0) : -1;
		table.UnlockRead();
		return ms;
	}

	ePurse fPurse;
	ePhoenix fPhoenix;
	zUndo fUndo;
	std::unique_ptr<zRecord> fThreeLines;
	std::unique_ptr<zRecord> fTwoLines;
	std::vector<zRecord> fTemplateDescriptions;
	std::vector<int32_t> fTemplateIDs;
	qoEditorModel* fEditor = nullptr;
	bAssetManager* fAssets = nullptr;
	FakeFontPanel fFontPanel;
	std::unique_ptr<RefreshingHost> fHost;
	std::unique_ptr<qoseWindow> fWindow;
	qoseTextGlass* fGlass = nullptr;  // the sash's
};

TEST_F(qoseTextGlassTest, TypingIntoAnEmptyChannelMakesTheTitleFirst)
{
	AddTemplates();
	EXPECT_EQ(fGlass->TemplateCount(), 2);
	EXPECT_EQ(SourceAsset(), 0);
	Type(1, "Hello");
	const int32_t title = SourceAsset();
	ASSERT_NE(title, 0);
	EXPECT_NE(title, fTemplateIDs[0]) << "a title asset of its own";
	zRecord asset;
	ASSERT_EQ(fAssets->GetAsset(title, &asset), 0);
	EXPECT_EQ(asset.AsInt32(kKeyMediaType, 0), kMediaTitle);
	auto record = Title();
	EXPECT_EQ(LineOf(*record, 1), "Hello");
	EXPECT_EQ(LineOf(*record, 2), "Two") << "the rest of the first template";
	EXPECT_GT(fHost->fCommits, 0);
}

// As in the studio: the first keys typed into an empty channel's line 1
// make its title from the first of the application's templates, and the
// title holds and draws the typed line.
TEST_F(qoseTextGlassTest, TypingIntoAnEmptyChannelMakesADrawnTitleFromTheShippedTemplates)
{
	ShippedTemplates();
	// The count of templates in veil_templates.xml; adding or removing one there means changing it
	// here.
	EXPECT_EQ(fGlass->TemplateCount(), 3);
	Type(1, "Studio test");
	const int32_t title = SourceAsset();
	ASSERT_NE(title, 0) << "no title asset";
	zRecord asset;
	ASSERT_EQ(fAssets->GetAsset(title, &asset), 0);
	EXPECT_EQ(asset.AsInt32(kKeyMediaType, 0), kMediaTitle);
	auto record = Title();
	EXPECT_EQ(LineOf(*record, 1), "Studio test");
	// Searching backwards from position 0 can match only at the start, so a result of 0 means the
	// id begins with this prefix.
	EXPECT_EQ(std::string(record->AsCString(kKeyUniqueID, "")).rfind("veil_template_", 0), 0u)
		<< "the title names its template";
	// Also fails when the title cannot be drawn at all, since inked_pixels then gives -1.
	EXPECT_GT(inked_pixels(*record), 200) << "the title draws its text";
	EXPECT_STREQ(fWindow->View("qose_veil_text_1")->AsCString(kRukText, ""), "Studio test")
		<< "the field keeps what was typed";
}

TEST_F(qoseTextGlassTest, ChoosingATemplateKeepsTheTypedLines)
{
	AddTemplates();
	Type(1, "Anna");
	Type(2, "Reporter");
	Type(3, "Berlin");
	const int32_t commits = fHost->fCommits;
	// The user picks the two-line template in the grid.
	ASSERT_GE(fGlass->TemplateGrid()->SelectAsset(fTemplateIDs[1]), 0);
	// SelectAsset moves the grid's selection; this value, which the grid raises on a user's
	// change, is what tells the panel to apply it.
	fWindow->UserSetsInt32("qose_text_tmpl_gridflow", kRukSelectionChanged, 1);
	EXPECT_GT(fHost->fCommits, commits);
	auto record = Title();
	EXPECT_STREQ(record->AsCString(kKeyUniqueID, ""), "veil:two");
	EXPECT_EQ(LineOf(*record, 1), "Anna");
	EXPECT_EQ(LineOf(*record, 2), "Reporter");
	EXPECT_EQ(LineOf(*record, 3), "<none>") << "a two-line template keeps two";
	fGlass->ApplyTemplate(fTemplateIDs[0]);
	record = Title();
	EXPECT_EQ(LineOf(*record, 3), "Berlin") << "the field still holds the third line";
	// Selects the other template without sending the change, so the title keeps its own.
	// DataToScreen must then put the selection back to the template the title names.
	ASSERT_GE(fGlass->TemplateGrid()->SelectAsset(fTemplateIDs[1]), 0);
	fGlass->DataToScreen();
	int32_t selected = 0;
	ASSERT_EQ(fGlass->TemplateGrid()->GetSelectedAssetID(&selected), 0);
	EXPECT_EQ(selected, fTemplateIDs[0]) << "the grid shows the title's template";
}

// The titles a shot holds, each its template and first line.
std::vector<std::string> titles_of(bShotAccessor* shot)
{
	std::vector<std::string> found;
	bShotChannelIterator walk(shot);
	for (walk.Start(); walk.fValid; walk.Next()) {
		zRecord title;
		clVeilRecord::Text text;
		// Channels without a title, or with a title that has no first line, are left out of the
		// result and are no error.
		if (walk.fChannel.GetVeilGraphic(&title) != 0 || clVeilRecord(title).GetText(text, 1) != 0)
			continue;
		zVariable::TextBuffer buffer;
		// Gives entries like "veil:three:Before". The text may lie in the local buffer, so it is
		// copied into the string at once.
		found.push_back(std::string(title.AsCString(kKeyUniqueID, "")) + ":" + text.String("", &buffer));
	}
	return found;
}

// While the shot is live, its title's lines and style change in the shot
// only: the copy on air keeps its title, half-typed words included, until
// the shot is taken again, which puts the edited title on air, once.
TEST_F(qoseTextGlassTest, ALiveTitleReachesTheProgramWhenTheShotIsTakenAgain)
{
	AddTemplates();
	Type(1, "Before");
	bTakeEntry table[kTakeEntryCount];
	table[2] = bTakeEntry{ kLayerNormal, fHost->ShotAccessor(), 0, false };
	ASSERT_EQ(fSession->Document()->LiveModel()->Take(0, 0, table, 0, nullptr), 0);
	bShotAccessor onAir;
	ASSERT_EQ(fGlass->FindPlayingInstance(&onAir), 0);
	// What is on air is a copy with a record of its own; if it were the edited shot itself, the
	// checks below could not tell the two apart.
	ASSERT_NE(onAir.GetRecordID(), fHost->ShotAccessor()->GetRecordID());
	EXPECT_EQ(titles_of(&onAir), std::vector<std::string>{"veil:three:Before"});

	Type(1, "Aft");
	Type(1, "After");
	fGlass->ApplyTemplate(fTemplateIDs[1]);
	EXPECT_EQ(titles_of(fHost->ShotAccessor()), std::vector<std::string>{"veil:two:After"});
	EXPECT_EQ(titles_of(&onAir), std::vector<std::string>{"veil:three:Before"});

	fSession->Actions()->RetakeShot(fHost->ShotAccessor()->GetRecordID());
	// Looked up again because taking the shot again may have put another record on air than the
	// one found before.
	ASSERT_EQ(fGlass->FindPlayingInstance(&onAir), 0);
	EXPECT_EQ(titles_of(&onAir), std::vector<std::string>{"veil:two:After"});
}

TEST_F(qoseTextGlassTest, OneUndoStepPerStretchOfTyping)
{
	AddTemplates();
	Focus(1, true);
	Type(1, "a");
	Type(1, "ab");
	EXPECT_EQ(Marks(), 1) << "two edits without a focus change";
	Focus(1, false);
	Focus(2, true);
	Type(2, "c");
	EXPECT_EQ(Marks(), 2);
	fGlass->ArmUndoMark();
	Type(2, "cd");
	EXPECT_EQ(Marks(), 3) << "after an undo the next edit starts a step";
}

// The template grid draws its icons as the performance preferences say.
TEST_F(qoseTextGlassTest, TheTemplateIconsFollowThePreferences)
{
	AddTemplates();
	ASSERT_NE(fGlass->TemplateSource(), nullptr);
	// Shadows are bit 0 and interpolation bit 1 of the options, so both together give 1 + 2 = 3.
	// All four combinations are tried, to show that neither setting disturbs the other.
	const struct {
		bool shadows;
		bool interpolate;
		uint32_t flags;
	} kCases[] = { { false, false, 0u }, { true, false, 1u }, { false, true, 2u }, { true, true, 3u } };
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.flags);
		zRecord record;
		bPrefs prefs(record);
		bPrefsSection performance;
		prefs.Performance(performance);
		performance.SetDropShadows(c.shadows);
		performance.SetInterpolateIcons(c.interpolate);
		fGlass->Prefs_Changed(record);
		EXPECT_EQ(fGlass->TemplateSource()->Options(), c.flags);
	}
}

TEST_F(qoseTextGlassTest, BackgroundOpacityIsTruncatedAndMarksTheDocument)
{
	AddTemplates();
	Type(1, "x");
	// 0.5 * 255 is 127.5 and gives 127; 0.999 * 255 is 254.745 and gives 254. Rounding would give
	// 128 and 255.
	const struct {
		double value;
		int32_t alpha;
	} kCases[] = { { 0.5, 127 }, { 1.0, 255 }, { 0.0, 0 }, { 0.999, 254 } };
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.value);
		fSession->Document()->SetDirty(false);
		fWindow->UserSets("qose_veil_bg_alpha", kRukValue, c.value);
		EXPECT_EQ(Title()->AsColor(kVarColor, zColor()).alpha, c.alpha);
		EXPECT_EQ(Title()->AsColor(kVarColor, zColor()).red, 10) << "the colour stays";
		EXPECT_TRUE(fSession->Document()->IsDirty());
	}
}

TEST_F(qoseTextGlassTest, JustificationChangesOnceWithAStepAndMarksTheDocument)
{
	AddTemplates();
	Type(1, "x");
	// The rows build on each other: the second repeats the first, so the line is already "rv" and
	// neither an undo mark nor a dirty document may follow.
	const struct {
		const char* command;
		const char* stored;
		int32_t shown;
		bool change;
	} kCases[] = {
		{ "cmd_text_2_just_right", "rv", 2, true },
		{ "cmd_text_2_just_right", "rv", 2, false },
		{ "cmd_text_2_just_center", "hv", 1, true },
		{ "cmd_text_2_just_left", "lv", 0, true },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.command);
		fSession->Document()->SetDirty(false);
		const int32_t marks = Marks();
		EXPECT_FALSE(fGlass->HandleCommand(c.command)) << "others see the command too";
		auto record = Title();
		EXPECT_EQ(LineOf(*record, 2, kTovarJustification), c.stored);
		EXPECT_EQ(Marks(), marks + (c.change ? 1 : 0));
		EXPECT_EQ(fSession->Document()->IsDirty(), c.change);
		fGlass->DataToScreen();
		EXPECT_EQ(fWindow->View("veil_just_2")->AsInt32(kRukSelected, -1), c.shown);
	}
}

// The first font family fontconfig lists (its first name), or "".
std::string first_family()
{
	// fc-list prints one line per font, with a family's alternative names separated by commas: "A
	// Sans,A Sans Light" gives "A Sans". Without a comma the whole line is taken, and without
	// output the result is empty, which callers check first.
	std::istringstream families(output_of("fc-list : family"));
	std::string family;
	std::getline(families, family);
	return family.substr(0, family.find(','));
}

// The colour picker's answer: teal, its alpha left as the picker leaves it.
int32_t pick_teal(zColor& colour, const zColor*)
{
	colour.red = 0;
	colour.green = 128;
	colour.blue = 128;
	return 0;
}

// Every edit of the title records the shot as changed, as typing does:
// the shot's change count moves, so that its icon and whatever else
// watches the shot redraw, and the document is marked changed.
TEST_F(qoseTextGlassTest, EveryTitleEditRecordsTheShotAsChanged)
{
	AddTemplates();
	Type(1, "x");
	const std::string family = first_family();
	ASSERT_FALSE(family.empty()) << "fc-list lists no family";
	eChooseColor::SetPicker(pick_teal);
	// Shared by the two style edits, so that the grid's change count goes 1, 2; a repeated value
	// would not look like a new selection.
	int32_t styles = 0;
	// The edits run in this order on one title. Each must differ from what the ones before it
	// left, which is why the style goes to the two-line template and then back.
	const struct {
		const char* name;
		std::function<void()> edit;
	} kEdits[] = {
		{ "text", [&] { Type(2, "typed"); } },
		{ "style", [&] {
			 ASSERT_GE(fGlass->TemplateGrid()->SelectAsset(fTemplateIDs[1]), 0);
			 fWindow->UserSetsInt32("qose_text_tmpl_gridflow", kRukSelectionChanged, ++styles);
		 } },
		{ "style back", [&] {
			 ASSERT_GE(fGlass->TemplateGrid()->SelectAsset(fTemplateIDs[0]), 0);
			 fWindow->UserSetsInt32("qose_text_tmpl_gridflow", kRukSelectionChanged, ++styles);
		 } },
		{ "justification", [&] { fGlass->HandleCommand("cmd_text_1_just_center"); } },
		{ "opacity", [&] { fWindow->UserSets("qose_veil_bg_alpha", kRukValue, 0.25); } },
		{ "font", [&] {
			 zRecord answer;
			 answer.SetUInt32(kVarWhat, qoseTextGlass::kWhatFont);
			 answer.SetInt32(kTovarTextID, 1);
			 answer.SetCString(kTovarFontFamily, family.c_str());
			 answer.SetInt32(kTovarFontSize, 30);
			 fGlass->handle_Default(qoseTextGlass::kWhatFont, &answer, nullptr, nullptr);
		 } },
		{ "line colour", [&] { fGlass->HandleCommand("cmd_text_2_color"); } },
		{ "background colour", [&] { fGlass->HandleCommand("cmd_qose_veil_color_bg"); } },
	};
	for (const auto& e : kEdits) {
		SCOPED_TRACE(e.name);
		fSession->Document()->SetDirty(false);
		const auto before = Title();
		const int32_t changes = fHost->ShotAccessor()->GetTimestamp();
		e.edit();
		// Makes sure the edit did something, so that the two checks after it speak of a real
		// change.
		EXPECT_FALSE(zXML::AreRecordsEqualUsingXMLBuffers(*Title(), *before)) << "the edit reached the title";
		EXPECT_GT(fHost->ShotAccessor()->GetTimestamp(), changes);
		EXPECT_TRUE(fSession->Document()->IsDirty());
	}
	// The picker is global and would otherwise stay in place for the tests that follow.
	eChooseColor::SetPicker(nullptr);
	EXPECT_EQ(LineOf(*Title(), 2, kVarColor), "0,128,128") << "the picked colour";
}

// Each line's pop-up shows the line's justification by name and offers
// the three; the one chosen reaches that line of the title and shows.
TEST_F(qoseTextGlassTest, TheJustificationPopUpsShowTheLinesChoiceAndTakeAnother)
{
	AddTemplates();
	Type(1, "One");
	for (const char* popup : { "veil_just_1", "veil_just_2", "veil_just_3" }) {
		auto* view = dynamic_cast<eCommon_qt*>(fWindow->View(popup));
		ASSERT_NE(view, nullptr);
		// These names come from patois_shoted_en.xml, which SetUp loads; they change with that
		// file.
		EXPECT_EQ(view->Qt_ItemTitles(), (std::vector<std::string>{ "Left", "Centre", "Right" })) << popup;
	}
	EXPECT_EQ(Lines(), (std::vector<std::string>{ "One|Left", "Two|Left", "Three|Left" }));

	const struct {
		const char* popup;
		const char* chosen;
		const char* stored;  // line 2's letters after the choice
		std::vector<std::string> shown;
	} kCases[] = {
		{ "veil_just_2", "Right", "rv", { "One|Left", "Two|Right", "Three|Left" } },
		{ "veil_just_3", "Centre", "rv", { "One|Left", "Two|Right", "Three|Centre" } },
		{ "veil_just_2", "Left", "lv", { "One|Left", "Two|Left", "Three|Centre" } },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(std::string(c.popup) + " " + c.chosen);
		fSession->Document()->SetDirty(false);
		Choose(c.popup, c.chosen);
		auto record = Title();
		EXPECT_EQ(LineOf(*record, 2, kTovarJustification), c.stored);
		EXPECT_TRUE(fSession->Document()->IsDirty());
		EXPECT_EQ(Lines(), c.shown);
		fGlass->DataToScreen();
		EXPECT_EQ(Lines(), c.shown) << "shown again from the title";
	}
	EXPECT_EQ(LineOf(*Title(), 3, kTovarJustification), "hv");
}

// A style of fewer lines leaves the fields it does not draw out of use,
// their text kept; a style of more lines takes them back.
TEST_F(qoseTextGlassTest, TheLinesAStyleDoesNotDrawAreOutOfUseUntilAStyleDrawsThem)
{
	AddTemplates();
	Type(1, "Anna");
	Type(2, "Reporter");
	Type(3, "Berlin");
	int32_t changes = 0;
	const struct {
		int32_t style;  // of the templates
		std::vector<std::string> shown;
		const char* third;  // the title's third line
	} kCases[] = {
		{ 1, { "Anna|Left", "Reporter|Left", "Berlin|Left|off|off|off|off" }, "<none>" },
		{ 0, { "Anna|Left", "Reporter|Left", "Berlin|Left" }, "Berlin" },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.style);
		ASSERT_GE(fGlass->TemplateGrid()->SelectAsset(fTemplateIDs[size_t(c.style)]), 0);
		// The grid counts its selection changes.
		fWindow->UserSetsInt32("qose_text_tmpl_gridflow", kRukSelectionChanged, ++changes);
		EXPECT_EQ(Lines(), c.shown);
		EXPECT_EQ(LineOf(*Title(), 3), c.third);
	}
}

TEST_F(qoseTextGlassTest, TheFontPanelFollowsTheFocusAndHidesWhenItLeaves)
{
	AddTemplates();
	Type(1, "x");
	fGlass->HandleCommand("cmd_text_1_Aa");
	ASSERT_TRUE(fFontPanel.fVisible);
	EXPECT_EQ(fFontPanel.fLine, 1);
	Focus(1, false);
	// Losing the focus does not hide the panel at once: it asks for a one-shot of 100 ms, so that
	// a move to another line can keep it open.
	EXPECT_EQ(OneShotAsked(), 100);
	Focus(2, true);
	EXPECT_EQ(fFontPanel.fLine, 2) << "retargeted to the focused line";
	// Fires the timer by hand, so the test neither waits nor depends on real time.
	fWindow->Sash()->OneShot_Fire();
	EXPECT_TRUE(fFontPanel.fVisible) << "the focus came back in time";
	Focus(2, true);
	EXPECT_TRUE(fFontPanel.fVisible) << "the line it shows keeps it open";
	Focus(2, false);
	fWindow->Sash()->OneShot_Fire();
	EXPECT_FALSE(fFontPanel.fVisible);
}

TEST_F(qoseTextGlassTest, TheChosenFontIsAnInstalledFamily)
{
	AddTemplates();
	Type(1, "x");
	const std::string family = first_family();
	ASSERT_FALSE(family.empty()) << "fc-list lists no family";
	fGlass->HandleCommand("cmd_text_1_Aa");

	// The refused answers come first because each expects the family still unset; once the last
	// row is accepted, the title keeps its family.
	const struct {
		const char* name;
		const char* family;  // null: none sent
		int32_t size;
		bool changes;
	} kCases[] = {
		{ "size 0", family.c_str(), 0, false },
		{ "a negative size", family.c_str(), -4, false },
		{ "no family", nullptr, 30, false },
		{ "an installed family", family.c_str(), 30, true },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		fSession->Document()->SetDirty(false);
		zRecord answer;
		answer.SetUInt32(kVarWhat, qoseTextGlass::kWhatFont);
		answer.SetInt32(kTovarTextID, 1);
		if (c.family != nullptr)
			answer.SetCString(kTovarFontFamily, c.family);
		answer.SetCString(kTovarFontStyle, "b");
		answer.SetInt32(kTovarFontSize, c.size);
		fGlass->handle_Default(qoseTextGlass::kWhatFont, &answer, nullptr, nullptr);
		auto record = Title();
		EXPECT_EQ(LineOf(*record, 1, kTovarFontFamily), c.changes ? family : "<unset>");
		// A chosen family takes the place of the font id: the accepted answer removes "title",
		// while a refused one leaves it.
		EXPECT_EQ(LineOf(*record, 1, kTovarFontID), c.changes ? "<unset>" : "title");
		EXPECT_EQ(fSession->Document()->IsDirty(), c.changes);
	}
	auto record = Title();
	EXPECT_EQ(LineOf(*record, 1, kTovarFontStyle), "b");
	EXPECT_EQ(LineOf(*record, 1, kTovarFontSize), "30");
}

TEST_F(qoseTextGlassTest, TheTemplateSizeIsKeptWithTheWindow)
{
	EXPECT_EQ(fGlass->IconScale(), qoseTextGlass::kDefaultIconScale);
	zRecord info;
	info.SetFloat("template_asset_icon_scale", 0.5f);
	fGlass->SetWindowInformation(info);
	zRecord saved;
	fGlass->GetWindowInformation(saved);
	// 0.5 is exact in a float, so an exact comparison holds after the round trip.
	EXPECT_EQ(saved.AsFloat("template_asset_icon_scale", 0.0f), 0.5f);
	zRecord other;
	// An empty record has no saved scale, and the panel must then keep the 0.5 it has and not fall
	// back to the default.
	fGlass->SetWindowInformation(other);
	EXPECT_EQ(fGlass->IconScale(), 0.5f);
	// Saved values can be unusable: one that is not a number gives the default, and one out of
	// range gives the nearest limit, so 1e30 becomes the largest scale and -1 the smallest. The
	// scale is 0.5 before the first row.
	const struct {
		const char* text;
		float scale;
	} kFromFiles[] = {{"nan", qoseTextGlass::kDefaultIconScale}, {"1e30", qoAssetGridSource::kLargestIconScale},
		{"-1", qoAssetGridSource::kSmallestIconScale}};
	for (const auto& c : kFromFiles) {
		SCOPED_TRACE(c.text);
		zRecord file;
		file.SetCString("template_asset_icon_scale", c.text);
		fGlass->SetWindowInformation(file);
		EXPECT_FLOAT_EQ(fGlass->IconScale(), c.scale);
	}
}

}  // namespace
