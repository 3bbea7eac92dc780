// Filters of a layer as the preview shows them: a session on the OpenGL
// group (EGL surfaceless, llvmpipe without a GPU) whose molds are the
// engine's filter mold and fake files that paint one colour, a shot on
// air, and a video view in an offscreen window whose window stand-in
// framebuffer is read back.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <memory>
#include <vector>

#include "OGLImplementation_egl.h"
#include "OpenGLView_qt.h"
#include "bKeys.h"
#include "bShotAccessors.h"
#include "bShotModel.h"
#include "bTestFakes.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "qoActions.h"
#include "qoAssetIconService.h"
#include "qoClockController.h"
#include "qoCoreImageBinder.h"
#include "qoDisplayGlass.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoseBench.h"
#include "roCoreImageFilterRenderer.h"
#include "roFilterAccessor.h"
#include "roMoldRegistry.h"
#include "roPlatform.h"
#include "roResources.h"
#include "xRef.h"
#include "zGLFramebuffer.h"
#include "zGLScope.h"
#include "zObserverHandler.h"
#include "zTestPaths.h"

namespace {

// Puts a shot of one flat colour on air, draws it in a preview window and judges the filters by
// the pixel at the window's centre. SetUp builds the chain from buffer group and clocks through
// document and session to the display, and starts the clocks last. SetFilters writes a filter list
// into the shot's layer and takes the shot again; Shows then polls the framebuffer until a pixel
// is accepted or time runs out. Comparisons allow a difference of 3 per channel for rounding on
// the way.
constexpr uint32_t kShotColour = 0xFF2080C0;    // every channel differs
constexpr uint32_t kSourceColour = 0xFFE03010;  // the image source's
constexpr const char* kFilterPreviewWindow = "<eView><glview name='preview' shadow='false'/></eView>";

int32_t filter_preview_channel_difference(uint32_t a, uint32_t b)
{
	// The largest difference over the three low bytes; alpha is left out. For the two colours
	// above the channels differ by 192, 80 and 176, which gives 192. The casts to a signed type
	// come before the subtraction, so a negative difference does not wrap.
	int32_t most = 0;
	for (int32_t shift : { 0, 8, 16 })
		most = std::max(most, std::abs(int32_t((a >> shift) & 0xff) - int32_t((b >> shift) & 0xff)));
	return most;
}

bool grey(uint32_t word)
{
	// Repeats the lowest byte in all three channels and compares: 0x565656 equals its own repeat
	// and passes, while 0x2080C0 is compared with 0xC0C0C0, differs by 160 and fails.
	return filter_preview_channel_difference(word, (word & 0xff) * 0x010101u) <= 3;
}

class qoseFilterPreviewTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		roResources::SetFolder(zTestPath("Z_ENGINE_RESOURCES"));
		fMolds.AddMold(roCoreImageFilterMold_New());
		// The pointer is kept because the streams of this mold are set further down, before the
		// media that use them are added.
		auto* files = new bFakeMold("file");
		fMolds.AddMold(files);
		roBufferGroup* group = nullptr;
		ASSERT_EQ(roPlatform::CreateVideoBufferGroup(&group, 0), 0);
		fGroup.Reset(group);
		ASSERT_EQ(fGroup->Open(), 0);
		fClocks = std::make_unique<qoClockController>(fGroup.Get(), nullptr, 0);
		auto document = std::make_unique<qoDocument>();
		ASSERT_EQ(document->Init(fGroup.Get(), &fMolds, &fHandler), 0);
		document->SetAspectRatioType('ntsc');
		zRecord quad;
		quad.SetCString(kKeyType, "scene");
		quad.SetCString(kKeyUniqueID, "one_quad");
		quad.SetInt32(kKeyMediaType, kMediaScene);
		quad.SetCString(kKeyResolvedPath, zTestPath("Z_OSK_SCENES", "one_quad.lws").c_str());
		int32_t quadID = 0;
		ASSERT_EQ(document->AssetManager()->AddAsset(quad, &quadID, nullptr, true), 0);
		document->AssetManager()->AddMoldAssets(nullptr);
		// The session takes the document over, and the local pointer is empty afterwards. From
		// here on the document is reached through fSession.
		fSession = std::make_unique<qoDocumentSession>(fClocks.get(), std::move(document), &fHandler,
			std::make_unique<qoAssetIconService>(), nullptr);

