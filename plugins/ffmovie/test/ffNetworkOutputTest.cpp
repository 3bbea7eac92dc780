/*
 * Drives a movie that carries H.264 and AAC into RTMP, RTSP announce and RTP outputs against peers
 * on this machine, and checks result codes, session descriptions and what arrives. TickWriter
 * builds the movie and feeds it one frame and the matching sound per call; a test attaches
 * outputs, keeps ticking, then removes the output and finishes the movie. Ticks follow the clock
 * where a peer plays a live stream and run flat out where a recording must not lose frames. A
 * received or recorded file is probed only once whoever writes it has finished, because its
 * container may be incomplete until then.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ffConsumerTicker.h"
#include "ffTestPeer.h"
#include "ffMarkWriter.h"
#include "ffTestSupport.h"
#include "moErrors.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "xRef.h"
#include "zRecord.h"
#include "zString.h"

namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
constexpr int kFps = 30;
constexpr int kRate = 44100;
// Ticks rely on whole divisions: 600 / 30 gives 20 units per frame and 44100 / 30 gives 1470 sound
// frames. A frame rate that does not divide both numbers would let picture and sound drift apart
// through truncation.
constexpr int64_t kTimescale = 600;
constexpr int kNetworkOutputStopMillis = 10000;  // what a peer gets to finish its file

// A movie of H.264 and AAC (what every network output carries) written
// one tick at a time: a frame of moving bars and 1/30 s of a 1 kHz tone.
class TickWriter {
public:
	// noisy: pictures of noise, which make big packets.
	explicit TickWriter(bool noisy = false) : fNoisy(noisy)
	{
		// Codecs and formats are looked up by name below, so the plugins are loaded before the
		// movie is created.
		ffLoadPlugins();
		EXPECT_EQ(moFiles::CreateMovieWithName(fMovie.Out(), "QuickTime"), 0);
		zRecord tracks;
		auto* video = new moMediaRecord(kMoTypeVideo);
		video->SetBool(kMoEnabled, true);
		video->SetCString(kMoCodecName, "H.264");
		video->SetInt32(kMoWidth, kWidth);
		video->SetInt32(kMoHeight, kHeight);
		video->SetFloat(kMoFPS, float(kFps));
		video->SetInt64(kMoTimescale, kTimescale);
		video->SetInt32("qt_kfe", kFps);
		tracks.AddChild(video);
		auto* audio = new moMediaRecord(kMoTypeAudio);
		audio->SetBool(kMoEnabled, true);
		audio->SetCString(kMoCodecName, "MPEG-4 Audio");
		audio->SetInt32(kMoSampleRate, kRate);
		audio->SetInt32(kMoChannels, 2);
		tracks.AddChild(audio);
		EXPECT_EQ(fMovie->CreateStreams(tracks), 0);
		EXPECT_EQ(fMovie->GetWriteStreamForType(kMoTypeVideo, fVideo.Out()), 0);
		EXPECT_EQ(fMovie->GetWriteStreamForType(kMoTypeAudio, fAudio.Out()), 0);
		// A failed EXPECT does not leave the constructor, so this return keeps the code below from
		// using a missing stream. Tick then answers -1 when there is no video stream.
		if (fVideo.Get() == nullptr || fAudio.Get() == nullptr)
			return;
		// The input format starts as a copy of the one the stream was created with, so size and
		// rate stay in agreement; only the pixel layout changes. The row length is worked out
		// after the layout is set, since it depends on it.
		moMediaRecord format(*fVideo->CreationFormat());
		format.SetInt32(kMoColourSpace, int32_t('2vuy'));
		format.SetBytesPerRowBasedOnFormat();
		EXPECT_EQ(fVideo->SetFormat(format), 0);
		fBytesPerRow = format.AsInt32(kMoBytesPerRow, 0);
		// One buffer serves all ticks and is overwritten in place. Its stride is the record's row
		// length rather than width times two, so padded rows would still be addressed correctly.
		fFrame.resize(size_t(fBytesPerRow) * kHeight);
		moMediaRecord sound(kMoTypeAudio);
		sound.SetInt32(kMoSampleRate, kRate);
		sound.SetInt32(kMoChannels, 2);
		// Tick hands over interleaved floats, hence 32 bits per sample.
		sound.SetInt32(kMoBitsPerSample, 32);
		EXPECT_EQ(fAudio->SetFormat(sound), 0);
	}

	moMovie* Movie() { return fMovie.Get(); }
	moStream* Video() { return fVideo.Get(); }
	moStream* Audio() { return fAudio.Get(); }

	// The first failure of the two writes, or 0.
	int32_t Tick()
	{
		if (fVideo.Get() == nullptr)
			return -1;
		// The count goes up before anything is written, so a tick whose write fails is counted
		// too. The tests that compare Ticks() with the frames in a recording depend on this: the
		// frame must be in the file even if a broadcast failed on it.
		const int i = fTicks++;
		for (int32_t y = 0; y < kHeight; y++) {
			uint8_t* row = fFrame.data() + size_t(y) * size_t(fBytesPerRow);
			// In 2vuy two neighbouring pixels share four bytes, in the order Cb, Y, Cr, Y. The
			// loop therefore steps by two pixels and writes at x * 2: pixels 10 and 11 fill bytes
			// 20 to 23.
			for (int32_t x = 0; x < kWidth; x += 2) {
				// Bars are 40 pixels wide and move 4 pixels a tick. At tick 0, x = 100 lies in bar
				// 2 and gets 2 * 24 + 16 = 64; the remainder by 200 keeps luma between 16 and 215
				// however long the movie runs.
				uint8_t luma = uint8_t(((x + i * 4) / 40) * 24 % 200 + 16);
				if (fNoisy) {
					// The seed carries on from frame to frame, so no picture simply repeats the
					// last and the encoder finds little to predict. The high byte is used because
					// the low bits of such a generator have short cycles.
					fSeed = fSeed * 1664525u + 1013904223u;
					luma = uint8_t(16 + (fSeed >> 24) % 200);
				}
				row[x * 2 + 0] = uint8_t(128 + (y / 30) * 8);
				row[x * 2 + 1] = luma;
				row[x * 2 + 2] = 128;
				row[x * 2 + 3] = luma;
			}
		}
		zRecord extra;
		// Times are in units of 1/600 s: tick 3 starts at 3 * 600 / 30 = 60 and lasts 20.
		// Multiplying before dividing, in 64 bits, keeps the start exact.
		const int32_t wrote = fVideo->WriteSample(fFrame.data(), uint32_t(fFrame.size()), i * kTimescale / kFps, 1,
			kTimescale / kFps, extra);
		std::vector<float> tone(size_t(kRate / kFps) * 2);
		for (size_t s = 0; s < tone.size() / 2; s++) {
			// The phase comes from the sample's place in the whole movie, not in this tick, so the
			// sine runs on without a click at each boundary. Tick 2 begins at sample 2940.
			const double t = double(i * (kRate / kFps) + int(s)) / kRate;
			tone[2 * s] = tone[2 * s + 1] = float(0.5 * std::sin(2 * M_PI * 1000.0 * t));
		}
		// The sound is written even when the picture failed, so both tracks keep the same length.
		// One tick is 1470 frames of two floats, 11760 bytes.
		const int32_t sounded = fAudio->WriteSample(tone.data(), uint32_t(tone.size() * sizeof(float)),
			int64_t(i) * (kRate / kFps), kRate / kFps, kRate / kFps, extra);
		// The details are kept only on failure, so later good ticks leave them in place for a test
		// that asks afterwards.
		if (wrote < 0 || sounded < 0)
			fFailureInfo.Copy(extra, true, true);
		return wrote < 0 ? wrote : sounded;
	}
	// What the stream said of its last failure.
	const zRecord& FailureInfo() const { return fFailureInfo; }

	// Ticks at the pace of the clock (a live source) until done says so or
	// the time is up: whether done said so.
	bool TickLive(const std::function<bool()>& done, int millis)
	{
		const auto start = std::chrono::steady_clock::now();
		const auto deadline = start + std::chrono::milliseconds(millis);
		const int first = fTicks;
		// A failed tick ends the run at once with false, without asking done again; a test that
		// sees false cannot tell this from the time running out.
		while (std::chrono::steady_clock::now() < deadline) {
			if (done())
				return true;
			if (Tick() != 0)
				return false;
			// The wake-up time is reckoned from the start, not from the last tick, so rounding
			// does not add up: ticks 1, 2 and 3 are due at 33, 66 and 100 ms. After a slow tick
			// the next ones follow without sleeping until the clock is caught up.
			std::this_thread::sleep_until(start + std::chrono::milliseconds((fTicks - first) * 1000 / kFps));
		}
		// Asked once more, because the condition may have come true during the last sleep.
		return done();
	}

	int Ticks() const { return fTicks; }

private:
	xRef<moMovie> fMovie;
	xRef<moStream> fVideo;
	xRef<moStream> fAudio;
	int32_t fBytesPerRow = 0;
	std::vector<uint8_t> fFrame;
	int fTicks = 0;
	const bool fNoisy;
	// A fixed start makes the noise the same in every run.
	uint32_t fSeed = 1;
	zRecord fFailureInfo;
};

zRecord network_output(int32_t transport, const std::string& url, const char* location)
{
	zRecord record = ffNetworkOutputRecord(transport, url, location);
	moOutputAnnotations(record).SetTitle("Network title");
	return record;
}

std::string session_description(moMovie* movie)
{
	// QueryInterface hands out a reference, which is given back before returning. Failures come
	// back as text in brackets, so a caller's comparison fails with the reason in its message.
	moXINetworkPush* push = nullptr;
	if (movie->QueryInterface(kmoXINetworkPush, reinterpret_cast<void**>(&push)) != 0 || push == nullptr)
		return "(no moXINetworkPush)";
	zString text;
	const int32_t err = push->GetSessionDescription(text);
	push->Release();
	return err == 0 ? std::string(text.String()) : "(error " + std::to_string(err) + ")";
}

// The codec names ffprobe gives for the file's streams, in order, space-separated.
std::string probed_codecs(const std::string& path)
{
	std::string text;
	ffRun("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + path + "' 2>/dev/null", &text);
	// Each line ffprobe prints ends in a newline, so the result ends in a space: a file with both
	// tracks gives "h264 aac " and the comparisons include that last space.
	for (char& c : text) {
		if (c == '\n')
			c = ' ';
	}
	return text;
}

TEST(ffNetworkOutput, RTMPPublishReachesTheServerAndItsRecording)
{
	const std::string folder = ffTempPath("rtmp");
	std::filesystem::create_directories(folder);
	ffRTMPServer nginx(folder);
	ASSERT_GT(nginx.Port(), 0);
	const int32_t port = nginx.Port();

	TickWriter writer;
	zRecord record = network_output(kMoTransportAnnounceTCP, "rtmp://127.0.0.1:" + std::to_string(port) + "/live", "key");
	zRecord result;
	ASSERT_EQ(writer.Movie()->UpdateOutput(moOutputAccessor(record), nullptr, result, kMoOutputAdd), 0);
	EXPECT_TRUE(writer.Movie()->IsOutputActive(kMoOutputNetworkStream));
	EXPECT_EQ(session_description(writer.Movie()), "(error -51)");  // RTMP has none

	// A player joins while the stream runs.
	const std::string probePath = folder + "/probe.txt";
	ffPeerProcess probe("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 rtmp://127.0.0.1:" +
		std::to_string(port) + "/live/key > '" + probePath + "'");
	int probeStatus = -1;
	// WaitExit(0) only looks and is negative while the probe runs, so the movie goes on feeding
	// the stream the probe needs to recognise both codecs. The status is kept by the lambda
	// because the check after the loop needs it.
	EXPECT_TRUE(writer.TickLive([&] { return (probeStatus = probe.WaitExit(0)) >= 0; }, 15000));
	EXPECT_EQ(probeStatus, 0);
	const std::vector<uint8_t> probed = ffReadFile(probePath);
	const std::string playerSaw(probed.begin(), probed.end());
	EXPECT_NE(playerSaw.find("h264"), std::string::npos) << playerSaw;
	EXPECT_NE(playerSaw.find("aac"), std::string::npos) << playerSaw;
	// With no file open, what the streams tell of the broadcast is the
	// operator's data rate.
	for (moStream* stream : {writer.Video(), writer.Audio()}) {
		mo_output_statistics sent;
		ASSERT_EQ(stream->GetOutputStatistics(sent), 0);
		EXPECT_GT(sent.bytes_sent, 0);
		EXPECT_NE(sent.flags & kMoStatisticsHasBitRate, 0u);
		EXPECT_GT(sent.bit_rate, 0);
	}

	// The broadcast ends first and the server is stopped after it, so that the recording is closed
	// before it is probed.
	EXPECT_EQ(writer.Movie()->UpdateOutput(moOutputAccessor(record), nullptr, result, kMoOutputRemove), 0);
	EXPECT_EQ(writer.Movie()->FinishWriting(), 0);
	EXPECT_EQ(nginx.Stop(kNetworkOutputStopMillis), 0);
	EXPECT_EQ(probed_codecs(folder + "/key.flv"), "h264 aac ");
}

// ffmpeg listening for an announce records what it receives.
void announce_to_ffmpeg(int32_t transport)
{
	constexpr int kPreroll = 10;
	const std::string received = ffTempPath("announce_" + std::to_string(transport) + ".mkv");
	TickWriter writer;
	for (int i = 0; i < kPreroll; i++)
		EXPECT_EQ(writer.Tick(), 0);  // the movie runs before the stream joins

	// Refused until ffmpeg listens (or cut off while it starts to). A
	// listener that ended lost its port to another program between the
	// pick and its bind, or took a cut-off announce as its one stream: it
	// listens again on another port.
	std::unique_ptr<ffPeerProcess> ffmpeg;
	zRecord record;
	zRecord result;
	// Starts as the refused code to get into the loop. Only -21 and -20 are tried again; any other
	// answer ends the loop and is judged by the assertion after it.
	int32_t added = -21;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	std::string trace;
	while ((added == -21 || added == -20) && std::chrono::steady_clock::now() < deadline) {
		if (ffmpeg == nullptr || !ffmpeg->Running() || ffmpeg->WaitExit(0) != -1) {
			const int32_t port = ffFreePorts(1);
			ASSERT_GT(port, 0);
			const std::string url = "rtsp://127.0.0.1:" + std::to_string(port);
			ffmpeg = std::make_unique<ffPeerProcess>("ffmpeg -nostdin -v error -y -rtsp_flags listen "
				"-listen_timeout 20 -i " + url + "/live.sdp -c copy '" + received + "'");
			// A new listener has a new port, so the record is filled again with the new URL. It
			// lives outside the loop because the same record later names the output to remove.
			record.Copy(network_output(transport, url, "live.sdp"), true, false);
			moOutputAccessor(record).SetUsername("producer");
			moOutputAccessor(record).SetPassword("pa ss@word");
		}
		// Holds the trace of the latest attempt only, which is the one that matters if the loop
		// ends without success.
		trace = ffCaptureTrace(
			[&] { added = writer.Movie()->UpdateOutput(moOutputAccessor(record), nullptr, result, kMoOutputAdd); });
	}
	ASSERT_EQ(added, 0) << trace;
	const std::string sdp = session_description(writer.Movie());
	EXPECT_NE(sdp.find("m=video"), std::string::npos) << sdp;
	EXPECT_NE(sdp.find("m=audio"), std::string::npos) << sdp;
	// In a URL the @ of the password is written %40, so this looks for the escaped form.
	EXPECT_EQ(sdp.find("ss%40word"), std::string::npos) << sdp;  // the password stays in the URL

	// The condition is never true, so this simply streams for three seconds, about 90 ticks.
	writer.TickLive([] { return false; }, 3000);
	EXPECT_EQ(writer.Movie()->UpdateOutput(moOutputAccessor(record), nullptr, result, kMoOutputRemove), 0);
	// Nothing stops ffmpeg from here: it must end by itself with status 0 once the removed output
	// closes the session.
	EXPECT_EQ(ffmpeg->WaitExit(kNetworkOutputStopMillis), 0);
	EXPECT_EQ(probed_codecs(received), "h264 aac ");
	// A stream that joins a running movie starts at a key frame.
	std::string first;
	// The interval limits the reading to one packet, the first of the video. ffprobe's flags begin
	// with K for a key frame.
	ffRun("ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 -read_intervals '%+#1' '" +
		received + "'", &first);
	EXPECT_EQ(first.substr(0, 1), "K") << first;
	EXPECT_EQ(writer.Movie()->FinishWriting(), 0);
}

TEST(ffNetworkOutput, RTSPAnnounceOverUDPAndTCPReachesAListeningPeer)
{
	{
		SCOPED_TRACE("UDP");
		announce_to_ffmpeg(kMoTransportAnnounce);
	}
	{
		SCOPED_TRACE("TCP");
		announce_to_ffmpeg(kMoTransportAnnounceTCP);
	}
}

TEST(ffNetworkOutput, RefusalsClosedPortsAndSilentServersGiveTheirCodes)
{
	TickWriter writer;
	// Each row pairs the server's answer with the code UpdateOutput must return. For 401 the call
	// gives -1102, while the result record still carries the server's own 401 and "Unauthorized".
	const struct {
		int32_t status;
		const char* reason;
		int32_t result;
	} refusals[] = {{401, "Unauthorized", -1102}, {403, "Forbidden", -1110}, {404, "Not Found", -1115}};
	// One movie serves all rows: a refused output must not stay active, or the next add would not
	// start from the same state.
	for (const auto& c : refusals) {
		SCOPED_TRACE(c.status);
		ffRTSPResponder server(c.status, c.reason);
		ASSERT_GT(server.Port(), 0);
		zRecord record = network_output(kMoTransportAnnounceTCP, "rtsp://127.0.0.1:" + std::to_string(server.Port()),
			"live.sdp");
		moOutputAccessor(record).SetUsername("producer");
		moOutputAccessor(record).SetPassword("s3cret");
		zRecord result;
		int32_t added = 0;
		const std::string trace = ffCaptureTrace([&] {
			added = writer.Movie()->UpdateOutput(moOutputAccessor(record), nullptr, result, kMoOutputAdd);
		});
		EXPECT_EQ(added, c.result);
		EXPECT_EQ(result.AsInt32("rtsp:error_code", 0), c.status);
		EXPECT_STREQ(result.AsCString("rtsp:error_message", ""), c.reason);
		EXPECT_EQ(trace.find("s3cret"), std::string::npos) << trace;
		EXPECT_FALSE(writer.Movie()->IsOutputActive(kMoOutputNetworkStream));
		// Finding the URL first shows that a request was captured, so that the missing password on
		// the next line means something.
		EXPECT_NE(server.Requests().find("rtsp://127.0.0.1"), std::string::npos) << server.Requests();
		EXPECT_EQ(server.Requests().find("s3cret"), std::string::npos) << server.Requests();
	}

	const int32_t closed = ffFreePorts(1);
	zRecord refused = network_output(kMoTransportAnnounce, "rtsp://127.0.0.1:" + std::to_string(closed), "x");
	zRecord result;
	EXPECT_EQ(writer.Movie()->UpdateOutput(moOutputAccessor(refused), nullptr, result, kMoOutputAdd), -21);
	// The .invalid domain is reserved and never resolves, so this reaches the name lookup failure
	// on any network.
	zRecord unknown = network_output(kMoTransportAnnounce, "rtsp://no-such-host.invalid", "x");
	EXPECT_EQ(writer.Movie()->UpdateOutput(moOutputAccessor(unknown), nullptr, result, kMoOutputAdd), -19);
	zRecord service = network_output(7, "rtsp://127.0.0.1", "x");
	EXPECT_EQ(writer.Movie()->UpdateOutput(moOutputAccessor(service), nullptr, result, kMoOutputAdd), -28);

	ffRTSPResponder silent(0, "");
	zRecord waiting = network_output(kMoTransportAnnounceTCP, "rtsp://127.0.0.1:" + std::to_string(silent.Port()), "x");
	// The wait must last from 1400 to under 6500 ms: the lower bound shows that the server's
	// silence was waited out, not taken for a refusal.
	constexpr int32_t kLimit = 1500;
	moOutputAccessor(waiting).SetMilliTimeout(kLimit);
	const auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(writer.Movie()->UpdateOutput(moOutputAccessor(waiting), nullptr, result, kMoOutputAdd), -14);
	const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
	EXPECT_GE(waited.count(), kLimit - 100);
	EXPECT_LT(waited.count(), kLimit + 5000);  // the limit holds, with room for a loaded machine
	// After all the failed adds the movie still takes samples.
	EXPECT_EQ(writer.Tick(), 0);
}

// Whether any datagram reaches the sockets within millis.
bool any_packet(const std::vector<int>& sockets, int millis)
{
	std::vector<pollfd> watched;
	for (int fd : sockets)
		watched.push_back({fd, POLLIN, 0});
	// poll gives the number of ready sockets, 0 when the time is up and -1 on error, so an error
	// reads as no packet.
	return poll(watched.data(), watched.size(), millis) > 0;
}

int udp_socket(int32_t port)
{
	// Binds to loopback only. The caller owns the descriptor and closes it; -1 means the port
	// could not be had.
	const int fd = socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(uint16_t(port));
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
		close(fd);
		return -1;
	}
	return fd;
}

zRecord rtp_destination(int32_t transport, int32_t videoPort, int32_t audioPort)
{
	zRecord destination;
	// The record carries both the unicast address and the multicast groups, and the transport
	// decides which of them shows in the session description. The ports are shared by both kinds.
	auto* record = new zRecord(network_output(transport, "127.0.0.1", nullptr));
	moOutputAccessor output(*record);
	output.SetVideoDataPort(videoPort);
	output.SetAudioDataPort(audioPort);
	output.SetMulticastVideoAddress("239.255.12.1");
	output.SetMulticastAudioAddress("239.255.12.2");
	output.SetMulticastTTL(1);
	destination.AddChild(record);
	return destination;
}

TEST(ffNetworkOutput, TheSessionDescriptionAloneSendsNothing)
{
	// Four ports for two streams: RTP data conventionally takes one port and its RTCP the next, so
	// video has the first pair and audio starts two higher.
	const int32_t ports = ffFreePorts(4);
	ASSERT_GT(ports, 0);
	// Bound before the movie exists, so that a datagram sent at any point would wait in a socket's
	// queue until it is looked for.
	const int video = udp_socket(ports);
	const int audio = udp_socket(ports + 2);
	ASSERT_GE(video, 0);
	ASSERT_GE(audio, 0);
	{
		TickWriter writer;
		zRecord destination = rtp_destination(kMoTransportUnicast, ports, ports + 2);
		zRecord result;
		ASSERT_EQ(writer.Movie()->BeginWritingFromDestination(destination, nullptr, result), 0);
		const std::string sdp = session_description(writer.Movie());
		EXPECT_NE(sdp.find("m=video " + std::to_string(ports) + " RTP/AVP"), std::string::npos) << sdp;
		EXPECT_NE(sdp.find("m=audio " + std::to_string(ports + 2) + " RTP/AVP"), std::string::npos) << sdp;
		EXPECT_NE(sdp.find("c=IN IP4 127.0.0.1"), std::string::npos) << sdp;
		EXPECT_NE(sdp.find("H264/90000"), std::string::npos) << sdp;
		EXPECT_NE(sdp.find("s=Network title"), std::string::npos) << sdp;
	}
	// The writer went out of scope with the block above, so packets sent while the movie is torn
	// down would be caught as well.
	EXPECT_FALSE(any_packet({video, audio}, 300));
	close(video);
	close(audio);

	// Multicast: only the text, outside a namespace of the test's own.
	TickWriter writer;
	zRecord destination = rtp_destination(kMoTransportMulticast, ports, ports + 2);
	zRecord result;
	ASSERT_EQ(writer.Movie()->BeginWritingFromDestination(destination, nullptr, result), 0);
	const std::string sdp = session_description(writer.Movie());
	// The number after the slash is the TTL of 1 set in the destination.
	EXPECT_NE(sdp.find("c=IN IP4 239.255.12.1/1"), std::string::npos) << sdp;
	EXPECT_NE(sdp.find("c=IN IP4 239.255.12.2/1"), std::string::npos) << sdp;
}

// Records what the movie sends to its session description for a while.
void play_rtp(TickWriter& writer, const std::string& name)
{
	const std::string sdpPath = ffTempPath(name + ".sdp");
	const std::string sdp = session_description(writer.Movie());
	ffWriteFile(sdpPath, std::vector<uint8_t>(sdp.begin(), sdp.end()));
	const std::string received = ffTempPath(name + ".mkv");
	// The description is a file that leads ffmpeg to RTP over UDP, so all three protocols must be
	// allowed. With -t 2 it ends by itself after two seconds of media, which is what the ticking
	// below waits for.
	ffPeerProcess ffmpeg("ffmpeg -nostdin -v error -y -protocol_whitelist file,udp,rtp -i '" + sdpPath +
		"' -c copy -t 2 '" + received + "'");
	int status = -1;
	EXPECT_TRUE(writer.TickLive([&] { return (status = ffmpeg.WaitExit(0)) >= 0; }, 15000));
	EXPECT_EQ(status, 0);
	EXPECT_EQ(probed_codecs(received), "h264 aac ");
	EXPECT_EQ(writer.Movie()->FinishWriting(), 0);
}

TEST(ffNetworkOutput, RTPUnicastPlaysFromItsSessionDescription)
{
	const int32_t ports = ffFreePorts(4);
	ASSERT_GT(ports, 0);
	TickWriter writer;
	zRecord destination = rtp_destination(kMoTransportUnicast, ports, ports + 2);
	zRecord result;
	ASSERT_EQ(writer.Movie()->BeginWritingFromDestination(destination, nullptr, result), 0);
	play_rtp(writer, "unicast");
}

// Inside a network namespace of its own (loopback up, a multicast route on
// it), which the thread that makes the sockets and the receiver enter.
TEST(ffNetworkOutput, RTPMulticastPlaysInsideANetworkNamespace)
{
	std::thread inside([] {
		// unshare moves only the calling thread, and what it starts afterwards, into the new
		// namespace, so the other tests keep their network. It needs privileges, and the new
		// loopback begins down, without a route for multicast.
		if (unshare(CLONE_NEWNET) != 0 || !ffRun("ip link set lo up && ip route add 224.0.0.0/4 dev lo")) {
			ADD_FAILURE() << "no network namespace of our own";
			return;
		}
		TickWriter writer;
		// Fixed ports will do here, since nothing else runs in the new namespace to hold them.
		zRecord destination = rtp_destination(kMoTransportMulticast, 5434, 5432);
		zRecord result;
		ASSERT_EQ(writer.Movie()->BeginWritingFromDestination(destination, nullptr, result), 0);
		play_rtp(writer, "multicast");
	});
	inside.join();
}

TEST(ffNetworkOutput, ARecordingGoesOnWhileABroadcastConnects)
{
	constexpr int kTicks = 90;
	TickWriter writer;
	zRecord file;
	moOutputAccessor fileOutput(file);
	fileOutput.SetOutputType(kMoOutputDiskFile);
	fileOutput.SetOutputEnabled(true);
	const std::string path = ffTempPath("while_connecting.mov");
	fileOutput.SetURL(path.c_str());
	ffConsumerTicker ticker(writer.Video(), writer.Audio(), kFps, kRate);
	ASSERT_EQ(ticker.Start(), 0);
	zRecord result;
	ASSERT_EQ(writer.Movie()->UpdateOutput(fileOutput, nullptr, result, kMoOutputAdd), 0);

	ffRTSPResponder silent(0, "");
	zRecord broadcast = network_output(kMoTransportAnnounceTCP, "rtsp://127.0.0.1:" + std::to_string(silent.Port()), "x");
	// Long enough for the connect to be still waiting when all 90 ticks are through; a short limit
	// would end it by itself and the test would show nothing.
	moOutputAccessor(broadcast).SetMilliTimeout(20000);
	// The add blocks, so it gets its own thread and its own answer record, as the main thread goes
	// on using result. Should an assertion return early, the future's destructor waits for the add
	// before the movie and the record it refers to are destroyed.
	auto adding = std::async(std::launch::async, [&] {
		zRecord answer;
		return writer.Movie()->UpdateOutput(moOutputAccessor(broadcast), nullptr, answer, kMoOutputAdd);
	});
	// The whole recording goes through the consumers, asking after its
	// output as the output windows do, while the server keeps the
	// broadcast waiting: each tick is written before the next.
	for (int i = 0; i < kTicks; i++) {
		ASSERT_EQ(ticker.Tick(), 0) << "tick " << i;
		EXPECT_TRUE(writer.Movie()->IsOutputActive(kMoOutputDiskFile));
	}
	// Still pending after the last tick, so the whole recording was written during the connect.
	EXPECT_EQ(adding.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
	// Removing the broadcast ends its connect, once the request is out.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (silent.Requests().empty() && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the server is another thread's socket
	// The broadcast never became an output, so there is none to remove, yet the call still makes
	// the waiting add give up with -14.
	EXPECT_EQ(writer.Movie()->UpdateOutput(moOutputAccessor(broadcast), nullptr, result, kMoOutputRemove),
		moerr_no_output_of_type);
	ASSERT_EQ(adding.wait_for(std::chrono::seconds(10)), std::future_status::ready);
	EXPECT_EQ(adding.get(), -14);
	ticker.Stop();
	EXPECT_EQ(writer.Movie()->FinishWriting(), 0);
	EXPECT_EQ(ffProbe(path).at("streams.0.nb_frames"), std::to_string(kTicks));
}

}  // namespace

namespace {

// A broadcast whose peer stops reading: the recording gets every frame at
// full speed, the broadcast drops packets, and its stop is bounded by 'mtmO'.
TEST(ffNetworkOutput, AStalledBroadcastNeverHoldsUpTheRecording)
{
	// An upper bound: the loop ends at the first drop seen from tick index 90 on, after at least
	// three seconds of movie. Noise pictures fill the queue sooner.
	constexpr int kTicks = 1500;
	TickWriter writer(true);
	zRecord file;
	moOutputAccessor fileOutput(file);
	fileOutput.SetOutputType(kMoOutputDiskFile);
	fileOutput.SetOutputEnabled(true);
	const std::string path = ffTempPath("stalled_broadcast.mov");
	fileOutput.SetURL(path.c_str());
	zRecord result;
	ASSERT_EQ(writer.Movie()->UpdateOutput(fileOutput, nullptr, result, kMoOutputAdd), 0);
	ffRTSPResponder stalling(200, "OK");
	zRecord broadcast = network_output(kMoTransportAnnounceTCP, "rtsp://127.0.0.1:" + std::to_string(stalling.Port()), "x");
	moOutputAccessor(broadcast).SetMilliTimeout(1000);
	ASSERT_EQ(writer.Movie()->UpdateOutput(moOutputAccessor(broadcast), nullptr, result, kMoOutputAdd), 0);
	EXPECT_NE(stalling.Requests().find("RECORD"), std::string::npos) << stalling.Requests();

	xRef<moStream> video;
	ASSERT_EQ(writer.Movie()->GetWriteStreamForType(kMoTypeVideo, video.Out()), 0);
	mo_perf_stats stats;
	for (int i = 0; i < kTicks; i++) {
		ASSERT_EQ(writer.Tick(), 0);
		ASSERT_EQ(video->GetLastStatistics(stats), 0);
		if (stats.samples_dropped > 0 && i >= 3 * kFps)
			break;  // the queue has overflowed and the recording went on
	}
	EXPECT_GT(stats.samples_dropped, 0);
	EXPECT_EQ(writer.Movie()->UpdateOutput(moOutputAccessor(broadcast), nullptr, result, kMoOutputRemove), 0);
	EXPECT_EQ(writer.Movie()->FinishWriting(), 0);
	// Compared with Ticks() because the loop may stop early; ticks during which the broadcast
	// dropped packets must be in the file too.
	EXPECT_EQ(ffProbe(path).at("streams.0.nb_frames"), std::to_string(writer.Ticks()));
}

}  // namespace

namespace {

// A peer that hangs up: one write reports the send failure, which a restart
// may cure, naming the output that dropped; the recording loses nothing.
TEST(ffNetworkOutput, APeerThatHangsUpIsReportedOnceAndTheRecordingGoesOn)
{
	TickWriter writer(true);
	zRecord file;
	moOutputAccessor fileOutput(file);
	fileOutput.SetOutputType(kMoOutputDiskFile);
	fileOutput.SetOutputEnabled(true);
	const std::string path = ffTempPath("hung_up_broadcast.mov");
	fileOutput.SetURL(path.c_str());
	zRecord result;
	ASSERT_EQ(writer.Movie()->UpdateOutput(fileOutput, nullptr, result, kMoOutputAdd), 0);
	ffRTSPResponder hangingUp(200, "OK", true);
	zRecord broadcast = network_output(kMoTransportAnnounceTCP, "rtsp://127.0.0.1:" + std::to_string(hangingUp.Port()), "x");
	// An id of the test's own, which must come back in the failure details as "network_unique_id"
	// to tell which output failed.
	broadcast.SetUInt32("unique_id", 77);
	ASSERT_EQ(writer.Movie()->UpdateOutput(moOutputAccessor(broadcast), nullptr, result, kMoOutputAdd), 0);

	std::vector<int32_t> failures;
	// The hang-up shows only when a later send fails, so up to 600 ticks are tried. The 30 that
	// follow must all succeed, which proves that the failure is reported a single time.
	for (int i = 0; i < 600 && failures.empty(); i++) {
		if (int32_t err = writer.Tick(); err != 0)
			failures.push_back(err);
	}
	for (int i = 0; i < 30; i++) {
		if (int32_t err = writer.Tick(); err != 0)
			failures.push_back(err);
	}
	ASSERT_EQ(failures.size(), 1u);
	EXPECT_EQ(failures[0], -1114);
	EXPECT_EQ(writer.FailureInfo().AsInt32("network_unique_id", 0), 77);
	xRef<moStream> video;
	ASSERT_EQ(writer.Movie()->GetWriteStreamForType(kMoTypeVideo, video.Out()), 0);
	EXPECT_TRUE(video->OutputDoesAutoReconnectOnError(failures[0]));
	// The dropped broadcast still counts as an output until it is removed, so this returns 0 and
	// not the code for a missing one.
	EXPECT_EQ(writer.Movie()->UpdateOutput(moOutputAccessor(broadcast), nullptr, result, kMoOutputRemove), 0);
	EXPECT_EQ(writer.Movie()->FinishWriting(), 0);
	EXPECT_EQ(ffProbe(path).at("streams.0.nb_frames"), std::to_string(writer.Ticks()));
}

}  // namespace
