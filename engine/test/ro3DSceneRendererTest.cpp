#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ro3DSceneRenderer.h"
#include "roFieldIDs.h"
#include "roMediaFrame.h"
#include "roSceneTestSupport.h"
#include "xRef.h"
#include "zRecord.h"

namespace {

// Logs what the base asks of the drawing side.
class RecordingSceneRenderer : public ro3DSceneRenderer {
public:
	uint32_t Type() override { return 'Rtst'; }
	void DrawScene(soScene* scene, const soLayerEntry*, int32_t count, float time, uint32_t, int32_t layerKey) override
	{
		fDraws.push_back("layer " + std::to_string(layerKey) + " inputs " + std::to_string(count) + " time " +
			std::to_string(int(time * 10)));
		fScenes.push_back(scene);
	}
	int32_t SetLiveTexture(const roFrameRef&, int32_t objectId, int32_t index) override
	{
		fTextures.push_back(std::to_string(objectId) + "@" + std::to_string(index));
		return 0;
	}
	std::vector<std::string> fDraws;
	std::vector<soScene*> fScenes;
	std::vector<std::string> fTextures;
};

roFrameRef Input(roMediaFrame* frame, int32_t key, int32_t source, int32_t channel = 1, int32_t transition = 0,
	int32_t side = 0)
{
	roFrameRef ref;
	ref.frame = frame;
	ref.groupOrder = key;
	ref.sourceID = source;
	ref.channel = channel;
	ref.transitionID = transition;
	ref.inputIndex = side;
	return ref;
}

class ro3DSceneRendererTest : public ::testing::Test {
protected:
	roMediaFrame* Frame()
	{
		fFrames.emplace_back(new roMediaFrame);
		return fFrames.back().Get();
	}
	int32_t RenderInto(std::vector<roFrameRef>& inputs, int32_t outputs, float progress, int32_t transitionScene = 0)
	{
		roFrameRef out[2];
		out[0].frame = fOut[0];
		out[1].frame = fOut[1];
		roRenderContext context;
		context.sceneCache = &fCache;
		context.progress = progress;
		context.sceneID = transitionScene;
		return fRenderer->Render(inputs.data(), int32_t(inputs.size()), out, outputs, &context);
	}

