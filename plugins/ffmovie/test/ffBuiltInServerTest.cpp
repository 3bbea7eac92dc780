#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>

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
// the clock, as a live program is. The pictures are the mark writer's, or
// the painter's at the size given.
class LiveWriter {
public:
	using Painter = std::function<std::vector<uint8_t>(int tick, int32_t bytesPerRow)>;

	LiveWriter() : fWriter("H.264", "MPEG-4 Audio", 0, ffMarkWriter::kFps) {}
	LiveWriter(int32_t width, int32_t height, Painter painter, int32_t keyInterval = ffMarkWriter::kFps)
		: fWriter("H.264", "MPEG-4 Audio", 0, keyInterval, width, height), fPainter(std::move(painter))
	{
	}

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
			const int32_t wrote = fPainter ? fWriter.Tick(fPainter(fWriter.Ticks(), fWriter.BytesPerRow()))
			                               : fWriter.Tick();
			if (wrote != 0)
				return false;
			std::this_thread::sleep_until(
				start + std::chrono::milliseconds((fWriter.Ticks() - first) * 1000 / ffMarkWriter::kFps));
		}
		return done();
	}

	// Ticks for millis, at the pace of the clock.
	void TickFor(int millis)
	{
		TickUntil([] { return false; }, millis);
	}

private:
	ffMarkWriter fWriter;
	Painter fPainter;
};

zRecord server_output(const char* location)
{
	return ffNetworkOutputRecord(kMoTransportBuiltInServer, "", location);
}

zRecord server_output(const char* location, int32_t viewers, int32_t perAddress, int32_t playWaitMillis)
{
	zRecord record = server_output(location);
	moOutputAccessor output(record);
	output.SetServerViewers(viewers);
	output.SetServerViewersPerAddress(perAddress);
	output.SetServerPlayWait(playWaitMillis);
	return record;
}

int entries_of(const char* folder)
{
	int count = 0;
	for ([[maybe_unused]] const auto& each : std::filesystem::directory_iterator(folder))
		count++;
	return count;
}

int open_descriptors()
{
	return entries_of("/proc/self/fd");
}

