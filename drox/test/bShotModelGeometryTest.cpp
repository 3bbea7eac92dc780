#include "bDocumentFixture.h"
#include "bShotModelFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bDocument.h"
#include "bDocumentFile.h"
#include "bSceneAssetSource.h"
#include "bSceneGroupFake.h"
#include "roObjectAccessor.h"
#include "soObjectKeys.h"
#include "xRef.h"
#include "zTestPaths.h"

namespace {

namespace fs = std::filesystem;

// The one-quad scene with its object moved to (0.6, -0.3) and halved, so
// that a fit made with the scene's placement differs from one without.
std::string write_shifted_scene(const fs::path& folder)
{
	std::ifstream in(zTestPath("Z_OSK_SCENES", "one_quad.lws"));
	std::stringstream text;
	text << in.rdbuf();
	std::string scene = text.str();
	const std::string channels = "NumChannels 9\nChannel 0\n{ Envelope\n  1\n  Key 0 0 0 0 0 0 0 0 0\n"
		"  Behaviors 1 1\n}\nChannel 1\n{ Envelope\n  1\n  Key 0 0 0 0 0 0 0 0 0\n";
	const size_t at = scene.find(channels);
	EXPECT_NE(at, std::string::npos) << "the one-quad scene changed its layout";
	if (at != std::string::npos) {
		scene.replace(at, channels.size(), "NumChannels 9\nChannel 0\n{ Envelope\n  1\n  Key 0.6 0 0 0 0 0 0 0 0\n"
			"  Behaviors 1 1\n}\nChannel 1\n{ Envelope\n  1\n  Key -0.3 0 0 0 0 0 0 0 0\n");
		scene.insert(scene.find("\nAmbientColor"), "Channel 6\n{ Envelope\n  1\n  Key 0.5 0 0 0 0 0 0 0 0\n"
			"  Behaviors 1 1\n}\nChannel 7\n{ Envelope\n  1\n  Key 0.5 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n");
	}
	const fs::path path = folder / "shifted.lws";
	std::ofstream(path) << scene;
	return path.string();
}

constexpr soObjectPlacement kShifted{ 0.6f, -0.3f, 0, 0, 0, 0, 0.5f, 0.5f };
// A crop, whose offset is where the scene's placement shows.
const zRect kCrop(40, 20, 0, 0);

// The object fields a fit from a fresh record gives, to compare with.
zRecord fitted(int32_t width, int32_t height, float aspect, const soObjectPlacement* placement)
{
	zRecord record;
	roObjectAccessor object;
	object.SetRecord(&record);
	object.SetRespectAspectRatio(true);
	object.SetCropRect(kCrop);
	EXPECT_EQ(object.ApplyCrop(width, height, aspect, placement), 0);
	return record;
}

void expect_same_geometry(const zRecord& actual, const zRecord& expected)
{
	for (zVarID id : { kSoFieldScale, kSoFieldRotationOffset, kSoFieldPosition }) {
		const zFloatPoint a = actual.AsFloatPoint(id, zFloatPoint(-99, -99));
		const zFloatPoint e = expected.AsFloatPoint(id, zFloatPoint(-99, -99));
		EXPECT_NEAR(a.x, e.x, 1e-5);
		EXPECT_NEAR(a.y, e.y, 1e-5);
	}
}

class bShotModelGeometryTest : public bFolderFixture<bShotModelFixture> {
protected:
	bShotModelGeometryTest() : bFolderFixture("geometry") {}
	void SetUp() override
	{
		bFolderFixture::SetUp();
		fScenes = std::make_unique<bSceneAssetSource>(fManager.get(), fGroup.Get());
		fModel = std::make_unique<bShotModel>(fManager.get(), fScenes.get(), fTheater.get());
	}
	void TearDown() override
	{
		fModel.reset();
		fScenes.reset();
		bFolderFixture::TearDown();
	}