	std::vector<xRef<roMediaFrame>> fFrames;
	roTestSceneCache fCache{ 30, nullptr, nullptr };
	xRef<RecordingSceneRenderer> fRenderer{ new RecordingSceneRenderer };
	roMediaFrame* fOut[2] = { Frame(), Frame() };
};

TEST_F(ro3DSceneRendererTest, LayersAreDrawnInIncreasingKeyEachOnceAndTheLimitNever)
{
	std::vector<roFrameRef> inputs = { Input(Frame(), 5, 51), Input(Frame(), -3, 31), Input(Frame(), 5, 52, 2),
		Input(Frame(), ro3DSceneRenderer::kLayerKeyLimit, 99), Input(Frame(), -ro3DSceneRenderer::kLayerKeyLimit, 98) };
	ASSERT_EQ(RenderInto(inputs, 1, 0), 0);
	EXPECT_EQ(fRenderer->fDraws, (std::vector<std::string>{ "layer -3 inputs 1 time 0", "layer 5 inputs 2 time 0" }));
	EXPECT_EQ(fRenderer->fTextures, (std::vector<std::string>{ "31@0", "51@0", "52@1" }));
	// Every scene taken for a layer was given back.
	EXPECT_EQ(fCache.UseCount(roTestSceneCache::kQuadID), 0);

	// Without a cache nothing is drawn.
	fRenderer->fDraws.clear();
	roFrameRef out;
	out.frame = fOut[0];
	roRenderContext context;
	ASSERT_EQ(fRenderer->Render(inputs.data(), int32_t(inputs.size()), &out, 1, &context), 0);
	EXPECT_TRUE(fRenderer->fDraws.empty());
}

// The morph is built once while progress rises, and again when progress
// falls, the inputs change or a new transition starts.
TEST_F(ro3DSceneRendererTest, ATransitionBuildsItsMorphOnceWhileProgressRises)
{
	roMediaFrame* a = Frame();
	roMediaFrame* b = Frame();
	std::vector<roFrameRef> inputs = { Input(a, 5, 1, 1, 7, 0), Input(b, 5, 2, 1, 7, 1) };
	struct Step {
		const char* name;
		float progress;
		int32_t objectB;
		int32_t transition;
		int32_t morphs;  // made so far
	};
	const Step kSteps[] = {
		{ "first draw", 0.1f, 2, 7, 1 },
		{ "progress rises", 0.3f, 2, 7, 1 },
		{ "progress rises again", 0.5f, 2, 7, 1 },
		{ "progress falls", 0.2f, 2, 7, 2 },
		{ "the incoming input changes", 0.4f, 3, 7, 3 },
		{ "a new transition", 0.5f, 3, 8, 4 },
	};
	for (const Step& step : kSteps) {
		SCOPED_TRACE(step.name);
		inputs[1].sourceID = step.objectB;
		inputs[0].transitionID = inputs[1].transitionID = step.transition;
		ASSERT_EQ(RenderInto(inputs, 1, step.progress), 0);
		EXPECT_EQ(fCache.NewScenes(), step.morphs);
		// The morph is drawn, at twice the progress.
		EXPECT_EQ(fRenderer->fDraws.back(), "layer 5 inputs 2 time " + std::to_string(int(step.progress * 20)));
		EXPECT_EQ(fCache.UseCount(roTestSceneCache::kQuadID), 0);
	}
	// Out of the transition the layer's own scene is drawn again.
	inputs.pop_back();
	inputs[0].transitionID = 0;
	ASSERT_EQ(RenderInto(inputs, 1, 0), 0);
	soScene* quad = nullptr;
	ASSERT_EQ(fCache.GetScene(roTestSceneCache::kQuadID, &quad), 0);
	EXPECT_EQ(fRenderer->fScenes.back(), quad);
	fCache.ReleaseScene(roTestSceneCache::kQuadID);
}

// An input's object is its channel's object id, which a shot made from
// another keeps: the morph moves one object into another only where the
// ids are the same (made apart, each builds out or in), and the object's
// picture goes by that id. A channel without one, as in older documents,
// goes by its source.
TEST_F(ro3DSceneRendererTest, AnInputsObjectIsItsChannels)
{
	const struct {
		const char* name;
		int32_t objectA;  // 0: none
		int32_t objectB;
		std::vector<std::string> textures;
	} kCases[] = {
		{ "a shot made from the other", 7, 7, { "7@0", "7@0" } },
		{ "shots made apart", 7, 8, { "7@0", "8@0" } },
		{ "older channels", 0, 0, { "3@0", "3@0" } },
	};
	int32_t transition = 20;
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		zRecord channels[2];
		const int32_t objects[2] = { c.objectA, c.objectB };
		std::vector<roFrameRef> inputs;
		++transition;
		for (int32_t side = 0; side < 2; side++) {
			if (objects[side] != 0)
				channels[side].SetInt32(kRoFieldObjectID, objects[side]);
			inputs.push_back(Input(Frame(), 5, 3, 1, transition, side));
			inputs.back().eventRecord = &channels[side];
		}
		fRenderer->fTextures.clear();
		ASSERT_EQ(RenderInto(inputs, 1, 0.5f), 0);
		EXPECT_EQ(fRenderer->fTextures, c.textures);
	}
}

// A side is skipped only when the same frames with the same pictures go
// into the same unchanged target; another set of frames whose serials add
// up to the same sum is a new picture.
TEST_F(ro3DSceneRendererTest, TwoFrameSidesAreRedrawnWhenTheirFramesChange)
{
	auto serial = [](roMediaFrame* frame, int32_t n) {
		while (frame->ContentSerial() < uint32_t(n))
			frame->ContentChanged();
		return frame;
	};
	roMediaFrame* f1 = serial(Frame(), 1);
	roMediaFrame* f2 = serial(Frame(), 2);
	roMediaFrame* f3 = serial(Frame(), 2);
	roMediaFrame* f4 = serial(Frame(), 1);
	std::vector<roFrameRef> inputs = { Input(f1, 5, 1, 1, 7, 0), Input(f2, 5, 2, 2, 7, 0) };
	auto sides = [&]() {
		fRenderer->fDraws.clear();
		EXPECT_EQ(RenderInto(inputs, 2, 0.5f), 0);
		return fRenderer->fDraws;
	};
	EXPECT_EQ(sides(), (std::vector<std::string>{ "layer 5 inputs 2 time 0", "layer 5 inputs 0 time 20" }));
	EXPECT_EQ(sides(), (std::vector<std::string>{ "layer 5 inputs 0 time 20" })) << "nothing changed on side A";
	inputs[0].frame = f3;
	inputs[1].frame = f4;
	EXPECT_EQ(sides(), (std::vector<std::string>{ "layer 5 inputs 2 time 0", "layer 5 inputs 0 time 20" }));
	f4->ContentChanged();
	EXPECT_EQ(sides().size(), 2u) << "a new picture in one frame";
	fOut[0]->ContentChanged();
	EXPECT_EQ(sides().size(), 2u) << "the target was drawn into meanwhile";
}

}  // namespace
