#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ffMarkWriter.h"
#include "ffTestPeer.h"
#include "ffTestSupport.h"
#include "mgDestination.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "xRef.h"
#include "zRecord.h"
#include "zString.h"

namespace {

constexpr int kPatienceMillis = 20000;  // what a player gets to connect and decode

// The body runs on a thread inside a network namespace of its own, with
// its loopback up: port 7070 there is the test's, and every peer the body
// starts shares that network.
void in_own_network(const std::function<void()>& body)
{
	std::thread inside([&] {
		if (unshare(CLONE_NEWNET) != 0 || !ffRun("ip link set lo up")) {
			ADD_FAILURE() << "no network namespace of our own";
			return;
		}
		body();
	});
	inside.join();
}

// A movie of H.264 and AAC (a key frame a second) written at the pace of
// the clock, as a live program is.
class LiveWriter {
public:
	LiveWriter() : fWriter("H.264", "MPEG-4 Audio", 0, ffMarkWriter::kFps) {}

	moMovie* Movie() { return fWriter.Movie(); }
	int Ticks() const { return fWriter.Ticks(); }

	// Ticks until done says so or millis pass: whether done said so.
	bool TickUntil(const std::function<bool()>& done, int millis)
	{
		const auto start = std::chrono::steady_clock::now();
		const auto deadline = start + std::chrono::milliseconds(millis);
		const int first = fWriter.Ticks();
		while (std::chrono::steady_clock::now() < deadline) {
			if (done())
				return true;
			if (fWriter.Tick() != 0)
				return false;
			std::this_thread::sleep_until(
				start + std::chrono::milliseconds((fWriter.Ticks() - first) * 1000 / ffMarkWriter::kFps));
		}
		return done();
	}

private:
	ffMarkWriter fWriter;
};

zRecord server_output(const char* location)
{
	return ffNetworkOutputRecord(kMoTransportBuiltInServer, "", location);
}

int32_t add(moMovie* movie, const zRecord& record)
{
	zRecord result;
	return movie->UpdateOutput(moOutputAccessor(record), nullptr, result, kMoOutputAdd);
}

int32_t remove(moMovie* movie, const zRecord& record)
{
	zRecord result;
	return movie->UpdateOutput(moOutputAccessor(record), nullptr, result, kMoOutputRemove);
}

std::string text_of(const std::string& path)
{
	const std::vector<uint8_t> bytes = ffReadFile(path);
	return std::string(bytes.begin(), bytes.end());
}

// A player decoding the stream with ffmpeg into nothing: what it decoded
// so far is in its progress file, its complaints in its error file.
class Player {
public:
	// seconds: it stops by itself after that much of the stream (0: never);
	// prefix: what runs it (another network).
	Player(const std::string& name, const std::string& url, int seconds, const char* transport = "udp",
		const std::string& prefix = "")
		: fProgress(ffTempPath(name + ".progress")), fErrors(ffTempPath(name + ".err"))
	{
		std::remove(fProgress.c_str());
		std::string command = prefix + "ffmpeg -nostdin -hide_banner -v error -rtsp_transport " + std::string(transport) +
			" -i " + url + (seconds > 0 ? " -t " + std::to_string(seconds) : "") +
			" -f null -stats_period 0.2 -progress '" + fProgress + "' - 2> '" + fErrors + "'";
		fProcess = std::make_unique<ffPeerProcess>(command);
	}

