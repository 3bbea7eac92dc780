/*
 * Checks how shots are made from blank, file, live capture and remote sources, and how each shot
 * is tied to the asset that stands for it in the document. A test first tells the fake file or
 * capture source which streams an address has, then calls the factory, then follows the result
 * both ways: from the asset through its shot id to the shot, and from the shot to its layers,
 * channel A and the source shown there. Other tests cover deleting and reloading shots, the
 * sharing of object ids, failures that must leave no trace, and the placing of titles.
 */
#include "bShotModelFixture.h"

#include <cstring>

#include "bShotAccessors.h"
#include "qoShotFactory.h"
#include "roObjectAccessor.h"

namespace {

using qoShotFactoryTest = bShotModelFixture;

bool factory_ends_with(const char* text, const char* tail)
{
	const size_t length = std::strlen(text);
	// The length test must come first: with a tail longer than the text, the pointer for strcmp
	// would fall before the start of the text. For "ab" and "_shot", 2 >= 5 is false and strcmp is
	// not reached.
	return length >= std::strlen(tail) && std::strcmp(text + length - std::strlen(tail), tail) == 0;
}

TEST_F(qoShotFactoryTest, BlankShotAndItsAssetNameEachOther)
{
	int32_t shotID = 0;
	int32_t assetID = 0;
	ASSERT_EQ(qoShotFactory::NewShot(fManager.get(), fModel.get(), &shotID, &assetID, kLayerNormal, true, false), 0);
	const zRecord asset = Asset(assetID);
	EXPECT_EQ(asset.AsInt32(kKeyMediaType, 0), 9);
	// The link is kept on both sides: the asset holds the shot's id here, and the shot's source
	// field holds the asset's id below.
	EXPECT_EQ(asset.AsInt32(kKeyShotID, 0), shotID);
	EXPECT_EQ(asset.AsInt32(kKeyCreatedForLayer, 0), kLayerNormal);
	EXPECT_STRNE(asset.AsCString(kKeyName, ""), "");
	EXPECT_TRUE(factory_ends_with(asset.AsCString(kKeyUniqueID, ""), "_shot"));
	EXPECT_EQ(Field(shotID, kRoFieldSourceID), assetID);
	EXPECT_TRUE(qoShotFactory::IsBlankShotAsset(fManager.get(), assetID));

	int32_t plainShot = 0;
	int32_t plain = 0;
	ASSERT_EQ(qoShotFactory::NewShot(fManager.get(), fModel.get(), &plainShot, &plain, 0, false, false), 0);
	EXPECT_FALSE(qoShotFactory::IsBlankShotAsset(fManager.get(), plain));
	// With kind 0 the key is not written at all; the default of -1 comes back, where a stored 0
	// would show as 0.
	EXPECT_EQ(Asset(plain).AsInt32(kKeyCreatedForLayer, -1), -1);
	EXPECT_FALSE(qoShotFactory::IsBlankShotAsset(fManager.get(), 0));

	EXPECT_EQ(fModel->ShotCount(), 2);
	// Deleting the asset takes its shot along: the count falls from 2 to 1 and the asset can no
	// longer be fetched.
	EXPECT_EQ(qoShotFactory::DeleteShotAsset(fManager.get(), fModel.get(), plain), 0);
	EXPECT_EQ(fModel->ShotCount(), 1);
	zRecord gone;
	EXPECT_NE(fManager->GetAsset(plain, &gone), 0);
	// An asset that no shot belongs to is refused with -1, as is id 0.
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
	// The same clip goes on two layers of one shot, so a collector that added an entry for each
	// channel would list the shot's asset twice.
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
	// The reload shows only as a newer timestamp on the shot's record, hence the strict
	// comparison.
	EXPECT_GT(Field(shotID, kRoFieldTimestamp, 0), before);

	roEventAccessor child;
	ASSERT_EQ(new_child_event(fTheater.get(), shotID, &child), 0);
	// The new event goes behind the two layers made above, which puts it at index 2.
	EXPECT_EQ(Child(shotID, 2), child.GetRecordID());
	EXPECT_EQ(new_child_event(fTheater.get(), 987654, &child), -1);

	EXPECT_EQ(LaterTime(5, 3), 5);
	EXPECT_EQ(LaterTime(2, 3), 3);
	// Zero counts as no time and gives way to the other value, so the result is -4 although 0 is
	// larger.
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
	// The type, format and id go in by an update after the asset is added, so the values the test
	// asks for stand whatever adding the asset recorded.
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
	// The streams are set before the assets are added, so they are in place whenever an asset's
	// sources are looked up. The last device has both picture and sound.
	fCapture->SetStreams("/dev/video1", { bFakeStream{} });
	fCapture->SetStreams("/dev/video2", { bFakeStream{} });
	fCapture->SetStreams("hw:1", { bFakeStream{ 'audo', 0 } });
	fCapture->SetStreams("dv:1", { bFakeStream{}, bFakeStream{ 'audo', 0 } });
	const int32_t first = live_asset(fManager.get(), "/dev/video1", 2, "video", "cam-1");
	const int32_t second = live_asset(fManager.get(), "/dev/video2", 2, "video", "cam-2");
	const int32_t mic = live_asset(fManager.get(), "hw:1", 3, "audio", "mic-1");
	const int32_t device = live_asset(fManager.get(), "dv:1", 4, "video", "dv-1");
	fModel->SetAnyCamera();

	// With any camera allowed, the first one to arrive is taken and its unique id becomes the
	// model's camera id.
	EXPECT_EQ(qoShotFactory::MakeShotForAsset(first, fManager.get(), fModel.get(), 0), 0);
	EXPECT_STREQ(fModel->CameraUniqueId(), "cam-1");
	EXPECT_EQ(fModel->ShotCount(), 1);
	// The model is now bound to cam-1. The second camera is passed over without an error: the call
	// returns 0 and the count stays at 1.
	EXPECT_EQ(qoShotFactory::MakeShotForAsset(second, fManager.get(), fModel.get(), 0), 0);
	EXPECT_EQ(fModel->ShotCount(), 1);
	// The camera binding does not hold back an audio device, which gets a shot with an audio
	// layer.
	EXPECT_EQ(qoShotFactory::MakeShotForAsset(mic, fManager.get(), fModel.get(), 0), 0);
	ASSERT_EQ(fModel->ShotCount(), 2);
	bShotAccessor shot;
	bLayerAccessor layer;
	ASSERT_EQ(fModel->ShotAt(1, &shot), 0);
	EXPECT_EQ(shot.FindAudioLayer(&layer, false), 0);
	EXPECT_EQ(Asset(shot.SourceAsset()).AsInt32(kKeyCreatedForLayer, 0), kLayerAudio);

	fModel->SetCameraUniqueId("");
	EXPECT_EQ(qoShotFactory::MakeShotForAsset(device, fManager.get(), fModel.get(), 0), 0);
	// One device with picture and sound adds two shots, from 2 to 4: the one at index 2 has the
	// overlay layer, its twin at index 3 the audio layer.
	ASSERT_EQ(fModel->ShotCount(), 4);
	ASSERT_EQ(fModel->ShotAt(2, &shot), 0);
	EXPECT_EQ(shot.FindOverlayLayer(&layer, false), 0);
	ASSERT_EQ(fModel->ShotAt(3, &shot), 0);
	EXPECT_EQ(shot.FindAudioLayer(&layer, false), 0);
	EXPECT_TRUE(factory_ends_with(Asset(shot.SourceAsset()).AsCString(kKeyUniqueID, ""), "_audio_shot_shot"));
	bChannelAccessor channel;
	ASSERT_EQ(layer.FindChannelA(&channel, false), 0);
	bMediaAccessor item;
	// The twin carries sound only, so the device's picture is not shown by both shots.
	EXPECT_EQ(channel.VideoItemAt(&item, 0), -1);
	EXPECT_EQ(channel.AudioItemAt(&item, 0), 0);

	// A file asset is no live source: the call reports success but makes no shot.
	const int32_t file = File("not-live.mov", { bFakeStream{} });
	EXPECT_EQ(qoShotFactory::MakeShotForAsset(file, fManager.get(), fModel.get(), 0), 0);
	EXPECT_EQ(fModel->ShotCount(), 4);
}

}  // namespace

