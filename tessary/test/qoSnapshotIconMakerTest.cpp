/*
 * Runs a snapshot icon maker over a display group in memory and checks, for several kinds of
 * asset, the result code and the icon kind it reports. The fixture builds the asset manager,
 * theater, shot model, snapshot and cache that the maker works on. A test adds an asset, calls
 * Build, and then reads shot A or the transition back from the theater. Those records are shared
 * by successive builds, so what is read describes the latest one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bShotModel.h"
#include "bTestFakes.h"
#include "roMold.h"
#include "clPicture.h"
#include "moMediaKeys.h"
#include "qoPictureCache.h"
#include "qoPictureRef.h"
#include "qoSnapshotIconMaker.h"
#include "roFieldIDs.h"
#include "roMemoryDisplayGroup.h"
#include "roMoldRegistry.h"
#include "roTheater.h"
#include "roTheaterSnapshot.h"
#include "zObserverHandler.h"
#include "zRecord.h"

namespace {

// A title whose description holds texts at two depths.
class TitleRenderer : public bFakeRenderer {
public:
	TitleRenderer() : bFakeRenderer(bFakeStream{}) {}
	int32_t Describe(zRecord* record, int32_t) override
	{
		record->SetInt32("width", 720);
		record->SetInt32("height", 480);
		// One text sits on the record itself and one on a child, so a removal that stopped at the
		// top level would leave "Second line" behind and fail the has_text check.
		record->SetCString('text', "Headline");
		auto* line = new zRecord("text");
		line->SetCString('text', "Second line");
		record->AddChild(line);
		return 0;
	}
};

class TitleMold : public xCObject<roXIFactoryMold> {
public:
	void Refresh() override {}
	int32_t CreateRenderer(zRecord* source, zList<roRenderer*>* renderers, roBufferGroup*, xIUnknown*, zRecord*,
		bool* outHandled, zRecord*) override
	{
		// Only a source of type "veil" is taken. Others get -1 with outHandled untouched.
		if (std::string(source->AsCString("type", "")) != "veil")
			return -1;
		*outHandled = true;
		renderers->Append(new TitleRenderer);
		return 0;
	}
	void BeginDescribe() override {}
	void EndDescribe() override {}
	int32_t Describe(zRecord*) override { return 1; }
};

bool has_text(const zRecord& record)
{
	if (record.ExistsID('text'))
		return true;
	for (const zRecord* child : record.Children()) {
		if (has_text(*child))
			return true;
	}
	return false;
}

// The icon model of a document with fake "file" and "transition" molds,
// three sample pictures, the one-quad scene, and the maker over a snapshot
// into memory.
class qoSnapshotIconMakerTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		for (const char* kind : { "file", "transition" }) {
			auto* mold = new bFakeMold(kind);
			// Only the file mold is kept at hand, because tests set streams on it by URL.
			if (std::string(kind) == "file")
				fFiles = mold;
			fMolds.AddMold(mold);
		}
		fMolds.AddMold(new TitleMold);
		fAssets = std::make_unique<bAssetManager>(&fMolds, &fHandler);
		fTheater = std::make_unique<roTheater>(0, 1000000);
		fModel = std::make_unique<bShotModel>(fAssets.get(), nullptr, fTheater.get());
		ASSERT_EQ(fAssets->SetSamplePictures({ zString("/samples/A.jpg"), zString("/samples/B.jpg"),
					  zString("/samples/C.jpg") }),
			0);
		zRecord quad;
		quad.SetCString(kKeyType, "scene");
		quad.SetInt32(kKeyMediaType, kMediaScene);
		quad.SetCString(kKeyUniqueID, "one_quad");
		ASSERT_EQ(fAssets->AddPrivateAsset(quad, &fQuad), 0);
		fGroup = new roMemoryDisplayGroup;
		// The quad's asset ID goes to the snapshot; the title test later expects it as the
		// overlay's scene.
		fSnapshot = std::make_unique<roTheaterSnapshot>(fGroup, 1, fQuad);
		fAudio = new qoPictureRef(new clPicture);
		fNoIcon = new qoPictureRef(new clPicture);
		fMaker = std::make_unique<qoSnapshotIconMaker>(fAssets.get(), fModel.get(), fSnapshot.get(), &fCache, fAudio,
			fNoIcon);
	}
	void TearDown() override
	{
		// The order follows the raw pointers handed out in SetUp: the maker was given the model,
		// snapshot, assets and both picture refs, so it goes first; the snapshot goes before its
		// group, and the model before the theater and assets it was given.
		fMaker.reset();
		fSnapshot.reset();
		fGroup->Release();
		fModel.reset();
		fTheater.reset();
		fAssets.reset();
		fAudio->Release();
		fNoIcon->Release();
	}

	// An asset made without renderers, then given the media type.
	int32_t Asset(int32_t mediaType, const char* unique)
	{
		zRecord description;
		description.SetCString(kKeyType, "shot");
		description.SetInt32(kKeyMediaType, kMediaShot);
		int32_t id = 0;
		// EXPECT is used since an ASSERT macro returns without a value, which a method returning
		// int32_t can't do.
		EXPECT_EQ(fAssets->AddAsset(description, &id, nullptr, false), 0);
		zRecord update;
		update.SetInt32(kKeyMediaType, mediaType);
		update.SetCString(kKeyUniqueID, unique);
		EXPECT_EQ(fAssets->UpdateAsset(id, update), 0);
		return id;
	}
	int32_t Build(int32_t assetID, int32_t* outKind)
	{
		qoPictureRef* out = nullptr;
		const int32_t err = fMaker->Build(assetID, true, true, &out, outKind);
		if (out != nullptr)
			out->Release();
		return err;
	}
	int32_t OverlayChannels()
	{
		bShotAccessor shot(fMaker->ShotAId(), fTheater.get(), roEventAccessor::kLockPerCall, nullptr);
		bLayerAccessor overlay;
		// -1 marks a missing overlay, which keeps it apart from a layer with 0 channels.
		return shot.FindOverlayLayer(&overlay, false) == 0 ? overlay.ChannelCount() : -1;
	}
	int32_t TransitionField(zVarID field)
	{
		fTheater->LockRead();
		// The value is read while the lock is held, as the record belongs to the theater. A
		// missing field reads as 0, the same as a stored 0.
		const int32_t value = fTheater->GetRecord(fMaker->TransitionId())->AsInt32(field, 0);
		fTheater->UnlockRead();
		return value;
	}

	zObserverHandler fHandler{ "main" };
	roMoldRegistry fMolds;
	bFakeMold* fFiles = nullptr;  // held by the registry
	std::unique_ptr<bAssetManager> fAssets;
	std::unique_ptr<roTheater> fTheater;
	std::unique_ptr<bShotModel> fModel;
	roMemoryDisplayGroup* fGroup = nullptr;
	std::unique_ptr<roTheaterSnapshot> fSnapshot;
	qoPictureCache fCache;
	qoPictureRef* fAudio = nullptr;
	qoPictureRef* fNoIcon = nullptr;
	std::unique_ptr<qoSnapshotIconMaker> fMaker;
	int32_t fQuad = 0;
};

TEST_F(qoSnapshotIconMakerTest, TheSampleShotHoldsTwoShotsAndAOneSecondTransition)
{
	fTheater->LockRead();
	const zRecord* sample = fTheater->GetRecord(fMaker->SampleShotId());
	ASSERT_NE(sample, nullptr);
	EXPECT_EQ(sample->ChildCount(), 3);
	const zRecord* transition = fTheater->GetRecord(fMaker->TransitionId());
	EXPECT_EQ(transition->AsInt32(kRoFieldEventType, 0), roTheater::kTypeTransition);
	EXPECT_EQ(transition->AsInt64(kRoFieldActionDuration, 0), 1000000);
	// The lock is released before OverlayChannels, whose accessor takes its own lock for each
	// call.
	fTheater->UnlockRead();
	EXPECT_EQ(OverlayChannels(), 3);
}

TEST_F(qoSnapshotIconMakerTest, EachMediaTypeBuildsItsScene)
{
	int32_t kind = 0;
	EXPECT_EQ(Build(Asset(kMediaLiveAudio, "mic"), &kind), 0);
	EXPECT_EQ(kind, qoAssetIconMaker::kKindAudio);

	// A 3D scene shows a sample picture on each input, as far as there are
	// samples: an absurd count from a document stops there.
	for (int32_t inputs : { 3, 2, 1000000 }) {
		SCOPED_TRACE(inputs);
		const int32_t scene = Asset(kMediaScene, ("room" + std::to_string(inputs)).c_str());
		zRecord update;
		update.SetInt32(kKeyInputCount, inputs);
		ASSERT_EQ(fAssets->UpdateAsset(scene, update), 0);
		EXPECT_EQ(Build(scene, &kind), 0);
		EXPECT_EQ(kind, qoAssetIconMaker::kKindPicture);
		// With three samples, 3 inputs give 3 channels, 2 give 2, and 1000000 stops at 3.
		EXPECT_EQ(OverlayChannels(), std::min(inputs, 3));
	}
	const int32_t empty = Asset(kMediaScene, "empty room");
	EXPECT_EQ(Build(empty, &kind), -1) << "no inputs";

	const int32_t matte = Asset(kMediaMatteTransition, "wipe");
	EXPECT_EQ(Build(matte, &kind), 0);
	EXPECT_EQ(TransitionField(kRoFieldSceneID), matte);
	EXPECT_EQ(Build(fModel->CutTransitionId(), &kind), 0);
	// Built right after the matte, the cut must clear the scene ID, so 0 here shows that nothing
	// of the wipe is left over in the shared transition.
	EXPECT_EQ(TransitionField(kRoFieldSceneID), 0);
	EXPECT_EQ(Build(Asset(kMediaEffectTransition, "ripple"), &kind), -1) << "an effect without a source";

	bShotAccessor audioShot;
	ASSERT_EQ(fModel->NewShot(&audioShot, false), 0);
	// The song has a single audio stream and no picture, so a shot that holds it has only sound to
	// show.
	fFiles->SetStreams("song.wav", { bFakeStream{ 'audo', 0 } });
	zRecord song;
	song.SetCString(kKeyType, "file");
	song.SetCString(kKeyUrl, "song.wav");
	int32_t songID = 0;
	ASSERT_EQ(fAssets->AddAsset(song, &songID, nullptr, false), 0);
	bLayerAccessor layer;
	bChannelAccessor channel;
	ASSERT_EQ(audioShot.FindAudioLayer(&layer, true), 0);
	ASSERT_EQ(layer.FindChannelA(&channel, true), 0);
	ASSERT_EQ(fModel->SetChannelSource(songID, &channel, 2), 0);
	const int32_t audioAsset = Asset(kMediaShot, "song shot");
	zRecord link;
	// The asset has no link to audioShot until this ID is set.
	link.SetInt32(kKeyShotID, audioShot.GetRecordID());
	ASSERT_EQ(fAssets->UpdateAsset(audioAsset, link), 0);
	EXPECT_EQ(Build(audioAsset, &kind), 0);
	EXPECT_EQ(kind, qoAssetIconMaker::kKindAudio);
	bShotAccessor emptyShot;
	ASSERT_EQ(fModel->NewShot(&emptyShot, false), 0);
	const int32_t emptyAsset = Asset(kMediaShot, "empty shot");
	link.SetInt32(kKeyShotID, emptyShot.GetRecordID());
	ASSERT_EQ(fAssets->UpdateAsset(emptyAsset, link), 0);
	// A shot with nothing in it still succeeds and yields the no-icon kind, unlike the scene
	// without inputs above, which fails with -1.
	EXPECT_EQ(Build(emptyAsset, &kind), 0);
	EXPECT_EQ(kind, qoAssetIconMaker::kKindNoIcon);
	EXPECT_EQ(Build(songID, &kind), 0) << "a sound file on channel A";
	EXPECT_EQ(kind, qoAssetIconMaker::kKindAudio);
}

TEST_F(qoSnapshotIconMakerTest, ATitleIsShownWithoutItsTexts)
{
	zRecord description;
	description.SetCString(kKeyType, "veil");
	description.SetCString(kKeyUrl, "lower third");
	int32_t title = 0;
	ASSERT_EQ(fAssets->AddAsset(description, &title, nullptr, false), 0);
	zRecord update;
	update.SetInt32(kKeyMediaType, kMediaTitle);
	ASSERT_EQ(fAssets->UpdateAsset(title, update), 0);
	int32_t kind = 0;
	EXPECT_EQ(Build(title, &kind), 0);
	EXPECT_EQ(kind, qoAssetIconMaker::kKindPicture);
	bShotAccessor shot(fMaker->ShotAId(), fTheater.get(), roEventAccessor::kLockPerCall, nullptr);
	bLayerAccessor overlay;
	bChannelAccessor channel;
	ASSERT_EQ(shot.FindOverlayLayer(&overlay, false), 0);
	EXPECT_EQ(overlay.GetSceneID(), fQuad);
	ASSERT_EQ(overlay.FindChannelA(&channel, false), 0);
	EXPECT_EQ(channel.SourceAsset(), title);
	zRecord graphic;
	ASSERT_EQ(channel.GetVeilGraphic(&graphic), 0);
	// The width of 720 shows that the rest of the description came through. The child record stays
	// and only its text is gone: one child is counted, yet has_text finds nothing at either depth.
	EXPECT_EQ(graphic.AsInt32("width", 0), 720);
	EXPECT_EQ(graphic.ChildCount(), 1);
	EXPECT_FALSE(has_text(graphic));
}

TEST_F(qoSnapshotIconMakerTest, ACachedPictureOfAnotherSizeIsNotReused)
{
	fFiles->SetStreams("clip.mov", { bFakeStream{} });
	zRecord clip;
	clip.SetCString(kKeyType, "file");
	clip.SetCString(kKeyUrl, "clip.mov");
	clip.SetCString(kKeyUniqueID, "u_clip");
	int32_t clipID = 0;
	ASSERT_EQ(fAssets->AddAsset(clip, &clipID, nullptr, false), 0);
	auto* small = new clPicture;
	ASSERT_EQ(small->Create(10, 10, 0, nullptr), 0);
	// The cache entry has the clip's own unique ID, so a lookup by ID alone would find this 10 by
	// 10 picture. The expected -1 shows that it was not taken as the icon.
	fCache.Add(small, "u_clip", nullptr);
	int32_t kind = 0;
	EXPECT_EQ(Build(clipID, &kind), -1);
}

}  // namespace
