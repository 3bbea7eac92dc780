/*
 * Checks that show documents survive loading, upgrading, saving and moving with their links
 * intact. A Document bundles an asset manager, a theater and a shot model, and sends a file
 * through bDocumentFile: header, upgrade if the version is older, then body. Numeric ids differ
 * from one Document to the next, so the tests find assets by unique id and then compare the
 * numbers that the loaded records hold. Saved files are also examined from outside with xmllint,
 * xmlstarlet and a python3 script. The last test covers the translation of filter parameters
 * between ids and unique ids on its own.
 */
#include "bDocumentFixture.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bDocumentFile.h"
#include "bShotModel.h"
#include "qoFilterParams.h"
#include "roFieldIDs.h"
#include "roFilterAccessor.h"
#include "roTheater.h"
#include "soObjectKeys.h"
#include "zFileStream.h"
#include "zQuonStrings.h"
#include "zTestPaths.h"
#include "zXML.h"

namespace {

namespace fs = std::filesystem;

const std::string kDocuments = zTestPath("Z_TEST_DATA_DIR", "documents/");
// A channel field that holds the id of a border asset. Load and Save both announce it with
// AddAssetKey before the document is read or written, and ExpectOpeningShot checks that it ends up
// as the id of this run's border.
constexpr zVarID kBorderKey = 'soBD';
// Used both as the version to write and as the newest one to accept: the version 5 document is
// refused against it.
constexpr int32_t kDocumentFileVersion = 4;

// One open document: its assets, theater and live model, with what this
// installation brings along (a filter, a border and the one-quad scene).
struct Document {
	// A shift above zero pushes up the ids of the assets added afterwards. A loader that took over
	// numbers from an earlier run unchanged would then link to the wrong assets. The tests use 0,
	// 3 and 7.
	Document(roMoldRegistry* molds, zObserverHandler* handler, int32_t shift)
	{
		assets = std::make_unique<bAssetManager>(molds, handler);
		theater = std::make_unique<roTheater>(0, 1000000);
		model = std::make_unique<bShotModel>(assets.get(), nullptr, theater.get());
		// Assets made before the document's own: ids differ between runs.
		for (int32_t i = 0; i < shift; i++) {
			zRecord filler;
			filler.SetCString(kKeyType, "shot");
			filler.SetInt32(kKeyMediaType, kMediaShot);
			assets->AddPrivateAsset(filler, nullptr);
		}
		zRecord filter;
		filter.SetCString(kKeyType, "filter");
		filter.SetCString(kKeyUrl, "blur");
		filter.SetCString(kKeyUniqueID, "u_blur");
		filter.SetInt32(kKeyMediaType, kMediaFilter);
		EXPECT_EQ(assets->AddAsset(filter, &blur, nullptr, false), 0);
		// Border and scene are added as private assets, like the fillers, so they are not among
		// the six that the read-back test expects from AssetCount.
		for (auto [type, unique, out] : { std::tuple{ "border", "u_frame", &frame }, { "scene", "one_quad", &scene } }) {
			zRecord description;
			description.SetCString(kKeyType, type);
			description.SetCString(kKeyUniqueID, unique);
			description.SetInt32(kKeyMediaType, std::string(type) == "scene" ? kMediaScene : kMediaBorder);
			EXPECT_EQ(assets->AddPrivateAsset(description, out), 0);
		}
	}
	~Document()
	{
		// The model was given plain pointers to the theater and the asset manager, so it has to go
		// before them.
		model.reset();
		theater.reset();
		assets.reset();
	}

