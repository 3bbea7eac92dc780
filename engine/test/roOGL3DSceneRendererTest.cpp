#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "moColourSpace.h"
#include "moMediaKeys.h"
#include "roCoreImageFilterRenderer.h"
#include "roFieldIDs.h"
#include "roOGL3DSceneRenderer.h"
#include "roOGLOutputView.h"
#include "roOGLTestSupport.h"
#include "roProgramFixture.h"
#include "roRenderProgram.h"
#include "roSceneTestSupport.h"
#include "roTheater.h"
#include "roTheaterSnapshot.h"
#include "soObjectKeys.h"
#include "xRef.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

constexpr int32_t kViewWidth = 1280, kViewHeight = 720;

// B, G, R, A of a test pattern: ramps in blue and green, red telling the
// seeds apart.
void PatternPixel(int32_t seed, int32_t x, int32_t y, uint8_t* p)
{
	p[0] = uint8_t(std::min(x / 5, 255));
	p[1] = uint8_t(std::min(y / 3, 255));
	p[2] = uint8_t(seed * 50 + std::min((x + y) / 40, 49));
	p[3] = 255;
}

// A source that draws its pattern into an engine texture frame (B, G, R, A).
class PatternSource : public roRenderer {
public:
	PatternSource(int32_t seed, int32_t width, int32_t height) : fSeed(seed), fWidth(width), fHeight(height) {}
	uint32_t Type() override { return 'Rpat'; }
	bool DrawsSource() override { return true; }
	int64_t Timescale() override { return 600; }
	int64_t Duration() override { return 600 * 3600; }
	int32_t GetFormat(zRecord* format, int32_t) override
	{
		format->SetUInt32(kMoType, kMoTypeVideo);
		format->SetInt32(kMoWidth, fWidth);
		format->SetInt32(kMoHeight, fHeight);
		format->SetUInt32(kMoColourSpace, 'rgb ');
		format->SetInt32(kMoBytesPerRow, fWidth * 4);
		return 0;
	}
	bool SupportsFormat(zRecord* format) override { return format->AsUInt32(kMoColourSpace, 0) == 'rgb '; }
	int32_t RenderSource(roFrameRef* outputs, int32_t count, roRenderContext*) override
	{
		if (count < 1 || outputs[0].frame == nullptr)
			return 0;
		roMediaFrame* frame = outputs[0].frame;
		auto* pixels = static_cast<uint8_t*>(frame->LockPixels());
		const int32_t rowBytes = frame->AsInt32(kMoBytesPerRow, fWidth * 4);
		if (pixels != nullptr) {
			for (int32_t y = 0; y < fHeight; y++) {
				for (int32_t x = 0; x < fWidth; x++)
					Paint(x, y, pixels + size_t(y) * rowBytes + size_t(x) * 4);
			}
		}
		frame->UnlockPixels();
		draws++;
		return 0;
	}
	int32_t draws = 0;

protected:
	virtual void Paint(int32_t x, int32_t y, uint8_t* p) const { PatternPixel(fSeed, x, y, p); }

private:
	int32_t fSeed, fWidth, fHeight;
};

// Patterns that show where each output pixel samples its source: 1-pixel
// lines and checkers (16 and 235, as in studio video) in blue and green,
// and 4-pixel blocks in red that tell places apart at a 2:1 reduction too.
enum class Grid { kLines, kChecker };

void GridPixel(Grid grid, int32_t x, int32_t y, uint8_t* p)
{
	const auto level = [](bool high) { return uint8_t(high ? 235 : 16); };
	if (grid == Grid::kLines) {
		p[0] = level(x % 2 != 0);
		p[1] = level(y % 2 != 0);
	} else {
		p[0] = p[1] = level((x + y) % 2 != 0);
	}
	p[2] = uint8_t((x / 4 + y / 4) % 2 != 0 ? 200 : 40);
	p[3] = 255;
}

