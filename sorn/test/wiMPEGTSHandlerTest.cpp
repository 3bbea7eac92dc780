/*
 * Sends MPEG transport streams through the demultiplexer, the decoders and the handler that joins
 * them, and counts what reaches a sink. The ffmpeg suite makes one stream up front and keeps its
 * bytes with the picture and sample counts that ffprobe and ffmpeg report, which the tests use as
 * the expected result. Tests of the whole handler deliver 188-byte packets and then wait on the
 * sink, because decoding goes on after a delivery returns. Tests of the video decoder call Process
 * directly with PES packets and choose the queue depth themselves. A sink is detached from its
 * holder before it goes out of scope.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "wiMPEGDecoders.h"
#include "wiMPEGTSHandler.h"
#include "wiSinkHolder.h"
#include "wiSorn.h"
#include "wiTSDemux.h"
#include "wiTestCommand.h"

namespace {

using namespace std::chrono_literals;

// A file that cannot be opened gives an empty vector, which the callers take as a stream that
// could not be made.
std::vector<uint8_t> mpegts_handler_read_file(const std::string& path)
{
	std::vector<uint8_t> data;
	if (FILE* file = std::fopen(path.c_str(), "rbe")) {
		uint8_t buffer[65536];
		size_t got = 0;
		while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
			data.insert(data.end(), buffer, buffer + got);
		std::fclose(file);
	}
	return data;
}

// Hands out one 16-byte aligned picture buffer (or a refusal), counts
// pictures and audio frames.
class HDVSink : public wiTickAction {
public:
	int32_t DataFlowChanged(wi_flow) override { return 0; }
	int32_t PrepareToRecieveTick(wi_action, int64_t, int32_t size, int32_t, int32_t, int32_t,
		int32_t, const moMediaRecord& format, void** outBuffer) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		*outBuffer = nullptr;
		// A refusal leaves the buffer null and the recorded format untouched, so a test can play a
		// disabled or failing sink by setting fAnswer.
		if (fAnswer != 0)
			return fAnswer;
		fWidth = format.AsInt32(kMoWidth, 0);
		fHeight = format.AsInt32(kMoHeight, 0);
		fRowBytes = format.AsInt32(kMoBytesPerRow, 0);
		// The spare 16 bytes make room for moving the start up to 15 bytes to an aligned address.
		// An address 8 past a multiple of 16 moves by 8; an aligned one moves by 0, thanks to the
		// outer modulo. The same buffer serves each picture, so earlier contents are overwritten.
		fBuffer.resize(size_t(size) + 16);
		auto address = reinterpret_cast<uintptr_t>(fBuffer.data());
		*outBuffer = fBuffer.data() + ((16 - address % 16) % 16);
		return 0;
	}
	int32_t TickReceivedToBuffer(wi_action, int64_t, int32_t, int32_t, int32_t, int32_t) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		// Counted here and not when the buffer is handed out, so a picture that was started but
		// never finished does not count.
		fPictures++;
		fChanged.notify_all();
		return 0;
	}
	int32_t Tick(wi_action, int64_t, const void*, int32_t size, int32_t count, int32_t timescale,
		double, int32_t, const moMediaRecord& format) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		// A frame is two channels of 16 bits, hence 4 bytes.
		EXPECT_EQ(size, count * 4);
		EXPECT_EQ(timescale, 48000);
		EXPECT_EQ(format.AsInt32(kMoSampleRate, 0), 48000);
		fAudioFrames += count;
		fChanged.notify_all();
		return 0;
	}
	bool WaitFor(int64_t pictures, int64_t audioFrames)
	{
		std::unique_lock<std::mutex> lock(fLock);
		// Returns false after 60 seconds. Passing 0 for either number leaves that kind out of the
		// wait. Surplus pictures or samples also satisfy it, so exact totals need a check of their
		// own.
		return fChanged.wait_for(lock, 60s,
			[&] { return fPictures >= pictures && fAudioFrames >= audioFrames; });
	}

	std::mutex fLock;
	std::condition_variable fChanged;
	int32_t fAnswer = 0;
	int64_t fPictures = 0;
	int64_t fAudioFrames = 0;
	int32_t fWidth = 0, fHeight = 0, fRowBytes = 0;
	std::vector<uint8_t> fBuffer;
};

// An HDV-like stream made by ffmpeg: 1440x1080 interlaced MPEG-2 at 25
// Mbit/s, GOP 15 with B frames, 48 kHz MP2 stereo, in MPEG-TS; with what
// ffprobe and ffmpeg count in it.
class wiMPEGTSHandlerFfmpeg : public ::testing::Test {
protected:
	static void SetUpTestSuite()
	{
		// Returning early leaves gStream empty, and SetUp then skips each test instead of failing
		// it.
		if (wiRunCommand("command -v ffmpeg").empty() || !wiMPEGTSHandler::IsAvailable())
			return;
		// mkdtemp writes the final name into this array, so it cannot be a string constant.
		char folder[] = "/tmp/sorn_hdv.XXXXXX";
		if (mkdtemp(folder) == nullptr)
			return;
		gFolder = folder;
		const std::string ts = gFolder + "/hdv.ts";
		wiRunCommand("ffmpeg -v error -f lavfi -i testsrc=size=1440x1080:rate=25 -f lavfi "
					 "-i sine=frequency=1000:sample_rate=48000 -t 2 -c:v mpeg2video -b:v 25M "
					 "-maxrate 25M -bufsize 4M -g 15 -bf 2 -flags +ilme+ildct -top 1 -c:a mp2 "
					 "-ac 2 -ar 48000 -b:a 384k -f mpegts -y " + ts);
		gStream = mpegts_handler_read_file(ts);
		// Has ffprobe decode and count the pictures, which gives a number that does not depend on
		// the decoder under test.
		gPictures = std::atoi(wiRunCommand("ffprobe -v error -count_frames -select_streams v:0 "
			"-show_entries stream=nb_read_frames -of csv=p=0 " + ts).c_str());
		std::istringstream types(wiRunCommand("ffprobe -v error -select_streams v:0 -show_frames "
			"-show_entries frame=pict_type -of csv=p=0 " + ts));
		for (std::string line; std::getline(types, line);) {
			gKeyPictures += line.rfind("I", 0) == 0;
			gReferencePictures += line.rfind("I", 0) == 0 || line.rfind("P", 0) == 0;
		}
		wiRunCommand("ffmpeg -v error -i " + ts + " -map 0:a:0 -f s16le -y " + gFolder + "/audio.raw");
		// Raw 16-bit stereo takes 4 bytes for each frame.
		gAudioFrames = int64_t(mpegts_handler_read_file(gFolder + "/audio.raw").size() / 4);
	}
	static void TearDownTestSuite()
	{
		if (!gFolder.empty())
			std::filesystem::remove_all(gFolder);
	}
	void SetUp() override
	{
		if (gStream.empty())
			GTEST_SKIP() << "ffmpeg or its MPEG decoders are missing";
	}
	// The stream's video PES packets, as the demultiplexer makes them.
	static std::vector<std::vector<uint8_t>> video_pes()
	{
		std::vector<std::vector<uint8_t>> list;
		// The callback has to give packets back to the demultiplexer, which does not exist yet
		// when the callback is made. The pointer is set before the first Feed, so it is valid
		// whenever the callback runs.
		wiTSDemux* self = nullptr;
		wiTSDemux demux([&](wiPESPacket* packet) {
			if (packet->type == 0 && !packet->bytes.empty())
				list.push_back(packet->bytes);
			// Each packet goes back, kept or not. The bytes wanted were copied just before, as the
			// packet is no longer ours afterwards.
			self->Release(packet);
		});
		self = &demux;
		for (size_t at = 0; at + 188 <= gStream.size(); at += 188)
			demux.Feed(gStream.data() + at, 188);
		// A video PES packet may state no length, in which case its end shows only when the next
		// one starts. The last one needs this call to come out.
		demux.Flush();
		return list;
	}

	static std::string gFolder;
	static std::vector<uint8_t> gStream;
	static int32_t gPictures;
	static int32_t gKeyPictures;
	static int32_t gReferencePictures;
	static int64_t gAudioFrames;
};
std::string wiMPEGTSHandlerFfmpeg::gFolder;
std::vector<uint8_t> wiMPEGTSHandlerFfmpeg::gStream;
int32_t wiMPEGTSHandlerFfmpeg::gPictures = 0;
int32_t wiMPEGTSHandlerFfmpeg::gKeyPictures = 0;
int32_t wiMPEGTSHandlerFfmpeg::gReferencePictures = 0;
int64_t wiMPEGTSHandlerFfmpeg::gAudioFrames = 0;

// Fed as 188-byte packets at the pace the decoder keeps (so nothing is
// shed): every picture at each quality's size, and every audio sample.
TEST_F(wiMPEGTSHandlerFfmpeg, GivesEveryPictureAndSampleAtEachQuality)
{
	ASSERT_GT(gPictures, 0);
	struct Case {
		int32_t quality, width, height;
	};
	// Quality 2 is the full size, 1 halves both sides and 0 quarters them: 1440x1080, 720x540 and
	// 360x270.
	for (const Case& c : {Case{2, 1440, 1080}, Case{1, 720, 540}, Case{0, 360, 270}}) {
		SCOPED_TRACE(c.quality);
		HDVSink sink;
		wiSinkHolder video, audio;
		video.Set(&sink);
		audio.Set(&sink);
		{
			// Lives in a scope of its own, so it is gone before the sink is detached and before
			// the totals are read without the sink's lock.
			wiMPEGTSHandler handler(video, audio);
			handler.ChangeOutputQuality(c.quality, true);
			for (size_t at = 0; at + 188 <= gStream.size(); at += 188) {
				handler.DeliverTSPackets(1, gStream.data() + at);
				const auto deadline = std::chrono::steady_clock::now() + 30s;
				// Keeps fewer than 4 packets waiting, well below the depth of 8 at which B
				// pictures start to be skipped. The deadline keeps a stalled decoder from hanging
				// the test.
				while (handler.QueueCount(0) >= 4 && std::chrono::steady_clock::now() < deadline)
					std::this_thread::sleep_for(1ms);
			}
			handler.Flush();
			EXPECT_TRUE(sink.WaitFor(gPictures, gAudioFrames));
			EXPECT_EQ(handler.VideoCounts().dropped, 0);
			EXPECT_EQ(handler.DroppedPackets(), 0);
		}
		video.Set(nullptr);
		audio.Set(nullptr);
		// WaitFor is content with too many, so the exact totals are compared once the handler is
		// gone.
		EXPECT_EQ(sink.fPictures, gPictures);
		EXPECT_EQ(sink.fAudioFrames, gAudioFrames);
		EXPECT_EQ(sink.fWidth, c.width);
		EXPECT_EQ(sink.fHeight, c.height);
		// Two bytes per pixel, rounded up to a multiple of 64: 1440 pixels give 2880 as it is, 720
		// give 1440 and so 1472, 360 give 720 and so 768.
		EXPECT_EQ(sink.fRowBytes, (c.width * 2 + 63) / 64 * 64);
	}
}

TEST_F(wiMPEGTSHandlerFfmpeg, QueueDepthsShedKeyFramesBFramesOrNothing)
{
	const std::vector<std::vector<uint8_t>> pes = video_pes();
	struct Case {
		int32_t depth;
		int32_t pictures;
	};
	for (const Case& c : {Case{30, gKeyPictures}, Case{10, gReferencePictures}, Case{3, gPictures}}) {
		SCOPED_TRACE(c.depth);
		HDVSink sink;
		wiSinkHolder holder;
		holder.Set(&sink);
		wiMPEGVideoDecoder decoder(holder);
		decoder.SetQuality(0, false);
		for (const auto& packet : pes)
			decoder.Process(packet.data(), int32_t(packet.size()), c.depth, nullptr, nullptr);
		// A null packet drains the decoder, which holds pictures back to put B pictures in display
		// order. Without it the last ones would be missing from the count.
		decoder.Process(nullptr, 0, c.depth, nullptr, nullptr);
		EXPECT_EQ(sink.fPictures, c.pictures);
		const wiMPEGVideoDecoder::Counts counts = decoder.GetCounts();
		// From a depth of 26 on, skips go to the counter for B and P pictures together, and from 8
		// to 25 to the one for B alone. The two never rise in the same case.
		EXPECT_EQ(counts.skippedBP > 0, c.depth >= 26);
		EXPECT_EQ(counts.skippedB > 0, c.depth >= 8 && c.depth < 26);
		holder.Set(nullptr);
	}
}

bool has_sequence_header(const std::vector<uint8_t>& pes)
{
	// Looks for the start code 00 00 01 B3. Adding to i instead of subtracting from the size keeps
	// packets shorter than 4 bytes from wrapping around.
	for (size_t i = 0; i + 3 < pes.size(); i++) {
		if (pes[i] == 0 && pes[i + 1] == 0 && pes[i + 2] == 1 && pes[i + 3] == 0xB3)
			return true;
	}
	return false;
}

// Starting mid-GOP gives nothing until a sequence header; a device close
// flushes the decoder, which then waits for the next one.
TEST_F(wiMPEGTSHandlerFfmpeg, NothingBeforeTheFirstSequenceHeader)
{
	const std::vector<std::vector<uint8_t>> pes = video_pes();
	// Leaves out the first packet and any directly after it that carry a header. The packets from
	// start up to next then have none, and next is the first place where decoding may begin.
	size_t start = 1;
	while (start < pes.size() && has_sequence_header(pes[start]))
		start++;
	size_t next = start;
	while (next < pes.size() && !has_sequence_header(pes[next]))
		next++;
	ASSERT_LT(next, pes.size());
	HDVSink sink;
	wiSinkHolder holder;
	holder.Set(&sink);
	wiMPEGVideoDecoder decoder(holder);
	decoder.SetQuality(0, false);
	for (size_t i = start; i < next; i++)
		decoder.Process(pes[i].data(), int32_t(pes[i].size()), 0, nullptr, nullptr);
	EXPECT_EQ(sink.fPictures, 0);
	for (size_t i = next; i < pes.size(); i++)
		decoder.Process(pes[i].data(), int32_t(pes[i].size()), 0, nullptr, nullptr);
	EXPECT_GT(sink.fPictures, 0);

	decoder.DeviceClosing();
	// Read after the close, so pictures that the close itself gives out are not taken for new
	// ones.
	const int64_t before = sink.fPictures;
	for (size_t i = start; i < next; i++)
		decoder.Process(pes[i].data(), int32_t(pes[i].size()), 0, nullptr, nullptr);
	// Drains the decoder, so that a picture it had decoded but held back would show up in the
	// count.
	decoder.Process(nullptr, 0, 0, nullptr, nullptr);
	EXPECT_EQ(sink.fPictures, before);
	holder.Set(nullptr);
}

int32_t deep_queue(void*)
{
	return 3;
}

TEST_F(wiMPEGTSHandlerFfmpeg, DisabledVideoIsNoDropARefusalIs)
{
	const std::vector<std::vector<uint8_t>> pes = video_pes();
	// Both answers keep the sink from giving a buffer, so no picture arrives either way. Only the
	// plain failure may count as a drop; a stream switched off is expected to discard its
	// pictures.
	for (int32_t answer : {wierr_stream_disabled, -1}) {
		SCOPED_TRACE(answer);
		HDVSink sink;
		sink.fAnswer = answer;
		wiSinkHolder holder;
		holder.Set(&sink);
		wiMPEGVideoDecoder decoder(holder);
		decoder.SetQuality(0, false);
		for (const auto& packet : pes)
			decoder.Process(packet.data(), int32_t(packet.size()), 0, deep_queue, nullptr);
		EXPECT_EQ(decoder.GetCounts().dropped > 0, answer != wierr_stream_disabled);
		EXPECT_EQ(sink.fPictures, 0);
		holder.Set(nullptr);
	}
}

TEST_F(wiMPEGTSHandlerFfmpeg, SurvivesRandomlyCorruptedPackets)
{
	// A fixed seed makes each run damage the same bytes, so a failure can be repeated.
	std::mt19937 random(45);
	for (int32_t round = 0; round < 3; round++) {
		std::vector<uint8_t> stream = gStream;
		for (size_t at = 0; at + 188 <= stream.size(); at += 188) {
			if (random() % 8 != 0)
				continue;
			// Writes to offsets 1 to 187 only. Byte 0, the sync byte, stays intact, so the damage
			// lands in headers and payload of packets that still line up.
			for (int32_t flips = 0; flips < 6; flips++)
				stream[at + 1 + random() % 187] = uint8_t(random());
		}
		HDVSink sink;
		wiSinkHolder video, audio;
		video.Set(&sink);
		audio.Set(&sink);
		{
			wiMPEGTSHandler handler(video, audio);
			handler.ChangeOutputQuality(round, round == 1);
			// Delivers the whole stream in one call without pacing. Packets may be shed here,
			// which is why no counts are compared.
			handler.DeliverTSPackets(int32_t(stream.size() / 188), stream.data());
			handler.Flush();
		}
		video.Set(nullptr);
		audio.Set(nullptr);
	}
	// Getting this far is the result: the handlers took the damaged streams, flushed and shut
	// down.
	SUCCEED();
}

// A stream whose sound is 44.1 kHz mono reaches the sink as 48 kHz
// stereo of the same length, resampled rather than relabelled.
TEST_F(wiMPEGTSHandlerFfmpeg, OtherAudioRatesAreResampledTo48kHzStereo)
{
	const std::string ts = gFolder + "/mono44.ts";
	wiRunCommand("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
				 "-i sine=frequency=1000:sample_rate=44100 -t 2 -c:v mpeg2video -c:a mp2 -ac 1 "
				 "-ar 44100 -f mpegts -y " + ts);
	const std::vector<uint8_t> stream = mpegts_handler_read_file(ts);
	ASSERT_FALSE(stream.empty());
	wiRunCommand("ffmpeg -v error -i " + ts + " -map 0:a:0 -f s16le -y " + gFolder + "/mono44.raw");
	// Mono 16-bit sound takes 2 bytes for each frame, not 4.
	const int64_t sourceFrames = int64_t(mpegts_handler_read_file(gFolder + "/mono44.raw").size() / 2);
	ASSERT_GT(sourceFrames, 44100);
	// Multiplied before dividing to keep the integer result exact: 88200 source frames make 96000.
	const int64_t expected = sourceFrames * 48000 / 44100;
	HDVSink sink;
	wiSinkHolder video, audio;
	// Only the sound holder gets a sink, so the pictures of this stream have nowhere to go and do
	// not disturb the count.
	audio.Set(&sink);
	{
		wiMPEGTSHandler handler(video, audio);
		for (size_t at = 0; at + 188 <= stream.size(); at += 188) {
			handler.DeliverTSPackets(1, stream.data() + at);
			const auto deadline = std::chrono::steady_clock::now() + 30s;
			// Both queues count here, because a lost sound packet would shorten the result just as
			// bad resampling would.
			while (handler.QueueCount(0) + handler.QueueCount(1) >= 8 &&
				std::chrono::steady_clock::now() < deadline)
				std::this_thread::sleep_for(1ms);
		}
		handler.Flush();
		// Allows 2048 frames, about 43 ms, for what decoder and resampler add or hold back. Sound
		// merely relabelled as 48 kHz would come out near 88200 instead of 96000 and miss by far
		// more.
		EXPECT_TRUE(sink.WaitFor(0, expected - 2048));
		EXPECT_EQ(handler.DroppedPackets(), 0);
	}
	audio.Set(nullptr);
	EXPECT_NEAR(double(sink.fAudioFrames), double(expected), 2048.0);
}

TEST(wiMPEGTSHandler, PESHeadersAreReadOnlyWithinTheirLength)
{
	const uint8_t withPTS[14] = {0, 0, 1, 0xE0, 0, 0, 0x80, 0x80, 5, 0x21, 0x00, 0x07, 0xD8, 0x61};
	int64_t pts = 0;
	EXPECT_TRUE(wiPESGetPTS(withPTS, 14, &pts));
	EXPECT_EQ(pts, 126000);
	// The header is 9 fixed bytes plus the 5 it announces, 14 in all. One byte less cuts into the
	// time stamp, so the call fails and sets pts to -1 instead of leaving the old value.
	EXPECT_FALSE(wiPESGetPTS(withPTS, 13, &pts));
	EXPECT_EQ(pts, -1);
	EXPECT_EQ(wiPESHeaderLength(withPTS, 14), 14);
	// Eight bytes end just before the byte that holds the header's length.
	EXPECT_EQ(wiPESHeaderLength(withPTS, 8), -1);
	// Announces 200 more header bytes in a packet of 10, so the length has to be checked against
	// the packet's real size.
	const uint8_t lying[10] = {0, 0, 1, 0xE0, 0, 0, 0x80, 0x80, 200, 0};
	EXPECT_EQ(wiPESHeaderLength(lying, 10), -1);
	HDVSink sink;
	wiSinkHolder holder;
	holder.Set(&sink);
	wiMPEGVideoDecoder decoder(holder);
	// Neither packet holds any picture data: one has a header longer than itself, the other ends
	// where its header does. The decoder must take both without giving a picture.
	decoder.Process(lying, 10, 0, nullptr, nullptr);
	decoder.Process(withPTS, 14, 0, nullptr, nullptr);
	EXPECT_EQ(sink.fPictures, 0);
	holder.Set(nullptr);
}

}  // namespace
