// The output window's save panels with the real movie plug-in and the
// application's shipped presets: the files it writes open in FFmpeg.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bDocumentFixture.h"
#include "bFormatTestSupport.h"
#include "ffTestPeer.h"
#include "moOutputAccessor.h"
#include "qoOutputWindowFixture.h"
#include "zTestPaths.h"

namespace {

constexpr const char* kOutputWindowSavePreset = "H.264 and AAC, 640 x 360";

class qoOutputWindowSaveTest : public qoOutputWindowFixture {
protected:
	void LoadFormats() override { bLoadTestFormats(); }
	std::string Presets() override { return contents(zTestPath("QO_APP_RESOURCES_DIR", "encoder_presets.xml")); }

	// A window on one enabled network output of the transport.
	void OpenOn(int32_t transport, const char* url, const char* location, int32_t ports)
	{
		zRecord outputs;
		auto* output = new zRecord;
		moOutputAccessor access(*output);
		access.SetOutputType(kMoOutputNetworkStream);
		access.SetStreamingTransport(transport);
		access.SetURL(url);
		access.SetLocationOnServer(location);
		access.SetVideoDataPort(ports);
		access.SetAudioDataPort(ports + 2);
		access.SetOutputEnabled(true);
		access.SetPresetName(kOutputWindowSavePreset);
		outputs.AddChild(output);
		Document()->SetAdvancedOutput(outputs);
		Open(qoActions::kJobBroadcast, false);
	}
	// Runs the command's save panel and answers it with the path.
	void Save(const char* command, const std::string& path)
	{
		qoRecordingDialog::gAsked.clear();
		ASSERT_TRUE(fGlass->HandleCommand(command));
		auto* panel = dynamic_cast<eFakeFilePanel*>(fSash->FilePanel());
		ASSERT_NE(panel, nullptr);
		eFilePanelRecord::AppendFile(*panel->GetNotificationRecord(), path.c_str());
		panel->Finish(eFilePanelRecord::kSave);
		Pump();
		EXPECT_TRUE(qoRecordingDialog::gAsked.empty());
		EXPECT_TRUE(std::filesystem::exists(path)) << path;
	}
};

}  // namespace

// FFmpeg reads the unicast description and binds the RTP ports it names
// (nothing is sent, so it stops there).
TEST_F(qoOutputWindowSaveTest, UnicastSessionDescriptionOpensInFFmpeg)
{
	const int32_t ports = ffFreePorts(4);
	ASSERT_GT(ports, 0);
	OpenOn(kMoTransportUnicast, "127.0.0.1", "", ports);
	const std::string path = fFolder / "unicast.sdp";
	Save("cmd_save_sdp", path);
	const std::string sdp = contents(path);
	EXPECT_NE(sdp.find("m=video " + std::to_string(ports) + " RTP/AVP"), std::string::npos) << sdp;
	const std::string probe = output_of("timeout 3 ffprobe -v debug -protocol_whitelist file,udp,rtp -i '" + path
		+ "' 2>&1");
	EXPECT_NE(probe.find("Format sdp probed"), std::string::npos) << probe;
	EXPECT_NE(probe.find("video codec set to: h264"), std::string::npos) << probe;
	EXPECT_NE(probe.find("nb_streams:2"), std::string::npos) << probe;
}

// The reference movies of the one stream and of every stream are movie
// files whose atoms FFmpeg's reader walks.
TEST_F(qoOutputWindowSaveTest, ReferenceMoviesShowTheirAtomsInFFmpeg)
{
	OpenOn(kMoTransportAnnounce, "studio.example:8554", "live.sdp", 5000);
	for (const char* command : {"cmd_save_rtsp_movie", "cmd_save_reference_movie"}) {
		SCOPED_TRACE(command);
		const std::string path = fFolder / (std::string(command) + ".mov");
		Save(command, path);
		const std::string trace = output_of("ffprobe -v trace '" + path + "' 2>&1");
		EXPECT_NE(trace.find("type:'moov' parent:'root'"), std::string::npos) << trace;
		EXPECT_NE(trace.find("type:'rmra' parent:'moov'"), std::string::npos) << trace;
		EXPECT_NE(contents(path).find("rtsp://studio.example:8554/live.sdp"), std::string::npos);
	}
}
