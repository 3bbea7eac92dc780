/*
 * Exercises the alias selector glass in its two forms: six live camera previews, and a grid of the
 * document's media. The camera tests build a small view tree in code, add a scene and cameras to
 * the document first, and then open the window, because the previews are checked against what the
 * document held at opening. The media test loads the application's own description instead and
 * needs more view makers for it. In both forms the glass belongs to the window's sash, so pointers
 * taken from it are good until the window is reset.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bDocumentFixture.h"
#include "bKeys.h"
#include "clVeilRecord.h"
#include "eResources.h"
#include "eRukVocabulary.h"
#include "eWindow.h"
#include "qoAssetIconService.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoAssetGridGlass.h"
#include "qoAssetGridSource.h"
#include "qoDocumentSession.h"
#include "qomTestKit.h"
#include "qoseTextGlass.h"
#include "qoxAliasSelectorGlass.h"
#include "zTestPaths.h"
#include "zXML.h"

namespace {

eView* AliasSelectorGlassMakePlain(ePurse& purse, const char*, const zRecord& description)
{
	return new eView(purse, description);
}

// The camera selector's six preview areas, each a view in a box in a row.
std::string SelectorViews()
{
	// The letters tie a row, its box and its live view together: "row_b" holds "box_b", which
	// holds "qox_live_b". The tests reach preview 1 through the same letter b.
	std::string xml = "<eView name=\"top\">";
	for (char letter = 'a'; letter <= 'f'; letter++)
		xml += std::string("<eView name=\"row_") + letter + "\"><eView name=\"box_" + letter +
			"\"><eView name=\"qox_live_" + letter + "\"/></eView></eView>";
	return xml + "</eView>";
}

class qoxAliasSelectorGlassTest : public bDocumentFixture {
protected:
	void SetUp() override
	{
		bDocumentFixture::SetUp();
		// The engine's title mold takes templates as well.
		fMolds.AddMold(new bFakeMold("veil_template"));
		fClocks = std::make_unique<qoClockController>(fGroup.Get(), nullptr, 0);
		fSession = std::make_unique<qoDocumentSession>(fClocks.get(), NewDocument<qoDocument>(), &fHandler,
			std::make_unique<qoAssetIconService>(), nullptr);
		fPhoenix.RegisterBuiltInViews();
		fPhoenix.RegisterView("eView", AliasSelectorGlassMakePlain);
	}
	// The scene every preview's camera is shown through.
	void AddScene()
	{
		// This has to run before Open in tests that expect titles; without the scene the previews
		// have a camera area but no title.
		zRecord scene = Description("veil", "/scenes/one_quad");
		scene.SetCString(kKeyUniqueID, "one_quad");
		int32_t id = 0;
		ASSERT_EQ(fSession->Document()->AssetManager()->AddAsset(scene, &id, nullptr, true), 0);
	}
	void TearDown() override
	{
		// The window goes first because its glass works on the session, which in turn uses the
		// clocks.
		fWindow.reset();
		fSession.reset();
		fClocks.reset();
		bDocumentFixture::TearDown();
	}
	void AddCameras(int32_t count)
	{
		for (int32_t i = 0; i < count; i++) {
			zRecord camera = Description("capture", ("cam" + std::to_string(i)).c_str());
			camera.SetInt32(kKeyMediaType, 2);
			camera.SetCString(kKeyName, ("Camera " + std::to_string(i)).c_str());
			int32_t id = 0;
			ASSERT_EQ(fSession->Document()->AssetManager()->AddAsset(camera, &id, nullptr, true), 0);
			// Ids are kept in the order of adding, so fCameras[i] belongs to "Camera i" and can be
			// compared with preview i.
			fCameras.push_back(id);
		}
	}
	void Open()
	{
		fWindow = std::make_unique<qomTestWindow>(fPurse, fPhoenix, SelectorViews());
		fGlass = new qoxAliasSelectorGlass(fPurse, fSession.get());
		fWindow->fSash->EmbedGlass(fGlass);
		// Showing, hiding and showing again makes a repeated alert noticeable: the test without
		// cameras expects a single dialog after both showings.
		fGlass->WindowShown(true);
		fGlass->WindowShown(false);
		fGlass->WindowShown(true);
		fWindow->Pump();
	}
	bool BoxShown(char letter)
	{
		// A box whose visibility was never set counts as shown, so a false result means that the
		// glass has hidden it.
		return fWindow->fSash->ViewFindByName(("box_" + std::string(1, letter)).c_str())->AsBool(kRukVisible, true);
	}

	qomRecordingHooks fHooks;
	ePurse fPurse;
	ePhoenix fPhoenix;
	// The log is declared before the platform hooks because they are constructed with it.
	std::vector<std::string> fDialogLog;
	eFakePlatformHooks fPlatform{fDialogLog};
	std::unique_ptr<qoClockController> fClocks;
	std::unique_ptr<qoDocumentSession> fSession;
	std::vector<int32_t> fCameras;
	std::unique_ptr<qomTestWindow> fWindow;
	qoxAliasSelectorGlass* fGlass = nullptr;  // the sash's
};

TEST_F(qoxAliasSelectorGlassTest, TheTemplateHoldsTwoTexts)
{
	zRecord parsed;
	ASSERT_EQ(qoxLivePreview::ParseTitleTemplate(&parsed), 0);
	zRecord* graphic = &parsed;
	clVeilRecord veil(*graphic);
	clVeilRecord::Text text;
	EXPECT_EQ(veil.GetText(text, 1), 0);
	EXPECT_EQ(veil.GetText(text, 2), 0);
	// The failing third lookup and the child count of 2 at the end pin the template to exactly two
	// texts.
	EXPECT_NE(veil.GetText(text, 3), 0);
	// The first text is fetched again because the lookups above used the same object for texts 2
	// and 3.
	ASSERT_EQ(veil.GetText(text, 1), 0);
	const std::string family = text.FontFamily("");
	EXPECT_FALSE(family.empty());
	EXPECT_EQ(family, qoseTextGlass::ResolveFontFamily("Arial").String()) << "the installed family";
	EXPECT_EQ(graphic->ChildCount(), 2);
}

TEST_F(qoxAliasSelectorGlassTest, NoCameraAlertsOnceAndHidesEveryArea)
{
	Open();
	int32_t started = 0;
	// A log line that begins with "start " counts as one dialog started; rfind with position 0 is
	// a test for the prefix.
	for (const std::string& line : fDialogLog)
		started += line.rfind("start ", 0) == 0 ? 1 : 0;
	EXPECT_EQ(started, 1);
	for (char letter = 'a'; letter <= 'f'; letter++)
		EXPECT_FALSE(BoxShown(letter)) << letter;
}

TEST_F(qoxAliasSelectorGlassTest, WithoutTheSceneThePreviewsStayEmpty)
{
	AddCameras(1);
	Open();
	// The area is shown because there is a camera for it, while the title id of 0 and the empty
	// text show that no title was made.
	EXPECT_TRUE(BoxShown('a'));
	EXPECT_EQ(fGlass->Preview(0)->TitleId(), 0);
	EXPECT_EQ(fGlass->Preview(0)->TitleText(1), "");
}

TEST_F(qoxAliasSelectorGlassTest, EightCamerasShowTheFirstSix)
{
	AddScene();
	AddCameras(8);
	Open();
	EXPECT_TRUE(fDialogLog.empty());
	// Cameras 6 and 7 have no preview. The others are expected in the order they were added, with
	// each name as the first text.
	for (int32_t i = 0; i < qoxAliasSelectorGlass::kPreviews; i++) {
		EXPECT_TRUE(BoxShown(char('a' + i)));
		EXPECT_EQ(fGlass->Preview(i)->CameraId(), fCameras[size_t(i)]);
		EXPECT_EQ(fGlass->Preview(i)->TitleText(1), "Camera " + std::to_string(i));
	}
}

TEST_F(qoxAliasSelectorGlassTest, ANumberCommandWritesTheSecondText)
{
	AddScene();
	AddCameras(2);
	Open();
	// The letter picks the preview and the digit becomes its second text: b is preview 1, which
	// then shows "3". The result is false although the command had an effect, so other handlers
	// can still see it.
	EXPECT_FALSE(fGlass->HandleCommand("cmd_qox_b_3")) << "the command travels on";
	EXPECT_EQ(fGlass->Preview(1)->TitleText(2), "3");
	EXPECT_EQ(fGlass->Preview(0)->TitleText(2), "");
	// The letter g lies past the last preview, f, and 9 is a number the previews do not take, so
	// neither command may change the "3".
	fGlass->HandleCommand("cmd_qox_g_3");
	fGlass->HandleCommand("cmd_qox_b_9");
	EXPECT_EQ(fGlass->Preview(1)->TitleText(2), "3");

	fGlass->HandleCommand("cmd_qox_a_rename");
	// Response 2 is the cancel and 1 the acceptance. The text passed with the cancel must not
	// reach the title.
	fGlass->WindowModalRequest_Response('rnCm', 2, "ignored");
	EXPECT_EQ(fGlass->Preview(0)->TitleText(1), "Camera 0") << "cancel keeps the name";
	fGlass->HandleCommand("cmd_qox_a_rename");
	fGlass->WindowModalRequest_Response('rnCm', 1, "Stage left");
	EXPECT_EQ(fGlass->Preview(0)->TitleText(1), "Stage left");

	// The id is read while the glass still exists; after the window is reset it is needed to ask
	// the document for the title.
	const int32_t title = fGlass->Preview(0)->TitleId();
	EXPECT_NE(title, 0);
	fWindow.reset();
	zRecord gone;
	EXPECT_NE(fSession->Document()->AssetManager()->GetAsset(title, &gone), 0) << "titles go with the window";
}

eView* AliasSelectorGlassMakeFlow(ePurse& purse, const char*, const zRecord& description)
{
	return new qomFakeFlow(purse, description);
}
eView* AliasSelectorGlassMakePopup(ePurse& purse, const char*, const zRecord& description)
{
	return new qomFakePopup(purse, description);
}

// The media selector from the application's own description: a grid of
// the document's media by the media filter over the editor's base
// criteria, and no camera alert.
TEST_F(qoxAliasSelectorGlassTest, TheMediaSelectorShowsTheDocumentsMedia)
{
	// These resources live on the stack while the purse keeps a pointer to them, hence the reset
	// of the window and of the pointer at the end of the test.
	eResources resources;
	resources.SetBasePaths(zString(zTestPath("TESSARY_RESOURCES_DIR")), zString(""));
	fPurse.resources = &resources;
	fSession->AttachApplication(&fPurse, nullptr, nullptr, nullptr);
	bAssetManager* assets = fSession->Document()->AssetManager();
	const auto add = [&](const char* name, int32_t mediaType) {
		zRecord asset = Description("capture", name);
		asset.SetInt32(kKeyMediaType, mediaType);
		asset.SetCString(kKeyName, name);
		int32_t id = 0;
		EXPECT_EQ(assets->AddAsset(asset, &id, nullptr, true), 0);
		return id;
	};
	const int32_t movie = add("movie", 1);
	const int32_t camera = add("camera", 2);
	const int32_t shot = add("shot", 9);

	// The makers have to be known before NewGUI, which builds the tree from the tags in the
	// description.
	fPhoenix.RegisterView("eGridFlow", AliasSelectorGlassMakeFlow);
	fPhoenix.RegisterView("ePopup", AliasSelectorGlassMakePopup);
	for (const char* tag : {"eTextField", "eButton", "eStaticText"})
		fPhoenix.RegisterView(tag, AliasSelectorGlassMakePlain);
	ASSERT_EQ(fPhoenix.Load(zString(zTestPath("TESSARY_RESOURCES_DIR", "alias_media_selector_gui.xml").c_str()), "pro"), 0);
	eView* tree = nullptr;
	ASSERT_EQ(fPhoenix.NewGUI(fPurse, zString("/app/gui/*[@name='alias_media_selector_gui']"), &tree), 0);
	fWindow = std::make_unique<qomTestWindow>(fPurse, tree);
	fGlass = new qoxAliasSelectorGlass(fPurse, fSession.get());
	fWindow->fSash->EmbedGlass(fGlass);
	fGlass->WindowShown(true);
	fWindow->Pump();

	EXPECT_TRUE(fDialogLog.empty()) << "no camera alert without the previews";
	ASSERT_NE(fGlass->MediaGrid(), nullptr);
	auto* flow = fWindow->Find<qomFakeFlow>("qox_media_gridflow");
	ASSERT_NE(flow, nullptr);
	EXPECT_EQ(flow->fSource, fGlass->MediaSource());
	// The same list is asked again after a later addition, so it must be the one the grid works on
	// and not a copy.
	bAssetList* list = fGlass->MediaSource()->AssetList();
	EXPECT_GE(list->IndexOf(movie), 0);
	EXPECT_GE(list->IndexOf(camera), 0);
	// A negative index means that the asset is not in the list; type 9 is filtered out, while
	// types 1 and 2 are kept.
	EXPECT_LT(list->IndexOf(shot), 0) << "shots are not media";
	EXPECT_FALSE(fWindow->Find<qomFakePopup>("qox_media_popup")->Titles().empty()) << "the media filter's items";

	const int32_t later = add("later", 1);
	// The list is checked after a pump, which gives the notice of the new asset the chance to
	// arrive.
	fWindow->Pump();
	EXPECT_GE(list->IndexOf(later), 0) << "a new medium joins the grid";
	fWindow.reset();
	fPurse.resources = nullptr;
}

}  // namespace