// A source that draws a grid pattern into its frame (B, G, R, A).
class GridSource : public PatternSource {
public:
	GridSource(Grid grid, int32_t width, int32_t height) : PatternSource(0, width, height), fGrid(grid) {}

protected:
	void Paint(int32_t x, int32_t y, uint8_t* p) const override { GridPixel(fGrid, x, y, p); }

private:
	Grid fGrid;
};

// Where a grid layer lands: its source of sourceWidth x sourceHeight shown
// at scale in the middle of a width x height picture.
struct GridPlacement {
	int32_t width, height;
	int32_t sourceWidth, sourceHeight;
	float scale;
};

// Compares a read-back picture (B, G, R, A, top row first) with the grid
// as the layer should show it: each output pixel inside the layer is the
// average of the source pixels it covers (one at 1:1, a 2 x 2 block at a
// 2:1 reduction), within 1; every pixel of the layer is checked, its
// outermost rows and columns too. Pixels two away from the layer (past
// the one a border fringe may touch) are black.
::testing::AssertionResult ShowsGrid(const std::vector<uint8_t>& read, Grid grid, const GridPlacement& place)
{
	const int32_t shownWidth = int32_t(float(place.width) * place.scale);
	const int32_t shownHeight = int32_t(float(place.height) * place.scale);
	const int32_t left = (place.width - shownWidth) / 2, top = (place.height - shownHeight) / 2;
	const int32_t ratio = place.sourceWidth / shownWidth;
	int64_t bad = 0;
	std::string first;
	auto check = [&](int32_t x, int32_t y, const int* expected) {
		const uint8_t* got = read.data() + (size_t(y) * place.width + size_t(x)) * 4;
		for (int c = 0; c < 3; c++) {
			if (std::abs(int(got[c]) - expected[c]) > 1 && bad++ < 6) {
				first += " (" + std::to_string(x) + "," + std::to_string(y) + ") channel " + std::to_string(c) + ": " +
					std::to_string(got[c]) + " for " + std::to_string(expected[c]);
			}
		}
	};
	for (int32_t y = 0; y < shownHeight; y++) {
		for (int32_t x = 0; x < shownWidth; x++) {
			int sum[3] = {};
			for (int32_t dy = 0; dy < ratio; dy++) {
				for (int32_t dx = 0; dx < ratio; dx++) {
					uint8_t p[4];
					GridPixel(grid, x * ratio + dx, y * ratio + dy, p);
					for (int c = 0; c < 3; c++)
						sum[c] += p[c];
				}
			}
			// Halves round either way.
			int expected[3];
			for (int c = 0; c < 3; c++)
				expected[c] = (sum[c] + ratio * ratio / 2) / (ratio * ratio);
			check(left + x, top + y, expected);
		}
	}
	if (left >= 2) {
		const int black[3] = {};
		for (int32_t y = top; y < top + shownHeight; y += 7) {
			check(left - 2, y, black);
			check(left + shownWidth + 1, y, black);
		}
		for (int32_t x = left; x < left + shownWidth; x += 7) {
			check(x, top - 2, black);
			check(x, top + shownHeight + 1, black);
		}
	}
	if (bad == 0)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << bad << " channels off by more than 1:" << first;
}

// A theater of a 1280 x 720 program composed by the real render program
// into a hostless output view, through the view's scene renderer and a
// scene cache that loads the one-quad scene.
class roOGL3DSceneRendererTest : public OGLFixture {
protected:
	void SetUp() override
	{
		OGLFixture::SetUp();
		zGLContext::ClearCurrent();
		moMediaRecord format = OGLFormat(kViewWidth, kViewHeight, 'rgba');
		roMediaBuffer* view = nullptr;
		ASSERT_EQ(fGroup->CreateOutputDevice(nullptr, &format, 0, &view), 0);
		fView.Reset(static_cast<roOGLOutputView*>(view));
		roXIOskAssets* assets = nullptr;
		ASSERT_EQ(fGroup->QueryInterface(kroXIOskAssets, (void**)&assets), 0);
		fSceneCache = std::make_unique<roTestSceneCache>(30, assets->GetTextureSet(), assets->GetObjectLibrary());
		assets->Release();
	}
	void TearDown() override
	{
		fProgram.reset();
		fRenderers.Clear();
		{
			zGLCurrentScope scope(fView->GetContext());
			fSceneCache.reset();
		}
		fView.Reset();
		OGLFixture::TearDown();
	}