		// Both files get the same size and differ only in colour, so the colour alone tells which
		// one is drawn.
		for (auto [path, colour] : { std::pair{ "/media/shot.mov", kShotColour }, { "/media/source.mov", kSourceColour } }) {
			bFakeStream stream;
			stream.colourSpace = 'rgb ';
			stream.width = 160;
			stream.height = 120;
			stream.paint = colour;
			files->SetStreams(path, { stream });
		}
		bAssetManager* assets = fSession->Document()->AssetManager();
		// The source becomes an asset but is not put on a layer. It can reach the picture only
		// through an image parameter that names fSource.
		zRecord source;
		source.SetCString(kKeyType, "file");
		source.SetCString(kKeyUrl, "/media/source.mov");
		source.SetInt32(kKeyMediaType, kMediaFile);
		ASSERT_EQ(assets->AddAsset(source, &fSource, nullptr, false), 0);
		ASSERT_EQ(fSession->Document()->AddMediaToLayer('norm', "/media/shot.mov", &fShotID), 0);
		Take();

		qoseRegisterKinds(fPhoenix);
		fWindow = std::make_unique<qoseWindow>(fPhoenix, fPurse, kFilterPreviewWindow, 200, 150);
		ASSERT_TRUE(fWindow->IsBuilt());
		fGlass = new qoDisplayGlass(fPurse, fSession.get());
		fWindow->Embed(fGlass);
		fWindow->Layout();
		// The display format has the size of the fake streams, 160 by 120.
		moMediaRecord format(kMoTypeVideo);
		format.SetInt32(kMoWidth, 160);
		format.SetInt32(kMoHeight, 120);
		ASSERT_EQ(fGlass->AttachDisplay("preview", fSession->Document()->LiveModel(), format, fClocks->CurrentClock(),
					  0, nullptr, nullptr),
			0);
		fGlass->Start();
		fClocks->StartClocks(0);
	}
	void TearDown() override
	{
		// TearDown runs even when an ASSERT ended SetUp early, so these pointers may still be
		// null.
		if (fGlass != nullptr)
			fGlass->Stop();
		if (fClocks != nullptr)
			fClocks->StopClocks();
		// Users go before what they use: the window with its display, then the session, which was
		// given the clocks, then the clocks, and last the group on which clocks and document were
		// built.
		fWindow.reset();
		fSession.reset();
		fClocks.reset();
		fGroup.Reset();
	}
	// The shot on air, as it is now (the air has a copy of it).
	void Take()
	{
		fSession->Actions()->PreviewAsset(fShotID, 'norm');
		fSession->Actions()->Switch('norm', false, 0, qoActions::kModeSync, 0);
		Pump();
	}
	void Pump()
	{
		// Handles messages until none is left, which a result other than 0 signals.
		while (fHandler.ObserveOneMessage() == 0) {
		}
	}

	// The centre of the window the view draws into, as 0x00RRGGBB; false
	// while it cannot be read.
	bool CentrePixel(uint32_t* out)
	{
		// Each step can come up empty, for instance before the view has a framebuffer. That
		// returns false, and Shows simply tries again.
		auto* view = dynamic_cast<OpenGLView_qt*>(fWindow->View("preview"));
		OGLImplementation_egl* implementation = view != nullptr ? view->Implementation() : nullptr;
		zGLFramebuffer* window = implementation != nullptr ? implementation->WindowStandIn() : nullptr;
		if (window == nullptr)
			return false;
		// Reading pixels needs the view's context to be current, so the scope has to stay alive
		// until ReadPixels is done.
		zGLCurrentScope scope(implementation->GetScreenContext());
		if (scope.Result() != 0)
			return false;
		// One 32-bit word per pixel, so a row takes width * 4 bytes. In a framebuffer of 200 by
		// 150 the centre is word 75 * 200 + 100 = 15100; the mask then removes its alpha.
		std::vector<uint32_t> pixels(size_t(window->Width()) * size_t(window->Height()));
		if (window->ReadPixels(GL_BGRA, pixels.data(), size_t(window->Width()) * 4, pixels.size() * 4) != 0)
			return false;
		*out = pixels[size_t(window->Height() / 2) * size_t(window->Width()) + size_t(window->Width() / 2)] & 0xffffff;
		return true;
	}
	// Waits for the preview to show a pixel the test accepts.
	bool Shows(const std::function<bool(uint32_t)>& accepted, uint32_t* seen)
	{
		// Messages are pumped on each try, since the session's work goes through fHandler. After a
		// timeout, seen holds the last pixel that was read, for the failure message.
		return eProcessEventsUntil(
			[&] {
				Pump();
				return CentrePixel(seen) && accepted(*seen);
			},
			std::chrono::seconds(20));
	}
	// The filters of the shot's layer, written through the binder.
	void SetFilters(const std::function<void(zRecord& list)>& fill)
	{
		// The filters go into the document's own shot, found through the shot ID in its asset
		// record. The copy on air does not change until Take at the end.
		bShotModel* model = fSession->Document()->LiveModel();
		qoCoreImageBinder binder(*model, *fSession->Document()->AssetManager(), "cmd_filter_", false);
		zRecord asset;
		ASSERT_EQ(fSession->Document()->AssetManager()->GetAsset(fShotID, &asset), 0);
		bShotAccessor shot;
		ASSERT_EQ(model->ShotById(asset.AsInt32(kKeyShotID, 0), &shot), 0);
		bLayerAccessor layer;
		ASSERT_EQ(shot.FindOverlayLayer(&layer, false), 0);
		zRecord list;
		// Makes a list with one colour controls filter, which fill then changes in place before
		// the list is stored.
		binder.AddFilter(shot, layer, list, "", "cmd_filter_CIColorControls");
		ASSERT_EQ(list.ChildCount(), 1);
		fill(list);
		binder.StoreFilterList(shot, layer, list);
		ASSERT_EQ(list.ChildCount(), 1) << "the layer has its filter event";
		Take();
	}

	// The document is given pointers to the handler and the mold registry. Declared first, they
	// are destroyed last.
	zObserverHandler fHandler{ "main" };
	roMoldRegistry fMolds;
	xRef<roBufferGroup> fGroup;
	std::unique_ptr<qoClockController> fClocks;
	std::unique_ptr<qoDocumentSession> fSession;
	int32_t fShotID = 0;  // the shot's asset
	int32_t fSource = 0;
	ePurse fPurse;
	ePhoenix fPhoenix;
	std::unique_ptr<qoseWindow> fWindow;
	qoDisplayGlass* fGlass = nullptr;  // the sash's
};

