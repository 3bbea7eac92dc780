/*
 * Exercises bDocument through a small subclass: naming, saving, loading, file versions and
 * upgrades, output passwords, observers, aspect ratios, output ids and window records. A typical
 * test saves with one document and loads with a second, so that what it checks came through the
 * file and not from memory. Saved makes files of a chosen version; WrittenElsewhere makes files
 * that bypass the document's own saving. The password tests also need a running secret service,
 * which they reach through zSecrets and the secret-tool command, and they clear the entries they
 * made.
 */
#include "bDocumentFixture.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bDocument.h"
#include "bDocumentFile.h"
#include "zObserver.h"
#include "zQuonStrings.h"
#include "zTable.h"
#include "zSecretServiceSession.h"
#include "zSecrets.h"

namespace {

namespace fs = std::filesystem;

// Counts the 'Rmod' notifications of each record.
class RecordObserver : public zObserver {
public:
	void HandleMessage(uint32_t what, zRecord* message, zRecord*, zRecord*) override
	{
		if (what == kRecordModified)
			counts[zTable::Msg_RecordID(message)]++;
	}
	// Indexing creates a missing entry as 0, so a record that was never reported reads as zero
	// notifications.
	std::map<int32_t, int32_t> counts;
};

// Returns a record made with new; the tests hand it to AddChild and do not delete it themselves.
zRecord* output(const char* url, const char* user, const char* password)
{
	auto* record = new zRecord("output");
	record->SetCString('mURL', url);
	record->SetCString('musr', user);
	// A null password leaves 'mpas' out altogether, while "" stores an empty one;
	// AnEmptyPasswordInAFileClearsNoKeptPassword depends on that difference.
	if (password != nullptr)
		record->SetCString('mpas', password);
	return record;
}

// A document of the given version whose own record is "show_state".
class TestDocument : public bDocument {
public:
	explicit TestDocument(int32_t version) : fVersion(version) {}

	const char* FileExtension() const override { return "vtd"; }
	int32_t DocumentVersion() const override { return fVersion; }

	// Public so that a test can set a value before a save and look for it after a load.
	zRecord fState{ "show_state" };

protected:
	// Returns 0 whatever the two reads find, so a file from WrittenElsewhere, which holds only an
	// output element, still loads.
	int32_t ReadState(bDocumentFile& file) override
	{
		file.ReadRecord("show_state", fState);
		ReadTableRecord(file, "show_name", NameRecordId());
		return 0;
	}
	// The element names must match those in ReadState; the pretty name travels as the table record
	// under "show_name".
	int32_t WriteState(bDocumentFile& file) override
	{
		file.WriteRecord("show_state", fState);
		return WriteTableRecord(file, "show_name", NameRecordId());
	}

private:
	int32_t fVersion;
};

class bDocumentTest : public bFolderFixture<bDocumentFixture> {
protected:
	bDocumentTest() : bFolderFixture("bdocument") {}

