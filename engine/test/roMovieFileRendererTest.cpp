/*
 * Tests movie file playback at three levels: a renderer over a hand-made movie and stream, the
 * playhead on its own under two threads, and renderers that the mold creates from real files. The
 * fake stream turns the time it was last sought to into a sample number and fills the buffer with
 * it, so a test can tell from the pixels and the read count which sample was fetched and whether a
 * read was saved. The file tests need the movie plug-ins loaded first, and compare the decoded
 * bytes with ffmpeg's own output.
 */
#include "roMovieFileRenderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "roMediaFrame.h"
#include "roMold.h"
#include "roSourceTestSupport.h"
#include "roTestFormats.h"
#include "xRef.h"
#include "zList.h"
#include "zRecord.h"

namespace {

// A stream of 30 samples a second at time scale 600 that counts its reads
// and writes the sample number into every byte it reads.
class CountingStream : public moStream {
public:
	explicit CountingStream(bool sequence) : fCreation(kMoTypeVideo)
	{
		// This flag decides what Acquire does in the tests below: a sequence gives a new renderer
		// with its own stream, a still gives the same renderer again.
		fCreation.SetBool(kMoSequence, sequence);
		fCreation.SetInt32(kMoWidth, 8);
		fCreation.SetInt32(kMoHeight, 4);
		fCreation.SetUInt32(kMoColourSpace, 'rgb ');
	}

	int64_t Timescale() const override { return 600; }
	int64_t Duration() const override { return 6000; }
	int64_t CurrentSample() const override { return fSample; }
	// At time scale 600 a sample lasts 600 / 30 = 20 units, and the division rounds down: times 0
	// to 19 are sample 0, and 20 starts sample 1.
	int64_t SampleForTime(int64_t time) const override { return time / 20; }
	int32_t ID() const override { return 7; }
	int32_t SetFormat(const moMediaRecord& format) override
	{
		// Kept so that a test can check the row bytes asked for; -1 means that the format had
		// none.
		fGivenRowBytes = format.AsInt32(kMoBytesPerRow, -1);
		return 0;
	}
	int32_t SeekToTime(int64_t time) override
	{
		// Seeking only stores the time. The sample changes at the next read, so CurrentSample goes
		// on naming the sample last read.
		fTime = time;
		return 0;
	}
	int32_t ReadSample(void* destination, uint32_t size, uint32_t* received, int32_t mode) override
	{
		reads++;
		lastMode = mode;
		fSample = SampleForTime(fTime);
		// Just the low byte of the sample number fits, so samples 256 apart would look the same;
		// the tests stay far below that.
		memset(destination, int(fSample & 0xFF), size);
		*received = size;
		return 0;
	}
	moMediaRecord* CurrentFormat() override { return &fCreation; }
	moMediaRecord* CreationFormat() override { return &fCreation; }
	int32_t CanOutputFormat(moMediaRecord& format, bool) const override
	{
		return format.AsUInt32(kMoColourSpace, 0) == 'rgb ' ? 0 : -1;
	}

	std::atomic<int32_t> reads{0};
	int32_t lastMode = -1;
	int32_t fGivenRowBytes = -1;

private:
	moMediaRecord fCreation;
	int64_t fTime = 0;
	// No sample is -1, so before the first read the stream can't be taken to hold sample 0
	// already.
	int64_t fSample = -1;
};

// Counts the streams it hands out and can be told to refuse more. A refused request leaves the
// caller's pointer null and the count unchanged.
class OneStreamMovie : public moMovie {
public:
	explicit OneStreamMovie(bool sequence) : fSequence(sequence) {}

	int32_t CreateReadStream(uint32_t, moStream** out) override
	{
		*out = nullptr;
		if (failStreams)
			return -1;
		streamsMade++;
		*out = new CountingStream(fSequence);
		return 0;
	}
	int32_t TrackCount() override { return 1; }
	void GetTrackFormat(int32_t, moMediaRecord*) override {}
	uint32_t FormatID() override { return 'test'; }
	const char* FormatName() override { return "test"; }
	void SetOption(int32_t) override {}

