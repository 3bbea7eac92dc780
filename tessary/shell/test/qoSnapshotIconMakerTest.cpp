/*
 * Builds icons with the snapshot icon maker over an asset manager, shot model and theater that run
 * on fake molds. The type in a source record picks the mold, among them a title with texts and a
 * paint source that fills its frame with a known colour or reports that it isn't ready. Tests make
 * an asset, call Build, then look at the kind, the pixels or what Build left in the maker's sample
 * shot. The last two go through the icon service, one with a worker thread and one from two
 * threads at once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bShotModel.h"
#include "bTestFakes.h"
#include "roMold.h"
#include "clPicture.h"
#include "moColourSpace.h"
#include "moMediaKeys.h"
#include "qoAssetIconService.h"
#include "qoPictureCache.h"
#include "qoPictureRef.h"
#include "qoSnapshotIconMaker.h"
#include "qoWorkerThread.h"
#include "roFieldIDs.h"
#include "roMediaFrame.h"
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
		// The field is keyed by the four-character id 'text', which is what has_text looks for;
		// the "text" given to the child below only names that record.
		record->SetCString('text', "Headline");
		auto* line = new zRecord("text");
		line->SetCString('text', "Second line");
		record->AddChild(line);
		return 1;  // true: described, as a title renderer answers
	}
};

class TitleMold : public xCObject<roXIFactoryMold> {
public:
	void Refresh() override {}
	int32_t CreateRenderer(zRecord* source, zList<roRenderer*>* renderers, roBufferGroup*, xIUnknown*, zRecord*,
		bool* outHandled, zRecord*) override
	{
		// Sources of other types are turned down with outHandled left as it was. The fixture's
		// molds share one registry and are told apart by type.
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

// A source of 180 x 120 'rgb ' that paints one colour over its whole
// frame (native 0xAARRGGBB words, as the engine's frames hold them) and answers the result it was made with: -2001
// while its device has no picture yet, as a capture source does.
class PaintRenderer : public bFakeRenderer {
public:
	PaintRenderer(uint32_t argb, int32_t result)
		: bFakeRenderer(bFakeStream{ 'vido', 'rgb ', false, false, 0, qoAssetIconMaker::kIconWidth,
			  qoAssetIconMaker::kIconHeight }),
		  fARGB(argb),
		  fResult(result)
	{
	}
	bool DrawsSource() override { return true; }
	// Paints first and only then answers fResult, so a renderer made "not ready" still fills its
	// frame. Whoever calls it has to go by the result and not by the pixels.
	int32_t RenderSource(roFrameRef* outputs, int32_t count, roRenderContext*) override
	{
		if (count < 1 || outputs[0].frame == nullptr)
			return -1;
		roMediaFrame* frame = outputs[0].frame;
		const int32_t height = frame->AsInt32(kMoHeight, 0);
		const int32_t width = frame->AsInt32(kMoWidth, 0);
		const uint32_t colourSpace = frame->AsUInt32(kMoColourSpace, 0);
		// The frame's own row length wins, since rows may be padded; the computed one is used only
		// when the frame names none.
		const int32_t rowBytes = frame->AsInt32(kMoBytesPerRow, moColourSpace::BytesPerRow(width, colourSpace, false));
		auto* pixels = static_cast<uint8_t*>(frame->LockPixels());
		if (pixels == nullptr)
			return -1;
		// Refuses a frame the loops below would overrun: 120 rows of 720 bytes need 86400. The
		// product is taken in 64 bits so that it can't overflow, and the pixels are unlocked on
		// this way out too.
		if (colourSpace != 'rgb ' || int64_t(rowBytes) * height > frame->DataSize()) {
			frame->UnlockPixels();
			return -1;
		}
		// Rows are reached through rowBytes and not through the width, so padding at a row's end
		// is left alone.
		for (int32_t y = 0; y < height; y++) {
			for (int32_t x = 0; x < width; x++)
				std::memcpy(pixels + y * rowBytes + x * 4, &fARGB, 4);
		}
		frame->UnlockPixels();
		return fResult;
	}

private:
	const uint32_t fARGB;
	const int32_t fResult;
};

// Makes a paint renderer for "paint" records, the colour from the url;
// with notReady the renderers it makes answer -2001.
class PaintMold : public xCObject<roXIFactoryMold> {
public:
	void Refresh() override {}
	int32_t CreateRenderer(zRecord* source, zList<roRenderer*>* renderers, roBufferGroup*, xIUnknown*, zRecord*,
		bool* outHandled, zRecord*) override
	{
		if (std::string(source->AsCString("type", "")) != "paint")
			return -1;
		*outHandled = true;
		// The url is read as base 16, so "FF20C040" becomes 0xFF20C040 and a missing url becomes
		// 0. Text that is not hexadecimal would make stoul throw.
		renderers->Append(new PaintRenderer(uint32_t(std::stoul(source->AsCString(kKeyUrl, "0"), nullptr, 16)),
			notReady ? qoAssetIconMaker::kErrNotReady : 0));
		return 0;
	}
	void BeginDescribe() override {}
	void EndDescribe() override {}
	int32_t Describe(zRecord*) override { return 1; }
	// Read at the moment a renderer is made: set it before the asset under test gets its renderer,
	// as renderers already made keep their result.
	bool notReady = false;
};

// Searches depth first and stops at the first hit. It tests that the field exists, so an empty
// text would count as well.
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
			if (std::string(kind) == "file")
				fFiles = mold;
			fMolds.AddMold(mold);
		}
		fMolds.AddMold(new TitleMold);
		fPaint = new PaintMold;
		fMolds.AddMold(fPaint);
		fAssets = std::make_unique<bAssetManager>(&fMolds, &fHandler);
		fTheater = std::make_unique<roTheater>(0, 1000000);
		fModel = std::make_unique<bShotModel>(fAssets.get(), nullptr, fTheater.get());
		// Three samples are the ceiling for the inputs of a 3D scene, which the media type test
		// relies on.
		ASSERT_EQ(fAssets->SetSamplePictures({ zString("/samples/A.jpg"), zString("/samples/B.jpg"),
					  zString("/samples/C.jpg") }),
			0);
		// The snapshot is made with this scene's id, and a title's overlay is expected to use the
		// same scene.
		zRecord quad;
		quad.SetCString(kKeyType, "scene");
		quad.SetInt32(kKeyMediaType, kMediaScene);
		quad.SetCString(kKeyUniqueID, "one_quad");
		ASSERT_EQ(fAssets->AddPrivateAsset(quad, &fQuad), 0);
		// A counted reference held by the fixture and given back in TearDown, once the snapshot
		// made with it is gone.
		fGroup = new roMemoryDisplayGroup;
		fSnapshot = std::make_unique<roTheaterSnapshot>(fGroup, 1, fQuad);
		fAudio = new qoPictureRef(new clPicture);
		fNoIcon = new qoPictureRef(new clPicture);
		fMaker = std::make_unique<qoSnapshotIconMaker>(fAssets.get(), fModel.get(), fSnapshot.get(), &fCache, fAudio,
			fNoIcon);
	}
	// Users go before what they use. The maker was given raw pointers to the assets, model and
	// snapshot, and the model to the assets and theater, so another order would leave an object
	// pointing at something already destroyed. The two pictures are released last, after the maker
	// that was given them.
	void TearDown() override
	{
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
		EXPECT_EQ(fAssets->AddAsset(description, &id, nullptr, false), 0);
		zRecord update;
		update.SetInt32(kKeyMediaType, mediaType);
		update.SetCString(kKeyUniqueID, unique);
		EXPECT_EQ(fAssets->UpdateAsset(id, update), 0);
		return id;
	}
	// A source whose renderer paints the colour (hex ARGB).
	int32_t PaintAsset(const char* argb, const char* unique)
	{
		zRecord description;
		description.SetCString(kKeyType, "paint");
		description.SetCString(kKeyUrl, argb);
		description.SetCString(kKeyUniqueID, unique);
		int32_t id = 0;
		EXPECT_EQ(fAssets->AddAsset(description, &id, nullptr, false), 0);
		return id;
	}
	// For tests that care for the result and the kind but not the picture. The picture comes with
	// a reference for the caller, so it is released here, whatever the error.
	int32_t Build(int32_t assetID, int32_t* outKind)
	{
		qoPictureRef* out = nullptr;
		const int32_t err = fMaker->Build(assetID, true, true, &out, outKind);
		if (out != nullptr)
			out->Release();
		return err;
	}
	// Reads shot A as the latest Build left it. No overlay layer gives -1, which keeps it apart
	// from a layer with no channels.
	int32_t OverlayChannels()
	{
		bShotAccessor shot(fMaker->ShotAId(), fTheater.get(), roEventAccessor::kLockPerCall, nullptr);
		bLayerAccessor overlay;
		return shot.FindOverlayLayer(&overlay, false) == 0 ? overlay.ChannelCount() : -1;
	}
	// The record belongs to the theater, so the value is copied out while the read lock is held. A
	// missing field reads as 0, the same as a cleared one.
	int32_t TransitionField(zVarID field)
	{
		fTheater->LockRead();
		const int32_t value = fTheater->GetRecord(fMaker->TransitionId())->AsInt32(field, 0);
		fTheater->UnlockRead();
		return value;
	}

	zObserverHandler fHandler{ "main" };
	// Declared ahead of the asset manager, which holds its address, so that it is destroyed after
	// it.
	roMoldRegistry fMolds;
	bFakeMold* fFiles = nullptr;  // held by the registry
	PaintMold* fPaint = nullptr;  // held by the registry
	std::unique_ptr<bAssetManager> fAssets;
	std::unique_ptr<roTheater> fTheater;
	std::unique_ptr<bShotModel> fModel;
	roMemoryDisplayGroup* fGroup = nullptr;
	std::unique_ptr<roTheaterSnapshot> fSnapshot;
	qoPictureCache fCache;
	qoPictureRef* fAudio = nullptr;
	qoPictureRef* fNoIcon = nullptr;
	std::unique_ptr<qoSnapshotIconMaker> fMaker;
	// The id AddPrivateAsset gave the one-quad scene.
	int32_t fQuad = 0;
};

TEST_F(qoSnapshotIconMakerTest, TheSampleShotHoldsTwoShotsAndAOneSecondTransition)
{
	fTheater->LockRead();
	const zRecord* sample = fTheater->GetRecord(fMaker->SampleShotId());
	ASSERT_NE(sample, nullptr);
	// The two shots and the transition make three children.
	EXPECT_EQ(sample->ChildCount(), 3);
	const zRecord* transition = fTheater->GetRecord(fMaker->TransitionId());
	EXPECT_EQ(transition->AsInt32(kRoFieldEventType, 0), roTheater::kTypeTransition);
	EXPECT_EQ(transition->AsInt64(kRoFieldActionDuration, 0), 1000000);
	fTheater->UnlockRead();
	// Asked only after the theater is unlocked, as the accessor inside locks for each call. Before
	// any Build the overlay already has one channel for each of the three samples.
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
		// The order of the counts matters: going from 3 to 2 shows that a surplus channel is
		// dropped, and 1000000 that the channel comes back but no more than the samples allow,
		// min(1000000, 3) = 3. Each count has its own unique id, such as "room3".
		SCOPED_TRACE(inputs);
		const int32_t scene = Asset(kMediaScene, ("room" + std::to_string(inputs)).c_str());
		zRecord update;
		update.SetInt32(kKeyInputCount, inputs);
		ASSERT_EQ(fAssets->UpdateAsset(scene, update), 0);
		EXPECT_EQ(Build(scene, &kind), 0);
		EXPECT_EQ(kind, qoAssetIconMaker::kKindPicture);
		EXPECT_EQ(OverlayChannels(), std::min(inputs, 3));
	}
	const int32_t empty = Asset(kMediaScene, "empty room");
	EXPECT_EQ(Build(empty, &kind), -1) << "no inputs";

	const int32_t matte = Asset(kMediaMatteTransition, "wipe");
	EXPECT_EQ(Build(matte, &kind), 0);
	EXPECT_EQ(TransitionField(kRoFieldSceneID), matte);
	// Built right after the wipe on purpose: the cut must clear the scene id the wipe left in the
	// shared transition, or it would be drawn as a wipe.
	EXPECT_EQ(Build(fModel->CutTransitionId(), &kind), 0);
	EXPECT_EQ(TransitionField(kRoFieldSceneID), 0);
	EXPECT_EQ(Build(Asset(kMediaEffectTransition, "ripple"), &kind), -1) << "an effect without a source";

	// A shot asset is judged by what its shot holds: only sound gives the audio kind, nothing at
	// all the no-icon kind.
	bShotAccessor audioShot;
	ASSERT_EQ(fModel->NewShot(&audioShot, false), 0);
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
	// The asset finds its shot only through this id, so it must be set before Build.
	link.SetInt32(kKeyShotID, audioShot.GetRecordID());
	ASSERT_EQ(fAssets->UpdateAsset(audioAsset, link), 0);
	EXPECT_EQ(Build(audioAsset, &kind), 0);
	EXPECT_EQ(kind, qoAssetIconMaker::kKindAudio);
	bShotAccessor emptyShot;
	ASSERT_EQ(fModel->NewShot(&emptyShot, false), 0);
	const int32_t emptyAsset = Asset(kMediaShot, "empty shot");
	link.SetInt32(kKeyShotID, emptyShot.GetRecordID());
	ASSERT_EQ(fAssets->UpdateAsset(emptyAsset, link), 0);
	// An empty shot is a success with its own kind, unlike the scene without inputs above, which
	// fails with -1.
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
	// The fake mold writes no media type, so the asset is made a title by hand.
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
	// The size comes from TitleRenderer's description, so the graphic on the channel is that
	// description and not an empty record.
	EXPECT_EQ(graphic.AsInt32("width", 0), 720);
	// The nested line is still there and only its text is gone: the fields are stripped, at both
	// depths, and the records that held them stay.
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
	// Filed under the asset's unique id, so the lookup does find it, and only its 10 by 10 size
	// against the icon's 180 by 120 can rule it out.
	fCache.Add(small, "u_clip", nullptr);
	int32_t kind = 0;
	// Taking the cached picture would have been a success, so the failure shows that it was passed
	// over.
	EXPECT_EQ(Build(clipID, &kind), -1);
}

// The icon of a source painting one colour is that colour to its last
// row and column, in the picture's own 0xAARRGGBB words.
TEST_F(qoSnapshotIconMakerTest, TheIconIsTheColourTheSourcePaints)
{
	const int32_t source = PaintAsset("FF20C040", "u_paint");
	qoPictureRef* icon = nullptr;
	int32_t kind = 0;
	ASSERT_EQ(fMaker->Build(source, true, true, &icon, &kind), 0);
	ASSERT_NE(icon, nullptr);
	EXPECT_EQ(kind, qoAssetIconMaker::kKindPicture);
	clPicture* picture = icon->Lock();
	EXPECT_EQ(picture->Width(), 180);
	EXPECT_EQ(picture->Height(), 120);
	uint32_t* pixels = nullptr;
	uint32_t rowBytes = 0;
	ASSERT_EQ(picture->LockPixels(&pixels, &rowBytes), 0);
	for (auto [x, y] : { std::pair{ 0, 0 }, { 179, 0 }, { 90, 60 }, { 0, 119 }, { 179, 119 } }) {
		SCOPED_TRACE(testing::Message() << x << "," << y);
		// rowBytes counts bytes and pixels points at four-byte words, hence the division: with
		// rows of 720 bytes, row 119 starts at word 21420.
		const uint32_t* row = pixels + size_t(y) * (rowBytes / 4);
		EXPECT_EQ(row[x], 0xFF20C040u);
	}
	// Undone in reverse: the pixels, then the picture's lock, then the reference Build gave.
	picture->UnlockPixels();
	icon->Unlock();
	icon->Release();
}

// A source that has no picture yet answers -2001: the snapshot's result
// reaches the icon service, which keeps the asset pending to retry.
TEST_F(qoSnapshotIconMakerTest, ASourceNotReadyMakesTheAssetPending)
{
	// Set before the asset is made, because the mold passes the flag on only to renderers it makes
	// afterwards.
	fPaint->notReady = true;
	const int32_t camera = PaintAsset("FF0000FF", "u_camera");
	int32_t kind = 0;
	EXPECT_EQ(Build(camera, &kind), qoAssetIconMaker::kErrNotReady);

	qoAssetIconService service;
	ASSERT_EQ(service.Setup(fAssets.get(), fModel.get(), fModel.get(), {}), 0);
	// This second maker shares the fixture's snapshot but uses the service's own cache and stock
	// pictures.
	service.SetIconMaker(std::make_unique<qoSnapshotIconMaker>(fAssets.get(), fModel.get(), fSnapshot.get(),
		service.Cache(), service.AudioPicture(), service.NoIconPicture()));
	qoWorkerThread worker;
	service.SetWorkerThread(&worker);
	ASSERT_EQ(service.RequestIcon(camera), 0);
	std::promise<void> done;
	// Posted behind the icon request on the same worker, so once the promise is kept the request
	// has been run, given that the worker takes its jobs in order. The ten seconds only bound a
	// hang.
	worker.Post([](void* object, const void*) { static_cast<std::promise<void>*>(object)->set_value(); }, &done,
		nullptr, false);
	ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
	EXPECT_TRUE(service.IsPending(camera));
	// Stopped while the service is still alive, so no job can run against a service that is being
	// destroyed.
	worker.Stop();
}

}  // namespace

namespace {

// The colour a source of the test paints, one for each thread and asset.
uint32_t colour_of(int32_t thread, int32_t asset)
{
	// Thread and asset get separate bits, so no two sources share a colour: thread 0 with asset 3
	// gives 0xFF40030F, thread 1 with asset 3 gives 0xFF80030F. The lowest byte holds asset * 5,
	// which fits up to asset 51.
	return 0xFF000000u | uint32_t(thread + 1) << 22 | uint32_t(asset) << 8 | uint32_t(asset * 5);
}

// The colours at the corners and the centre of the icon, or a note of
// what is wrong with it.
std::vector<uint32_t> icon_colours(qoPictureRef* icon)
{
	// A missing icon gives an empty list, as do pixels that can't be locked. Neither equals the
	// five colours a test expects, so both count as wrong without a check of their own.
	if (icon == nullptr)
		return {};
	std::vector<uint32_t> colours;
	clPicture* picture = icon->Lock();
	uint32_t* pixels = nullptr;
	uint32_t rowBytes = 0;
	if (picture->LockPixels(&pixels, &rowBytes) == 0) {
		for (auto [x, y] : { std::pair{ 0, 0 }, { 179, 0 }, { 90, 60 }, { 0, 119 }, { 179, 119 } })
			colours.push_back(pixels[size_t(y) * (rowBytes / 4) + size_t(x)]);
		picture->UnlockPixels();
	}
	icon->Unlock();
	return colours;
}

}  // namespace

// Two threads ask for the icons of different assets at once, rendering
// (quick unset): each icon, as given and as cached, shows its own asset.
TEST_F(qoSnapshotIconMakerTest, TwoThreadsRenderingAtOnceEachGetTheirOwnAsset)
{
	constexpr int32_t kThreads = 2;
	constexpr int32_t kAssets = 24;
	qoAssetIconService service;
	ASSERT_EQ(service.Setup(fAssets.get(), fModel.get(), fModel.get(), {}), 0);
	service.SetIconMaker(std::make_unique<qoSnapshotIconMaker>(fAssets.get(), fModel.get(), fSnapshot.get(),
		service.Cache(), service.AudioPicture(), service.NoIconPicture()));
	int32_t ids[kThreads][kAssets] = {};
	for (int32_t t = 0; t < kThreads; t++) {
		for (int32_t a = 0; a < kAssets; a++) {
			char argb[16];
			// Eight hex digits and the terminator fit the buffer, and PaintMold reads the same
			// digits back into the same colour.
			std::snprintf(argb, sizeof argb, "%08X", colour_of(t, a));
			ids[t][a] = PaintAsset(argb, ("u_paint_" + std::to_string(t) + "_" + std::to_string(a)).c_str());
		}
	}

	// Holds each thread until both have arrived, so that their requests overlap from the first
	// asset on.
	std::latch start(kThreads);
	// Each thread writes only to its own list and the lists are read after the join, so they need
	// no lock.
	std::vector<std::string> wrong[kThreads];
	auto ask = [&](int32_t t) {
		start.arrive_and_wait();
		for (int32_t a = 0; a < kAssets; a++) {
			qoPictureRef* icon = nullptr;
			// The result is not looked at: a failed call leaves the icon null, and the comparison
			// below then records the asset.
			service.GetIcon(ids[t][a], &icon, false);
			if (icon_colours(icon) != std::vector<uint32_t>(5, colour_of(t, a)))
				wrong[t].push_back("asset " + std::to_string(a));
			if (icon != nullptr)
				icon->Release();
		}
	};
	std::thread other(ask, 1);
	// The test's own thread is the second of the two the latch waits for; without this call the
	// other would never start.
	ask(0);
	other.join();
	for (int32_t t = 0; t < kThreads; t++) {
		SCOPED_TRACE(t);
		EXPECT_EQ(wrong[t], std::vector<std::string>{}) << "given another asset's picture";
		// The cache is checked apart from the icons handed out, since a picture could be given
		// correctly and still be filed under another asset's id.
		for (int32_t a = 0; a < kAssets; a++) {
			qoPictureRef* cached = nullptr;
			ASSERT_EQ(service.Cache()->Find(("u_paint_" + std::to_string(t) + "_" + std::to_string(a)).c_str(),
						  &cached),
				0);
			EXPECT_EQ(icon_colours(cached), std::vector<uint32_t>(5, colour_of(t, a))) << "cached, asset " << a;
			cached->Release();
		}
	}
}
