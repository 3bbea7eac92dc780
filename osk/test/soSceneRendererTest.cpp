/*
 * Draws small scenes through the scene renderer and checks the result in two ways: as pixels read
 * back from a framebuffer, or as the list of calls that a recording drawer collected in place of
 * real drawing. The fixture gives each test a new object library and renderer, and keeps the
 * scenes the test loads until the end. DrawScene takes the scene, the layers to merge into it and
 * a time; the tests look at the order of the objects, their merged positions, the camera matrix
 * and the time that reaches the drawer. The last test needs no GL and checks the axis and angle
 * conversion by itself.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "soGLTestSupport.h"
#include "soLightWaveScene.h"
#include "soObjectKeys.h"
#include "soObjectLibrary.h"
#include "soSceneObject.h"
#include "soSceneRenderer.h"
#include "soTextureSet.h"
#include "zGLFramebuffer.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

using T = soObjectTransform;
constexpr int32_t kSceneRendererWidth = 720;
constexpr int32_t kSceneRendererHeight = 480;

// Remembers what each object was drawn with.
class RecordingDrawer : public soObjectDrawer {
public:
	// Holds copies of the values, not the pointers DrawObject was given, so a test can read them
	// after DrawScene has returned.
	struct Call {
		std::string name;
		bool isLast;
		float x;
		float time;
		std::vector<float> base;
	};
	void DrawObject(soSceneObject* object, const soDrawInfo& info, bool isLast, zRecord*, int32_t, const float*,
		const float* baseMatrix) override
	{
		fCalls.push_back({ object->Name().String(), isLast, info.transform->value[T::kPositionX], info.time,
			std::vector<float>(baseMatrix, baseMatrix + 16) });
	}
	// Grows over all draws; a test that draws twice must clear it in between, or its indices still
	// point at the first draw.
	std::vector<Call> fCalls;
};

class soSceneRendererTest : public soGLFixture {
protected:
	void SetUp() override
	{
		soGLFixture::SetUp();
		fLibrary = std::make_unique<soOGLObjectLibrary>(true);
		fRenderer.InitGL(kSceneRendererWidth, kSceneRendererHeight);
		fRenderer.SetViewport(kSceneRendererWidth, kSceneRendererHeight);
	}
	void TearDown() override
	{
		// The scenes were built with raw pointers to the library and its texture set, so they go
		// first, then the library, and the base fixture last, the reverse of SetUp.
		fScenes.clear();
		fLibrary.reset();
		soGLFixture::TearDown();
	}
	soLightWaveScene* Scene(const std::string& text)
	{
		fScenes.push_back(std::make_unique<soLightWaveScene>(fLibrary->TextureSet(), fLibrary.get()));
		// EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
		// A failed load marks the test as failed, but the scene is still returned.
		EXPECT_EQ(fScenes.back()->LoadText(text.data(), text.size(), "test.lws", kSoOGLLibraryKind), 0);
		return fScenes.back().get();
	}

	std::unique_ptr<soOGLObjectLibrary> fLibrary;
	std::vector<std::unique_ptr<soLightWaveScene>> fScenes;
	soOGLSceneRenderer fRenderer;
	RecordingDrawer fDrawer;
};

TEST_F(soSceneRendererTest, OneQuadSceneFillsTheFrameExactly)
{
	zGLFramebuffer* target = nullptr;
	ASSERT_EQ(zGLFramebuffer::Create(kSceneRendererWidth, kSceneRendererHeight, GL_TEXTURE_RECTANGLE, &target), 0);
	// Takes ownership at once, so the framebuffer is freed even when a later ASSERT leaves the
	// test early.
	std::unique_ptr<zGLFramebuffer> hold(target);
	ASSERT_EQ(target->Bind(), 0);
	// Cleared to zero alpha, while each expected colour has alpha 255, so a pixel the quad misses
	// cannot pass for a drawn one.
	glClearColor(0, 0, 0, 0);
	glClear(GL_COLOR_BUFFER_BIT);

	// Grey with a red left, green right, blue top and white bottom edge.
	std::vector<uint8_t> pixels(size_t(kSceneRendererWidth) * kSceneRendererHeight * 4, 128);
	for (int32_t y = 0; y < kSceneRendererHeight; y++) {
		for (int32_t x = 0; x < kSceneRendererWidth; x++) {
			uint8_t* p = &pixels[(size_t(y) * kSceneRendererWidth + size_t(x)) * 4];
			const uint8_t* colour = nullptr;
			// Bytes are in the order blue, green, red, alpha, the order ReadPixels is asked for
			// below.
			static const uint8_t red[4] = { 0, 0, 255, 255 }, green[4] = { 0, 255, 0, 255 };
			static const uint8_t blue[4] = { 255, 0, 0, 255 }, white[4] = { 255, 255, 255, 255 };
			// The left and right edges win at the corners, so the checks below take their edge
			// pixels from the middle of each side.
			if (x == 0)
				colour = red;
			else if (x == kSceneRendererWidth - 1)
				colour = green;
			else if (y == 0)
				colour = blue;
			else if (y == kSceneRendererHeight - 1)
				colour = white;
			p[3] = 255;
			if (colour != nullptr)
				std::copy(colour, colour + 4, p);
		}
	}
	const GLuint texture = MakeTexture(kSceneRendererWidth, kSceneRendererHeight, pixels);
	fScenes.push_back(std::make_unique<soLightWaveScene>(fLibrary->TextureSet(), fLibrary.get()));
	soLightWaveScene* scene = fScenes.back().get();
	ASSERT_EQ(scene->Load(zTestPath("Z_TEST_DATA_DIR", "../../resources/scenes/one_quad.lws").c_str(), kSoOGLLibraryKind), 0);
	ASSERT_EQ(scene->ObjectCount(), 1);
	// DrawScene gets no layer entries here, so nothing in the test hands the scene the id 99;
	// index 0 is what is left to match the quad's input.
	fLibrary->GetTextureSet()->SetExternalTexture(99, 0, texture, kSoPixelOpaque, kSceneRendererWidth, kSceneRendererHeight, 1, 1, GL_TEXTURE_RECTANGLE);

	// Lives on the stack, so AddRef and Release count nothing and never delete it. It offers no
	// interface: each query clears the out pointer and fails.
	struct Provider : public xIUnknown {
		int32_t QueryInterface(const char*, void** out) override
		{
			*out = nullptr;
			return -1;
		}
		int32_t AddRef() override { return 1; }
		int32_t Release() override { return 1; }
	} provider;
	fRenderer.DrawScene(scene, nullptr, 0, 0, 1, 0, &provider, 0, nullptr);
	// Ends the pass, which drops the external texture from the set, before the test deletes the
	// texture itself.
	fLibrary->GetTextureSet()->EndPass();
	std::vector<uint8_t> out(pixels.size());
	ASSERT_EQ(target->ReadPixels(GL_BGRA, out.data(), size_t(kSceneRendererWidth) * 4, out.size()), 0);
	glDeleteTextures(1, &texture);
	auto at = [&](int x, int y) {
		const uint8_t* p = &out[(size_t(y) * kSceneRendererWidth + size_t(x)) * 4];
		return std::vector<int>{ p[0], p[1], p[2], p[3] };
	};
	using ::testing::ElementsAre;
	// The edge lines are one pixel wide and must come back unblended, so a quad that is shifted or
	// scaled by even a fraction of a pixel fails here or at the grey points just inside.
	EXPECT_THAT(at(0, 240), ElementsAre(0, 0, 255, 255));
	EXPECT_THAT(at(kSceneRendererWidth - 1, 240), ElementsAre(0, 255, 0, 255));
	EXPECT_THAT(at(360, 0), ElementsAre(255, 0, 0, 255));
	EXPECT_THAT(at(360, kSceneRendererHeight - 1), ElementsAre(255, 255, 255, 255));
	for (auto [x, y] : { std::pair{ 2, 240 }, { kSceneRendererWidth - 3, 240 }, { 360, 2 }, { 360, kSceneRendererHeight - 3 }, { 2, 2 } })
		EXPECT_THAT(at(x, y), ElementsAre(128, 128, 128, 255)) << x << "," << y;
}

TEST_F(soSceneRendererTest, DrawerSeesTheHighestIndexFirstAndTheLayerUnlessTold)
{
	soLightWaveScene* scene = Scene(
		"LoadObjectLayer 1 Zero.lwo\nShowObject 6 0\nLoadObjectLayer 1 One.lwo\nShowObject 6 1\n"
		"LoadObjectLayer 1 Two.lwo\nShowObject 6 2\n");
	zRecord layer;
	layer.SetFloatPoint(kSoFieldPosition, zFloatPoint(1, 0));
	// The entry is for input 0, so it applies to Zero.lwo and leaves the objects showing inputs 1
	// and 2 where they are.
	const soLayerEntry layers[] = { { 0, 0, &layer, 0 } };
	fRenderer.SetObjectDrawer(&fDrawer);
	fRenderer.DrawScene(scene, layers, 1, 0, 1, 0, nullptr, 0, nullptr);
	ASSERT_EQ(fDrawer.fCalls.size(), 3u);
	EXPECT_EQ(fDrawer.fCalls[0].name, "Two.lwo");
	EXPECT_EQ(fDrawer.fCalls[1].name, "One.lwo");
	EXPECT_EQ(fDrawer.fCalls[2].name, "Zero.lwo");
	EXPECT_FALSE(fDrawer.fCalls[0].isLast);
	EXPECT_FALSE(fDrawer.fCalls[1].isLast);
	EXPECT_TRUE(fDrawer.fCalls[2].isLast);
	EXPECT_EQ(fDrawer.fCalls[2].x, 1);  // the layer's position merged in
	EXPECT_EQ(fDrawer.fCalls[1].x, 0);

	fDrawer.fCalls.clear();
	// The same layers are passed again, but with this flag their position is not merged, so
	// Zero.lwo stays at x = 0.
	fRenderer.DrawScene(scene, layers, 1, 0, 1, kSoDrawSceneGeometryOnly, nullptr, 0, nullptr);
	ASSERT_EQ(fDrawer.fCalls.size(), 3u);
	EXPECT_EQ(fDrawer.fCalls[2].x, 0);
}

TEST_F(soSceneRendererTest, CameraTargetLooksAtObjectZero)
{
	soLightWaveScene* scene = Scene(
		"LoadObjectLayer 1 Zero.lwo\nChannel 0\n{ Envelope\nKey 3 0\n}\nChannel 1\n{ Envelope\nKey 1 0\n}\n"
		"AddCamera\nTargetItem 10000005\nChannel 2\n{ Envelope\nKey -10 0\n}\n");
	ASSERT_TRUE(scene->HasCameraTarget());
	fRenderer.SetObjectDrawer(&fDrawer);
	fRenderer.DrawScene(scene, nullptr, 0, 0, 1, 0, nullptr, 0, nullptr);
	ASSERT_EQ(fDrawer.fCalls.size(), 1u);
	// Object 0's place, (3, 1, 0), seen through the camera lies on the
	// view axis.
	const std::vector<float>& m = fDrawer.fCalls[0].base;
	// Its z is 0, so the point is the same before and after the change of z sign that OpenGL's
	// axes need.
	const float p[3] = { 3, 1, 0 };
	float eye[3];
	// The matrix is stored by columns, as OpenGL does: elements 12 to 14 hold the translation.
	for (int r = 0; r < 3; r++)
		eye[r] = m[size_t(r)] * p[0] + m[size_t(4 + r)] * p[1] + m[size_t(8 + r)] * p[2] + m[size_t(12 + r)];
	EXPECT_NEAR(eye[0], 0, 1e-4);
	EXPECT_NEAR(eye[1], 0, 1e-4);
	// The camera stands at (0, 0, -10), so the object is (3, 1, 10) away: sqrt(9 + 1 + 100), about
	// 10.49. It is negative because an OpenGL camera looks along -z.
	EXPECT_NEAR(eye[2], -std::sqrt(100.0f + 9 + 1), 1e-3);
}

TEST_F(soSceneRendererTest, TransitionSceneDrawsSceneAAtItsOwnTime)
{
	soLightWaveScene* sceneA = Scene("LoadObjectLayer 1 InA.lwo\nShowObject 6 0\n");
	soLightWaveScene* transition = Scene("LoadObjectLayer 1 Holder.lwo\nShowObject 6 0\n");
	zRecord layer;
	const soLayerEntry layers[] = { { 0, 7, &layer, 0 } };
	// There is no scene B: a null scene with no entries is accepted.
	transition->AddMorph(sceneA, layers, 1, 0.5f, nullptr, nullptr, 0, 0);
	fRenderer.SetObjectDrawer(&fDrawer);
	fRenderer.DrawScene(transition, layers, 1, 1.7f, 1, 0, nullptr, 0, nullptr);
	// Holder.lwo, the transition's own object, is not drawn. InA.lwo sees time 0.2, neither the
	// 1.7 passed to DrawScene nor the 0.5 given to AddMorph.
	ASSERT_EQ(fDrawer.fCalls.size(), 1u);
	EXPECT_EQ(fDrawer.fCalls[0].name, "InA.lwo");
	EXPECT_NEAR(fDrawer.fCalls[0].time, 0.2f, 1e-5);
}

TEST(soSceneTransforms, ConvertTurnsAxesAndAnglesIntoOpenGLOnes)
{
	soObjectTransform t;
	t.value[T::kPositionZ] = 4;
	t.value[T::kPitch] = 1;
	t.value[T::kHeading] = -0.5f;
	t.value[T::kBank] = 0.25f;
	soConvertTransform(t);
	EXPECT_FLOAT_EQ(t.value[T::kPositionZ], -4);
	// Angles go from radians to degrees and change sign: 1 becomes -57.29578 and -0.5 becomes
	// +28.64789.
	EXPECT_FLOAT_EQ(t.value[T::kPitch], -57.295776f);
	EXPECT_FLOAT_EQ(t.value[T::kHeading], 28.647888f);
	EXPECT_FLOAT_EQ(t.value[T::kBank], -14.323944f);
}

}  // namespace
