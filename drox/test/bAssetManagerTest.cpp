/*
 * Exercises the asset manager from adding an asset to removing it: the keys it derives, the
 * sources and renderers it makes, its lookups, hidden assets, flow reports and renderer caches.
 * Tests first tell a fake mold what a url yields, its streams or a refusal, because the mold is
 * asked while the asset is added, or on first use if the asset is lazy. They then add a
 * description and read the resulting record back as a copy. Reports from renderers and notices to
 * observers are queued in the fixture's handler, and take effect when the test calls Pump.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bAssetManagerFixture.h"
#include "bAssetRendererCache.h"
#include "bModule.h"
#include "moMediaKeys.h"
#include "roRenderer.h"
#include "xRef.h"
#include "zObserver.h"
#include "zTestPaths.h"

namespace {

// Streams given to SetStreams become the asset's sources in the same order, so with { kVideo,
// kAudio } source 0 is the picture and source 1 the sound.
constexpr bFakeStream kVideo{ 'vido', '2vuy', false };
constexpr bFakeStream kAudio{ 'audo', 0, false };
// Differs from kVideo just in its 'rgba' format, which is what makes a source count as an alpha
// track.
constexpr bFakeStream kAlphaVideo{ 'vido', 'rgba', false };

bool ends_with(const std::string& text, const std::string& end)
{
	// The size test must come first: the sizes are unsigned, and a text shorter than the end would
	// wrap the start position. With "ab_clip.mov" (11) and "_clip.mov" (9) the comparison starts
	// at 2.
	return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

using bAssetManagerTest = bAssetManagerFixture;

// The unique id starts with bIDPrefix() and ends with an underscore and the url's file name. What
// lies between must differ from one add to the next, since the same url added twice has to give
// two ids.
TEST_F(bAssetManagerTest, FileGetsMediaTypeAndUniqueIdFromItsUrl)
{
	const int32_t id = Add(Description("file", "/media/holiday/clip.mov"));
	const zRecord asset = Asset(id);
	EXPECT_EQ(asset.AsInt32(kKeyMediaType, 0), kMediaFile);
	const std::string unique = asset.AsCString(kKeyUniqueID, "");
	EXPECT_TRUE(ends_with(unique, "_clip.mov")) << unique;
	EXPECT_EQ(unique.compare(0, std::string(bIDPrefix()).size(), bIDPrefix()), 0) << unique;
	// The default of -1 tells a missing key from a stored 0. Below, an available asset has no
	// unavailable key at all, rather than one set to false.
	EXPECT_EQ(asset.AsInt32(kKeyIconState, -1), 0);
	EXPECT_FALSE(asset.ExistsID(kKeyUnavailable));
	EXPECT_EQ(asset.ChildCount(), 1);
	EXPECT_EQ(asset.AsInt32("streams_made", 0), 1) << "the molds' details reach the asset";

	zRecord format;
	// This asset is not lazy, so its renderer was made during the add and the format can be read
	// without asking for the renderer first.
	EXPECT_EQ(fManager->GetSourceFormat(fManager->SourceAt(id, 0), &format), 0);
	EXPECT_EQ(format.AsUInt32(kMoType, 0), kMoTypeVideo);

	// The same url again is a new asset with a new unique id.
	const int32_t again = Add(Description("file", "/media/holiday/clip.mov"));
	EXPECT_STRNE(Asset(again).AsCString(kKeyUniqueID, ""), unique.c_str());
}

// Empty streams mean that SetStreams is not called; the mold then makes its default single stream,
// and one source is expected.
struct KindCase {
	const char* type;
	std::vector<bFakeStream> streams;  // of a capture device
	int32_t mediaType;
	bool dontSave;
	int32_t veilTracks;
};

// A capture device's media type follows from what its renderers deliver: picture and sound
// together give kMediaLiveAudioVideo, and a 'text' stream gives kMediaNone though the asset is
// still added with one source. For the other types here the type name decides.
TEST_F(bAssetManagerTest, MediaTypeFollowsTheTypeAndTheRenderers)
{
	const KindCase cases[] = {
		{ "capture", { kVideo }, kMediaLiveVideo, false, 0 },
		{ "capture", { kAudio }, kMediaLiveAudio, false, 0 },
		{ "capture", { kVideo, kAudio }, kMediaLiveAudioVideo, false, 0 },
		{ "capture", { bFakeStream{ 'text', 0, false } }, kMediaNone, false, 0 },
		{ "veil", {}, kMediaTitle, false, 1 },
		{ "transition", {}, kMediaEffectTransition, true, 0 },
		{ "filter", {}, kMediaFilter, true, 0 },
		{ "border", {}, kMediaBorder, true, 0 },
	};
	int32_t n = 0;
	for (const KindCase& c : cases) {
		// Streams are set by url, so a url for each case keeps one case's streams from reaching
		// the next.
		const std::string url = "/dev/fake" + std::to_string(n++);
		SCOPED_TRACE(std::string(c.type) + " " + url);
		if (!c.streams.empty())
			fCapture->SetStreams(url.c_str(), c.streams);
		const zRecord asset = Asset(Add(Description(c.type, url.c_str())));
		EXPECT_EQ(asset.AsInt32(kKeyMediaType, -1), c.mediaType);
		EXPECT_EQ(asset.AsBool(kKeyDontSave, false), c.dontSave);
		EXPECT_EQ(asset.AsInt32(kKeyVeilTrackCount, 0), c.veilTracks);
		EXPECT_EQ(asset.ChildCount(), c.streams.empty() ? 1 : int32_t(c.streams.size()));
	}
}

TEST_F(bAssetManagerTest, AlphaSourcesAreCounted)
{
	// Two of the three streams carry alpha, so the count is 2. An asset with none, like the plain
	// file below, lacks the key instead of holding 0.
	fFiles->SetStreams("/media/key.mov", { kAlphaVideo, kAudio, kAlphaVideo });
	const zRecord asset = Asset(Add(Description("file", "/media/key.mov")));
	EXPECT_EQ(asset.AsInt32(kKeyAlphaTrackCount, 0), 2);
	EXPECT_EQ(asset.ChildCount(), 3);
	const zRecord plain = Asset(Add(Description("file", "/media/plain.mov")));
	EXPECT_FALSE(plain.ExistsID(kKeyAlphaTrackCount));
}

TEST_F(bAssetManagerTest, MatteFindsItsFileInTheSecondSceneFolder)
{
	const std::filesystem::path base = std::filesystem::path(zTestPath("Z_TEST_BINARY_DIR")) / "scene_folders";
	// Clears what an interrupted run may have left, so that "first" is truly empty and the search
	// has to go on to "second".
	std::filesystem::remove_all(base);
	std::filesystem::create_directories(base / "first");
	std::filesystem::create_directories(base / "second");
	// The temporary stream closes at the end of this statement, so the file is complete before the
	// manager looks for it.
	std::ofstream(base / "second" / "wipe.png") << "picture";
	// The c_str() pointers belong to temporary paths that end with this statement; they are valid
	// just for the call.
	fManager->AddSceneFolders((base / "first").c_str(), (base / "second").c_str(), nullptr);

	zRecord description = Description("matte", "wipe.png");
	description.SetInt32(kKeyMediaType, kMediaMatteTransition);
	const zRecord asset = Asset(Add(description));
	EXPECT_EQ(asset.AsInt32(kKeyMediaType, 0), kMediaMatteTransition);
	EXPECT_TRUE(asset.AsBool(kKeyDontSave, false));
	EXPECT_STREQ(asset.AsCString(kKeyResolvedPath, ""), (base / "second" / "wipe.png").c_str());
	EXPECT_EQ(asset.ChildCount(), 0);
	// The matte's type comes from its own description, so neither the file mold nor the capture
	// mold has made anything.
	EXPECT_EQ(fFiles->Created() + fCapture->Created(), 0) << "no mold was asked";

	// A name found in neither folder is no error: the asset is still added, but without a resolved
	// path.
	description.SetCString(kKeyUrl, "nowhere.png");
	EXPECT_FALSE(Asset(Add(description)).ExistsID(kKeyResolvedPath));
	std::filesystem::remove_all(base);
}

TEST_F(bAssetManagerTest, UnopenableFileIsKeptUnavailableAndStoodInFor)
{
	fFiles->Refuse("/media/gone.mov", -1251);
	int32_t id = 0;
	// Without keep, the mold's own error code is passed on, the id stays 0 and no asset remains.
	// With keep, the same refusal counts as success and leaves an asset with one empty source,
	// marked unavailable.
	EXPECT_EQ(fManager->AddAsset(Description("file", "/media/gone.mov"), &id, nullptr, false), -1251);
	EXPECT_EQ(id, 0);
	EXPECT_EQ(fManager->AssetCount(0), 0);

	ASSERT_EQ(fManager->AddAsset(Description("file", "/media/gone.mov"), &id, nullptr, true), 0);
	const zRecord asset = Asset(id);
	EXPECT_TRUE(asset.AsBool(kKeyUnavailable, false));
	ASSERT_EQ(asset.ChildCount(), 1);
	EXPECT_TRUE(asset.Child(0)->IsEmpty());

	roRenderer* renderer = nullptr;
	// The last argument allows the missing-media picture. It fails while no such picture is set,
	// and passing false further down fails even when one is.
	EXPECT_EQ(fManager->CreateSourceRenderer(id, &renderer, 0, true), -1) << "no missing-media picture yet";
	ASSERT_EQ(fManager->SetMissingMediaFile("/resources/missing.png"), 0);
	ASSERT_EQ(fManager->CreateSourceRenderer(id, &renderer, 0, true), 0);
	xRef<roRenderer> stand(renderer);
	EXPECT_TRUE(fManager->IsMissingMediaRenderer(renderer));
	EXPECT_EQ(fManager->CreateSourceRenderer(id, &renderer, 0, false), -1);
	// The picture is itself a private asset whose unique id is its bare file name, so the private
	// lookup finds it and the visible one must not.
	EXPECT_EQ(fManager->FindPrivateByUniqueId("missing.png"), fManager->MissingMediaAsset());
	EXPECT_EQ(fManager->FindByUniqueId("missing.png"), 0) << "hidden assets are not among the visible";
}

// A device that went away keeps its renderers: its sound is still its
// own, only its picture is stood in for.
TEST_F(bAssetManagerTest, SubstitutionLeavesAudioSourcesTheirOwn)
{
	ASSERT_EQ(fManager->SetMissingMediaFile("/resources/missing.png"), 0);
	fFiles->SetStreams("/media/both.mov", { kVideo, kAudio });
	const int32_t id = Add(Description("file", "/media/both.mov"));
	// Marks the asset by an update, after its renderers were made. A file refused by the mold
	// would have no sound of its own to keep.
	zRecord unplugged;
	unplugged.SetBool(kKeyUnavailable, true);
	ASSERT_EQ(fManager->UpdateAsset(id, unplugged), 0);

	roRenderer* video = nullptr;
	roRenderer* audio = nullptr;
	ASSERT_EQ(fManager->CreateSourceRenderer(id, &video, 0, true), 0);
	ASSERT_EQ(fManager->CreateSourceRenderer(id, &audio, 1, true), 0);
	xRef<roRenderer> holdVideo(video);
	xRef<roRenderer> holdAudio(audio);
	EXPECT_TRUE(fManager->IsMissingMediaRenderer(video));
	EXPECT_FALSE(fManager->IsMissingMediaRenderer(audio));
	zRecord format;
	// Asks the renderer itself, to show that source 1 still delivers sound and not merely
	// something other than the picture.
	audio->GetFormat(&format, 0);
	EXPECT_EQ(format.AsUInt32(kMoType, 0), kMoTypeAudio);
}

// One entry per source, in order; a source without a renderer to ask
// (lazy, or of an unopenable file) is listed with its type unknown.
TEST_F(bAssetManagerTest, SourceTypesFollowTheSourcesAndTheirRenderers)
{
	fFiles->SetStreams("/media/both.mov", { kVideo, kAudio });
	const int32_t both = Add(Description("file", "/media/both.mov"));
	fFiles->SetStreams("/resources/busy.png", { kVideo, kAudio });
	zRecord lazy = Description("file", "/resources/busy.png");
	// The track count stands in the description because the mold is not asked yet: it yields two
	// sources without renderers.
	lazy.SetInt32(kKeyLazyTracks, 2);
	const int32_t idle = Add(lazy);
	fFiles->Refuse("/media/gone.mov", -1);
	const int32_t gone = Add(Description("file", "/media/gone.mov"), true);

	// The two vectors run in parallel, one entry per source. Where known is false the type must be
	// 0.
	struct Case {
		int32_t asset;
		std::vector<bool> known;
		std::vector<uint32_t> types;
	};
	// Id 0 and the root are no assets and must give an empty result, not a failure.
	const Case cases[] = {
		{ both, { true, true }, { kMoTypeVideo, kMoTypeAudio } },
		{ idle, { false, false }, { 0, 0 } },
		{ gone, { false }, { 0 } },
		{ 0, {}, {} },
		{ fManager->AssetsRootID(), {}, {} },
	};
	for (const Case& c : cases) {
		const std::vector<bAssetManager::SourceType> sources = fManager->SourceTypes(c.asset);
		ASSERT_EQ(sources.size(), c.known.size()) << c.asset;
		for (size_t i = 0; i < sources.size(); i++) {
			EXPECT_EQ(sources[i].sourceID, fManager->SourceAt(c.asset, int32_t(i))) << c.asset;
			EXPECT_EQ(sources[i].known, c.known[i]) << c.asset << " source " << i;
			EXPECT_EQ(sources[i].type, c.types[i]) << c.asset << " source " << i;
		}
	}
}

TEST_F(bAssetManagerTest, LazyAssetsMakeTheirRenderersOnFirstUse)
{
	fFiles->SetStreams("/resources/busy.png", { kVideo, kAudio });
	zRecord description = Description("file", "/resources/busy.png");
	description.SetInt32(kKeyLazyTracks, 2);
	const int32_t id = Add(description);
	EXPECT_EQ(fFiles->Created(), 0);
	ASSERT_EQ(fManager->SourceCount(id), 2);
	zRecord format;
	// Reading a format does not make the renderer of a lazy asset; it fails until something asks
	// for the renderer itself.
	EXPECT_EQ(fManager->GetSourceFormat(fManager->SourceAt(id, 1), &format), -1);

	roRenderer* renderer = nullptr;
	// Asking for source 1 makes the renderers of both sources in one go. Created() therefore moves
	// from 0 to 1 here and stays 1 when source 0 is asked for next.
	ASSERT_EQ(fManager->GetSourceRenderer(fManager->SourceAt(id, 1), &renderer), 0);
	xRef<roRenderer> audio(renderer);
	EXPECT_EQ(fFiles->Created(), 1);
	ASSERT_EQ(fManager->CreateSourceRenderer(id, &renderer, 0, false), 0);
	xRef<roRenderer> video(renderer);
	EXPECT_EQ(fFiles->Created(), 1) << "made once for all its sources";
	EXPECT_EQ(fManager->GetSourceFormat(fManager->SourceAt(id, 1), &format), 0);
	EXPECT_EQ(format.AsUInt32(kMoType, 0), kMoTypeAudio);

	// A source of an asset that is not lazy and has no renderer stays so.
	fFiles->Refuse("/media/gone.mov", -1);
	const int32_t gone = Add(Description("file", "/media/gone.mov"), true);
	EXPECT_EQ(fManager->GetSourceRenderer(fManager->SourceAt(gone, 0), &renderer), -1);
	// The variable still held the video renderer from above, so null shows that a failed call
	// clears its result.
	EXPECT_EQ(renderer, nullptr);
}

TEST_F(bAssetManagerTest, FindsAndReads)
{
	zRecord description = Description("file", "/media/a.mov");
	description.SetCString(kKeyName, "Alpha");
	description.SetCString(kKeyUniqueID, "unique-a");
	const int32_t a = Add(description);
	int32_t hidden = 0;
	zRecord secret = Description("file", "/media/s.mov");
	secret.SetCString(kKeyUniqueID, "unique-s");
	// The hidden asset is reached through FindPrivateByUniqueId alone in the checks below: the
	// visible lookup gives 0 for its unique id, and AssetCount(0) stays 1.
	ASSERT_EQ(fManager->AddPrivateAsset(secret, &hidden), 0);

	EXPECT_EQ(fManager->FindByUniqueId("unique-a"), a);
	EXPECT_EQ(fManager->FindByUrl("/media/a.mov"), a);
	EXPECT_EQ(fManager->FindByName("Alpha"), a);
	EXPECT_EQ(fManager->FindByName("alpha"), 0) << "exact match";
	EXPECT_EQ(fManager->FindByUniqueId(nullptr), 0);
	EXPECT_EQ(fManager->FindByUniqueId("unique-s"), 0);
	EXPECT_EQ(fManager->FindPrivateByUniqueId("unique-s"), hidden);
	EXPECT_EQ(fManager->AssetCount(0), 1);

	// Lookups by unique id, url and name return the asset's id, or 0 for none. This one returns a
	// status and hands the id out through its pointer.
	int32_t found = -1;
	EXPECT_EQ(fManager->FindByShotId(77, &found), -1);
	EXPECT_EQ(fManager->SetShotIdByUniqueId("unique-a", 77), 0);
	EXPECT_EQ(fManager->SetShotIdByUniqueId("nobody", 77), -1);
	EXPECT_EQ(fManager->FindByShotId(77, &found), 0);
	EXPECT_EQ(found, a);

	int32_t type = 0;
	bool available = false;
	EXPECT_EQ(fManager->GetMediaType(a, &type), 0);
	EXPECT_EQ(type, kMediaFile);
	EXPECT_EQ(fManager->IsAvailable(a, &available), 0);
	EXPECT_TRUE(available);
	// The lookup by name must follow a rename at once, without a Pump.
	EXPECT_EQ(fManager->SetAssetName(a, "Beta"), 0);
	EXPECT_EQ(fManager->FindByName("Beta"), a);

	// An id that names no asset makes the status calls return -1, while SourceCount gives 0.
	// SourceAt past the last source of a real asset gives 0 as well.
	const int32_t missing = 123456789;
	zRecord record;
	EXPECT_EQ(fManager->GetAsset(missing, &record), -1);
	EXPECT_EQ(fManager->GetMediaType(missing, &type), -1);
	EXPECT_EQ(fManager->GetMediaType(a, nullptr), -1);
	EXPECT_EQ(fManager->IsAvailable(missing, &available), -1);
	EXPECT_EQ(fManager->SetAssetName(missing, "x"), -1);
	EXPECT_EQ(fManager->UpdateAsset(missing, record), -1);
	EXPECT_EQ(fManager->TouchIconState(missing), -1);
	EXPECT_EQ(fManager->RemoveAsset(missing), -1);
	EXPECT_EQ(fManager->SourceCount(missing), 0);
	EXPECT_EQ(fManager->SourceAt(a, 5), 0);
	EXPECT_EQ(fManager->RemoveAsset(fManager->AssetsRootID()), -1) << "the root is no asset";
}

TEST_F(bAssetManagerTest, SourceDescriptionsReachTheRenderer)
{
	zRecord description = Description("veil", "/titles/lower third");
	description.SetCString(kKeyName, "Lower third");
	const int32_t id = Add(description);
	zRecord title;
	title.SetCString("text", "Hello");
	title.SetCString(kKeyName, "ignored: the asset has a name");
	int32_t stamp = 0;
	// The description's keys are also copied to the asset, except the name, which it already has.
	// The stamp grows with each call, even with one that fails for want of a source: 0, 1, 2.
	EXPECT_EQ(fManager->SetSourceDescription(id, title, &stamp, 0), 0);
	EXPECT_EQ(stamp, 1);
	EXPECT_EQ(fManager->SetSourceDescription(id, title, &stamp, 3), -1) << "no source there";
	EXPECT_EQ(stamp, 2);
	const zRecord asset = Asset(id);
	EXPECT_STREQ(asset.AsCString("text", ""), "Hello");
	EXPECT_STREQ(asset.AsCString(kKeyName, ""), "Lower third");

	zRecord described;
	EXPECT_EQ(fManager->DescribeAssetSources(id, &described), 0);
	// The mark comes from the fake renderer, so finding it shows that the call got through to the
	// source.
	EXPECT_TRUE(described.ExistsName("described_by"));
	EXPECT_EQ(fManager->DescribeAssetSource(id, &described, 0, 1), -1);
	void* face = nullptr;
	EXPECT_EQ(fManager->QueryAssetInterface(id, 0, kroXIDataFlowNotification, &face), -1);
}

TEST_F(bAssetManagerTest, FlowReportsArriveThroughTheMainThread)
{
	fCapture->SetStreams("/dev/video0", { bFakeStream{ 'vido', '2vuy', true } });
	const int32_t id = Add(Description("capture", "/dev/video0"));
	// The device's first report is already queued, but the asset's record changes on the thread
	// that pumps, so the key is still absent.
	EXPECT_FALSE(Asset(id).ExistsID(kKeyDataFlowState)) << "nothing applied before the main thread runs";
	Pump();
	EXPECT_EQ(Asset(id).AsInt32(kKeyDataFlowState, -1), 1) << "told the state when the listener came";

	roRenderer* renderer = nullptr;
	ASSERT_EQ(fManager->CreateSourceRenderer(id, &renderer, 0, false), 0);
	// The cast holds because the renderers here come from fake molds. Holding the device also
	// keeps it alive past the asset's removal, so its listeners can be counted afterwards.
	xRef<bFakeRenderer> device(static_cast<bFakeRenderer*>(renderer));
	EXPECT_EQ(device->ListenerCount(), 1);
	// The reports end on 0, which differs from the 1 applied above, so a lost report would show.
	// WaitReported must come before Pump, or Pump could find the queue empty and return too early.
	device->StartReporting(5, 0);
	device->WaitReported();
	Pump();
	EXPECT_EQ(Asset(id).AsInt32(kKeyDataFlowState, -1), 0);

	// Reports still queued for a removed asset do nothing.
	device->StartReporting(3, 1);
	device->WaitReported();
	// The order matters: the reports are queued first, then the asset goes, then Pump delivers
	// them. Removal must take the manager's listener off the device, and late delivery must not
	// bring the record back.
	ASSERT_EQ(fManager->RemoveAsset(id), 0);
	EXPECT_EQ(device->ListenerCount(), 0);
	Pump();
	zRecord gone;
	EXPECT_EQ(fManager->GetAsset(id, &gone), -1);
}

// The new state is the old one outside the mask plus the given bits inside it, starting from 0.
// From 5, mask 3 with bits 2 keeps 4 and gives 6; mask 12 with bits 0 then leaves 2. In the last
// step 0xFF is cut down to the mask, giving 3.
TEST_F(bAssetManagerTest, DataFlowBitsKeepWhatIsOutsideTheMask)
{
	const int32_t id = Add(Description("file", "/media/a.mov"));
	const struct {
		int32_t mask;
		int32_t bits;
		int32_t state;
	} kSteps[] = { { 12, 4, 4 }, { 3, 1, 5 }, { 3, 2, 6 }, { 12, 0, 2 }, { 3, 0xFF, 3 } };
	for (const auto& step : kSteps) {
		ASSERT_EQ(fManager->SetDataFlowBits(id, step.mask, step.bits), 0);
		EXPECT_EQ(Asset(id).AsInt32(kKeyDataFlowState, -1), step.state) << step.mask << "/" << step.bits;
	}
	ASSERT_EQ(fManager->SetDeviceAspectRatio(id, 1.777f), 0);
	EXPECT_FLOAT_EQ(Asset(id).AsFloat(kKeyDeviceAspectRatio, 0.0f), 1.777f);
	EXPECT_EQ(fManager->SetDataFlowBits(987654321, 3, 1), -1);
}

TEST_F(bAssetManagerTest, ModelCachesFetchFromTheManager)
{
	fFiles->SetStreams("/media/both.mov", { kVideo, kAudio });
	const int32_t id = Add(Description("file", "/media/both.mov"));
	const int32_t audioSource = fManager->SourceAt(id, 1);

	// The flag decides whether a miss is fetched from the manager. With false, Find reports the
	// miss; with true, the same source is found and kept.
	bAssetRendererCache passive(fManager.get(), false);
	roRenderer* found = nullptr;
	EXPECT_FALSE(passive.Find(audioSource, &found));

	bAssetRendererCache cache(fManager.get(), true);
	ASSERT_TRUE(cache.Find(audioSource, &found));
	EXPECT_EQ(cache.Count(), 1);
	roRenderer* byType = nullptr;
	ASSERT_EQ(cache.FindForMediaType(id, &byType, kMoTypeAudio), 0);
	EXPECT_EQ(byType, found);
	// Type 0 asks for no particular type and takes the first source. That fetches the video as a
	// second entry, while the failed search for 'text' adds none: the count ends at 2.
	ASSERT_EQ(cache.FindForMediaType(id, &byType, 0), 0);
	EXPECT_NE(byType, found) << "the first source is the video";
	EXPECT_EQ(cache.FindForMediaType(id, &byType, 'text'), -1);
	EXPECT_EQ(cache.Count(), 2);
	// The pointers found above are not used after this, since the cache may have held the last
	// reference to their renderers.
	cache.Clear();
	passive.Clear();
}

TEST_F(bAssetManagerTest, SamplePicturesAreHiddenFiles)
{
	fFiles->Refuse("/resources/broken.jpg", -1);
	const std::vector<zString> paths = { "/resources/A.jpg", "/resources/broken.jpg", "/resources/B.jpg" };
	// One refused picture makes the call return -1 but does not stop it. The others close ranks,
	// so B.jpg, third in the paths, is picture 1 and index 2 is past the end.
	EXPECT_EQ(fManager->SetSamplePictures(paths), -1) << "one could not be added";
	const int32_t a = fManager->SamplePicture(0);
	const int32_t b = fManager->SamplePicture(1);
	EXPECT_NE(a, 0);
	EXPECT_NE(b, 0);
	EXPECT_NE(a, b);
	EXPECT_EQ(fManager->SamplePicture(2), 0) << "past the end";
	EXPECT_EQ(fManager->SamplePicture(-1), 0);
	EXPECT_EQ(fManager->FindPrivateByUniqueId("B.jpg"), b);
	EXPECT_EQ(fManager->AssetCount(0), 0) << "none is visible";
}

namespace {

// Counts modifications that carry the icon state; other kinds of notice, and those without new
// values, are passed over.
class IconObserver : public zObserver {
public:
	void HandleMessage(uint32_t what, zRecord*, zRecord* newValues, zRecord*) override
	{
		if (what == kRecordModified && newValues != nullptr && newValues->ExistsID(kKeyIconState))
			touches++;
	}
	int32_t touches = 0;
};

}  // namespace

TEST_F(bAssetManagerTest, TouchingTheIconStateTellsItsObservers)
{
	const int32_t id = Add(Description("file", "/media/a.mov"));
	IconObserver observer;
	fHandler.AddObserver(&observer);
	// Observe is called with the table's write lock held. The lock is let go before
	// TouchIconState, which is called here without it.
	fManager->LockWrite();
	fManager->Observe(observer.ObserverID(), id, kKeyIconState);
	fManager->UnlockWrite();
	// Two touches must arrive as two notices, even though the value stays 0 and both are still
	// queued when Pump starts.
	EXPECT_EQ(fManager->TouchIconState(id), 0);
	EXPECT_EQ(fManager->TouchIconState(id), 0);
	Pump();
	EXPECT_EQ(observer.touches, 2);
	EXPECT_EQ(Asset(id).AsInt32(kKeyIconState, -1), 0) << "reported, not changed";
	// The observer is a local variable, so the handler must drop it before it goes out of scope.
	fHandler.RemoveObserver(observer.ObserverID());
}