	// Version 4 is the current one for these tests: a file from Saved(3, ...) is older and one
	// from Saved(5, ...) is newer.
	std::unique_ptr<TestDocument> Make(int32_t version = 4) { return NewDocument<TestDocument>(version); }
	static std::string UniqueOf(bDocument& document, int32_t assetID)
	{
		zRecord asset;
		EXPECT_EQ(document.AssetManager()->GetAsset(assetID, &asset), 0);
		return asset.AsCString(kKeyUniqueID, "");
	}
	// A saved document of that version whose state says who wrote it.
	std::string Saved(int32_t version, const char* name)
	{
		auto document = Make(version);
		// The file name doubles as the writer, so a test can tell from the loaded state which file
		// it came from.
		document->fState.SetCString("writer", name);
		EXPECT_EQ(document->SaveAs(Path(name).c_str()), 0);
		return Path(name);
	}
	// A file holding the outputs as they are, passwords included, as an
	// older system or someone else's hand wrote it.
	std::string WrittenElsewhere(const char* name, const zRecord& outputs)
	{
		zRecord element("output");
		element.SetCString("preset", "streaming");
		// A copy is added because the element keeps its children, while the caller's record is
		// const and stays the caller's.
		element.AddChild(new zRecord(outputs));
		// This document only lends its asset manager and live model. Going through its SaveAs
		// instead would take the passwords out of the file.
		auto writer = Make();
		bDocumentFile file(writer->AssetManager(), writer->LiveModel());
		file.WriteRecord("output", element);
		// The 4 matches the default of Make, so these files load without kLoadUpgrade.
		EXPECT_EQ(file.WriteFile(Path(name).c_str(), 4), 0);
		return Path(name);
	}
};

TEST_F(bDocumentTest, UntitledDocumentsAreNumberedOnceEach)
{
	auto first = Make();
	auto second = Make();
	zString a;
	zString b;
	first->DisplayName(a);
	second->DisplayName(b);
	// The first number is read and not assumed, as documents made earlier in the same process may
	// have used some. If the first is 7, the second must be 8, and asking the first again must
	// still give 7.
	int number = 0;
	ASSERT_EQ(std::sscanf(a.String(), "document_untitled %d", &number), 1) << a.String();
	EXPECT_EQ(std::string(b.String()), "document_untitled " + std::to_string(number + 1));
	zString again;
	first->DisplayName(again);
	EXPECT_STREQ(again.String(), a.String());
}

TEST_F(bDocumentTest, PrettyNameOverridesTheFileNameUntilCleared)
{
	auto document = Make();
	// Only the last extension is taken off for display, so the dot inside "evening.news" survives.
	// The file need not exist for this.
	document->SetPath("/shows/evening.news.vtd");
	zString name;
	document->DisplayName(name);
	EXPECT_STREQ(name.String(), "evening.news");
	document->SetPrettyName("Evening News");
	document->DisplayName(name);
	EXPECT_STREQ(name.String(), "Evening News");
	document->SetPrettyName(nullptr);
	document->DisplayName(name);
	EXPECT_STREQ(name.String(), "evening.news");
}

// A null extension means the document's own, "vtd". A name that already ends in the document's
// extension is left alone even when "xml" is asked for, but "show.xml" with no extension given
// becomes "show.xml.vtd". A bare "vtd" has no dot and counts as a name, and "show." gets a second
// dot. The result tells whether anything was appended.
TEST_F(bDocumentTest, AddFileExtension)
{
	struct Case {
		const char* name;
		const char* extension;
		const char* expected;
		bool added;
	};
	const Case cases[] = {
		{ "show", nullptr, "show.vtd", true },
		{ "show.vtd", nullptr, "show.vtd", false },
		{ "show.vtd", "xml", "show.vtd", false },
		{ "show.xml", "xml", "show.xml", false },
		{ "show.xml", nullptr, "show.xml.vtd", true },
		{ "vtd", nullptr, "vtd.vtd", true },
		{ "show.", nullptr, "show..vtd", true },
	};
	auto document = Make();
	for (const Case& c : cases) {
		zString out;
		EXPECT_EQ(document->AddFileExtension(out, c.name, c.extension), c.added) << c.name;
		EXPECT_STREQ(out.String(), c.expected) << c.name;
	}
}

TEST_F(bDocumentTest, SavedDocumentLoadsBackClean)
{
	auto document = Make();
	document->fState.SetCString("writer", "first");
	document->SetPrettyName("Late Show");
	document->SetDirty(true);
	// Without a path Save has nowhere to write: it returns -1 and must leave the dirty flag set,
	// or the unsaved change would be forgotten.
	EXPECT_EQ(document->Save(), -1) << "no path yet";
	EXPECT_TRUE(document->IsDirty());
	const std::string path = Path("show.vtd");
	ASSERT_EQ(document->SaveAs(path.c_str()), 0);
	EXPECT_FALSE(document->IsDirty());
	int files = 0;
	// The folder belongs to this test alone, so any entry beyond show.vtd would be something the
	// save left behind.
	for ([[maybe_unused]] const auto& entry : fs::directory_iterator(fFolder))
		files++;
	EXPECT_EQ(files, 1) << "no temporary file is left";

	auto loaded = Make();
	// Starts at a value Load does not report here, so the check for 4 shows that Load wrote it.
	int32_t version = -1;
	ASSERT_EQ(loaded->Load(path.c_str(), 0, &version), 0);
	EXPECT_EQ(version, 4);
	EXPECT_STREQ(loaded->fState.AsCString("writer", ""), "first");
	zString name;
	loaded->DisplayName(name);
	EXPECT_STREQ(name.String(), "Late Show") << "a table record read back";
	EXPECT_FALSE(loaded->IsDirty());
	zString back;
	EXPECT_EQ(loaded->GetPath(back), 0);
	EXPECT_STREQ(back.String(), path.c_str());
}

// Against a version 4 document, a version 5 file is refused even with kLoadUpgrade, and a version
// 3 file is refused only without it. A refused load reports version 0 and gives the document no
// path. An upgraded load reports the file's own version, 3, and leaves the document dirty, since
// the file on disk is still in the old form.
TEST_F(bDocumentTest, FileVersions)
{
	const std::string newer = Saved(5, "newer.vtd");
	const std::string older = Saved(3, "older.vtd");
	auto document = Make();
	zString path;
	int32_t version = -1;
	EXPECT_EQ(document->Load(newer.c_str(), bDocument::kLoadUpgrade, &version), bDocumentFile::kErrNewerVersion);
	EXPECT_EQ(version, 0);
	EXPECT_EQ(document->GetPath(path), -1);

	// Set back to -1 so that the 0 expected next comes from this second load and not from the one
	// before.
	version = -1;
	EXPECT_EQ(document->Load(older.c_str(), 0, &version), bDocumentFile::kErrOlderVersion);
	EXPECT_EQ(version, 0);
	EXPECT_EQ(document->GetPath(path), -1);

	EXPECT_EQ(document->Load(older.c_str(), bDocument::kLoadUpgrade, &version), 0);
	EXPECT_EQ(version, 3);
	EXPECT_TRUE(document->IsDirty());
	EXPECT_STREQ(document->fState.AsCString("writer", ""), "older.vtd");

	EXPECT_EQ(document->Load(Path("missing.vtd").c_str(), 0, &version), -1);
}

TEST_F(bDocumentTest, SettingsOnlyLoadKeepsTheDocumentsOwnAssets)
{
	auto writer = Make();
	int32_t theirs = 0;
	ASSERT_EQ(writer->AssetManager()->AddAsset(Description("file", "/media/theirs.mov"), &theirs, nullptr, false), 0);
	// Assets are compared by unique id, which is the key FindByUniqueId takes in any document; it
	// answers 0 when the document has no such asset.
	const std::string theirUnique = UniqueOf(*writer, theirs);
	writer->fState.SetCString("writer", "them");
	ASSERT_EQ(writer->SaveAs(Path("theirs.vtd").c_str()), 0);

	auto document = Make();
	int32_t ours = 0;
	ASSERT_EQ(document->AssetManager()->AddAsset(Description("file", "/media/ours.mov"), &ours, nullptr, false), 0);
	const std::string ourUnique = UniqueOf(*document, ours);
	ASSERT_EQ(document->Load(Path("theirs.vtd").c_str(), bDocument::kLoadSettingsOnly, nullptr), 0);
	EXPECT_STREQ(document->fState.AsCString("writer", ""), "them");
	// The asset must keep its number too, not just be present, as the id handed out by AddAsset is
	// compared.
	EXPECT_EQ(document->AssetManager()->FindByUniqueId(ourUnique.c_str()), ours);
	EXPECT_EQ(document->AssetManager()->FindByUniqueId(theirUnique.c_str()), 0);

	// The control case: the same file loaded in full does bring the asset, so its absence above is
	// due to kLoadSettingsOnly and not to a file that lacks it.
	auto whole = Make();
	ASSERT_EQ(whole->Load(Path("theirs.vtd").c_str(), 0, nullptr), 0);
	EXPECT_NE(whole->AssetManager()->FindByUniqueId(theirUnique.c_str()), 0) << "a full load reads the assets";
}

// A save-as that fails leaves the document named as before: never after a
// file that does not exist.
TEST_F(bDocumentTest, AFailedSaveAsKeepsTheOldName)
{
	auto untitled = Make();
	// The folder is never created, so the file cannot be written there.
	EXPECT_NE(untitled->SaveAs(Path("no-such-folder/new.vtd").c_str()), 0);
	zString path;
	EXPECT_EQ(untitled->GetPath(path), -1);
	EXPECT_FALSE(untitled->HasPath());

	auto document = Make();
	const std::string saved = Path("kept.vtd");
	ASSERT_EQ(document->SaveAs(saved.c_str()), 0);
	document->SetDirty(true);
	EXPECT_NE(document->SaveAs(Path("no-such-folder/moved.vtd").c_str()), 0);
	// A null path is refused in the same way and must not clear the path already held.
	EXPECT_NE(document->SaveAs(nullptr), 0);
	ASSERT_EQ(document->GetPath(path), 0);
	EXPECT_STREQ(path.String(), saved.c_str());
	zString name;
	document->DisplayName(name);
	EXPECT_STREQ(name.String(), "kept");
	EXPECT_TRUE(document->IsDirty());
	// Save takes the path the document still holds, so success here shows that the failed attempts
	// left kept.vtd as its target.
	EXPECT_EQ(document->Save(), 0);
	EXPECT_FALSE(document->IsDirty());
}

// Covers two failures: a path that cannot be created, and a write that breaks off partway. The
// second must leave the earlier file byte for byte as it was, with no partial file beside it.
TEST_F(bDocumentTest, FailedSaveKeepsTheOldFileAndTheDocumentDirty)
{
	auto document = Make();
	document->SetDirty(true);
	EXPECT_NE(document->SaveAs(Path("no-such-folder/show.vtd").c_str()), 0);
	EXPECT_TRUE(document->IsDirty());

	const std::string path = Path("show.vtd");
	ASSERT_EQ(document->SaveAs(path.c_str()), 0);
	const std::string old = contents(path);
	// Makes the next file over 4000 bytes longer than the old one, so that a limit of exactly the
	// old size is sure to be passed.
	document->fState.SetCString("notes", std::string(4096, 'n').c_str());
	document->SetDirty(true);
	// The limit is set in a child so that no other thread of the test
	// program meets it; past it a write fails with EFBIG.
	const pid_t child = fork();
	if (child == 0) {
		// The default action of SIGXFSZ ends the process; ignored, the signal lets the write
		// return an error that Save can report.
		signal(SIGXFSZ, SIG_IGN);
		const rlimit small = { rlim_t(old.size()), rlim_t(old.size()) };
		// Status 100 sets a limit that could not be put in place apart from 1, which means that
		// the save succeeded or the document went clean. _exit is used so that the child does not
		// run the exit handlers or flush the output buffers it shares by copy with the test
		// program.
		if (setrlimit(RLIMIT_FSIZE, &small) != 0)
			_exit(100);
		const bool failed = document->Save() != 0;
		// The dirty flag has to be checked here: the child works on its own copy of the document,
		// and the parent's copy never sees this save.
		_exit(failed && document->IsDirty() ? 0 : 1);
	}
	ASSERT_GT(child, 0);
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	// The exit status has a meaning only when the child ended by itself and not by a signal.
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0) << "the save fails and the document stays dirty";
	EXPECT_EQ(contents(path), old);
	int files = 0;
	for ([[maybe_unused]] const auto& entry : fs::directory_iterator(fFolder))
		files++;
	EXPECT_EQ(files, 1) << "no temporary file is left";
}