	int32_t streamsMade = 0;
	bool failStreams = false;

private:
	const bool fSequence;
};

// A renderer on the movie's first stream (the renderer takes the stream
// and a movie reference).
roMovieFileRenderer* renderer_on(OneStreamMovie* movie, CountingStream** outStream)
{
	moStream* stream = nullptr;
	EXPECT_EQ(movie->CreateReadStream(0, &stream), 0);
	*outStream = static_cast<CountingStream*>(stream);
	// The caller's xRef keeps its own reference, so the renderer needs another one to give up when
	// it goes away.
	movie->AddRef();
	return new roMovieFileRenderer(0, stream, movie, nullptr);
}

TEST(roMovieFileRenderer, ReadsEachSampleOnce)
{
	xRef<OneStreamMovie> movie(new OneStreamMovie(true));
	CountingStream* stream = nullptr;
	xRef<roMovieFileRenderer> renderer(renderer_on(movie.Get(), &stream));
	// Eight pixels of 4 bytes take 32 bytes, so rows of 64 are padded. This tells the frame's row
	// bytes apart from a value worked out from the width.
	roTestSourceFrame frame(renderer.Get(), video_format(8, 4, 64));

	// The read count is cumulative over the steps, and the mode is that of the latest read, which
	// may belong to an earlier step.
	struct Step {
		int64_t time;
		int32_t buildFlags;
		int32_t readsAfter;
		int32_t mode;
	};
	const Step kSteps[] = {
		{0, 0, 1, 0},
		{0, 0, 1, 0},      // the same pass time again
		{19, 0, 1, 0},     // another time of the same sample
		{20, 0, 2, 0},     // the next sample
		{100, 0x100, 3, 2},  // quick passes may give the nearest key frame
		{200, 0x20, 4, 2},
	};
	for (const Step& s : kSteps) {
		SCOPED_TRACE(s.time);
		roRenderContext pass = roTestPass(s.time);
		pass.buildFlags = s.buildFlags;
		// A pass that needs no render is skipped here, so the call after this block has to find
		// the right sample already in the frame.
		if (renderer->NeedsRender(&frame.ref, 1, &pass)) {
			ASSERT_EQ(renderer->render_locked(&frame.ref, 1, &pass), 0);
		}
		// Called even when not needed, it still reads nothing.
		ASSERT_EQ(renderer->render_locked(&frame.ref, 1, &pass), 0);
		EXPECT_EQ(stream->reads.load(), s.readsAfter);
		EXPECT_EQ(stream->lastMode, s.mode);
		EXPECT_EQ(frame.ref.frame->GetTime(), s.time / 20);
		// Byte 63 is the last of the first row, inside its padding. At time 200 it holds 200 / 20
		// = 10.
		EXPECT_EQ(frame.Pixels()[63], uint8_t(s.time / 20));
	}
	// The stream reads with the frame's own row bytes.
	EXPECT_EQ(stream->fGivenRowBytes, 64);
	EXPECT_TRUE(renderer->SupportsFormat(&frame.requested));
	moMediaRecord yuv = video_format(8, 4, 16, '2vuy');
	EXPECT_FALSE(renderer->SupportsFormat(&yuv));
	EXPECT_EQ(renderer->Timescale(), 600);
	EXPECT_EQ(renderer->Duration(), 6000);
	EXPECT_EQ(renderer->Type(), uint32_t('Rpil'));
}

TEST(roMovieFileRenderer, SequenceGivesEachUserItsOwnStreamOnOnePlayhead)
{
	xRef<OneStreamMovie> movie(new OneStreamMovie(true));
	CountingStream* stream = nullptr;
	xRef<roMovieFileRenderer> first(renderer_on(movie.Get(), &stream));
	xRef<roRenderer> second(first->Acquire());
	ASSERT_TRUE(second);
	EXPECT_NE(second.Get(), first.Get());
	// One stream was made by renderer_on and the other by Acquire.
	EXPECT_EQ(movie->streamsMade, 2);
	auto* clone = static_cast<roMovieFileRenderer*>(second.Get());
	EXPECT_EQ(clone->Playhead(), first->Playhead());

	// The playhead stays 0 until someone asks for it, then follows the
	// passes of every user's renderer.
	roTestSourceFrame frame(clone, video_format(8, 4, 32));
	roRenderContext pass = roTestPass(40, 5000);
	ASSERT_EQ(clone->render_locked(&frame.ref, 1, &pass), 0);
	// The pass at 40 was drawn before this first request, so it left no trace. The request itself
	// starts the following, which is why the pass at 80 shows up below.
	EXPECT_EQ(first->GetMarkTime(1), 0);
	EXPECT_EQ(first->GetMarkTime(0), 0);
	roRenderContext later = roTestPass(80, 9000);
	ASSERT_EQ(clone->render_locked(&frame.ref, 1, &later), 0);
	// Asked of the first renderer although the clone drew the pass: both read the one shared
	// playhead. Mark 1 gives the pass time, mark 0 the second value given to roTestPass.
	EXPECT_EQ(first->GetMarkTime(1), 80);
	EXPECT_EQ(first->GetMarkTime(0), 9000);
	EXPECT_EQ(clone->GetMarkTime(1), 80);

	movie->failStreams = true;
	EXPECT_EQ(first->Acquire(), nullptr);

	// A still is one picture for every user.
	xRef<OneStreamMovie> still(new OneStreamMovie(false));
	xRef<roMovieFileRenderer> shared(renderer_on(still.Get(), &stream));
	roRenderer* same = shared->Acquire();
	EXPECT_EQ(same, shared.Get());
	// Acquire added a reference to the shared renderer; this drops it, and the xRef still holds
	// its own.
	same->Release();
}

// The content model reads the playhead while the render thread moves it:
// it always sees a time and a position of the same pass.
TEST(roMovieFileRenderer, PlayheadIsReadWhole)
{
	xRef<roMovieFilePlayhead> playhead(new roMovieFilePlayhead);
	std::atomic<bool> done{false};
	// Asking once makes the playhead follow. Otherwise it would stay at 0, and 0 = 3 x 0 would
	// pass the check without testing anything.
	playhead->Get(1);
	std::thread writer([&] {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		// Each pair keeps position = 3 x time, so a mix of two passes, such as time 5 with
		// position 12, is noticed. The deadline ends the thread even if it is never told to stop.
		for (int64_t i = 1; !done.load() && std::chrono::steady_clock::now() < deadline; i++)
			playhead->Follow(i, i * 3);
	});
	int32_t torn = 0;
	for (int32_t i = 0; i < 200000; i++) {
		int64_t time = 0;
		int64_t position = 0;
		playhead->Read(&time, &position);
		torn += position != time * 3;
	}
	// Must come before the join, which would otherwise wait for the writer's 20-second deadline.
	done.store(true);
	writer.join();
	EXPECT_EQ(torn, 0);
}

// Media made by the ffmpeg program, read through the movie-format plug-in
// of the build tree.
class roMovieFileTest : public testing::Test {
protected:
	static void SetUpTestSuite() { roTestLoadMoviePlugins(); }