	static int32_t Event(roTheater& theater, int32_t type, int32_t parent, int32_t sourceID = 0)
	{
		theater.LockWrite();
		const int32_t id = theater.AddEvent(type, parent, nullptr, sourceID, 0, 0);
		theater.UnlockWrite();
		return id;
	}
	int32_t Event(int32_t type, int32_t parent, int32_t sourceID = 0) { return Event(fTheater, type, parent, sourceID); }
	// A layer group of the key holding one source; its record carries the
	// layer's geometry.
	static zRecord* Layer(roTheater& theater, int32_t parent, int32_t key, int32_t sourceID, int32_t channel)
	{
		const int32_t layer = Event(theater, roTheater::kTypeGroup, parent);
		const int32_t source = Event(theater, roTheater::kTypeSource, layer, sourceID);
		theater.LockWrite();
		theater.SetEventInt32(layer, kRoFieldZorder, key);
		theater.SetEventInt32(source, kRoFieldChannelID, channel);
		zRecord* record = theater.GetRecord(layer);
		theater.UnlockWrite();
		return record;
	}
	zRecord* Layer(int32_t parent, int32_t key, int32_t sourceID, int32_t channel)
	{
		return Layer(fTheater, parent, key, sourceID, channel);
	}
	// A program of one grid layer at the placement's scale, composed by a
	// render program of its own into the output view (read back at the
	// view's size) or through a theater snapshot (at the snapshot's).
	std::vector<uint8_t> GridPicture(Grid grid, const GridPlacement& place, bool throughSnapshot)
	{
		roTheater theater{ 0, kSecond };
		roLookupCache renderers;
		zRecord* layer = Layer(theater, Event(theater, roTheater::kTypeGroup, theater.GetMainSceneID()), 1, 501, 1);
		theater.LockWrite();
		layer->SetFloatPoint(kSoFieldScale, zFloatPoint(place.scale, place.scale));
		theater.UnlockWrite();
		renderers.Add(new GridSource(grid, place.sourceWidth, place.sourceHeight), 501, 0, false);
		std::vector<uint8_t> read(size_t(place.width) * place.height * 4);
		if (throughSnapshot) {
			roTheaterSnapshot snapshot(fGroup, 7, 0, fSceneCache.get());
			EXPECT_EQ(snapshot.Render(&theater, &renderers, int32_t(read.size()), read.data(), 0, nullptr), 0);
		} else {
			roRenderProgram program(fGroup, fView.Get(), &theater, &renderers, 7, 0);
			program.SetSceneCache(fSceneCache.get());
			program.SetRenderParams(mo_time_rec{});
			EXPECT_EQ(program.Build(roRenderProgram::kBuildNoAdaptation, 0), 0);
			EXPECT_EQ(program.Execute(), 0);
			int32_t bytes = 0;
			EXPECT_EQ(fView->ReadOutput(read.data(), int32_t(read.size()), &bytes), 0);
			fView->EndReadOutput();
		}
		renderers.Clear();
		return read;
	}
	PatternSource* Source(int32_t sourceID, int32_t seed, int32_t width, int32_t height)
	{
		auto* source = new PatternSource(seed, width, height);
		fRenderers.Add(source, sourceID, 0, false);
		return source;
	}
	// One pass at time 0; the view read back, B, G, R, A, top row first.
	std::vector<uint8_t> Pass()
	{
		if (!fProgram) {
			fProgram = std::make_unique<roRenderProgram>(fGroup, fView.Get(), &fTheater, &fRenderers, 7, 0);
			fProgram->SetSceneCache(fSceneCache.get());
		}
		fProgram->SetRenderParams(mo_time_rec{});
		EXPECT_EQ(fProgram->Build(roRenderProgram::kBuildNoAdaptation, 0), 0);
		EXPECT_EQ(fProgram->Execute(), 0);
		std::vector<uint8_t> read(size_t(kViewWidth) * kViewHeight * 4);
		int32_t bytes = 0;
		EXPECT_EQ(fView->ReadOutput(read.data(), int32_t(read.size()), &bytes), 0);
		fView->EndReadOutput();
		return read;
	}

