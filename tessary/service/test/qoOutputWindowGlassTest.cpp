/*
 * Drives the output window through its fields, popups and commands, and checks the list of outputs
 * it edits, the document it saves to and the questions it asks. A test puts outputs into the
 * document before Open, since the window builds its own list from them; edits stay in that list
 * until cmd_okay writes it back. Questions are collected in qoRecordingDialog::gAsked, and Answer
 * plays the user's choice of button. Pump lets pending work run before its effect is checked.
 * Tests that run several cases close the window at the end of each pass, so the next one starts
 * from the document again. The last parts check the English wordings and the opener.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bDocumentFixture.h"
#include "bExportPresets.h"
#include "bKeys.h"
#include "eDialogOptions.h"
#include "ePhoenix.h"
#include "eSashTestKit.h"
#include "eTestFolder.h"
#include "ewGridInterfaces.h"
#include "moOutputAccessor.h"
#include "qoAssetIconService.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoGlassTestKit.h"
#include "qoGlassTestSupport.h"
#include "qoOutputWindowTest.h"
#include "qoOutputWindowGlass.h"
#include "eWindow.h"
#include "qoPrefsFakeApp.h"
#include "zFormat.h"
#include "zTestPaths.h"
#include "zXML.h"

TEST_F(qoOutputWindowTest, DocumentWithoutOutputsGetsOneDefaultOutputSelected)
{
	struct Case {
		int32_t jobType;
		const char* url;
	};
	// With no outputs in the document, the job type decides the address of the one that is made: a
	// broadcast gets "broadcast.Kite", a recording "record.Kite".
	const Case cases[] = {{qoActions::kJobBroadcast, "broadcast.Kite"}, {qoActions::kJobRecording, "record.Kite"}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.url);
		Open(c.jobType, false);
		ASSERT_EQ(fGlass->Outputs().ChildCount(), 1);
		const zRecord* output = fGlass->Outputs().Child(0);
		EXPECT_STREQ(moOutputAccessor(*output).URL(), c.url);
		EXPECT_STREQ(moOutputAccessor(*output).PresetName(), "kite one");
		// Unique IDs start at 1, while rows count from 0.
		EXPECT_EQ(output->AsUInt32(kKeyUniqueID, 0), 1u);
		EXPECT_EQ(Grid()->Source()->SelectedRow(), 0);
		EXPECT_EQ(Popup("encoder_preset")->CurrentCommand(), "kite one");
		EXPECT_EQ(Destination(), "Kite_destination");
		EXPECT_EQ(Field("dest_url"), c.url);
		Close();
	}
}

// Without a sound device the window says once, beside its buttons, that
// the outputs' sound tracks carry silence; with one it says nothing.
TEST_F(qoOutputWindowTest, SaysOnceWhenNoSoundIsCaptured)
{
	struct SoundApp : qoPrefsApp {
		bool HasSoundDevice() override { return fDevice; }
		bool fDevice = true;
	};
	for (bool device : {true, false}) {
		SCOPED_TRACE(device ? "with a sound device" : "without a sound device");
		SoundApp app;
		app.fDevice = device;
		// The application is attached before the window opens, so that the notice can reflect its
		// answer about the sound device.
		fSession->AttachApplication(nullptr, &app, nullptr, nullptr);
		Open(qoActions::kJobRecording, false);
		eView* notice = fSash->ViewFindByName("output_no_sound");
		ASSERT_NE(notice, nullptr);
		EXPECT_EQ(notice->IsVisible(false), !device);
		Close();
		// The application is a local of this pass, so the session has to let go of it before it is
		// destroyed.
		fSession->AttachApplication(nullptr, nullptr, nullptr, nullptr);
	}
}

TEST_F(qoOutputWindowTest, PresetPopupListsPresetsThenEdit)
{
	Open(qoActions::kJobBroadcast, false);
	// The empty command stands between the presets and the edit item, which is a command and not a
	// preset.
	EXPECT_EQ(Popup("encoder_preset")->Commands(), qoStrings({"kite one", "kite two", "lark one", "", "cmd_edit_encoder"}));
	Choose("encoder_preset", "lark one");
	EXPECT_EQ(Destination(), "Lark_destination");
	EXPECT_STREQ(moOutputAccessor(*fGlass->Outputs().Child(0)).PresetName(), "lark one");
	// The other format's page starts from the output: its destination stays.
	EXPECT_EQ(Field("dest_url"), "broadcast.Kite");
	EXPECT_STREQ(moOutputAccessor(*fGlass->Outputs().Child(0)).URL(), "broadcast.Kite");
	// The edit item opens the encoder details on the preset shown.
	Choose("encoder_preset", "cmd_edit_encoder");
	EXPECT_EQ(fOwner.fWindowsOpened, qoStrings({"encoder_detail_window encoder_details_gui"}));
	// Choosing the edit item must not leave it as the popup's current choice; the preset shown
	// before comes back.
	EXPECT_EQ(Popup("encoder_preset")->CurrentCommand(), "lark one");
}

TEST_F(qoOutputWindowTest, AddCopiesTheSelectedRowAndRemoveNeedsARow)
{
	Open(qoActions::kJobBroadcast, false);
	Type("dest_url", "typed.example");
	// Add copies the selected row, so the typed address has to reach that row's record first; the
	// copy then reads "typed.example" as well.
	fGlass->SettingsChanged();
	EXPECT_TRUE(fGlass->HandleCommand("cmd_output_add"));
	ASSERT_EQ(fGlass->Outputs().ChildCount(), 2);
	EXPECT_STREQ(moOutputAccessor(*fGlass->Outputs().Child(1)).URL(), "typed.example");
	// The copy takes everything but the ID: the rows now carry 1 and 2, and the next copy gets 3.
	EXPECT_EQ(fGlass->Outputs().Child(1)->AsUInt32(kKeyUniqueID, 0), 2u);
	EXPECT_EQ(Grid()->Source()->SelectedRow(), 1);
	fGlass->HandleCommand("cmd_output_add");
	EXPECT_EQ(fGlass->Outputs().Child(2)->AsUInt32(kKeyUniqueID, 0), 3u);

	// Row -1 means no selection. Remove still reports the command as handled but takes nothing
	// away, the page shows that there is no output, and the remove button is dimmed.
	fGlass->SelectRow(-1);
	EXPECT_TRUE(fGlass->HandleCommand("cmd_output_remove"));
	EXPECT_EQ(fGlass->Outputs().ChildCount(), 3);
	EXPECT_EQ(Destination(), "output_no_output");
	EXPECT_TRUE(fSash->ViewFindByName("loc_rm_button")->AsBool(kRukGhosted, false));

	fGlass->SelectRow(0);
	EXPECT_TRUE(fGlass->HandleCommand("cmd_output_remove"));
	ASSERT_EQ(fGlass->Outputs().ChildCount(), 2);
	// IDs stay with their outputs and are not renumbered: with 1 removed from 1, 2, 3, the first
	// row holds 2.
	EXPECT_EQ(fGlass->Outputs().Child(0)->AsUInt32(kKeyUniqueID, 0), 2u);
	EXPECT_FALSE(fSash->ViewFindByName("loc_rm_button")->AsBool(kRukGhosted, false));
}

TEST_F(qoOutputWindowTest, OkayAsksWhenTwoAnnouncesShareAnAddressAndSavesOnTheFirstButton)
{
	// The wording has more placeholders than the window has values. Just the first %s is filled
	// with the address; the other %s and the %n must come out as plain text instead of reading
	// arguments that were never passed. Keys given no text here, such as "requires_unique_1", show
	// as themselves.
	fTexts.fTexts.emplace_back("requires_unique_2", "Shared: %s %s %n");
	Open(qoActions::kJobBroadcast, false);
	// The new row is a copy of the first, so the two share an address; enabling both makes them
	// clash.
	fGlass->HandleCommand("cmd_output_add");
	Enable(0);
	Enable(1);
	Type("output_annote_title", "Evening show");
	EXPECT_TRUE(fGlass->HandleCommand("cmd_okay"));
	ASSERT_EQ(qoRecordingDialog::gAsked.size(), 1u);
	const eDialogOptions& asked = qoRecordingDialog::gAsked[0];
	EXPECT_EQ(asked.which, qoOutputWindowGlass::kAskNotUnique);
	EXPECT_STREQ(asked.message.String(), "requires_unique_1");
	EXPECT_STREQ(asked.secondMessage.String(), "Shared: rtsp://broadcast.Kite/ %s %n");
	EXPECT_STREQ(asked.buttons[1].String(), "dialog_cancel");
	// Asking does not save: the document stays without outputs until the first button is answered.
	EXPECT_FALSE(Document()->HasAdvancedOutput());

	Answer(asked.which, eDialogOptions::kButtonFirst);
	EXPECT_TRUE(Document()->HasAdvancedOutput());
	EXPECT_TRUE(Document()->IsDirty());
	zRecord saved;
	Document()->GetAdvancedOutput(saved);
	EXPECT_EQ(saved.ChildCount(), 2);
	// The annotations are stored in the document apart from the outputs, and the same answer has
	// to save both.
	zRecord annotations;
	Document()->GetOutputAnnotations(annotations);
	EXPECT_STREQ(annotations.AsCString(kMoOutTitle, ""), "Evening show");
}

TEST_F(qoOutputWindowTest, OkayWithDistinctAddressesSavesAndCancelChangesNothing)
{
	struct Case {
		const char* command;
		bool saved;
	};
	// The saving case must stand last. Nothing takes the outputs out of the document again, so
	// after it HasAdvancedOutput would be true for the cases that expect false.
	const Case cases[] = {{"cmd_cancel", false}, {"cmd_close", false}, {"cmd_okay", true}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.command);
		// The saving pass is recognised by the dirty flag, so it is cleared before each window
		// opens.
		Document()->SetDirty(false);
		Open(qoActions::kJobBroadcast, true);
		Enable(0);
		EXPECT_TRUE(fGlass->HandleCommand(c.command));
		EXPECT_TRUE(qoRecordingDialog::gAsked.empty());
		EXPECT_EQ(Document()->HasAdvancedOutput(), c.saved);
		EXPECT_EQ(Document()->IsDirty(), c.saved);
		Close();
	}
	zRecord saved;
	Document()->GetAdvancedOutput(saved);
	EXPECT_STREQ(saved.AsCString(kVarXMLTag, ""), "output_list");
	// Opened again, the window shows what was saved.
	Open(qoActions::kJobBroadcast, false);
	EXPECT_EQ(fGlass->Outputs().ChildCount(), 1);
	EXPECT_TRUE(moOutputAccessor(*fGlass->Outputs().Child(0)).OutputEnabled());
}

// An output whose preset no longer exists keeps its address but is moved to the first preset, both
// in the popup and in its record, and the user is told.
TEST_F(qoOutputWindowTest, DeletedPresetIsReportedOnceAndTheFirstIsShown)
{
	fTexts.fTexts.emplace_back("encoder_preset_not_found", "Gone: %s %d");
	zRecord outputs;
	// The record is handed to the list with AddChild and is not deleted here.
	auto* output = new zRecord;
	moOutputAccessor(*output).SetOutputType(kMoOutputNetworkStream);
	moOutputAccessor(*output).SetURL("kept.example");
	moOutputAccessor(*output).SetPresetName("gone preset");
	outputs.AddChild(output);
	Document()->SetAdvancedOutput(outputs);

	Open(qoActions::kJobBroadcast, false);
	ASSERT_EQ(qoRecordingDialog::gAsked.size(), 1u);
	EXPECT_EQ(qoRecordingDialog::gAsked[0].which, qoOutputWindowGlass::kAskPresetMissing);
	EXPECT_STREQ(qoRecordingDialog::gAsked[0].message.String(), "Gone: gone preset %d");
	EXPECT_STREQ(qoRecordingDialog::gAsked[0].secondMessage.String(), "encoder_preset_default_selected");
	EXPECT_EQ(Popup("encoder_preset")->CurrentCommand(), "kite one");
	EXPECT_EQ(Field("dest_url"), "kept.example");
	EXPECT_STREQ(moOutputAccessor(*fGlass->Outputs().Child(0)).PresetName(), "kite one");
	// Filling the screen again must not repeat the report: the record now names "kite one", which
	// exists.
	fGlass->DataToScreen();
	Pump();
	EXPECT_EQ(qoRecordingDialog::gAsked.size(), 1u);
}

// A preset of the studio's own that is gone is named by its text, never
// by its key.
TEST_F(qoOutputWindowTest, DeletedPresetIsNamedByItsText)
{
	fTexts.fTexts.emplace_back("encoder_preset_not_found", "Gone: %s");
	// The text's key is the preset's stored name, so the message can show "Gone Quality" in place
	// of that name.
	fTexts.fTexts.emplace_back("glimova_encoder_gone", "Gone Quality");
	zRecord outputs;
	auto* output = new zRecord;
	moOutputAccessor(*output).SetOutputType(kMoOutputNetworkStream);
	moOutputAccessor(*output).SetPresetName("glimova_encoder_gone");
	outputs.AddChild(output);
	Document()->SetAdvancedOutput(outputs);

	Open(qoActions::kJobBroadcast, false);
	ASSERT_EQ(qoRecordingDialog::gAsked.size(), 1u);
	EXPECT_STREQ(qoRecordingDialog::gAsked[0].message.String(), "Gone: Gone Quality");
}

TEST_F(qoOutputWindowTest, ActionPopupFollowsTheSelectedOutputsTransport)
{
	struct Case {
		int32_t type;
		int32_t transport;
		bool enabled;
		qoStrings titles;
	};
	// An announce offers the player and the movie, and once enabled also the reference movie after
	// a separator. Unicast and multicast both offer just the SDP file, whether enabled or not in
	// the cases here. A disk file has no actions and shows one dimmed item.
	const Case cases[] = {
		{kMoOutputNetworkStream, kMoTransportAnnounce, false, {"open_in_quicktime_player", "enc_save_movie"}},
		{kMoOutputNetworkStream, kMoTransportAnnounce, true,
			{"open_in_quicktime_player", "enc_save_movie", "---", "enc_save_reference_movie"}},
		{kMoOutputNetworkStream, kMoTransportUnicast, false, {"enc_save_sdp"}},
		{kMoOutputNetworkStream, kMoTransportMulticast, true, {"enc_save_sdp"}},
		{kMoOutputDiskFile, 0, true, {"(dimmed) no_actions"}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.transport) + (c.enabled ? " enabled" : ""));
		zRecord outputs;
		auto* output = new zRecord;
		moOutputAccessor(*output).SetOutputType(c.type);
		moOutputAccessor(*output).SetStreamingTransport(c.transport);
		moOutputAccessor(*output).SetURL("actions.example");
		moOutputAccessor(*output).SetOutputEnabled(c.enabled);
		moOutputAccessor(*output).SetPresetName("kite one");
		outputs.AddChild(output);
		Document()->SetAdvancedOutput(outputs);
		// The job is derived from the output's type so that the window opens on this very output.
		// A broadcast job with a file alone would add a network stream and select that instead.
		Open(qoActions::JobTypeOfOutput(c.type), false);
		EXPECT_EQ(Popup("enc_action_button")->Titles(), c.titles);
		Close();
	}
}

TEST_F(qoOutputWindowTest, WindowInformationKeepsTheSelectedRow)
{
	zRecord outputs;
	for (const char* url : {"a.example", "b.example", "c.example"}) {
		auto* output = new zRecord;
		moOutputAccessor(*output).SetURL(url);
		moOutputAccessor(*output).SetPresetName("kite one");
		outputs.AddChild(output);
	}
	Document()->SetAdvancedOutput(outputs);
	// Opened for no job of a kind: the window's own choice of row.
	Open(qoActions::kJobOther, false);
	EXPECT_EQ(Grid()->Source()->SelectedRow(), 0);
	fGlass->SelectRow(1);
	zRecord info;
	// Row 1 is stored, the selection is moved to 0, and handing the same record back must return
	// to row 1 and show its address.
	fGlass->GetWindowInformation(info);
	EXPECT_EQ(info.AsUInt32(kRukWindowClass, 0), qoOutputWindowGlass::kWindowClass);
	// The default of -1 cannot be mistaken for a stored row.
	EXPECT_EQ(info.AsInt32("last_selected_row", -1), 1);
	fGlass->SelectRow(0);
	fGlass->SetWindowInformation(info);
	EXPECT_EQ(Grid()->Source()->SelectedRow(), 1);
	EXPECT_EQ(Field("dest_url"), "b.example");
	// Past the last row: the last.
	fGlass->SelectRow(7);
	// Three outputs give rows 0 to 2, so asking for row 7 ends on 2.
	EXPECT_EQ(Grid()->Source()->SelectedRow(), 2);
}

// Each settings command opens its own output: a broadcast's first network
// stream, a recording's first file, whatever row was chosen last; one of
// the kind is added when there is none. A window open already turns to
// the command's output.
TEST_F(qoOutputWindowTest, EachJobOpensOnItsFirstOutput)
{
	struct Row {
		const char* url;
		int32_t type;
	};
	const Row rows[] = { { "first.mov", kMoOutputDiskFile }, { "rtmp://one", kMoOutputNetworkStream },
		{ "second.mov", kMoOutputDiskFile }, { "rtmp://two", kMoOutputNetworkStream } };
	struct Case {
		const char* name;
		int32_t jobType;
		int32_t rowCount;  // the document's outputs: the first rows
		int32_t selected;
		int32_t outputs;   // in the window
	};
	// With all four rows a broadcast opens on row 1, the first stream, and a recording on row 0,
	// the first file. With "first.mov" alone a broadcast finds no stream, so one is added at row 1
	// and the window holds two outputs.
	const Case cases[] = {
		{ "broadcast with both", qoActions::kJobBroadcast, 4, 1, 4 },
		{ "recording with both", qoActions::kJobRecording, 4, 0, 4 },
		{ "broadcast with a recording alone", qoActions::kJobBroadcast, 1, 1, 2 },
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		zRecord outputs;
		for (int32_t i = 0; i < c.rowCount; i++) {
			auto* output = new zRecord;
			moOutputAccessor(*output).SetURL(rows[i].url);
			moOutputAccessor(*output).SetOutputType(rows[i].type);
			moOutputAccessor(*output).SetPresetName("kite one");
			outputs.AddChild(output);
		}
		Document()->SetAdvancedOutput(outputs);
		Open(c.jobType, false);
		// A remembered row of 2 must not win over the job's own output; it counts when the window
		// is opened for no particular kind, as with kJobOther.
		zRecord info;
		info.SetInt32("last_selected_row", 2);
		fGlass->SetWindowInformation(info);
		ASSERT_EQ(fGlass->Outputs().ChildCount(), c.outputs);
		EXPECT_EQ(Grid()->Source()->SelectedRow(), c.selected);
		EXPECT_EQ(moOutputAccessor(*fGlass->Outputs().Child(uint32_t(c.selected))).OutputType(),
			qoActions::OutputTypeOfJob(c.jobType));
		Close();
	}
	// The document still holds the last case's single file, as closing without cmd_okay saved
	// nothing. Opening for a broadcast therefore adds a stream again.
	Open(qoActions::kJobBroadcast, false);
	EXPECT_TRUE(fGlass->HandleCommand(qoOutputWindowGlass::ShowJobCommand(qoActions::kJobRecording)));
	EXPECT_EQ(Grid()->Source()->SelectedRow(), 0);
	EXPECT_EQ(Field("dest_url"), "first.mov");
	EXPECT_TRUE(fGlass->HandleCommand(qoOutputWindowGlass::ShowJobCommand(qoActions::kJobBroadcast)));
	EXPECT_EQ(Grid()->Source()->SelectedRow(), 1);
	// Turning to the recording and back finds outputs that are there already, so the count stays
	// at 2 and no third is added.
	EXPECT_EQ(fGlass->Outputs().ChildCount(), 2);
}

TEST_F(qoOutputWindowTest, GridShowsTheOutputsColumns)
{
	Open(qoActions::kJobBroadcast, false);
	qoOutputListSource* source = Grid()->Source();
	// The cursor is used between LockRead and UnlockRead, and the depth of 0 checked afterwards
	// shows that no lock was left behind.
	source->LockRead();
	ASSERT_EQ(source->Cursor_Set(0, 0), 0);
	EXPECT_STREQ(source->Cursor_GetString(qoOutputListSource::kColumnPreset, "?"), "kite one");
	// The wording's own key appears because no text was given for it.
	EXPECT_STREQ(source->Cursor_GetString(qoOutputListSource::kColumnBitRate, "?"), "p:unknown");
	EXPECT_FALSE(source->Cursor_GetCheckbox(kMoOutEnabled, true));
	// The checkbox is set through the list source, yet the change has to arrive in the glass's
	// output record, which is checked after the unlock.
	source->Cursor_SetCheckbox(kMoOutEnabled, true);
	// There is one output, so row 1 does not exist: setting the cursor there gives a nonzero
	// result, and reading a column then yields "" and not the default "?".
	EXPECT_NE(source->Cursor_Set(1, 0), 0);
	EXPECT_STREQ(source->Cursor_GetString(qoOutputListSource::kColumnPreset, "?"), "");
	source->UnlockRead();
	EXPECT_EQ(source->LockDepth(), 0);
	EXPECT_TRUE(moOutputAccessor(*fGlass->Outputs().Child(0)).OutputEnabled());
}

// Only web addresses open, whoever sends the command.
TEST_F(qoOutputWindowTest, OpenURLCommandOpensOnlyWebAddresses)
{
	Open(qoActions::kJobBroadcast, false);
	const std::string log = fFolder / "opened";
	ASSERT_EQ(setenv("QO_OPEN_LOG", log.c_str(), 1), 0);
	WithFakeOpener([&] {
		// The address follows the semicolon in the command. Refused addresses are reported as
		// handled too, so the return value cannot tell them apart; the opener's log can, and it
		// must hold the https address alone.
		for (const char* url : {"file:///etc/passwd", "mailto:a@b.c", "javascript:x", "https://127.0.0.1/help"})
			EXPECT_TRUE(fGlass->HandleCommand((std::string("cmd_open_url;") + url).c_str()));
	});
	eReadFileLines(log, 1);  // the opener runs on its own
	EXPECT_EQ(ReadLines(log), qoStrings({"https://127.0.0.1/help"}));
}

// A save the formats cannot make is reported with its path and code; a
// cancelled panel does nothing.
TEST_F(qoOutputWindowTest, SavePanelsReportAFailedSave)
{
	// The path and the error code fill the first two placeholders; the third has no value and must
	// stay in the text as it is.
	fTexts.fTexts.emplace_back("output_save_failed_2", "Saving %s failed (%d) %s");
	struct Case {
		const char* command;
		int32_t transport;
		const char* name;
	};
	const Case cases[] = {
		{"cmd_save_sdp", kMoTransportUnicast, "unicast.sdp"},
		{"cmd_save_sdp", kMoTransportMulticast, "multicast.sdp"},
		{"cmd_save_rtsp_movie", kMoTransportAnnounce, "stream.mov"},
		{"cmd_save_reference_movie", kMoTransportAnnounce, "reference.mov"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.command + std::string(" ") + c.name);
		zRecord outputs;
		auto* output = new zRecord;
		moOutputAccessor(*output).SetOutputType(kMoOutputNetworkStream);
		moOutputAccessor(*output).SetStreamingTransport(c.transport);
		moOutputAccessor(*output).SetURL("127.0.0.1");
		moOutputAccessor(*output).SetOutputEnabled(true);
		moOutputAccessor(*output).SetPresetName("kite one");
		outputs.AddChild(output);
		Document()->SetAdvancedOutput(outputs);
		Open(qoActions::kJobBroadcast, false);
		const std::string path = fFolder / c.name;
		// The cancelled panel comes first, so the same window must be able to open a panel again
		// for the save.
		for (uint32_t outcome : {eFilePanelRecord::kCancel, eFilePanelRecord::kSave}) {
			qoRecordingDialog::gAsked.clear();
			EXPECT_TRUE(fGlass->HandleCommand(c.command));
			auto* panel = dynamic_cast<eFakeFilePanel*>(fSash->FilePanel());
			ASSERT_NE(panel, nullptr);
			ASSERT_TRUE(panel->IsPanelOpen());
			// The file is put into the record even for a cancel, which shows that the outcome
			// decides and not the presence of a path.
			eFilePanelRecord::AppendFile(*panel->GetNotificationRecord(), path.c_str());
			panel->Finish(outcome);
			Pump();
			if (outcome == eFilePanelRecord::kCancel) {
				EXPECT_TRUE(qoRecordingDialog::gAsked.empty());
				continue;
			}
			ASSERT_EQ(qoRecordingDialog::gAsked.size(), 1u);
			EXPECT_EQ(qoRecordingDialog::gAsked[0].which, qoOutputWindowGlass::kAskSaveFailed);
			const std::string text = qoRecordingDialog::gAsked[0].secondMessage.String();
			// Finding the text at position 0 means the message starts with it. The check stops at
			// the minus sign, so any negative code passes and no particular one is required.
			EXPECT_EQ(text.find("Saving " + path + " failed (-"), 0u) << text;
			EXPECT_NE(text.find(") %s"), std::string::npos) << text;
		}
		Close();
	}
}

TEST_F(qoOutputWindowTest, PresetPopupFollowsThePresetTable)
{
	Open(qoActions::kJobBroadcast, false);
	// The second preset is chosen so that the later changes happen on both sides of it in the
	// list.
	Choose("encoder_preset", "kite two");
	zRecord encoder;
	encoder.SetCString("format", "Lark");
	// Presets added to the shared table reach the open window's popup once pending work has run,
	// without the window being opened again.
	ASSERT_EQ(bExportPresets::Default().AddPreset("lark two", &encoder, nullptr), 0);
	Pump();
	EXPECT_EQ(Popup("encoder_preset")->Commands(),
		qoStrings({"kite one", "kite two", "lark one", "lark two", "", "cmd_edit_encoder"}));
	EXPECT_EQ(Popup("encoder_preset")->CurrentCommand(), "kite two");
	ASSERT_EQ(bExportPresets::Default().DeletePreset("kite one"), 0);
	Pump();
	EXPECT_EQ(Popup("encoder_preset")->Commands(),
		qoStrings({"kite two", "lark one", "lark two", "", "cmd_edit_encoder"}));
	// The choice is held by name and not by position: "kite two" moves from index 1 to 0 when
	// "kite one" goes, and stays current.
	EXPECT_EQ(Popup("encoder_preset")->CurrentCommand(), "kite two");
	zString tip;
	zRect rect;
	zPoint point;
	// A view without a tooltip of its own makes the call return false.
	EXPECT_FALSE(fGlass->TooltipForView(*fSash->ViewFindByName("okay"), tip, rect, point));
}

// Every text the window shows or asks with has its English wording, and
// the wordings used as formats take their values.
TEST(qoOutputWindowTexts, EnglishTextsCoverTheWindowsKeys)
{
	zRecord file;
	ASSERT_EQ(zXML::ParseFile(zXML::kOptAttributes, &file, zTestPath("QO_APP_RESOURCES_DIR", "patois_outwin_en.xml").c_str()), 0);
	const zRecord* english = file.Child(0);
	ASSERT_NE(english, nullptr);
	// Looks a key up among the entries and returns the first match. A missing key gives "", the
	// same as an empty wording, so the checks below fail for both.
	auto text = [english](const char* key) -> std::string {
		for (const zRecord* entry : english->Children()) {
			if (std::strcmp(entry->AsCString(kVarXMLTag, ""), key) == 0)
				return entry->AsCString("s", "");
		}
		return "";
	};
	for (const char* key : {"output_window_title", "output_col_on", "output_col_destination", "output_col_preset",
			 "output_col_bitrate", "output_add", "output_remove", "edit_dots", "p:no_output", "p:unknown",
			 "encoder_preset_default_selected", "open_in_quicktime_player", "enc_save_movie", "enc_save_sdp",
			 "enc_save_reference_movie", "no_actions", "iss_firewalled_1", "requires_unique_1",
			 "warn_chg_broadcast_settings", "warn_chg_broadcast_settings2", "flash_not_on_ppc", "flash_not_on_ppc2",
			 "flash_invalid_chan_user_pwd", "flash_invalid_chan_user_pwd2", "enter_glimova_password",
			 "enter_password", "flash_generating_rtmp", "flash_justin_tv_auth_error",
			 "flash_justin_tv_auth_error2", "output_save_failed"})
		EXPECT_NE(text(key), "") << key;
	struct Format {
		const char* key;
		zString filled;
		const char* expected;
	};
	// Each wording is filled with sample values and compared whole, so a lost or altered
	// placeholder shows up: 7070 must appear as the port, and -1 as the error code after the path.
	const Format formats[] = {
		{"encoder_preset_not_found", zFormatChecked(text("encoder_preset_not_found").c_str(), {"X"}),
			"The encoder preset “X” no longer exists."},
		{"iss_firewalled_2", zFormatChecked(text("iss_firewalled_2").c_str(), {7070}),
			"Viewers cannot connect while the firewall blocks TCP port 7070. Open the port, or save anyway."},
		{"requires_unique_2", zFormatChecked(text("requires_unique_2").c_str(), {"rtsp://h/x"}),
			"More than one enabled output announces to rtsp://h/x. Give each its own address, or save anyway."},
		{"enc_encode_as_fmt", zFormatChecked(text("enc_encode_as_fmt").c_str(), {"H.264"}), "Encoded as H.264"},
		{"output_save_failed_2", zFormatChecked(text("output_save_failed_2").c_str(), {"/x.sdp", -1}),
			"Saving /x.sdp failed (error -1)."},
	};
	for (const Format& f : formats)
		EXPECT_STREQ(f.filled.String(), f.expected) << f.key;
}

// The application's opener: the window from its description, loaded into
// the descriptions the first time.
TEST_F(qoOutputWindowTest, OpenLoadsTheDescriptionsOnceAndOpensTheWindow)
{
	// A set of descriptions of its own, apart from the fixture's, so that the opener has to load
	// the window's description itself.
	ePhoenix empty;
	qoFakeOwner owner(fPurse, empty);
	// A folder that cannot be read and a null session both give -1, and neither may open a window.
	EXPECT_EQ(qoOutputWindowGlass::Open(owner, "/no/such/folder", fSession.get(), qoActions::kJobBroadcast, false,
				  fSettings), -1);
	EXPECT_EQ(qoOutputWindowGlass::Open(owner, zTestPath("QO_APP_RESOURCES_DIR"), nullptr, qoActions::kJobBroadcast, false,
				  fSettings), -1);
	EXPECT_TRUE(owner.fWindowsOpened.empty());
	EXPECT_EQ(qoOutputWindowGlass::Open(owner, zTestPath("QO_APP_RESOURCES_DIR"), fSession.get(), qoActions::kJobBroadcast, true,
				  fSettings), 0);
	// The description found here was put in by the opener, which is what lets the next call
	// succeed with a folder that failed before.
	zRecord description;
	EXPECT_EQ(empty.GetDNA(zString("/app/gui/*[@name='output_gui']"), &description), 0);
	// Once there, the folder is not read again.
	EXPECT_EQ(qoOutputWindowGlass::Open(owner, "/no/such/folder", fSession.get(), qoActions::kJobRecording, false,
				  fSettings), 0);
	// Two entries for four calls: the two that returned 0 opened a window each.
	EXPECT_EQ(owner.fWindowsOpened, qoStrings({"output_window output_gui", "output_window output_gui"}));
}
