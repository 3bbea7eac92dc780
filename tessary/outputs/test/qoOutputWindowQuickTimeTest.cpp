// The output window on the real movie plug-in and its export settings
// plug-in: QuickTime outputs added, edited on the plug-in's own destination
// page, saved in the document and recorded through the session's actions.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "bDocumentFixture.h"
#include "bFormatTestSupport.h"
#include "eFilePanel.h"
#include "ePatois.h"
#include "eRukVocabulary.h"
#include "moOutputAccessor.h"
#include "qoEncoderDetailsGlass.h"
#include "qoOutputWindowFixture.h"
#include "qoOutputsTestSupport.h"
#include "zSecretServiceSession.h"
#include "zBuffer.h"
#include "zSecrets.h"
#include "zTestPaths.h"
#include "zTrace.h"
#include "zXML.h"

namespace {

constexpr const char* kPreset = "H.264 and AAC, 640 x 360";
constexpr const char* kPage = "qt_destination_parent_view";

class qoOutputWindowQuickTimeTest : public qoOutputWindowFixture {
protected:
	void SetUp() override
	{
		// The private bus and keyring come before any thread.
		ASSERT_EQ(zSecretServiceSession::Failure(), "");
		qoOutputWindowFixture::SetUp();
		fPhoenix.RegisterView("eCheckBox", qoMakePlainView);
	}
	void LoadFormats() override { bLoadTestFormats(); }
	std::string Presets() override { return contents(zTestPath("QO_APP_RESOURCES_DIR", "encoder_presets.xml")); }

	// What the operator does on the page: the view's value changes and its
	// handlers run.
	void Edit(const char* name, const char* text)
	{
		fSash->LockWrite();
		fSash->ViewFindByName(name)->SetCString(kRukText, text, kNotifyAlways);
		fSash->UnlockWrite();
		Pump();
	}
	void Set(const char* name, zVarID variable, int32_t value)
	{
		fSash->LockWrite();
		fSash->ViewFindByName(name)->SetInt32(variable, value, kNotifyAlways);
		fSash->UnlockWrite();
		Pump();
	}
	moOutputAccessor Row(int32_t row) { return moOutputAccessor(*fGlass->Outputs().Child(uint32_t(row))); }
};

}  // namespace

// A broadcast window adds a stream, a recording window a file, each shown
// on the plug-in's page; the page's five modes reach the window's row.
TEST_F(qoOutputWindowQuickTimeTest, AddsQuickTimeOutputsOnTheRealPageInEveryMode)
{
	Open(qoActions::kJobBroadcast, true);
	ASSERT_EQ(fGlass->Outputs().ChildCount(), 1);
	EXPECT_EQ(Destination(), kPage);
	EXPECT_STREQ(Row(0).PresetName(), kPreset);
	EXPECT_EQ(Row(0).OutputType(), kMoOutputNetworkStream);
	EXPECT_STREQ(Row(0).LocationOnServer(), "my_stream.sdp");
	EXPECT_EQ(Field("output_file_name"), "my_stream.sdp");

	const struct {
		int32_t mode;
		int32_t type;
		int32_t transport;
	} modes[] = {
		{1, kMoOutputNetworkStream, kMoTransportBuiltInServer},
		{2, kMoOutputNetworkStream, kMoTransportUnicast},
		{3, kMoOutputNetworkStream, kMoTransportMulticast},
		{4, kMoOutputDiskFile, 0},
		{0, kMoOutputNetworkStream, kMoTransportAnnounce},
	};
	for (const auto& each : modes) {
		SCOPED_TRACE(each.mode);
		Set("output_mode", kRukSelected, each.mode);
		EXPECT_EQ(Row(0).OutputType(), each.type);
		EXPECT_EQ(Row(0).StreamingTransport(), each.transport);
		EXPECT_NE(Row(0).OutputUniqueID(), 0u);
	}
	Close();

	Document()->SetAdvancedOutput(zRecord("output_list"));
	Open(qoActions::kJobRecording, true);
	EXPECT_EQ(Destination(), kPage);
	EXPECT_EQ(Row(fGlass->Outputs().ChildCount() - 1).OutputType(), kMoOutputDiskFile);
}

