#include "bAssetManagerFixture.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bSceneAssetSource.h"
#include "bShotAccessors.h"
#include "bShotModel.h"
#include "clPicture.h"
#include "qoActions.h"
#include "qoAssetIconService.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "roBufferGroup.h"
#include "roObjectAccessor.h"
#include "roPlatform.h"
#include "roTheater.h"
#include "roTheaterSnapshot.h"
#include "xRef.h"
#include "zGLContext.h"
#include "zTestPaths.h"

namespace {

namespace fs = std::filesystem;

// Opaque colours as the fakes paint them and pictures hold them: one
// native word each, alpha, red, green, blue from the top byte down.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlack = 0xFF000000;
constexpr int32_t kPaddedRowBytes = 768;  // 180 pixels of 4 bytes, rounded up to 64

// A session whose document composes on the OpenGL group, with the
// one-quad scene and file shots whose renderers paint one colour each.
class qoProgramSnapshotTest : public bAssetManagerFixture {
protected:
	void SetUp() override
	{
		bAssetManagerFixture::SetUp();
		fFolder = fs::temp_directory_path() / ("program-snapshot-" + std::to_string(getpid()));
		fs::create_directories(fFolder);
		roBufferGroup* group = nullptr;
		ASSERT_EQ(roPlatform::CreateVideoBufferGroup(&group, 0), 0);
		fGroup = xRef<roBufferGroup>(group);
		ASSERT_EQ(fGroup->Open(), 0);
		fClocks = std::make_unique<qoClockController>(fGroup.Get(), nullptr, 0);
		auto document = std::make_unique<qoDocument>();
		ASSERT_EQ(document->Init(fGroup.Get(), &fMolds, &fHandler), 0);
		document->SetAspectRatioType('ntsc');
		zRecord quad = Description("scene", nullptr);
		quad.SetCString(kKeyUniqueID, "one_quad");
		quad.SetInt32(kKeyMediaType, kMediaScene);
		quad.SetCString(kKeyResolvedPath, zTestPath("Z_OSK_SCENES", "one_quad.lws").c_str());
		int32_t id = 0;
		ASSERT_EQ(document->AssetManager()->AddAsset(quad, &id, nullptr, true), 0);
		fSession = std::make_unique<qoDocumentSession>(fClocks.get(), std::move(document), &fHandler,
			std::make_unique<qoAssetIconService>(), nullptr);
	}
	void TearDown() override
	{
		fSession.reset();
		fClocks.reset();
		fGroup.Reset();
		fs::remove_all(fFolder);
		bAssetManagerFixture::TearDown();
	}

	qoDocument* Document() { return fSession->Document(); }