	xRef<roOGLOutputView> fView;
	std::unique_ptr<roTestSceneCache> fSceneCache;
	roTheater fTheater{ 0, kSecond };
	roLookupCache fRenderers;
	std::unique_ptr<roRenderProgram> fProgram;
};

// Layers of keys 5, -3, 5 and 10,000,000 in one program: the full-frame
// layer -3 under layer 5, whose first input sits on the one-quad scene's
// object at half size in the middle (its second input feeds an object the
// scene does not have), and nothing of the layer at the key limit.
TEST_F(roOGL3DSceneRendererTest, LayersComposeWhereTheOneQuadScenePutsTheirInputs)
{
	const int32_t program = Event(roTheater::kTypeGroup, fTheater.GetMainSceneID());
	zRecord* front = Layer(program, 5, 101, 1);
	Layer(program, -3, 102, 1);
	Layer(program, 5, 103, 2);
	Layer(program, ro3DSceneRenderer::kLayerKeyLimit, 104, 1);
	fTheater.LockWrite();
	front->SetFloatPoint(kSoFieldScale, zFloatPoint(0.5f, 0.5f));
	fTheater.UnlockWrite();
	Source(101, 1, kViewWidth / 2, kViewHeight / 2);
	Source(102, 2, kViewWidth, kViewHeight);
	Source(103, 3, kViewWidth, kViewHeight);
	Source(104, 4, kViewWidth, kViewHeight);

	const std::vector<uint8_t> read = Pass();
	// Every layer shows the default border decoration, whose transparent
	// frame fades the one-texel edge expansion around the layer: the
	// one-pixel ring just outside the front layer mixes both layers and is
	// passed over; every other pixel, the picture's edges too, is exact.
	const int32_t left = kViewWidth / 4, top = kViewHeight / 4;
	const int32_t right = left + kViewWidth / 2, bottom = top + kViewHeight / 2;
	auto onEdge = [&](int32_t x, int32_t y) {
		const bool ringX = (x == left - 1 || x == right) && y >= top - 1 && y <= bottom;
		const bool ringY = (y == top - 1 || y == bottom) && x >= left - 1 && x <= right;
		return ringX || ringY;
	};
	int32_t worst = 0;
	int64_t bad = 0;
	int64_t compared = 0;
	for (int32_t y = 0; y < kViewHeight; y++) {
		for (int32_t x = 0; x < kViewWidth; x++) {
			if (onEdge(x, y))
				continue;
			const bool inFront = x >= left && x < left + kViewWidth / 2 && y >= top && y < top + kViewHeight / 2;
			uint8_t expected[4];
			if (inFront)
				PatternPixel(1, x - left, y - top, expected);
			else
				PatternPixel(2, x, y, expected);
			const uint8_t* got = read.data() + (size_t(y) * kViewWidth + size_t(x)) * 4;
			for (int c = 0; c < 3; c++) {
				const int diff = std::abs(int(got[c]) - int(expected[c]));
				if (diff > 1 && ++bad < 12)
					ADD_FAILURE() << "at " << x << "," << y << " channel " << c << ": " << int(got[c]) << " for "
								  << int(expected[c]);
				worst = std::max(worst, diff);
			}
			compared++;
		}
	}
	EXPECT_LE(worst, 1) << bad;
	EXPECT_GT(compared, int64_t(kViewWidth) * kViewHeight * 99 / 100);
	// The scenes taken for the layers were all given back.
	EXPECT_EQ(fSceneCache->UseCount(roTestSceneCache::kQuadID), 0);
	// The render program is the frame provider of the renderer's passes.
	xRef<roRenderer> renderer(fView->GetVideoTargetRenderer());
	soXIOGLDrawingFunctions* functions = nullptr;
	ASSERT_EQ(renderer->QueryInterface(ksoXIOGLDrawingFunctions, (void**)&functions), 0);
	xRef<soXIOGLDrawingFunctions> hold(functions);
	EXPECT_EQ(functions->ReleaseLiveTexture(nullptr), -22);
}

}  // namespace

