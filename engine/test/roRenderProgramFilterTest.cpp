#include <gtest/gtest.h>

#include <algorithm>

#include "moMediaKeys.h"
#include "roAudioOutputBuffer.h"
#include "roErrors.h"
#include "roMediaFrame.h"
#include "roProgramFixture.h"
#include "roTestClock.h"
#include "zErrors.h"

namespace {

// One tick of a constant stereo float signal.
class roToneSource : public roPaintSource {
public:
	roToneSource(const char* name, float level, roOpLog* log) : roPaintSource(name, 0, log), fLevel(level), fLog(log) {}

	int64_t Timescale() override { return 44100; }
	int32_t GetFormat(zRecord* format, int32_t) override
	{
		format->SetUInt32(kMoType, kMoTypeAudio);
		format->SetInt32(kMoBitsPerSample, 32);
		format->SetInt32(kMoChannels, 2);
		format->SetInt32(kMoSampleRate, 44100);
		return 0;
	}
	int32_t RenderSource(roFrameRef* outputs, int32_t, roRenderContext*) override
	{
		fLog->Add("draw " + Name());
		roMediaFrame* frame = outputs[0].frame;
		auto* samples = static_cast<float*>(frame->LockPixels());
		std::fill(samples, samples + 2 * frame->GetSampleCount(), fLevel);
		frame->UnlockPixels();
		return 0;
	}

private:
	float fLevel;
	roOpLog* fLog;
};

// A filter of one input is applied to each draw after it in its group; a
// filter composing several inputs is handed to the scene target, which
// runs it, and forgotten when the pass is over.
TEST_F(roRenderProgramTest, FiltersApplyToTheDrawsAfterThem)
{
	paint(101, "A", kRed);
	paint(102, "B", kBlue, 0.5f, 1.0f);
	add(201, new roPaintEffect("F", &fLog));
	add(202, new roPaintEffect("C", &fLog, roRenderer::kFlagCompositeFilter));
	const int32_t single = event(roTheater::kTypeGroup, fScene);
	event(roTheater::kTypeFilter, single, 201);
	event(roTheater::kTypeSource, single, 101);
	program();
	auto [ops, log] = pass();
	EXPECT_EQ(ops, Lines({"clear>out", "draw A>#1", "compose F (#1)>#2", "compose scene (#2)>out"}));
	EXPECT_EQ(log, Lines({"draw A", "filter F", "compose scene 1", "scene pass finished"}));
	EXPECT_EQ(fDisplay->Pixel(10, 10), kBlue);  // red and blue swapped

	const int32_t composite = event(roTheater::kTypeGroup, fScene);
	set(single, kRoFieldInvisible, 1);
	event(roTheater::kTypeFilter, composite, 202);
	event(roTheater::kTypeSource, composite, 101);
	event(roTheater::kTypeSource, composite, 102);
	fLog.Take();
	ASSERT_EQ(fProgram->Build(0, 0), 0);
	EXPECT_EQ(describe_ops(fProgram->Operations()),
		Lines({"clear>out", "draw A>#1", "draw B>#2", "compose scene (#1,#2)>out", "skip C (#1,#2)>#3,#4"}));
	EXPECT_EQ(fLog.Take(), Lines({"scene filters C:2"}));
	EXPECT_EQ(fProgram->Execute(), 0);
	EXPECT_EQ(fLog.Take(), Lines({"draw A", "draw B", "compose scene 2", "scene pass finished"}));

	// A display without a scene target composes the same, and nobody is
	// handed the composite.
	roMediaBuffer* memory = nullptr;
	ASSERT_EQ(fGroup->CreateOutputDevice(nullptr, fDisplay, 0, &memory), 0);
	program(memory);
	std::tie(ops, log) = pass();
	EXPECT_EQ(ops, Lines({"clear>out", "draw A>#1", "draw B>#2", "compose program (#1,#2)>out", "skip C (#1,#2)>#3,#4"}));
	EXPECT_EQ(log, Lines({"draw A", "draw B", "compose program 2"}));
	fProgram.reset();
	memory->Release();
}

// An audio source heard both inside a transition and outside it is mixed
// once, through the draw outside; the transition's other sources are mixed
// into the output by the buffer's mixer.
TEST_F(roRenderProgramTest, AudioProgramHearsEachSourceOnce)
{
	add(101, new roToneSource("S", 0.25f, &fLog));
	add(102, new roToneSource("M", 0.25f, &fLog));
	add(103, new roToneSource("N", 0.25f, &fLog));
	add(301, new roPaintEffect("T", &fLog));
	auto sound = [&](int32_t parent, int32_t sourceID) {
		const int32_t id = event(roTheater::kTypeSource, parent, sourceID);
		fTheater.LockWrite();
		fTheater.SetEventAction(id, 0, 100 * kSecond, 0);
		fTheater.UnlockWrite();
	};
	sound(fScene, 101);
	const int32_t shotA = event(roTheater::kTypeShot, fTheater.GetListRootID());
	sound(shotA, 101);
	sound(shotA, 102);
	const int32_t shotB = event(roTheater::kTypeShot, fTheater.GetListRootID());
	sound(shotB, 103);
	const int32_t layer = event(roTheater::kTypeGroup, fScene);
	const int32_t transition = event(roTheater::kTypeTransition, layer, 301);
	link(layer, shotA);
	link(layer, shotB);
	fTheater.LockWrite();
	fTheater.SetEventAction(transition, 0, kSecond, 0);
	const int32_t inputs[] = {shotA, shotB};
	fTheater.AddIndexEntries(transition, inputs, 2);
	fTheater.UnlockWrite();

	auto* output = new roAudioOutputBuffer(nullptr, 44100, 8, nullptr);
	output->SetUInt32(kMoType, kMoTypeAudio);
	output->SetInt32(kMoBitsPerSample, 32);
	output->SetInt32(kMoChannels, 2);
	output->SetInt32(kMoSampleRate, 44100);
	program(output);
	EXPECT_EQ(fProgram->TargetRenderer(), nullptr);
	at(kSecond / 2);
	auto [ops, log] = pass();
	EXPECT_EQ(ops, Lines({"clear>out", "draw S>#1", "compose mixer (#1)>out", "draw M>#2", "draw N>#3",
		"compose mixer (#2,#3)>out"}));
	EXPECT_EQ(log, Lines({"draw S", "draw M", "draw N"}));
	auto* samples = static_cast<float*>(output->LockPixels());
	EXPECT_GT(samples[0], 0.0f);
	output->UnlockPixels();
	fProgram.reset();
	output->Release();
}

TEST_F(roRenderProgramTest, RenderSourceFrameDrawsOneSourceOnDemand)
{
	paint(101, "A", kRed);
	add(102, new roPaintSource("empty", kRed, &fLog, 0, 0));
	program();
	roMediaFrame* frame = nullptr;
	bool hadInputs = true;
	EXPECT_EQ(fProgram->RenderSourceFrame(999, &frame, 0, &hadInputs), roerr_unknown_source);
	EXPECT_EQ(frame, nullptr);
	EXPECT_EQ(fProgram->RenderSourceFrame(102, &frame, 0, &hadInputs), roerr_source_no_frame);
	EXPECT_EQ(frame, nullptr);

	ASSERT_EQ(fProgram->RenderSourceFrame(101, &frame, 0, &hadInputs), 0);
	ASSERT_NE(frame, nullptr);
	EXPECT_FALSE(hadInputs);
	EXPECT_EQ(frame->GetHoldCount(), 1);
	EXPECT_EQ(*static_cast<uint32_t*>(frame->LockPixelsForRead()), 0x0000FFFFu);  // A R G B in memory
	frame->UnlockPixelsForRead();
	EXPECT_EQ(fProgram->ReleaseFrame(nullptr), zerr_bad_argument);
	EXPECT_EQ(fProgram->ReleaseFrame(frame), 0);
	EXPECT_EQ(frame->GetHoldCount(), 0);
}

// Frames nobody drew for a while leave the pool on every 30th pass, also
// without the build flag that purges after each pass.
TEST_F(roRenderProgramTest, EveryThirtiethPassPurgesTheGroup)
{
	fGroup->SetClock(test_now);
	paint(101, "A", kRed);
	const int32_t a = event(roTheater::kTypeSource, fScene, 101);
	program();
	pass();
	EXPECT_EQ(fGroup->FrameCount(), 1);
	set(a, kRoFieldInvisible, 1);
	gTestNowMicros += 11 * kSecond;
	for (int32_t i = 2; i < roRenderProgram::kPurgeEvery; i++)
		pass();
	EXPECT_EQ(fGroup->FrameCount(), 1);
	pass();
	EXPECT_EQ(fGroup->FrameCount(), 0);
}

}  // namespace
