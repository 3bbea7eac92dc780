/*
 * Tests a document through its public calls: layer and transition tables, what a save writes and a
 * load brings back, which values stay out of the file, and how shots are found and ordered. The
 * saving tests fill one document, write it to a path from the fixture, and then look at the XML
 * with command line tools, load it into a second document, or both. Export presets and stored
 * passwords live outside the documents, so SetUp empties the presets and the password tests clear
 * the entries they leave behind.
 */
#include "bDocumentFixture.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bExportPresets.h"
#include "bFakeApp.h"
#include "bKeys.h"
#include "bShotModel.h"
#include "qoDocument.h"
#include "qoPreviewModel.h"
#include "qomDocState.h"
#include "roObjectAccessor.h"
#include "soObjectKeys.h"
#include "zBabel.h"
#include "zErrors.h"
#include "zSecretServiceSession.h"
#include "zSecrets.h"

namespace {

class qoDocumentTest : public bFolderFixture<bDocumentFixture> {
protected:
	qoDocumentTest() : bFolderFixture("qodocument") {}
	void SetUp() override
	{
		bFolderFixture::SetUp();
		// Presets are reached through a shared Default(), so one test's preset would otherwise
		// still be there for the next.
		bExportPresets::Default().Clear();
	}

	std::unique_ptr<qoDocument> Make() { return NewDocument<qoDocument>(); }
	std::unique_ptr<qoDocument> Loaded(const std::string& path)
	{
		auto document = Make();
		// ASSERT macros return without a value and so cannot be used in a function with a result.
		// A failed load is recorded here, and the caller still gets the document.
		EXPECT_EQ(document->Load(path.c_str(), 0, nullptr), 0);
		return document;
	}
	int32_t File(qoDocument& document, const char* url)
	{
		// Gives the url a single stream with default settings, so the added asset has something to
		// be made from.
		fFiles->SetStreams(url, { bFakeStream{} });
		int32_t id = 0;
		EXPECT_EQ(document.AssetManager()->AddAsset(Description("file", url), &id, nullptr, false), 0);
		return id;
	}
};

TEST_F(qoDocumentTest, LayerCodesAndNames)
{
	const struct {
		const char* name;
		int32_t result;
		uint32_t code;
	} kNames[] = {
		{ "text", 0, 'text' }, { "overlay", 0, 'over' }, { "foreground", 0, 'over' }, { "normal", 0, 'norm' },
		{ "underlay", 0, 'undr' }, { "background", 0, 'undr' }, { "audio", 0, 'audi' },
		{ "Foreground", -1, 'norm' }, { "Overlay", -1, 'norm' }, { "", -1, 'norm' }, { nullptr, -1, 'norm' },
	};
	for (const auto& row : kNames) {
		// Starts as a code that is no layer, which proves that a failed lookup writes 'norm'
		// instead of leaving the variable alone. Case counts: "overlay" gives 'over', but
		// "Overlay" gives -1 and 'norm'.
		uint32_t code = 'xxxx';
		EXPECT_EQ(qoDocument::LayerCodeFromName(&code, row.name), row.result) << (row.name ? row.name : "null");
		EXPECT_EQ(code, row.code) << (row.name ? row.name : "null");
	}
	const uint32_t kOrder[] = { 'text', 'over', 'norm', 'undr', 'audi' };
	const int32_t kKinds[] = { kLayerText, kLayerOverlay, kLayerNormal, kLayerUnderlay, kLayerAudio };
	// LayerCodeAt, LayerCodes and LayerKindFromCode have to agree on one order: index 1 is 'over'
	// in the first two and kLayerOverlay in the third. The loop runs to kLayerCodeCount, so a new
	// layer code needs an entry in both arrays above, or they are read past their end.
	for (int32_t i = 0; i < qoDocument::kLayerCodeCount; i++) {
		uint32_t code = 0;
		EXPECT_EQ(qoDocument::LayerCodeAt(&code, i), 0);
		EXPECT_EQ(code, kOrder[i]);
		EXPECT_EQ(qoDocument::LayerCodes()[i], kOrder[i]);
		EXPECT_EQ(qoDocument::LayerKindFromCode(code), kKinds[i]);
	}
	// Set to a valid code first, so that 'norm' after the failed call at index 5, one past the
	// last, must have been written by that call.
	uint32_t code = 'text';
	EXPECT_EQ(qoDocument::LayerCodeAt(&code, 5), -1);
	EXPECT_EQ(code, uint32_t('norm'));
	EXPECT_EQ(qoDocument::LayerCodeAt(&code, -1), -1);
	EXPECT_EQ(qoDocument::LayerCodeAt(nullptr, 0), -1);
	EXPECT_EQ(qoDocument::LayerCodeFromName(nullptr, "text"), -1);
	zString name;
	// 'undr' can be read from two names, "underlay" and "background", but is given back as the
	// first.
	EXPECT_EQ(qoDocument::LayerName('undr', name), 0);
	EXPECT_STREQ(name.String(), "underlay");
	EXPECT_EQ(qoDocument::LayerName('what', name), -1);
	EXPECT_EQ(qoDocument::LayerKindFromCode('what'), kLayerNormal);
}

TEST_F(qoDocumentTest, TransitionSpeedsAndSettings)
{
	const struct {
		const char* name;
		int64_t micros;
	} kSpeeds[] = { { "slowest", 4000000 }, { "slow", 2000000 }, { "normal", 1000000 }, { "fast", 333333 },
		{ "fastest", 166666 }, { "Fast", 1000000 }, { "glacial", 1000000 }, { nullptr, 1000000 } };
	// A name that is unknown, null or in another case gets the duration of "normal": "Fast"
	// answers 1000000, not the 333333 of "fast".
	for (const auto& row : kSpeeds)
		EXPECT_EQ(qoDocument::TransitionSpeedDuration(row.name), row.micros) << (row.name ? row.name : "null");

	auto document = Make();
	EXPECT_EQ(document->TransitionDuration(qoDocument::kDefaultTransitionDuration), 1000000);
	EXPECT_FLOAT_EQ(document->MasterVolume(), 0.7f);
	EXPECT_EQ(document->DocumentType(), 0u);
	EXPECT_STREQ(document->FileExtension(), "kbrt");
	document->SetDocumentType(qoDocument::kTypeServicePro);
	EXPECT_TRUE(document->IsServiceDocument());
	EXPECT_STREQ(document->FileExtension(), "hqtz");
	EXPECT_EQ(document->SelectedTransitionSlot(), 1) << "no transition state";
	zString current;
	document->CurrentTransition(current, "-- CUT --");
	// The second argument is the answer while no transition is chosen; after SetCurrentTransition
	// the same call ignores it.
	EXPECT_STREQ(current.String(), "-- CUT --");
	document->SetCurrentTransition("-- SMOOTH --");
	document->CurrentTransition(current, "-- CUT --");
	EXPECT_STREQ(current.String(), "-- SMOOTH --");
	document->SetLayerSelection('selA', 7);
	EXPECT_EQ(document->LayerSelection('selA', 0), 7);
	// Nothing was stored under 'selB', so the caller's fallback comes back.
	EXPECT_EQ(document->LayerSelection('selB', -3), -3);
}

TEST_F(qoDocumentTest, AutoLiveInversionIsSavedAsTheEffectiveValue)
{
	auto document = Make();
	EXPECT_TRUE(document->IsAutoLive());
	// The stored choice and its inversion are kept apart: on and inverted reads as off, and after
	// the stored choice goes off the same inversion reads as on.
	document->SetAutoLiveInverted(true);
	EXPECT_FALSE(document->IsAutoLive());
	document->SetAutoLive(false);
	EXPECT_TRUE(document->IsAutoLive()) << "the inversion of a stored off";
	document->SetTransitionDuration(333333);
	document->SetMasterVolume(0.25f);
	const std::string path = Path("live.kbrt");
	ASSERT_EQ(document->SaveAs(path.c_str()), 0);
	// Off and inverted is effectively on, so the file holds 1. Writing the stored off would turn
	// auto live off at the next load.
	EXPECT_EQ(output_of("xmlstarlet sel -t -v '//auto_live/@value' '" + path + "'"), "1");

	auto loaded = Loaded(path);
	EXPECT_TRUE(loaded->IsAutoLive());
	// Inverting the loaded document gives off, which shows that it holds a plain on and did not
	// bring an inversion along.
	loaded->SetAutoLiveInverted(true);
	EXPECT_FALSE(loaded->IsAutoLive()) << "the effective value became the stored choice";
	EXPECT_EQ(loaded->TransitionDuration(0), 333333);
	EXPECT_FLOAT_EQ(loaded->MasterVolume(), 0.25f);
	EXPECT_FALSE(loaded->IsDirty());
}

// The duration is written under its current name; a file of an earlier
// version that calls it "duration" keeps its value, under either key
// order of the registry.
TEST_F(qoDocumentTest, TransitionDurationReadsUnderItsOldName)
{
	auto document = Make();
	document->SetTransitionDuration(333333);
	const std::string path = Path("duration.kbrt");
	ASSERT_EQ(document->SaveAs(path.c_str()), 0);
	EXPECT_EQ(output_of("xmlstarlet sel -t -v '//transition_duration/@qo_duration' '" + path + "'"), "333333");

	const std::string old = Path("old_duration.kbrt");
	// Renaming the attribute makes a file of the older form. The echoed status is sed's own, so a
	// failed edit stops the test here and not at a puzzling load.
	ASSERT_EQ(output_of("sed 's/qo_duration=/duration=/' '" + path + "' > '" + old + "'; echo $?"), "0\n");
	auto loaded = Loaded(old);
	EXPECT_EQ(loaded->TransitionDuration(0), 333333);
	// Saving the loaded document moves the value to the current name; the count of 0 below shows
	// that the old attribute is not written beside it.
	const std::string again = Path("again.kbrt");
	ASSERT_EQ(loaded->SaveAs(again.c_str()), 0);
	EXPECT_EQ(output_of("xmlstarlet sel -t -v '//transition_duration/@qo_duration' '" + again + "'"), "333333");
	EXPECT_EQ(output_of("xmlstarlet sel -t -v 'count(//transition_duration/@duration)' '" + again + "'"), "0");
}

// Ids given to outputs that had none are given alike at every load, so
// they leave the document clean; an id of the file replaced (a repeated
// one) is saved again.
TEST_F(qoDocumentTest, OutputIdsAreGivenOnLoadAndOnlyAReplacedOneMakesItDirty)
{
	const std::string path = Path("outputs.kbrt");
	ASSERT_EQ(Make()->SaveAs(path.c_str()), 0);
	const std::string saved = contents(path);
	const size_t at = saved.find("<advanced_output");
	ASSERT_NE(at, std::string::npos) << saved;
	// The replacement further down runs from the tag's start through its first '>', which covers
	// the whole element only if it closes itself.
	ASSERT_EQ(saved.substr(saved.find('>', at) - 1, 2), "/>") << "an empty element";
	// A new id is one above the highest usable one. In the first case the repeated 2 becomes 3 and
	// the output without an id gets 4; in the third, 7 is followed by 8. In the last, 2147483647
	// is the largest int32_t and leaves no room above it, so it is replaced by 4, one above the
	// other output's 3, and the document is dirty.
	const struct {
		const char* outputs;
		bool dirty;
		std::vector<int32_t> ids;
	} cases[] = {
		{ "<output unique_id=\"2\" /><output unique_id=\"2\" /><output />", true, { 2, 3, 4 } },
		{ "<output /><output />", false, { 1, 2 } },
		{ "<output unique_id=\"7\" /><output />", false, { 7, 8 } },
		{ "<output unique_id=\"2147483647\" /><output unique_id=\"3\" />", true, { 4, 3 } },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.outputs);
		// Each case edits a fresh copy of the saved text, so the offset found above stays right.
		std::string text = saved;
		text.replace(at, text.find('>', at) + 1 - at,
			std::string("<advanced_output><outputs>") + c.outputs + "</outputs></advanced_output>");
		// The temporary stream closes at the end of this statement, so the text is in the file
		// before Loaded reads it.
		std::ofstream(path, std::ios::trunc) << text;
		auto loaded = Loaded(path);
		EXPECT_EQ(loaded->IsDirty(), c.dirty);
		zRecord outputs;
		loaded->GetAdvancedOutput(outputs);
		ASSERT_EQ(size_t(outputs.ChildCount()), c.ids.size());
		for (size_t i = 0; i < c.ids.size(); i++)
			EXPECT_EQ(outputs.Child(uint32_t(i))->AsInt32('runi', 0), c.ids[i]);
	}

