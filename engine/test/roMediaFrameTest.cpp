/*
 * Checks how the byte size of a video or audio format is worked out, how a roMediaFrame allocates,
 * matches formats and counts its holds, what a bare roMediaBuffer answers, and which values the
 * chroma key parameters start with. Formats go either to roMediaFormat_ByteSize or to Allocate,
 * whose result is then read back from the frame. FrameHolder owns one frame for the length of a
 * test; the buffer tests release theirs by hand.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "roChromaKeyParams.h"
#include "roMediaBuffer.h"
#include "roMediaFormat.h"
#include "roMediaFrame.h"
#include "roTestFormats.h"
#include "zErrors.h"

namespace {

// Frames are reference counted: tests hold theirs in this.
struct FrameHolder {
	// A new frame starts with a use count of 1, which the single Release in the destructor
	// balances.
	roMediaFrame* frame = new roMediaFrame;
	~FrameHolder() { frame->Release(); }
};

// An expected size of 0 bytes means that the format or the count is refused.
struct ByteSizeCase {
	const char* name;
	moMediaRecord format;
	int32_t count;
	int64_t bytes;
};

TEST(roMediaFormat, ByteSizeIn64BitsOrRefused)
{
	moMediaRecord other(uint32_t('text'));
	// Both RGBA records leave the row bytes to the colour space, one by giving 0 and one by
	// lacking the field. The pixels take 100 x 4 = 400 bytes, and the row is expected to be padded
	// to 448.
	moMediaRecord noRowBytes = video_format(100, 10, 0, 'RGBA');
	moMediaRecord rowBytesRemoved = video_format(100, 10, 1440, 'RGBA');
	rowBytesRemoved.RemoveID(kMoBytesPerRow);
	// Video is row bytes x height x count, as 1440 x 480 = 691200. Audio is samples x channels x
	// bytes per sample, as 1024 x 2 x 2 = 4096.
	const ByteSizeCase kCases[] = {
		{ "video with row bytes", video_format(720, 480, 1440, '2vuy'), 1, 691200 },
		{ "two video frames", video_format(720, 480, 1440, '2vuy'), 2, 1382400 },
		{ "row bytes from the colour space", noRowBytes, 1, 10 * 448 },
		{ "row bytes removed", rowBytesRemoved, 1, 10 * 448 },
		{ "audio", audio_format(16, 2, 44100), 1024, 4096 },
		{ "beyond 32 bits", video_format(8, 65536, 65536), 2, int64_t(65536) * 65536 * 2 },
		{ "beyond 64 bits", video_format(8, 0x7fffffff, 0x7fffffff), 0x7fffffff, 0 },
		{ "zero height", video_format(720, 0, 1440), 1, 0 },
		{ "negative height", video_format(720, -480, 1440), 1, 0 },
		{ "negative row bytes", video_format(720, 480, -1440), 1, 0 },
		{ "zero width without row bytes", video_format(0, 480, 0), 1, 0 },
		{ "zero count", video_format(720, 480, 1440), 0, 0 },
		{ "negative count", audio_format(16, 2, 44100), -5, 0 },
		{ "no channels", audio_format(16, 0, 44100), 1024, 0 },
		{ "under 8 bits", audio_format(4, 2, 44100), 1024, 0 },
		{ "other type", other, 1, 0 },
	};
	for (const ByteSizeCase& c : kCases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(roMediaFormat_ByteSize(c.format, c.count), c.bytes);
		// A plain record of the same values is searched, not read by member.
		const zRecord plain(c.format);
		EXPECT_EQ(roMediaFormat_ByteSize(plain, c.count), c.bytes);
	}
}

TEST(roMediaFrame, NewFrameIsEmptyAndIdle)
{
	FrameHolder h;
	EXPECT_EQ(h.frame->GetTime(), -1);
	EXPECT_FALSE(h.frame->IsHeld());
	EXPECT_EQ(h.frame->DataSize(), 0);
	EXPECT_EQ(h.frame->LockPixels(), nullptr);
	EXPECT_EQ(h.frame->GetUseCount(), 1u);
	// The temporary holder lives until the end of the statement, so both frames exist while their
	// IDs are compared.
	EXPECT_NE(h.frame->GetFrameID(), FrameHolder().frame->GetFrameID());
}

TEST(roMediaFrame, TouchClearsTheMarkAndCountsHolds)
{
	FrameHolder h;
	for (int i = 0; i < 3; i++)
		h.frame->MarkReusable();
	EXPECT_EQ(h.frame->Touch(), 0);
	EXPECT_EQ(h.frame->GetReusableMark(), 0);
	// Touch and ReleaseHold return the number of holds before the call: the count goes 0, 1, 2 and
	// back to 1, so the frame is still held at the end.
	EXPECT_EQ(h.frame->Touch(), 1);
	EXPECT_EQ(h.frame->ReleaseHold(), 2);
	EXPECT_TRUE(h.frame->IsHeld());
}

TEST(roMediaFrame, AllocateBecomesTheFormat)
{
	FrameHolder h;
	ASSERT_TRUE(h.frame->Allocate(audio_format(16, 2, 44100), 1024));
	EXPECT_EQ(h.frame->DataSize(), 4096);
	EXPECT_EQ(h.frame->GetSampleCount(), 1024);
	EXPECT_EQ(h.frame->AsInt32(kMoSampleRate, 0), 44100);
	EXPECT_TRUE(h.frame->MatchesFormat(audio_format(16, 2, 44100), 4096));
	// Audio of the right byte size still fails to match when its sample rate differs.
	EXPECT_FALSE(h.frame->MatchesFormat(audio_format(16, 2, 48000), 4096));
	EXPECT_FALSE(h.frame->MatchesFormat(audio_format(16, 2, 44100), 2048));
	// Video matches on the byte size alone.
	EXPECT_TRUE(h.frame->MatchesFormat(video_format(1024, 1, 4), 4096));
}

// A second Allocate replaces the data (the sanitizer sees a leak of the
// first buffer); a refused one leaves the frame as it was.
TEST(roMediaFrame, ReallocateReplacesOrKeeps)
{
	FrameHolder h;
	ASSERT_TRUE(h.frame->Allocate(video_format(16, 16, 64), 1));
	ASSERT_TRUE(h.frame->Allocate(video_format(32, 32, 128), 1));
	EXPECT_EQ(h.frame->DataSize(), 4096);
	EXPECT_FALSE(h.frame->Allocate(video_format(32, 0, 128), 1));
	EXPECT_FALSE(h.frame->Allocate(video_format(8, 65536, 65536), 2));  // over 4 GB
	EXPECT_EQ(h.frame->DataSize(), 4096);
	EXPECT_EQ(h.frame->AsInt32(kMoHeight, 0), 32);
}

class TestBuffer : public roMediaBuffer {
};

TEST(roMediaBuffer, BaseAnswersNothingHere)
{
	auto* buffer = new TestBuffer;
	EXPECT_EQ(buffer->GetFrameKey(), -1);
	buffer->SetFlags(0x3, 0);
	// The first argument is set and the second cleared: 0x3 with 0x4 added and 0x1 taken away is
	// 0x6.
	EXPECT_EQ(buffer->SetFlags(0x4, 0x1), 0x6u);

	moMediaRecord format = video_format(4, 4, 16);
	EXPECT_FALSE(buffer->GetOutputFormat(&format, 1));
	EXPECT_EQ(format.AsInt32(kMoWidth, 0), 4);
	// Starts at 7 to show that a refused readout still sets the length to 0.
	int32_t length = 7;
	EXPECT_EQ(buffer->ReadOutput(nullptr, 0, &length), zerr_not_implemented);
	EXPECT_EQ(length, 0);
	EXPECT_EQ(buffer->SetOutputFormat(&format), zerr_not_implemented);
	EXPECT_EQ(buffer->GetProgramRenderer(), nullptr);
	buffer->Release();
}

TEST(roMediaBuffer, TicksSkippedSinceTheLastPass)
{
	auto* buffer = new TestBuffer;
	mo_time_rec time;
	time.tick_sequence = 13;
	EXPECT_EQ(buffer->ticks_since(time), 0);  // no pass yet
	mo_time_rec kept;
	kept.media_time = 0;
	kept.tick_sequence = 10;
	buffer->SetRenderParams(kept);
	// Only the ticks between the two passes count as skipped: from 10 to 13 these are 11 and 12.
	// Neighbouring ticks give 0.
	EXPECT_EQ(buffer->ticks_since(time), 2);
	time.tick_sequence = 11;
	EXPECT_EQ(buffer->ticks_since(time), 0);
	buffer->Release();
}

TEST(roChromaKeyParams, DefaultsOfTheKeyers)
{
	roChromaKeyParams params;
	roChromaKeyParams_Init(&params);
	EXPECT_FLOAT_EQ(params.keyAngle, 60.0f);
	EXPECT_FLOAT_EQ(params.keyCutoff, 1.3f);
	EXPECT_EQ(params.sourceSampling, uint32_t('4:22'));
	EXPECT_EQ(params.lumaClipHigh, 225);
	EXPECT_EQ(params.keyingOn, 0);
	// A green key lies below the neutral 128 on both colour axes.
	EXPECT_NEAR(params.keyCb, 99.0f, 1.0f);
	EXPECT_NEAR(params.keyCr, 91.0f, 1.0f);
}

}  // namespace
