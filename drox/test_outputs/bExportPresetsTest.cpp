/*
 * Checks bExportPresets, a table of named encoder presets read from XML. The fixture points the
 * configuration folder into a scratch folder, and most tests write a user file or a shipped file
 * there, call Load, then query by name, by format or as a menu. Load prefers the user's file,
 * installs the shipped one when that is missing or unreadable, and merges in shipped presets that
 * are newer. The fake formats Quill and Raven are loaded, so presets naming them count as
 * supported, while "Unknown" and "Missing" do not. Later tests change the table directly and check
 * its observers, document merges and a concurrent reader.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bDocumentFixture.h"
#include "bExportPresets.h"
#include "bFormatTestSupport.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zString.h"
#include "zTestPaths.h"
#include "zXML.h"

namespace {

// Reads in binary so comparisons are byte for byte; a file that cannot be opened gives an empty
// string.
std::string read_file(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

void write_file(const std::string& path, const std::string& text)
{
	// Replaces an existing file. The temporary stream closes at the end of the statement, so the
	// text is on disk before Load looks for it.
	std::ofstream(path, std::ios::binary) << text;
}

// One preset element: name, format of its encoder ("" for none) and
// further attributes as written.
std::string preset(const std::string& name, const std::string& format, const std::string& extra = "")
{
	// Nothing is escaped, so names and formats must not contain quotes or markup. With an empty
	// format the encoder element is missing altogether, which is not the same as an encoder
	// without a format.
	std::string text = "<preset name=\"" + name + "\" type=\"encoder\" " + extra + ">";
	if (!format.empty())
		text += "<encoder format=\"" + format + "\"><track type=\"1986618479\" mo_enabled=\"true\"/></encoder>";
	return text + "</preset>";
}

std::string preset_list(int version, const std::vector<std::string>& presets)
{
	std::string text = "<preset_list version=\"" + std::to_string(version) + "\">";
	for (const std::string& each : presets)
		text += each;
	return text + "</preset_list>\n";
}

// The names of the table's presets, in order.
std::vector<std::string> names(bExportPresets& table)
{
	std::vector<std::string> out;
	// The lock covers the whole walk, because the child pointers belong to the table; the names
	// are copied out before it is released.
	table.LockRead();
	for (const zRecord* each : table.GetRecord(table.PresetRootID())->Children())
		out.push_back(each->AsCString("name", "?"));
	table.UnlockRead();
	return out;
}

// A table of its own over a configuration and a resources folder of the
// test's own; the formats are loaded.
class bExportPresetsTest : public bFolderFixture<::testing::Test> {
protected:
	bExportPresetsTest() : bFolderFixture("presets") {}
	void SetUp() override
	{
		bFolderFixture::SetUp();
		bLoadTestFormats();
		std::filesystem::create_directories(Path("resources"));
		// Redirects the user's preset file into the test folder, so the real one of whoever runs
		// the tests is neither read nor changed. The last argument replaces a value that is
		// already set.
		ASSERT_EQ(setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1), 0);
	}
	void TearDown() override
	{
		unsetenv("XDG_CONFIG_HOME");
		bFolderFixture::TearDown();
	}

	// Both paths must match the ones Load derives, from the configuration folder here and from its
	// resources argument below.
	std::string UserFile() const { return Path("config") + "/Tolv Software/user_encoder_presets.xml"; }
	std::string Shipped() const { return Path("resources") + "/encoder_presets.xml"; }
	void Ship(const std::string& text) { write_file(Shipped(), text); }
	// Places a user file before Load runs, so that Load finds one instead of installing the
	// shipped file. The folder may not exist yet, as no Load has had a chance to create it.
	void User(const std::string& text)
	{
		std::filesystem::create_directories(Path("config") + "/Tolv Software");
		write_file(UserFile(), text);
	}
	int32_t Load(bExportPresets& table) { return table.Load(Path("resources").c_str(), false); }
};

TEST_F(bExportPresetsTest, FirstStartInstallsTheShippedFileAndGivesEachPresetAUUID)
{
	// Presets that have their uuids: the user file is a byte copy.
	Ship(preset_list(1, { preset("One", "Quill", "uuid=\"11111111-2222-4333-8444-555555555555\"") }));
	{
		bExportPresets table;
		ASSERT_EQ(Load(table), 0);
		// cmp is silent on equal files and fails on different ones, so "same" alone is printed
		// just when every byte matches.
		EXPECT_EQ(output_of("cmp '" + Shipped() + "' '" + UserFile() + "' && echo same"), "same\n");
	}
	// The shipped file as it is, without uuids: each gets its own, and the
	// user file is written back at once.
	std::filesystem::remove(UserFile());
	// Overwriting is needed because the first half of the test has already put a shipped file
	// there.
	std::filesystem::copy_file(zTestPath("Z_APP_RESOURCES_DIR", "encoder_presets.xml"), Shipped(),
		std::filesystem::copy_options::overwrite_existing);
	bExportPresets table;
	ASSERT_EQ(Load(table), 0);
	zRecord written;
	// Reads the file and not the table: no Save was called, so uuids found here were written by
	// Load itself.
	ASSERT_EQ(zXML::ParseFile(zXML::kOptAttributes, &written, UserFile().c_str()), 0);
	std::vector<std::string> uuids;
	for (const zRecord* each : written.Children()) {
		const std::string uuid = each->AsCString("uuid", "");
		// 32 hex digits and 4 hyphens. The check also guards the indexing below.
		ASSERT_EQ(uuid.size(), 36u) << uuid;
		// The groups have 8, 4, 4, 4 and 12 digits, so the third starts at 8+1+4+1 = 14 and the
		// fourth at 14+4+1 = 19. Those two digits carry the version and the variant.
		EXPECT_EQ(uuid[14], '4') << "random, version 4";
		// The set has capitals only, so uuids with lower-case digits would not pass.
		EXPECT_NE(std::string("89AB").find(uuid[19]), std::string::npos) << "the RFC 4122 variant";
		for (const std::string& other : uuids)
			EXPECT_NE(uuid, other);
		uuids.push_back(uuid);
	}
	EXPECT_EQ(uuids.size(), names(table).size());
}

// The shipped presets are produced by the real plug-in: the first is
// H.264 and AAC, the service's quality presets are among them, and each
// names the format "QuickTime" exactly.
TEST_F(bExportPresetsTest, TheShippedPresetsAreQuickTimeAndAllSupported)
{
	std::filesystem::copy_file(zTestPath("Z_APP_RESOURCES_DIR", "encoder_presets.xml"), Shipped());
	bExportPresets table;
	ASSERT_EQ(table.Load(Path("resources").c_str(), true), 0);
	const std::vector<std::string> all = names(table);
	ASSERT_FALSE(all.empty());
	zString first;
	ASSERT_EQ(table.FindPresetForFormat(first, "QuickTime"), 0);
	// A search by format returns the first match in table order, so this also shows that the first
	// shipped preset is a supported one.
	EXPECT_EQ(std::string(first.String()), all.front());
	moMediaRecord video;
	moMediaRecord audio;
	ASSERT_EQ(table.GetPresetTrack(first, kMoTypeVideo, video), 0);
	ASSERT_EQ(table.GetPresetTrack(first, kMoTypeAudio, audio), 0);
	EXPECT_STREQ(video.AsCString(kMoCodecName, ""), "H.264");
	EXPECT_STREQ(audio.AsCString(kMoCodecName, ""), "MPEG-4 Audio");
	for (const char* name : { "glimova_encoder_lowest_sd_4_3", "glimova_encoder_std_sd_16_9", "glimova_encoder_high_hd" }) {
		zString format;
		EXPECT_EQ(table.GetPresetFormat(name, format), 0) << name;
		EXPECT_STREQ(format.String(), "QuickTime") << name;
	}
	for (const std::string& name : all) {
		zRecord encoder;
		// GetPreset succeeds for supported presets, which makes its result the test for support.
		EXPECT_EQ(table.GetPreset(name.c_str(), &encoder, nullptr), 0) << name << " is supported";
		int32_t bits = 0;
		EXPECT_EQ(table.GetPresetBitRate(name.c_str(), &bits), 0) << name;
		EXPECT_GT(bits, 0) << name;
	}
	// The fake formats are loaded too, so the count covers the formats that the presets use and
	// not all that are available.
	EXPECT_EQ(table.SupportedFormatCount(), 1);
}

TEST_F(bExportPresetsTest, NewerShippedPresetsAreMergedOnce)
{
	// The user's file is at version 3 and the shipped one at 5, so presets with a merge_version of
	// 4 or 5 are candidates. The 3 is not newer, and neither 0 nor a missing mark qualifies.
	// "Kept" exists already and is skipped, but "Was unsupported" is marked as such in the user's
	// file, so the shipped one is added beside it. Two old presets plus three merged ones give
	// five.
	User(preset_list(3, { preset("Kept", "Quill"), preset("Was unsupported", "Quill", "preset_supported=\"false\"") }));
	Ship(preset_list(5, {
		preset("Since four", "Quill", "merge_version=\"4\""),
		preset("Since three", "Quill", "merge_version=\"3\""),
		preset("Never merged", "Quill", "merge_version=\"0\""),
		preset("Unmarked", "Quill"),
		preset("Kept", "Raven", "merge_version=\"5\""),
		preset("Was unsupported", "Raven", "merge_version=\"5\""),
		preset("Since five", "Raven", "merge_version=\"5\""),
	}));
	bExportPresets table;
	ASSERT_EQ(Load(table), 0);
	EXPECT_EQ(names(table), (std::vector<std::string>{ "Kept", "Was unsupported", "Since four", "Was unsupported",
		"Since five" }));
	// The table takes over the shipped version; this is what stops the same presets from being
	// merged again after a save.
	EXPECT_EQ(table.Version(), 5);
	zString format;
	ASSERT_EQ(table.GetPresetFormat("Kept", format), 0);
	EXPECT_STREQ(format.String(), "Quill") << "the user's own stays first";

	// Saved and loaded again with the same shipped file: nothing is added.
	ASSERT_EQ(table.Save(), 0);
	bExportPresets again;
	ASSERT_EQ(Load(again), 0);
	EXPECT_EQ(names(again).size(), 5u);
}

// A user file we cannot read is kept beside, under a name no earlier
// backup has, and the shipped presets take its place.
TEST_F(bExportPresetsTest, AnUnreadableUserFileIsKeptAsBackup)
{
	// The uuid matters: without one Load would write a new one into the user file, which would
	// then differ from the shipped file.
	Ship(preset_list(1, { preset("Shipped", "Quill", "uuid=\"11111111-2222-4333-8444-555555555555\"") }));
	// The order of the cases counts, as they share one folder. Each round finds the backups of the
	// earlier ones and must take the next free name. The first text is well-formed XML, so parsing
	// alone does not make a file acceptable.
	const struct {
		const char* what;
		const char* text;
		const char* backup;
	} kCases[] = {
		{ "wrong root", "<presets version=\"1\"><preset name=\"Mine\" type=\"encoder\"/></presets>\n", ".bak" },
		{ "not XML", "my presets, broken\n", ".bak.2" },
		{ "cut short", "<preset_list version=\"1\"><preset name=\"Mine\"", ".bak.3" },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.what);
		// Replaces the good file that the previous round installed.
		User(c.text);
		bExportPresets table;
		ASSERT_EQ(Load(table), 0);
		EXPECT_EQ(read_file(UserFile() + c.backup), c.text);
		EXPECT_EQ(read_file(UserFile()), read_file(Shipped()));
		EXPECT_EQ(names(table), std::vector<std::string>{ "Shipped" });
	}
}

TEST_F(bExportPresetsTest, OnlyPresetsForThisPlatformStay)
{
	Ship(preset_list(1, { preset("Everywhere", "Quill"), preset("Ours", "Quill", "only_for_os=\"mac\""),
		preset("Theirs", "Quill", "only_for_os=\"win\"") }));
	bExportPresets table;
	ASSERT_EQ(Load(table), 0);
	// Load keeps presets for other systems; the first query is what drops them.
	EXPECT_EQ(names(table).size(), 3u) << "until the first query";
	zString name;
	// The name found is of no interest here: the call is made to trigger the removal.
	ASSERT_EQ(table.FindPresetForFormat(name, nullptr), 0);
	EXPECT_EQ(names(table), (std::vector<std::string>{ "Everywhere", "Ours" }));
	ASSERT_EQ(table.Save(), 0);
	// The removal is lasting, since a later Save writes the table without the dropped preset.
	EXPECT_EQ(read_file(UserFile()).find("Theirs"), std::string::npos);
}

TEST_F(bExportPresetsTest, PresetForFormat)
{
	// In the first case "Nowhere" is passed over because its format is not loaded, so "Q" wins
	// although it comes second. "Bare" has no encoder and therefore no format to compare, so it is
	// found even when Raven is asked for.
	const struct {
		const char* what;
		std::vector<std::string> presets;
		const char* format;
		int32_t result;
		const char* name;
	} kCases[] = {
		{ "any format: the first supported", { preset("Nowhere", "Unknown"), preset("Q", "Quill"), preset("R", "Raven") },
			"", 0, "Q" },
		{ "null is any format", { preset("Q", "Quill") }, nullptr, 0, "Q" },
		{ "by format", { preset("Q", "Quill"), preset("R", "Raven") }, "Raven", 0, "R" },
		{ "byte for byte", { preset("Q", "Quill") }, "quill", -1, "untouched" },
		{ "none supported", { preset("Nowhere", "Unknown"), preset("Neither", "Missing") }, "", -1, "untouched" },
		{ "no encoder matches any format", { preset("Bare", "") }, "Raven", 0, "Bare" },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.what);
		User(preset_list(1, c.presets));
		bExportPresets table;
		// No shipped file exists in this test; Load succeeds with the user file alone.
		ASSERT_EQ(Load(table), 0);
		// A value that no preset has shows that a failed search leaves the caller's string alone.
		zString name("untouched");
		EXPECT_EQ(table.FindPresetForFormat(name, c.format), c.result);
		EXPECT_STREQ(name.String(), c.name);
	}
}

TEST_F(bExportPresetsTest, MenuTitlesNameTheFormatOnlyWhenThereAreSeveral)
{
	// Supplies the display texts by preset name while it lives, so it has to outlast the menus
	// built below.
	bTextHooks texts;
	texts.Set("Q", "Quill text");
	texts.Set("R", "Raven text");
	// With two supported formats, "Q" becomes its text plus the format, "Quill text (Quill)".
	// Listing just Raven still names the format, because the whole table is counted and not the
	// listed part. With a single format the plain preset name is used, not its text. "X" is
	// neither counted nor listed, as its format is unsupported.
	const struct {
		const char* what;
		std::vector<std::string> presets;
		bPresetTitles titles;
		const char* format;
		std::vector<std::string> expected;
	} kCases[] = {
		{ "two formats", { preset("Q", "Quill"), preset("R", "Raven"), preset("X", "Unknown") },
			bPresetTitles::kWithFormat, nullptr, { "Quill text (Quill)", "Raven text (Raven)" } },
		{ "two formats, names asked", { preset("Q", "Quill"), preset("R", "Raven") }, bPresetTitles::kNames, "",
			{ "Q", "R" } },
		{ "two formats, one listed", { preset("Q", "Quill"), preset("R", "Raven") }, bPresetTitles::kWithFormat,
			"Raven", { "Raven text (Raven)" } },
		{ "one format", { preset("Q", "Quill"), preset("Q2", "Quill"), preset("X", "Unknown") },
			bPresetTitles::kWithFormat, nullptr, { "Q", "Q2" } },
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.what);
		User(preset_list(1, c.presets));
		bExportPresets table;
		ASSERT_EQ(Load(table), 0);
		zRecord menu;
		table.BuildPresetMenu(menu, c.format, c.titles);
		std::vector<std::string> titles;
		for (const zRecord* item : menu.Children()) {
			titles.push_back(item->AsCString('titl', ""));
			// The index is the position in this menu. The title has already been pushed, so the
			// first item compares with 1 - 1 = 0.
			EXPECT_EQ(item->AsInt32("idx", -1), int32_t(titles.size() - 1));
			EXPECT_FALSE(std::string(item->AsCString('cmd.', "")).empty());
		}
		EXPECT_EQ(titles, c.expected);
	}
}

// Two presets may share a name: lookups find the first, deleting takes
// only the first, and observers learn of each change on the root.
TEST_F(bExportPresetsTest, AddingAndDeletingPresetsOfOneName)
{
	// The table is used without Load, so it starts empty and the presets get indices from 0.
	bExportPresets table;
	zRecord older("encoder");
	older.SetCString("format", "Quill");
	// Marks which of the two presets a lookup by the shared name returns.
	older.SetInt32("generation", 1);
	zRecord newer("encoder");
	newer.SetCString("format", "Quill");
	newer.SetInt32("generation", 2);
	int32_t index = -1;
	ASSERT_EQ(table.AddPreset("Same", &older, &index), 0);
	EXPECT_EQ(index, 0);
	ASSERT_EQ(table.AddPreset("Same", &newer, &index), 0);
	EXPECT_EQ(index, 1);
	// The index is optional; null is accepted.
	ASSERT_EQ(table.AddPreset("Other", &older, nullptr), 0);

	zRecord found;
	ASSERT_EQ(table.GetPreset("Same", &found, nullptr), 0);
	EXPECT_EQ(found.AsInt32("generation", 0), 1);
	table.LockRead();
	// Noted now, because after the deletion the record can no longer be asked for its ID.
	const int32_t firstID = table.GetRecord(table.PresetRootID())->Child(0)->RecordID();
	table.UnlockRead();

	ASSERT_EQ(table.DeletePreset("Same"), 0);
	ASSERT_EQ(table.GetPreset("Same", &found, nullptr), 0);
	EXPECT_EQ(found.AsInt32("generation", 0), 2);
	table.LockRead();
	// The root keeps the ID of the deleted preset in a variable, which tells observers what went
	// although the record is gone.
	EXPECT_EQ(table.GetRecord(table.PresetRootID())->AsInt32(kKeyDeletePreset, 0), firstID);
	table.UnlockRead();
	EXPECT_EQ(names(table), (std::vector<std::string>{ "Same", "Other" }));
	EXPECT_EQ(table.DeletePreset("Missing"), -1);
	EXPECT_EQ(table.GetPreset(nullptr, &found, nullptr), -1);
}

// Observers of the preset root hear each preset added and deleted.
TEST_F(bExportPresetsTest, ObserversOfTheRootHearAddsAndDeletes)
{
	class RootObserver : public zObserver {
	public:
		void HandleMessage(uint32_t what, zRecord* message, zRecord*, zRecord*) override
		{
			// Keeps the ID of the changed record for each modification and ignores other messages.
			if (what == kRecordModified)
				heard.push_back(zTable::Msg_RecordID(message));
		}
		std::vector<int32_t> heard;
	};
	zObserverHandler handler("main");
	RootObserver observer;
	handler.AddObserver(&observer);
	bExportPresets table;
	table.LockWrite();
	// Observers are registered under the write lock. kAnyVariable asks for changes to the root
	// whichever variable they touch.
	table.Observe(observer.ObserverID(), table.PresetRootID(), zTable::kAnyVariable);
	table.UnlockWrite();
	zRecord encoder("encoder");
	ASSERT_EQ(table.AddPreset("Added", &encoder, nullptr), 0);
	ASSERT_EQ(table.AddPreset("Added", &encoder, nullptr), 0);
	ASSERT_EQ(table.DeletePreset("Added"), 0);
	// Messages wait in a queue until this thread fetches them; a result other than 0 ends the loop
	// once there are no more.
	while (handler.ObserveOneMessage() == 0) {
	}
	// Two adds and one deletion, each heard once and each naming the root.
	EXPECT_EQ(observer.heard, std::vector<int32_t>(3, table.PresetRootID()));
	// Locals are destroyed in reverse order, so the observer would go before its handler; it is
	// taken out first.
	handler.RemoveObserver(observer.ObserverID());
}

TEST_F(bExportPresetsTest, DocumentPresetsReplaceKnownSettingsAndAddUnknownOnes)
{
	User(preset_list(1, { preset("Known", "Quill") }));
	bExportPresets table;
	ASSERT_EQ(Load(table), 0);
	zRecord outputs("outputs");
	// The first name replaces settings in the table, the second adds a preset, and the empty one
	// must be ignored.
	for (const char* name : { "Known", "Unknown", "" }) {
		auto* output = new zRecord("output");
		output->SetCString('mPRS', name);
		auto* encoder = new zRecord("encoder");
		encoder->SetCString("format", "Raven");
		// Records which output the settings came from, so a mix-up between the two presets would
		// show.
		encoder->SetCString("from", name);
		output->AddChild(encoder);
		outputs.AddChild(output);
	}
	outputs.AddChild(new zRecord("output"));  // no name, no encoder
	table.MergeDocumentPresets(outputs);
	EXPECT_EQ(names(table), (std::vector<std::string>{ "Known", "Unknown" }));
	table.LockRead();
	EXPECT_EQ(table.Validate(), 0) << "every preset is found by its record ID";
	table.UnlockRead();
	for (const char* name : { "Known", "Unknown" }) {
		zRecord encoder;
		zString uuid;
		ASSERT_EQ(table.GetPreset(name, &encoder, &uuid), 0) << name;
		EXPECT_STREQ(encoder.AsCString("from", ""), name);
		EXPECT_STREQ(encoder.AsCString("format", ""), "Raven");
		// Neither preset came with a uuid, so both have been given one by now.
		EXPECT_EQ(uuid.Length(), 36) << name;
	}
}

// A reader copying through GetPreset while documents merge their
// settings sees one version or the other, never a mix.
TEST_F(bExportPresetsTest, AReaderSeesEachVersionWhole)
{
	User(preset_list(1, { preset("Shared", "Quill") }));
	bExportPresets table;
	ASSERT_EQ(Load(table), 0);
	std::atomic<bool> done{false};
	std::atomic<int32_t> reads{0};
	std::atomic<int32_t> torn{0};
	std::thread reader([&] {
		while (!done.load()) {
			zRecord encoder;
			// A failed lookup is tried again and not counted, so reads holds successful copies
			// only.
			if (table.GetPreset("Shared", &encoder, nullptr) != 0)
				continue;
			const int32_t first = encoder.AsInt32("first", -1);
			const int32_t tracks = encoder.ChildCount();
			// A whole version has equal numbers and first % 3 + 1 tracks; version 5, for example,
			// has 5 % 3 + 1 = 3. The preset from the file has neither number, so both read -1 and
			// its track count is not checked.
			if (first != encoder.AsInt32("second", -1) || (first >= 0 && tracks != first % 3 + 1))
				torn++;
			reads++;
		}
	});
	// Writes at least 300 versions and goes on until ten reads have succeeded. The upper bound
	// ends the loop even if the reader gets nowhere, and the check on reads then fails.
	for (int32_t version = 0; version < 300 || (reads.load() < 10 && version < 100000); version++) {
		zRecord outputs;
		auto* output = new zRecord("output");
		output->SetCString('mPRS', "Shared");
		auto* encoder = new zRecord("encoder");
		encoder->SetCString("format", "Quill");
		encoder->SetInt32("first", version);
		encoder->SetInt32("second", version);
		// Runs from 0 up to and including version % 3, giving one to three tracks, so neighbouring
		// versions differ in their children as well as in their numbers.
		for (int32_t track = 0; track <= version % 3; track++)
			encoder->AddChild(new zRecord("track"));
		output->AddChild(encoder);
		outputs.AddChild(output);
		table.MergeDocumentPresets(outputs);
	}
	// Must come before the join, since the reader's loop ends on this flag.
	done = true;
	reader.join();
	EXPECT_GE(reads.load(), 10);
	EXPECT_EQ(torn.load(), 0);
	// Hundreds of merges under one name replace the settings each time and never add a second
	// preset.
	EXPECT_EQ(names(table), std::vector<std::string>{ "Shared" });
}

}  // namespace