	static std::string TwoVideosAndSound()
	{
		// The order of the -map options sets the stream numbers: 0 and 1 are the videos, 2 is the
		// sound.
		return roTestMovie("twovideo.mov",
			"-f lavfi -i testsrc2=s=160x120:r=25:d=2 -f lavfi -i testsrc=s=128x96:r=30:d=2 "
			"-f lavfi -i sine=f=500:r=48000:d=2 -map 0 -map 1 -map 2 -c:v libx264 -c:a aac");
	}

	static int32_t Create(roXIFactoryMold* mold, const char* type, const char* url, zList<roRenderer*>* out,
		bool* handled, zRecord* info = nullptr)
	{
		// A null type or url leaves its key out of the record, which tests a missing value and not
		// an empty one.
		zRecord source;
		if (type != nullptr)
			source.SetCString(kMoType, type);
		if (url != nullptr)
			source.SetCString("url", url);
		*handled = false;
		return mold->CreateRenderer(&source, out, nullptr, nullptr, nullptr, handled, info);
	}

	// Gives back the references that came with the created renderers; a test that puts a renderer
	// into an xRef must not call this too.
	static void ReleaseAll(zList<roRenderer*>& renderers)
	{
		for (uint32_t i = 0; i < renderers.Count(); i++)
			renderers.ItemAt(i)->Release();
	}
};

TEST_F(roMovieFileTest, OneRendererPerStreamAndOneVideo)
{
	xRef<roXIFactoryMold> mold(roMovieFileMold_New());
	const std::string path = TwoVideosAndSound();
	zList<roRenderer*> renderers;
	bool handled = false;
	zRecord info;
	ASSERT_EQ(Create(mold.Get(), "file", path.c_str(), &renderers, &handled, &info), 0);
	EXPECT_TRUE(handled);
	ASSERT_EQ(renderers.Count(), 2u);
	// The first video stream and the sound, in stream order.
	const uint32_t kTypes[] = {kMoTypeVideo, kMoTypeAudio};
	// Stream 1, the second video, gets no renderer, so the sound keeps its number 2 from the file
	// and is not renumbered to 1.
	const int32_t kStreams[] = {0, 2};
	for (uint32_t i = 0; i < 2; i++) {
		roRenderer* renderer = renderers.ItemAt(i);
		zRecord format;
		renderer->GetFormat(&format, 0);
		EXPECT_EQ(format.AsUInt32(kMoType, 0), kTypes[i]);
		zRecord perStream;
		EXPECT_EQ(renderer->Describe(&perStream, 1), 1);
		EXPECT_EQ(perStream.AsInt32("stream_id", -1), kStreams[i]);
		zRecord whole;
		renderer->Describe(&whole, 0);
		EXPECT_STREQ(whole.AsCString("type", ""), "file");
	}
	// The movie described itself into the caller's record.
	EXPECT_GT(info.VariableCount(), 0);
	ReleaseAll(renderers);
}

TEST_F(roMovieFileTest, MoldAnswersAndDescribesItselfOnce)
{
	xRef<roXIFactoryMold> mold(roMovieFileMold_New());
	const std::string notMedia = roTestTempPath("notmedia.txt");
	ASSERT_TRUE(roTestRun("echo words > " + notMedia));
	struct Case {
		const char* type;
		const char* url;
		int32_t result;  // 1: any failure
		bool handled;
	};
	// The type must match "file" exactly, in case and length. The mold reports a source as handled
	// once type and url are both accepted, even if opening it then fails, as with the text file.
	const Case kCases[] = {
		{nullptr, "/x.mov", roMovieFileRenderer::kErrNoType, false},
		{"file", nullptr, roMovieFileRenderer::kErrNoURL, false},
		{"files", "/x.mov", roMovieFileRenderer::kErrNotAFile, false},
		{"File", "/x.mov", roMovieFileRenderer::kErrNotAFile, false},
		{"file", notMedia.c_str(), 1, true},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.url != nullptr ? c.url : "none");
		zList<roRenderer*> renderers;
		bool handled = true;
		const int32_t err = Create(mold.Get(), c.type, c.url, &renderers, &handled);
		if (c.result == 1)
			EXPECT_LT(err, 0);
		else
			EXPECT_EQ(err, c.result);
		EXPECT_EQ(handled, c.handled);
		EXPECT_EQ(renderers.Count(), 0u);
	}
	// The second round shows that BeginDescribe and EndDescribe bracket one description: a repeat
	// inside the pair is refused, but a new pair may describe again.
	for (int32_t round = 0; round < 2; round++) {
		mold->BeginDescribe();
		zRecord description;
		EXPECT_EQ(mold->Describe(&description), 0);
		EXPECT_STREQ(description.AsCString("name", ""), "pilt renderer");
		EXPECT_STREQ(description.AsCString(kMoType, ""), "file");
		EXPECT_EQ(mold->Describe(&description), roMovieFileRenderer::kErrDescribedTwice);
		mold->EndDescribe();
	}
}