	// The window's outputs are renumbered as they are stored: the copy of
	// the output with id 4 takes 5.
	auto loaded = Loaded(path);
	// The file still holds the last case, so the first output has id 4 and both copies made of it
	// start with that id.
	zRecord outputs;
	loaded->GetAdvancedOutput(outputs);
	zRecord again("outputs");
	again.AddChild(new zRecord(*outputs.Child(0)));
	again.AddChild(new zRecord(*outputs.Child(0)));
	loaded->SetAdvancedOutput(again);
	loaded->GetAdvancedOutput(outputs);
	EXPECT_EQ(outputs.Child(0)->AsInt32('runi', 0), 4);
	EXPECT_EQ(outputs.Child(1)->AsInt32('runi', 0), 5);
}

// Files and remote sources no shot shows go from a 'gliv' document when it
// is saved, and stay in a 'gliP' one; a file on a layer after an empty
// layer is in use.
TEST_F(qoDocumentTest, ServiceDocumentsOfTypeGlivDropUnusedSourcesOnSave)
{
	for (uint32_t type : { qoDocument::kTypeServicePro, qoDocument::kTypeService }) {
		auto document = Make();
		document->SetDocumentType(type);
		const int32_t shown = File(*document, "/media/shown.mov");
		const int32_t unused = File(*document, "/media/unused.mov");
		zRecord remote = Description("rpc", "http://presenter.example/");
		int32_t remoteID = 0;
		ASSERT_EQ(document->AssetManager()->AddAsset(remote, &remoteID, nullptr, true), 0);

		bShotAccessor shot;
		ASSERT_EQ(document->LiveModel()->NewShot(&shot, false), 0);
		// Left without a source on purpose: a search for used files that stopped at the first
		// empty layer would miss the one on the normal layer and drop it.
		bLayerAccessor empty;
		bLayerAccessor layer;
		ASSERT_EQ(shot.FindOverlayLayer(&empty, true), 0);
		ASSERT_EQ(shot.FindNormalLayer(&layer, true), 0);
		bChannelAccessor channel;
		ASSERT_EQ(layer.FindChannelA(&channel, true), 0);
		ASSERT_EQ(channel.SetSourceAsset(shown), 0);

		ASSERT_EQ(document->SaveAs(Path("service.hqtz").c_str()), 0);
		// The same open document is asked after the save, without a reload, so sources have to
		// leave its asset manager and not just the file. The shown file must survive for both
		// types.
		const bool kept = type == qoDocument::kTypeServicePro;
		zRecord asset;
		EXPECT_EQ(document->AssetManager()->GetAsset(shown, &asset), 0);
		EXPECT_EQ(document->AssetManager()->GetAsset(unused, &asset) == 0, kept);
		EXPECT_EQ(document->AssetManager()->GetAsset(remoteID, &asset) == 0, kept);
		zRecord prefs;
		document->GetServicePrefs(prefs);
		EXPECT_TRUE(prefs.ExistsName("camera_unique_id"));
	}
}