TEST_F(bDocumentTest, OutputPasswordsStayOutOfTheFile)
{
	// A non-empty failure text ends the test here, before it stores or looks up anything in the
	// secret service.
	ASSERT_EQ(zSecretServiceSession::Failure(), "");
	zRecord outputs("outputs");
	outputs.AddChild(output("rtmp://doc.example/live", "anchor", "doc-secret-key"));
	auto document = Make();
	document->SetOutputSettings("streaming", outputs);
	const std::string path = Path("outputs.vtd");
	ASSERT_EQ(document->SaveAs(path.c_str()), 0);
	// With -c grep prints the number of matching lines, so "0\n" also shows that the file could be
	// read; for a missing file it prints nothing on standard output.
	EXPECT_EQ(output_of("grep -c doc-secret-key '" + path + "'"), "0\n");
	// No newline is expected, since secret-tool adds one only when it writes to a terminal.
	EXPECT_EQ(output_of("secret-tool lookup url rtmp://doc.example/live user anchor"), "doc-secret-key");

	auto loaded = Make();
	ASSERT_EQ(loaded->Load(path.c_str(), 0, nullptr), 0);
	EXPECT_TRUE(loaded->HasOutputPreset());
	ASSERT_EQ(loaded->OutputRecord().ChildCount(), 1);
	// The file does not hold the password, so a loaded document can only have it from the secret
	// service, by address and user.
	EXPECT_STREQ(loaded->OutputRecord().Child(0)->AsCString('mpas', ""), "doc-secret-key");
	EXPECT_FALSE(loaded->IsDirty());
	// The entry lives outside the test folder, so TearDown does not remove it.
	EXPECT_EQ(zSecrets::Clear("rtmp://doc.example/live", "anchor"), 0);
}