	int32_t Scene(const std::string& path)
	{
		zRecord description = Description("scene", path.c_str());
		description.SetInt32(kKeyMediaType, kMediaScene);
		description.SetCString(kKeyResolvedPath, path.c_str());
		return Add(description, true);
	}
	// A file asset of a known square-pixel size.
	int32_t Picture(const char* url)
	{
		zRecord description = Description("file", url);
		description.SetInt32('sqPw', 360);
		description.SetInt32('sqPh', 240);
		return Add(description, true);
	}
	// Channel A of a new shot's normal layer, showing the asset, on the
	// scene (0 for none), keeping its picture's aspect ratio.
	int32_t Channel(int32_t scene, int32_t asset)
	{
		bShotAccessor shot;
		Shot({ kLayerNormal }, &shot);
		bLayerAccessor layer;
		EXPECT_EQ(shot.FindNormalLayer(&layer, false), 0);
		if (scene != 0) {
			EXPECT_EQ(layer.SetSceneID(scene), 0);
		}
		bChannelAccessor channel;
		EXPECT_EQ(layer.FindChannelA(&channel, false), 0);
		EXPECT_EQ(channel.SetSourceAsset(asset), 0);
		fTheater->LockWrite();
		roObjectAccessor object;
		EXPECT_EQ(channel.GetObjectAccessor(&object), 0);
		object.SetRespectAspectRatio(true);
		object.SetCropRect(kCrop);
		fTheater->UnlockWrite();
		return channel.GetRecordID();
	}
	zRecord Record(int32_t id)
	{
		fTheater->LockRead();
		zRecord copy;
		if (const zRecord* record = fTheater->GetRecord(id))
			copy.Copy(*record, false, false);
		fTheater->UnlockRead();
		return copy;
	}

