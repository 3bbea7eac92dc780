#include "bShotModelFixture.h"

#include <cstring>

#include "qoShotFactory.h"

namespace {

using qoShotFactoryTest = bShotModelFixture;

bool ends_with(const char* text, const char* tail)
{
	const size_t length = std::strlen(text);
	return length >= std::strlen(tail) && std::strcmp(text + length - std::strlen(tail), tail) == 0;
}

TEST_F(qoShotFactoryTest, BlankShotAndItsAssetNameEachOther)
{
	int32_t shotID = 0;
	int32_t assetID = 0;
	ASSERT_EQ(qoShotFactory::NewShot(fManager.get(), fModel.get(), &shotID, &assetID, kLayerNormal, true, false), 0);
	const zRecord asset = Asset(assetID);
	EXPECT_EQ(asset.AsInt32(kKeyMediaType, 0), 9);
	EXPECT_EQ(asset.AsInt32(kKeyShotID, 0), shotID);
	EXPECT_EQ(asset.AsInt32(kKeyCreatedForLayer, 0), kLayerNormal);
	EXPECT_STRNE(asset.AsCString(kKeyName, ""), "");
	EXPECT_TRUE(ends_with(asset.AsCString(kKeyUniqueID, ""), "_shot"));
	EXPECT_EQ(Field(shotID, kRoFieldSourceID), assetID);
	EXPECT_TRUE(qoShotFactory::IsBlankShotAsset(fManager.get(), assetID));

	int32_t plainShot = 0;
	int32_t plain = 0;
	ASSERT_EQ(qoShotFactory::NewShot(fManager.get(), fModel.get(), &plainShot, &plain, 0, false, false), 0);
	EXPECT_FALSE(qoShotFactory::IsBlankShotAsset(fManager.get(), plain));
	EXPECT_EQ(Asset(plain).AsInt32(kKeyCreatedForLayer, -1), -1);
	EXPECT_FALSE(qoShotFactory::IsBlankShotAsset(fManager.get(), 0));

	EXPECT_EQ(fModel->ShotCount(), 2);
	EXPECT_EQ(qoShotFactory::DeleteShotAsset(fManager.get(), fModel.get(), plain), 0);
	EXPECT_EQ(fModel->ShotCount(), 1);
	zRecord gone;
	EXPECT_NE(fManager->GetAsset(plain, &gone), 0);
	const int32_t loose = Add(Description("file", "loose.mov"));
	EXPECT_EQ(qoShotFactory::DeleteShotAsset(fManager.get(), fModel.get(), loose), -1);
	EXPECT_EQ(qoShotFactory::DeleteShotAsset(fManager.get(), fModel.get(), 0), -1);
}

TEST_F(qoShotFactoryTest, ShotsShowingAnAssetAreReloadedAndCollectedOnce)
{
	const int32_t clip = File("clip.mov", { bFakeStream{} });
	int32_t shotID = 0;
	int32_t shotAsset = 0;
	ASSERT_EQ(qoShotFactory::NewShot(fManager.get(), fModel.get(), &shotID, &shotAsset, 0, false, false), 0);
	bShotAccessor shot;
	ASSERT_EQ(fModel->ShotById(shotID, &shot), 0);
	for (int32_t kind : { kLayerOverlay, kLayerUnderlay }) {
		bLayerAccessor layer;
		bChannelAccessor channel;
		ASSERT_EQ(shot.find_layer(&layer, kind, true), 0);
		ASSERT_EQ(layer.FindChannelA(&channel, true), 0);
		ASSERT_EQ(fModel->SetChannelSource(clip, &channel, 6), 0);
	}
	std::vector<int32_t> assets;
	collect_shot_assets_showing(fModel.get(), clip, &assets);
	EXPECT_EQ(assets, std::vector<int32_t>{ shotAsset });

	const int32_t before = Field(shotID, kRoFieldTimestamp, 0);
	qoShotFactory::ReloadShotsOfAsset(fModel.get(), clip);
	EXPECT_GT(Field(shotID, kRoFieldTimestamp, 0), before);

	roEventAccessor child;
	ASSERT_EQ(new_child_event(fTheater.get(), shotID, &child), 0);
	EXPECT_EQ(Child(shotID, 2), child.GetRecordID());
	EXPECT_EQ(new_child_event(fTheater.get(), 987654, &child), -1);

	EXPECT_EQ(LaterTime(5, 3), 5);
	EXPECT_EQ(LaterTime(2, 3), 3);
	EXPECT_EQ(LaterTime(0, -4), -4);
}

}  // namespace