	// The frames decoded so far, by the last progress report.
	int Frames() const
	{
		std::istringstream lines(text_of(fProgress));
		std::string line;
		int frames = 0;
		while (std::getline(lines, line)) {
			if (line.rfind("frame=", 0) == 0)
				frames = std::atoi(line.c_str() + 6);
		}
		return frames;
	}
	// What the demuxer and decoders reported. The lines of ffmpeg's null
	// output are left out: it checks the time stamps ffmpeg's RTSP reader
	// derives afresh from each RTCP report, which move by a few
	// milliseconds with how the reports travel.
	std::string Errors() const
	{
		std::istringstream lines(text_of(fErrors));
		std::string line;
		std::string errors;
		while (std::getline(lines, line)) {
			if (line.rfind("[null @", 0) != 0)
				errors += line + "\n";
		}
		return errors;
	}
	ffPeerProcess& Process() { return *fProcess; }

private:
	const std::string fProgress;
	const std::string fErrors;
	std::unique_ptr<ffPeerProcess> fProcess;
};

TEST(ffBuiltInServer, PlayersProbeAndDecodeTheLiveStream)
{
	in_own_network([] {
		// A recording and an RTMP broadcast run beside the server.
		const std::string folder = ffTempPath("beside_the_server");
		std::filesystem::create_directories(folder);
		ffRTMPServer nginx(folder);
		ASSERT_GT(nginx.Port(), 0);
		LiveWriter writer;
		const zRecord file = ffFileOutputRecord(folder + "/recording.mov");
		ASSERT_EQ(add(writer.Movie(), file), 0);
		const zRecord broadcast = ffNetworkOutputRecord(kMoTransportAnnounceTCP, nginx.URL(), "key");
		ASSERT_EQ(add(writer.Movie(), broadcast), 0);
		const zRecord server = server_output("/studio");
		ASSERT_EQ(add(writer.Movie(), server), 0);
		const std::string url = mgBuiltInServerURL("127.0.0.1", "studio").String();
		ASSERT_EQ(url, "rtsp://127.0.0.1:7070/studio.sdp");

		const std::string probed = ffTempPath("server_probe.txt");
		ffPeerProcess probe("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + url + " > '" +
			probed + "'");
		int probeStatus = -1;
		EXPECT_TRUE(writer.TickUntil([&] { return (probeStatus = probe.WaitExit(0)) >= 0; }, kPatienceMillis));
		EXPECT_EQ(probeStatus, 0);
		EXPECT_NE(text_of(probed).find("h264"), std::string::npos) << text_of(probed);
		EXPECT_NE(text_of(probed).find("aac"), std::string::npos) << text_of(probed);

		// Players at once: one from the start, one joining late for some
		// seconds, one killed and one stalled (over TCP, where the server's
		// sends back up) beside them.
		Player early("early", url, 0);
		Player killed("killed", url, 0);
		Player stalled("stalled", url, 0, "tcp");
		ASSERT_TRUE(writer.TickUntil([&] {
			return early.Frames() > 30 && killed.Frames() > 30 && stalled.Frames() > 30;
		}, kPatienceMillis));
		stalled.Process().Signal(SIGSTOP);
		killed.Process().Stop(SIGKILL, 5000);
		Player late("late", url, 3);
		const int earlyBefore = early.Frames();
		EXPECT_TRUE(writer.TickUntil([&] { return early.Frames() > earlyBefore + 30; }, kPatienceMillis))
			<< "the early player stopped at " << early.Frames();
		int status = -1;
		EXPECT_TRUE(writer.TickUntil([&] { return (status = late.Process().WaitExit(0)) >= 0; }, kPatienceMillis));
		EXPECT_EQ(status, 0);
		EXPECT_GE(late.Frames(), 2 * ffMarkWriter::kFps);
		EXPECT_EQ(late.Errors(), "");
		early.Process().Stop(SIGINT, kPatienceMillis);  // ffmpeg's own way to end a read
		EXPECT_GT(early.Frames(), earlyBefore + 30);
		EXPECT_EQ(early.Errors(), "");

		// Stopping the output ends every session: the stalled player, going
		// on, finds its stream closed.
		EXPECT_EQ(remove(writer.Movie(), server), 0);
		stalled.Process().Signal(SIGCONT);
		EXPECT_GE(stalled.Process().WaitExit(kPatienceMillis), 0);
		EXPECT_EQ(remove(writer.Movie(), broadcast), 0);
		EXPECT_EQ(writer.Movie()->FinishWriting(), 0);
		EXPECT_EQ(ffProbe(folder + "/recording.mov").at("streams.0.nb_frames"), std::to_string(writer.Ticks()));
		EXPECT_EQ(nginx.Stop(kPatienceMillis), 0);
		std::string broadcastFrames;
		EXPECT_TRUE(ffRun("ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets "
			"-of csv=p=0 '" + folder + "/key.flv'", &broadcastFrames));
		EXPECT_EQ(broadcastFrames, std::to_string(writer.Ticks()) + "\n");
	});
}

TEST(ffBuiltInServer, APortInUseIsReported)
{
	in_own_network([] {
		const int taken = socket(AF_INET, SOCK_STREAM, 0);
		ASSERT_GE(taken, 0);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_port = htons(kMgBuiltInServerPort);
		ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
		ASSERT_EQ(listen(taken, 1), 0);
		LiveWriter writer;
		EXPECT_EQ(add(writer.Movie(), server_output("studio.sdp")), -1112);
		close(taken);
		const zRecord server = server_output("studio.sdp");
		EXPECT_EQ(add(writer.Movie(), server), 0);  // the port is free again
		EXPECT_EQ(add(writer.Movie(), server), 0);  // a restart replaces the running server
		EXPECT_EQ(remove(writer.Movie(), server), 0);
		EXPECT_EQ(writer.Movie()->FinishWriting(), 0);
	});
}

// The server listens on every address: a player in another network,
// joined to the server's by a virtual cable, watches it at the address
// the destination editor shows.
TEST(ffBuiltInServer, APlayerOnAnotherAddressWatches)
{
	in_own_network([] {
		const std::string other = "zrtsp" + std::to_string(getpid());
		const bool wired = ffRun("ip netns add " + other + " && ip link add zrs0 type veth peer name zrs1 && "
			"ip link set zrs1 netns " + other + " && ip addr add 10.71.0.1/24 dev zrs0 && ip link set zrs0 up && "
			"ip -n " + other + " addr add 10.71.0.2/24 dev zrs1 && ip -n " + other + " link set zrs1 up && "
			"ip -n " + other + " link set lo up");
		if (!wired) {
			ffRun("ip netns del " + other + " 2>/dev/null");
			FAIL() << "no second network";
		}
		zString address;
		ASSERT_EQ(mgLocalIPAddress(address), 0);
		EXPECT_STREQ(address.String(), "10.71.0.1");
		const std::string url = mgBuiltInServerURL(address.String(), "studio").String();
		LiveWriter writer;
		const zRecord server = server_output("studio");
		ASSERT_EQ(add(writer.Movie(), server), 0);
		Player away("away", url, 2, "udp", "ip netns exec " + other + " ");
		int status = -1;
		EXPECT_TRUE(writer.TickUntil([&] { return (status = away.Process().WaitExit(0)) >= 0; }, kPatienceMillis));
		EXPECT_EQ(status, 0);
		EXPECT_GE(away.Frames(), ffMarkWriter::kFps);
		EXPECT_EQ(away.Errors(), "");
		EXPECT_EQ(remove(writer.Movie(), server), 0);
		EXPECT_EQ(writer.Movie()->FinishWriting(), 0);
		ffRun("ip netns del " + other);
	});
}

}  // namespace