TEST_F(qoDocumentTest, OnlyADocumentWithoutTypeTakesThePreferredAspectRatio)
{
	bFakeApp app;
	bPrefsSection general;
	app.PrefsGeneral(general);
	for (uint32_t type : { 0u, uint32_t(qoDocument::kTypeService) }) {
		auto writer = Make();
		writer->SetDocumentType(type);
		writer->SetAspectRatioType('pal.');
		const std::string path = Path("aspect.kbrt");
		// Removed before each save, since the second round would otherwise write its file with the
		// first round's preference still set.
		general.Section()->RemoveID(kPrefOutputAspectRatio);
		ASSERT_EQ(writer->SaveAs(path.c_str()), 0);
		// Set between save and load, so it differs from the 'pal.' in the file. Type 0 takes
		// '720V' from here, while the service document keeps its own 'pal.'.
		general.Section()->SetInt32(kPrefOutputAspectRatio, int32_t('720V'));
		auto loaded = Loaded(path);
		EXPECT_EQ(loaded->AspectRatioType(), type == 0 ? uint32_t('720V') : uint32_t('pal.')) << type;
	}
}

// The written file is well-formed XML and holds no output password; the
// presets its outputs use travel with it.
TEST_F(qoDocumentTest, WrittenFileIsWellFormedAndHoldsNoPassword)
{
	// Without a working secret service the password checks below would fail for an unrelated
	// reason, so the test stops here.
	ASSERT_EQ(zSecretServiceSession::Failure(), "");
	zRecord encoder("encoder");
	encoder.SetInt32("bitrate", 2500);
	bExportPresets::Default().AddPreset("Web Stream", &encoder, nullptr);
	zRecord outputs("outputs");
	// Two outputs share a preset, one names a preset that does not exist and one names none, so
	// exactly one preset belongs in the file.
	for (const char* preset : { "Web Stream", "Web Stream", "Unknown", "" }) {
		auto* output = new zRecord("output");
		output->SetCString('mURL', "rtmp://advanced.example/live");
		output->SetCString('musr', "director");
		output->SetCString('mpas', "advanced-secret");
		output->SetCString('mPRS', preset);
		outputs.AddChild(output);
	}
	auto document = Make();
	document->SetAdvancedOutput(outputs);
	// Holds characters that XML must escape; written raw, they would make xmllint fail.
	document->TransitionData().SetCString("transition_kind", "smooth & <quick>");
	const std::string path = Path("written.kbrt");
	ASSERT_EQ(document->SaveAs(path.c_str()), 0);

	// Errors go to the same output as the status, so a bare "0" means both no message and success.
	EXPECT_EQ(output_of("xmllint --noout '" + path + "' 2>&1; echo $?"), "0\n");
	EXPECT_EQ(output_of("grep -c advanced-secret '" + path + "'"), "0\n");
	EXPECT_EQ(output_of("xmlstarlet sel -t -v 'count(//*[@output_password])' '" + path + "'"), "0");
	EXPECT_EQ(output_of("xmlstarlet sel -t -v 'count(//output_presets/preset)' '" + path + "'"), "1");
	EXPECT_EQ(output_of("xmlstarlet sel -t -v 'count(/*/transition_data) + count(/*/chroma_key_data)' '" + path + "'"),
		"2");
	// The password went to the secret service instead, under the output's url and user. The four
	// outputs share both, so they share one entry.
	EXPECT_EQ(output_of("secret-tool lookup url rtmp://advanced.example/live user director"), "advanced-secret");

	auto loaded = Loaded(path);
	// Putting passwords back into the outputs must not count as an edit.
	EXPECT_FALSE(loaded->IsDirty());
	zRecord back;
	loaded->GetAdvancedOutput(back);
	ASSERT_EQ(back.ChildCount(), 4);
	EXPECT_STREQ(back.Child(0)->AsCString('mpas', ""), "advanced-secret") << "put back in memory";

	// The merged presets are saved for real, into a configuration folder
	// of the test's own.
	const std::string config = Path("config");
	// Has to come before ApplyOutputPresets, which saves the merged list; otherwise it would land
	// in the configuration of whoever runs the tests.
	ASSERT_EQ(setenv("XDG_CONFIG_HOME", config.c_str(), 1), 0);
	// Empties the shared presets, so "Web Stream" can come back from the loaded document alone.
	bExportPresets::Default().Clear();
	EXPECT_EQ(loaded->ApplyOutputPresets(), 0);
	zRecord merged;
	zString uuid;
	ASSERT_EQ(bExportPresets::Default().GetPreset("Web Stream", &merged, &uuid), 0);
	EXPECT_EQ(merged.AsInt32("bitrate", 0), 2500);
	// The text form of a uuid has 32 hex digits and 4 hyphens.
	EXPECT_EQ(uuid.Length(), 36) << "a new preset gets its uuid";
	zString saved;
	ASSERT_EQ(bExportPresets::Default().UserFilePath(saved), 0);
	EXPECT_EQ(output_of("xmlstarlet sel -t -v 'count(/preset_list/preset[@name=\"Web Stream\"])' '" +
		std::string(saved.String()) + "'"), "1");
	unsetenv("XDG_CONFIG_HOME");
	// The entry lives in the secret service, not in the test's folder, so it has to be removed by
	// hand.
	EXPECT_EQ(zSecrets::Clear("rtmp://advanced.example/live", "director"), 0);
}

