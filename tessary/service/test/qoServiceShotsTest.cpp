/*
 * Builds small service documents and checks the functions that fill their shots, lay out two media
 * in one frame, name shots, replace live devices and keep settings in the document's preferences.
 * A test makes a session first, adds media and a shot to get their ids, applies the function to
 * those ids, and reads the outcome back through the accessors or get_shot_sources. Among a shot's
 * sources an id of 0 stands for no medium.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bShotModel.h"
#include "qoDocument.h"
#include "qoServiceGlassKit.h"
#include "qoServiceShotsKit.h"
#include "qoSettingsStore.h"
#include "qoShotLayout.h"
#include "roObjectAccessor.h"
#include "roTheater.h"
#include "roVolumeAccessor.h"
#include "zQuonStrings.h"
#include "zTable.h"

namespace {

// Counts the theater's 'Rmod' notes.
class ModCounter : public zObserver {
public:
	void HandleMessage(uint32_t what, zRecord*, zRecord*, zRecord*) override
	{
		if (what == 'Rmod')
			fCount++;
	}
	int fCount = 0;
};

}  // namespace

TEST_F(qoServiceShotsFixture, SettingsSavedTwiceKeepOneRecordAndSameValuesLeaveTheDocumentClean)
{
	MakeSession(qoDocument::kTypeService);
	qoSettingsStore store(Document());
	zRecord login;
	login.SetCString("userName", "ann");
	store.Save("login", login);
	login.SetCString("userName", "bob");
	store.Save("login", login);
	zRecord prefs;
	Document()->GetServicePrefs(prefs);
	ASSERT_EQ(prefs.ChildCount(), 1);
	EXPECT_STREQ(prefs.Child(0)->AsCString(kVarXMLTag, ""), "login");
	EXPECT_STREQ(store.GetString("login", "userName"), "bob");

	Document()->SetDirty(false);
	store.SetString("login", "userName", "bob");
	// An absent key reads as false or as an empty string, so writing those values, like writing
	// the stored name again, is no change and must not mark the document dirty.
	store.SetBool("login", "rememberMe", false);
	store.SetString("login", "missing", "");
	EXPECT_FALSE(Document()->IsDirty());
	store.SetBool("login", "rememberMe", true);
	EXPECT_TRUE(Document()->IsDirty());
	zRecord loaded;
	store.Load("nothing", loaded);
	EXPECT_TRUE(loaded.IsEmpty());
}

// A record of that name held deeper in the preferences (an older
// document's) is the one a save replaces, so what is saved is read back.
TEST_F(qoServiceShotsFixture, SaveReplacesTheRecordThatLoadReads)
{
	MakeSession(qoDocument::kTypeService);
	zRecord prefs;
	auto* group = new zRecord("group");
	auto* nested = new zRecord("settings");
	nested->SetCString("channelCode", "old");
	group->AddChild(nested);
	prefs.AddChild(group);
	Document()->SetServicePrefs(prefs);

	qoSettingsStore store(Document());
	store.SetString("settings", "channelCode", "new");
	EXPECT_STREQ(store.GetString("settings", "channelCode"), "new");
	// Still one child: the save went into the nested record and put no second one beside the
	// group.
	Document()->GetServicePrefs(prefs);
	EXPECT_EQ(prefs.ChildCount(), 1);
}

TEST_F(qoServiceShotsFixture, TheStructureAppliedAgainChangesNothing)
{
	MakeSession(qoDocument::kTypeService);
	const int32_t picture = AddMedia("clip", 720, 480, true);
	const int32_t sound = AddMedia("song", 0, 0, true);
	const int32_t shot = NewServiceShot();
	set_shot_sources(fSession.get(), shot, {picture, 0, sound});
	// Delivers the notes of the first application before the counter is attached, so that they are
	// not counted.
	Pump();

	ModCounter counter;
	fHandler.AddObserver(&counter);
	Model()->Theater()->Observe(counter.ObserverID(), zTable::kAnyRecord, zTable::kAnyVariable);
	set_shot_sources(fSession.get(), shot, {picture, 0, sound});
	restructure_all_shots(fSession.get());
	// Without this the notes could still be waiting and a count of 0 would prove nothing.
	Pump();
	EXPECT_EQ(counter.fCount, 0);
	// The counter lives on the stack, so it is taken off the handler before it goes.
	fHandler.RemoveObserver(counter.ObserverID());

	const qoShotSources read = get_shot_sources(fSession.get(), shot);
	EXPECT_EQ(read.picture, picture);
	EXPECT_EQ(read.second, 0);
	EXPECT_EQ(read.sound, sound);
	EXPECT_FALSE(HasLayer(shot, kLayerUnderlay));  // a second medium of 0 makes no underlay
	// The clip carries sound, yet the song was given as the sound, so the picture's own volume
	// drops below the muted threshold.
	EXPECT_LT(Volume(shot, kLayerOverlay), kMutedBelow);
	EXPECT_FLOAT_EQ(Opacity(shot, kLayerAudio), kSilentLevel);
}

TEST_F(qoServiceShotsFixture, SoundFallsBackToAPictureThatCarriesSound)
{
	MakeSession(qoDocument::kTypeService);
	const int32_t movie = AddMedia("movie", 720, 480, true);
	const int32_t still = AddMedia("still", 720, 480, false);
	for (const auto& c : {std::pair{movie, movie}, std::pair{still, 0}}) {
		SCOPED_TRACE(c.first);
		const int32_t shot = NewServiceShot();
		bShotAccessor event;
		ASSERT_TRUE(find_shot_by_asset(fSession.get(), shot, &event));
		bLayerAccessor layer;
		bChannelAccessor channel;
		event.FindOverlayLayer(&layer, true);
		layer.FindChannelA(&channel, true);
		// The picture is put in through the model and not through set_shot_sources, which leaves
		// the shot without an audio layer. The sound reported is then the picture itself if it
		// carries sound, and 0 for the still.
		Model()->SetChannelSource(c.first, &channel, kStructurePlacement);
		EXPECT_FALSE(HasLayer(shot, kLayerAudio));
		EXPECT_EQ(get_shot_sources(fSession.get(), shot).sound, c.second);
	}
}

TEST_F(qoServiceShotsFixture, MutedBelowTheThresholdAndUnmutedToFull)
{
	MakeSession(qoDocument::kTypeService);
	const int32_t shot = NewServiceShot();
	set_shot_sources(fSession.get(), shot, {AddMedia("clip", 720, 480, true), 0, 0});
	bChannelAccessor channel;
	ASSERT_TRUE(ChannelA(shot, kLayerOverlay, &channel));
	roVolumeAccessor volume;
	Model()->LockWrite();
	ASSERT_EQ(channel.GetVolumeAccessor(&volume), 0);
	// A level under the threshold counts as muted already, so muting keeps 0.00005 and does not
	// rewrite it, while unmuting goes to 1.0 and brings back no earlier level.
	volume.SetVolume(0.00005f);
	set_channel_muted(&channel, true);
	EXPECT_FLOAT_EQ(volume.GetVolume(), 0.00005f);  // already muted: left alone
	set_channel_muted(&channel, false);
	EXPECT_FLOAT_EQ(volume.GetVolume(), 1.0f);
	Model()->UnlockWrite();
}

TEST_F(qoServiceShotsFixture, NamesFollowTheSourcesAndLiveInputStaysInProDocuments)
{
	MakeSession(qoDocument::kTypeServicePro);
	const int32_t picture = AddMedia("clip", 720, 480, false);
	const int32_t sound = AddMedia("song", 0, 0, true);
	const int32_t shot = NewServiceShot();
	set_shot_sources(fSession.get(), shot, {picture, 0, sound});
	// The name is built from the picture and the sound with " : " between them.
	rename_shot(fSession.get(), shot);
	EXPECT_EQ(asset_name(fSession.get(), shot), zString("clip : song"));

	AddCapture("cam-1", "video");
	// No capture has this ID and one capture is at hand, so a service document would switch to it;
	// the Pro document keeps the ID.
	Model()->SetCameraUniqueId("gone");
	restore_live_input(fSession.get(), &fMolds);
	EXPECT_STREQ(Model()->CameraUniqueId(), "gone");
}

// A live device that is gone gives way to the first capture of its kind,
// in every shot, and its asset goes.
TEST_F(qoServiceShotsFixture, LiveInputTakesTheFirstDeviceInServiceDocuments)
{
	const struct {
		const char* kind;
		bool camera;
	} kCases[] = {{"video", true}, {"audio", false}};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.kind);
		MakeSession(qoDocument::kTypeService);
		const int32_t old = AddMedia(c.camera ? "old camera" : "old microphone", 720, 480, true);
		const int32_t shot = NewServiceShot();
		set_shot_sources(fSession.get(), shot, c.camera ? qoShotSources{old, 0, 0} : qoShotSources{0, 0, old});
		// Puts the shot's live device out of reach, the condition under which the new capture
		// takes its place.
		MarkUnavailable(old);
		const std::string deviceID = std::string(c.kind) + "-device";
		if (c.camera)
			Model()->SetCameraUniqueId(UniqueID(old).c_str());
		else
			Model()->SetMicUniqueId(UniqueID(old).c_str());
		const int32_t device = AddCapture(deviceID.c_str(), c.kind);

		if (c.camera)
			restore_live_input(fSession.get(), &fMolds);
		else
			restore_live_microphone(fSession.get(), &fMolds);
		const qoShotSources sources = get_shot_sources(fSession.get(), shot);
		EXPECT_EQ(c.camera ? sources.picture : sources.sound, device);
		EXPECT_EQ(std::string(c.camera ? Model()->CameraUniqueId() : Model()->MicUniqueId()), deviceID);
		EXPECT_EQ(c.camera ? live_camera_asset(fSession.get()) : live_microphone_asset(fSession.get()), device);
		zRecord gone;
		EXPECT_NE(Document()->AssetManager()->GetAsset(old, &gone), 0);
		fSession.reset();
	}
}

// The geometry of each layout for a 720 x 480 picture and a 640 x 480
// second medium in a 3:2 frame, worked out from the object accessor's
// formulas: the 4:3 medium fits at (8/9, 1) of its user scale, one of its
// pixels is then 7.2 / 640 * 0.4 * 8/9 = 0.004 units at 0.4, and aligned
// bottom-left its centre sits at 640 * 0.004 / 2 - 3.6 = -2.32 and
// 480 * 0.004 / 2 - 2.4 = -1.44 before the inward offset.
TEST_F(qoServiceShotsFixture, LayoutsPlaceBothObjects)
{
	struct Row {
		// Index into layouts below, so the order of that array and these numbers go together.
		int layout;
		int32_t kind;
		// userScale is what the layout sets and scale is what results after the medium is fitted
		// to the frame, 0.5 * 8/9 = 0.444444 for the 4:3 medium.
		zFloatPoint userScale, position, rotation, rotationOffset, scale;
	};
	// The inward offset is 0.05 in picture in picture, -2.32 to -2.27 and -1.44 to -1.39, and 0.1
	// in the angled layout, giving -2.22 and -1.34. Side by side the picture is 3.6 units wide, so
	// against the right edge its centre is 3.6 - 1.8 = 1.8, moved in to 1.75; the second medium is
	// 3.2 wide, and 1.6 - 3.6 = -2 is moved in to -1.9.
	const Row kRows[] = {
		{0, kLayerOverlay, {1, 1}, {0, 0}, {0, 0}, {0, 0}, {1, 1}},
		{0, kLayerUnderlay, {0.4f, 0.4f}, {-2.27f, -1.39f}, {0, 0}, {0, 0}, {0.355556f, 0.4f}},
		{1, kLayerOverlay, {0.5f, 0.5f}, {1.75f, 0}, {0, 0.5f}, {0, 0}, {0.5f, 0.5f}},
		{1, kLayerUnderlay, {0.5f, 0.5f}, {-1.9f, 0}, {0, -0.5f}, {0, 0}, {0.444444f, 0.5f}},
		{2, kLayerOverlay, {0.9f, 0.9f}, {0, 0}, {0, 0.2f}, {0, 0}, {0.9f, 0.9f}},
		{2, kLayerUnderlay, {0.4f, 0.4f}, {-2.22f, -1.34f}, {0, -0.2f}, {0, 0}, {0.355556f, 0.4f}},
	};
	MakeSession(qoDocument::kTypeService);
	const int32_t picture = AddMedia("picture", 720, 480, false);
	const int32_t second = AddMedia("second", 640, 480, false);
	qoLayoutPictureInPicture pip(fSession.get());
	qoLayoutSideBySide side(fSession.get());
	qoLayoutAngled angled(fSession.get());
	qoShotLayout* layouts[] = {&pip, &side, &angled};
	for (const Row& row : kRows) {
		SCOPED_TRACE(std::string(layouts[row.layout]->Name()) + (row.kind == kLayerOverlay ? " overlay" : " underlay"));
		// A fresh shot for each row keeps one layout from building on what another left.
		const int32_t shot = NewServiceShot();
		set_shot_sources(fSession.get(), shot, {picture, 0, 0});
		layouts[row.layout]->Apply(shot, second);
		const Geometry g = GeometryOf(shot, row.kind);
		ExpectNear(g.userScale, row.userScale);
		ExpectNear(g.position, row.position);
		ExpectNear(g.rotation, row.rotation);
		ExpectNear(g.rotationOffset, row.rotationOffset);
		ExpectNear(g.scale, row.scale);
		EXPECT_FLOAT_EQ(g.opacity, 1.0f);
	}
}

TEST_F(qoServiceShotsFixture, ApplyingTwiceEqualsOnceAndRemovalRestoresTheFullFrame)
{
	MakeSession(qoDocument::kTypeService);
	const int32_t picture = AddMedia("picture", 720, 480, false);
	const int32_t second = AddMedia("second", 640, 480, false);
	const int32_t shot = NewServiceShot();
	set_shot_sources(fSession.get(), shot, {picture, 0, 0});
	qoLayoutSideBySide side(fSession.get());
	side.Apply(shot, second);
	const Geometry once = GeometryOf(shot, kLayerUnderlay);
	const Geometry overlayOnce = GeometryOf(shot, kLayerOverlay);
	// The second application must not build on the geometry already there, or the scales and
	// offsets would add up.
	side.Apply(shot, second);
	EXPECT_EQ(GeometryOf(shot, kLayerUnderlay), once);
	EXPECT_EQ(GeometryOf(shot, kLayerOverlay), overlayOnce);
	zString name;
	EXPECT_TRUE(current_layout_name(fSession.get(), shot, name));
	EXPECT_STREQ(name, "Side by Side");
	EXPECT_EQ(get_shot_sources(fSession.get(), shot).second, second);

	swap_shot_media(fSession.get(), shot);
	EXPECT_EQ(get_shot_sources(fSession.get(), shot).picture, second);
	EXPECT_EQ(get_shot_sources(fSession.get(), shot).second, picture);

	remove_picture_in_picture(fSession.get(), shot);
	// The name still held the old layout, so the empty string shows that a failed lookup clears
	// it.
	EXPECT_FALSE(current_layout_name(fSession.get(), shot, name));
	EXPECT_STREQ(name, "");
	const Geometry overlay = GeometryOf(shot, kLayerOverlay);
	ExpectNear(overlay.userScale, {1, 1});
	ExpectNear(overlay.position, {0, 0});
	ExpectNear(overlay.rotation, {0, 0});
	// The second medium counts as removed once its layer's opacity is below the threshold.
	EXPECT_LT(GeometryOf(shot, kLayerUnderlay).opacity, kMutedBelow);
}
