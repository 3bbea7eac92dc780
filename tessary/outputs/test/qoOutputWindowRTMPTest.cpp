// The streaming service's RTMP address, asked for in the output window,
// published through the session's output actions to nginx-rtmp on
// loopback, with the real movie plug-in and a shipped preset.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bDocumentFixture.h"
#include "bFormatTestSupport.h"
#include "ffTestPeer.h"
#include "moOutputAccessor.h"
#include "qoOutputWindowFixture.h"
#include "qoOutputsTestSupport.h"
#include "qoServiceFake.h"
#include "zTestPaths.h"

namespace {

class qoOutputWindowRTMPTest : public qoOutputWindowFixture {
protected:
	void LoadFormats() override { bLoadTestFormats(); }
	std::string Presets() override { return contents(zTestPath("QO_APP_RESOURCES_DIR", "encoder_presets.xml")); }
};

}  // namespace

TEST_F(qoOutputWindowRTMPTest, ServiceAddressPublishesToTheServer)
{
	const std::string folder = fFolder / "nginx";
	std::filesystem::create_directories(folder);
	ffRTMPServer nginx(folder);
	ASSERT_GT(nginx.Port(), 0);
	qoServiceFake service;
	ASSERT_TRUE(service.IsRunning());
	service.Script("Glimova.getStreamingServerByLogin", "server=" + nginx.URL());
	fSettings.service = service.Settings();

	zRecord outputs;
	auto* output = new zRecord;
	moOutputAccessor access(*output);
	access.SetOutputType(kMoOutputNetworkStream);
	access.SetURL("old.example");
	access.SetUsername("operator");
	access.SetOutputEnabled(true);
	access.SetMilliTimeout(5000);
	access.SetPresetName("H.264 and AAC, 640 x 360");
	output->SetCString("glimova_channel", "chan-1");
	outputs.AddChild(output);
	Document()->SetAdvancedOutput(outputs);
	Open(qoActions::kJobBroadcast, false);
	ASSERT_TRUE(fGlass->HandleCommand("cmd_glimova_fetch_configuration"));
	Answer(qoOutputWindowGlass::kAskServicePassword, eDialogOptions::kButtonFirst, "pa55w0rd");
	ASSERT_TRUE(PumpUntil([&] { return std::string(moOutputAccessor(*fGlass->Outputs().Child(0)).URL()) == nginx.URL(); }));
	ASSERT_TRUE(fGlass->HandleCommand("cmd_okay"));
	Close();

	qoNoteCatcher notes;
	qoActions* actions = fSession->Actions();
	actions->AddObserver(notes.ObserverID());
	ASSERT_EQ(actions->StartOutputsOfType(qoActions::kJobBroadcast, nullptr, notes.ObserverID()), 0);
	ASSERT_TRUE(notes.WaitFor(3, 20000));
	EXPECT_FALSE(notes.Last(qoActions::kNoteStarted).IsEmpty());
	EXPECT_TRUE(notes.Last(qoActions::kNoteFailed).IsEmpty());
	// A window shown while outputs run says changes wait for their next start.
	Open(qoActions::kJobBroadcast, false);
	qoRecordingDialog::gAsked.clear();
	fGlass->WindowShown(true);
	ASSERT_EQ(qoRecordingDialog::gAsked.size(), 1u);
	EXPECT_STREQ(qoRecordingDialog::gAsked[0].message.String(), "warn_chg_broadcast_settings");
	Close();
	EXPECT_EQ(actions->StopOutputsOfType(qoActions::kJobBroadcast, nullptr), 0);
	EXPECT_EQ(nginx.Stop(10000), 0);
	// The server took the publish under the channel's token, with the
	// preset's streams. (Pictures flow once the session's display clock
	// drives its tickers; no test starts one yet, so the streams carry
	// their headers only.)
	const std::string recording = folder + "/chan1token.flv";
	ASSERT_TRUE(std::filesystem::exists(recording));
	EXPECT_EQ(output_of("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 '"
				  + recording + "'"),
		"h264\naac,44100,2\n");
}