	// A shot for the layer showing a 720 x 480 picture of the colour, its
	// object (in scene units: the frame is 7.2 by 4.8 about the centre, y
	// up) at the scale and position; its asset id. A file shot holds its
	// picture in the shot's overlay layer, whatever layer it is made for.
	int32_t Shot(uint32_t code, uint32_t colour, zFloatPoint scale, zFloatPoint position)
	{
		const std::string url = "/media/" + std::to_string(colour) + ".mov";
		bFakeStream stream;
		stream.colourSpace = 'rgb ';
		stream.width = 720;
		stream.height = 480;
		stream.paint = colour;
		fFiles->SetStreams(url.c_str(), { stream });
		int32_t assetID = 0;
		EXPECT_EQ(Document()->AddMediaToLayer(code, url.c_str(), &assetID), 0);
		zRecord asset;
		EXPECT_EQ(Document()->AssetManager()->GetAsset(assetID, &asset), 0);
		bShotAccessor shot(asset.AsInt32(kKeyShotID, 0), Document()->Theater(), roEventAccessor::kLockPerCall,
			nullptr);
		bLayerAccessor layer;
		bChannelAccessor channel;
		EXPECT_EQ(shot.FindOverlayLayer(&layer, false), 0);
		EXPECT_EQ(layer.FindChannelA(&channel, false), 0);
		Document()->Theater()->LockWrite();
		roObjectAccessor object;
		EXPECT_EQ(channel.GetObjectAccessor(&object), 0);
		EXPECT_EQ(object.SetScale(scale), 0);
		EXPECT_EQ(object.SetPosition(position), 0);
		Document()->Theater()->UnlockWrite();
		return assetID;
	}
	// The shot goes on air on its layer with a cut.
	void Take(uint32_t code, int32_t assetID)
	{
		fSession->Actions()->PreviewAsset(assetID, code);
		fSession->Actions()->Switch(code, false, 0, qoActions::kModeSync, 0);
	}
	// A snapshot of the program into a picture, written as PNG and read
	// back. The drawing runs on a thread of its own with a context of its
	// own: the thread checker would count the GL library's locks of a whole
	// run against one thread otherwise.
	void Snapshot(clPicture* out)
	{
		const std::string path = (fFolder / "program.png").string();
		std::thread([&] {
			zGLContext* made = nullptr;
			ASSERT_EQ(zGLContext::Create(&made), 0);
			std::unique_ptr<zGLContext> context(made);
			ASSERT_EQ(context->MakeCurrent(), 0);
			qoDocument* document = Document();
			roTheaterSnapshot snapshot(fGroup.Get(), 1, document->OneQuadAssetId(), document->SceneAssetSource());
			// Rows longer than the snapshot's, which the picture is read
			// into row by row.
			clPicture picture;
			ASSERT_EQ(picture.Create(roTheaterSnapshot::kWidth, roTheaterSnapshot::kHeight, kPaddedRowBytes, nullptr),
				0);
			uint32_t* pixels = nullptr;
			uint32_t rowBytes = 0;
			ASSERT_EQ(picture.LockPixels(&pixels, &rowBytes), 0);
			EXPECT_EQ(rowBytes, uint32_t(kPaddedRowBytes));
			EXPECT_EQ(snapshot.Render(document->Theater(), document->LiveModel()->RendererCache(),
						  int32_t(rowBytes) * roTheaterSnapshot::kHeight, pixels, 0, nullptr),
				0);
			picture.UnlockPixels();
			EXPECT_EQ(picture.WriteToFile(path.c_str(), 0), 0);
			zGLContext::ClearCurrent();
		}).join();
		ASSERT_EQ(out->ReadFromFile(path.c_str()), 0);
	}
	static uint32_t Pixel(clPicture& picture, int32_t x, int32_t y)
	{
		uint32_t* pixels = nullptr;
		uint32_t rowBytes = 0;
		if (picture.LockPixels(&pixels, &rowBytes) != 0)
			return 0;
		const uint32_t pixel = pixels[size_t(y) * rowBytes / 4 + size_t(x)];
		picture.UnlockPixels();
		return pixel;
	}

	fs::path fFolder;
	xRef<roBufferGroup> fGroup;
	std::unique_ptr<qoClockController> fClocks;
	std::unique_ptr<qoDocumentSession> fSession;
};

// A red normal layer at half size on the left half of the frame, a green
// overlay at a quarter size over the top right quarter of it, and the
// frame's black background on the right half. 25 pixels of the snapshot
// make one scene unit; the layers' edges are passed over.
TEST_F(qoProgramSnapshotTest, ShowsEachLayersColourWhereItsSceneSetsIt)
{
	Take('norm', Shot('norm', kRed, zFloatPoint(0.5f, 0.5f), zFloatPoint(-1.8f, 0)));
	Take('over', Shot('over', kGreen, zFloatPoint(0.25f, 0.25f), zFloatPoint(-0.9f, 0.6f)));
	clPicture picture;
	Snapshot(&picture);
	ASSERT_EQ(picture.Width(), roTheaterSnapshot::kWidth);
	ASSERT_EQ(picture.Height(), roTheaterSnapshot::kHeight);
	const struct {
		const char* where;
		int32_t x;
		int32_t y;
		uint32_t colour;
	} kPoints[] = {
		{ "normal layer, lower left", 10, 80, kRed },
		{ "normal layer, upper left", 20, 40, kRed },
		{ "normal layer, lower right", 80, 80, kRed },
		{ "overlay, its centre", 67, 45, kGreen },
		{ "overlay, near its corner", 50, 55, kGreen },
		{ "above both", 40, 10, kBlack },
		{ "right of both", 150, 60, kBlack },
		{ "below both", 60, 110, kBlack },
	};
	for (const auto& point : kPoints)
		EXPECT_EQ(Pixel(picture, point.x, point.y), point.colour) << point.where;
}

}  // namespace