TEST_F(roMovieFileTest, FramesMatchFFmpegAtTheSameTimes)
{
	xRef<roXIFactoryMold> mold(roMovieFileMold_New());
	const std::string path = roTestLosslessMovie();
	zList<roRenderer*> renderers;
	bool handled = false;
	ASSERT_EQ(Create(mold.Get(), "file", path.c_str(), &renderers, &handled), 0);
	ASSERT_EQ(renderers.Count(), 1u);
	xRef<roRenderer> renderer(renderers.ItemAt(0));
	ASSERT_GT(renderer->Timescale(), 0);
	// Two bytes a pixel make rows of 160 x 2 = 320 bytes with no padding, so one memcmp can cover
	// the whole picture.
	roTestSourceFrame frame(renderer.Get(), video_format(160, 120, 320, '2vuy'));
	// Backwards and forwards, as a user scrubs.
	for (double seconds : {2.0, 0.48, 3.2, 1.0, 1.04}) {
		SCOPED_TRACE(seconds);
		// Adding 0.5 rounds to the nearest unit. At a time scale of 600, 0.48 s is 288, and a
		// product just below that would otherwise be cut to 287, possibly in the frame before.
		roRenderContext pass = roTestPass(int64_t(seconds * double(renderer->Timescale()) + 0.5));
		ASSERT_TRUE(renderer->NeedsRender(&frame.ref, 1, &pass));
		ASSERT_EQ(renderer->render_locked(&frame.ref, 1, &pass), 0);
		const std::vector<uint8_t> expected = roTestFFmpegFrame(path, seconds, "uyvy422");
		// Stops the test if ffmpeg gave no full picture, since the comparison takes its length
		// from this buffer and an empty one would match anything.
		ASSERT_EQ(expected.size(), size_t(320 * 120));
		EXPECT_EQ(memcmp(frame.Pixels(), expected.data(), expected.size()), 0);
	}
}

}  // namespace