	// Header, upgrades and body, as the document base runs them.
	int32_t Load(const std::string& path, bDocumentFile* file)
	{
		// The codes -99 here and -98 in Save belong to this helper and tell a stream that did not
		// open or close from an error of the document file.
		zFileStream stream(path.c_str());
		if (stream.Open() != 0)
			return -99;
		file->AddAssetKey(kBorderKey);
		// An older version is not a failure here: the tree just read is upgraded in place, and the
		// result of the upgrade replaces the code. The body is read only once this has given 0,
		// since it relies on the upgraded tree.
		int32_t err = file->ReadHeader(&stream, kDocumentFileVersion, zRecord());
		if (err == bDocumentFile::kErrOlderVersion)
			err = bUpgradeDocument(file->Root(), file->FileVersion(0), assets.get());
		return err != 0 ? err : file->ReadBody(file->FileVersion(0));
	}
	// For tests that need only the loaded result. Those that go on to ask the bDocumentFile
	// something pass their own to the other overload, because this one is gone on return.
	int32_t Load(const std::string& path)
	{
		bDocumentFile file(assets.get(), model.get());
		return Load(path, &file);
	}
	// Preferences are handed over before Write, and the rewrite test expects them as the first
	// element under the root.
	int32_t Save(const std::string& path, const zRecord* prefs = nullptr)
	{
		bDocumentFile file(assets.get(), model.get());
		file.AddAssetKey(kBorderKey);
		if (prefs != nullptr)
			file.WriteRecord("document_prefs", *prefs);
		zFileStream stream(path.c_str(), zStream::kWriteNew);
		if (stream.Open() != 0)
			return -99;
		const int32_t err = file.Write(&stream, kDocumentFileVersion);
		// The stream is closed even if Write failed, and a failed close takes precedence over the
		// code from Write.
		return stream.Close() != 0 ? -98 : err;
	}

	// A copy of the event's record, read under the theater's lock.
	zRecord Event(int32_t id)
	{
		theater->LockRead();
		zRecord copy;
		// An unknown id gives back an empty record, so reading a field from it yields the default.
		if (const zRecord* record = theater->GetRecord(id); record != nullptr)
			copy.Copy(*record, true, true);
		theater->UnlockRead();
		return copy;
	}
	// Gives 0 when there is no shot at the index.
	int32_t ShotID(int32_t index)
	{
		bShotAccessor shot;
		return model->ShotAt(index, &shot) == 0 ? shot.GetRecordID() : 0;
	}