TEST_F(bDocumentTest, PasswordOfAnOlderFileIsDroppedAtTheNextSave)
{
	ASSERT_EQ(zSecretServiceSession::Failure(), "");
	zRecord outputs("outputs");
	outputs.AddChild(output("rtmp://old-doc.example/app", "legacy", "old-doc-key"));
	const std::string path = WrittenElsewhere("old-outputs.vtd", outputs);
	// Checks the premise: the password really is in the file as plain text before the document
	// touches it.
	ASSERT_EQ(output_of("grep -c old-doc-key '" + path + "'"), "1\n");
	auto document = Make();
	ASSERT_EQ(document->Load(path.c_str(), 0, nullptr), 0);
	EXPECT_TRUE(document->IsDirty()) << "saved again without the password";
	ASSERT_EQ(document->Save(), 0);
	EXPECT_EQ(output_of("grep -c old-doc-key '" + path + "'"), "0\n");
	// The password has moved and is not lost: it left the file but can be looked up under the same
	// address and user.
	EXPECT_EQ(output_of("secret-tool lookup url rtmp://old-doc.example/app user legacy"), "old-doc-key");
	EXPECT_EQ(zSecrets::Clear("rtmp://old-doc.example/app", "legacy"), 0);
}

// Only the operator clears a kept password, by emptying its field: a file
// whose output has an empty password for a kept address and user changes
// nothing, neither at its load nor at the next save.
TEST_F(bDocumentTest, AnEmptyPasswordInAFileClearsNoKeptPassword)
{
	ASSERT_EQ(zSecretServiceSession::Failure(), "");
	ASSERT_EQ(zSecrets::Store("rtmp://kept-doc.example/live", "crew", "kept-doc-key"), 0);
	zRecord outputs("outputs");
	outputs.AddChild(output("rtmp://kept-doc.example/live", "crew", ""));
	const std::string path = WrittenElsewhere("empty-password.vtd", outputs);
	// Makes sure the empty password reached the file as an attribute; otherwise the test would
	// only cover an output with no password at all.
	ASSERT_EQ(output_of("xmlstarlet sel -t -v 'count(//*[@output_password])' '" + path + "'"), "1");

	auto document = Make();
	ASSERT_EQ(document->Load(path.c_str(), 0, nullptr), 0);
	EXPECT_FALSE(document->IsDirty()) << "an empty password is no secret to take out of the file";
	ASSERT_EQ(document->OutputRecord().ChildCount(), 1);
	// The kept password fills the field although the file gives an empty one, so the save that
	// follows has the full password in hand.
	EXPECT_STREQ(document->OutputRecord().Child(0)->AsCString('mpas', ""), "kept-doc-key");
	ASSERT_EQ(document->Save(), 0);
	EXPECT_EQ(output_of("secret-tool lookup url rtmp://kept-doc.example/live user crew"), "kept-doc-key");

	// Plays the operator: the copy starts with the password filled in, has it emptied and goes
	// back through SetOutputSettings. That route, unlike a load, makes the next save clear the
	// kept entry.
	zRecord cleared(document->OutputRecord());
	cleared.Child(0)->SetCString('mpas', "");
	document->SetOutputSettings("streaming", cleared);
	ASSERT_EQ(document->Save(), 0);
	EXPECT_EQ(output_of("secret-tool lookup url rtmp://kept-doc.example/live user crew"), "")
		<< "the operator's own clearing still clears";
	// The result is ignored, as the entry is normally gone by now; this only tidies up after a
	// failed expectation.
	zSecrets::Clear("rtmp://kept-doc.example/live", "crew");
}

