#include <gtest/gtest.h>

#include "moMediaKeys.h"
#include "roErrors.h"
#include "roRenderOp.h"
#include "roTestFormats.h"
#include "roTestPrograms.h"

namespace {

// A source whose frames are '2vuy' unless it is asked for another format.
class roYUVSource : public roPaintSource {
public:
	roYUVSource(roOpLog* log) : roPaintSource("Y", 0xFFFFFFFF, log, 320, 240) {}
	int32_t GetFormat(zRecord* format, int32_t flags) override
	{
		roPaintSource::GetFormat(format, flags);
		format->SetUInt32(kMoColourSpace, '2vuy');
		return 0;
	}
	bool SupportsFormat(zRecord*) override { return true; }
};

// A source whose frames are in the colour space given and that can give
// any format it is asked for.
class roSpaceSource : public roPaintSource {
public:
	roSpaceSource(roOpLog* log, uint32_t colourSpace)
		: roPaintSource("C", 0xFFFFFFFF, log, 320, 240), fColourSpace(colourSpace) {}
	int32_t GetFormat(zRecord* format, int32_t flags) override
	{
		roPaintSource::GetFormat(format, flags);
		format->SetUInt32(kMoColourSpace, fColourSpace);
		return 0;
	}
	bool SupportsFormat(zRecord*) override { return true; }

private:
	const uint32_t fColourSpace;
};

// A source whose format carries a key of its own beside the usual ones.
class roTaggedSource : public roPaintSource {
public:
	static constexpr zVarID kTag = 'tTag';

	roTaggedSource(roOpLog* log, int32_t width, int32_t height) : roPaintSource("T", 0xFFFFFFFF, log, width, height) {}
	int32_t GetFormat(zRecord* format, int32_t flags) override
	{
		roPaintSource::GetFormat(format, flags);
		format->SetInt32(kTag, 1);
		return 0;
	}
};

// A draw, a filter reading it and a composite into the output: the list
// shape that carries a new source size on to its readers.
struct roThreeStepList {
	roRenderOpList list;
	roRenderOp* draw;
	roRenderOp* filter;
	roRenderOp* composite;