	std::unique_ptr<bAssetManager> assets;
	std::unique_ptr<roTheater> theater;
	std::unique_ptr<bShotModel> model;
	int32_t blur = 0;
	int32_t frame = 0;
	int32_t scene = 0;
};

// std::system returns a wait status, not the exit code. A command ended by a signal gives -1, so
// it cannot pass for a success.
int32_t run(const std::string& command)
{
	const int32_t status = std::system(command.c_str());
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class bDocumentFileTest : public bFolderFixture<bAssetManagerFixture> {
protected:
	bDocumentFileTest() : bFolderFixture("docfile") {}
	void SetUp() override
	{
		// Gives fake streams to the two media paths that the version 4 document names, so no real
		// media files are needed there.
		bFolderFixture::SetUp();
		fFiles->SetStreams("/media/clip.mov", { bFakeStream{} });
		fFiles->SetStreams("/media/logo.png", { bFakeStream{} });
	}

	// The opening shot of the golden documents, linked as it was written.
	void ExpectOpeningShot(Document& doc, int32_t shotID)
	{
		// An ASSERT that fails in this helper ends only the helper; the calling test goes on with
		// its next line.
		const int32_t clip = doc.assets->FindByUniqueId("u_clip");
		const int32_t logo = doc.assets->FindByUniqueId("u_logo");
		const int32_t shotAsset = doc.assets->FindByUniqueId("u_open_shot");
		ASSERT_NE(clip, 0);
		ASSERT_NE(shotAsset, 0);
		const zRecord shot = doc.Event(shotID);
		// Shot and shot asset refer to each other: the event holds the asset's id as its source,
		// and the asset holds the event's id. Both numbers are new in each run, so both directions
		// are checked.
		EXPECT_EQ(shot.AsInt32(kRoFieldSourceID, 0), shotAsset);
		zRecord asset;
		ASSERT_EQ(doc.assets->GetAsset(shotAsset, &asset), 0);
		EXPECT_EQ(asset.AsInt32(kKeyShotID, 0), shotID);
		const zRecord* layer = shot.Child(0);
		ASSERT_NE(layer, nullptr);
		EXPECT_EQ(layer->AsInt32(kRoFieldSceneID, 0), doc.scene);
		// Once the scene is resolved to an id, no unique id may stay behind in the layer.
		EXPECT_FALSE(layer->ExistsID(kKeyUniqueID));
		const zRecord* channel = layer->Child(0);
		ASSERT_NE(channel, nullptr);
		EXPECT_EQ(channel->AsInt32(kRoFieldSourceID, 0), clip);
		EXPECT_EQ(channel->AsInt32(kBorderKey, 0), doc.frame);
		// The source field differs by level. The channel holds the id of the clip asset, while its
		// first child holds the id of that asset's first source, as does the filter further down.
		EXPECT_EQ(channel->Child(0)->AsInt32(kRoFieldSourceID, 0), doc.assets->SourceAt(clip, 0));
		doc.theater->LockRead();
		// The key configurations are read in place and so need the theater's lock, whereas the
		// shot is a copy. The channel must point at the record id which the configuration has in
		// this run.
		const zRecord* keys = doc.model->ChromaKeyDataRecord();
		ASSERT_EQ(keys->ChildCount(), 1);
		EXPECT_EQ(channel->AsInt32(kRoFieldChromaConfigID, 0), keys->Child(0)->RecordID());
		EXPECT_GT(keys->Child(0)->AsInt32(kRoFieldChromaConfigID, 0), 0);
		doc.theater->UnlockRead();
		const zRecord* filter = channel->Child(1);
		ASSERT_NE(filter, nullptr);
		EXPECT_EQ(filter->AsInt32(kRoFieldSourceID, 0), doc.assets->SourceAt(doc.blur, 0));
		// The image parameter lies three levels below the filter and must hold the id of the logo
		// asset, no longer a unique id.
		const zRecord* parameter = filter->Child(0)->Child(0)->Child(0);
		ASSERT_NE(parameter, nullptr);
		EXPECT_EQ(parameter->AsInt32(kRoFieldValue, 0), logo);
	}
};

struct GoldenCase {
	const char* file;
	int32_t shots;
};

// Each version gets a Document of its own, and the opening shot must look the same in all of them.
// The checks by file name afterwards cover what is particular to versions 1 to 3.
TEST_F(bDocumentFileTest, GoldenDocumentsOfEveryVersionLoad)
{
	const GoldenCase kCases[] = { { "v1.xml", 1 }, { "v2.xml", 1 }, { "v3.xml", 2 }, { "v4.xml", 1 } };
	fCapture->SetStreams("/dev/video0", { bFakeStream{} });
	for (const GoldenCase& c : kCases) {
		SCOPED_TRACE(c.file);
		Document doc(&fMolds, &fHandler, 3);
		// This computer's camera, known here by another unique id.
		zRecord camera = Description("capture", "/dev/video0");
		int32_t here = 0;
		ASSERT_EQ(doc.assets->AddAsset(camera, &here, nullptr, false), 0);
		// The version 3 document knows a camera as "cam_there". Its shot must end up on this
		// camera although the unique ids differ, and no second camera may appear under the old
		// one.
		zRecord update;
		update.SetInt32(kKeyMediaType, kMediaLiveVideo);
		update.SetCString(kKeyName, "USB Camera");
		update.SetCString(kKeyUniqueID, "cam_here");
		ASSERT_EQ(doc.assets->UpdateAsset(here, update), 0);

		ASSERT_EQ(doc.Load(kDocuments + c.file), 0);
		ASSERT_EQ(doc.model->ShotCount(), c.shots);
		ExpectOpeningShot(doc, doc.ShotID(0));
		EXPECT_EQ(doc.assets->FindByUniqueId("u_elsewhere_filter"), 0) << "unknown filters are dropped";
		EXPECT_EQ(doc.assets->FindByUniqueId("u_ripple"), 0) << "unknown transitions are dropped";
		// The record from Event is a temporary that ends with this statement, so its grandchild is
		// copied; a pointer to it would dangle.
		const zRecord channel = *doc.Event(doc.ShotID(0)).Child(0)->Child(0);
		const std::string name(c.file);
		// The upgrade must move the old named field to its new key, not merely add the new one,
		// hence the check that the old name is gone.
		if (name == "v1.xml") {
			EXPECT_TRUE(channel.ExistsID(kSoFieldScale));
			EXPECT_FALSE(channel.ExistsName("obj_still_scale"));
		}
		if (name == "v2.xml") {
			EXPECT_TRUE(channel.ExistsID(kSoFieldPosition));
			EXPECT_TRUE(channel.ExistsID(kSoFieldBuildInOut));
			EXPECT_FALSE(channel.ExistsName("obj_buildin_pos"));
		}
		if (name == "v3.xml") {
			EXPECT_EQ(doc.assets->FindByUniqueId("cam_there"), 0);
			const zRecord cameraShot = doc.Event(doc.ShotID(1));
			EXPECT_EQ(cameraShot.Child(0)->Child(0)->AsInt32(kRoFieldSourceID, 0), here);
			EXPECT_EQ(cameraShot.AsInt32(kRoFieldSourceID, 0), doc.assets->FindByUniqueId("u_camera_shot"));
		}
	}
}

// Read and written again, the version-4 document is the same tree, but for
// the path it was written to and the configuration ids, which pair up.
TEST_F(bDocumentFileTest, RewrittenDocumentKeepsItsTree)
{
	Document doc(&fMolds, &fHandler, 0);
	// The same file object is used for loading and for ReadRecord, because the preferences are
	// fetched from the tree it has read. Save uses a new one, so they have to be passed on to it.
	bDocumentFile file(doc.assets.get(), doc.model.get());
	ASSERT_EQ(doc.Load(kDocuments + "v4.xml", &file), 0);
	zRecord prefs;
	ASSERT_EQ(file.ReadRecord("document_prefs", prefs), 0);
	EXPECT_EQ(file.ReadRecord("no_such_element", prefs), -1);
	const std::string written = Path("again.xml");
	ASSERT_EQ(doc.Save(written, &prefs), 0);
	EXPECT_EQ(run("xmllint --noout '" + written + "'"), 0);
	const std::string compare = zTestPath("Z_TEST_DATA_DIR", "documents/same_tree.py");
	// The comparison is with v4_written.xml, the expected output, not with the document that was
	// loaded. An exit code of 0 means the trees agree.
	EXPECT_EQ(run("python3 '" + compare + "' '" + kDocuments + "v4_written.xml' '" + written + "'"), 0);
	EXPECT_EQ(output_of("xmlstarlet sel -t -m '/document/*' -v 'name()' -n '" + written + "'"),
		"document_prefs\nassets\nchroma_key_configurations\nshots\n");
	std::ifstream text(written);
	std::string first;
	std::getline(text, first);
	// Searching backwards from position 0 finds the text only at the very start of the line.
	EXPECT_EQ(first.rfind("<document ", 0), 0u) << "no XML declaration";
}

TEST_F(bDocumentFileTest, SavedDocumentReadsBackInAnotherRun)
{
	const std::string saved = Path("saved.xml");
	{
		// This Document ends with the block, so nothing but the saved file reaches the second one.
		Document doc(&fMolds, &fHandler, 0);
		ASSERT_EQ(doc.Load(kDocuments + "v4.xml"), 0);
		// A shot without a shot asset is left out.
		bShotAccessor loose;
		// The model now holds two shots, but only the one with a shot asset is written, so the
		// reader below finds one.
		ASSERT_EQ(doc.model->NewShot(&loose, false), 0);
		ASSERT_EQ(doc.model->ShotCount(), 2);
		ASSERT_EQ(doc.Save(saved), 0);
	}
	EXPECT_EQ(run("xmllint --noout '" + saved + "'"), 0);
	// Seven fillers and a clip added ahead of loading set the ids apart from those of the run that
	// saved. The clip already has the unique id "u_clip", so the document's clip must join it and
	// keep the id in known.
	Document doc(&fMolds, &fHandler, 7);
	int32_t known = 0;
	zRecord clip = Description("file", "/media/clip.mov");
	clip.SetCString(kKeyUniqueID, "u_clip");
	ASSERT_EQ(doc.assets->AddAsset(clip, &known, nullptr, false), 0);
	ASSERT_EQ(doc.Load(saved), 0);
	ASSERT_EQ(doc.model->ShotCount(), 1);
	EXPECT_EQ(doc.assets->FindByUniqueId("u_clip"), known) << "merged, not added again";
	EXPECT_EQ(doc.assets->AssetCount(0), 6) << "the filter, the cut, the smooth, the clip, the logo and the shot";
	ExpectOpeningShot(doc, doc.ShotID(0));
}

TEST_F(bDocumentFileTest, NoChromaKeysWriteAPlaceholderAndReadBackNone)
{
	const std::string saved = Path("plain.xml");
	{
		Document doc(&fMolds, &fHandler, 0);
		ASSERT_EQ(doc.Save(saved), 0);
	}
	EXPECT_EQ(run("xmllint --noout '" + saved + "'"), 0);
	// The element xml_tag stands where the key configurations would be. Reading it back must not
	// produce a configuration.
	EXPECT_EQ(output_of("xmlstarlet sel -t -m '/document/*' -v 'name()' -n '" + saved + "'"),
		"assets\nxml_tag\nshots\n");
	Document doc(&fMolds, &fHandler, 0);
	ASSERT_EQ(doc.Load(saved), 0);
	doc.theater->LockRead();
	EXPECT_EQ(doc.model->ChromaKeyDataRecord()->ChildCount(), 0);
	doc.theater->UnlockRead();
}

// Written on another system with backslashes, then moved with its media
// folder: the media are found beside the document, and only there.
TEST_F(bDocumentFileTest, MovedDocumentFindsItsMedia)
{
	const fs::path moved = fFolder / "Moved";
	fs::create_directories(moved / "media");
	// "Moved Old" begins with the name of the document's folder. Cutting off "C:\Shows\Moved" as
	// plain text would leave " Old\b.mov", and appending that to the new folder would lead to this
	// very file. Since it exists, only a check for a separator after the folder name keeps the
	// logo's path unchanged.
	fs::create_directories(fFolder / "Moved Old");
	std::ofstream(moved / "media" / "clip.mov") << "clip";
	std::ofstream(fFolder / "Moved Old" / "b.mov") << "another document's";
	std::ifstream golden(kDocuments + "v4.xml");
	std::string text((std::istreambuf_iterator<char>(golden)), std::istreambuf_iterator<char>());
	// Replaces the first occurrence only. If the text is not there, find returns npos and replace
	// throws, so a golden document that has changed cannot slip through unnoticed.
	auto replace = [&](const std::string& from, const std::string& to) {
		text.replace(text.find(from), from.size(), to);
	};
	replace("os=\"macosx\"", "os=\"windows\"");
	replace("/home/show/Show/show.vtl", "C:\\Shows\\Moved\\show.vtl");
	replace("/media/clip.mov", "C:\\Shows\\Moved\\media\\clip.mov");
	replace("/media/logo.png", "C:\\Shows\\Moved Old\\b.mov");
	const std::string path = (moved / "show.vtl").string();
	std::ofstream(path) << text;
	const std::string found = (moved / "media" / "clip.mov").string();
	fFiles->SetStreams(found.c_str(), { bFakeStream{} });

	Document doc(&fMolds, &fHandler, 0);
	bDocumentFile file(doc.assets.get(), doc.model.get());
	ASSERT_EQ(doc.Load(path, &file), 0);
	zRecord asset;
	ASSERT_EQ(doc.assets->GetAsset(doc.assets->FindByUniqueId("u_clip"), &asset), 0);
	EXPECT_STREQ(asset.AsCString(kKeyUrl, ""), found.c_str());
	ASSERT_EQ(doc.assets->GetAsset(doc.assets->FindByUniqueId("u_logo"), &asset), 0);
	EXPECT_STREQ(asset.AsCString(kKeyUrl, ""), "C:\\Shows\\Moved Old\\b.mov") << "not inside the old folder";
	zString out;
	// The old folder itself is not a path inside it, so it is not translated either.
	EXPECT_FALSE(file.MovedPath("C:\\Shows\\Moved", &out));
	EXPECT_FALSE(file.MovedPath("D:\\elsewhere\\a.mov", &out));
	// No a/b.mov was created: MovedPath translates the path and its separators without needing the
	// file to exist.
	ASSERT_TRUE(file.MovedPath("C:\\Shows\\Moved\\a\\b.mov", &out));
	EXPECT_EQ(std::string(out.String()), (moved / "a" / "b.mov").string());
}

TEST_F(bDocumentFileTest, NewDevicesAreTheOnesTheFileDoesNotKnow)
{
	fCapture->SetStreams("/dev/video0", { bFakeStream{} });
	fCapture->SetStreams("/dev/video1", { bFakeStream{} });
	Document doc(&fMolds, &fHandler, 0);
	int32_t ids[2] = {};
	// Version 3 mentions "cam_there" but not "cam_new", so only the second device counts as new.
	const char* uniques[2] = { "cam_there", "cam_new" };
	for (int32_t i = 0; i < 2; i++) {
		ASSERT_EQ(doc.assets->AddAsset(Description("capture", i == 0 ? "/dev/video0" : "/dev/video1"), &ids[i],
					  nullptr, false),
			0);
		zRecord update;
		update.SetInt32(kKeyMediaType, kMediaLiveVideo);
		update.SetCString(kKeyUniqueID, uniques[i]);
		ASSERT_EQ(doc.assets->UpdateAsset(ids[i], update), 0);
	}
	bDocumentFile file(doc.assets.get(), doc.model.get());
	std::vector<int32_t> found;
	// The devices are compared with what this file object has read, so the call fails until a
	// document is loaded through it.
	EXPECT_EQ(file.CollectNewDevices(&found), -1) << "nothing read yet";
	ASSERT_EQ(doc.Load(kDocuments + "v3.xml", &file), 0);
	ASSERT_EQ(file.CollectNewDevices(&found), 0);
	EXPECT_EQ(found, std::vector<int32_t>{ ids[1] });
}

struct BrokenCase {
	const char* file;
	int32_t header;
	int32_t body;  // when the header passed
};

TEST_F(bDocumentFileTest, BrokenDocumentsAreRefusedWithTheirCodes)
{
	const BrokenCase kCases[] = {
		{ "broken_truncated.xml", -1, 0 },
		{ "broken_root.xml", bDocumentFile::kErrOlderVersion, 0 },
		{ "broken_no_assets.xml", 0, -1 },
		{ "broken_no_shots.xml", 0, -1 },
		{ "broken_version5.xml", bDocumentFile::kErrNewerVersion, 0 },
		{ "broken_deep.xml", -1, 0 },
	};
	for (const BrokenCase& c : kCases) {
		SCOPED_TRACE(c.file);
		Document doc(&fMolds, &fHandler, 0);
		bDocumentFile file(doc.assets.get(), doc.model.get());
		// ReadHeader and ReadBody are called directly, because Load would answer the older-version
		// code with an upgrade and hide it.
		zFileStream stream((kDocuments + c.file).c_str());
		ASSERT_EQ(stream.Open(), 0);
		ASSERT_EQ(file.ReadHeader(&stream, kDocumentFileVersion, zRecord()), c.header);
		if (c.header == 0) {
			EXPECT_EQ(file.ReadBody(kDocumentFileVersion), c.body);
		}
		// A refused document must leave the model without shots, even when the header passed and
		// the body failed.
		EXPECT_EQ(doc.model->ShotCount(), 0);
	}
}

TEST(qoFilterParams, ImageParametersTravelAsUniqueIds)
{
	zObserverHandler handler("main");
	bAssetManager assets(nullptr, &handler);
	zRecord shot;
	shot.SetCString(kKeyType, "shot");
	shot.SetInt32(kKeyMediaType, kMediaShot);
	shot.SetCString(kKeyUniqueID, "u_pic");
	int32_t picture = 0;
	ASSERT_EQ(assets.AddAsset(shot, &picture, nullptr, false), 0);

	zRecord list;
	// This pointer is still used after AddChild, so the test relies on the list holding the very
	// record and not a copy.
	auto* filter = new zRecord("filter");
	list.AddChild(filter);
	// They become children 0 to 3 of the filter, all of the image type: a real asset, a small
	// number that is a choice, zero, and an id that no asset has.
	const int32_t values[] = { picture, 2, 0, 987654 };
	for (int32_t value : values) {
		auto* parameter = new zRecord("parameter");
		parameter->SetUInt32('type', roFilterAccessor::kTypeImage);
		parameter->SetInt32(kRoFieldValue, value);
		filter->AddChild(parameter);
	}
	// Child 4 holds the same number as the real asset but is a float. Only the type tells them
	// apart, so it must stay a number.
	auto* number = new zRecord("parameter");
	number->SetUInt32('type', roFilterAccessor::kTypeFloat);
	number->SetInt32(kRoFieldValue, picture);
	filter->AddChild(number);

	filter_params_to_names(list, assets);
	EXPECT_STREQ(filter->Child(0)->AsCString(kRoFieldValue, ""), "u_pic");
	EXPECT_EQ(filter->Child(1)->AsInt32(kRoFieldValue, -1), 2) << "a choice, not an asset";
	EXPECT_EQ(filter->Child(3)->AsInt32(kRoFieldValue, -1), 987654) << "no such asset";
	EXPECT_EQ(filter->Child(4)->AsInt32(kRoFieldValue, -1), picture) << "not an image";
	// On the way back, a unique id that no asset has stays in place as text, while "u_pic" turns
	// into the id again.
	filter->Child(3)->SetCString(kRoFieldValue, "u_gone");
	filter_params_to_ids(list, assets);
	EXPECT_EQ(filter->Child(0)->AsInt32(kRoFieldValue, 0), picture);
	EXPECT_STREQ(filter->Child(3)->AsCString(kRoFieldValue, ""), "u_gone");
}

}  // namespace
