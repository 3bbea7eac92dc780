/*
 * Makes assets and shots in a service session and reads back what the document stored for them.
 * The Add methods describe a fake source and its asset together, and NewServiceShot answers with
 * the asset id by which the other helpers find the shot. A lookup goes from that id to the shot,
 * its layer of a kind, then channel A, and answers false at the first miss. GeometryOf and Volume
 * report such a miss as a test failure but still return a value.
 */
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bShotModel.h"
#include "qoDocument.h"
#include "qoServiceGlassKit.h"
#include "qoSettingsStore.h"
#include "qoShotFactory.h"
#include "roObjectAccessor.h"
#include "roVolumeAccessor.h"
#include "zPoint.h"

// The geometry fields of a channel's object, as stored.
struct Geometry {
	zFloatPoint userScale, position, rotation, rotationOffset, scale;
	float opacity = 1;
	// Compares the floats exactly, which suits values that must come back untouched. Computed
	// points belong in ExpectNear, which allows 1e-5 on each coordinate.
	bool operator==(const Geometry& other) const
	{
		return userScale == other.userScale && position == other.position && rotation == other.rotation
			&& rotationOffset == other.rotationOffset && scale == other.scale && opacity == other.opacity;
	}
};

inline void ExpectNear(const zFloatPoint& got, const zFloatPoint& wanted)
{
	EXPECT_NEAR(got.x, wanted.x, 1e-5f);
	EXPECT_NEAR(got.y, wanted.y, 1e-5f);
}

// A service document's session with media of the fake molds and shots
// made for the normal layer, as the service edition makes them.
class qoServiceShotsFixture : public qoServiceSessionFixture {
protected:
	bShotModel* Model() const { return Document()->LiveModel(); }
	bAssetManager* Assets() const { return Document()->AssetManager(); }

	// A media file asset with a picture of that size (none for 0) and
	// sound or not.
	int32_t AddMedia(const char* name, int32_t width, int32_t height, bool sound)
	{
		const std::string url = std::string("file:///media/") + name;
		std::vector<bFakeStream> streams;
		// The width alone decides whether there is a picture, so 0 x 0 with sound gives a single
		// 'audo' stream, and 1920 x 1080 with sound gives the video stream first and then the
		// audio.
		if (width > 0) {
			bFakeStream video;
			video.width = width;
			video.height = height;
			streams.push_back(video);
		}
		if (sound) {
			bFakeStream audio;
			audio.type = 'audo';
			streams.push_back(audio);
		}
		// The streams are registered under the very url the description carries, and before
		// AddAsset, so they are in place if adding the asset looks at the file.
		fFiles->SetStreams(url.c_str(), streams);
		zRecord description = Description("file", url.c_str());
		description.SetCString(kKeyName, name);
		// The url is also the unique ID, so two calls with the same name describe the same ID.
		description.SetCString(kKeyUniqueID, url.c_str());
		description.SetInt32(kKeyMediaType, 1);
		int32_t id = 0;
		// A fatal ASSERT cannot be used in a function that returns a value, so a failed add is
		// recorded and the test runs on.
		EXPECT_EQ(Assets()->AddAsset(description, &id, nullptr, false), 0);
		return id;
	}
	// A capture device the molds describe, and its asset.
	int32_t AddCapture(const char* uniqueID, const char* format)
	{
		zRecord description = Description("capture", (std::string("capture://") + uniqueID).c_str());
		description.SetCString(kKeyUniqueID, uniqueID);
		description.SetCString(kKeyName, uniqueID);
		description.SetCString("format", format);
		fCapture->AddDescription(description);
		int32_t id = 0;
		EXPECT_EQ(Assets()->AddAsset(description, &id, nullptr, false), 0);
		return id;
	}
	void MarkUnavailable(int32_t assetID)
	{
		zRecord update;
		update.SetBool(kKeyUnavailable, true);
		Assets()->UpdateAsset(assetID, update);
	}
	std::string UniqueID(int32_t assetID)
	{
		zRecord asset;
		Assets()->GetAsset(assetID, &asset);
		// The text is copied into the returned string before the local record that holds it goes.
		return asset.AsCString(kKeyUniqueID, "");
	}
	// An empty shot made for the normal layer: its asset.
	int32_t NewServiceShot()
	{
		int32_t shotID = 0;
		int32_t assetID = 0;
		EXPECT_EQ(qoShotFactory::NewShot(Assets(), Model(), &shotID, &assetID, kLayerNormal, false, false), 0);
		return assetID;
	}
	bool Layer(int32_t shotAsset, int32_t kind, bLayerAccessor* layer)
	{
		bShotAccessor shot;
		// The layer is looked for only once the shot is found, so the accessor is never searched
		// unattached.
		return find_shot_by_asset(fSession.get(), shotAsset, &shot) && shot.find_layer(layer, kind, false) == 0;
	}
	bool HasLayer(int32_t shotAsset, int32_t kind)
	{
		bLayerAccessor layer;
		return Layer(shotAsset, kind, &layer);
	}
	bool ChannelA(int32_t shotAsset, int32_t kind, bChannelAccessor* channel)
	{
		bLayerAccessor layer;
		return Layer(shotAsset, kind, &layer) && layer.FindChannelA(channel, false) == 0;
	}
	Geometry GeometryOf(int32_t shotAsset, int32_t kind)
	{
		Geometry g;
		bChannelAccessor channel;
		EXPECT_TRUE(ChannelA(shotAsset, kind, &channel));
		Model()->LockRead();
		// Without a record the Geometry keeps its own defaults. With one, a field the record lacks
		// reads as neutral: both scales 1, the offsets and rotations 0, opacity 1.
		if (const zRecord* record = channel.LockRead()) {
			g.userScale = record->AsFloatPoint('rUSp', zFloatPoint(1, 1));
			g.position = record->AsFloatPoint('soPo', zFloatPoint(0, 0));
			g.rotation = record->AsFloatPoint('soRo', zFloatPoint(0, 0));
			g.rotationOffset = record->AsFloatPoint('soVo', zFloatPoint(0, 0));
			g.scale = record->AsFloatPoint('soSc', zFloatPoint(1, 1));
			g.opacity = record->AsFloat('soST', 1.0f);
		}
		// The locks are released in reverse order, the channel's inside the model's, and the
		// channel's also when LockRead gave null.
		channel.UnlockRead();
		Model()->UnlockRead();
		return g;
	}
	float Volume(int32_t shotAsset, int32_t kind)
	{
		bChannelAccessor channel;
		EXPECT_TRUE(ChannelA(shotAsset, kind, &channel));
		roVolumeAccessor volume;
		Model()->LockRead();
		channel.GetVolumeAccessor(&volume);
		// The level is copied out while the model is still locked.
		const float level = volume.GetVolume();
		Model()->UnlockRead();
		return level;
	}
	float Opacity(int32_t shotAsset, int32_t kind) { return GeometryOf(shotAsset, kind).opacity; }
};
