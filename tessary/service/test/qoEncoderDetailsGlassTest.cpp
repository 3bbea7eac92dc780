/*
 * Drives the encoder details window through its popups, fields and commands, and checks both what
 * it shows and what ends up in the preset table. Open builds the window over the presets loaded by
 * SetUp; Choose, Type and Answer then act as the operator. PageShown and Field read the window,
 * while PresetNames and StoredBitrate read the table, so a test can tell typed values from stored
 * ones. The table and the format notes outlive a single test, so SetUp starts both afresh.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bExportPresets.h"
#include "bFakeApp.h"
#include "bGuiHooks.h"
#include "eDataGlass.h"
#include "eDialogOptions.h"
#include "ePhoenix.h"
#include "eSashTestKit.h"
#include "eTestFolder.h"
#include "qoEncoderDetailsGlass.h"
#include "qoGlassTestKit.h"
#include "qoGlassTestSupport.h"
#include "zFormat.h"
#include "zTestPaths.h"
#include "zXML.h"

namespace {

using Strings = qoStrings;
using FakePopup = qoFakePopup;
using RecordingDialog = qoRecordingDialog;
using FakeOwner = qoFakeOwner;
using Texts = qoTestTexts;

std::string preset(const char* name, const char* format, const char* bitrate)
{
	return std::string("<preset name=\"") + name + "\" type=\"encoder\"><encoder format=\"" + format
		+ "\" bitrate=\"" + bitrate + "\"><track type=\"1986618479\"/></encoder></preset>";
}

// The encoder details window over the presets "kite one" (100), "kite two"
// (200) and "lark one" (300) of the formats Kite and Lark.
class qoEncoderDetailsTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		qoLoadPageFormats();
		qoTakeFormatNotes();
		RecordingDialog::Install();
		// Closing the window writes the user's presets below this folder, so it has to point into
		// the test folder before a window is opened.
		ASSERT_EQ(setenv("XDG_CONFIG_HOME", (fFolder / "config").c_str(), 1), 0);
		fFolder.Write("presets.xml", "<preset_list version=\"1\">" + preset("kite one", "Kite", "100")
			+ preset("kite two", "Kite", "200") + preset("lark one", "Lark", "300") + "</preset_list>\n");
		bExportPresets& presets = bExportPresets::Default();
		presets.Clear();
		ASSERT_EQ(presets.LoadFile((fFolder / "presets.xml").c_str()), 0);

		fPhoenix.RegisterBuiltInViews();
		fPhoenix.RegisterView("ePopup", qoMakeFakePopup);
		for (const char* tag : {"eStaticText", "eButton"})
			fPhoenix.RegisterView(tag, qoMakePlainView);
		ASSERT_EQ(fPhoenix.Load(zString(zTestPath("TESSARY_RESOURCES_DIR", "export_gui.xml").c_str()), "pro"), 0);
	}
	void TearDown() override { Close(); }

	// Embeds a new glass and pumps, so that the first page is up on return. An open window needs
	// Close first, since the assignment to fWindow builds the new window before it destroys the
	// old one.
	void Open(const char* preset, float aspect = 1.5f, const char* restriction = nullptr,
		int32_t mode = qoEncoderDetailsGlass::kModeApplication)
	{
		fWindow = std::make_unique<qoTestWindow>(fPurse, fPhoenix, "encoder_details_gui");
		fSash = fWindow->fSash;
		fGlass = new qoEncoderDetailsGlass(fOwner, preset, mode, aspect, restriction);
		fSash->EmbedGlass(fGlass);
		Pump();
	}
	void Close()
	{
		fWindow.reset();
		fSash = nullptr;
		fGlass = nullptr;
	}
	void Pump() { fWindow->Pump(); }
	void PostToSash(uint32_t what, zRecord* message)
	{
		message->SetUInt32(kVarWhat, what);
		ASSERT_EQ(zObserverHandler::PostNotification(fSash->ObserverID(), message), 0);
		Pump();
	}

	FakePopup* Popup(const char* name) { return dynamic_cast<FakePopup*>(fSash->ViewFindByName(name)); }
	// The name of the page shown ("" for none) and its bit rate field.
	std::string PageShown()
	{
		eView* container = fSash->ViewFindByName("for_export");
		// Needs exactly one child, so an old page left beside the new one gives "" and fails the
		// test too.
		return container != nullptr && container->ChildViewCount() == 1 ? container->ChildView(0)->Name() : "";
	}
	std::string Field()
	{
		eView* field = fSash->ViewFindByName("page_bitrate");
		return field != nullptr ? field->AsCString(kRukText, "") : "<none>";
	}
	void Type(const char* text)
	{
		// kNotifyNever keeps the window from hearing of the text, so it has to read the field
		// itself when the format changes, a preset is saved or OK is given.
		fSash->LockWrite();
		fSash->ViewFindByName("page_bitrate")->SetCString(kRukText, text, kNotifyNever);
		fSash->UnlockWrite();
	}
	// What the widget does when the operator picks an item: the selection,
	// then the item's command.
	void Choose(const char* popupName, const char* command)
	{
		FakePopup* popup = Popup(popupName);
		ASSERT_NE(popup, nullptr);
		const Strings commands = popup->Commands();
		const auto found = std::find(commands.begin(), commands.end(), command);
		ASSERT_NE(found, commands.end()) << command;
		fSash->LockWrite();
		// The selection is the command's index in the popup's list, 2 for "lark one". It is set
		// before the command, so that the popup already has the new choice when the window is
		// told. The command is then cleared silently, so one choice gives one command.
		popup->SetInt32(kRukSelected, int32_t(found - commands.begin()));
		popup->SetCString(kRukCommand, command, kNotifyAlways);
		popup->SetCString(kRukCommand, "", kNotifyNever);
		fSash->UnlockWrite();
		Pump();
	}
	void Answer(int32_t question, int32_t button, const char* text)
	{
		auto* answer = new zRecord();
		// The id is read at the time of the call, so the answer goes to the dialog opened last.
		answer->SetInt32(kRukDialogId, eFakePlatformHooks::gNextID);
		answer->SetInt32(kRukDialogWhat, question);
		answer->SetInt32(kRukButton, button);
		if (text != nullptr)
			answer->SetCString(kRukText, text);
		PostToSash('DlgW', answer);
		Pump();
	}
	Strings PresetNames()
	{
		// Names come in table order with repeats kept, so a second preset of the same name shows
		// up as an extra entry.
		Strings out;
		bExportPresets& presets = bExportPresets::Default();
		presets.LockRead();
		for (const zRecord* each : presets.GetRecord(presets.PresetRootID())->Children())
			out.push_back(each->AsCString("name", "?"));
		presets.UnlockRead();
		return out;
	}
	std::string StoredBitrate(const char* name)
	{
		zRecord encoder;
		bExportPresets::Default().GetPreset(name, &encoder, nullptr);
		return encoder.AsCString("bitrate", "<none>");
	}
	Strings PagesBuilt()
	{
		Strings built;
		// Taking the notes empties them, so each call reports the pages built since the last one.
		// A note holds the format and the flags its page was asked for with.
		for (const std::string& note : qoTakeFormatNotes()) {
			if (note.find("GetRukViewInterface") != std::string::npos)
				built.push_back(note);
		}
		return built;
	}

	// The order matters: fHooks is built from fDialogLog, and fOwner from fPurse and fPhoenix.
	// Members are destroyed in reverse, which takes the window down before the things it was built
	// from.
	std::vector<std::string> fDialogLog;
	eFakePlatformHooks fHooks{fDialogLog};
	ePurse fPurse;
	eTestFolder fFolder;
	ePhoenix fPhoenix;
	FakeOwner fOwner{fPurse, fPhoenix};
	Texts fTexts;
	std::unique_ptr<qoTestWindow> fWindow;
	eSash* fSash = nullptr;                   // the window's
	qoEncoderDetailsGlass* fGlass = nullptr;  // the window's
};

}  // namespace

TEST_F(qoEncoderDetailsTest, OpensOnTheNamedPresetOrTheFirst)
{
	struct Case {
		const char* name;
		const char* shown;
		const char* page;
		const char* bitrate;
	};
	const Case cases[] = {
		{"lark one", "lark one", "Lark", "300"},
		{"kite two", "kite two", "Kite", "200"},
		{"no such preset", "kite one", "Kite", "100"},
		{nullptr, "kite one", "Kite", "100"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
		Open(c.name);
		EXPECT_EQ(Popup("encoder_preset")->CurrentCommand(), c.shown);
		EXPECT_EQ(Popup("output_format")->CurrentCommand(), c.page);
		EXPECT_EQ(PageShown(), c.page);
		EXPECT_EQ(Field(), c.bitrate);
		Close();
	}
}

// Presets of both formats are listed whichever is shown. Choosing "lark one" must change the page,
// its field and the format popup together.
TEST_F(qoEncoderDetailsTest, PresetPopupListsTheFormatsPresetsThenItsCommands)
{
	Open("kite one");
	EXPECT_EQ(Popup("encoder_preset")->Commands(),
		Strings({"kite one", "kite two", "lark one", "", "cmd_save_preset", "cmd_delete_preset"}));
	EXPECT_EQ(Popup("output_format")->Commands(), Strings({"Kite", "Lark"}));

	Choose("encoder_preset", "lark one");
	EXPECT_EQ(PageShown(), "Lark");
	EXPECT_EQ(Field(), "300");
	EXPECT_EQ(Popup("output_format")->CurrentCommand(), "Lark");
}

// Changing the format keeps what was typed on the page being left: 555 goes with Kite and 777 with
// Lark, and each comes back with its format.
TEST_F(qoEncoderDetailsTest, FormatComingBackShowsWhatWasTypedOnIt)
{
	Open("kite one");
	Type("555");
	Choose("output_format", "Lark");
	EXPECT_EQ(PageShown(), "Lark");
	Type("777");
	Choose("output_format", "Kite");
	EXPECT_EQ(PageShown(), "Kite");
	EXPECT_EQ(Field(), "555");
	Choose("output_format", "Lark");
	EXPECT_EQ(Field(), "777");
	// Each page was built once and reused after.
	EXPECT_EQ(PagesBuilt(), Strings({"KiteFormat:GetRukViewInterface 6", "LarkFormat:GetRukViewInterface 6"}));

	// Choosing a preset starts from the table again.
	Choose("encoder_preset", "kite two");
	EXPECT_EQ(Field(), "200");
	Choose("output_format", "Lark");
	// The 777 typed earlier was dropped when the preset was chosen, and "kite two" has nothing for
	// Lark, so the field is empty.
	EXPECT_EQ(Field(), "");
}

TEST_F(qoEncoderDetailsTest, PageFlagsFollowModeAndAspect)
{
	struct Case {
		float aspect;
		int32_t mode;
		const char* built;
	};
	// The number at the end is a sum of flags. 14 and 6 differ by 8, which comes with 16:9; 14 and
	// 10 differ by 4, which comes with kModeApplication; 2 is in every row. An aspect of 1.5 gives
	// the same 6 as 4:3, so it does not count as wide.
	const Case cases[] = {
		{16.0f / 9.0f, qoEncoderDetailsGlass::kModeApplication, "KiteFormat:GetRukViewInterface 14"},
		{4.0f / 3.0f, qoEncoderDetailsGlass::kModeApplication, "KiteFormat:GetRukViewInterface 6"},
		{1.5f, qoEncoderDetailsGlass::kModeApplication, "KiteFormat:GetRukViewInterface 6"},
		{16.0f / 9.0f, 0, "KiteFormat:GetRukViewInterface 10"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.built);
		Open("kite one", c.aspect, nullptr, c.mode);
		EXPECT_EQ(PagesBuilt(), Strings({c.built}));
		Close();
	}
}

// With no preset named, the restriction "Lark" passes over "kite one", the first in the table, and
// opens on the Lark page. One format leaves nothing to choose, hence the hidden group.
TEST_F(qoEncoderDetailsTest, OneSupportedFormatHidesTheFormatGroup)
{
	struct Case {
		const char* restriction;
		bool groupVisible;
		const char* page;
	};
	const Case cases[] = {
		{nullptr, true, "Kite"},
		{"Lark", false, "Lark"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.restriction != nullptr ? c.restriction : "(none)");
		Open(nullptr, 1.5f, c.restriction);
		EXPECT_EQ(fSash->ViewFindByName("output_fmt_group")->IsVisible(false), c.groupVisible);
		EXPECT_EQ(PageShown(), c.page);
		Close();
	}
}

// A save under a name that is taken asks first; replacing leaves one
// preset of that name, holding the page, and OK then stores into it.
TEST_F(qoEncoderDetailsTest, SavingUnderATakenNameAsksToReplaceIt)
{
	// The keys enter_preset_name and dialog_cancel are given no wording here, so the dialog is
	// expected to show the keys themselves.
	fTexts.fTexts.emplace_back("unnamed_preset", "Untitled preset");
	fTexts.fTexts.emplace_back("replace_preset_warning_S", "Replace %s?");
	Open("kite two");
	Type("150");
	Choose("encoder_preset", "cmd_save_preset");
	// The popup goes back to the preset; the name is asked.
	EXPECT_EQ(Popup("encoder_preset")->CurrentCommand(), "kite two");
	ASSERT_EQ(RecordingDialog::gAsked.size(), 1u);
	EXPECT_EQ(RecordingDialog::gAsked[0].which, uint32_t(qoEncoderDetailsGlass::kQuestionPresetName));
	EXPECT_STREQ(RecordingDialog::gAsked[0].message.String(), "enter_preset_name");
	EXPECT_STREQ(RecordingDialog::gAsked[0].requestText.String(), "Untitled preset");
	EXPECT_STREQ(RecordingDialog::gAsked[0].buttons[1].String(), "dialog_cancel");

	Answer(qoEncoderDetailsGlass::kQuestionPresetName, eDialogOptions::kButtonSecond, "kite one");
	EXPECT_EQ(RecordingDialog::gAsked.size(), 1u);
	EXPECT_EQ(PresetNames(), Strings({"kite one", "kite two", "lark one"}));

	Choose("encoder_preset", "cmd_save_preset");
	Answer(qoEncoderDetailsGlass::kQuestionPresetName, eDialogOptions::kButtonFirst, "kite one");
	// Three so far: the name asked in the cancelled save, the name asked again, and the question
	// about replacing, at index 2.
	ASSERT_EQ(RecordingDialog::gAsked.size(), 3u);
	EXPECT_EQ(RecordingDialog::gAsked[2].which, uint32_t(qoEncoderDetailsGlass::kQuestionReplacePreset));
	EXPECT_STREQ(RecordingDialog::gAsked[2].message.String(), "Replace kite one?");
	EXPECT_STREQ(RecordingDialog::gAsked[2].buttons[1].String(), "dialog_cancel");
	Answer(qoEncoderDetailsGlass::kQuestionReplacePreset, eDialogOptions::kButtonSecond, nullptr);
	EXPECT_EQ(PresetNames(), Strings({"kite one", "kite two", "lark one"})) << "kept";
	EXPECT_EQ(StoredBitrate("kite one"), "100");

	// A second preset of the name, as an older save left it.
	zRecord older;
	// AddPreset accepts a name that is already there, so the table now has two presets called
	// "kite one". Pump lets the window take in the change before the next save.
	ASSERT_EQ(bExportPresets::Default().GetPreset("kite one", &older, nullptr), 0);
	ASSERT_EQ(bExportPresets::Default().AddPreset("kite one", &older, nullptr), 0);
	Pump();
	Choose("encoder_preset", "cmd_save_preset");
	Answer(qoEncoderDetailsGlass::kQuestionPresetName, eDialogOptions::kButtonFirst, "kite one");
	Answer(qoEncoderDetailsGlass::kQuestionReplacePreset, eDialogOptions::kButtonFirst, nullptr);
	EXPECT_EQ(PresetNames(), Strings({"kite one", "kite two", "lark one"})) << "one preset of the name";
	EXPECT_EQ(StoredBitrate("kite one"), "150");
	EXPECT_EQ(Popup("encoder_preset")->CurrentCommand(), "kite one");
	Type("175");
	// The window was opened on "kite two" but moved to "kite one" with the save, so 175 goes there
	// and "kite two" keeps its 200.
	EXPECT_TRUE(fGlass->HandleCommand("cmd_okay"));
	EXPECT_EQ(StoredBitrate("kite one"), "175") << "OK stores into the preset just saved";
	EXPECT_EQ(StoredBitrate("kite two"), "200");
}

TEST_F(qoEncoderDetailsTest, DeletingAsksThenTheWindowShowsAPresetThatExists)
{
	// A translation with more conversions than values is filled safely.
	fTexts.fTexts.emplace_back("remove_preset_warning_S", "Delete %s? %s %n");
	Open("kite two");
	Choose("encoder_preset", "cmd_delete_preset");
	ASSERT_EQ(RecordingDialog::gAsked.size(), 1u);
	EXPECT_EQ(RecordingDialog::gAsked[0].which, uint32_t(qoEncoderDetailsGlass::kQuestionDeletePreset));
	// One value is passed, the preset's name. It fills the first %s, and the conversions left over
	// stay in the text as they are.
	EXPECT_STREQ(RecordingDialog::gAsked[0].message.String(), "Delete kite two? %s %n");
	EXPECT_STREQ(RecordingDialog::gAsked[0].buttons[1].String(), "dialog_cancel");

	Answer(qoEncoderDetailsGlass::kQuestionDeletePreset, eDialogOptions::kButtonSecond, nullptr);
	EXPECT_EQ(PresetNames(), Strings({"kite one", "kite two", "lark one"}));

	Choose("encoder_preset", "cmd_delete_preset");
	Answer(qoEncoderDetailsGlass::kQuestionDeletePreset, eDialogOptions::kButtonFirst, nullptr);
	EXPECT_EQ(PresetNames(), Strings({"kite one", "lark one"}));
	// The preset shown is gone, so the window falls back on the first one left, and the page must
	// change from 200 to its 100 as well.
	EXPECT_EQ(Popup("encoder_preset")->CurrentCommand(), "kite one");
	EXPECT_EQ(Field(), "100");
	// OK now stores into the preset shown, with what it shows.
	Type("120");
	EXPECT_TRUE(fGlass->HandleCommand("cmd_okay"));
	EXPECT_EQ(StoredBitrate("kite one"), "120");
}

TEST_F(qoEncoderDetailsTest, OkayStoresThePageCancelDoesNot)
{
	struct Case {
		const char* command;
		const char* stored;
	};
	// Cancel has to come first: it leaves 200 in the table, which both cases share. After OK the
	// table holds 999, and the cancel case could not find 200.
	const Case cases[] = {{"cmd_cancel", "200"}, {"cmd_okay", "999"}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.command);
		Open("kite two");
		Type("999");
		EXPECT_TRUE(fGlass->HandleCommand(c.command));
		EXPECT_EQ(StoredBitrate("kite two"), c.stored);
		Close();
	}
}

TEST_F(qoEncoderDetailsTest, ClosingSavesThePresetsToTheUsersFile)
{
	Open("lark one");
	Choose("encoder_preset", "cmd_save_preset");
	Answer(qoEncoderDetailsGlass::kQuestionPresetName, eDialogOptions::kButtonFirst, "lark copy");
	const std::string path = fFolder / "config/Tolv Software/user_encoder_presets.xml";
	// Saving has changed just the table in memory; finding no file yet shows that closing the
	// window is what writes it.
	EXPECT_FALSE(std::filesystem::exists(path));
	Close();
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	EXPECT_NE(text.str().find("lark copy"), std::string::npos) << text.str();
}

TEST_F(qoEncoderDetailsTest, WindowInformationRemembersTheLastPreset)
{
	Open("kite two");
	zRecord info;
	fGlass->GetWindowInformation(info);
	EXPECT_EQ(info.AsUInt32(kRukWindowClass, 0), qoEncoderDetailsGlass::kWindowClass);
	EXPECT_STREQ(info.AsCString("last_used_preset", ""), "kite two");
	// A window opened for a preset keeps it.
	zRecord stored;
	stored.SetCString("last_used_preset", "lark one");
	fGlass->SetWindowInformation(stored);
	EXPECT_EQ(Popup("encoder_preset")->CurrentCommand(), "kite two");
	Close();

	Open(nullptr);
	// Opened without a name, the window starts on "kite one", and the remembered preset then moves
	// it to "lark one" with its page and field.
	fGlass->SetWindowInformation(stored);
	EXPECT_EQ(Popup("encoder_preset")->CurrentCommand(), "lark one");
	EXPECT_EQ(PageShown(), "Lark");
	EXPECT_EQ(Field(), "300");
}

TEST_F(qoEncoderDetailsTest, HelpOpensThePageOfTheCurrentTab)
{
	Open("kite one");
	EXPECT_TRUE(fGlass->HandleCommand("cmd_page_help"));
	// The first help command found no view of this name on the page and opened the overview. With
	// the view added and its current tab at 1, the audio page opens.
	auto* tabs = new eView(fPurse);
	tabs->SetName("quicktime_details");
	fSash->LockWrite();
	fSash->ViewFindByName("for_export")->ChildView(0)->AddChildView(tabs);
	tabs->SetInt32(kRukCurrentTab, 1);
	fSash->UnlockWrite();
	EXPECT_TRUE(fGlass->HandleCommand("cmd_page_help"));
	EXPECT_EQ(fOwner.fPagesOpened, Strings({"encoder_preset overview", "encoder_preset audio"}));
}

// Unlike a choice in the format popup, the toggle does not keep what was typed: back on Kite the
// field is empty, neither 555 nor the preset's 100.
TEST_F(qoEncoderDetailsTest, DocumentationToggleFlipsTheFormatWithoutKeeping)
{
	Open("kite one");
	Type("555");
	EXPECT_TRUE(fGlass->HandleCommand("cmd_documentation_toggle_encoding_format"));
	EXPECT_EQ(Popup("output_format")->CurrentCommand(), "Lark");
	EXPECT_EQ(PageShown(), "Lark");
	EXPECT_EQ(Field(), "");
	EXPECT_TRUE(fGlass->HandleCommand("cmd_documentation_toggle_encoding_format"));
	EXPECT_EQ(PageShown(), "Kite");
	EXPECT_EQ(Field(), "");
	Close();

	// Without the format popup there is nothing to flip.
	Open("lark one", 1.5f, "Lark");
	EXPECT_TRUE(fGlass->HandleCommand("cmd_documentation_toggle_encoding_format"));
	EXPECT_EQ(PageShown(), "Lark");
	EXPECT_EQ(Field(), "300");
}

// Every text the window shows or asks with has its English wording, and the
// warning's wording takes the preset's name.
TEST(qoEncoderDetailsTexts, EnglishTextsCoverTheWindowsKeys)
{
	zRecord file;
	ASSERT_EQ(zXML::ParseFile(zXML::kOptAttributes, &file, zTestPath("TESSARY_RESOURCES_DIR", "patois_encoder_details_en.xml").c_str()), 0);
	const zRecord* english = file.Child(0);
	ASSERT_NE(english, nullptr);
	EXPECT_STREQ(english->AsCString("id", ""), "en");
	// Gives "" both when the key is missing and when its text is empty, so the check over the keys
	// below catches either.
	auto text = [english](const char* key) -> std::string {
		for (const zRecord* entry : english->Children()) {
			if (std::strcmp(entry->AsCString(kVarXMLTag, ""), key) == 0)
				return entry->AsCString("s", "");
		}
		return "";
	};
	for (const char* key : {"encoder_details_title", "output_format_label", "encoder_preset_label", "save_preset",
			 "delete_preset", "enter_preset_name", "unnamed_preset", "remove_preset_warning_S", "page_help"})
		EXPECT_NE(text(key), "") << key;
	EXPECT_EQ(zFormatChecked(text("remove_preset_warning_S").c_str(), {"X"}).String(),
		std::string("Delete the preset “X”? This cannot be undone."));
}
