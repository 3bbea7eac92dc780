/*
 * Loads LightWave scene text into soLightWaveScene, from test data files and from strings in
 * memory, and checks the objects, keys, lights and camera that come out. A line such as
 * LoadObjectLayer or AddCamera opens an item, and the Channel and Key lines after it fill that
 * item's envelopes. Object, Light and Camera then evaluate those envelopes at a given time into a
 * soObjectTransform. The fixture's scene borrows the fixture's library, and tests that need
 * further scenes build them on that same library, so object use counts are shared between them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "soLightWaveScene.h"
#include "soObjectKeys.h"
#include "soObjectLibrary.h"
#include "soSceneObject.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

// Returns the path by value, so a c_str() taken from it is good just until the end of the full
// expression. The calls below therefore use it directly as an argument and don't keep the pointer.
std::string Fixture(const char* name)
{
	return zTestPath("Z_TEST_DATA_DIR", name);
}

class soLightWaveSceneTest : public ::testing::Test {
protected:
	// Must stay declared before fScene: the scene's initializer calls fLibrary.TextureSet(), and
	// members are destroyed in reverse order, so the scene goes while its library still exists.
	soOGLObjectLibrary fLibrary{ true };
	soLightWaveScene fScene{ fLibrary.TextureSet(), &fLibrary };
};

TEST_F(soLightWaveSceneTest, LoadsObjectsInputsKeysLightsAndCamera)
{
	ASSERT_EQ(fScene.Load(Fixture("three_objects.lws").c_str(), kSoOGLLibraryKind), 0);
	EXPECT_TRUE(fScene.IsLoaded());
	EXPECT_EQ(fScene.ScenePath(), Fixture("three_objects.lws"));
	ASSERT_EQ(fScene.ObjectCount(), 3);
	EXPECT_STREQ(fScene.ObjectAt(0)->Name().String(), "Objects/Left.lwo");
	EXPECT_EQ(fScene.ObjectAt(0)->SurfaceCount(), 1);  // the quad stands for the file
	EXPECT_EQ(fScene.ObjectAt(3), nullptr);
	EXPECT_EQ(fScene.ChannelCount(), 9);

	// The transform is reused by the calls that follow, so each check has to come before the next
	// call that fills it.
	soObjectTransform t;
	soObjectInfo info;
	// The second argument is the time at which the channels are evaluated. Layer geometry is
	// optional, and null leaves the channel values as they are.
	ASSERT_EQ(fScene.Object(0, 1, false, &t, &info, nullptr), 0);
	EXPECT_EQ(info.inputIndex, 1);  // "ShowObject 6 1"
	EXPECT_FLOAT_EQ(t.value[soObjectTransform::kPositionX], 0);
	EXPECT_FLOAT_EQ(t.value[soObjectTransform::kScaleZ], 1.0f);  // the 2.5 on channel 8 is stored as 1
	ASSERT_EQ(fScene.ObjectState(0)->envelopes[8]->KeyCount(), 1);
	EXPECT_EQ(fScene.ObjectState(0)->envelopes[8]->Keys()[0].value, 1.0f);
	ASSERT_EQ(fScene.Object(1, 0, false, &t, &info, nullptr), 0);
	EXPECT_EQ(info.inputIndex, 0);
	EXPECT_FLOAT_EQ(t.value[soObjectTransform::kPivotX], -0.5f);
	EXPECT_FLOAT_EQ(t.value[soObjectTransform::kPivotY], -0.25f);
	EXPECT_FLOAT_EQ(t.value[soObjectTransform::kOpacity], 1);

	// The file's light replaces the default one.
	ASSERT_EQ(fScene.LightCount(), 1);
	soLightParams light;
	ASSERT_EQ(fScene.Light(0, 0, false, &t, &light), 0);
	EXPECT_EQ(light.type, kSoLightSpot);
	EXPECT_FLOAT_EQ(light.coneAngle, 30);
	EXPECT_FLOAT_EQ(light.intensity, 0.8f);
	EXPECT_FLOAT_EQ(light.green, 0.5f);
	// Index 1 is one past the single light. The transform still has to hold usable values after
	// the refusal: opacity 1, but scale 0, unlike the camera further down, whose scale is 1.
	EXPECT_EQ(fScene.Light(1, 0, false, &t, &light), zerr_failed);
	EXPECT_EQ(t.value[soObjectTransform::kOpacity], 1);
	EXPECT_EQ(t.value[soObjectTransform::kScaleX], 0);

	float colour[3], intensity = 0;
	ASSERT_EQ(fScene.Ambient(0, false, colour, &intensity), 0);
	EXPECT_FLOAT_EQ(colour[1], 0.25f);
	EXPECT_FLOAT_EQ(intensity, 0.5f);

	// AddCamera without envelopes dropped the default distance.
	EXPECT_TRUE(fScene.HasCameraTarget());
	ASSERT_EQ(fScene.Camera(0, false, &t), 0);
	EXPECT_EQ(t.value[soObjectTransform::kPositionZ], 0);
	EXPECT_EQ(t.value[soObjectTransform::kScaleX], 1);
}

TEST_F(soLightWaveSceneTest, ReadsALastLineWithoutLineEndAndStopsAtAnOverlongLine)
{
	ASSERT_EQ(fScene.Load(Fixture("no_line_end.lws").c_str(), kSoOGLLibraryKind), 0);
	ASSERT_EQ(fScene.LightCount(), 1);
	soLightParams light;
	ASSERT_EQ(fScene.Light(0, 0, false, nullptr, &light), 0);
	EXPECT_EQ(light.type, kSoLightPoint);

	// A second scene, so that the object count below comes from the long-line file alone.
	soLightWaveScene other(fLibrary.TextureSet(), &fLibrary);
	ASSERT_EQ(other.Load(Fixture("long_line.lws").c_str(), kSoOGLLibraryKind), 0);
	ASSERT_EQ(other.ObjectCount(), 1);
	EXPECT_STREQ(other.ObjectAt(0)->Name().String(), "Objects/First.lwo");

	// 1,022 characters are a line; one more ends the read.
	struct Case {
		size_t length;
		int objects;
	};
	// The length counts the '#' and the 'y' characters but not the "\r\n". With 1022 the reader
	// goes on to B.lwo and finds two objects; with 1023 it stops there and keeps just A.lwo.
	// Loading returns 0 in both cases, so the object count is the only sign of the early stop.
	for (const Case& c : { Case{ 1022, 2 }, Case{ 1023, 1 } }) {
		soLightWaveScene scene(fLibrary.TextureSet(), &fLibrary);
		std::string text = "LoadObjectLayer 1 A.lwo\n" + std::string("#") + std::string(c.length - 1, 'y') + "\r\nLoadObjectLayer 1 B.lwo";
		ASSERT_EQ(scene.LoadText(text.data(), text.size(), "memory.lws", kSoOGLLibraryKind), 0);
		EXPECT_EQ(scene.ObjectCount(), c.objects) << c.length;
	}
}

TEST_F(soLightWaveSceneTest, RefusesLongPathsAndMissingFiles)
{
	// The path is refused for its length, and the scene must stay unloaded afterwards.
	const std::string longPath(2048, 'a');
	EXPECT_EQ(fScene.Load(longPath.c_str(), kSoOGLLibraryKind), zerr_failed);
	EXPECT_FALSE(fScene.IsLoaded());
	EXPECT_EQ(fScene.Load(Fixture("missing.lws").c_str(), kSoOGLLibraryKind), zerr_failed);
	EXPECT_EQ(fScene.Load(nullptr, kSoOGLLibraryKind), zerr_failed);
	// Lines for no current item and channels beyond the sixteenth are
	// skipped; nothing else in them is trusted either.
	const std::string text =
		"ShowObject 6 1\nLightIntensity 3\nChannel 40\n{ Envelope\nKey 1 0\nKey nan 1\n"
		"LoadObjectLayer 1 Q.lwo\nChannel 17\nKey 5 0\nChannel 0\nKey inf 0\nKey 3 nan\nKey 4 1\nLightType 9\n";
	// Keys are written as value, then time. On channel 0, "inf 0" has a value that is not finite
	// and "3 nan" a time that is not, so "4 1" is the one key kept. The LightType line follows an
	// object and leaves its light type at 0.
	ASSERT_EQ(fScene.LoadText(text.data(), text.size(), "x.lws", kSoOGLLibraryKind), 0);
	ASSERT_EQ(fScene.ObjectCount(), 1);
	EXPECT_EQ(fScene.ObjectState(0)->envelopes[0]->KeyCount(), 1);
	EXPECT_EQ(fScene.ObjectState(0)->light.type, 0u);
}

// Keys written backwards load in time order, the last of one time winning;
// an envelope beyond the key limit refuses the whole scene.
TEST_F(soLightWaveSceneTest, SortsKeysWrittenBackwardsAndRefusesTooManyKeys)
{
	struct Case {
		const char* what;
		size_t keys;
		int32_t result;
	};
	// The limit applies to keys as written, before those of one time are merged: the refused text
	// has kMaxKeys + 1 Key lines but just kMaxKeys different times.
	const Case kCases[] = {
		{ "at the limit", soEnvelope::kMaxKeys, 0 },
		{ "one key beyond", soEnvelope::kMaxKeys + 1, soLightWaveScene::kErrTooManyKeys },
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.what);
		std::string text = "AddCamera\nChannel 1\n{ Envelope\nKey 7 0\n";
		// Writes c.keys - 2 keys at times c.keys - 2 down to 1, each with the last digit of its
		// time as value. The two keys at time 0, written before and after the loop, bring the
		// total to c.keys.
		for (size_t k = c.keys - 2; k > 0; k--)
			text += "Key " + std::to_string(k % 10) + " " + std::to_string(k) + "\n";
		text += "Key 5 0\n}\n";
		soLightWaveScene scene(fLibrary.TextureSet(), &fLibrary);
		ASSERT_EQ(scene.LoadText(text.data(), text.size(), "backwards.lws", kSoOGLLibraryKind), c.result);
		if (c.result != 0)
			continue;
		const soEnvelope* envelope = scene.CameraState().envelopes[1].get();
		ASSERT_NE(envelope, nullptr);
		// One fewer than written, because the two keys at time 0 become one.
		ASSERT_EQ(envelope->KeyCount(), int32_t(c.keys - 1));
		EXPECT_EQ(envelope->Keys()[0].value, 5);  // the second key at time 0
		// Comparing with >= also finds two neighbours of equal time, so the times must rise
		// strictly and a duplicate left in place would fail.
		const auto unordered = std::adjacent_find(envelope->Keys().begin(), envelope->Keys().end(),
			[](const soKey& a, const soKey& b) { return a.time >= b.time; });
		EXPECT_TRUE(unordered == envelope->Keys().end());
		soObjectTransform t;
		// The key at time 3 has the value 3 % 10 = 3, and channel 1 is position Y.
		ASSERT_EQ(scene.Camera(3, false, &t), 0);
		EXPECT_FLOAT_EQ(t.value[soObjectTransform::kPositionY], 3);
	}
}

TEST_F(soLightWaveSceneTest, MergesTheLayerGeometryIntoTheChannels)
{
	ASSERT_EQ(fScene.Load(Fixture("three_objects.lws").c_str(), kSoOGLLibraryKind), 0);
	zRecord layer;
	layer.SetFloatPoint(kSoFieldPosition, zFloatPoint(1, -1));
	layer.SetFloatPoint(kSoFieldRotation, zFloatPoint(0.5f, 0.25f));
	layer.SetFloatPoint(kSoFieldScale, zFloatPoint(2, 3));
	layer.SetFloatPoint(kSoFieldRotationOffset, zFloatPoint(0.5f, 0.5f));
	layer.SetFloat(kSoFieldOpacity, 0.5f);
	layer.SetRect(kSoFieldCropRect, zRect{ 1, 2, 3, 4 });
	soObjectTransform t;
	ASSERT_EQ(fScene.Object(1, 0, false, &t, nullptr, &layer), 0);
	// The rotation offset is added to the object's own pivot: -0.5 + 0.5 = 0 in X and -0.25 + 0.5
	// = 0.25 in Y. Z entries that the two-dimensional layer does not set keep the channel values,
	// 0 for position and 1 for scale. The crop rectangle fills the last four entries.
	const float expected[soObjectTransform::kFieldCount] = { 1, -1, 0, 0.5f, 0.25f, 0, 2, 3, 1, 0.5f, 0, 0.25f, 0, 1, 2, 3, 4 };
	for (int i = 0; i < soObjectTransform::kFieldCount; i++)
		EXPECT_FLOAT_EQ(t.value[i], expected[i]) << i;
}

TEST_F(soLightWaveSceneTest, AssignCopiesKeysButNotEvaluators)
{
	ASSERT_EQ(fScene.Load(Fixture("three_objects.lws").c_str(), kSoOGLLibraryKind), 0);
	// Ignores its inputs, so a 42 in channel 0 can come from nothing but the evaluator.
	auto constant = [](const soItemState&, soDefaultEvaluator, int32_t, float, float) { return 42.0f; };
	ASSERT_EQ(fScene.SetChannelEvaluator(0, constant, 0), 0);
	soObjectTransform t;
	fScene.Object(0, 1, false, &t, nullptr, nullptr);
	EXPECT_EQ(t.value[0], 42.0f);

	soLightWaveScene copy(fLibrary.TextureSet(), &fLibrary);
	copy.Assign(fScene);
	ASSERT_EQ(copy.ObjectCount(), 3);
	EXPECT_EQ(copy.ObjectAt(0), fScene.ObjectAt(0));
	// AddRef returns the count before the call, so 2 means one use for each scene. The Release
	// after it takes back the use added here, or the count checked at RemoveObject would be one
	// too high.
	EXPECT_EQ(fLibrary.AddRef(copy.ObjectAt(0)), 2);  // both scenes hold a use
	fLibrary.Release(copy.ObjectAt(0));
	copy.Object(0, 2, false, &t, nullptr, nullptr);
	EXPECT_FLOAT_EQ(t.value[0], 2);  // the envelope, not the evaluator
	EXPECT_TRUE(copy.HasCameraTarget());
	// Assigning a scene to itself must not release its objects before copying them.
	copy.Assign(copy);
	EXPECT_EQ(copy.ObjectCount(), 3);

	// The copy gives up its use while fScene still holds one, hence 1.
	EXPECT_EQ(copy.RemoveObject(0), 1);  // the library's count left
	EXPECT_EQ(copy.ObjectCount(), 2);
	EXPECT_EQ(copy.RemoveObject(5), zerr_failed);
}

TEST_F(soLightWaveSceneTest, DrawOrderPutsTheHighestIndexFirstAndFlowWrapsRows)
{
	ASSERT_EQ(fScene.Load(Fixture("three_objects.lws").c_str(), kSoOGLLibraryKind), 0);
	soDrawOrderPair order[3];
	fScene.DrawOrder(order, 3);
	EXPECT_EQ(order[0].index, 2);
	EXPECT_EQ(order[1].index, 1);
	EXPECT_EQ(order[2].index, 0);

	const float step[2] = { 50, 50 };
	float place[4] = { 3.0f, 2.0f, 2.0f, 2.0f };
	// A step of 50 with 2.0 in the last two entries moves by 1.0, from 3.0 to 4.0. The next call
	// would go further right, so it starts a new row 0.5 inside the left edge at -3.6 and 1.0
	// lower, from 2.0 to 1.0.
	EXPECT_EQ(fScene.AdvanceFlow(step, place), 0);
	EXPECT_FLOAT_EQ(place[0], 4.0f);
	EXPECT_EQ(fScene.AdvanceFlow(step, place), 0);  // past the right edge: next row
	EXPECT_FLOAT_EQ(place[0], -3.1f);
	EXPECT_FLOAT_EQ(place[1], 1.0f);
	place[1] = -2.0f;
	place[0] = 4.0f;
	// Another row down from -2.0 would lie at -3.0, under the lower frame edge at -2.4, so there
	// is no place left.
	EXPECT_EQ(fScene.AdvanceFlow(step, place), zerr_failed);  // below the frame
}

TEST_F(soLightWaveSceneTest, SurvivesMutatedSceneFiles)
{
	std::string seeds[3];
	const char* names[] = { "three_objects.lws", "no_line_end.lws", "long_line.lws" };
	for (int i = 0; i < 3; i++) {
		// Binary mode keeps the line ends as stored, since how lines end is part of what the seeds
		// exercise.
		std::FILE* file = std::fopen(Fixture(names[i]).c_str(), "rb");
		ASSERT_NE(file, nullptr);
		char buffer[4096];
		size_t got = 0;
		while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
			seeds[i].append(buffer, got);
		std::fclose(file);
	}
	// The embedded null is one of the pieces. Indexing by sizeof(pieces) - 1 leaves out just the
	// terminating null, where strlen would stop at the embedded one.
	const char pieces[] = "0123456789-.e \t\r\n{}KeyChannelEnvelope\0xyzinfnan";
	// The fixed seed makes a failing round come back on the next run.
	std::mt19937 random(1234);
	for (int round = 0; round < 3000; round++) {
		std::string text = seeds[round % 3];
		const int edits = 1 + int(random() % 16);
		// Stops once the text is empty, because the position is taken modulo its size.
		for (int e = 0; e < edits && !text.empty(); e++) {
			const size_t at = random() % text.size();
			switch (random() % 4) {
			case 0: text[at] = pieces[random() % (sizeof(pieces) - 1)]; break;
			case 1: text.erase(at, random() % 32); break;
			case 2: text.insert(at, text.substr(random() % text.size(), random() % 64)); break;
			// Inserts up to 1,199 copies of one digit, enough to push a line over the 1,022
			// character limit.
			default: text.insert(at, std::string(random() % 1200, pieces[random() % 10])); break;
			}
		}
		soLightWaveScene scene(fLibrary.TextureSet(), &fLibrary);
		// Damaged lines must be skipped, not turned into an error. The evaluations below have
		// unchecked results: they just have to run through whatever keys were read, at times from
		// 0 to 2 in steps of 0.5.
		ASSERT_EQ(scene.LoadText(text.data(), text.size(), "fuzz.lws", kSoOGLLibraryKind), 0);
		soObjectTransform t;
		for (int32_t i = 0; i < scene.ObjectCount(); i++)
			scene.Object(i, float(round % 5) * 0.5f, false, &t, nullptr, nullptr);
		scene.Camera(1, false, &t);
	}
}

}  // namespace