namespace {

// A capture asset with the given media type, format and unique id.
int32_t live_asset(bAssetManager* manager, const char* url, int32_t mediaType,
	const char* format, const char* unique)
{
	zRecord description;
	description.SetCString(kKeyType, "capture");
	description.SetCString(kKeyUrl, url);
	int32_t id = 0;
	EXPECT_EQ(manager->AddAsset(description, &id, nullptr, false), 0);
	zRecord update;
	update.SetInt32(kKeyMediaType, mediaType);
	update.SetCString("format", format);
	update.SetCString(kKeyUniqueID, unique);
	update.SetCString(kKeyName, unique);
	EXPECT_EQ(manager->UpdateAsset(id, update), 0);
	return id;
}

TEST_F(qoShotFactoryTest, AnyCameraKeepsTheFirstAndAudioDevicesGetTwins)
{
	fCapture->SetStreams("/dev/video1", { bFakeStream{} });
	fCapture->SetStreams("/dev/video2", { bFakeStream{} });
	fCapture->SetStreams("hw:1", { bFakeStream{ 'audo', 0 } });
	fCapture->SetStreams("dv:1", { bFakeStream{}, bFakeStream{ 'audo', 0 } });
	const int32_t first = live_asset(fManager.get(), "/dev/video1", 2, "video", "cam-1");
	const int32_t second = live_asset(fManager.get(), "/dev/video2", 2, "video", "cam-2");
	const int32_t mic = live_asset(fManager.get(), "hw:1", 3, "audio", "mic-1");
	const int32_t device = live_asset(fManager.get(), "dv:1", 4, "video", "dv-1");
	fModel->SetAnyCamera();

	EXPECT_EQ(qoShotFactory::MakeShotForAsset(first, fManager.get(), fModel.get(), 0), 0);
	EXPECT_STREQ(fModel->CameraUniqueId(), "cam-1");
	EXPECT_EQ(fModel->ShotCount(), 1);
	EXPECT_EQ(qoShotFactory::MakeShotForAsset(second, fManager.get(), fModel.get(), 0), 0);
	EXPECT_EQ(fModel->ShotCount(), 1);
	EXPECT_EQ(qoShotFactory::MakeShotForAsset(mic, fManager.get(), fModel.get(), 0), 0);
	ASSERT_EQ(fModel->ShotCount(), 2);
	bShotAccessor shot;
	bLayerAccessor layer;
	ASSERT_EQ(fModel->ShotAt(1, &shot), 0);
	EXPECT_EQ(shot.FindAudioLayer(&layer, false), 0);
	EXPECT_EQ(Asset(shot.SourceAsset()).AsInt32(kKeyCreatedForLayer, 0), kLayerAudio);

	fModel->SetCameraUniqueId("");
	EXPECT_EQ(qoShotFactory::MakeShotForAsset(device, fManager.get(), fModel.get(), 0), 0);
	ASSERT_EQ(fModel->ShotCount(), 4);
	ASSERT_EQ(fModel->ShotAt(2, &shot), 0);
	EXPECT_EQ(shot.FindOverlayLayer(&layer, false), 0);
	ASSERT_EQ(fModel->ShotAt(3, &shot), 0);
	EXPECT_EQ(shot.FindAudioLayer(&layer, false), 0);
	EXPECT_TRUE(ends_with(Asset(shot.SourceAsset()).AsCString(kKeyUniqueID, ""), "_audio_shot_shot"));
	bChannelAccessor channel;
	ASSERT_EQ(layer.FindChannelA(&channel, false), 0);
	bMediaAccessor item;
	EXPECT_EQ(channel.VideoItemAt(&item, 0), -1);
	EXPECT_EQ(channel.AudioItemAt(&item, 0), 0);

	const int32_t file = File("not-live.mov", { bFakeStream{} });
	EXPECT_EQ(qoShotFactory::MakeShotForAsset(file, fManager.get(), fModel.get(), 0), 0);
	EXPECT_EQ(fModel->ShotCount(), 4);
}

}  // namespace