TEST_F(qoseFilterPreviewTest, ColourControlsWithoutSaturationTurnThePreviewGrey)
{
	uint32_t seen = 0;
	// Waiting for the unfiltered colour first proves that the shot is drawn, so a later change of
	// the pixel comes from the filter.
	ASSERT_TRUE(Shows([](uint32_t word) { return filter_preview_channel_difference(word, kShotColour) <= 3; }, &seen))
		<< std::hex << seen;
	SetFilters([](zRecord& list) { roFilterAccessor(list.Child(0)).SetFloatParameter("inputSaturation", 0.0f); });
	EXPECT_TRUE(Shows(grey, &seen)) << std::hex << seen;
	EXPECT_GT(filter_preview_channel_difference(seen, kShotColour), 20);
}

TEST_F(qoseFilterPreviewTest, AnImageParameterDrawsItsSource)
{
	uint32_t seen = 0;
	ASSERT_TRUE(Shows([](uint32_t word) { return filter_preview_channel_difference(word, kShotColour) <= 3; }, &seen))
		<< std::hex << seen;
	// A lambda cannot capture a member on its own, so the asset ID is copied to a local and
	// captured by value.
	const int32_t source = fSource;
	SetFilters([source](zRecord& list) {
		roFilterAccessor filter(list.Child(0));
		// Turns the colour controls filter into a dissolve. At time 1.0 the transition is complete
		// and only the target image is left, so the pixel must have the source's colour and
		// nothing of the shot's.
		filter.SetNameAndType("Dissolve", "CIDissolveTransition");
		filter.SetFloatParameter("inputTime", 1.0f);
		filter.SetImageParameter("inputTargetImage", source);
	});
	EXPECT_TRUE(Shows([](uint32_t word) { return filter_preview_channel_difference(word, kSourceColour) <= 3; }, &seen))
		<< std::hex << seen;
}

}  // namespace