namespace {

// A layer at 1:1 shows its source pixel for pixel, to its outermost rows
// and columns; a layer at half size shows the average of each 2 x 2 block
// everywhere (its sampling points fall between the source's pixel centres
// all over, not only in the middle). In the output view and in a theater
// snapshot, whose 180 x 120 picture shows a 360 x 240 source at 2:1.
TEST_F(roOGL3DSceneRendererTest, LayersSampleTheirSourcesOnThePixelGrid)
{
	const struct {
		const char* what;
		GridPlacement place;
		bool throughSnapshot;
	} kCases[] = {
		{ "view, full size", { kViewWidth, kViewHeight, kViewWidth, kViewHeight, 1.0f }, false },
		{ "view, half size", { kViewWidth, kViewHeight, kViewWidth, kViewHeight, 0.5f }, false },
		{ "snapshot, full size", { 180, 120, 180, 120, 1.0f }, true },
		{ "snapshot, half size", { 180, 120, 180, 120, 0.5f }, true },
		{ "snapshot of a source twice its size", { 180, 120, 360, 240, 1.0f }, true },
	};
	for (const auto& c : kCases) {
		for (Grid grid : { Grid::kLines, Grid::kChecker }) {
			SCOPED_TRACE(std::string(c.what) + (grid == Grid::kLines ? ", lines" : ", checker"));
			const std::vector<uint8_t> read = GridPicture(grid, c.place, c.throughSnapshot);
			EXPECT_TRUE(ShowsGrid(read, grid, c.place));
		}
	}
	EXPECT_EQ(fSceneCache->UseCount(roTestSceneCache::kQuadID), 0);
}

}  // namespace

namespace {

// An 'rgb ' picture is opaque whatever its sources leave in the fourth
// byte: a full-frame layer whose padding is 0 covers the layer below it
// (the premultiplied blend would otherwise add the lower picture to it).
TEST_F(roOGL3DSceneRendererTest, AnOpaquePictureCoversTheLayerBelowWhateverItsPaddingHolds)
{
	xRef<roOGLTexture> below(NewTexture(kViewWidth, kViewHeight, 'rgb '));
	xRef<roOGLTexture> above(NewTexture(kViewWidth, kViewHeight, 'rgb '));
	for (auto [frame, pixel] : { std::pair{ below.Get(), 0xFF00C020u }, { above.Get(), 0x002040E0u } }) {
		auto* pixels = static_cast<uint32_t*>(frame->LockPixels());
		std::fill(pixels, pixels + size_t(kViewWidth) * kViewHeight, pixel);
		frame->UnlockPixels();
	}
	zRecord layers[2];
	roFrameRef inputs[2];
	for (int i = 0; i < 2; i++) {
		inputs[i].frame = i == 0 ? below.Get() : above.Get();
		inputs[i].groupOrder = i + 1;
		inputs[i].channel = 1;
		inputs[i].sourceID = 301 + i;
		inputs[i].eventRecord = &layers[i];
	}
	xRef<roRenderer> renderer(fView->GetVideoTargetRenderer());
	renderer->SetBufferGroup(fGroup);
	roFrameRef output;
	output.frame = fView.Get();
	roRenderContext context;
	context.sceneCache = fSceneCache.get();
	fView->WillRenderSources();
	fView->DidRenderSources();
	fView->SetRenderParams(mo_time_rec{});
	below->CommitPixels();
	above->CommitPixels();
	fView->ClearPixels();
	ASSERT_EQ(renderer->Render(inputs, 2, &output, 1, &context), 0);
	fView->DidComposite(0);
	std::vector<uint8_t> read(size_t(kViewWidth) * kViewHeight * 4);
	int32_t bytes = 0;
	ASSERT_EQ(fView->ReadOutput(read.data(), int32_t(read.size()), &bytes), 0);
	const uint8_t* p = read.data() + (size_t(kViewHeight / 2) * kViewWidth + kViewWidth / 2) * 4;
	const int kAbove[4] = { 0xE0, 0x40, 0x20, 0xFF };
	for (int c = 0; c < 4; c++)
		EXPECT_NEAR(p[c], kAbove[c], 1) << c;
	renderer->Stop();
}

}  // namespace