// The password typed on the masked field goes with the output into the
// document's record; the saved file and the trace log never hold it, the
// Secret Service does.
TEST_F(qoOutputWindowQuickTimeTest, ThePasswordStaysOutOfTheDocumentAndTheTrace)
{
	constexpr const char* kPassword = "qt-pa55-word";
	Open(qoActions::kJobBroadcast, true);
	ASSERT_EQ(Destination(), kPage);
	EXPECT_TRUE(fSash->ViewFindByName("output_password")->AsBool(kRukPassword, false));
	Edit("output_host_name", "rtsp://127.0.0.1:8554");
	Edit("output_file_name", "studio");
	Edit("output_username", "anchor");
	Edit("output_password", kPassword);
	ASSERT_TRUE(fGlass->HandleCommand("cmd_okay"));
	Close();
	zRecord outputs;
	Document()->GetAdvancedOutput(outputs);
	ASSERT_EQ(outputs.ChildCount(), 1);
	EXPECT_STREQ(moOutputAccessor(*outputs.Child(0)).Password(), kPassword);
	EXPECT_STREQ(moOutputAccessor(*outputs.Child(0)).LocationOnServer(), "studio.sdp");

	const std::string path = fFolder / "quicktime.vtd";
	ASSERT_EQ(Document()->SaveAs(path.c_str()), 0);
	EXPECT_EQ(contents(path).find(kPassword), std::string::npos);
	EXPECT_NE(contents(path).find("studio.sdp"), std::string::npos);
	EXPECT_EQ(zSecretServiceSession::FirstLine("secret-tool lookup url rtsp://127.0.0.1:8554 user anchor"), kPassword);
	zTrace::Default()->TraceNote("the output is saved\n");
	zBuffer log;
	ASSERT_EQ(zTrace::GetCurrentLog(log), 0);
	const std::string text(reinterpret_cast<const char*>(log.Data()), log.Length());
	EXPECT_NE(text.find("the output is saved"), std::string::npos);
	EXPECT_EQ(text.find(kPassword), std::string::npos);
	EXPECT_EQ(zSecrets::Clear("rtsp://127.0.0.1:8554", "anchor"), 0);
}

// A movie file chosen on the archive page with numbered names: two
// recordings go to two files.
TEST_F(qoOutputWindowQuickTimeTest, NumberedArchiveRecordsTwiceToTwoNames)
{
	Open(qoActions::kJobRecording, true);
	ASSERT_EQ(Destination(), kPage);
	Set("output_mode", kRukSelected, 4);
	const std::string folder = fFolder / "movies";
	std::filesystem::create_directories(folder);
	Edit("output_local_file", (folder + "/show.mov").c_str());
	EXPECT_TRUE(Row(0).AutoIncrementFileName());
	ASSERT_TRUE(fGlass->HandleCommand("cmd_okay"));
	Close();

	qoActions* actions = fSession->Actions();
	for (int run = 0; run < 2; run++) {
		qoNoteCatcher notes;
		actions->AddObserver(notes.ObserverID());
		ASSERT_EQ(actions->StartOutputsOfType(qoActions::kJobRecording, nullptr, notes.ObserverID()), 0);
		ASSERT_TRUE(notes.WaitFor(3, 20000));
		EXPECT_FALSE(notes.Last(qoActions::kNoteStarted).IsEmpty());
		EXPECT_EQ(actions->StopOutputsOfType(qoActions::kJobRecording, nullptr), 0);
	}
	std::set<std::string> names;
	for (const auto& entry : std::filesystem::directory_iterator(folder))
		names.insert(entry.path().filename().string());
	EXPECT_EQ(names.size(), 2u);
	for (const std::string& name : names)
		EXPECT_EQ(name.rfind("show", 0), 0u) << name;
}

