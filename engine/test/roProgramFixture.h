#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "roFieldIDs.h"
#include "roRenderProgram.h"
#include "roRendererCache.h"
#include "roTestFormats.h"
#include "roTestPrograms.h"
#include "roTheater.h"

using Lines = std::vector<std::string>;

constexpr int64_t kSecond = 1000000;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;

// The document's cache answers for a source's renderer by media type; here
// every cached renderer is a video renderer.
class roLookupCache : public roRendererCache {
public:
	int32_t FindForMediaType(int32_t sourceID, roRenderer** outRenderer, uint32_t) override
	{
		return Find(sourceID, outRenderer) ? 0 : -1;
	}
};

// A theater in microseconds, a cache of paint renderers by source ID and
// a 180 x 120 display with a scene target, as an OpenGL output view has.
class roRenderProgramTest : public ::testing::Test {
protected:
	roRenderProgramTest() : fTheater(0, kSecond)
	{
		fGroup = new roPaintGroup(&fLog);
		fDisplay = new roPaintDisplay(&fLog, true);
		EXPECT_TRUE(fDisplay->Allocate(video_format(180, 120, 0), 1));
		fScene = fTheater.GetMainSceneID();
	}
	~roRenderProgramTest() override
	{
		fProgram.reset();
		fCache.Clear();
		fDisplay->Release();
		fGroup->Release();
	}

	template <typename T>
	T* add(int32_t sourceID, T* renderer)
	{
		fCache.Add(renderer, sourceID, 0, false);
		return renderer;
	}
	roPaintSource* paint(int32_t sourceID, const char* name, uint32_t argb, float left = 0.0f, float right = 1.0f)
	{
		return add(sourceID, new roPaintSource(name, argb, &fLog, 180, 120, left, right));
	}
	int32_t event(int32_t type, int32_t parent, int32_t sourceID = 0, int64_t start = 0, int64_t end = 0)
	{
		fTheater.LockWrite();
		const int32_t id = fTheater.AddEvent(type, parent, nullptr, sourceID, start, end);
		fTheater.UnlockWrite();
		return id;
	}
	void set(int32_t id, zVarID field, int32_t value)
	{
		fTheater.LockWrite();
		fTheater.SetEventInt32(id, field, value);
		fTheater.UnlockWrite();
	}
	int32_t link(int32_t parent, int32_t target, int64_t start = 0, int64_t end = 0)
	{
		const int32_t id = event(roTheater::kTypeLink, parent, 0, start, end);
		set(id, kRoFieldLinkID, target);
		return id;
	}
	roRenderProgram& program(roMediaBuffer* output = nullptr)
	{
		fProgram = std::make_unique<roRenderProgram>(fGroup, output != nullptr ? output : fDisplay, &fTheater,
			&fCache, 7, 0);
		return *fProgram;
	}
	void at(int64_t time)
	{
		mo_time_rec tick;
		tick.media_time = time;
		tick.system_time = time;
		fProgram->SetRenderParams(tick);
	}
	// Builds and executes one pass: the operations built, then what the
	// renderers were asked.
	std::pair<Lines, Lines> pass(int32_t buildFlags = 0, int32_t* outResult = nullptr)
	{
		fLog.Take();
		EXPECT_EQ(fProgram->Build(buildFlags, 0), 0);
		Lines ops = describe_ops(fProgram->Operations());
		const int32_t result = fProgram->Execute();
		if (outResult != nullptr)
			*outResult = result;
		else
			EXPECT_EQ(result, 0);
		return {ops, fLog.Take()};
	}

	roOpLog fLog;
	roTheater fTheater;
	roLookupCache fCache;
	roPaintGroup* fGroup;
	roPaintDisplay* fDisplay;
	int32_t fScene;
	std::unique_ptr<roRenderProgram> fProgram;
};