TEST_F(bDocumentTest, ObserversHearDirtinessAndNameChanges)
{
	auto document = Make();
	RecordObserver observer;
	fHandler.AddObserver(&observer);
	document->Observe(observer.ObserverID(), document->DirtyRecordId());
	document->Observe(observer.ObserverID(), document->NameRecordId());
	// Set twice on purpose: only the change from false to true counts.
	document->SetDirty(true);
	document->SetDirty(true);
	document->SetPrettyName("Morning");
	document->SetPrettyName(nullptr);
	// The counts are read only after Pump has let the handler deliver its messages.
	Pump();
	EXPECT_EQ(observer.counts[document->DirtyRecordId()], 1) << "an unchanged flag is not reported";
	// Setting the pretty name and clearing it are two changes, and both are reported.
	EXPECT_EQ(observer.counts[document->NameRecordId()], 2);
	document->StopObserving(observer.ObserverID(), document->DirtyRecordId());
	// This is a real change, from true to false, so the count staying at 1 is due to
	// StopObserving.
	document->SetDirty(false);
	Pump();
	EXPECT_EQ(observer.counts[document->DirtyRecordId()], 1);
	// The observer is a local variable, so the handler must let go of it before it is destroyed.
	fHandler.RemoveObserver(observer.ObserverID());
}