// The service's network output carries the web session id, the one-time
// "rpin" and the notices' observer while it runs; none of them is written.
TEST_F(qoDocumentTest, ServiceRunValuesStayOutOfTheFile)
{
	zRecord outputs("outputs");
	auto* network = new zRecord("output");
	network->SetInt32('mOyp', 2);
	network->SetInt32('mtra', 7);
	network->SetCString("rtmp_connection_param_sessionId", "S3ss10nS3cr3t");
	network->SetCString("rtmp_connection_param_rpin", "rpin.1234567.7654321");
	network->SetInt32("fms_callback_observerID", 4711);
	network->SetInt32("fms_callback_whatID", int32_t('glCB'));
	network->SetCString("rtmp_connection_param_type", "broadcaster");
	outputs.AddChild(network);
	auto document = Make();
	document->SetAdvancedOutput(outputs);
	const std::string path = Path("service.kbrt");
	ASSERT_EQ(document->SaveAs(path.c_str()), 0);

	// The search covers names and values alike: "rpin" finds the parameter's name as well as its
	// text, and 4711 would show an observer id written under another name.
	for (const char* held : { "S3ss10nS3cr3t", "rpin", "sessionId", "fms_callback_observerID", "4711" })
		EXPECT_EQ(output_of("grep -c '" + std::string(held) + "' '" + path + "'"), "0\n") << held;
	EXPECT_EQ(output_of("xmlstarlet sel -t -v 'count(//*[@rtmp_connection_param_type=\"broadcaster\"])' '" + path +
		"'"), "1") << "the rest of the output is kept";
	// Of the two callback values just the observer's id is held back; the 'glCB' code is still
	// written.
	EXPECT_EQ(output_of("xmlstarlet sel -t -v 'count(//*[@fms_callback_whatID])' '" + path + "'"), "1");
}

