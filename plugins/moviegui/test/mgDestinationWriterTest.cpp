// Destinations made in the destination editor, sent by the real movie
// writer to peers on 127.0.0.1 (ffmpeg listening for an announce, nginx
// with its RTMP module) and judged by ffprobe.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "eRukVocabulary.h"
#include "ffMarkWriter.h"
#include "ffTestPeer.h"
#include "ffTestSupport.h"
#include "mgDestination.h"
#include "mgDestinationGlass.h"
#include "mgEditorTestSupport.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "zRecord.h"

namespace {

constexpr int kStopMillis = 10000;

std::string probed_codecs(const std::string& path)
{
	std::string text;
	ffRun("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + path + "' 2>/dev/null", &text);
	for (char& c : text) {
		if (c == '\n')
			c = ' ';
	}
	return text;
}

class mgDestinationWriterTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ffLoadPlugins();
		fGlass = new mgDestinationGlass(fPurse, fHelper, 6);
		fWindow = std::make_unique<mgTestWindow>(fPurse, "quicktime_gui_dest.xml", "qt_destination_parent_view",
			fGlass);
		ASSERT_TRUE(fWriter.Ready());
	}
	// The operator's announce page: server and stream name.
	zRecord Announce(const std::string& server, const char* name, bool tcp)
	{
		fWindow->SetInt("output_mode", kRukSelected, kMgModeAnnounce);
		fWindow->Set("output_host_name", kRukText, server.c_str());
		fWindow->Set("output_file_name", kRukText, name);
		fWindow->SetBool("output_tcp_checkbox", kRukValue, tcp);
		zRecord output;
		fGlass->WriteSettingsTo(output);
		return output;
	}
	// Ticks at the pace of a live source until done says so or the time is up.
	bool TickLive(const std::function<bool()>& done, int millis)
	{
		const auto start = std::chrono::steady_clock::now();
		const auto deadline = start + std::chrono::milliseconds(millis);
		int ticks = 0;
		while (std::chrono::steady_clock::now() < deadline) {
			if (done())
				return true;
			if (fWriter.Tick() != 0)
				return false;
			ticks++;
			std::this_thread::sleep_until(start + std::chrono::milliseconds(ticks * 1000 / ffMarkWriter::kFps));
		}
		return done();
	}

	ePurse fPurse;
	mgFakeHelper fHelper;
	mgDestinationGlass* fGlass = nullptr;  // the window's
	std::unique_ptr<mgTestWindow> fWindow;
	ffMarkWriter fWriter{"H.264", "MPEG-4 Audio"};
};

// The server typed as a host and port, the stream name without its ending:
// the announce reaches "rtsp://127.0.0.1:<port>/x.sdp".
TEST_F(mgDestinationWriterTest, AnAnnounceReachesAListeningFFmpeg)
{
	for (bool tcp : {false, true}) {
		SCOPED_TRACE(tcp ? "TCP" : "UDP");
		const std::string received = ffTempPath(std::string("editor_announce_") + (tcp ? "tcp" : "udp") + ".mkv");
		// A listener that lost its port between the pick and its bind
		// listens again on another one.
		std::unique_ptr<ffPeerProcess> ffmpeg;
		zRecord output;
		zRecord result;
		int32_t added = -21;
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while ((added == -21 || added == -20) && std::chrono::steady_clock::now() < deadline) {
			if (ffmpeg == nullptr || ffmpeg->WaitExit(0) != -1) {
				const int32_t port = ffFreePorts(1);
				ASSERT_GT(port, 0);
				ffmpeg = std::make_unique<ffPeerProcess>("ffmpeg -nostdin -v error -y -rtsp_flags listen "
					"-listen_timeout 20 -i rtsp://127.0.0.1:" + std::to_string(port) + "/x.sdp -c copy '" +
					received + "'");
				output.MakeEmpty();
				output.Copy(Announce("127.0.0.1:" + std::to_string(port), "x", tcp), true, true);
				ASSERT_STREQ(moOutputAccessor(output).LocationOnServer(), "x.sdp");
			}
			added = fWriter.Movie()->UpdateOutput(moOutputAccessor(output), nullptr, result, kMoOutputAdd);
			if (added == -21)
				TickLive([] { return false; }, 100);
		}
		ASSERT_EQ(added, 0);
		TickLive([] { return false; }, 3000);
		EXPECT_EQ(fWriter.Movie()->UpdateOutput(moOutputAccessor(output), nullptr, result, kMoOutputRemove), 0);
		EXPECT_EQ(ffmpeg->WaitExit(kStopMillis), 0);
		EXPECT_EQ(probed_codecs(received), "h264 aac ");
	}
	EXPECT_EQ(fWriter.Movie()->FinishWriting(), 0);
}