// The ratio is width over height in pixels, for example 720 / 576 = 1.25. An unset type and an
// unknown one such as 'what' both give 720 by 480.
TEST_F(bDocumentTest, AspectRatioTypes)
{
	struct Case {
		uint32_t type;
		int32_t width;
		int32_t height;
		float ratio;
	};
	const Case cases[] = {
		{ 'ntsc', 720, 480, 1.5f },
		{ 'what', 720, 480, 1.5f },
		{ '1080', 1920, 1080, 1.7777778f },
		{ 'pal.', 720, 576, 1.25f },
		{ 'vga.', 640, 480, 1.3333334f },
	};
	auto document = Make();
	int32_t width = 0;
	int32_t height = 0;
	EXPECT_TRUE(document->AspectRatioSize(&width, &height));
	EXPECT_EQ(width, 720) << "unset";
	EXPECT_FLOAT_EQ(document->AspectRatio(), 1.5f);
	// Both pointers are needed; with one of them null the call returns false.
	EXPECT_FALSE(document->AspectRatioSize(&width, nullptr));
	for (const Case& c : cases) {
		document->SetAspectRatioType(c.type);
		EXPECT_TRUE(document->AspectRatioSize(&width, &height));
		EXPECT_EQ(width, c.width);
		EXPECT_EQ(height, c.height);
		EXPECT_FLOAT_EQ(document->AspectRatio(), c.ratio);
	}
}

// The outputs go in with ids 3, 3 and none. The copy from GetOutputSettings has 3, 4 and 5, while
// the document's own record keeps its duplicate.
TEST_F(bDocumentTest, OutputUniqueIdsAreRenumbered)
{
	zRecord outputs("outputs");
	for (int32_t unique : { 3, 3, -1 }) {
		auto* child = output("rtmp://a.example/live", "u", nullptr);
		// The -1 in the list stands for an output without any 'runi' value.
		if (unique >= 0)
			child->SetInt32('runi', unique);
		outputs.AddChild(child);
	}
	auto document = Make();
	EXPECT_FALSE(document->HasOutputPreset());
	document->SetOutputSettings("studio", outputs);
	EXPECT_TRUE(document->HasOutputPreset());
	zString preset;
	zRecord copy;
	document->GetOutputSettings(preset, copy);
	EXPECT_STREQ(preset.String(), "studio");
	ASSERT_EQ(copy.ChildCount(), 3);
	for (int32_t i = 0; i < 3; i++)
		EXPECT_EQ(copy.Child(uint32_t(i))->AsInt32('runi', 0), 3 + i);
	EXPECT_EQ(document->OutputRecord().Child(1)->AsInt32('runi', 0), 3) << "the document's own are kept";
	document->ClearOutputPreset();
	EXPECT_FALSE(document->HasOutputPreset());
}

