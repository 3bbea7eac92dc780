/*
 * Tests the ways assets get into the asset manager and what is stored for them: media files,
 * built-in transitions, private files, remote screens, titles and XML lists. Fakes stand in for
 * files, capture devices and molds, so a test first sets up streams, refusals or texts, then adds
 * the asset and reads its record back by id. fGui supplies the texts and collects the alerts asked
 * for. Two tests go on to the flags derived from an asset and the settings its renderers receive.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bAssetManagerFixture.h"
#include "moMediaKeys.h"
#include "roRenderer.h"
#include "xRef.h"
#include "zTestPaths.h"

namespace {

// Ends in a slash, so file names are appended directly; the base directory used for mattes does
// not.
const std::string kLists = zTestPath("Z_TEST_DATA_DIR", "lists/");

}  // namespace

class bAssetCreationTest : public bAssetManagerFixture {
protected:
	bFakeGui fGui;
};

TEST_F(bAssetCreationTest, MediaFileTwiceIsOneAsset)
{
	int32_t first = 0;
	int32_t second = 0;
	ASSERT_EQ(fManager->AddMediaFile("/media/clip.mov", &fGui, &first, nullptr), 0);
	// The same path gives the same asset: the second call returns the first id, creates nothing
	// more and drops its new name. The first call, given null, took the last part of the path as
	// name.
	ASSERT_EQ(fManager->AddMediaFile("/media/clip.mov", &fGui, &second, "Another name"), 0);
	EXPECT_EQ(first, second);
	EXPECT_EQ(fManager->AssetCount(0), 1);
	EXPECT_EQ(fFiles->Created(), 1);
	const zRecord asset = Asset(first);
	EXPECT_STREQ(asset.AsCString(kKeyName, ""), "clip.mov");
	EXPECT_EQ(asset.AsInt32(kKeyMediaType, 0), kMediaFile);
	EXPECT_TRUE(fGui.alerts.empty());
}

TEST_F(bAssetCreationTest, FailuresAskForTheirAlerts)
{
	const struct {
		int32_t code;
		const char* message;
		const char* second;
	} kCases[] = {
		{ -1251, "unable_to_open_mpeg", "unable_to_open_mpeg_sub" },
		{ -1007, "unable_to_open_vid_codec", "unable_to_open_vid_codec_sub" },
		{ -1008, "unable_to_open_vid_codec", "unable_to_open_no_divx_codec_sub" },
		{ -2074, "unable_to_open_media", "unable_to_open_media_sub" },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.code);
		const std::string path = "/media/bad" + std::to_string(c.code) + ".mov";
		fFiles->Refuse(path.c_str(), c.code);
		fGui.alerts.clear();
		// Starts at -1 so that the 0 below proves that the failed call wrote it.
		int32_t id = -1;
		EXPECT_EQ(fManager->AddMediaFile(path.c_str(), &fGui, &id, nullptr), c.code);
		EXPECT_EQ(id, 0);
		ASSERT_EQ(fGui.alerts.size(), 1u);
		EXPECT_EQ(fGui.alerts[0], std::make_pair(std::string(c.message), std::string(c.second)));
		// The same path fails again with the same code, so a refusal leaves no asset behind to be
		// found.
		EXPECT_EQ(fManager->AddMediaFile(path.c_str(), nullptr, &id, nullptr), c.code) << "no alert without a GUI";
		EXPECT_EQ(fGui.alerts.size(), 1u);
	}
	EXPECT_EQ(fManager->AssetCount(0), 0);
}

TEST_F(bAssetCreationTest, BuiltInTransitionsAreAddedOnce)
{
	fGui.texts = { { "transition_Cut", "Cut" }, { "transition_Smooth", "Dissolve" } };
	fManager->AddBuiltInTransitions();
	// The second call must find both transitions present, leaving two assets instead of four.
	fManager->AddBuiltInTransitions();
	ASSERT_EQ(fManager->AssetCount(0), 2);
	const zRecord cut = Asset(fManager->FindByUniqueId("-- CUT --"));
	const zRecord smooth = Asset(fManager->FindByUniqueId("-- SMOOTH --"));
	EXPECT_STREQ(cut.AsCString(kKeyName, ""), "Cut");
	EXPECT_STREQ(smooth.AsCString(kKeyName, ""), "Dissolve");
	EXPECT_EQ(cut.AsInt32(kKeyMediaType, 0), kMediaMatteTransition);
	EXPECT_TRUE(cut.AsBool(kKeyDontSave, false));
}

TEST_F(bAssetCreationTest, PrivateFilesRemoteSourcesAndTitles)
{
	int32_t hidden = 0;
	EXPECT_EQ(fManager->AddPrivateFile(nullptr, "key", &hidden, 0), -1);
	EXPECT_EQ(fManager->AddPrivateFile("/resources/A.jpg", nullptr, &hidden, 0), -1);
	ASSERT_EQ(fManager->AddPrivateFile("/resources/busy.png", "qo_busy", &hidden, 1), 0);
	EXPECT_EQ(fManager->FindPrivateByUniqueId("qo_busy"), hidden);
	EXPECT_EQ(fManager->SourceCount(hidden), 1) << "one lazy track";

	fGui.texts = { { "p_remote_viewing_name", "Screen of %s" } };
	int32_t remote = 0;
	// The same call is made before and after the mold is added: first nothing claims the address,
	// then the mold whose streams list it does. With null as name, the asset is named by the GUI's
	// pattern with the address for %s.
	ASSERT_EQ(fManager->AddRemoteSource("10.0.0.7:7272", nullptr, &remote, 2, 15.0f), bFakeMold::kNotMine)
		<< "no mold for presenter screens here";
	auto* screens = new bFakeMold("rpc");
	screens->SetStreams("10.0.0.7:7272", { bFakeStream{ 'vido', '2vuy', false, true } });
	fMolds.AddMold(screens);
	ASSERT_EQ(fManager->AddRemoteSource("10.0.0.7:7272", nullptr, &remote, 2, 15.0f), 0);
	const zRecord screen = Asset(remote);
	EXPECT_STREQ(screen.AsCString(kKeyName, ""), "Screen of 10.0.0.7:7272");
	EXPECT_STREQ(screen.AsCString(kKeyUniqueID, ""), "10.0.0.7:7272");
	EXPECT_EQ(screen.AsInt32(kKeyMediaType, 0), kMediaLiveVideo);
	EXPECT_EQ(screen.AsInt32(kMoQuality, 0), 2);
	EXPECT_FLOAT_EQ(screen.AsFloat(kMoFPS, 0.0f), 15.0f);

	zRecord settings;
	settings.SetInt32("quality", 0);
	// Reaches a source that is already there: it was added with quality 2, but a renderer created
	// after this call reports 0.
	fManager->SetRemoteSourceSettingsAll(settings);
	roRenderer* renderer = nullptr;
	ASSERT_EQ(fManager->CreateSourceRenderer(remote, &renderer, 0, false), 0);
	xRef<bFakeRenderer> screenRenderer(static_cast<bFakeRenderer*>(renderer));
	EXPECT_EQ(screenRenderer->RemoteQuality(), 0);

	int32_t title1 = 0;
	int32_t title2 = 0;
	// Unlike a media file, the same title name twice makes two assets, each with a unique id of
	// its own.
	ASSERT_EQ(fManager->AddTitleGraphic("Title", nullptr, &title1), 0);
	ASSERT_EQ(fManager->AddTitleGraphic("Title", nullptr, &title2), 0);
	const std::string unique1 = Asset(title1).AsCString(kKeyUniqueID, "");
	// Searching backwards from position 0 can match only at the start, so this is a prefix test.
	EXPECT_EQ(unique1.rfind("veil_title_", 0), 0u) << unique1;
	EXPECT_NE(unique1, Asset(title2).AsCString(kKeyUniqueID, "")) << "two titles in one microsecond differ";
	EXPECT_EQ(Asset(title1).AsInt32(kKeyMediaType, 0), kMediaTitle);
}

TEST_F(bAssetCreationTest, MediaFlagsAreOnlySet)
{
	// Live video and live audio raise their flag by type alone, even with 0 tracks. The combined
	// type goes by its counts: 1 and 0 give video only, 1 and 2 give both. A media file raises
	// neither, though it has a track of each.
	const struct {
		int32_t mediaType;
		int32_t videoTracks;
		int32_t audioTracks;
		bool video;
		bool audio;
	} kCases[] = {
		{ kMediaLiveVideo, 0, 0, true, false },
		{ kMediaLiveAudio, 0, 0, false, true },
		{ kMediaLiveAudioVideo, 1, 0, true, false },
		{ kMediaLiveAudioVideo, 1, 2, true, true },
		{ kMediaFile, 1, 1, false, false },
	};
	int32_t n = 0;
	for (const auto& c : kCases) {
		SCOPED_TRACE(n);
		// Each case gets a path of its own, /media/flags0 to /media/flags4, so that no case meets
		// the asset of an earlier one.
		zRecord description = Description("file", ("/media/flags" + std::to_string(n++)).c_str());
		description.SetInt32(kKeyMediaType, c.mediaType);
		description.SetInt32(kKeyVideoTracks, c.videoTracks);
		description.SetInt32(kKeyAudioTracks, c.audioTracks);
		const int32_t id = Add(description);
		bool video = false;
		bool audio = false;
		ASSERT_EQ(fManager->GetMediaFlags(id, &video, &audio), 0);
		EXPECT_EQ(video, c.video);
		EXPECT_EQ(audio, c.audio);
		video = audio = true;
		ASSERT_EQ(fManager->GetMediaFlags(id, &video, &audio), 0);
		EXPECT_TRUE(video && audio) << "never cleared";
	}
	bool flag = false;
	EXPECT_EQ(fManager->GetMediaFlags(987654321, &flag, &flag), -1);
}

TEST_F(bAssetCreationTest, CaptureSettingsReachLiveVideoOnly)
{
	fCapture->SetStreams("/dev/video0", { bFakeStream{}, bFakeStream{ 'audo', 0 } });
	const int32_t camera = Add(Description("capture", "/dev/video0"));
	const int32_t file = Add(Description("file", "/media/clip.mov"));
	zRecord settings;
	settings.SetInt32("deinterlace", 1);
	// No renderer has been created yet in this test, so the settings must be kept and applied as
	// renderers are made.
	fManager->ConfigureAllVideoRenderers(&settings);
	// Makes a new renderer for one source and returns how often it was configured. EXPECT is used
	// because gtest's fatal ASSERT macros need a function returning void.
	auto configurations = [this](int32_t id, int32_t index) {
		roRenderer* renderer = nullptr;
		EXPECT_EQ(fManager->CreateSourceRenderer(id, &renderer, index, false), 0);
		xRef<bFakeRenderer> hold(static_cast<bFakeRenderer*>(renderer));
		return hold->Configurations();
	};
	EXPECT_EQ(configurations(camera, 0), 1);
	EXPECT_EQ(configurations(camera, 1), 1) << "every source of the asset";
	EXPECT_EQ(configurations(file, 0), 0);
}

TEST_F(bAssetCreationTest, AssetListsLoad)
{
	// A text key is a prefix for the kind plus the unique id, such as scene_ and one_quad.
	// matte_wipe is given a text just to show that it goes unused.
	fGui.texts = { { "scene_one_quad", "One quad" }, { "veil_template_lower_third", "Lower third" },
		{ "veil_text_name", "Name" }, { "matte_wipe", "Not looked up for mattes" } };
	EXPECT_EQ(fManager->LoadAssetList((kLists + "missing.xml").c_str(), false, nullptr), -1);
	// A missing list is an error, while a broken one counts as loaded and adds nothing.
	EXPECT_EQ(fManager->LoadAssetList((kLists + "broken.xml").c_str(), false, nullptr), 0);
	EXPECT_EQ(fManager->AssetCount(0), 0);

	ASSERT_EQ(fManager->LoadAssetList((kLists + "scenes.xml").c_str(), false, nullptr), 0);
	EXPECT_EQ(fManager->AssetCount(0), 2) << "unknown entries are skipped";
	EXPECT_EQ(fManager->FindByUniqueId("skipped_transition"), 0);
	const zRecord scene = Asset(fManager->FindByUniqueId("one_quad"));
	EXPECT_STREQ(scene.AsCString(kKeyName, ""), "One quad");
	EXPECT_EQ(scene.AsInt32(kKeyMediaType, 0), kMediaScene);
	EXPECT_EQ(scene.AsInt32(kKeyInputCount, 0), 1);
	EXPECT_STREQ(Asset(fManager->FindByUniqueId("two_quads")).AsCString(kKeyName, ""), "Untranslated scene");

	// Has no trailing slash; the loader puts one between it and the file name.
	const std::string base = kLists + "base";
	ASSERT_EQ(fManager->LoadAssetList((kLists + "mattes.xml").c_str(), false, base.c_str()), 0);
	const zRecord matte = Asset(fManager->FindByUniqueId("matte_wipe"));
	EXPECT_STREQ(matte.AsCString(kKeyUrl, ""), (base + "/wipe.png").c_str());
	EXPECT_STREQ(matte.AsCString(kKeyResolvedPath, ""), (base + "/wipe.png").c_str());
	EXPECT_STREQ(matte.AsCString(kKeyName, ""), "matte_wipe") << "only scenes and titles are localised";
	EXPECT_STREQ(matte.AsCString("category", ""), "wipes");
	EXPECT_FALSE(Asset(fManager->FindByUniqueId("matte_elsewhere")).ExistsID(kKeyResolvedPath));
	EXPECT_EQ(Asset(fManager->FindByUniqueId("border_thin")).AsInt32(kKeyMediaType, 0), kMediaBorder);

	ASSERT_EQ(fManager->LoadAssetList((kLists + "templates.xml").c_str(), true, nullptr), 0);
	const int32_t lowerThird = fManager->FindPrivateByUniqueId("lower_third");
	ASSERT_NE(lowerThird, 0);
	const zRecord title = Asset(lowerThird);
	EXPECT_EQ(title.AsInt32(kKeyMediaType, 0), kMediaTitleTemplate);
	EXPECT_STREQ(title.AsCString(kKeyName, ""), "Lower third");
	EXPECT_STREQ(title.AsCString("category", ""), "captions");
	EXPECT_TRUE(title.AsBool(kKeyDontSave, false));
	// Two assets from scenes.xml and three from mattes.xml make 5; lower_third is found by
	// FindPrivateByUniqueId but not counted.
	EXPECT_EQ(fManager->AssetCount(0), 5) << "the private list adds no visible asset";
}