namespace {

// Two shots' layers through a smooth transition (no transition renderer,
// no transition scene): the scene renderer draws the merged morph itself,
// built once while progress rises. Both layers show input 0 of the
// one-quad scene with the default build (a fade in place), so the morph
// cross-fades them: at progress t the picture is (1 - t) A + t B, with no
// dip half-way (two fades stacked would give A / 2 + B / 4 there).
TEST_F(roOGL3DSceneRendererTest, ASmoothTransitionMixesTheTwoPicturesEvenly)
{
	xRef<roOGLTexture> a(NewTexture(kViewWidth, kViewHeight, 'rgb '));
	xRef<roOGLTexture> b(NewTexture(kViewWidth, kViewHeight, 'rgb '));
	for (auto [frame, colour] : { std::pair{ a.Get(), 0x00C00020u }, { b.Get(), 0x002040E0u } }) {
		auto* pixels = static_cast<uint32_t*>(frame->LockPixels());
		std::fill(pixels, pixels + size_t(kViewWidth) * kViewHeight, colour | 0xFF000000u);
		frame->UnlockPixels();
	}
	zRecord layerA, layerB;
	roFrameRef inputs[2];
	inputs[0].frame = a.Get();
	inputs[1].frame = b.Get();
	for (int i = 0; i < 2; i++) {
		inputs[i].groupOrder = 1;
		inputs[i].channel = 1;
		inputs[i].sourceID = 201 + i;
		inputs[i].transitionID = 9;
		inputs[i].inputIndex = i;
		inputs[i].eventRecord = i == 0 ? &layerA : &layerB;
	}
	xRef<roRenderer> renderer(fView->GetVideoTargetRenderer());
	renderer->SetBufferGroup(fGroup);
	roFrameRef output;
	output.frame = fView.Get();
	roRenderContext context;
	context.sceneCache = fSceneCache.get();
	std::vector<uint8_t> read(size_t(kViewWidth) * kViewHeight * 4);
	const int kA[3] = { 0x20, 0x00, 0xC0 }, kB[3] = { 0xE0, 0x40, 0x20 };
	for (float progress : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f }) {
		SCOPED_TRACE(progress);
		fView->WillRenderSources();
		fView->DidRenderSources();
		fView->SetRenderParams(mo_time_rec{});
		a->CommitPixels();
		b->CommitPixels();
		fView->ClearPixels();
		context.progress = progress;
		ASSERT_EQ(renderer->Render(inputs, 2, &output, 1, &context), 0);
		fView->DidComposite(0);
		int32_t bytes = 0;
		ASSERT_EQ(fView->ReadOutput(read.data(), int32_t(read.size()), &bytes), 0);
		const std::pair<int32_t, int32_t> kPlaces[] = { { kViewWidth / 2, kViewHeight / 2 }, { 0, 0 }, { 100, 100 },
			{ kViewWidth - 1, kViewHeight - 1 } };
		for (auto [x, y] : kPlaces) {
			const uint8_t* p = read.data() + (size_t(y) * kViewWidth + size_t(x)) * 4;
			for (int c = 0; c < 3; c++) {
				EXPECT_NEAR(p[c], (1 - progress) * float(kA[c]) + progress * float(kB[c]), 1.0)
					<< x << "," << y << " " << c;
			}
		}
	}
	EXPECT_EQ(fSceneCache->NewScenes(), 1) << "one morph for the whole transition";