namespace {

struct FileShotCase {
	const char* name;
	std::vector<bFakeStream> streams;
	// Track counts the fake file reports as its details, apart from the streams it delivers.
	std::vector<std::pair<zVarID, int32_t>> tracks;
	// The layer kind the caller asks for, 0 for none.
	int32_t kind;
	// Whether a kind of 0 is to be worked out from the tracks.
	bool derive;
	int32_t layer;    // the one layer the shot gets
	int32_t created;  // 'bcly' of the shot asset, -1 for none
};

TEST_F(qoShotFactoryTest, FileShotsGoOnTheLayerTheirTracksAsk)
{
	// Layer and recorded kind are separate things. clip.mov has video and sound, so it is recorded
	// as kLayerNormal, yet its picture sits on the overlay layer. An alpha track makes logo.mov an
	// overlay, and still.png keeps the kind asked for even though derive is set. plain.mov has
	// neither a kind nor derive, so nothing is recorded.
	const FileShotCase kCases[] = {
		{ "song.wav", { bFakeStream{ 'audo', 0 } }, { { kKeyAudioTracks, 1 } }, 0, true, kLayerAudio, kLayerAudio },
		{ "clip.mov", { bFakeStream{}, bFakeStream{ 'audo', 0 } }, { { kKeyVideoTracks, 1 }, { kKeyAudioTracks, 1 } },
			0, true, kLayerOverlay, kLayerNormal },
		{ "logo.mov", { bFakeStream{} }, { { kKeyVideoTracks, 1 }, { kKeyAlphaTrackCount, 1 } }, 0, true,
			kLayerOverlay, kLayerOverlay },
		{ "still.png", { bFakeStream{} }, { { kKeyStillImageTracks, 1 } }, kLayerUnderlay, true, kLayerOverlay,
			kLayerUnderlay },
		{ "plain.mov", { bFakeStream{} }, { { kKeyVideoTracks, 1 } }, 0, false, kLayerOverlay, -1 },
	};
	for (const FileShotCase& c : kCases) {
		SCOPED_TRACE(c.name);
		const std::string path = std::string("/media/") + c.name;
		fFiles->SetStreams(path.c_str(), c.streams);
		fFiles->SetDetails(path.c_str(), c.tracks);
		int32_t shotAsset = 0;
		ASSERT_EQ(qoShotFactory::NewShotFromFile(fManager.get(), path.c_str(), fModel.get(), &shotAsset, 77,
					  nullptr, c.kind, c.derive),
			0);
		const zRecord asset = Asset(shotAsset);
		// The name is the last part of the path, without its directory.
		EXPECT_STREQ(asset.AsCString(kKeyName, ""), c.name);
		EXPECT_EQ(asset.AsInt32(kKeyCreatedForLayer, -1), c.created);
		bShotAccessor shot;
		ASSERT_EQ(fModel->ShotById(asset.AsInt32(kKeyShotID, 0), &shot), 0);
		EXPECT_EQ(shot.SourceAsset(), shotAsset);
		ASSERT_EQ(shot.LayerCount(), 1);
		bLayerAccessor layer;
		ASSERT_EQ(shot.find_layer(&layer, c.layer, false), 0);
		// The scene id 77 passed to the factory reaches the overlay layer only; an audio layer
		// keeps 0.
		EXPECT_EQ(layer.GetSceneID(), c.layer == kLayerOverlay ? 77 : 0);
		bChannelAccessor channel;
		ASSERT_EQ(layer.FindChannelA(&channel, false), 0);
		// The channel points at the asset of the file itself, not at the asset made for the shot.
		EXPECT_EQ(channel.SourceAsset(), fManager->FindByUrl(path.c_str()));
		bMediaAccessor item;
		EXPECT_EQ(channel.VideoItemAt(&item, 0), c.layer == kLayerAudio ? -1 : 0);
	}
}

// One file made into two shots gives two objects; a shot copied from one
// keeps its object, and so does choosing the same file again, while
// another file makes another object and no file none.
TEST_F(qoShotFactoryTest, ShotsMadeApartShowTheirOwnObjectsAndCopiesShareThem)
{
	const char* kPath = "/media/still.png";
	fFiles->SetStreams(kPath, { bFakeStream{} });
	fFiles->SetDetails(kPath, { { kKeyStillImageTracks, 1 } });
	fFiles->SetStreams("/media/other.png", { bFakeStream{} });
	fFiles->SetDetails("/media/other.png", { { kKeyStillImageTracks, 1 } });
	bChannelAccessor channels[2];
	// Both passes use the same path, so the two channels show one file and can differ only by what
	// the factory makes for each shot.
	for (bChannelAccessor& channel : channels) {
		int32_t shotAsset = 0;
		ASSERT_EQ(qoShotFactory::NewShotFromFile(fManager.get(), kPath, fModel.get(), &shotAsset, 0, nullptr,
					  kLayerNormal, false),
			0);
		bShotAccessor shot;
		ASSERT_EQ(fModel->ShotById(Asset(shotAsset).AsInt32(kKeyShotID, 0), &shot), 0);
		bLayerAccessor layer;
		ASSERT_EQ(shot.find_layer(&layer, kLayerOverlay, false), 0);
		ASSERT_EQ(layer.FindChannelA(&channel, false), 0);
	}
	const int32_t first = channels[0].GetInt32(kRoFieldObjectID, 0);
	EXPECT_NE(first, 0);
	EXPECT_NE(channels[1].GetInt32(kRoFieldObjectID, 0), first) << "shots made apart share an object";

	bShotAccessor shot;
	// The shot at index 0 is the one made first, the owner of channels[0].
	ASSERT_EQ(fModel->ShotAt(0, &shot), 0);
	bShotAccessor copy;
	ASSERT_EQ(fModel->DuplicateShot(&shot, &copy), 0);
	bLayerAccessor layer;
	ASSERT_EQ(copy.find_layer(&layer, kLayerOverlay, false), 0);
	bChannelAccessor copied;
	ASSERT_EQ(layer.FindChannelA(&copied, false), 0);
	EXPECT_EQ(copied.GetInt32(kRoFieldObjectID, 0), first) << "a copy lost its object";

	const int32_t file = channels[0].SourceAsset();
	// This must run before the other file is chosen, as that step replaces the object the check
	// compares with.
	ASSERT_EQ(fModel->SetChannelSource(file, &channels[0], 6), 0);
	EXPECT_EQ(channels[0].GetInt32(kRoFieldObjectID, 0), first) << "the same file chosen again";
	int32_t other = 0;
	// The file is added straight to the manager, which gives a source to choose without making a
	// third shot.
	ASSERT_EQ(fManager->AddMediaFile("/media/other.png", nullptr, &other, nullptr), 0);
	ASSERT_EQ(fModel->SetChannelSource(other, &channels[0], 6), 0);
	EXPECT_NE(channels[0].GetInt32(kRoFieldObjectID, 0), first) << "another file kept the object";
	fModel->SetChannelSource(0, &channels[0], 6);
	EXPECT_EQ(channels[0].GetInt32(kRoFieldObjectID, 0), 0);
}

TEST_F(qoShotFactoryTest, FailedFileShotLeavesTheDocumentAsItWas)
{
	bFakeGui gui;
	// A file the document knows as a scene: its asset has no sources, so
	// no shot can show it, and other shots may use the scene.
	zRecord scene = Description("scene", "/media/room.lws");
	scene.SetInt32(kKeyMediaType, 5);
	const int32_t known = Add(scene);
	// Starts at a value other than 0, so that the 0 checked below proves the factory cleared it on
	// failure.
	int32_t shotAsset = 5;
	EXPECT_EQ(qoShotFactory::NewShotFromFile(fManager.get(), "/media/room.lws", fModel.get(), &shotAsset, 0, &gui, 0,
				  true),
		-1);
	EXPECT_EQ(shotAsset, 0);
	// The failed call must not take out an asset that was in the document before it.
	EXPECT_EQ(fManager->FindByUrl("/media/room.lws"), known);
	EXPECT_EQ(fModel->ShotCount(), 0) << "no shot without its asset";

	// Here the asset would be new. The file's own error, -43, comes back to the caller, and no
	// asset for the path stays behind.
	fFiles->Refuse("/media/new.mov", -43);
	EXPECT_EQ(qoShotFactory::NewShotFromFile(fManager.get(), "/media/new.mov", fModel.get(), &shotAsset, 0, &gui, 0,
				  true),
		-43);
	EXPECT_EQ(fManager->FindByUrl("/media/new.mov"), 0);
	// The same gui serves both failed calls, so this is one alert for the two together.
	EXPECT_EQ(gui.alerts.size(), 1u);
	EXPECT_EQ(fModel->ShotCount(), 0);
	EXPECT_EQ(qoShotFactory::NewShotFromFile(fManager.get(), nullptr, fModel.get(), &shotAsset, 0, &gui, 0, true), -1);
}

TEST_F(qoShotFactoryTest, RemoteSourceShotShowsTheScreenOnTheOverlay)
{
	bFakeGui gui;
	// The gui is not handed to the factory, yet its text under this key becomes the shot's name,
	// so it has to be set before the call.
	gui.texts["rv_shot_name"] = "Remote screen";
	const int32_t screen = File("rpc://10.0.0.2", { bFakeStream{} });
	int32_t shotID = 0;
	qoShotFactory::NewRemoteSourceShot(fManager.get(), fModel.get(), &shotID, screen, 42);
	// The call's outcome is read from the id: it starts at 0 and must have been filled in.
	ASSERT_NE(shotID, 0);
	bShotAccessor shot;
	ASSERT_EQ(fModel->ShotById(shotID, &shot), 0);
	const zRecord asset = Asset(shot.SourceAsset());
	EXPECT_STREQ(asset.AsCString(kKeyName, ""), "Remote screen");
	// As with a file that has picture and sound, the asset records kLayerNormal while the picture
	// itself is on the overlay layer.
	EXPECT_EQ(asset.AsInt32(kKeyCreatedForLayer, 0), kLayerNormal);
	bLayerAccessor layer;
	bChannelAccessor channel;
	ASSERT_EQ(shot.FindOverlayLayer(&layer, false), 0);
	EXPECT_EQ(layer.GetSceneID(), 42);
	ASSERT_EQ(layer.FindChannelA(&channel, false), 0);
	EXPECT_EQ(channel.SourceAsset(), screen);
}

// One title position, the result the factory should return and where the title's object should end
// up.
struct TitlePlaceCase {
	const char* position;  // null: the title names none
	int32_t result;
	float x, y;
};

TEST_F(qoShotFactoryTest, TitlesArePlacedByTheirPositionLetters)
{
	// Half size in a frame of 7.2 by 4.8: a corner is 1.8 and 1.2 from the centre.
	const TitlePlaceCase kCases[] = {
		{ nullptr, 0, -1.8f, -1.2f },
		{ "tr", 0, 1.8f, 1.2f },
		{ "tl", 0, -1.8f, 1.2f },
		{ "br", 0, 1.8f, -1.2f },
		{ "", -1, 0.0f, 0.0f },
	};
	for (const TitlePlaceCase& c : kCases) {
		SCOPED_TRACE(c.position != nullptr ? c.position : "none");
		bShotAccessor shot;
		Shot({ kLayerText }, &shot);
		bLayerAccessor layer;
		bChannelAccessor channel;
		ASSERT_EQ(shot.FindTextLayer(&layer, false), 0);
		ASSERT_EQ(layer.FindChannelA(&channel, false), 0);
		zRecord title;
		title.SetInt32("width", 720);
		title.SetInt32("height", 480);
		// With no position named the field is left out altogether, and the title goes to the
		// bottom left corner, at -1.8 and -1.2.
		if (c.position != nullptr)
			title.SetCString('dPos', c.position);
		EXPECT_EQ(qoShotFactory::SetDefaultTitlePosition(title, &channel, 1.5f, 0.5f), c.result);
		// The position is read through an object accessor under the theater's read lock, which is
		// taken only after the factory has finished its change.
		fTheater->LockRead();
		roObjectAccessor object;
		ASSERT_EQ(channel.GetObjectAccessor(&object), 0);
		// The case that returns -1 expects 0 and 0 here, so a refused position must leave the
		// object at the origin.
		EXPECT_NEAR(object.GetPosition().x, c.x, 1e-4);
		EXPECT_NEAR(object.GetPosition().y, c.y, 1e-4);
		fTheater->UnlockRead();
	}
	// A channel accessor that was never attached to a record has no object to place, and the call
	// fails with -1.
	bChannelAccessor unattached;
	zRecord title;
	EXPECT_EQ(qoShotFactory::SetDefaultTitlePosition(title, &unattached, 1.5f, 1.0f), -1);
}

}  // namespace
