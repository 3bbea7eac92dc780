#include <gtest/gtest.h>

#include <string>

#include "soLightWaveScene.h"
#include "soObjectKeys.h"
#include "soObjectLibrary.h"
#include "soSceneObject.h"
#include "zRecord.h"

namespace {

using T = soObjectTransform;

class soSceneMorphTest : public ::testing::Test {
protected:
	// A scene of one quad showing input 0, at x when given.
	std::unique_ptr<soLightWaveScene> OneQuad(float x = 0)
	{
		auto scene = std::make_unique<soLightWaveScene>(fLibrary.TextureSet(), &fLibrary);
		const std::string text = "LoadObjectLayer 1 Objects/Quad.lwo\nShowObject 6 0\nChannel 0\n{ Envelope\n  Key " +
			std::to_string(x) + " 0 0 0 0 0 0 0 0\n}\n";
		EXPECT_EQ(scene->LoadText(text.data(), text.size(), "quad.lws", kSoOGLLibraryKind), 0);
		return scene;
	}
	float At(soScene& scene, int32_t index, float time, int32_t field)
	{
		T t;
		EXPECT_EQ(scene.Object(index, time, false, &t, nullptr, nullptr), 0);
		return t.value[field];
	}

	soOGLObjectLibrary fLibrary{ true };
	soLightWaveScene fMorph{ fLibrary.TextureSet(), &fLibrary };
	zRecord fLayerA;
	zRecord fLayerB;
};

TEST_F(soSceneMorphTest, SameObjectIdMovesOneObjectWithoutABuild)
{
	auto a = OneQuad(0);
	auto b = OneQuad(2);
	const soLayerEntry entriesA[] = { { 0, 5, &fLayerA, 0 } };
	const soLayerEntry entriesB[] = { { 0, 5, &fLayerB, 1 } };
	ASSERT_EQ(fMorph.Morph(a.get(), entriesA, 1, 0, b.get(), entriesB, 1, 0), 0);
	EXPECT_EQ(fMorph.MorphCount(), 1);
	ASSERT_EQ(fMorph.ObjectCount(), 1);
	EXPECT_FLOAT_EQ(At(fMorph, 0, 0, T::kPositionX), 0);
	EXPECT_FLOAT_EQ(At(fMorph, 0, 1, T::kPositionX), 1);
	EXPECT_FLOAT_EQ(At(fMorph, 0, 2, T::kPositionX), 2);
	EXPECT_FLOAT_EQ(At(fMorph, 0, 1, T::kOpacity), 1);
	soObjectInfo info;
	fMorph.Object(0, 0, false, nullptr, &info, nullptr);
	EXPECT_EQ(info.objectId, 5);
	T camera;
	ASSERT_EQ(fMorph.Camera(1, false, &camera), 0);
	EXPECT_FLOAT_EQ(camera.value[T::kPositionZ], -10);
}

// Two objects that show one input of their layers at one place, fed by
// different ids and both just fading, cross-fade: A's picture (object 0,
// drawn last) over B's (object 1), both staying at that place. Drawn over
// what lies below, A weighs its opacity oA and B (1 - oA) oB: A's share
// falls as (1 - t) times its layer's opacity while B's rises as t times
// its own, with no dip between; with equal opacities the picture does not
// change at all.
TEST_F(soSceneMorphTest, SameInputDifferentIdsCrossFadeWithoutADip)
{
	struct Case {
		const char* what;
		float opacityA, opacityB;
	};
	const Case cases[] = {
		{ "opaque layers", 1, 1 },
		{ "translucent layers", 0.5f, 0.8f },
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		auto a = OneQuad(1);
		auto b = OneQuad(1);
		fLayerA.SetFloat(kSoFieldOpacity, c.opacityA);
		fLayerB.SetFloat(kSoFieldOpacity, c.opacityB);
		fLayerA.SetRect(kSoFieldCropRect, zRect{ 8, 0, 0, 0 });
		const soLayerEntry entriesA[] = { { 0, 5, &fLayerA, 0 } };
		const soLayerEntry entriesB[] = { { 0, 6, &fLayerB, 1 } };
		soLightWaveScene morph(fLibrary.TextureSet(), &fLibrary);
		ASSERT_EQ(morph.Morph(a.get(), entriesA, 1, 0, b.get(), entriesB, 1, 0), 0);
		ASSERT_EQ(morph.ObjectCount(), 2);
		soObjectInfo info;
		morph.Object(0, 0, false, nullptr, &info, nullptr);
		EXPECT_EQ(info.objectId, 5);
		morph.Object(1, 0, false, nullptr, &info, nullptr);
		EXPECT_EQ(info.objectId, 6);
		for (float time : { 0.0f, 0.5f, 1.0f, 1.5f, 2.0f }) {
			SCOPED_TRACE(time);
			const float t = time / 2;
			const float overA = At(morph, 0, time, T::kOpacity);
			const float underB = At(morph, 1, time, T::kOpacity);
			EXPECT_NEAR(overA, (1 - t) * c.opacityA, 1e-5);
			EXPECT_NEAR((1 - overA) * underB, t * c.opacityB, 1e-5);
			EXPECT_FLOAT_EQ(At(morph, 0, time, T::kPositionX), 1);
			EXPECT_FLOAT_EQ(At(morph, 1, time, T::kPositionX), 1);
			// Each picture keeps its own crop.
			EXPECT_FLOAT_EQ(At(morph, 0, time, T::kCropLeft), 8);
			EXPECT_FLOAT_EQ(At(morph, 1, time, T::kCropLeft), 0);
		}
	}
}

// The same input at different places, fed by different ids: A fades out
// where it is and B fades in where it is; no picture slides from one
// place to the other.
TEST_F(soSceneMorphTest, SameInputElsewhereFadesOutAndIn)
{
	auto a = OneQuad(1);
	auto b = OneQuad(3);
	const soLayerEntry entriesA[] = { { 0, 5, &fLayerA, 0 } };
	const soLayerEntry entriesB[] = { { 0, 6, &fLayerB, 1 } };
	ASSERT_EQ(fMorph.Morph(a.get(), entriesA, 1, 0, b.get(), entriesB, 1, 0), 0);
	ASSERT_EQ(fMorph.ObjectCount(), 2);
	const struct {
		float time;
		float opacityA, opacityB;
	} kSteps[] = { { 0, 1, 0 }, { 1, 0.5f, 0.5f }, { 2, 0, 1 } };
	for (const auto& step : kSteps) {
		SCOPED_TRACE(step.time);
		EXPECT_FLOAT_EQ(At(fMorph, 0, step.time, T::kPositionX), 1);  // A's, going out
		EXPECT_FLOAT_EQ(At(fMorph, 0, step.time, T::kOpacity), step.opacityA);
		EXPECT_FLOAT_EQ(At(fMorph, 1, step.time, T::kPositionX), 3);  // B's, coming in
		EXPECT_FLOAT_EQ(At(fMorph, 1, step.time, T::kOpacity), step.opacityB);
	}
}

// Objects that show different inputs, or whose build moves, build out and
// in on their own.
TEST_F(soSceneMorphTest, OtherInputsAndMovingBuildsFadeOneOutAndTheOtherIn)
{
	struct Case {
		const char* what;
		int32_t inputB;
		zRect buildB;
		float inAtOne;  // B's opacity half-way
	};
	const Case cases[] = {
		{ "another input", 1, zRect{ 340, 340, 2, 2 }, 0.5f },
		{ "flying in", 0, zRect{ 0x10, 340, 0, 2 }, 1 },
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		auto a = OneQuad();
		const std::string text = "LoadObjectLayer 1 Objects/Quad.lwo\nShowObject 6 " + std::to_string(c.inputB) + "\n";
		soLightWaveScene b(fLibrary.TextureSet(), &fLibrary);
		ASSERT_EQ(b.LoadText(text.data(), text.size(), "quad.lws", kSoOGLLibraryKind), 0);
		fLayerB.SetRect(kSoFieldBuildInOut, c.buildB);
		const soLayerEntry entriesA[] = { { 0, 5, &fLayerA, 0 } };
		const soLayerEntry entriesB[] = { { c.inputB, 6, &fLayerB, 1 } };
		soLightWaveScene morph(fLibrary.TextureSet(), &fLibrary);
		ASSERT_EQ(morph.Morph(a.get(), entriesA, 1, 0, &b, entriesB, 1, 0), 0);
		ASSERT_EQ(morph.ObjectCount(), 2);
		EXPECT_FLOAT_EQ(At(morph, 0, 0, T::kOpacity), 1);  // A's, going out
		EXPECT_FLOAT_EQ(At(morph, 0, 1, T::kOpacity), 0.5f);
		EXPECT_FLOAT_EQ(At(morph, 0, 2, T::kOpacity), 0);
		EXPECT_FLOAT_EQ(At(morph, 1, 1, T::kOpacity), c.inAtOne);  // B's, coming in
		EXPECT_FLOAT_EQ(At(morph, 1, 2, T::kOpacity), 1);
	}

	// Objects without a layer entry are left out.
	auto a = OneQuad();
	auto b = OneQuad();
	const soLayerEntry entriesA[] = { { 0, 5, &fLayerA, 0 } };
	soLightWaveScene empty(fLibrary.TextureSet(), &fLibrary);
	const soLayerEntry other[] = { { 3, 6, &fLayerB, 1 } };
	ASSERT_EQ(empty.Morph(a.get(), entriesA, 1, 0, b.get(), other, 1, 0), 0);
	EXPECT_EQ(empty.ObjectCount(), 1);
}

TEST_F(soSceneMorphTest, BuildsMoveByTheirFlagsAndEaseByOption16)
{
	struct Case {
		const char* what;
		int32_t options;
		float atOne;
		bool flatAtTwo;
	};
	const Case cases[] = {
		{ "straight", 0, -9, false },
		{ "eased", 16, -18 + 9 * 2 * (1 - 0.125f), true },
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		auto a = OneQuad();
		auto b = OneQuad();
		fLayerB.SetRect(kSoFieldBuildInOut, zRect{ 0x10, 340, c.options, 2 });
		const soLayerEntry entriesA[] = { { 0, 5, &fLayerA, 0 } };
		const soLayerEntry entriesB[] = { { 0, 6, &fLayerB, 1 } };
		soLightWaveScene morph(fLibrary.TextureSet(), &fLibrary);
		ASSERT_EQ(morph.Morph(a.get(), entriesA, 1, 0, b.get(), entriesB, 1, 0), 0);
		ASSERT_EQ(morph.ObjectCount(), 2);
		// From X - 14.4 - sx / 2 (the quad is 7.2 wide) to its place.
		EXPECT_FLOAT_EQ(At(morph, 1, 0, T::kPositionX), -18);
		EXPECT_NEAR(At(morph, 1, 1, T::kPositionX), c.atOne, 1e-4);
		EXPECT_FLOAT_EQ(At(morph, 1, 2, T::kPositionX), 0);
		EXPECT_FLOAT_EQ(At(morph, 1, 1, T::kOpacity), 1);  // option 2 is not set
		const float slope = (At(morph, 1, 2, T::kPositionX) - At(morph, 1, 1.99f, T::kPositionX)) / 0.01f;
		if (c.flatAtTwo)
			EXPECT_NEAR(slope, 0, 0.01);
		else
			EXPECT_NEAR(slope, 9, 0.01);
	}
}

TEST_F(soSceneMorphTest, TransitionSceneKeepsFiveEntriesAndBakesTheLayers)
{
	auto transition = OneQuad();
	auto a = OneQuad();
	auto b = OneQuad();
	fLayerA.SetFloat(kSoFieldOpacity, 0.5f);
	soLayerEntry entries[6];
	for (int32_t i = 0; i < 6; i++)
		entries[i] = soLayerEntry{ i, 20 + i, &fLayerA, 0 };
	transition->AddMorph(a.get(), entries, 6, 0.5f, b.get(), entries, 2, 0);
	ASSERT_TRUE(transition->HasMorphs());
	const soMorphRecord* record = transition->MorphRecord(0);
	ASSERT_NE(record, nullptr);
	EXPECT_EQ(record->countA, 5);
	EXPECT_EQ(record->countB, 2);
	EXPECT_EQ(record->timeA, 0.5f);
	EXPECT_EQ(transition->MorphRecord(1), nullptr);
	// A's object shows position 0 of the entries: input 0, object id 20,
	// with the layer's opacity in its keys.
	soObjectInfo info;
	T t;
	ASSERT_EQ(a->Object(0, 1, false, &t, &info, nullptr), 0);
	EXPECT_EQ(info.objectId, 20);
	EXPECT_FLOAT_EQ(t.value[T::kOpacity], 0.5f);
}

}  // namespace