	roThreeStepList(roRenderer* source, roRenderer* effect)
	{
		draw = list.AppendOp();
		draw->kind = roRenderOp::kDraw;
		draw->renderer = source;
		draw->outputCount = 1;
		draw->outputKeys[0] = 5;
		source->GetFormat(&draw->outputFormats[0], 0);
		filter = list.AppendOp();
		filter->kind = roRenderOp::kComposite;
		filter->renderer = effect;
		filter->add_input(5, draw->outputFormats[0], roFrameRef{}, 0);
		filter->outputCount = 1;
		filter->outputKeys[0] = 6;
		filter->outputFormats[0].Copy(draw->outputFormats[0], false, false);
		composite = list.AppendOp();
		composite->kind = roRenderOp::kComposite;
		composite->add_input(6, filter->outputFormats[0], roFrameRef{}, 0);
		composite->outputCount = 1;
		composite->outputKeys[0] = roRenderOp::kOutputKey;
	}
};

// Large sources are drawn smaller for the mode, but never smaller than
// the program (which would scale them up again), unless they are past
// what a texture holds.
TEST(roRenderOp, LargeSourcesAreDrawnSmallerForTheMode)
{
	struct Case {
		int32_t width, height, mode, newWidth, newHeight;
		int32_t programWidth = 320, programHeight = 180;
	};
	const Case kCases[] = {
		{1920, 1080, roRenderOp::kModeNormal, 960, 540},
		{1920, 1080, roRenderOp::kModePreview, 480, 270},
		{1920, 1080, roRenderOp::kModeHighDefinition, 1920, 1080},
		{1280, 720, roRenderOp::kModeNormal, 640, 360},
		{700, 500, roRenderOp::kModeNormal, 350, 250},
		{4096, 2304, roRenderOp::kModeNormal, 1024, 576},
		{1290, 720, roRenderOp::kModeNormal, 646, 361},  // an odd width grows by one, and so does the height
		{640, 480, roRenderOp::kModeNormal, 640, 480},
		{1920, 1080, roRenderOp::kModeNormal, 960, 540, 960, 540},
		{1920, 1080, roRenderOp::kModeNormal, 1920, 1080, 1280, 720},
		{1280, 720, roRenderOp::kModeNormal, 1280, 720, 1280, 720},
		{720, 480, roRenderOp::kModeNormal, 720, 480, 640, 480},
		{1920, 1080, roRenderOp::kModePreview, 960, 540, 640, 360},
		{4096, 2304, roRenderOp::kModeNormal, 1024, 576, 1920, 1080},
	};
	roOpLog log;
	for (const Case& c : kCases) {
		SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " mode " + std::to_string(c.mode) +
			" into " + std::to_string(c.programWidth) + "x" + std::to_string(c.programHeight));
		const moMediaRecord program = video_format(c.programWidth, c.programHeight, 0);
		auto* source = new roPaintSource("S", 0xFFFFFFFF, &log, c.width, c.height);
		auto* effect = new roPaintEffect("F", &log);
		roThreeStepList steps(source, effect);
		moMediaRecord scratch;
		roRenderOp::adapt_formats(steps.list.First(), program, &scratch, c.mode);
		const float scaleX = float(c.newWidth) / float(c.width);
		const float scaleY = float(c.newHeight) / float(c.height);
		const zRecord* formats[] = {&steps.draw->outputFormats[0], &steps.filter->inputFormats[0],
			&steps.filter->outputFormats[0], &steps.composite->inputFormats[0]};
		for (const zRecord* format : formats) {
			EXPECT_EQ(format->AsInt32(kMoWidth, 0), c.newWidth);
			EXPECT_EQ(format->AsInt32(kMoHeight, 0), c.newHeight);
		}
		for (const roFrameRef* ref : {&steps.filter->inputRefs[0], &steps.composite->inputRefs[0]}) {
			EXPECT_FLOAT_EQ(ref->scaleX, scaleX);
			EXPECT_FLOAT_EQ(ref->scaleY, scaleY);
		}
		source->Release();
		effect->Release();
	}
}

// The smaller format of a large source is its own renderer's, with
// nothing of another source's format in it.
TEST(roRenderOp, ALargeSourceKeepsNoKeyOfAnotherSource)
{
	roOpLog log;
	auto* tagged = new roTaggedSource(&log, 320, 240);
	auto* large = new roPaintSource("L", 0xFFFFFFFF, &log, 1920, 1080);
	roRenderOpList list;
	int32_t key = 5;
	for (roRenderer* source : {static_cast<roRenderer*>(tagged), static_cast<roRenderer*>(large)}) {
		roRenderOp* draw = list.AppendOp();
		draw->kind = roRenderOp::kDraw;
		draw->renderer = source;
		draw->outputCount = 1;
		draw->outputKeys[0] = key++;
		source->GetFormat(&draw->outputFormats[0], 0);
	}
	moMediaRecord scratch;
	roRenderOp::adapt_formats(list.First(), video_format(640, 480, 0), &scratch, roRenderOp::kModeNormal);
	const zRecord& small = list.First()->outputFormats[0];
	const zRecord& adapted = list.First()->next->outputFormats[0];
	EXPECT_EQ(small.AsInt32(kMoWidth, 0), 320);
	EXPECT_TRUE(small.ExistsID(roTaggedSource::kTag));
	EXPECT_EQ(adapted.AsInt32(kMoWidth, 0), 960);
	EXPECT_EQ(adapted.AsInt32(kMoHeight, 0), 540);
	EXPECT_FALSE(adapted.ExistsID(roTaggedSource::kTag));
	tagged->Release();
	large->Release();
}