	// Objects reach further live textures through the renderer; this pass
	// had no frame provider (no render program).
	soXIOGLDrawingFunctions* functions = nullptr;
	ASSERT_EQ(renderer->QueryInterface(ksoXIOGLDrawingFunctions, (void**)&functions), 0);
	xRef<soXIOGLDrawingFunctions> hold(functions);
	GLuint texture = 7;
	roMediaFrame* frame = nullptr;
	bool reused = false;
	EXPECT_EQ(functions->GetLiveTexture(5, &layerA, &texture, nullptr, nullptr, 8, &reused, &frame), -29);
	EXPECT_EQ(functions->ReleaseLiveTexture(a.Get()), -29);
	renderer->Stop();
}

}  // namespace

namespace {

// A transition scene shows the outgoing scene on its object 0 and the
// incoming one on its object 1. When progress falls back the morph is
// built again on the previous one, which goes on showing the scenes it was
// built on.
TEST_F(roOGL3DSceneRendererTest, ATransitionSceneIsRebuiltOnItsPreviousMorphWhenProgressFalls)
{
	constexpr int32_t kTransitionScene = 40;
	fSceneCache->fTexts[kTransitionScene] =
		"LWSC\n3\n\nLoadObjectLayer 1 A.lwo\nShowObject 6 0\nLoadObjectLayer 1 B.lwo\nShowObject 6 1\n";
	xRef<roOGLTexture> a(NewTexture(kViewWidth, kViewHeight, 'rgb '));
	xRef<roOGLTexture> b(NewTexture(kViewWidth, kViewHeight, 'rgb '));
	zRecord layerA, layerB;
	roFrameRef inputs[2];
	inputs[0].frame = a.Get();
	inputs[1].frame = b.Get();
	for (int i = 0; i < 2; i++) {
		inputs[i].groupOrder = 1;
		inputs[i].channel = 1;
		inputs[i].sourceID = 301 + i;
		inputs[i].transitionID = 11;
		inputs[i].inputIndex = i;
		inputs[i].eventRecord = i == 0 ? &layerA : &layerB;
	}
	xRef<roRenderer> renderer(fView->GetVideoTargetRenderer());
	renderer->SetBufferGroup(fGroup);
	roFrameRef output;
	output.frame = fView.Get();
	roRenderContext context;
	context.sceneCache = fSceneCache.get();
	context.sceneID = kTransitionScene;
	for (float progress : { 0.2f, 0.6f, 0.3f, 0.1f, 0.7f }) {
		SCOPED_TRACE(progress);
		fView->WillRenderSources();
		fView->DidRenderSources();
		fView->SetRenderParams(mo_time_rec{});
		fView->ClearPixels();
		context.progress = progress;
		ASSERT_EQ(renderer->Render(inputs, 2, &output, 1, &context), 0);
		fView->DidComposite(0);
	}
	EXPECT_EQ(fSceneCache->UseCount(kTransitionScene), 0);
	renderer->Stop();
}

}  // namespace

