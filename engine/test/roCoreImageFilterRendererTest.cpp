/*
 * Draws small pictures through roCoreImageFilterRenderer on a GL context, judges the pixels read
 * back, and checks the editor panels and the mold that makes renderers. Draw builds the frame
 * references and render context, renders into a fresh target and returns both the result and the
 * pixels. The renderer reaches its manager through the context's output view, here roManagerView,
 * so renderers drawn within one test share that view's manager. Still filters come from the record
 * SetFilterList fills, which has to happen before Draw; a transition comes from the name given to
 * Make.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "roCoreImageFilterRenderer.h"
#include "roFieldIDs.h"
#include "roFilterAccessor.h"
#include "roFilterLibrary.h"
#include "roMediaBuffer.h"
#include "roMold.h"
#include "roFilterTestPictures.h"
#include "roOGLTestSupport.h"
#include "xRef.h"
#include "zGUIAccessor.h"
#include "zList.h"
#include "zRecord.h"
#include "zString.h"
#include "zTestPaths.h"

namespace {

// The output view as the filter renderer sees it: a lender of work slots.
class roManagerView : public roMediaBuffer {
public:
	// Names other than the manager's, null included, go to the base class. The null check comes
	// first because strcmp may not be given null.
	int32_t QueryInterface(const char* name, void** out) override
	{
		if (name != nullptr && std::strcmp(name, kroXICoreImageManager) == 0)
			return fManager->QueryInterface(name, out);
		return roMediaBuffer::QueryInterface(name, out);
	}

	// Declared ahead of fManager, which is constructed with its address: members are built in this
	// order and destroyed in reverse, so the library outlives the view's reference to the manager.
	roFilterLibrary fLibrary;
	xRef<roCoreImageManager> fManager{ new roCoreImageManager(&fLibrary) };
};

// A layer event whose filter event (type 7) holds the list.
struct Description {
	const char* type;
	std::vector<std::pair<const char*, float>> floats;
};

// Empties the event first, so a new list never mixes with an earlier one. The renderer notices a
// changed list by its stamp, so a second call within one test needs a different stamp.
void SetFilterList(zRecord* event, const std::vector<Description>& descriptions, int32_t stamp)
{
	while (event->ChildCount() > 0)
		delete event->RemoveChild(0);
	auto* filterEvent = new zRecord("event");
	filterEvent->SetInt32(kRoFieldEventType, 7);
	filterEvent->SetInt32(kRoFieldTimestamp, stamp);
	auto* list = new zRecord("filter_list");
	for (const Description& d : descriptions) {
		auto* filter = new zRecord("filter");
		roFilterAccessor accessor(filter);
		accessor.SetNameAndType(d.type, d.type);
		for (const auto& [name, value] : d.floats)
			accessor.SetFloatParameter(name, value);
		list->AddChild(filter);
	}
	filterEvent->AddChild(list);
	event->AddChild(filterEvent);
}


// FFmpeg on raw BGRA pictures: each input file holds the picture ten
// times (a second at 10 frames/s); the output is frame `frame` of the
// filter graph. False when FFmpeg is not there or fails.
bool RunFFmpeg(const std::vector<std::vector<uint32_t>>& pictures, int32_t width, int32_t height,
	const std::string& graph, int32_t frame, std::vector<uint32_t>* out)
{
	if (std::system("ffmpeg -version >/dev/null 2>&1") != 0)
		return false;
	// A writable array, since mkdtemp puts the folder's real name over the six X's.
	char folder[] = "/tmp/ro_filter_ffmpegXXXXXX";
	if (mkdtemp(folder) == nullptr)
		return false;
	const std::string base = folder;
	std::string command = "ffmpeg -v error -nostdin";
	for (size_t i = 0; i < pictures.size(); i++) {
		const std::string path = base + "/in" + std::to_string(i) + ".raw";
		std::ofstream file(path, std::ios::binary);
		for (int32_t copy = 0; copy < 10; copy++)
			file.write(reinterpret_cast<const char*>(pictures[i].data()), std::streamsize(pictures[i].size() * 4));
		// Raw video has no header, so size, pixel format and rate must precede each -i. On a
		// little-endian machine an ARGB word lies in memory as B, G, R, A, hence bgra.
		command += " -f rawvideo -pix_fmt bgra -s " + std::to_string(width) + "x" + std::to_string(height)
			+ " -framerate 10 -i " + path;
	}
	const std::string output = base + "/out.raw";
	// The literal leaves one backslash before the comma for FFmpeg, whose graph syntax would
	// otherwise take that comma for the start of another filter. select drops the frames before
	// the wanted one, and -frames:v 1 stops after it.
	command += " -filter_complex \"" + graph + ",select=eq(n\\," + std::to_string(frame)
		+ ")\" -frames:v 1 -f rawvideo -pix_fmt bgra " + output;
	const bool ran = std::system(command.c_str()) == 0;
	std::ifstream result(output, std::ios::binary);
	out->assign(size_t(width) * height, 0);
	result.read(reinterpret_cast<char*>(out->data()), std::streamsize(out->size() * 4));
	const bool complete = ran && result.gcount() == std::streamsize(out->size() * 4);
	std::system(("rm -rf " + base).c_str());
	return complete;
}

class roCoreImageFilterRendererTest : public OGLFixture {
protected:
	xRef<roCoreImageFilterRenderer> Make(const char* transition)
	{
		xRef<roCoreImageFilterRenderer> renderer(new roCoreImageFilterRenderer(transition));
		renderer->SetResourcePaths(zTestPath("Z_ENGINE_RESOURCES", "filters.glsl").c_str(), zTestPath("Z_ENGINE_RESOURCES", "CIShading.tiff").c_str());
		return renderer;
	}

	// A (and B) drawn at t into an output of A's size, read back as ARGB
	// words in the frames' row order.
	int32_t Draw(roCoreImageFilterRenderer* renderer, roOGLTexture* a, roOGLTexture* b, float t,
		std::vector<uint32_t>* out, int32_t drawnBelow = 0)
	{
		const int32_t width = a->AsInt32(kMoWidth, 0);
		const int32_t height = a->AsInt32(kMoHeight, 0);
		// There are two slots in either case, but Render is given a count of 1 when b is null, so
		// the empty second slot is not offered.
		roFrameRef inputs[2];
		inputs[0].frame = a;
		inputs[0].format = a;
		inputs[0].eventRecord = &fLayer;
		inputs[1].frame = b;
		inputs[1].format = b;
		xRef<roOGLTexture> target(NewTexture(width, height, 'RGBA', roOGLTexture::kFlagTargetOnly));
		roFrameRef output;
		output.frame = target.Get();
		output.format = target.Get();
		roRenderContext context;
		context.progress = t;
		context.drawnBelow = drawnBelow;
		context.ownerRecord = b != nullptr ? &fTransition : nullptr;
		context.outputTarget = fView.Get();
		const int32_t result = renderer->Render(inputs, b != nullptr ? 2 : 1, &output, 1, &context);
		// Reads back even after a failed render, so out still gets width * height words; callers
		// have to check the result first.
		const std::vector<uint8_t> read = ReadTexture(target->FinishAndGetTexture(), width, height);
		out->assign(reinterpret_cast<const uint32_t*>(read.data()),
			reinterpret_cast<const uint32_t*>(read.data()) + size_t(width) * height);
		return result;
	}

	// Holds the filter list that SetFilterList writes and Draw attaches to input 0. GoogleTest
	// builds a new fixture for each test, so lists and manager entries do not carry over.
	zRecord fLayer{ "event" };
	zRecord fTransition{ "event" };
	xRef<roManagerView> fView{ new roManagerView };
};

// Each name must give A at 0 and B at 1, within one level for rounding. At 0.5 it must differ from
// both by more than 8 levels somewhere, which a transition that merely switches pictures would
// fail.
TEST_F(roCoreImageFilterRendererTest, EveryTransitionGoesFromAToB)
{
	// ASSERT macros in here return from the lambda alone; nothing follows the lambda in the test,
	// so a failed one still ends the test.
	RunOnOwnGLThread([&] {
		xRef<roOGLTexture> a(MakePicture(NewTexture(48, 32, 'RGBA'), 0));
		xRef<roOGLTexture> b(MakePicture(NewTexture(48, 32, 'RGBA'), 90));
		for (const char* name : roFilterLibrary::TransitionNames()) {
			SCOPED_TRACE(name);
			xRef<roCoreImageFilterRenderer> renderer = Make(name);
			std::vector<uint32_t> drawn;
			ASSERT_EQ(Draw(renderer.Get(), a.Get(), b.Get(), 0.0f, &drawn), 0);
			EXPECT_LE(MaxDifference(drawn, Words(a.Get())), 1);
			ASSERT_EQ(Draw(renderer.Get(), a.Get(), b.Get(), 1.0f, &drawn), 0);
			EXPECT_LE(MaxDifference(drawn, Words(b.Get())), 1);
			ASSERT_EQ(Draw(renderer.Get(), a.Get(), b.Get(), 0.5f, &drawn), 0);
			EXPECT_GT(MaxDifference(drawn, Words(a.Get())), 8);
			EXPECT_GT(MaxDifference(drawn, Words(b.Get())), 8);
		}
	});
}

// Whether or not the transition blends over draws below it, the caller's
// blending state is as it was once the render is over.
TEST_F(roCoreImageFilterRendererTest, BlendingIsLeftAsFound)
{
	RunOnOwnGLThread([&] {
		xRef<roOGLTexture> a(MakePicture(NewTexture(16, 8, 'RGBA'), 0));
		xRef<roOGLTexture> b(MakePicture(NewTexture(16, 8, 'RGBA'), 90));
		xRef<roCoreImageFilterRenderer> renderer = Make("CIDissolveTransition");
		std::vector<uint32_t> drawn;
		// Both drawing modes meet both starting states, four rounds in all. One starting state
		// alone would miss code that simply forces blending on or off at the end.
		for (int32_t drawnBelow : { 0, roRenderContext::kDrawnBelowBlend }) {
			for (bool enabled : { true, false }) {
				SCOPED_TRACE(testing::Message() << drawnBelow << " " << enabled);
				if (enabled)
					glEnable(GL_BLEND);
				else
					glDisable(GL_BLEND);
				ASSERT_EQ(Draw(renderer.Get(), a.Get(), b.Get(), 0.5f, &drawn, drawnBelow), 0);
				EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, enabled);
			}
		}
	});
}

// The page curl's rolled part is lit through the shading picture, which
// is read on first need; a curl without it cannot be drawn.
TEST_F(roCoreImageFilterRendererTest, PageCurlReadsTheShadingPicture)
{
	RunOnOwnGLThread([&] {
		xRef<roOGLTexture> a(MakeScene(NewTexture(64, 48, 'RGBA'), 0));
		xRef<roOGLTexture> b(MakeScene(NewTexture(64, 48, 'RGBA'), 1));
		xRef<roCoreImageFilterRenderer> renderer = Make("CIPageCurlTransition");
		std::vector<uint32_t> drawn;
		ASSERT_EQ(Draw(renderer.Get(), a.Get(), b.Get(), 0.4f, &drawn), 0);
		// The draw above made the first loan from this test's new manager, so its state is in
		// entry 0; a nonzero texture name shows the picture was loaded.
		EXPECT_NE(fView->fManager->Entry(0).state->shading.texture, 0u);

		// Uses the same manager and GL context as the first renderer, yet the shading texture
		// loaded there does not stand in for the file missing here.
		xRef<roCoreImageFilterRenderer> blind = Make("CIPageCurlTransition");
		blind->SetResourcePaths(zTestPath("Z_ENGINE_RESOURCES", "filters.glsl").c_str(), "/nonexistent/CIShading.tiff");
		EXPECT_EQ(Draw(blind.Get(), a.Get(), b.Get(), 0.4f, &drawn), -1);
	});
}

// Filters that leave a picture as it is, alone and chained; then one that
// does not, and a list change the renderer must notice by its stamp.
TEST_F(roCoreImageFilterRendererTest, ChainsFollowTheFilterList)
{
	RunOnOwnGLThread([&] {
		xRef<roOGLTexture> a(MakeScene(NewTexture(40, 24, 'RGBA'), 0));
		xRef<roCoreImageFilterRenderer> renderer = Make("");
		std::vector<uint32_t> drawn;
		SetFilterList(&fLayer, {}, 1);
		ASSERT_EQ(Draw(renderer.Get(), a.Get(), nullptr, 0.0f, &drawn), 0);  // nothing drawn, no error

		// Zero intensity, angle and radius change nothing, nor do colour controls left at their
		// defaults. The limit of 2 levels leaves room for rounding along the four filters.
		SetFilterList(&fLayer,
			{ { "CIColorControls", {} }, { "CISepiaTone", { { "inputIntensity", 0.0f } } },
				{ "CIHueAdjust", { { "inputAngle", 0.0f } } }, { "CIGaussianBlur", { { "inputRadius", 0.0f } } } },
			2);
		ASSERT_EQ(Draw(renderer.Get(), a.Get(), nullptr, 0.0f, &drawn), 0);
		EXPECT_LE(MaxDifference(drawn, Words(a.Get())), 2);

		// Same renderer and record, but stamp 3 instead of 2: were the old chain kept, the picture
		// would stay coloured and fail the grey check.
		SetFilterList(&fLayer, { { "CIColorControls", { { "inputSaturation", 0.0f } } } }, 3);
		ASSERT_EQ(Draw(renderer.Get(), a.Get(), nullptr, 0.0f, &drawn), 0);
		for (uint32_t word : drawn) {
			const int32_t r = (word >> 16) & 0xFF;
			const int32_t g = (word >> 8) & 0xFF;
			const int32_t b = word & 0xFF;
			ASSERT_LE(std::abs(r - g) + std::abs(g - b), 2);  // grey
		}
		EXPECT_GT(MaxDifference(drawn, Words(a.Get())), 50);
	});
}

// The same frames through FFmpeg: the dissolve is its "fade" transition
// (frame 3 of a one-second fade at 10 frames/s is progress 0.3); the blur
// is close to its Gaussian (edges left out: each treats them its own way).
TEST_F(roCoreImageFilterRendererTest, AgreesWithFFmpeg)
{
	RunOnOwnGLThread([&] {
		const int32_t width = 160;
		const int32_t height = 96;
		xRef<roOGLTexture> a(MakeScene(NewTexture(width, height, 'RGBA'), 0));
		xRef<roOGLTexture> b(MakeScene(NewTexture(width, height, 'RGBA'), 1));
		std::vector<uint32_t> theirs;
		// A failure of this first run for whatever reason, not just a missing xfade, skips the
		// test. GTEST_SKIP returns from the lambda, so the blur part is not reached either.
		if (!RunFFmpeg({ Words(a.Get()), Words(b.Get()) }, width, height,
				"[0][1]xfade=transition=fade:duration=1:offset=0", 3, &theirs))
			GTEST_SKIP() << "no ffmpeg with xfade";
		std::vector<uint32_t> ours;
		ASSERT_EQ(Draw(Make("CIDissolveTransition").Get(), a.Get(), b.Get(), 0.3f, &ours), 0);
		// With 255 as the peak, 40 dB is a root mean square error of 255 / 100 = 2.55 levels.
		EXPECT_GE(PSNR(ours, theirs, width, 0), 40.0);

		// Sigma 3 blurs at full size (49 dB here), 8 on every second pixel
		// and spread back with the linear filter (40 dB).
		for (int32_t sigma : { 3, 8 }) {
			SCOPED_TRACE(sigma);
			ASSERT_TRUE(RunFFmpeg({ Words(a.Get()) }, width, height,
				"[0]gblur=sigma=" + std::to_string(sigma) + ":steps=6", 0, &theirs));
			SetFilterList(&fLayer, { { "CIGaussianBlur", { { "inputRadius", float(sigma) } } } }, sigma);
			ASSERT_EQ(Draw(Make("").Get(), a.Get(), nullptr, 0.0f, &ours), 0);
			// The margin of 3 * sigma grows with the blur, whose kernel reaches further over the
			// edge: 9 pixels for sigma 3, and 24 for sigma 8, leaving 112 x 48 of 160 x 96.
			EXPECT_GE(PSNR(ours, theirs, width, 3 * sigma), 36.0);
			EXPECT_LT(PSNR(Words(a.Get()), theirs, width, 3 * sigma), 25.0);  // a blur it is
		}
	});
}

TEST_F(roCoreImageFilterRendererTest, FailuresAreResults)
{
	RunOnOwnGLThread([&] {
		xRef<roOGLTexture> a(MakePicture(NewTexture(16, 16, 'RGBA'), 0));
		xRef<roOGLTexture> b(MakePicture(NewTexture(16, 16, 'RGBA'), 90));
		xRef<roCoreImageFilterRenderer> renderer = Make("CIDissolveTransition");
		std::vector<uint32_t> drawn;
		renderer->SetResourcePaths("/nonexistent/filters.glsl", nullptr);
		EXPECT_NE(Draw(renderer.Get(), a.Get(), b.Get(), 0.5f, &drawn), 0);
		// The same renderer draws once the shader file can be found, so the first failure does not
		// stick. A dissolve needs no shading picture, hence the null path.
		renderer->SetResourcePaths(zTestPath("Z_ENGINE_RESOURCES", "filters.glsl").c_str(), nullptr);
		EXPECT_EQ(Draw(renderer.Get(), a.Get(), b.Get(), 0.5f, &drawn), 0);  // tried again

		roRenderContext context;
		roFrameRef none;
		EXPECT_EQ(renderer->Render(&none, 0, nullptr, 0, &context), -1);
		roFrameRef input;
		input.frame = a.Get();
		input.format = a.Get();
		EXPECT_EQ(renderer->Render(&input, 1, nullptr, 0, &context), -1);  // no output view
		xRef<roMediaBuffer> plain(new roMediaBuffer);
		context.outputTarget = plain.Get();
		EXPECT_EQ(renderer->Render(&input, 1, nullptr, 0, &context), -1);  // no manager
	});
}

// The editor's panels through the renderer: the still filter of the
// index, or the transition's with the values its state starts with (the
// library's own panels are checked with the library).
TEST_F(roCoreImageFilterRendererTest, PanelsAndNames)
{
	xRef<roCoreImageFilterRenderer> chain = Make(nullptr);
	EXPECT_EQ(chain->Type(), uint32_t('RcCI'));
	EXPECT_EQ(chain->GetFlags(), 0x22u);
	// Asserted because the indices below rest on it: 0 to 3 are valid, 4 is one past the end and
	// -1 lies before the start.
	ASSERT_EQ(chain->FilterCount(), 4);
	zString name;
	EXPECT_EQ(chain->FilterName(0, name), 0);
	EXPECT_STREQ(name.String(), "CIColorControls");
	EXPECT_EQ(chain->FilterDisplayName(1, name), 0);
	EXPECT_STREQ(name.String(), "Gaussian Blur");
	EXPECT_EQ(chain->FilterName(4, name), -1);
	zRecord unused;
	EXPECT_EQ(chain->FilterParameters(-1, unused), -1);

	struct Slider {
		const char* renderer;
		int32_t index;
		const char* key;
		float min, max, value;
	};
	// The curl's angle starts at -pi / 5, or -36 degrees, and its radius at 70. The manager's
	// tests expect the same two values in a new page curl, so a change there has to be made here
	// too.
	const Slider sliders[] = {
		{ "", 1, "inputRadius", 0.0f, 100.0f, 10.0f },  // still filter 1
		{ "CIPageCurlTransition", 0, "inputAngle", -3.1415927f, 3.1415927f, -0.6283185f },
		{ "CIPageCurlTransition", 0, "inputRadius", 0.01f, 400.0f, 70.0f },
	};
	for (const Slider& s : sliders) {
		SCOPED_TRACE(std::string(s.renderer) + " " + s.key);
		zRecord panel;
		// The renderer is a temporary, released when this statement ends, so the panel has to
		// stand on its own afterwards.
		ASSERT_EQ(Make(s.renderer)->FilterParameters(s.index, panel), 0);
		zGUIAccessor reader(&panel);
		bool found = false;
		for (int32_t i = 0; i < reader.WidgetCount(); i++) {
			zString key;
			zString title;
			float min = 0, max = 0, value = 0;
			if (reader.GetSliderInfo(i, &key, &title, &min, &max, &value) != 0 || key != s.key)
				continue;
			found = true;
			EXPECT_FLOAT_EQ(min, s.min);
			EXPECT_FLOAT_EQ(max, s.max);
			EXPECT_FLOAT_EQ(value, s.value);
		}
		// Without this a panel lacking the slider would pass, since the comparisons in the loop
		// would not run.
		EXPECT_TRUE(found);
	}

	zRecord curl;
	ASSERT_EQ(Make("CIPageCurlTransition")->FilterParameters(7, curl), 0);  // the index is not used
	zGUIAccessor reader(&curl);
	std::vector<std::pair<std::string, int32_t>> popups;
	for (int32_t i = 0; i < reader.WidgetCount(); i++) {
		zString key;
		zString title;
		int32_t value = 0;
		if (reader.GetPopupInfo(i, &key, &title, &value) == 0)
			popups.emplace_back(key.String(), value);
	}
	const std::vector<std::pair<std::string, int32_t>> expected = { { "inputBacksideImage", 1 },
		{ "inputShadingImage", 3 } };
	EXPECT_EQ(popups, expected);
}

TEST_F(roCoreImageFilterRendererTest, MoldDescribesAndMakes)
{
	xRef<roXIFactoryMold> mold(roCoreImageFilterMold_New());
	mold->BeginDescribe();
	std::vector<std::string> urls;
	zRecord record;
	while (mold->Describe(&record) == 0) {
		EXPECT_STREQ(record.AsCString("class", ""), "core_image");
		urls.push_back(record.AsCString("url", ""));
		if (urls.size() == 1)
			EXPECT_STREQ(record.AsCString("type", ""), "filter");
		else
			EXPECT_STREQ(record.AsCString("type", ""), "transition");
		// Keeps the fields of one description from showing up in the next, should that one leave
		// them out.
		record.MakeEmpty();
	}
	mold->EndDescribe();
	const std::vector<std::string> expected = { "roCoreImageFilterRenderer", "CIDissolveTransition",
		"CISwipeTransition", "CIPageCurlTransition" };
	EXPECT_EQ(urls, expected);

	struct Case {
		const char* type;
		const char* url;
		const char* cls;
		int32_t result;
		const char* transition;
	};
	// The third case differs from the first in its class alone, so the class is what gets it
	// refused; the last has the right class but a type the mold does not make.
	const Case cases[] = {
		{ "transition", "CIPageCurlTransition", "core_image", 0, "CIPageCurlTransition" },
		{ "filter", "roCoreImageFilterRenderer", "core_image", 0, "" },
		{ "transition", "CIPageCurlTransition", "other", -1, nullptr },
		{ "file", "x", "core_image", -1, nullptr },
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.type);
		zRecord source;
		source.SetCString("type", c.type);
		source.SetCString("url", c.url);
		source.SetCString("class", c.cls);
		zList<roRenderer*> renderers;
		bool handled = false;
		EXPECT_EQ(mold->CreateRenderer(&source, &renderers, nullptr, nullptr, nullptr, &handled, nullptr), c.result);
		EXPECT_EQ(handled, c.result == 0);
		if (c.transition != nullptr && renderers.Count() == 1) {
			auto* made = static_cast<roCoreImageFilterRenderer*>(renderers.First()->Value());
			EXPECT_EQ(made->TransitionName(), c.transition);
		}
		// The list holds plain pointers whose references pass to the caller, so each has to be
		// released here.
		for (roRenderer* renderer : renderers)
			renderer->Release();
	}
}

}  // namespace
