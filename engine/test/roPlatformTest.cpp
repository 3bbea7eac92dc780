/*
 * Checks how a set of OpenGL features turns into an error code, what the running machine reports,
 * and which buffer group the creation flags select. The Judge calls take a roGLFeatures value, so
 * the table test can feed them any combination; QueryFeatures, HasMinimum3DSystem and
 * CheckShaderSupport answer for the real machine and need a working renderer. Throughout, 0 means
 * success or support.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "roBufferGroup.h"
#include "roErrors.h"
#include "roMemoryDisplayGroup.h"
#include "roOGLBufferGroup.h"
#include "roPlatform.h"
#include "zBuffer.h"
#include "zGLContext.h"
#include "zTrace.h"

namespace {

// Leaves fragmentPrograms at its default: neither judgement depends on it, as the last row of
// kCases shows.
roGLFeatures complete_features()
{
	roGLFeatures features;
	features.renderer = "test renderer";
	features.rectangleTextures = true;
	features.framebufferObjects = true;
	features.pixelBufferObjects = true;
	features.syncObjects = true;
	features.shaders = true;
	return features;
}

struct FeatureCase {
	const char* name;
	// A pointer to member picks the flag to clear, so one loop serves every row; the two numbers
	// below are the results expected from the two judgements.
	bool roGLFeatures::*missing;
	int32_t minimum;
	int32_t shaders;
};

TEST(roPlatform, JudgesInjectedFeatureSets)
{
	const FeatureCase kCases[] = {
		{ "no rectangle textures", &roGLFeatures::rectangleTextures, roerr_no_rectangle_textures, 0 },
		{ "no framebuffer objects", &roGLFeatures::framebufferObjects, roerr_missing_3d_features, 0 },
		{ "no pixel buffer objects", &roGLFeatures::pixelBufferObjects, roerr_missing_3d_features, 0 },
		{ "no sync objects", &roGLFeatures::syncObjects, roerr_missing_3d_features, 0 },
		{ "no GLSL", &roGLFeatures::shaders, roerr_missing_3d_features, roerr_no_shaders },
		{ "no fragment programs", &roGLFeatures::fragmentPrograms, 0, 0 },
	};
	EXPECT_EQ(roPlatform::JudgeMinimum3DSystem(complete_features()), 0);
	EXPECT_EQ(roPlatform::JudgeShaderSupport(complete_features()), 0);
	for (const FeatureCase& c : kCases) {
		SCOPED_TRACE(c.name);
		roGLFeatures features = complete_features();
		// One flag is cleared in an otherwise complete set, so the error can come from nothing
		// else. The member c.missing is read first, then applied to features.
		features.*c.missing = false;
		EXPECT_EQ(roPlatform::JudgeMinimum3DSystem(features), c.minimum);
		EXPECT_EQ(roPlatform::JudgeShaderSupport(features), c.shaders);
	}
	// Rectangle textures are judged first, whatever else is missing.
	EXPECT_EQ(roPlatform::JudgeMinimum3DSystem(roGLFeatures{}), roerr_no_rectangle_textures);
}

// This machine draws with Mesa's software renderer and no display.
TEST(roPlatform, ThisMachinePassesAndTracesItsRenderer)
{
	roGLFeatures features;
	ASSERT_EQ(roPlatform::QueryFeatures(&features), 0);
	EXPECT_FALSE(features.renderer.empty());
	EXPECT_EQ(roPlatform::HasMinimum3DSystem(), 0);
	EXPECT_EQ(roPlatform::CheckShaderSupport(), 0);
	EXPECT_FALSE(roPlatform::CannotCaptureWithGPU());

	zBuffer log;
	ASSERT_EQ(zTrace::GetCurrentLog(log), 0);
	// The length is passed explicitly, so the log data need not end in a zero byte. The log is
	// read after HasMinimum3DSystem, which must have traced its line by then.
	const std::string text(reinterpret_cast<const char*>(log.Data()), log.Length());
	const std::string line = "roPlatform::HasMinimum3DSystem() - (";
	const size_t at = text.find(line);
	ASSERT_NE(at, std::string::npos);
	// The search starts at the traced line, so an earlier mention of the renderer cannot satisfy
	// it.
	EXPECT_NE(text.find("\"" + features.renderer + "\"", at), std::string::npos);
}

// Only the first query makes a context: each output view asks as it is
// made, often with the drawing thread's own context current, which a
// later query leaves current and unchanged.
TEST(roPlatform, ALaterQueryMakesNoContext)
{
	// If another test in this process has already queried, this is a later query too; the checks
	// below hold either way.
	roGLFeatures first;
	ASSERT_EQ(roPlatform::QueryFeatures(&first), 0);
	EXPECT_FALSE(zGLContext::AnyCurrent()) << "the first query left its context current";
	zGLContext* made = nullptr;
	ASSERT_EQ(zGLContext::Create(&made), 0);
	std::unique_ptr<zGLContext> own(made);
	ASSERT_EQ(own->MakeCurrent(), 0);
	roGLFeatures again;
	EXPECT_EQ(roPlatform::QueryFeatures(&again), 0);
	EXPECT_TRUE(own->IsCurrent()) << "the query made a context of its own again";
	EXPECT_EQ(again.renderer, first.renderer);
	EXPECT_EQ(roPlatform::JudgeMinimum3DSystem(again), roPlatform::JudgeMinimum3DSystem(first));
	EXPECT_EQ(roPlatform::HasMinimum3DSystem(), 0);
	EXPECT_TRUE(own->IsCurrent());
	// Runs before own deletes the context at the end of the scope, so it is no longer current when
	// it goes.
	zGLContext::ClearCurrent();
}

TEST(roPlatform, VideoGroupByFlags)
{
	struct Case {
		uint32_t flags;
		bool memory;
	};
	// Flags of 1 must give the OpenGL group just as 0 does: a nonzero value alone does not select
	// memory.
	for (const Case& c : { Case{ roPlatform::kVideoGroupMemory, true }, Case{ 0, false }, Case{ 1, false } }) {
		SCOPED_TRACE(c.flags);
		roBufferGroup* group = nullptr;
		ASSERT_EQ(roPlatform::CreateVideoBufferGroup(&group, c.flags), 0);
		ASSERT_NE(group, nullptr);
		EXPECT_EQ(dynamic_cast<roMemoryDisplayGroup*>(group) != nullptr, c.memory);
		EXPECT_EQ(dynamic_cast<roOGLBufferGroup*>(group) != nullptr, !c.memory);
		EXPECT_EQ(group->Open(), 0);
		// The caller holds a reference to the new group and gives it back with Release, not
		// delete.
		group->Release();
	}
	EXPECT_EQ(roPlatform::CreateVideoBufferGroup(nullptr, 0), roerr_no_video_group);
}

}  // namespace