// Ids a document may bring: duplicates, none, and ids so high that the
// numbers after them would pass INT32_MAX.
TEST(bDocumentOutputIds, RenumberingKeepsTheFirstOfEachAndNeverOverflows)
{
	// Lies outside the range of int32_t, so it cannot be mistaken for a real id, negative ones
	// included.
	constexpr int64_t kNone = INT64_MIN;
	constexpr int64_t kMax = INT32_MAX;
	// New ids count up from the highest one kept, and from 1 when none is above zero: {5, 1, 5, 1}
	// keeps 5 and 1 and gives 6 and 7. The rows agree with keeping an id only if it plus the
	// number of outputs stays within INT32_MAX: of three outputs, kMax - 3 stays, but kMax - 2
	// would reach kMax + 1 and is replaced.
	const struct {
		const char* what;
		std::vector<int64_t> before;
		std::vector<int64_t> after;
		// The expected result of RenumberOutputIds: true when at least one output was given a new
		// id.
		bool given;
	} cases[] = {
		{"all distinct", {1, 2, 3}, {1, 2, 3}, false},
		{"a duplicate and none", {3, 3, kNone}, {3, 4, 5}, true},
		{"duplicates later keep the first", {5, 1, 5, 1}, {5, 1, 6, 7}, true},
		{"none at all", {kNone, kNone}, {1, 2}, true},
		{"negative ids stay", {-5, kNone}, {-5, 1}, true},
		{"the largest id", {kMax}, {1}, true},
		{"the largest beside others", {kMax, 7, kNone}, {8, 7, 9}, true},
		{"just low enough to stay", {kMax - 3, kNone, kNone}, {kMax - 3, kMax - 2, kMax - 1}, true},
		{"just too high", {kMax - 2, kNone, kNone}, {1, 2, 3}, true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		zRecord outputs;
		for (int64_t id : c.before) {
			auto* child = new zRecord;
			if (id != kNone)
				child->SetInt32('runi', int32_t(id));
			outputs.AddChild(child);
		}
		EXPECT_EQ(bDocument::RenumberOutputIds(outputs), c.given);
		std::vector<int64_t> after;
		// Existence is asked first because AsInt32 alone would show a missing id as 0.
		for (const zRecord* child : outputs.Children())
			after.push_back(child->ExistsID('runi') ? child->AsInt32('runi', 0) : kNone);
		EXPECT_EQ(after, c.after);
	}
}

TEST_F(bDocumentTest, WindowRecordsTravelWithTheFileOnlyWhenItHasThem)
{
	zRecord windows("windows");
	windows.AddChild(new zRecord("switcher"));
	auto document = Make();
	const std::string bare = Saved(4, "bare.vtd");
	// Set before the load, so that a load which emptied the window records would be noticed.
	document->SetOpenWindows(windows);
	ASSERT_EQ(document->Load(bare.c_str(), 0, nullptr), 0);
	zRecord kept;
	document->GetOpenWindows(kept);
	ASSERT_EQ(kept.ChildCount(), 1) << "a file without window elements keeps them";

	ASSERT_EQ(document->SaveAs(Path("windows.vtd").c_str()), 0);
	auto loaded = Make();
	ASSERT_EQ(loaded->Load(Path("windows.vtd").c_str(), 0, nullptr), 0);
	zRecord back;
	loaded->GetOpenWindows(back);
	ASSERT_EQ(back.ChildCount(), 1);
	// The name a window record was made with comes back as its XML tag.
	EXPECT_STREQ(back.Child(0)->AsCString(kVarXMLTag, ""), "switcher");
}

}  // namespace

namespace {

// Records the upgrade steps it is asked for; the step from version 2 fails.
class StepDocument : public TestDocument {
public:
	StepDocument() : TestDocument(4) {}
	// Gets one digit for each step called, in order, so "12" means step 1 and then step 2.
	std::string fSteps;

protected:
	int32_t UpgradeFromVersion1(zRecord* root) override
	{
		fSteps += "1";
		return bDocument::UpgradeFromVersion1(root);
	}
	int32_t UpgradeFromVersion2(zRecord*) override
	{
		fSteps += "2";
		// A value unlike the other error codes here, so the test can tell that Load passes on the
		// step's own result.
		return -77;
	}
	int32_t UpgradeFromVersion3(zRecord* root) override
	{
		fSteps += "3";
		return bDocument::UpgradeFromVersion3(root);
	}
};

// A version 1 file should go through steps 1, 2 and 3 to reach 4, but step 2 fails, so 3 is not
// called and the state stays unread. A version 3 file needs step 3 alone.
TEST_F(bDocumentTest, UpgradeStepsRunOldestFirstAndAFailureStopsTheChain)
{
	const std::string first = Saved(1, "first.vtd");
	const std::string third = Saved(3, "third.vtd");
	StepDocument document;
	ASSERT_EQ(document.Init(fGroup.Get(), &fMolds, &fHandler), 0);
	int32_t version = -1;
	EXPECT_EQ(document.Load(first.c_str(), bDocument::kLoadUpgrade, &version), -77);
	EXPECT_EQ(document.fSteps, "12");
	EXPECT_EQ(version, 0) << "the body is not read";
	EXPECT_STREQ(document.fState.AsCString("writer", "none"), "none");

	// Emptied so that the second load is judged by its own steps.
	document.fSteps.clear();
	EXPECT_EQ(document.Load(third.c_str(), bDocument::kLoadUpgrade, &version), 0);
	EXPECT_EQ(document.fSteps, "3");
	EXPECT_EQ(version, 3);
}

}  // namespace
