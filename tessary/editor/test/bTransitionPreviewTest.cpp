// The transition editor's preview as it draws: a document on the OpenGL
// group (EGL surfaceless, llvmpipe without a GPU) whose molds are the
// engine's Core Image transitions and fake files that paint one colour
// each for samples A and B, and the editor in an offscreen window whose
// video view's window stand-in framebuffer is read back.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "OGLImplementation_egl.h"
#include "OpenGLView_qt.h"
#include "bFakeApp.h"
#include "bKeys.h"
#include "bShotModel.h"
#include "bTestFakes.h"
#include "bTransitionGlass.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eQtTestKit.h"
#include "qoDocument.h"
#include "qoTicker.h"
#include "qoTickerSet.h"
#include "qoseBench.h"
#include "roCoreImageFilterRenderer.h"
#include "roMediaBuffer.h"
#include "roMoldRegistry.h"
#include "roPlatform.h"
#include "roResources.h"
#include "xRef.h"
#include "zGLFramebuffer.h"
#include "zGLScope.h"
#include "zObserverHandler.h"
#include "zTestPaths.h"

namespace {

constexpr uint32_t kColourA = 0xFF2080C0;  // every channel differs, and from B's
constexpr uint32_t kColourB = 0xFFE03010;
constexpr const char* kTransitionPreviewWindow = R"(
<eView>
	<eFlow direction='v' gap='4'>
		<ePopup name='b_transition_popup' min_width='160'/>
		<glview name='b_transition_3dview' min_width='400' min_height='300' shadow='false'/>
		<eFlow name='b_transition_container' direction='v' gap='4'/>
		<eButton name='okay' title='OK' command='cmd_okay'/>
	</eFlow>
</eView>)";

int32_t channel_difference(uint32_t a, uint32_t b)
{
	int32_t most = 0;
	for (int32_t shift : { 0, 8, 16 })
		most = std::max(most, std::abs(int32_t((a >> shift) & 0xff) - int32_t((b >> shift) & 0xff)));
	return most;
}

class bTransitionPreviewTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		roResources::SetFolder(zTestPath("Z_ENGINE_RESOURCES"));
		fMolds.AddMold(roCoreImageFilterMold_New());
		auto* files = new bFakeMold("file");
		fMolds.AddMold(files);
		for (auto [path, colour] : { std::pair{ "/samples/A.jpg", kColourA }, { "/samples/B.jpg", kColourB } }) {
			bFakeStream stream;
			stream.colourSpace = 'rgb ';
			stream.width = 160;
			stream.height = 120;
			stream.paint = colour;
			files->SetStreams(path, { stream });
		}
		roBufferGroup* group = nullptr;
		ASSERT_EQ(roPlatform::CreateVideoBufferGroup(&group, 0), 0);
		fGroup.Reset(group);
		ASSERT_EQ(fGroup->Open(), 0);
		fDocument = std::make_unique<qoDocument>();
		ASSERT_EQ(fDocument->Init(fGroup.Get(), &fMolds, &fHandler), 0);
		zRecord quad;
		quad.SetCString(kKeyType, "scene");
		quad.SetCString(kKeyUniqueID, "one_quad");
		quad.SetInt32(kKeyMediaType, kMediaScene);
		quad.SetCString(kKeyResolvedPath, zTestPath("Z_OSK_SCENES", "one_quad.lws").c_str());
		int32_t quadID = 0;
		ASSERT_EQ(fDocument->AssetManager()->AddAsset(quad, &quadID, nullptr, true), 0);
		fDocument->AssetManager()->AddMoldAssets(nullptr);
		ASSERT_EQ(fDocument->AssetManager()->SetSamplePictures({ "/samples/A.jpg", "/samples/B.jpg" }), 0);

		qoseRegisterKinds(fPhoenix);
		fWindow = std::make_unique<qoseWindow>(fPhoenix, fPurse, kTransitionPreviewWindow, 420, 600);
		ASSERT_TRUE(fWindow->IsBuilt());
		fGlass = new bTransitionGlass(fApp, fPurse, fPhoenix, *fDocument, bTransitionGlass::kModeDocument,
			bTransitionGlass::kFlagEffects);
		fWindow->Embed(fGlass);
		fWindow->Layout();
		ASSERT_NE(fGlass->PreviewTickers(), nullptr) << "the preview is attached";
	}
	void TearDown() override
	{
		fWindow.reset();
		fDocument.reset();
		fGroup.Reset();
	}
	void Pump()
	{
		while (fHandler.ObserveOneMessage() == 0) {
		}
	}
	// The centre of the window the preview draws into, as 0x00RRGGBB;
	// false while it cannot be read.
	bool CentrePixel(uint32_t* out)
	{
		auto* view = dynamic_cast<OpenGLView_qt*>(fWindow->View("b_transition_3dview"));
		OGLImplementation_egl* implementation = view != nullptr ? view->Implementation() : nullptr;
		zGLFramebuffer* window = implementation != nullptr ? implementation->WindowStandIn() : nullptr;
		if (window == nullptr)
			return false;
		zGLCurrentScope scope(implementation->GetScreenContext());
		if (scope.Result() != 0)
			return false;
		std::vector<uint32_t> pixels(size_t(window->Width()) * size_t(window->Height()));
		if (window->ReadPixels(GL_BGRA, pixels.data(), size_t(window->Width()) * 4, pixels.size() * 4) != 0)
			return false;
		*out = pixels[size_t(window->Height() / 2) * size_t(window->Width()) + size_t(window->Width() / 2)] & 0xffffff;
		return true;
	}
	bool Shows(uint32_t colour, uint32_t* seen)
	{
		return eProcessEventsUntil(
			[&] {
				Pump();
				return CentrePixel(seen) && channel_difference(*seen, colour) <= 3;
			},
			std::chrono::seconds(20));
	}

	zObserverHandler fHandler{ "main" };
	roMoldRegistry fMolds;
	xRef<roBufferGroup> fGroup;
	std::unique_ptr<qoDocument> fDocument;
	bFakeApp fApp;
	ePurse fPurse;
	ePhoenix fPhoenix;
	std::unique_ptr<qoseWindow> fWindow;
	bTransitionGlass* fGlass = nullptr;  // the sash's
};

// The preview starts on A; a run ends on B once its 2.5 s are over. A
// parameter change and Okay stored while the next run renders on the preview's
// threads.
TEST_F(bTransitionPreviewTest, ThePreviewShowsAThenRunsToB)
{
	uint32_t seen = 0;
	ASSERT_TRUE(Shows(kColourA, &seen)) << std::hex << seen;
	EXPECT_EQ(qoseThreadsNamed(bTransitionGlass::kTickerName), 1);
	EXPECT_EQ(qoseThreadsNamed("transition disp"), 1) << "the clock's thread";
	ASSERT_TRUE(fGlass->HandleCommand("cmd_run_transition"));
	ASSERT_TRUE(fGlass->TransitionRunning());
	EXPECT_TRUE(Shows(kColourB, &seen)) << std::hex << seen;

	ASSERT_TRUE(fGlass->HandleCommand("cmd_run_transition"));
	fGlass->ScreenToData();  // the parameters into the take the preview renders
	EXPECT_TRUE(fGlass->Okay());
	EXPECT_TRUE(fDocument->IsDirty());
}

// Activation follows the window: the preview's target is flagged active
// only while the window is.
TEST_F(bTransitionPreviewTest, ThePreviewFollowsTheWindowsActivation)
{
	roMediaBuffer* target = fGlass->PreviewTickers()->GetVideoTarget();
	ASSERT_NE(target, nullptr);
	fGlass->Activate(false);
	EXPECT_EQ(target->GetFlags() & qoTicker::kTargetFlagActive, 0u);
	fGlass->Activate(true);
	EXPECT_NE(target->GetFlags() & qoTicker::kTargetFlagActive, 0u);
}

}  // namespace