	xRef<bFakeSceneGroup> fGroup{ new bFakeSceneGroup(true) };
	std::unique_ptr<bSceneAssetSource> fScenes;
};

TEST_F(bShotModelGeometryTest, RefitMediaPlacesChannelsOfSceneLayersWhereTheSceneSaysOnly)
{
	const int32_t scene = Scene(write_shifted_scene(fFolder));
	const int32_t logo = Picture("/media/logo.png");
	const int32_t other = Picture("/media/other.png");
	const int32_t onScene = Channel(scene, logo);
	const int32_t otherOnScene = Channel(scene, other);
	const int32_t plain = Channel(0, logo);

	fModel->RefitMedia(logo);
	const zRecord withScene = fitted(360, 240, fModel->AspectRatio(), &kShifted);
	expect_same_geometry(Record(onScene), withScene);
	EXPECT_NE(Record(onScene).AsFloatPoint(kSoFieldRotationOffset, zFloatPoint()).x,
		fitted(360, 240, fModel->AspectRatio(), nullptr).AsFloatPoint(kSoFieldRotationOffset, zFloatPoint()).x)
		<< "the scene's placement must make a difference";
	EXPECT_FALSE(Record(otherOnScene).ExistsID(kSoFieldRotationOffset)) << "another asset's channel";
	EXPECT_FALSE(Record(plain).ExistsID(kSoFieldRotationOffset)) << "a layer without a scene of its own";

	fModel->RefitMedia(-1);
	expect_same_geometry(Record(otherOnScene), withScene);
	EXPECT_FALSE(Record(plain).ExistsID(kSoFieldRotationOffset));
}

// A document of the current version that reads the document base's
// records only.
class GeometryDocument : public bDocument {
public:
	const char* FileExtension() const override { return "vtd"; }
	int32_t DocumentVersion() const override { return 4; }

protected:
	int32_t ReadState(bDocumentFile&) override { return 0; }
	int32_t WriteState(bDocumentFile&) override { return 0; }
};

// A version-2 file: a picture aligned to the top left corner on a layer
// with a scene of its own, and the same picture on a plain overlay layer.
std::string write_version2(const fs::path& folder, const std::string& scenePath)
{
	const fs::path path = folder / "old.vtd";
	std::ofstream(path) << "<document version=\"2\">\n<assets>\n"
		<< "<asset url=\"" << scenePath << "\" resolved_path=\"" << scenePath
		<< "\" type=\"scene\" media-type=\"5\" name=\"Shifted\" unique_id=\"u_shifted\" />\n"
		<< "<asset url=\"/media/logo.png\" type=\"file\" media-type=\"1\" name=\"logo.png\" unique_id=\"u_logo\""
		   " square_pixel_width=\"360\" square_pixel_height=\"240\" />\n</assets>\n<shots>\n"
		<< "<shot event_type=\"2\" unique_id=\"u_shot\">\n"
		<< "<event event_type=\"4\" zorder=\"1\" unique_id=\"u_shifted\">\n"
		<< "<event event_type=\"2\" channel_id=\"1\" unique_id=\"u_logo\" obj_still_pos=\"272\" /></event>\n"
		<< "<event event_type=\"4\" zorder=\"4\">\n"
		<< "<event event_type=\"2\" channel_id=\"1\" unique_id=\"u_logo\" obj_still_scale_x=\"0.5\""
		   " obj_still_scale_y=\"0.5\" /></event>\n"
		<< "</shot>\n</shots>\n</document>\n";
	return path.string();
}

TEST_F(bShotModelGeometryTest, UpgradeGeometryPlacesAVersion2DocumentThroughItsScenes)
{
	const std::string path = write_version2(fFolder, write_shifted_scene(fFolder));
	GeometryDocument document;
	ASSERT_EQ(document.Init(fGroup.Get(), &fMolds, &fHandler), 0);
	int32_t version = 0;
	ASSERT_EQ(document.Load(path.c_str(), bDocument::kLoadUpgrade, &version), 0);
	ASSERT_EQ(version, 2);
	EXPECT_EQ(document.UpgradeGeometry(4, false), 0) << "a current file is left alone";
	ASSERT_EQ(document.UpgradeGeometry(version, false), 0);

	bShotModel* model = document.LiveModel();
	bShotAccessor shot;
	ASSERT_EQ(model->ShotAt(0, &shot), 0);
	bLayerAccessor sceneLayer;
	bLayerAccessor overlay;
	ASSERT_EQ(shot.LayerAt(&sceneLayer, 0), 0);
	ASSERT_EQ(shot.LayerAt(&overlay, 1), 0);
	ASSERT_NE(sceneLayer.GetSceneID(), 0);
	bChannelAccessor aligned;
	bChannelAccessor scaled;
	ASSERT_EQ(sceneLayer.FindChannelA(&aligned, false), 0);
	ASSERT_EQ(overlay.FindChannelA(&scaled, false), 0);

	// What the conversion does with the scene's placement and without.
	zRecord expected;
	expected.SetUInt32("obj_still_pos", 272);
	roObjectAccessor object;
	object.SetRecord(&expected);
	ASSERT_EQ(object.ConvertLegacyPlacement(2, 360, 240, &kShifted, false), 0);
	zRecord unplaced;
	unplaced.SetUInt32("obj_still_pos", 272);
	object.SetRecord(&unplaced);
	ASSERT_EQ(object.ConvertLegacyPlacement(2, 360, 240, nullptr, false), 0);

	roTheater* theater = document.Theater();
	theater->LockRead();
	const zRecord* alignedRecord = theater->GetRecord(aligned.GetRecordID());
	const zRecord* scaledRecord = theater->GetRecord(scaled.GetRecordID());
	ASSERT_NE(alignedRecord, nullptr);
	ASSERT_NE(scaledRecord, nullptr);
	expect_same_geometry(*alignedRecord, expected);
	EXPECT_NE(alignedRecord->AsFloatPoint(kSoFieldPosition, zFloatPoint()).x,
		unplaced.AsFloatPoint(kSoFieldPosition, zFloatPoint()).x);
	EXPECT_FALSE(alignedRecord->ExistsName("obj_still_pos"));
	// The overlay of a 360 x 240 picture: half of a 720 x 480 frame.
	EXPECT_FALSE(scaledRecord->ExistsName("tmp_doc_convert_is_overlay"));
	EXPECT_TRUE(scaledRecord->AsBool(kRoFieldRoRespectAspectRatio, false));
	EXPECT_NEAR(scaledRecord->AsFloatPoint(kRoFieldRoUserScale, zFloatPoint()).x, 0.25f, 1e-5);
	theater->UnlockRead();
}

}  // namespace
