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