// The operator clears one stream key and renames the user of another:
// after the save neither old entry is in the service, and the next load
// brings back only what the outputs hold now.
TEST_F(qoDocumentTest, AClearedStreamKeyDoesNotComeBack)
{
	ASSERT_EQ(zSecretServiceSession::Failure(), "");
	zRecord outputs("outputs");
	// Both outputs have the same url, so the user name alone keeps their entries apart.
	for (const char* user : { "cleared", "renamed" }) {
		auto* output = new zRecord("output");
		output->SetCString('mURL', "rtmp://keys.example/live");
		output->SetCString('musr', user);
		output->SetCString('mpas', (std::string(user) + "-key").c_str());
		outputs.AddChild(output);
	}
	auto document = Make();
	document->SetAdvancedOutput(outputs);
	const std::string path = Path("keys.kbrt");
	ASSERT_EQ(document->SaveAs(path.c_str()), 0);
	// Closed: an open document that still names an entry keeps it.
	document.reset();

	auto loaded = Loaded(path);
	zRecord edited;
	loaded->GetAdvancedOutput(edited);
	ASSERT_EQ(edited.ChildCount(), 2);
	ASSERT_STREQ(edited.Child(0)->AsCString('mpas', ""), "cleared-key");
	// An emptied password under an unchanged user asks for the entry to go. The renamed output
	// keeps its key in memory, so the save has to store "renamed-key" under the new user and
	// remove the entry of the old one.
	edited.Child(0)->SetCString('mpas', "");
	edited.Child(1)->SetCString('musr', "renamed-again");
	loaded->SetAdvancedOutput(edited);
	ASSERT_EQ(loaded->Save(), 0);

	std::string password;
	// The exact code matters: any other error, such as an unreachable service, would not prove
	// that the entry is gone.
	EXPECT_EQ(zSecrets::Lookup("rtmp://keys.example/live", "cleared", &password), zerr_not_found);
	EXPECT_EQ(zSecrets::Lookup("rtmp://keys.example/live", "renamed", &password), zerr_not_found);
	EXPECT_EQ(zSecrets::Lookup("rtmp://keys.example/live", "renamed-again", &password), 0);
	EXPECT_EQ(password, "renamed-key");

	auto reloaded = Loaded(path);
	zRecord back;
	reloaded->GetAdvancedOutput(back);
	ASSERT_EQ(back.ChildCount(), 2);
	// The cleared output comes back with no password field at all, not with an empty one.
	EXPECT_FALSE(back.Child(0)->ExistsID('mpas'));
	EXPECT_STREQ(back.Child(1)->AsCString('mpas', ""), "renamed-key");
	EXPECT_EQ(zSecrets::Clear("rtmp://keys.example/live", "renamed-again"), 0);
}

