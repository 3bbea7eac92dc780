/*
 * Checks the session description that bExportPresets::SaveSDPFile writes for a unicast output, by
 * its text and by having ffmpeg receive a real stream through it. The first test holds the
 * output's ports while the file is made, to see that nothing is sent, then frees them for ffmpeg
 * and lets send_pictures write to the same output. The stored preset and the writer both take
 * their format from video_preset, so the description and the stream agree. The second test goes
 * through the failures, which must leave the folder empty.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bDocumentFixture.h"
#include "bExportPresets.h"
#include "bFormatTestSupport.h"
#include "ffTestPeer.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "xRef.h"
#include "zRecord.h"

namespace {

constexpr int32_t kSaveSDPFileWidth = 320;
constexpr int32_t kSaveSDPFileHeight = 240;
constexpr int32_t kFps = 30;

int udp_socket(int32_t port)
{
	// Closed on exec, so that a program started meanwhile does not inherit the socket and keep the
	// port taken.
	const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(uint16_t(port));
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// Fails when the port is in use, and also when no socket was made, since bind refuses a
	// descriptor of -1; the caller sees -1 either way.
	if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
		close(fd);
		return -1;
	}
	return fd;
}

// Whether a datagram is waiting on any of the sockets. Loopback delivers
// a datagram before its send returns, so what was sent is there.
bool anything_received(const std::vector<int>& sockets)
{
	std::vector<pollfd> watched;
	for (int fd : sockets)
		watched.push_back({ fd, POLLIN, 0 });
	// A timeout of 0 only looks and does not wait.
	return poll(watched.data(), watched.size(), 0) > 0;
}

std::string save_sdp_file_read_file(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

zRecord video_preset()
{
	zRecord encoder("encoder");
	encoder.SetCString("format", "QuickTime");
	auto* video = new moMediaRecord(kMoTypeVideo);
	video->SetBool(kMoEnabled, true);
	video->SetCString(kMoCodecName, "H.264");
	video->SetInt32(kMoWidth, kSaveSDPFileWidth);
	video->SetInt32(kMoHeight, kSaveSDPFileHeight);
	video->SetFloat(kMoFPS, float(kFps));
	// The video goes in first because send_pictures takes the format of its stream from child 0.
	encoder.AddChild(video);
	auto* audio = new moMediaRecord(kMoTypeAudio);
	// Present but switched off, so the test can see that a disabled track gets no line in the
	// description.
	audio->SetBool(kMoEnabled, false);
	audio->SetCString(kMoCodecName, "MPEG-4 Audio");
	encoder.AddChild(audio);
	return encoder;
}

zRecord unicast_output(const char* host, int32_t ports)
{
	zRecord record("output");
	moOutputAccessor output(record);
	output.SetOutputType(kMoOutputNetworkStream);
	output.SetStreamingTransport(kMoTransportUnicast);
	output.SetURL(host);
	output.SetVideoDataPort(ports);
	// RTP by custom leaves the next port up to RTCP, so two streams take four ports in a row: from
	// 5004, video has 5004 and 5005, audio 5006 and 5007.
	output.SetAudioDataPort(ports + 2);
	return record;
}

class bSaveSDPFileTest : public bFolderFixture<::testing::Test> {
protected:
	bSaveSDPFileTest() : bFolderFixture("sdpfile") {}
	void SetUp() override
	{
		bFolderFixture::SetUp();
		bLoadTestFormats();
		const zRecord encoder = video_preset();
		ASSERT_EQ(fPresets.AddPreset("Unicast", &encoder, nullptr), 0);
		// Stored like a usable preset, but its format cannot describe a session; the second test
		// needs it to fail at that step.
		zRecord other("encoder");
		other.SetCString("format", "Quill");
		ASSERT_EQ(fPresets.AddPreset("Other format", &other, nullptr), 0);
	}

	// A list of its own for each test, so the default list stays untouched and nothing has to be
	// cleared afterwards.
	bExportPresets fPresets;
};

// Sends the writer's pictures to the output until done answers true or
// the deadline passes, at the preset's frame rate.
bool send_pictures(const zRecord& output, const std::function<bool()>& done)
{
	moMovie* made = nullptr;
	if (moFiles::CreateMovieWithName(&made, "QuickTime") != 0)
		return false;
	xRef<moMovie> movie(made);
	zRecord encoder = video_preset();
	moMediaRecord format(*encoder.Child(0));
	moStream* made_stream = nullptr;
	if (movie->CreateWriteStream(format, &made_stream) != 0)
		return false;
	xRef<moStream> stream(made_stream);
	zRecord outputs;
	// The output is const and must be enabled to be written to, so a copy is changed and put into
	// the list.
	auto* copy = new zRecord;
	copy->Copy(output, true, false);
	moOutputAccessor(*copy).SetOutputEnabled(true);
	outputs.AddChild(copy);
	zRecord result;
	if (movie->BeginWritingFromDestination(outputs, nullptr, result) != 0)
		return false;
	// Asked once writing has begun; without an answer a row is taken as two bytes a pixel, 640 for
	// a width of 320.
	const int32_t rowBytes = stream->CurrentFormat()->AsInt32(kMoBytesPerRow, kSaveSDPFileWidth * 2);
	std::vector<uint8_t> picture(size_t(rowBytes) * kSaveSDPFileHeight, 0x80);
	const auto start = std::chrono::steady_clock::now();
	bool finished = false;
	// done is asked before each picture, so sending stops soon after it answers true. The limit is
	// 600 pictures, 20 seconds; past it finished still holds the last answer, false.
	for (int32_t frame = 0; frame < 20 * kFps && !(finished = done()); frame++) {
		// Only the odd bytes, the luma, change, between 16 and 235; the even ones keep 0x80, which
		// is neutral colour. The first pixel is 16 in frame 0 and 23 in frame 1.
		for (size_t i = 0; i < picture.size(); i += 2)
			picture[i + 1] = uint8_t((i / 2 + size_t(frame) * 7) % 220 + 16);  // a moving pattern
		zRecord extra;
		// Times count 600 to the second, so each picture lasts 20 and frame 30 starts at 600.
		const int64_t time = int64_t(frame) * 600 / kFps;
		if (stream->WriteSample(picture.data(), uint32_t(picture.size()), time, 1, 600 / kFps, extra) != 0)
			return false;
		// Measured from the start and not from the last picture, so encoding time and rounding do
		// not add up: the waits end at 33, 66 and 100 ms.
		std::this_thread::sleep_until(start + std::chrono::milliseconds((frame + 1) * 1000 / kFps));
	}
	movie->FinishWriting();
	return finished;
}

// The file is made without a sample going out; a player then opens it
// and records what a writer of the same output sends.
TEST_F(bSaveSDPFileTest, APlayerOpensTheFileAndReceivesTheStream)
{
	const int32_t ports = ffFreePorts(4);
	ASSERT_GT(ports, 0);
	std::vector<int> sockets;
	// All four ports are held, the audio pair too, so a stray packet to any of them would be
	// noticed.
	for (int32_t port = ports; port < ports + 4; port++) {
		sockets.push_back(udp_socket(port));
		ASSERT_GE(sockets.back(), 0) << port;
	}
	const zRecord output = unicast_output("127.0.0.1", ports);
	zRecord annotations;
	annotations.SetCString('mMTi', "Studio feed");
	const std::string path = Path("unicast.sdp");
	ASSERT_EQ(fPresets.SaveSDPFile("Unicast", output, &annotations, path.c_str()), 0);
	EXPECT_FALSE(anything_received(sockets)) << "nothing is sent while the file is made";
	// ffmpeg has to bind these ports itself, so they are let go before it starts.
	for (int fd : sockets)
		close(fd);
	const std::string sdp = save_sdp_file_read_file(path);
	EXPECT_NE(sdp.find("m=video " + std::to_string(ports) + " RTP/AVP"), std::string::npos) << sdp;
	EXPECT_NE(sdp.find("c=IN IP4 127.0.0.1"), std::string::npos) << sdp;
	EXPECT_NE(sdp.find("s=Studio feed"), std::string::npos) << sdp;
	EXPECT_EQ(sdp.find("m=audio"), std::string::npos) << "the preset's audio is off";

	const std::string received = Path("received.mkv");
	// Started before the first picture goes out. The description makes ffmpeg open further
	// protocols, which it refuses from a file unless they are listed. -t 2 ends the recording by
	// itself, and that exit is what stops the sending.
	ffPeerProcess ffmpeg("ffmpeg -nostdin -v error -y -protocol_whitelist file,udp,rtp -i '" + path +
		"' -c copy -t 2 '" + received + "'");
	int status = -1;
	// The wait of 0 keeps the frame rate undisturbed, and a negative status is taken as still
	// running. The last status stays in the variable for the check below.
	EXPECT_TRUE(send_pictures(output, [&] { return (status = ffmpeg.WaitExit(0)) >= 0; }));
	EXPECT_EQ(status, 0);
	// A single line also proves that the recording holds no second stream.
	EXPECT_EQ(output_of("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
		received + "'"), "h264,320,240\n");
}

TEST_F(bSaveSDPFileTest, AFailureLeavesNoFile)
{
	const int32_t ports = ffFreePorts(4);
	ASSERT_GT(ports, 0);
	// Each case spoils one thing and leaves the others usable, so each stops at a different step.
	// Names under .invalid are reserved and do not resolve.
	const struct {
		const char* what;
		const char* preset;
		const char* host;
		const char* file;
	} kCases[] = {
		{ "no such preset", "Missing", "127.0.0.1", "missing.sdp" },
		{ "a format without session descriptions", "Other format", "127.0.0.1", "other.sdp" },
		{ "a host that is not found", "Unicast", "no-such-host.invalid", "nohost.sdp" },
		{ "a folder that is not there", "Unicast", "127.0.0.1", "nowhere/unicast.sdp" },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.what);
		const std::string path = Path(c.file);
		EXPECT_LT(fPresets.SaveSDPFile(c.preset, unicast_output(c.host, ports), nullptr, path.c_str()), 0);
		EXPECT_FALSE(std::filesystem::exists(path));
	}
	EXPECT_TRUE(std::filesystem::is_empty(fFolder)) << "no temporary file stays behind";
}

}  // namespace