// With show_0 to show_4 in the folder, the page names show_5, the file the
// recording then writes, and after it show_6.
TEST_F(qoOutputWindowQuickTimeTest, ThePageNamesTheFileTheNextRecordingWrites)
{
	const std::filesystem::path folder = fFolder / "movies";
	std::filesystem::create_directories(folder);
	for (int n = 0; n < 5; n++)
		fFolder.Write("movies/show_" + std::to_string(n) + ".mov", "taken");
	const char* texts = "<patois><language id=\"en\"><export_file_incre_help s=\"Records in %s, first to %s\"/>"
						"</language></patois>";
	zRecord patois;
	ASSERT_EQ(zXML::ParseBuffer(zXML::kOptAttributes, &patois, texts, -1), 0);
	ePatois::Default()->Load(*patois.Child(0));
	Open(qoActions::kJobRecording, true);
	Set("output_mode", kRukSelected, 4);
	Edit("output_local_file", (folder / "show.mov").c_str());
	EXPECT_NE(Title("file_help").find("show_5.mov"), std::string::npos) << Title("file_help");
	ASSERT_TRUE(fGlass->HandleCommand("cmd_okay"));
	Close();

	qoActions* actions = fSession->Actions();
	qoNoteCatcher notes;
	actions->AddObserver(notes.ObserverID());
	ASSERT_EQ(actions->StartOutputsOfType(qoActions::kJobRecording, nullptr, notes.ObserverID()), 0);
	ASSERT_TRUE(notes.WaitFor(3, 20000));
	EXPECT_EQ(actions->StopOutputsOfType(qoActions::kJobRecording, nullptr), 0);
	EXPECT_GT(std::filesystem::file_size(folder / "show_5.mov"), 5u);

	Open(qoActions::kJobRecording, false);
	EXPECT_NE(Title("file_help").find("show_6.mov"), std::string::npos) << Title("file_help");
}

// The encoder details window builds the QuickTime page through the plug-in
// (a stream preset at 16:9) and OK stores what the page holds.
TEST_F(qoOutputWindowQuickTimeTest, TheEncoderDetailsWindowEditsOnTheRealPresetPage)
{
	for (const char* tag : {"eRadioButton", "eSlider"})
		fPhoenix.RegisterView(tag, qoMakePlainView);
	qoTestWindow window(fPurse, fPhoenix, "encoder_details_gui");
	auto* glass = new qoEncoderDetailsGlass(fOwner, kPreset, qoEncoderDetailsGlass::kModeApplication, 16.0f / 9.0f,
		nullptr);
	window.fSash->EmbedGlass(glass);
	window.Pump();
	eSash* sash = window.fSash;
	ASSERT_NE(sash->ViewFindByName("quicktime_gui"), nullptr);
	EXPECT_NE(sash->ViewFindByName("qt_video_packetizer"), nullptr);
	EXPECT_STREQ(sash->ViewFindByName("lock_aspect")->AsCString('titl', ""),
		ePatois::Default()->Lookup("lock_to_aspect_169"));
	sash->LockWrite();
	sash->ViewFindByName("video_width")->SetCString(kRukText, "480", kNotifyAlways);
	sash->UnlockWrite();
	window.Pump();
	EXPECT_TRUE(glass->HandleCommand("cmd_okay"));
	window.Pump();
	zRecord stored;
	ASSERT_EQ(bExportPresets::Default().GetPreset(kPreset, &stored, nullptr), 0);
	const zRecord* video = stored.FindChildByInt32Variable('type', int32_t('vido'), false, 1);
	ASSERT_NE(video, nullptr);
	EXPECT_EQ(video->AsInt32('mwid', 0), 480);
}