TEST_F(qoDocumentTest, ShotsByLayerAndNameAndThePreviewOverlay)
{
	auto document = Make();
	fFiles->SetStreams("/media/intro.mov", { bFakeStream{} });
	int32_t intro = 0;
	ASSERT_EQ(document->AddMediaToLayer('undr', "/media/intro.mov", &intro), 0);
	EXPECT_TRUE(document->IsDirty());
	EXPECT_EQ(document->LayerShotCount('undr'), 1);
	EXPECT_EQ(document->LayerShotCount('over'), 0);
	int32_t found = 0;
	EXPECT_EQ(document->LayerShotAt(&found, 'undr', 0), 0);
	EXPECT_EQ(found, intro);
	// The layer holds one shot, so position 1 is already past the end.
	EXPECT_EQ(document->LayerShotAt(&found, 'undr', 1), -1);
	// Reset so that the id from the call before cannot pass for a match. "INTRO" finds "intro.mov"
	// here because both flags are set; with kBabelContains alone the same text finds nothing.
	found = 0;
	EXPECT_EQ(document->FindLayerShotByName(&found, 'undr', "INTRO", kBabelContains | kBabelIgnoreCase), 0);
	EXPECT_EQ(found, intro);
	EXPECT_EQ(document->FindLayerShotByName(&found, 'over', "intro", kBabelContains), -1);
	EXPECT_EQ(document->FindShotByName(&found, "INTRO", kBabelContains), -1) << "case counts without the flag";
	EXPECT_EQ(document->FindShotByName(&found, "intro.mov", 0), 0);

	zRecord title = Description("veil", "qo_private_preview_veil_unique_id");
	// PlacePreviewOverlay is given this text and not the asset's number, so the private asset must
	// carry it as its unique id.
	title.SetCString(kKeyUniqueID, "qo_private_preview_veil_unique_id");
	int32_t veil = 0;
	ASSERT_EQ(document->AssetManager()->AddPrivateAsset(title, &veil), 0);
	document->PlacePreviewOverlay("qo_private_preview_veil_unique_id");
	qoPreviewModel* preview = document->PreviewModel();
	bLayerAccessor layer;
	// The overlay is expected on channel A of the preview's top overlay layer, with the veil as
	// its source.
	ASSERT_EQ(preview->TopOverlayLayer(&layer), 0);
	bChannelAccessor channel;
	ASSERT_EQ(layer.FindChannelA(&channel, false), 0);
	EXPECT_EQ(channel.SourceAsset(), veil);
	// The object's place, scale and opacity are read while the preview model is locked for
	// reading.
	preview->LockRead();
	roObjectAccessor object;
	ASSERT_EQ(channel.GetObjectAccessor(&object), 0);
	EXPECT_FLOAT_EQ(object.GetPosition().x, -3.3f);
	EXPECT_FLOAT_EQ(object.GetPosition().y, 2.1f);
	EXPECT_FLOAT_EQ(object.GetUserScale().x, 0.1f);
	EXPECT_FLOAT_EQ(object.GetOpacity(), 0.65f);
	preview->UnlockRead();

	// Deleting by the id that AddMediaToLayer gave takes the shot off its layer too, so the count
	// falls back to 0.
	EXPECT_EQ(document->DeleteShotAsset(intro), 0);
	EXPECT_EQ(document->LayerShotCount('undr'), 0);
}

