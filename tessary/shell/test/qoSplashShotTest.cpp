/*
 * Follows a document session's splash shot from its making until a take replaces it. The fixture
 * feeds a title description to a fake mold, and Open makes a document with the private assets the
 * splash uses. UpdateSplashShot then builds a shot with the title on the underlay and a picture on
 * the overlay. Shot, ChannelOf and Graphic find it through the session's splash asset id, so an
 * update has to come before them. Further tests cover repeated updates, service documents, a
 * missing picture and saving.
 */
#include "qoSessionFixture.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "bShotAccessors.h"
#include "bShotModel.h"
#include "qoActions.h"
#include "qoAssetIconService.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoTitleInk.h"
#include "qoWorkerThread.h"
#include "roObjectAccessor.h"
#include "roTheater.h"
#include "zQuonStrings.h"
#include "zTestPaths.h"
#include "zXML.h"

namespace {

namespace fs = std::filesystem;

// What the splash title's renderer describes: a graphic with a bordered
// second part and fonts at two depths.
std::unique_ptr<zRecord> splash_description()
{
	auto graphic = std::make_unique<zRecord>("veil_graphic");
	// 640 by 480 is none of the frame sizes tested, so a graphic with the frame's size must have
	// been resized.
	graphic->SetInt32('wdth', 640);
	graphic->SetInt32('hght', 480);
	auto* first = new zRecord("line");
	first->SetCString('fnID', "Sans");
	auto* second = new zRecord("box");
	// The border starts at the top edge, so the tops expected later can only come from the splash
	// shot's own layout.
	second->SetRect('bord', zRect(0, 0, 10, 10));
	auto* inner = new zRecord("line");
	// One level deeper than the first font, to show that the font change reaches nested parts.
	inner->SetCString('fnID', "Serif");
	second->AddChild(inner);
	graphic->AddChild(first);
	graphic->AddChild(second);
	return graphic;
}

class qoSplashShotTest : public bFolderFixture<qoSessionFixture> {
protected:
	qoSplashShotTest() : bFolderFixture("splash") {}
	void SetUp() override
	{
		// The base goes first, since the lines below use its folder.
		bFolderFixture::SetUp();
		fs::create_directories(fFolder / "graphics");
		bFakeStream title;
		// The stream holds only the record's address. A test may therefore change fDescription in
		// place, but must not put another record there.
		title.description = fDescription.get();
		fVeils->SetStreams("splash", { title });
		fClocks = std::make_unique<qoClockController>(fGroup.Get(), nullptr, 0);
	}

	// A session whose document has the frame type and document type, the
	// one-quad scene and the private splash title.
	void Open(uint32_t aspect, uint32_t type)
	{
		auto document = std::make_unique<qoDocument>();
		ASSERT_EQ(document->Init(fGroup.Get(), &fMolds, &fHandler), 0);
		// The frame and document type are set before the session takes the document over, so the
		// splash is built for them from the start.
		document->SetAspectRatioType(aspect);
		document->SetDocumentType(type);
		zRecord quad = Description("scene", "one_quad.lws");
		quad.SetCString(kKeyUniqueID, "one_quad");
		int32_t id = 0;
		ASSERT_EQ(document->AssetManager()->AddAsset(quad, &id, nullptr, true), 0);
		zRecord title = Description("veil", "splash");
		title.SetCString(kKeyUniqueID, "qo_private_splash");
		ASSERT_EQ(document->AssetManager()->AddPrivateAsset(title, &fTitle), 0);
		// Replaces the session of an earlier Open, document included. Ids and accessors taken from
		// the previous one must not be used after this.
		fSession = std::make_unique<qoDocumentSession>(fClocks.get(), std::move(document), &fHandler,
			std::make_unique<qoAssetIconService>(), nullptr);
	}
	qoDocument* Document() { return fSession->Document(); }
	bShotAccessor Shot()
	{
		// The session knows only the asset; the shot's record id is read from that asset.
		zRecord asset;
		EXPECT_EQ(Document()->AssetManager()->GetAsset(fSession->SplashAssetId(), &asset), 0);
		return bShotAccessor(asset.AsInt32(kKeyShotID, 0), Document()->Theater(), roEventAccessor::kLockPerCall,
			nullptr);
	}
	// Channel A of the splash shot's layer of the kind; false when none.
	bool ChannelOf(int32_t kind, bChannelAccessor* channel)
	{
		bShotAccessor shot = Shot();
		bLayerAccessor layer;
		// Looks without creating, so a test that expects no layer doesn't make one by asking.
		return shot.find_layer(&layer, kind, false) == 0 && layer.FindChannelA(channel, false) == 0;
	}
	zRecord Graphic()
	{
		bChannelAccessor channel;
		zRecord graphic;
		EXPECT_TRUE(ChannelOf(kLayerUnderlay, &channel));
		EXPECT_EQ(channel.GetVeilGraphic(&graphic), 0);
		return graphic;
	}
	zFloatPoint UserScale(bChannelAccessor* channel)
	{
		Document()->Theater()->LockRead();
		roObjectAccessor object;
		EXPECT_EQ(channel->GetObjectAccessor(&object), 0);
		// Copied out under the read lock, as the accessor works on the theater's own record.
		const zFloatPoint scale = object.GetUserScale();
		Document()->Theater()->UnlockRead();
		return scale;
	}

