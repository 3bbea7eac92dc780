#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "ffMarkWriter.h"
#include "ffTestPeer.h"
#include "ffTestSupport.h"
#include "moErrors.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "zRecord.h"

namespace {

constexpr int kStopMillis = 10000;  // what nginx gets to finish its recordings

// nginx with two RTMP applications, "one" and "two", each recording what
// is published to it into a folder of its own name.
class TwoApplications {
public:
	explicit TwoApplications(const std::string& folder) : fFolder(folder)
	{
		std::filesystem::create_directories(folder + "/one");
		std::filesystem::create_directories(folder + "/two");
		fPort = ffFreePorts(1);
		std::ofstream conf(folder + "/nginx.conf");
		conf << "daemon off;\nmaster_process off;\nuser root;\nerror_log " << folder << "/error.log;\npid " << folder
			 << "/nginx.pid;\nload_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\nevents {}\n"
			 << "rtmp { server { listen 127.0.0.1:" << fPort << ";\n";
		for (const char* name : {"one", "two"}) {
			conf << "application " << name << " { live on; record all; record_path " << folder << "/" << name
				 << "; record_unique off; }\n";
		}
		conf << "} }\n";
	}

	// Whether nginx listens.
	bool Start()
	{
		if (fPort <= 0)
			return false;
		fNginx = std::make_unique<ffPeerProcess>("nginx -c '" + fFolder + "/nginx.conf' -p '" + fFolder + "' -e '" +
			fFolder + "/error.log'");
		return ffWaitForListener(fPort, 10000);
	}
	// Ends nginx, which finishes its recordings: its exit status.
	int Stop() { return fNginx->Stop(SIGQUIT, kStopMillis); }

	std::string URL(const char* application) const
	{
		return "rtmp://127.0.0.1:" + std::to_string(fPort) + "/" + application;
	}
	std::string Recording(const char* application) const { return fFolder + "/" + application + "/key.flv"; }

private:
	const std::string fFolder;
	int32_t fPort = -1;
	std::unique_ptr<ffPeerProcess> fNginx;
};

int video_packets(const std::string& path)
{
	std::string count;
	ffRun("ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 '" +
		path + "'", &count);
	return count.empty() ? -1 : std::atoi(count.c_str());
}

// Every packet goes to every output that runs; stopping one broadcast
// leaves the other and the recording with every picture.
TEST(ffMultipleOutputs, TwoBroadcastsAndARecordingEachGetEveryFrame)
{
	constexpr int kBoth = 90;
	constexpr int kAfter = 60;
	TwoApplications server(ffTempPath("two_applications"));
	ASSERT_TRUE(server.Start()) << "nginx with the RTMP module did not start";

	ffMarkWriter writer("H.264", "MPEG-4 Audio");
	ASSERT_TRUE(writer.Ready());
	moMovie* movie = writer.Movie();
	const std::string path = ffTempPath("beside_two_broadcasts.mov");
	zRecord file = ffFileOutputRecord(path);
	zRecord one = ffNetworkOutputRecord(kMoTransportAnnounceTCP, server.URL("one"), "key");
	zRecord two = ffNetworkOutputRecord(kMoTransportAnnounceTCP, server.URL("two"), "key");
	zRecord result;
	for (zRecord* output : {&file, &one, &two})
		ASSERT_EQ(movie->UpdateOutput(moOutputAccessor(*output), nullptr, result, kMoOutputAdd), 0);

	for (int i = 0; i < kBoth; i++)
		ASSERT_EQ(writer.Tick(), 0);
	ASSERT_EQ(movie->UpdateOutput(moOutputAccessor(one), nullptr, result, kMoOutputRemove), 0);
	EXPECT_TRUE(movie->IsOutputActive(kMoOutputNetworkStream));
	for (int i = 0; i < kAfter; i++)
		ASSERT_EQ(writer.Tick(), 0);
	mo_perf_stats stats;
	ASSERT_EQ(writer.Video()->GetLastStatistics(stats), 0);
	EXPECT_EQ(stats.samples_dropped, 0);
	EXPECT_EQ(movie->UpdateOutput(moOutputAccessor(two), nullptr, result, kMoOutputRemove), 0);
	EXPECT_FALSE(movie->IsOutputActive(kMoOutputNetworkStream));
	EXPECT_EQ(movie->UpdateOutput(moOutputAccessor(two), nullptr, result, kMoOutputRemove), moerr_no_output_of_type);
	ASSERT_EQ(movie->FinishWriting(), 0);
	// The server may still be writing the last packets it received when
	// the second broadcast ends: wait for them before stopping it.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while (video_packets(server.Recording("two")) < kBoth + kAfter && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	EXPECT_EQ(server.Stop(), 0);

	EXPECT_EQ(video_packets(server.Recording("one")), kBoth);
	EXPECT_EQ(video_packets(server.Recording("two")), kBoth + kAfter);
	EXPECT_EQ(video_packets(path), kBoth + kAfter);
}

}  // namespace