// An RTMP server typed into the announce page publishes there under the
// stream name with its ending; nginx records both tracks.
TEST_F(mgDestinationWriterTest, AnRTMPServerOnTheAnnouncePagePublishes)
{
	const std::string folder = ffTempPath("editor_rtmp");
	std::filesystem::remove_all(folder);
	std::filesystem::create_directories(folder);
	ffRTMPServer nginx(folder);
	ASSERT_GT(nginx.Port(), 0);
	zRecord output = Announce(nginx.URL(), "studio", false);
	EXPECT_STREQ(moOutputAccessor(output).LocationOnServer(), "studio.sdp");
	zRecord result;
	ASSERT_EQ(fWriter.Movie()->UpdateOutput(moOutputAccessor(output), nullptr, result, kMoOutputAdd), 0);
	TickLive([] { return false; }, 3000);
	EXPECT_EQ(fWriter.Movie()->UpdateOutput(moOutputAccessor(output), nullptr, result, kMoOutputRemove), 0);
	EXPECT_EQ(fWriter.Movie()->FinishWriting(), 0);
	EXPECT_EQ(nginx.Stop(kStopMillis), 0);
	const std::string recording = folder + "/studio.sdp.flv";
	ASSERT_TRUE(std::filesystem::exists(recording));
	EXPECT_EQ(probed_codecs(recording), "h264 aac ");
}

// The unicast page's output: the writer's session description names the
// ports typed, and ffprobe opens it.
TEST_F(mgDestinationWriterTest, AUnicastSessionDescriptionOpensInFFprobe)
{
	const int32_t ports = ffFreePorts(4);
	ASSERT_GT(ports, 0);
	fWindow->SetInt("output_mode", kRukSelected, kMgModeUnicast);
	fWindow->Set("output_unicast_address", kRukText, "127.0.0.1");
	fWindow->Set("enc_video_port", kRukText, std::to_string(ports).c_str());
	fWindow->Set("enc_audio_port", kRukText, std::to_string(ports + 2).c_str());
	zRecord output;
	fGlass->WriteSettingsTo(output);
	zRecord result;
	ASSERT_EQ(fWriter.Movie()->UpdateOutput(moOutputAccessor(output), nullptr, result, kMoOutputAdd), 0);
	void* push = nullptr;
	ASSERT_EQ(fWriter.Movie()->QueryInterface(kmoXINetworkPush, &push), 0);
	zString sdp;
	EXPECT_EQ(static_cast<moXINetworkPush*>(push)->GetSessionDescription(sdp), 0);
	static_cast<moXINetworkPush*>(push)->Release();
	const std::string text = sdp.String();
	EXPECT_NE(text.find("m=video " + std::to_string(ports) + " RTP/AVP"), std::string::npos) << text;
	EXPECT_NE(text.find("m=audio " + std::to_string(ports + 2) + " RTP/AVP"), std::string::npos) << text;
	const std::string path = ffTempPath("editor_unicast.sdp");
	ffWriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
	// Nothing is sent while ffprobe looks: it reads the description, binds
	// the ports and gives up at its time-out.
	std::string probe;
	ffRun("timeout 3 ffprobe -v debug -protocol_whitelist file,udp,rtp -i '" + path + "' 2>&1", &probe);
	EXPECT_NE(probe.find("Format sdp probed"), std::string::npos) << probe;
	EXPECT_NE(probe.find("nb_streams:2"), std::string::npos) << probe;
	EXPECT_EQ(fWriter.Movie()->UpdateOutput(moOutputAccessor(output), nullptr, result, kMoOutputRemove), 0);
	EXPECT_EQ(fWriter.Movie()->FinishWriting(), 0);
}

}  // namespace