namespace {

// A source that fills its frame with one colour (0x00RRGGBB).
class ColourSource : public PatternSource {
public:
	ColourSource(uint32_t rgb, int32_t width, int32_t height) : PatternSource(0, width, height), fRGB(rgb) {}

protected:
	void Paint(int32_t, int32_t, uint8_t* p) const override
	{
		p[0] = uint8_t(fRGB);
		p[1] = uint8_t(fRGB >> 8);
		p[2] = uint8_t(fRGB >> 16);
		p[3] = 255;
	}

private:
	uint32_t fRGB;
};

// A take with a filter transition over the whole program: a dissolve
// event under the main scene whose inputs are the layer roots, while the
// layer that changes shots holds its own plain transition from the
// outgoing group to the incoming copy. The view shows the old program
// fading into the new one with the dissolve's progress.
TEST_F(roOGL3DSceneRendererTest, AProgramDissolveFadesFromTheOldProgramToTheNewOne)
{
	constexpr uint32_t kOld = 0x2080C0, kNew = 0xE0F040;
	fRenderers.Add(new ColourSource(kOld, 720, 480), 101, 0, false);
	fRenderers.Add(new ColourSource(kNew, 720, 480), 102, 0, false);
	auto* dissolve = new roCoreImageFilterRenderer("CIDissolveTransition");
	dissolve->SetResourcePaths(zTestPath("Z_ENGINE_RESOURCES", "filters.glsl").c_str(), zTestPath("Z_ENGINE_RESOURCES", "CIShading.tiff").c_str());
	fRenderers.Add(dissolve, 301, 0, false);

	const int32_t scene = fTheater.GetMainSceneID();
	const int32_t zorders[6] = { -101, 1, 100, -100, 110, 111 };  // audio, normal, overlay, underlay, text, top
	int32_t roots[6] = {};
	for (int32_t i = 0; i < 6; i++)
		roots[i] = Event(roTheater::kTypeShot, scene);
	const int32_t outgoing = Event(roTheater::kTypeShot, roots[1]);
	const int32_t onAir = Event(roTheater::kTypeShot, outgoing);
	const int32_t oldSource = Event(roTheater::kTypeSource, onAir, 101);
	const int32_t incoming = Event(roTheater::kTypeShot, roots[1]);
	const int32_t newSource = Event(roTheater::kTypeSource, incoming, 102);
	const int32_t plain = Event(roTheater::kTypeTransition, roots[1]);
	const int32_t program = Event(roTheater::kTypeTransition, scene, 301);
	const int64_t from = kSecond, duration = kSecond;
	fTheater.LockWrite();
	for (int32_t i = 0; i < 6; i++)
		fTheater.SetEventInt32(roots[i], kRoFieldZorder, zorders[i]);
	fTheater.SetEventInt32(oldSource, kRoFieldChannelID, 1);
	fTheater.SetEventInt32(newSource, kRoFieldChannelID, 1);
	const int32_t sides[2] = { outgoing, incoming };
	fTheater.AddIndexEntries(plain, sides, 2);
	fTheater.AddIndexEntries(program, roots, 5);
	for (int32_t id : { outgoing, plain, program })
		fTheater.SetEventAction(id, from, duration, roTheater::kActionHoldOnce);
	fTheater.UnlockWrite();

	fProgram = std::make_unique<roRenderProgram>(fGroup, fView.Get(), &fTheater, &fRenderers, 7, 0);
	fProgram->SetSceneCache(fSceneCache.get());
	std::vector<uint8_t> read(size_t(kViewWidth) * kViewHeight * 4);
	auto centre = [&](int64_t time) {
		mo_time_rec tick;
		tick.media_time = time;
		tick.system_time = time;
		fProgram->SetRenderParams(tick);
		EXPECT_EQ(fProgram->Build(0, 0), 0);
		EXPECT_EQ(fProgram->Execute(), 0);
		int32_t bytes = 0;
		EXPECT_EQ(fView->ReadOutput(read.data(), int32_t(read.size()), &bytes), 0);
		fView->EndReadOutput();
		const uint8_t* p = read.data() + (size_t(kViewHeight / 2) * kViewWidth + kViewWidth / 2) * 4;
		return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
	};
	for (float progress : { 0.0f, 0.25f, 0.5f, 0.75f }) {
		SCOPED_TRACE(progress);
		const uint32_t shown = centre(from + int64_t(progress * float(duration)));
		for (int shift : { 16, 8, 0 }) {
			const float a = float((kOld >> shift) & 0xff), b = float((kNew >> shift) & 0xff);
			EXPECT_NEAR(float((shown >> shift) & 0xff), a + (b - a) * progress, 2.0f) << std::hex << shown;
		}
	}
	centre(from + duration);
	EXPECT_EQ(centre(from + duration + kSecond / 30), kNew);
	EXPECT_EQ(fTheater.GetRecord(program), nullptr) << "the dissolve ends with its time";
}

}  // namespace