TEST(roRenderOp, OutputsMoveToTheProgramsColourSpaceWhereTheRendererCan)
{
	roOpLog log;
	auto* source = new roYUVSource(&log);
	auto* effect = new roPaintEffect("F", &log);
	roThreeStepList steps(source, effect);
	moMediaRecord scratch;
	roRenderOp::adapt_formats(steps.list.First(), video_format(1280, 720, 0), &scratch, roRenderOp::kModeNormal);
	EXPECT_EQ(steps.draw->outputFormats[0].AsUInt32(kMoColourSpace, 0), uint32_t('rgb '));
	EXPECT_EQ(steps.filter->inputFormats[0].AsUInt32(kMoColourSpace, 0), uint32_t('rgb '));
	// The effect cannot give 'rgb ': its output stays as it was.
	EXPECT_EQ(steps.filter->outputFormats[0].AsUInt32(kMoColourSpace, 0), uint32_t('2vuy'));
	source->Release();
	effect->Release();
}

// A YUV program takes sources in its own colour space, except pictures in
// RGB, which would lose half their colour detail to 4:2:2.
TEST(roRenderOp, RGBSourcesKeepTheirColourSpaceInAYUVProgram)
{
	struct Case {
		uint32_t source, program, drawn;
	};
	const Case kCases[] = {
		{'rgb ', '2vuy', 'rgb '},
		{'RGBA', '2vuy', 'RGBA'},
		{'yuvs', '2vuy', '2vuy'},
		{'2vuy', 'rgb ', 'rgb '},
	};
	roOpLog log;
	for (const Case& c : kCases) {
		auto* source = new roSpaceSource(&log, c.source);
		roRenderOpList list;
		roRenderOp* draw = list.AppendOp();
		draw->kind = roRenderOp::kDraw;
		draw->renderer = source;
		draw->outputCount = 1;
		draw->outputKeys[0] = 5;
		source->GetFormat(&draw->outputFormats[0], 0);
		moMediaRecord scratch;
		roRenderOp::adapt_formats(list.First(), video_format(640, 480, 0, c.program), &scratch,
			roRenderOp::kModeNormal);
		EXPECT_EQ(draw->outputFormats[0].AsUInt32(kMoColourSpace, 0), c.drawn) << c.source;
		source->Release();
	}
}

// A step whose output frame cannot be had neither draws nor composes;
// the steps around it still run.
TEST(roRenderOp, AStepWithoutItsFrameIsLeftOut)
{
	roOpLog log;
	auto* group = new roPaintGroup(&log);
	auto* output = new roPaintDisplay(&log, false);
	ASSERT_TRUE(output->Allocate(video_format(180, 120, 0), 1));
	auto* empty = new roPaintSource("empty", 0xFFFF0000, &log, 0, 0);
	auto* red = new roPaintSource("red", 0xFFFF0000, &log);
	roRenderOpList list;
	int32_t key = 10;
	for (roRenderer* source : {static_cast<roRenderer*>(empty), static_cast<roRenderer*>(red)}) {
		roRenderOp* draw = list.AppendOp();
		draw->kind = roRenderOp::kDraw;
		draw->renderer = source;
		draw->sampleCount = 1;
		draw->outputCount = 1;
		draw->outputKeys[0] = ++key;
		source->GetFormat(&draw->outputFormats[0], 0);
		roRenderOp* composite = list.AppendOp();
		composite->kind = roRenderOp::kComposite;
		composite->renderer = output->GetProgramRenderer();
		composite->sampleCount = 1;
		composite->add_input(key, draw->outputFormats[0], roFrameRef{}, 0);
		composite->outputCount = 1;
		composite->outputKeys[0] = roRenderOp::kOutputKey;
	}
	EXPECT_EQ(roRenderOp::ExecuteList(list.First(), group, output, nullptr, 0, nullptr), 0);
	EXPECT_EQ(log.Take(), std::vector<std::string>({"draw red", "compose program 1"}));
	EXPECT_EQ(output->Pixel(0, 0), 0xFFFF0000u);
	EXPECT_EQ(roRenderOp::run_locked(list.First()), roerr_no_output_frame);
	empty->Release();
	red->Release();
	output->Release();
	group->Release();
}

}  // namespace