	std::unique_ptr<zRecord> fDescription = splash_description();
	int32_t fTitle = 0;
};

TEST_F(qoSplashShotTest, TheTitleFitsTheFrame)
{
	// The border's top lies at 41/48 of the height: 480 gives 410, 576 gives 492 and 720 gives
	// 615. Only the 720-line frame takes the "_hd" fonts.
	const struct {
		uint32_t aspect;
		int32_t width;
		int32_t height;
		const char* font;
		int32_t borderTop;
	} kFrames[] = { { '1080', 1280, 720, "Sans_hd", 615 }, { 'ntsc', 720, 480, "Sans", 410 },
		{ 'pal.', 720, 576, "Sans", 492 } };
	for (const auto& row : kFrames) {
		Open(row.aspect, 0);
		fSession->UpdateSplashShot(zTestPath("TESSARY_RESOURCES_DIR"));
		ASSERT_NE(fSession->SplashAssetId(), 0);
		const zRecord graphic = Graphic();
		EXPECT_EQ(graphic.AsInt32('wdth', 0), row.width);
		EXPECT_EQ(graphic.AsInt32('hght', 0), row.height);
		EXPECT_STREQ(graphic.Child(0)->AsCString('fnID', ""), row.font);
		const std::string inner = graphic.Child(1)->Child(0)->AsCString('fnID', "");
		EXPECT_EQ(inner, std::string("Serif") + (row.aspect == '1080' ? "_hd" : "")) << "every font id";
		EXPECT_EQ(graphic.Child(1)->AsRect('bord', zRect()).top, row.borderTop);
		bChannelAccessor title;
		ASSERT_TRUE(ChannelOf(kLayerUnderlay, &title));
		EXPECT_EQ(title.SourceAsset(), fTitle);
		bChannelAccessor icon;
		ASSERT_TRUE(ChannelOf(kLayerOverlay, &icon));
		EXPECT_NE(icon.SourceAsset(), 0);
		EXPECT_FLOAT_EQ(UserScale(&icon).x, 0.575f);
	}
}

// The shipped splash title, as the splash shot sizes it to each frame,
// draws its two lines centred below the top it gives the title's border,
// under the picture, and inside the frame.
TEST_F(qoSplashShotTest, TheShippedTitleDrawsItsLinesBelowThePictureOnEveryFrame)
{
	zRecord file;
	ASSERT_EQ(zXML::ParseFile(zXML::kOptAttributes, &file, zTestPath("TESSARY_RESOURCES_DIR", "veil_private.xml").c_str()), 0);
	// The parser may give the list itself or a record around it; in the second case the list is
	// the first child.
	const zRecord* list = std::strcmp(file.AsCString(kVarXMLTag, ""), "veil_private") == 0 ? &file : file.Child(0);
	ASSERT_NE(list, nullptr);
	const zRecord* shipped = nullptr;
	for (const zRecord* entry : list->Children()) {
		if (std::strcmp(entry->AsCString(kKeyUniqueID, ""), "qo_private_splash") == 0)
			shipped = entry;
	}
	ASSERT_NE(shipped, nullptr);
	// Emptied and refilled in place, because the fake stream still points at this record. This has
	// to happen before Open and the update, which read the description.
	fDescription->MakeEmpty();
	fDescription->Copy(*shipped, true, true);
	qoLocaliseTitle(*fDescription, zTestPath("TESSARY_RESOURCES_DIR"));

	const struct {
		uint32_t aspect;
		int32_t width;
		int32_t height;
		int32_t borderTop;
	} kFrames[] = { { 'ntsc', 720, 480, 410 }, { 'pal.', 720, 576, 492 }, { '1080', 1280, 720, 615 } };
	for (const auto& row : kFrames) {
		SCOPED_TRACE(row.height);
		Open(row.aspect, 0);
		fSession->UpdateSplashShot(zTestPath("TESSARY_RESOURCES_DIR"));
		qoDrawnTitle title(Graphic(), row.width, row.height);
		const qoInk ink = qoLightInk(title.At(0), row.width, row.height);
		EXPECT_EQ(ink.lines, 2);
		EXPECT_GE(ink.top, row.borderTop);
		// Ink on the last row would suggest a line cut off by the frame's edge, so that row must
		// stay free.
		EXPECT_LT(ink.bottom, row.height - 1);
		// Centred text has margins that match: in a 720 wide frame, ink from 200 to 520 adds up to
		// 720. Six pixels are allowed for uneven letter edges and rounding.
		EXPECT_NEAR(ink.left + ink.right, row.width, 6);
	}
}

TEST_F(qoSplashShotTest, ASecondUpdateChangesNothing)
{
	Open('ntsc', 0);
	fSession->UpdateSplashShot(zTestPath("TESSARY_RESOURCES_DIR"));
	bChannelAccessor title;
	ASSERT_TRUE(ChannelOf(kLayerUnderlay, &title));
	// The stamp moves when the channel is written, so an equal stamp after the second update shows
	// that nothing was set again, not even to the same value.
	const int32_t stamp = title.GetTimestamp();
	const int32_t asset = fSession->SplashAssetId();
	fSession->UpdateSplashShot(zTestPath("TESSARY_RESOURCES_DIR"));
	EXPECT_EQ(fSession->SplashAssetId(), asset);
	EXPECT_EQ(title.GetTimestamp(), stamp);

	Document()->SetAspectRatioType('720V');
	fSession->UpdateSplashShot(zTestPath("TESSARY_RESOURCES_DIR"));
	// The accessor from before the change sees the new stamp, so the existing channel was updated
	// and not replaced by another.
	EXPECT_NE(title.GetTimestamp(), stamp) << "a new frame size makes the graphic again";
	EXPECT_EQ(Graphic().AsInt32('wdth', 0), 1280);
}

TEST_F(qoSplashShotTest, ServiceDocumentsShowOnlyTheirPicture)
{
	// The update looks in the "graphics" folder below the path it is given, so any picture will do
	// once it has the name a service document asks for.
	fs::copy_file(fs::path(zTestPath("TESSARY_RESOURCES_DIR")) / "AppIcon128x128.png",
		fFolder / "graphics" / "glimova_broadcast_area.png");
	Open('1080', qoDocument::kTypeService);
	fSession->UpdateSplashShot(fFolder.string());
	bChannelAccessor channel;
	EXPECT_FALSE(ChannelOf(kLayerUnderlay, &channel));
	ASSERT_TRUE(ChannelOf(kLayerOverlay, &channel));
	// The picture is a private asset whose unique id is its file name.
	EXPECT_EQ(channel.SourceAsset(), Document()->AssetManager()->FindPrivateByUniqueId("glimova_broadcast_area.png"));
	// Without a title beside it the picture is shown at 1.4, against 0.575 in the other documents.
	EXPECT_FLOAT_EQ(UserScale(&channel).x, 1.4f);
}

TEST_F(qoSplashShotTest, WithoutTheIconOnlyTheTitle)
{
	Open('ntsc', 0);
	// This folder's "graphics" is empty: a missing picture costs the overlay only, and the title
	// is still made.
	fSession->UpdateSplashShot(fFolder.string());
	bChannelAccessor channel;
	EXPECT_TRUE(ChannelOf(kLayerUnderlay, &channel));
	EXPECT_FALSE(ChannelOf(kLayerOverlay, &channel));
}

TEST_F(qoSplashShotTest, ShownOnTheNormalLayerAndNeverSaved)
{
	Open('ntsc', 0);
	// Showing before any update must do nothing, as there is no splash asset yet.
	fSession->ShowSplashShot();
	EXPECT_EQ(Document()->LiveModel()->ShotOnLayer(kLayerNormal), 0) << "nothing to show yet";
	fSession->UpdateSplashShot(zTestPath("TESSARY_RESOURCES_DIR"));
	fSession->ShowSplashShot();
	const int32_t shotID = Shot().GetRecordID();
	EXPECT_EQ(Document()->LiveModel()->ShotOnLayer(kLayerNormal), shotID);
	// A refresh while the splash is on air has to leave it on its layer.
	fSession->RefreshSplashShot(zTestPath("TESSARY_RESOURCES_DIR"));
	EXPECT_EQ(Document()->LiveModel()->LayerShowingShot(shotID), kLayerNormal);

	const std::string path = (fFolder / "splash.kbrt").string();
	ASSERT_EQ(Document()->SaveAs(path.c_str()), 0);
	zRecord asset;
	ASSERT_EQ(Document()->AssetManager()->GetAsset(fSession->SplashAssetId(), &asset), 0);
	const std::string unique = asset.AsCString(kKeyUniqueID, "");
	// With an empty id the query below would count nothing of interest and pass for the wrong
	// reason.
	ASSERT_FALSE(unique.empty());
	// Adds up the shots and the elements with the splash's unique id. The document holds no other
	// shot, so the sum is 0 only if neither the shot nor its asset was written.
	EXPECT_EQ(output_of("xmlstarlet sel -t -v 'count(//shot) + count(//*[@unique_id=\"" + unique + "\"])' '" + path
				  + "'"),
		"0");
}

// The road of an opened document: its session puts the splash shot on
// the normal layer, and a later take of a file shot, run on the worker
// thread with the smooth transition, replaces it.
TEST_F(qoSplashShotTest, AnOpenedDocumentShowsTheSplashUntilAFileShotIsTaken)
{
	const std::string path = (fFolder / "show.kbrt").string();
	fFiles->SetStreams("/media/opening.mov", { bFakeStream{} });
	{
		// A separate document writes the file and is gone before the session's document loads it,
		// so the shot can only come from the file.
		auto writer = std::make_unique<qoDocument>();
		ASSERT_EQ(writer->Init(fGroup.Get(), &fMolds, &fHandler), 0);
		int32_t shot = 0;
		ASSERT_EQ(writer->AddMediaToLayer('norm', "/media/opening.mov", &shot), 0);
		ASSERT_EQ(writer->SaveAs(path.c_str()), 0);
	}
	Open('ntsc', 0);
	ASSERT_EQ(Document()->Load(path.c_str(), 0, nullptr), 0);
	// The shot goes by the name of its media file, without the folder.
	int32_t fileShot = 0;
	ASSERT_EQ(Document()->FindShotByName(&fileShot, "opening.mov", 0), 0);
	fSession->UpdateSplashShot(zTestPath("TESSARY_RESOURCES_DIR"));
	fSession->ShowSplashShot();
	bShotModel* live = Document()->LiveModel();
	const int32_t splash = Shot().GetRecordID();
	EXPECT_EQ(live->ShotOnLayer(kLayerNormal), splash);

	// The preview comes first: it puts the file shot up on the 'norm' layer, and the switch then
	// takes what is in preview.
	fSession->Actions()->PreviewAsset(fileShot, 'norm');
	fSession->Actions()->Switch('norm', false, live->SmoothTransitionId(), qoActions::kModeAsync, 500000);
	std::promise<void> done;
	fSession->WorkerThread()->Post(
		[](void* object, const void*) { static_cast<std::promise<void>*>(object)->set_value(); }, &done, nullptr, false);
	// The take is asynchronous, so its effects are read only after a job posted behind it has run.
	ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
	zRecord asset;
	ASSERT_EQ(Document()->AssetManager()->GetAsset(fileShot, &asset), 0);
	EXPECT_EQ(live->ShotOnLayer(kLayerNormal), asset.AsInt32(kKeyShotID, 0));
	// Zero means that no layer shows the splash any more.
	EXPECT_EQ(live->LayerShowingShot(splash), 0);

	// The smooth transition (a plain dissolve, no transition scene) runs
	// from the splash to the file shot over the take's duration.
	Document()->Theater()->LockRead();
	zRecord* root = Document()->Theater()->GetRecord(live->LayerRootId(kLayerNormal));
	ASSERT_NE(root, nullptr);
	// Found under the layer's root record, which is why the theater stays read-locked until the
	// last field is checked.
	const zRecord* transition = root->FindChildByInt32Variable('rety', roTheater::kTypeTransition, false, 1);
	ASSERT_NE(transition, nullptr);
	EXPECT_FALSE(transition->ExistsID('rsci'));
	EXPECT_EQ(transition->AsInt64('racd', 0), 500000);
	Document()->Theater()->UnlockRead();

	// The refresh may rebuild the splash but must not put it back over the shot that has replaced
	// it.
	fSession->RefreshSplashShot(zTestPath("TESSARY_RESOURCES_DIR"));
	EXPECT_EQ(live->ShotOnLayer(kLayerNormal), asset.AsInt32(kKeyShotID, 0)) << "a splash not on air stays off";
}

}  // namespace
