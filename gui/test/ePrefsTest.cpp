/*
 * Checks that preferences are saved as XML in the user's configuration folder, read back equal,
 * and survive a save that fails at its last step. The fixture points XDG_CONFIG_HOME into a folder
 * of its own, and SavePrefs and LoadPrefs find their files from there. The program's rename() is
 * replaced for all tests and fails only while gFailRenameTo names the target. The group tests at
 * the end work on records in memory and need no folder.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "ePrefs.h"
#include "eTestFolder.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

// The target whose rename fails, or null.
std::atomic<const char*> gFailRenameTo{nullptr};

}  // namespace

// The test program's rename, which the foundation's atomic save calls for
// its last step: on request it fails for one target, as a crash or a full
// disk at that moment would.
extern "C" int rename(const char* from, const char* to) noexcept
{
	const char* failing = gFailRenameTo.load();
	// Paths are compared as text, so the failing target must be spelled exactly as the save spells
	// it, or the rename goes through.
	if (failing != nullptr && to != nullptr && std::strcmp(failing, to) == 0) {
		errno = EIO;
		return -1;
	}
	// Calling rename here would only come back to this function; renameat does the real work
	// instead.
	return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {

// The prefix decides the place: a name that starts with it is saved directly in the configuration
// folder, one without it in the RUK_PREFS_FOLDER folder below.
constexpr const char* kOwnFile = RUK_PREFS_PREFIX "vantrel.prefs.xml";
constexpr const char* kFrameworkFile = "window_positions.xml";

// A preferences folder of the test's own.
class ePrefsFixture : public ::testing::Test {
protected:
	ePrefsFixture() : fConfig("XDG_CONFIG_HOME", fFolder / "config") {}

	// root{version=3} / audio{volume=0.5, device="Built-in"} / view{zoom=2} / grid{rows=4}
	static void fill(zRecord& root)
	{
		root.SetCString(kVarXMLTag, "preferences");
		root.SetInt32("version", 3);
		auto* audio = new zRecord("audio");
		audio->SetFloat("volume", 0.5f);
		// Holds the characters <, >, & and the double quote, which must be escaped inside an XML
		// attribute.
		audio->SetCString("device", "Built-in <1> & \"2\"");
		root.AddChild(audio);
		auto* view = new zRecord("view");
		view->SetInt32("zoom", 2);
		auto* grid = new zRecord("grid");
		grid->SetInt32("rows", 4);
		view->AddChild(grid);
		root.AddChild(view);
	}

	// Must stay ahead of fConfig: members are constructed in the order of declaration, and the
	// value of fConfig is made from this folder.
	eTestFolder fFolder;
	eScopedVariable fConfig;
};

}  // namespace

TEST_F(ePrefsFixture, SavesTheExactTextAndReadsItBack)
{
	zRecord saved;
	fill(saved);
	ASSERT_EQ(ePrefs::SavePrefs(kUserDomain, saved, kOwnFile), 0);

	const std::string path = fFolder / (std::string("config/") + kOwnFile);
	// The layout is fixed to the byte: attributes in the order they were set, one tab per level, a
	// space before the closing slash of an empty element and a newline at the end.
	EXPECT_EQ(eReadFile(path),
		"<preferences version=\"3\">\n"
		"\t<audio volume=\"0.5\" device=\"Built-in &lt;1&gt; &amp; &quot;2&quot;\" />\n"
		"\t<view zoom=\"2\">\n"
		"\t\t<grid rows=\"4\" />\n"
		"\t</view>\n"
		"</preferences>\n");
	EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);

	zRecord loaded;
	// Loading must replace the record, not merge into it, so this value has to disappear.
	loaded.SetInt32("stale", 1);
	ASSERT_EQ(ePrefs::LoadPrefs(kUserDomain, loaded, kOwnFile), 0);
	EXPECT_FALSE(loaded.ExistsName("stale"));
	EXPECT_TRUE(zXML::AreRecordsEqualUsingXMLBuffers(loaded, saved));
	zRecord grid;
	zRecord view;
	ASSERT_EQ(ePrefs::GetGroup(loaded, "view", view), 0);
	EXPECT_EQ(view.Child(0)->AsInt32("rows", 0), 4);
	EXPECT_FLOAT_EQ(loaded.Child(0)->AsFloat("volume", 0), 0.5f);
}

TEST_F(ePrefsFixture, FilesWithoutTheMakersPrefixGoToItsFolder)
{
	const std::string makerFolder = fFolder / (std::string("config/") + RUK_PREFS_FOLDER);
	// The folder does not exist beforehand; the save has to create it.
	EXPECT_FALSE(std::filesystem::exists(makerFolder));
	zRecord saved;
	fill(saved);
	ASSERT_EQ(ePrefs::SavePrefs(kUserDomain, saved, kFrameworkFile), 0);
	EXPECT_TRUE(std::filesystem::is_regular_file(makerFolder + "/" + kFrameworkFile));

	zRecord loaded;
	ASSERT_EQ(ePrefs::LoadPrefs(kUserDomain, loaded, kFrameworkFile), 0);
	EXPECT_TRUE(zXML::AreRecordsEqualUsingXMLBuffers(loaded, saved));
}

TEST_F(ePrefsFixture, RefusedNamesAndBrokenFiles)
{
	zRecord record;
	fill(record);
	EXPECT_EQ(ePrefs::SavePrefs(kUserDomain, record, ""), zerr_bad_argument);
	EXPECT_EQ(ePrefs::SavePrefs(kUserDomain, record, nullptr), zerr_bad_argument);
	EXPECT_EQ(ePrefs::SavePrefs(kUserDomain, record, "../outside.xml"), zerr_bad_argument);

	// An unusable name is turned down before the record is touched, so its two groups stay. A
	// usable name whose file is missing empties the record first. The next check relies on this
	// order.
	EXPECT_EQ(ePrefs::LoadPrefs(kUserDomain, record, ""), -1);
	EXPECT_EQ(record.ChildCount(), 2);  // untouched
	EXPECT_EQ(ePrefs::LoadPrefs(kUserDomain, record, "missing.xml"), -1);
	EXPECT_TRUE(record.IsEmpty());

	// A file that breaks off after its first group gives nothing of it.
	fill(record);
	fFolder.Write(std::string("config/") + kOwnFile, "<preferences version=\"3\">\n\t<audio volume=\"0.5\"/>\n\t<view");
	EXPECT_EQ(ePrefs::LoadPrefs(kUserDomain, record, kOwnFile), -1);
	EXPECT_TRUE(record.IsEmpty());
}

TEST_F(ePrefsFixture, AFailedRenameLeavesTheOldFileWhole)
{
	zRecord first;
	fill(first);
	ASSERT_EQ(ePrefs::SavePrefs(kUserDomain, first, kOwnFile), 0);
	const std::string path = fFolder / (std::string("config/") + kOwnFile);
	const std::string before = eReadFile(path);

	zRecord second;
	second.SetCString(kVarXMLTag, "preferences");
	second.SetInt32("version", 4);
	// Set only around the second save, and the pointer is good only as long as path lives. Cleared
	// at once so that later saves can rename again.
	gFailRenameTo = path.c_str();
	const int32_t result = ePrefs::SavePrefs(kUserDomain, second, kOwnFile);
	gFailRenameTo = nullptr;
	EXPECT_LT(result, 0);
	EXPECT_EQ(eReadFile(path), before);
	// No temporary file is left beside it.
	int32_t entries = 0;
	for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(fFolder / "config"))
		entries++;
	EXPECT_EQ(entries, 1);
}

TEST(ePrefsGroups, SetAndGetDirectChildrenByTag)
{
	zRecord root("preferences");
	// This tag is not kept: SetGroup stores the group under the name it is given.
	zRecord group("ignored_tag");
	group.SetInt32("width", 640);
	auto* nested = new zRecord("inner");
	nested->SetInt32("depth", 1);
	group.AddChild(nested);
	ePrefs::SetGroup(root, "window", group);

	// Setting the same name again replaces the whole group: the width becomes 800 and the child
	// "inner" of the first one is gone, with still one child in the root.
	zRecord second("other");
	second.SetInt32("width", 800);
	ePrefs::SetGroup(root, "window", second);
	ASSERT_EQ(root.ChildCount(), 1);
	EXPECT_STREQ(root.Child(0)->AsCString(kVarXMLTag, ""), "window");
	EXPECT_EQ(root.Child(0)->AsInt32("width", 0), 800);
	EXPECT_EQ(root.Child(0)->ChildCount(), 0);

	// SetGroup took a copy, so the group still has its width and its child and can be stored
	// again.
	ePrefs::SetGroup(root, "panel", group);
	zRecord out;
	ASSERT_EQ(ePrefs::GetGroup(root, "panel", out), 0);
	EXPECT_EQ(out.AsInt32("width", 0), 640);
	ASSERT_EQ(out.ChildCount(), 1);

	// A failed GetGroup must clear the output, so that a caller does not take old values for the
	// group asked for.
	out.SetInt32("leftover", 1);
	EXPECT_EQ(ePrefs::GetGroup(root, "inner", out), -1);  // only below a group
	EXPECT_TRUE(out.IsEmpty());
	EXPECT_EQ(ePrefs::GetGroup(root, nullptr, out), -1);
}