int running_threads()
{
	return entries_of("/proc/self/task");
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

// A live program recorded to a movie in a folder of its own and served by
// the built-in server as "studio".
struct ServedRecording {
	explicit ServedRecording(const char* name)
		: folder(ffTempPath(name)), recording(folder + "/recording.mov"), file(ffFileOutputRecord(recording))
	{
		std::filesystem::remove_all(folder);
		std::filesystem::create_directories(folder);
	}
	// Adds the recording and the server to the movie: whether both came.
	bool Start(moMovie* movie) const { return add(movie, file) == 0 && add(movie, server) == 0; }

	const std::string folder;
	const std::string recording;
	const zRecord file;
	const zRecord server = server_output("studio");
	const std::string url = mgBuiltInServerURL("127.0.0.1", "studio").String();
};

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
	// output: where the decoded pictures go (ffmpeg's options and file).
	Player(const std::string& name, const std::string& url, int seconds, const char* transport = "udp",
		const std::string& prefix = "", const std::string& output = "-f null -")
		: fProgress(ffTempPath(name + ".progress")), fErrors(ffTempPath(name + ".err"))
	{
		std::remove(fProgress.c_str());
		// Over UDP a player that the loaded machine leaves waiting keeps
		// what arrives meanwhile (the kernel caps the size asked for).
		const std::string receive = std::string(transport) == "udp" ? " -buffer_size 4194304" : "";
		std::string command = prefix + "ffmpeg -nostdin -hide_banner -v error -rtsp_transport " + std::string(transport) +
			receive + " -i " + url + (seconds > 0 ? " -t " + std::to_string(seconds) : "") +
			" -stats_period 0.2 -progress '" + fProgress + "' " + output + " 2> '" + fErrors + "'";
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
	// What the demuxer and decoders reported. The lines of ffmpeg's
	// outputs are left out: they check the time stamps ffmpeg's RTSP reader
	// derives afresh from each RTCP report, which move by a few
	// milliseconds with how the reports travel.
	std::string Errors() const
	{
		std::istringstream lines(text_of(fErrors));
		std::string line;
		std::string errors;
		while (std::getline(lines, line)) {
			if (line.rfind("[null @", 0) != 0 && line.rfind("[rawvideo @", 0) != 0)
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

// Ticks until the player ends by itself: it ended well, decoded at least
// frames pictures and reported nothing.
void expect_watched(LiveWriter& writer, Player& player, int frames)
{
	int status = -1;
	EXPECT_TRUE(writer.TickUntil([&] { return (status = player.Process().WaitExit(0)) >= 0; }, kPatienceMillis));
	EXPECT_EQ(status, 0);
	EXPECT_GE(player.Frames(), frames);
	EXPECT_EQ(player.Errors(), "");
}

// Which of a movie's video frames are key frames, in order.
std::vector<bool> key_frames(const std::string& path)
{
	std::string flags;
	EXPECT_TRUE(ffRun("ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 '" + path + "'",
		&flags));
	std::vector<bool> keys;
	std::istringstream lines(flags);
	std::string line;
	while (std::getline(lines, line))
		keys.push_back(!line.empty() && line[0] == 'K');
	return keys;
}

// An RTSP connection driven by hand, from an address of the loopback to
// the server at 127.0.0.1:7070.
class HandViewer {
public:
	// receiveBytes: the socket's receive buffer (0: the system's), small
	// for a viewer that is to back the server's sends up soon.
	explicit HandViewer(const std::string& from = "127.0.0.1", int receiveBytes = 0)
	{
		fSocket = socket(AF_INET, SOCK_STREAM, 0);
		if (fSocket >= 0 && receiveBytes > 0)
			setsockopt(fSocket, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes);
		sockaddr_in local{};
		local.sin_family = AF_INET;
		inet_pton(AF_INET, from.c_str(), &local.sin_addr);
		sockaddr_in server{};
		server.sin_family = AF_INET;
		server.sin_port = htons(kMgBuiltInServerPort);
		inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
		if (fSocket >= 0 && (bind(fSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
			connect(fSocket, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0)) {
			close(fSocket);
			fSocket = -1;
		}
	}
	~HandViewer()
	{
		if (fSocket >= 0)
			close(fSocket);
	}
	HandViewer(const HandViewer&) = delete;
	HandViewer& operator=(const HandViewer&) = delete;

	bool Connected() const { return fSocket >= 0; }
	// Ends the connection without a TEARDOWN: closed, or reset as a
	// network that drops it does.
	void Drop(bool reset)
	{
		if (fSocket < 0)
			return;
		const linger abort{1, 0};
		if (reset)
			setsockopt(fSocket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
		close(fSocket);
		fSocket = -1;
	}

	// Sends the request and reads its answer within millis, passing over
	// the stream's packets: the status, 0 when no answer came. The answer's
	// headers and body go to *reply.
	int Ask(const std::string& method, const std::string& url, const std::string& headers = "",
		std::string* reply = nullptr, int millis = 5000)
	{
		const std::string request = method + " " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(++fSequence) +
			"\r\n" + headers + "\r\n";
		if (fSocket < 0 || send(fSocket, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
			return 0;
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
		for (;;) {
			if (const int status = take_answer(reply); status != 0)
				return status;
			const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
				deadline - std::chrono::steady_clock::now()).count();
			if (left <= 0 || Receive(int(left)) <= 0)
				return 0;
		}
	}
	// Waits up to millis for bytes: how many came, 0 when the server
	// closed the connection, -1 when none came.
	int Receive(int millis)
	{
		pollfd wait{fSocket, POLLIN, 0};
		if (poll(&wait, 1, millis) <= 0)
			return -1;
		char bytes[65536];
		const ssize_t got = recv(fSocket, bytes, sizeof bytes, 0);
		if (got > 0) {
			fReceived.append(bytes, size_t(got));
			fTotal += got;
		}
		return got > 0 ? int(got) : 0;
	}
	// Whether the server closes the connection within millis.
	bool ClosedWithin(int millis)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
		while (std::chrono::steady_clock::now() < deadline) {
			fReceived.clear();
			if (Receive(100) == 0)
				return true;
		}
		return false;
	}
	int64_t BytesReceived() const { return fTotal; }

	// DESCRIBE, SETUP of the first stream over this connection and PLAY:
	// whether all were answered 200.
	bool Play(const std::string& url)
	{
		std::string reply;
		if (Ask("DESCRIBE", url, "Accept: application/sdp\r\n", &reply) != 200)
			return false;
		const std::string base = header(reply, "Content-Base");
		const size_t control = reply.find("a=control:stream=");
		if (base.empty() || control == std::string::npos)
			return false;
		const std::string stream = reply.substr(control + 10, reply.find_first_of("\r\n", control) - control - 10);
		if (Ask("SETUP", base + stream, "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n", &reply) != 200)
			return false;
		fSession = header(reply, "Session").substr(0, header(reply, "Session").find(';'));
		fBase = base;
		fStream = stream;
		return Ask("PLAY", base, "Session: " + fSession + "\r\n") == 200;
	}
	bool Pause() { return Ask("PAUSE", fBase, "Session: " + fSession + "\r\n") == 200; }
	// A SETUP of the stream played, for a session of its own: the status.
	int SetUpAnother()
	{
		return Ask("SETUP", fBase + fStream, "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n");
	}
	bool TearDown() { return Ask("TEARDOWN", fBase, "Session: " + fSession + "\r\n") == 200; }

private:
	// An answer in what was received, taken out of it: its status, 0 while
	// it is not whole. The stream's packets before it are dropped.
	int take_answer(std::string* reply)
	{
		for (;;) {
			if (fReceived.size() >= 4 && fReceived[0] == '$') {
				const size_t length = (uint8_t(fReceived[2]) << 8) | uint8_t(fReceived[3]);
				if (fReceived.size() < 4 + length)
					return 0;
				fReceived.erase(0, 4 + length);
				continue;
			}
			const size_t end = fReceived.find("\r\n\r\n");
			if (fReceived.empty() || fReceived[0] == '$' || end == std::string::npos)
				return 0;
			const std::string head = fReceived.substr(0, end + 4);
			const std::string lengthText = header(head, "Content-Length");
			const size_t whole = end + 4 + size_t(std::atoi(lengthText.c_str()));
			if (fReceived.size() < whole)
				return 0;
			if (reply != nullptr)
				*reply = fReceived.substr(0, whole);
			fReceived.erase(0, whole);
			return head.rfind("RTSP/1.0 ", 0) == 0 ? std::atoi(head.c_str() + 9) : -1;
		}
	}
	static std::string header(const std::string& text, const std::string& name)
	{
		const size_t at = text.find("\r\n" + name + ": ");
		if (at == std::string::npos)
			return "";
		const size_t start = at + name.size() + 4;
		return text.substr(start, text.find("\r\n", start) - start);
	}

	int fSocket = -1;
	int fSequence = 0;
	std::string fReceived;
	int64_t fTotal = 0;
	std::string fSession;
	std::string fBase;
	std::string fStream;
};

// Numbered pictures for 640 x 360: the tick in 13 blocks of the top rows
// (white for a set bit), over a texture that moves, so that each picture
// differs from the last and a decoder that loses a slice shows it. Under
// the thread checker the encoder cannot keep a live pace at that size, and
// the pictures are 320 x 180; so is the flood smaller there.
#if defined(__SANITIZE_THREAD__)
constexpr int32_t kNumberedWidth = 320;
constexpr int32_t kNumberedHeight = 180;
constexpr int kFloodConnections = 100;
#else
constexpr int32_t kNumberedWidth = 640;
constexpr int32_t kNumberedHeight = 360;
constexpr int kFloodConnections = 400;
#endif
constexpr int kBits = 13;
constexpr int32_t kBitWidth = kNumberedWidth / (kBits + 1);
constexpr int32_t kBitRows = 24;

std::vector<uint8_t> numbered_picture(int tick, int32_t bytesPerRow)
{
	std::vector<uint8_t> picture(size_t(bytesPerRow) * kNumberedHeight);
	for (int32_t y = 0; y < kNumberedHeight; y++) {
		uint8_t* row = picture.data() + size_t(y) * size_t(bytesPerRow);
		for (int32_t x = 0; x < kNumberedWidth; x++) {
			uint8_t luma;
			if (y < kBitRows) {
				const int bit = x / kBitWidth;
				luma = bit < kBits && ((tick >> bit) & 1) != 0 ? 235 : 16;
			} else {
				const int u = x + tick * 3;
				const int v = y + tick;
				luma = uint8_t(40 + ((u * 7 / 5) ^ (v * 3)) % 160 + ((u / 20 + v / 20) % 2) * 20);
			}
			row[x * 2 + 0] = uint8_t(128 + (x % 64) - 32);
			row[x * 2 + 1] = luma;
		}
	}
	return picture;
}

int tick_of(const uint8_t* luma)
{
	int tick = 0;
	for (int bit = 0; bit < kBits; bit++) {
		const uint8_t centre = luma[size_t(kBitRows / 2) * kNumberedWidth + size_t(bit * kBitWidth + kBitWidth / 2)];
		tick |= centre > 128 ? 1 << bit : 0;
	}
	return tick;
}

double luma_psnr(const uint8_t* a, const uint8_t* b, size_t size)
{
	double squares = 0;
	for (size_t i = 0; i < size; i++) {
		const double d = double(a[i]) - double(b[i]);
		squares += d * d;
	}
	return squares == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (squares / double(size)));
}

// How a player's decoded pictures (8-bit 4:2:0, one after another)
// compare with the recording's pictures of the same ticks.
struct Likeness {
	int pictures = 0;      // decoded
	int alike = 0;         // at 38 dB or better
	double worst = 99.0;   // dB, of the pictures after the player's first second
	int worstAt = -1;      // which decoded picture
};

// A player that joins a stream others already play may first get the few
// pictures already on their way to every player, before its own key
// frame: its first second is counted, not judged.
constexpr int kJoiningPictures = ffMarkWriter::kFps;

Likeness compare_with(const std::vector<uint8_t>& decoded, const std::vector<uint8_t>& recorded)
{
	const size_t size = size_t(kNumberedWidth) * kNumberedHeight;
	const size_t frame = size * 3 / 2;  // 4:2:0, its luma first
	Likeness likeness;
	for (size_t at = 0; at + frame <= decoded.size(); at += frame) {
		likeness.pictures++;
		const size_t tick = size_t(tick_of(decoded.data() + at));
		const double psnr = (tick + 1) * frame <= recorded.size()
			? luma_psnr(decoded.data() + at, recorded.data() + tick * frame, size)
			: 0.0;
		likeness.alike += psnr >= 38.0 ? 1 : 0;
		if (likeness.pictures > kJoiningPictures && psnr < likeness.worst) {
			likeness.worst = psnr;
			likeness.worstAt = likeness.pictures - 1;
		}
	}
	return likeness;
}

// What GStreamer's depayloader and decoder may complain of, and how a
// complaint looks in its log ("<time> <pid> <thread> WARN <category> ...").
constexpr char kGstComplaints[] = "libav:2,rtph264depay:2";

std::string gst_complaints(const std::string& log)
{
	std::istringstream lines(log);
	std::string line;
	std::string complaints;
	while (std::getline(lines, line)) {
		std::istringstream fields(line);
		std::string time, pid, thread, level, category;
		fields >> time >> pid >> thread >> level >> category;
		if ((level == "WARN" || level == "ERROR") && (category == "libav" || category == "rtph264depay"))
			complaints += line + "\n";
	}
	return complaints;
}

std::string last_lines(const std::string& text, int count)
{
	size_t from = text.size();
	for (int i = 0; i <= count && from != std::string::npos && from > 0; i++)
		from = text.rfind('\n', from - 1);
	return from == std::string::npos ? text : text.substr(from + 1);
}

std::string raw_output(const std::string& path)
{
	return "-map 0:v -f rawvideo -pix_fmt yuv420p '" + path + "'";
}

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
		expect_watched(writer, late, 2 * ffMarkWriter::kFps);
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

// Every picture reaches a player whole: ffmpeg over TCP and GStreamer
// decode some seconds without a complaint, and what they show is what the
// recording holds for the same ticks. Over UDP, where packets may be
// lost on a loaded machine, most pictures arrive, and most match: a lost
// packet spoils the pictures up to the next key frame, a second. GStreamer
// ends its own picture file after four seconds' worth: interrupted, it
// would decode whatever part of a picture it had received as the last.
TEST(ffBuiltInServer, PlayersDecodeThePicturesTheRecordingHolds)
{
	in_own_network([] {
		const ServedRecording served("server_pictures");
		LiveWriter writer(kNumberedWidth, kNumberedHeight, &numbered_picture);
		ASSERT_TRUE(served.Start(writer.Movie()));
		const std::string& url = served.url;
		const std::string& folder = served.folder;

		Player overTCP("pictures_tcp", url, 6, "tcp", "", raw_output(folder + "/tcp.raw"));
		Player overUDP("pictures_udp", url, 6, "udp", "", raw_output(folder + "/udp.raw"));
		const std::string gstErrors = folder + "/gst.err";
		const std::string gstLog = folder + "/gst.log";
		const std::string gstPictures = folder + "/gst.raw";
		const int gstCount = 4 * ffMarkWriter::kFps;  // identity ends the stream in place of its last buffer
		ffPeerProcess gst("env GST_DEBUG=" + std::string(kGstComplaints) + ",rtspsrc:4 GST_DEBUG_FILE='" + gstLog +
			"' GST_DEBUG_NO_COLOR=1 gst-launch-1.0 -q rtspsrc location=" + url +
			" protocols=tcp name=in in. ! application/x-rtp,media=video ! rtph264depay ! avdec_h264 ! "
			"video/x-raw,format=I420 ! identity eos-after=" + std::to_string(gstCount + 1) + " ! filesink location='" +
			gstPictures + "' in. ! application/x-rtp,media=audio ! fakesink > '" + gstErrors + "' 2>&1");
		int tcpStatus = -1;
		int udpStatus = -1;
		int gstStatus = -1;
		EXPECT_TRUE(writer.TickUntil([&] {
			if (tcpStatus < 0)
				tcpStatus = overTCP.Process().WaitExit(0);
			if (udpStatus < 0)
				udpStatus = overUDP.Process().WaitExit(0);
			if (gstStatus < 0)
				gstStatus = gst.WaitExit(0);
			return tcpStatus >= 0 && udpStatus >= 0 && gstStatus >= 0;
		}, 3 * kPatienceMillis));  // six seconds of pictures, on a machine that may be slow
		gst.Stop(SIGINT, kPatienceMillis);
		EXPECT_EQ(remove(writer.Movie(), served.server), 0);
		EXPECT_EQ(writer.Movie()->FinishWriting(), 0);
		EXPECT_EQ(tcpStatus, 0);
		EXPECT_EQ(overTCP.Errors(), "");
		EXPECT_EQ(gstStatus, 0) << "GStreamer's last words:\n" << last_lines(text_of(gstLog), 30);
		EXPECT_EQ(text_of(gstErrors) + gst_complaints(text_of(gstLog)), "");

		std::vector<uint8_t> recorded;
		ASSERT_TRUE(ffRun("ffmpeg -nostdin -v error -i '" + folder + "/recording.mov' " +
			raw_output(folder + "/recording.raw")));
		recorded = ffReadFile(folder + "/recording.raw");
		const int sixSeconds = 6 * ffMarkWriter::kFps;
		const Likeness tcp = compare_with(ffReadFile(folder + "/tcp.raw"), recorded);
		EXPECT_GE(tcp.pictures, sixSeconds - 1);
		EXPECT_GE(tcp.worst, 38.0) << tcp.alike << " of " << tcp.pictures << " alike, worst at " << tcp.worstAt;
		const Likeness viaGst = compare_with(ffReadFile(gstPictures), recorded);
		EXPECT_EQ(viaGst.pictures, gstCount);
		EXPECT_GE(viaGst.worst, 38.0) << viaGst.alike << " of " << viaGst.pictures << " alike, worst at " << viaGst.worstAt;
		const Likeness udp = compare_with(ffReadFile(folder + "/udp.raw"), recorded);
		EXPECT_GE(udp.pictures, sixSeconds * 9 / 10);
		EXPECT_GE(udp.alike, udp.pictures * 2 / 3) << "worst " << udp.worst << " dB";
	});
}

// The key frames of the recording are the encoder's own: a paused
// player and players that only ask for the description, over and over,
// add none.
TEST(ffBuiltInServer, IdlePlayersAskForNoKeyFrames)
{
	in_own_network([] {
		const ServedRecording served("server_key_frames");
		LiveWriter writer(kNumberedWidth, kNumberedHeight, &numbered_picture);
		ASSERT_TRUE(served.Start(writer.Movie()));
		const std::string& url = served.url;
		const std::string& folder = served.folder;
		const int period = 6 * ffMarkWriter::kFps;
		// Ticks on for count ticks, however busy the machine is.
		const auto tick = [&](int count) {
			const int to = writer.Ticks() + count;
			return writer.TickUntil([&] { return writer.Ticks() >= to; }, 60000);
		};

		EXPECT_TRUE(tick(ffMarkWriter::kFps));
		const int quietFrom = writer.Ticks();
		EXPECT_TRUE(tick(period));
		const int quietTo = writer.Ticks();

		// A player that played for a moment and paused; and four
		// connections from addresses of their own describing the stream
		// over and over.
		HandViewer paused;
		std::atomic<int> pausing{0};  // 1 when it played and paused, -1 when it could not
		std::thread starting(
			[&] { pausing = paused.Play(url) && paused.Receive(5000) > 0 && paused.Pause() ? 1 : -1; });
		EXPECT_TRUE(writer.TickUntil([&] { return pausing != 0; }, kPatienceMillis));
		starting.join();
		EXPECT_EQ(pausing.load(), 1);
		std::atomic<bool> done{false};
		std::atomic<int> described{0};
		std::vector<std::thread> loops;
		for (int i = 0; i < 4; i++) {
			loops.emplace_back([&, i] {
				while (!done) {
					HandViewer asking("127.0.0." + std::to_string(10 + i));
					described += asking.Ask("DESCRIBE", url, "Accept: application/sdp\r\n") == 200 ? 1 : 0;
				}
			});
		}
		EXPECT_TRUE(tick(ffMarkWriter::kFps));
		const int busyFrom = writer.Ticks();
		EXPECT_TRUE(tick(period));
		const int busyTo = writer.Ticks();
		done = true;
		for (std::thread& loop : loops)
			loop.join();
		EXPECT_GT(described.load(), 4);

		EXPECT_EQ(remove(writer.Movie(), served.server), 0);
		EXPECT_EQ(writer.Movie()->FinishWriting(), 0);
		const std::vector<bool> keys = key_frames(folder + "/recording.mov");
		ASSERT_EQ(int(keys.size()), writer.Ticks());
		const auto count = [&](int from, int to) { return std::count(keys.begin() + from, keys.begin() + to, true); };
		EXPECT_EQ(count(quietFrom, quietTo), period / ffMarkWriter::kFps);
		EXPECT_EQ(count(busyFrom, busyTo), count(quietFrom, quietTo));
	});
}

// A player that plays asks for a key frame when the next one is far: it
// decodes at once, and the encoder makes no more than one key frame a
// second for it.
TEST(ffBuiltInServer, APlayingPlayerGetsAKeyFrameSoon)
{
	in_own_network([] {
		const ServedRecording served("server_key_wish");
		LiveWriter writer(kNumberedWidth, kNumberedHeight, &numbered_picture, 60 * ffMarkWriter::kFps);
		ASSERT_TRUE(served.Start(writer.Movie()));
		const std::string& url = served.url;
		const std::string& folder = served.folder;
		writer.TickFor(1000);
		Player watching("key_wish", url, 3, "tcp");
		expect_watched(writer, watching, 2 * ffMarkWriter::kFps);
		EXPECT_EQ(remove(writer.Movie(), served.server), 0);
		EXPECT_EQ(writer.Movie()->FinishWriting(), 0);
		const std::vector<bool> frames = key_frames(folder + "/recording.mov");
		const auto keys = std::count(frames.begin(), frames.end(), true);
		EXPECT_GE(keys, 2);
		EXPECT_LE(keys, 1 + writer.Ticks() / ffMarkWriter::kFps);
	});
}

// A DESCRIBE on the viewer's connection while the writer ticks: its
// status, 0 when none came.
int describe_while_live(LiveWriter& writer, HandViewer& viewer, const std::string& url)
{
	std::atomic<int> status{0};
	std::thread asking([&] { status = viewer.Ask("DESCRIBE", url, "Accept: application/sdp\r\n"); });
	writer.TickUntil([&] { return status != 0; }, kPatienceMillis);
	asking.join();
	return status.load();
}

// Runs body on a thread of its own (in the test's network) while the
// writer ticks, for at most millis: whether it ended by then. The body
// must end by itself in bounded time.
bool while_live(LiveWriter& writer, const std::function<void()>& body, int millis)
{
	std::atomic<bool> done{false};
	std::thread running([&] {
		body();
		done = true;
	});
	const bool ended = writer.TickUntil([&] { return done.load(); }, millis);
	running.join();
	return ended;
}

// The limits hold: a player beyond them, in all or from one address, is
// answered 503; a connection that does not play in its time is closed
// and its pipeline released; a player that plays stays.
TEST(ffBuiltInServer, PlayersBeyondTheLimitsAreRefused)
{
	in_own_network([] {
		LiveWriter writer;
		constexpr int kWaitMillis = 4000;
		const zRecord server = server_output("studio", 3, 2, kWaitMillis);
		ASSERT_EQ(add(writer.Movie(), server), 0);
		const std::string url = mgBuiltInServerURL("127.0.0.1", "studio").String();
		const auto describe = [&](HandViewer& viewer) { return describe_while_live(writer, viewer, url); };
		HandViewer first("127.0.0.2");
		HandViewer second("127.0.0.2");
		HandViewer third("127.0.0.2");
		HandViewer elsewhere("127.0.0.3");
		HandViewer beyond("127.0.0.4");
		const int idle = open_descriptors();
		EXPECT_EQ(describe(first), 200);
		EXPECT_EQ(describe(second), 200);
		EXPECT_EQ(describe(third), 503);  // a third from one address
		EXPECT_EQ(describe(elsewhere), 200);
		EXPECT_EQ(describe(beyond), 503);  // a fourth in all
		EXPECT_EQ(describe(first), 200);   // one already in asks again
		EXPECT_GT(open_descriptors(), idle);

		// None played: after their time they are closed, and their
		// pipelines go with them.
		std::atomic<bool> closed{false};
		std::thread watching([&] { closed = first.ClosedWithin(kPatienceMillis); });
		writer.TickUntil([&] { return closed.load(); }, kPatienceMillis);
		watching.join();
		EXPECT_TRUE(closed.load());
		EXPECT_TRUE(writer.TickUntil([&] { return open_descriptors() <= idle; }, kPatienceMillis))
			<< open_descriptors() << " descriptors open, " << idle << " before";

		HandViewer playing("127.0.0.4");
		std::atomic<int> played{0};
		std::thread starting([&] { played = playing.Play(url) ? 1 : -1; });
		EXPECT_TRUE(writer.TickUntil([&] { return played != 0; }, kPatienceMillis));
		starting.join();
		EXPECT_EQ(played.load(), 1);
		// It plays well past the end of its time to play, and goes on
		// receiving.
		std::atomic<bool> stop{false};
		std::atomic<bool> cut{false};
		std::thread reading([&] {
			while (!stop && !cut)
				cut = playing.Receive(100) == 0;
		});
		writer.TickFor(kWaitMillis + 2000);
		stop = true;
		reading.join();
		EXPECT_FALSE(cut) << "the playing player was closed";
		const int64_t before = playing.BytesReceived();
		std::thread more([&] { playing.Receive(2000); });
		writer.TickFor(500);
		more.join();
		EXPECT_GT(playing.BytesReceived(), before);

		// Its stream ended, a connection that stays open is closed in
		// its time to play, as a new one would be.
		std::atomic<int> tornDown{0};
		std::thread ending([&] { tornDown = playing.TearDown() ? 1 : -1; });
		EXPECT_TRUE(writer.TickUntil([&] { return tornDown != 0; }, kPatienceMillis));
		ending.join();
		EXPECT_EQ(tornDown.load(), 1);
		closed = false;
		std::thread lingering([&] { closed = playing.ClosedWithin(kPatienceMillis); });
		writer.TickUntil([&] { return closed.load(); }, kPatienceMillis);
		lingering.join();
		EXPECT_TRUE(closed.load()) << "a torn-down connection kept its place";
		EXPECT_EQ(remove(writer.Movie(), server), 0);
		EXPECT_EQ(writer.Movie()->FinishWriting(), 0);
	});
}

// A process holding count connections to the server, from addresses of
// the loopback four by four, each with a DESCRIBE sent and never a PLAY:
// it counts the answers. Killed with the object.
class DescribeFlood {
public:
	DescribeFlood(const std::string& url, int count)
	{
		int done[2];
		if (pipe(done) != 0)
			return;
		const std::string request = "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n\r\n";
		std::vector<sockaddr_in> from(static_cast<size_t>(count));
		for (int i = 0; i < count; i++) {
			from[size_t(i)].sin_family = AF_INET;
			from[size_t(i)].sin_addr.s_addr = htonl((127u << 24) | (1u << 16) | uint32_t(i / 4 + 1));
		}
		sockaddr_in server{};
		server.sin_family = AF_INET;
		server.sin_port = htons(kMgBuiltInServerPort);
		server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		std::vector<pollfd> held(from.size());
		fPid = fork();
		if (fPid == 0) {
			// Only system calls from here: the parent has threads. The
			// connections are made at once, each DESCRIBE sent as soon as
			// its connection is up.
			for (size_t i = 0; i < from.size(); i++) {
				held[i] = pollfd{socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0), POLLOUT, 0};
				if (held[i].fd < 0 || bind(held[i].fd, reinterpret_cast<const sockaddr*>(&from[i]), sizeof from[i]) != 0 ||
					(connect(held[i].fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0 &&
						errno != EINPROGRESS))
					_exit(1);
			}
			for (size_t waiting = held.size(); waiting > 0;) {
				if (poll(held.data(), held.size(), -1) < 0)
					_exit(1);
				for (pollfd& each : held) {
					if ((each.revents & (POLLERR | POLLHUP)) != 0)
						_exit(1);
					if ((each.revents & POLLOUT) == 0)
						continue;
					if (write(each.fd, request.data(), request.size()) != ssize_t(request.size()))
						_exit(1);
					each.events = 0;
					waiting--;
				}
			}
			// 200s, 503s, connections closed unanswered, and the most
			// connections admitted and open at once. A connection that is
			// done with stays open, left out of the poll (its descriptor
			// negated).
			int answers[4] = {0, 0, 0, 0};
			int open = 0;
			for (pollfd& each : held)
				each.events = POLLIN | POLLRDHUP;
			while (answers[0] + answers[1] + answers[2] < int(held.size())) {
				const int ready = poll(held.data(), held.size(), 20000);
				if (ready < 0)
					_exit(1);
				if (ready == 0)
					break;
				// Closes first: on the loopback a close the server made before
				// an answer arrives before it.
				for (pollfd& each : held) {
					char rest[512];
					if (each.fd >= 0 && each.events == POLLRDHUP && each.revents != 0 &&
						read(each.fd, rest, sizeof rest) <= 0) {
						open--;
						each.fd = ~each.fd;
					}
				}
				for (pollfd& each : held) {
					if (each.fd < 0 || each.events == POLLRDHUP || each.revents == 0)
						continue;
					char status[16] = {};
					const ssize_t got = read(each.fd, status, sizeof status);
					if (got >= 12 && std::strncmp(status, "RTSP/1.0 200", 12) == 0) {
						answers[0]++;
						answers[3] = std::max(answers[3], ++open);
						each.events = POLLRDHUP;
						continue;
					}
					answers[got >= 12 && std::strncmp(status, "RTSP/1.0 503", 12) == 0 ? 1 : 2]++;
					each.fd = ~each.fd;
				}
			}
			if (write(done[1], answers, sizeof answers) != ssize_t(sizeof answers))
				_exit(1);
			for (;;)
				pause();
		}
		close(done[1]);
		fDone = done[0];
	}
	~DescribeFlood()
	{
		if (fPid > 0) {
			kill(fPid, SIGKILL);
			waitpid(fPid, nullptr, 0);
		}
		if (fDone >= 0)
			close(fDone);
	}
	DescribeFlood(const DescribeFlood&) = delete;
	DescribeFlood& operator=(const DescribeFlood&) = delete;

	// Whether the answers are in: the DESCRIBEs answered 200 and 503, the
	// connections closed unanswered, and the most connections that were
	// admitted and open at once.
	bool Answered(int* admitted, int* refused, int* closed, int* together)
	{
		pollfd wait{fDone, POLLIN, 0};
		int answers[4] = {0, 0, 0, 0};
		if (fDone < 0 || poll(&wait, 1, 0) != 1 || read(fDone, answers, sizeof answers) != ssize_t(sizeof answers))
			return false;
		*admitted = answers[0];
		*refused = answers[1];
		*closed = answers[2];
		*together = answers[3];
		return true;
	}
	// Whether it holds its connections still (it ends when one fails).
	bool Holding() const { return fPid > 0 && waitpid(fPid, nullptr, WNOHANG) == 0; }

private:
	pid_t fPid = -1;
	int fDone = -1;
};

// 400 connections from a hundred addresses, each with a DESCRIBE held
// open and never a PLAY: the server takes no more players than its limit, answers the
// door, the recording goes on at its pace and reads whole, and once the
// held connections are closed a player watches.
TEST(ffBuiltInServer, AFloodOfDescribesTakesNothingDown)
{
	in_own_network([] {
		const ServedRecording served("server_flood");
		LiveWriter writer;
		ASSERT_TRUE(served.Start(writer.Movie()));
		const std::string& url = served.url;
		const std::string& folder = served.folder;
		writer.TickFor(500);
		const int idle = open_descriptors();

		DescribeFlood flood(url, kFloodConnections);
		int admitted = -1;
		int refused = -1;
		int closed = -1;  // by the server, before it read the DESCRIBE
		int together = -1;
		EXPECT_TRUE(writer.TickUntil(
			[&] { return admitted >= 0 || flood.Answered(&admitted, &refused, &closed, &together); }, 120000));
		EXPECT_TRUE(flood.Holding());
		EXPECT_EQ(admitted + refused + closed, kFloodConnections);
		EXPECT_GT(together, 0);
		EXPECT_LE(together, 32);

		// The held connections are closed after their time to play, their
		// pipelines released; then a player gets in.
		EXPECT_TRUE(writer.TickUntil([&] { return open_descriptors() <= idle + 2; }, kPatienceMillis))
			<< open_descriptors() << " descriptors open, " << idle << " before the flood";
		Player watching("after_flood", url, 2, "tcp");
		expect_watched(writer, watching, ffMarkWriter::kFps);

		EXPECT_EQ(remove(writer.Movie(), served.server), 0);
		EXPECT_EQ(writer.Movie()->FinishWriting(), 0);
		EXPECT_EQ(ffProbe(folder + "/recording.mov").at("streams.0.nb_frames"), std::to_string(writer.Ticks()));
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
		expect_watched(writer, away, ffMarkWriter::kFps);
		EXPECT_EQ(remove(writer.Movie(), server), 0);
		EXPECT_EQ(writer.Movie()->FinishWriting(), 0);
		ffRun("ip netns del " + other);
	});
}

// A connection has one media session at most, and its time to play runs
// from its first request: asking again does not lengthen it.
TEST(ffBuiltInServer, AConnectionHoldsOneSessionForItsTimeToPlay)
{
	in_own_network([] {
		LiveWriter writer;
		constexpr int kWaitMillis = 3000;
		const zRecord server = server_output("studio", 32, 4, kWaitMillis);
		ASSERT_EQ(add(writer.Movie(), server), 0);
		const std::string url = mgBuiltInServerURL("127.0.0.1", "studio").String();
		HandViewer playing("127.0.0.2");
		HandViewer asking("127.0.0.3");
		int another = -1;
		int described = 0;
		bool closed = false;
		EXPECT_TRUE(while_live(writer, [&] {
			if (playing.Play(url))
				another = playing.SetUpAnother();
			// A DESCRIBE a second, each answered, until its time ends.
			for (int i = 0; i < 3 * kWaitMillis / 1000 && !closed; i++) {
				described += asking.Ask("DESCRIBE", url, "Accept: application/sdp\r\n", nullptr, 1000) == 200 ? 1 : 0;
				closed = asking.ClosedWithin(1000);
			}
		}, 4 * kPatienceMillis));
		EXPECT_EQ(another, 503);
		EXPECT_TRUE(closed) << "a connection that kept asking kept its place";
		EXPECT_LE(described, kWaitMillis / 1000 + 1);
		EXPECT_EQ(remove(writer.Movie(), server), 0);
		EXPECT_EQ(writer.Movie()->FinishWriting(), 0);
	});
}

// A process short of descriptors refuses players with 503 and goes on;
// with descriptors again, it takes them.
TEST(ffBuiltInServer, FewDescriptorsLeftRefusePlayers)
{
	in_own_network([] {
		LiveWriter writer;
		const zRecord server = server_output("studio");
		ASSERT_EQ(add(writer.Movie(), server), 0);
		const std::string url = mgBuiltInServerURL("127.0.0.1", "studio").String();
		HandViewer refused("127.0.0.2");
		HandViewer admitted("127.0.0.3");
		ASSERT_TRUE(refused.Connected() && admitted.Connected());
		rlimit before{};
		ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
		rlimit low = before;
		low.rlim_cur = rlim_t(open_descriptors() + 16);
		ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
		const int status = describe_while_live(writer, refused, url);
		ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
		EXPECT_EQ(status, 503);
		EXPECT_EQ(describe_while_live(writer, admitted, url), 200);
		EXPECT_EQ(remove(writer.Movie(), server), 0);
		EXPECT_EQ(writer.Movie()->FinishWriting(), 0);
	});
}

// A viewer over TCP that stops reading loses its own packets: another
// player watches twelve seconds whole beside it, past the time its
// backlog may hold, and the recording keeps every picture.
TEST(ffBuiltInServer, AStalledViewerLosesOnlyItsOwnPackets)
{
	in_own_network([] {
		const ServedRecording served("server_stalled");
		LiveWriter writer;
		ASSERT_TRUE(served.Start(writer.Movie()));
		HandViewer stalled("127.0.0.2", 4096);
		bool played = false;
		EXPECT_TRUE(while_live(writer, [&] { played = stalled.Play(served.url); }, kPatienceMillis));
		ASSERT_TRUE(played);
		Player watching("beside_stalled", served.url, 12, "tcp");
		expect_watched(writer, watching, 10 * ffMarkWriter::kFps);
		EXPECT_EQ(remove(writer.Movie(), served.server), 0);
		EXPECT_EQ(writer.Movie()->FinishWriting(), 0);
		EXPECT_EQ(ffProbe(served.recording).at("streams.0.nb_frames"), std::to_string(writer.Ticks()));
	});
}

// Stopping the server ends soon although its viewers read nothing: it
// lets the port go, and a server started again serves a player.
TEST(ffBuiltInServer, StoppingEndsSoonWhateverTheViewersDo)
{
	in_own_network([] {
		LiveWriter writer;
		const zRecord server = server_output("studio");
		ASSERT_EQ(add(writer.Movie(), server), 0);
		const std::string url = mgBuiltInServerURL("127.0.0.1", "studio").String();
		std::vector<std::unique_ptr<HandViewer>> stalled;
		for (int i = 0; i < 8; i++)
			stalled.push_back(std::make_unique<HandViewer>("127.0.0." + std::to_string(2 + i / 4), 4096));
		int played = 0;
		EXPECT_TRUE(while_live(writer, [&] {
			for (auto& viewer : stalled)
				played += viewer->Play(url) ? 1 : 0;
		}, kPatienceMillis));
		EXPECT_EQ(played, 8);
		writer.TickFor(3000);  // their sends back up

		auto stopped = std::make_shared<std::atomic<int>>(1);
		std::thread stopping([&, stopped] { *stopped = remove(writer.Movie(), server); });
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (*stopped == 1 && std::chrono::steady_clock::now() < deadline)
			stalled[0]->Receive(100);  // paces the wait
		if (*stopped == 1) {
			std::fprintf(stderr, "the server did not stop within 10 s\n");
			std::_Exit(1);  // the stopping thread holds the test's objects
		}
		stopping.join();
		EXPECT_EQ(stopped->load(), 0);

		ASSERT_EQ(add(writer.Movie(), server), 0);
		Player watching("after_stop", url, 2, "tcp");
		expect_watched(writer, watching, ffMarkWriter::kFps);
		EXPECT_EQ(remove(writer.Movie(), server), 0);
		EXPECT_EQ(writer.Movie()->FinishWriting(), 0);
	});
}

// The studio's threads and descriptors come back to within a few of what
// they were once the viewers are gone: whether they did in time.
bool resources_back(LiveWriter& writer, int threads, int descriptors)
{
	constexpr int kSlack = 4;
	return writer.TickUntil([&] {
		return running_threads() <= threads + kSlack && open_descriptors() <= descriptors + kSlack;
	}, kPatienceMillis);
}

// DESCRIBE, SETUP and PLAY again until they are answered 200 (a place
// freed by a viewer that left) or millis pass: whether they were.
bool play_within(HandViewer& viewer, const std::string& url, int millis)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
	while (!viewer.Play(url)) {
		if (std::chrono::steady_clock::now() >= deadline || viewer.Receive(100) == 0)
			return false;
	}
	return true;
}

std::string churn_address(int i)
{
	return "127.0.0." + std::to_string(2 + i % 8);
}

// Viewers that come and go as on a real network harm nothing: 32 from 8
// addresses that play and drop their connections at once (half closed,
// half reset) twenty times over; 500 that play and close; some that play
// and leave slowly. After each, a player decodes six seconds cleanly, no
// library check failed (each would abort), and the threads and
// descriptors are back.
TEST(ffBuiltInServer, ViewersThatComeAndGoHarmNothing)
{
	in_own_network([] {
		const GLogLevelFlags fatal = g_log_set_always_fatal(GLogLevelFlags(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL));
		const ServedRecording served("server_churn");
		LiveWriter writer;
		ASSERT_TRUE(served.Start(writer.Movie()));
		const std::string& url = served.url;
		writer.TickFor(500);
		const int threads = running_threads();
		const int descriptors = open_descriptors();
		const auto check = [&](const char* after) {
			EXPECT_TRUE(resources_back(writer, threads, descriptors))
				<< after << ": " << running_threads() << " threads (" << threads << " before), " << open_descriptors()
				<< " descriptors (" << descriptors << " before)";
			Player watching(std::string("churn_") + after, url, 6, "tcp");
			expect_watched(writer, watching, 5 * ffMarkWriter::kFps);
		};

		constexpr int kTogether = 32;
		int droppedTogether = 0;
		EXPECT_TRUE(while_live(writer, [&] {
			for (int round = 0; round < 20; round++) {
				std::vector<std::unique_ptr<HandViewer>> viewers;
				for (int i = 0; i < kTogether; i++)
					viewers.push_back(std::make_unique<HandViewer>(churn_address(i)));
				for (auto& viewer : viewers)
					droppedTogether += play_within(*viewer, url, 5000) ? 1 : 0;
				for (size_t i = 0; i < viewers.size(); i++)
					viewers[i]->Drop(i % 2 == 1);
			}
		}, 240000));
		EXPECT_EQ(droppedTogether, 20 * kTogether);
		check("dropped_together");

		constexpr int kQuick = 500;
		std::atomic<int> playedQuickly{0};
		EXPECT_TRUE(while_live(writer, [&] {
			std::vector<std::thread> workers;
			for (int w = 0; w < 8; w++) {
				workers.emplace_back([&, w] {
					for (int i = w; i < kQuick; i += 8) {
						HandViewer viewer(churn_address(w));
						playedQuickly += viewer.Play(url) ? 1 : 0;
					}
				});
			}
			for (std::thread& worker : workers)
				worker.join();
		}, 240000));
		// A closed connection's place comes back on the server's loop, so
		// how many of these find one free depends on the machine's speed:
		// some must, and the check after shows the server whole.
		EXPECT_GT(playedQuickly.load(), 0);
		check("played_quickly");

		int playedSlowly = 0;
		EXPECT_TRUE(while_live(writer, [&] {
			for (int i = 0; i < 15; i++) {
				HandViewer viewer(churn_address(i));
				playedSlowly += viewer.Play(url) ? 1 : 0;
				const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
				while (std::chrono::steady_clock::now() < until && viewer.Receive(100) != 0) {
				}
				viewer.Drop(i % 2 == 1);
			}
		}, 240000));
		EXPECT_EQ(playedSlowly, 15);
		check("played_slowly");

		EXPECT_EQ(remove(writer.Movie(), served.server), 0);
		EXPECT_EQ(writer.Movie()->FinishWriting(), 0);
		EXPECT_EQ(ffProbe(served.recording).at("streams.0.nb_frames"), std::to_string(writer.Ticks()));
		g_log_set_always_fatal(fatal);
	});
}

}  // namespace