// Scripts count a layer's shots in the order its grid shows them, as the
// operator dragged them: by the layer's sort key, shots without a place
// after the others, whatever the order they were made in.
TEST_F(qoDocumentTest, ShotsAreCountedInTheirGridsOrder)
{
	auto document = Make();
	std::vector<int32_t> ids;
	for (const char* path : {"/media/blue.mov", "/media/yellow.mov", "/media/colours.mov", "/media/new.mov"}) {
		fFiles->SetStreams(path, { bFakeStream{} });
		int32_t id = 0;
		ASSERT_EQ(document->AddMediaToLayer('norm', path, &id), 0);
		ids.push_back(id);
	}
	fFiles->SetStreams("/media/title.mov", { bFakeStream{} });
	int32_t title = 0;
	ASSERT_EQ(document->AddMediaToLayer('text', "/media/title.mov", &title), 0);
	// Blue dragged behind colours; the newest shot has no place yet. A
	// place on another layer's key changes nothing here.
	const int32_t places[] = { 2, 0, 1 };
	// Blue gets 2, yellow 0 and colours 1, so the grid reads yellow, colours, blue. The fourth
	// shot gets no place on this layer and follows them.
	for (size_t i = 0; i < std::size(places); i++) {
		zRecord place;
		place.SetInt32(kKeySortOnNormal, places[i]);
		ASSERT_EQ(document->AssetManager()->UpdateAsset(ids[i], place), 0);
	}
	zRecord elsewhere;
	// If the text layer's key counted on the normal layer, -5 would move the newest shot to the
	// front.
	elsewhere.SetInt32(kKeySortOnText, -5);
	ASSERT_EQ(document->AssetManager()->UpdateAsset(ids[3], elsewhere), 0);

	const std::vector<int32_t> grid = { ids[1], ids[2], ids[0], ids[3] };
	std::vector<int32_t> layer;
	std::vector<int32_t> all;
	// Runs until the first failing index instead of a fixed count, so a surplus or missing shot
	// shows up as a different list.
	for (int32_t i = 0, id = 0; document->LayerShotAt(&id, 'norm', i) == 0; i++)
		layer.push_back(id);
	for (int32_t i = 0, id = 0; document->ShotAt(&id, i) == 0; i++)
		all.push_back(id);
	EXPECT_EQ(layer, grid);
	// Over the whole document the layers come in the order of their codes, text before normal, so
	// the title made last is counted first.
	EXPECT_EQ(all, (std::vector<int32_t>{ title, ids[1], ids[2], ids[0], ids[3] }));
	EXPECT_EQ(qoDocument::LayerSortKey('undr'), kKeySortOnUnderlay);
	// An unknown code falls back to the normal layer's key, just as LayerKindFromCode falls back
	// to kLayerNormal.
	EXPECT_EQ(qoDocument::LayerSortKey('zzzz'), kKeySortOnNormal);
}

}  // namespace
