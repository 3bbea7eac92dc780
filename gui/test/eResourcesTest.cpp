/*
 * Exercises resource lookup against real temporary folders: names become paths through an alias
 * table, icon attributes come from a group file, and user folders come from the desktop's
 * settings. The fixture writes its files first and then hands the folder to eResources, so the
 * lookups run against a finished tree. The icon tests build a folder of their own and give
 * eIconGroups an eResources that points at it. The user-folder tests redirect the XDG variables,
 * so their results depend on a temporary home and not on the account that runs them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "eIconGroups.h"
#include "eResourcePictures.h"
#include "eResources.h"
#include "eTestFolder.h"
#include "zFSPath.h"
#include "zRecord.h"

namespace {

// A resource folder with an alias table, a picture folder and a file.
class eResourcesFixture : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Two logo rows test duplicates, the rows without a file or a name test incomplete
		// entries, and escape points one level above the folder so that creating through an alias
		// can be refused.
		fFolder.Write("resources.xml",
			"<resources>\n"
			"\t<alias name=\"logo\" directory=\"img\" file=\"a.png\"/>\n"
			"\t<alias name=\"logo\" file=\"second.png\"/>\n"
			"\t<alias name=\"nameless_file\"/>\n"
			"\t<alias file=\"no_name.png\"/>\n"
			"\t<alias name=\"escape\" file=\"../escaped\"/>\n"
			"</resources>\n");
		fFolder.Write("img/a.png", "not really a picture");
		fFolder.Write("plain.txt", "plain");
		fOutside.Write("elsewhere.txt", "elsewhere");
		// Nothing creates PlugIns on disk, yet GetPluginPath is expected to return it with 0.
		fResources.SetBasePaths(zString(fFolder.Path().c_str()), zString((fFolder / "PlugIns").c_str()));
	}

	eTestFolder fFolder;
	eTestFolder fOutside;
	eResources fResources;
};

}  // namespace

TEST_F(eResourcesFixture, ResolvesNamesThroughTheAliasTable)
{
	// A failed lookup still fills in the path: missing.txt gives -1 together with the place the
	// file would have had. The alias nameless_file has no file attribute, so the name is looked up
	// as if it had no alias.
	const struct {
		const char* name;
		int32_t result;
		std::string path;
	} kCases[] = {
		{"", 0, fFolder.Path()},
		{"logo", 0, fFolder / "img/a.png"},   // the first alias of a name stays
		{"img", 0, fFolder / "img"},          // a folder resolves
		{"plain.txt", 0, fFolder / "plain.txt"},
		{"nameless_file", -1, fFolder / "nameless_file"},
		{"missing.txt", -1, fFolder / "missing.txt"},
	};
	const std::string elsewhere = fOutside / "elsewhere.txt";  // an existing file as it stands
	zString found;
	EXPECT_EQ(fResources.GetResourcePath(elsewhere.c_str(), &found, false), 0);
	EXPECT_STREQ(found, elsewhere.c_str());
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		zString path;
		EXPECT_EQ(fResources.GetResourcePath(c.name, &path, false), c.result);
		EXPECT_STREQ(path, c.path.c_str());
	}
	// The old text must be replaced: a null name gives 0 and the folder itself, just like the
	// empty name in the table.
	zString path("untouched");
	EXPECT_EQ(fResources.GetResourcePath(nullptr, &path, false), 0);
	EXPECT_STREQ(path, fFolder.Path().c_str());
	EXPECT_EQ(fResources.GetPluginPath(&path), 0);
	EXPECT_STREQ(path, (fFolder / "PlugIns").c_str());

	// Before SetBasePaths there is no folder to resolve against, so even the empty name fails.
	eResources unset;
	EXPECT_EQ(unset.GetResourcePath("", &path, false), -1);
}

// Creating is for names inside the resource folder only; others resolve
// but leave the disk alone.
TEST_F(eResourcesFixture, CreatesMissingFilesOnlyInsideTheFolder)
{
	zString path;
	EXPECT_EQ(fResources.GetResourcePath("new_file.txt", &path, true), 0);
	EXPECT_STREQ(path, (fFolder / "new_file.txt").c_str());
	EXPECT_TRUE(std::filesystem::is_regular_file(path.String()));
	EXPECT_EQ(std::filesystem::file_size(path.String()), 0u);

	eTestFolder outside;
	const std::string absolute = outside / "absolute.txt";
	// img/../../y begins inside the folder and leaves it with its second parent step, ending as y
	// beside the folder. A check of how the name starts would not catch it.
	const struct {
		const char* name;
		std::string notMade;
	} kRefused[] = {
		{"../x", fFolder.Path() + "/../x"},
		{"img/../../y", fFolder.Path() + "/../y"},
		{"escape", fFolder.Path() + "/../escaped"},  // through an alias
		{absolute.c_str(), absolute},
	};
	for (const auto& c : kRefused) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(fResources.GetResourcePath(c.name, &path, true), -1);
		// lexically_normal folds the parent steps as text, so folder/../x is looked for as x
		// beside the folder.
		EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(c.notMade).lexically_normal()));
	}
}

TEST(eIconGroups, ReadsTheAttributeOfEachState)
{
	eTestFolder folder;
	// The group sits inside a section, so a lookup by name has to reach below the first level.
	folder.Write("icons.xml",
		"<icon_groups name=\"all_icons\" normal=\"root_picture\">\n"
		"\t<section>\n"
		"\t\t<group name=\"play\" normal=\"play_n\" over=\"play_o\" down=\"play_d\" disabled=\"play_x\"\n"
		"\t\t\ton=\"play_on\" off=\"play_off\" normal_text_color=\"#102030\" down_text_color=\"#405060\"\n"
		"\t\t\tdisabled_alpha=\"0.25\" _var_00000007=\"seventh\"/>\n"
		"\t</section>\n"
		"</icon_groups>\n");
	eResources resources;
	resources.SetBasePaths(zString(folder.Path().c_str()), zString());
	eIconGroups icons(&resources);

	const char* kNames[] = {"play_n", "play_o", "play_d", "play_x", "play_on", "play_off"};
	for (int32_t state = 0; state < 6; state++)
		EXPECT_STREQ(icons.GetIconName("play", state, "none"), kNames[state]) << state;
	// State 7 is read from the attribute _var_00000007. State 8 has no matching attribute, so the
	// caller's default comes back.
	EXPECT_STREQ(icons.GetIconName("play", 7, "none"), "seventh");
	EXPECT_STREQ(icons.GetIconName("play", 8, "none"), "none");
	EXPECT_STREQ(icons.GetIconName("missing", 0, "none"), "none");
	EXPECT_STREQ(icons.GetIconName("all_icons", 0, "none"), "root_picture");  // the root is a group

	const zColor normal(0x10, 0x20, 0x30, 255);
	const zColor down(0x40, 0x50, 0x60, 255);
	const zColor fallback(1, 2, 3, 4);
	// Indexed by state: 2, 3 and 5 take down_text_color, while 0, 1 and 4 take normal_text_color.
	const zColor kColours[] = {normal, normal, down, down, normal, down};
	for (int32_t state = 0; state < 6; state++) {
		const zColor colour = icons.GetIconFontColor("play", state, fallback);
		// Red and blue differ within both colours (0x10 and 0x30, 0x40 and 0x60), so swapped
		// channels would show up here.
		EXPECT_EQ(colour.red, kColours[state].red) << state;
		EXPECT_EQ(colour.blue, kColours[state].blue) << state;
	}
	// Only the fallback has alpha 4, which proves that the default came back.
	EXPECT_EQ(icons.GetIconFontColor("play", 7, fallback).alpha, 4);
	EXPECT_FLOAT_EQ(icons.GetDisabledAlpha("play", 1.0f), 0.25f);
	EXPECT_FLOAT_EQ(icons.GetDisabledAlpha("all_icons", 1.0f), 1.0f);

	zRecord more;
	auto* extra = new zRecord("group");
	extra->SetCString("name", "added");
	extra->SetCString("normal", "added_n");
	more.AddChild(extra);
	EXPECT_TRUE(icons.AddIcons(more));
	EXPECT_STREQ(icons.GetIconName("added", 0, "none"), "added_n");
}

TEST(eIconGroups, AMissingFileGivesDefaultsAndLaterAdditionsCount)
{
	eTestFolder folder;
	eResources resources;
	resources.SetBasePaths(zString(folder.Path().c_str()), zString());
	eIconGroups icons(&resources);
	EXPECT_NE(icons.LoadIconGroupsFromDisk(), 0);
	EXPECT_STREQ(icons.GetIconName("play", 0, "none"), "none");

	eIconGroups fresh(&resources);
	zRecord more;
	auto* extra = new zRecord("group");
	extra->SetCString("name", "late");
	more.AddChild(extra);
	// The same record is passed twice, so the first call has to leave it usable. With no icons.xml
	// in the folder the first call returns false and the second true, so false is not a lasting
	// refusal.
	EXPECT_FALSE(fresh.AddIcons(more));
	EXPECT_TRUE(fresh.AddIcons(more));
	// The group sets no disabled_alpha, so the caller's 0.5 is returned.
	EXPECT_FLOAT_EQ(fresh.GetDisabledAlpha("late", 0.5f), 0.5f);
}

TEST(eResourcePictures, NothingWithoutAResourceFolder)
{
	eResources resources;
	eResourcePictures pictures(&resources);
	EXPECT_EQ(pictures.GetByURL("a.png"), nullptr);
	EXPECT_EQ(pictures.GetByName("a.png"), nullptr);
	// Both lookups can give null, so handing a null back has to be accepted.
	pictures.Return(nullptr);
}

// The folders file written by the desktop's own tool is the one we read.
TEST(eResourcesUserFolders, ReadsWhatXdgUserDirsWrites)
{
	eTestFolder home;
	// The space in the name has to survive both the writing and the reading of the folders file.
	std::filesystem::create_directories(home / "Mes Films");
	const std::string environment =
		"env -i PATH=/usr/bin:/bin HOME=" + home.Path() + " XDG_CONFIG_HOME=" + home.Path() + "/.config ";
	// env -i starts the tool with an empty environment, so the account's own language and XDG
	// settings cannot leak into the file. That is why the names below are the untranslated ones,
	// such as Documents.
	ASSERT_EQ(std::system((environment + "xdg-user-dirs-update").c_str()), 0);
	ASSERT_EQ(std::system((environment + "xdg-user-dirs-update --set VIDEOS '" + home.Path() + "/Mes Films'").c_str()), 0);
	ASSERT_TRUE(std::filesystem::exists(home / ".config/user-dirs.dirs"));

	// Kept as locals to the end of the test, so that every query below sees the temporary home.
	eScopedVariable homeVariable("HOME", home.Path());
	eScopedVariable config("XDG_CONFIG_HOME", home / ".config");
	eScopedVariable state("XDG_STATE_HOME", home / "state");
	eResources resources;
	resources.SetApplicationName("Vantrel");
	zFSPath path;
	EXPECT_EQ(resources.GetMoviesDirectory(path), 0);
	EXPECT_STREQ(path, (home / "Mes Films").c_str());
	EXPECT_EQ(resources.GetDocumentDirectory(path), 0);
	EXPECT_STREQ(path, (home / "Documents").c_str());
	EXPECT_EQ(resources.GetPicturesDirectory(path), 0);
	EXPECT_STREQ(path, (home / "Pictures").c_str());
	EXPECT_EQ(resources.GetMusicDirectory(path), 0);
	EXPECT_STREQ(path, (home / "Music").c_str());
	EXPECT_EQ(resources.GetDesktopDirectory(path), 0);
	EXPECT_STREQ(path, (home / "Desktop").c_str());
	EXPECT_EQ(resources.GetLogDirectory(path), 0);
	EXPECT_STREQ(path, (home / "state/Vantrel/logs").c_str());
	// The test itself made no folder under state, so the call has to create the whole chain and
	// not just name it.
	EXPECT_TRUE(std::filesystem::is_directory(path.String()));

	// Without the file every folder is the home folder.
	std::filesystem::remove(home / ".config/user-dirs.dirs");
	EXPECT_EQ(resources.GetMoviesDirectory(path), 0);
	EXPECT_STREQ(path, home.Path().c_str());
}

TEST(eResourcesUserFolders, DataDirectoryIsTheConfigFolder)
{
	eTestFolder home;
	eScopedVariable config("XDG_CONFIG_HOME", home / "config");
	zFSPath path;
	EXPECT_EQ(eResources::GetDataDirectory(path, kUserDomain, "Maker"), 0);
	EXPECT_STREQ(path, (home / "config/Maker").c_str());
	EXPECT_TRUE(std::filesystem::is_directory(path.String()));
	EXPECT_EQ(eResources::GetDataDirectory(path, kUserDomain, nullptr), 0);
	EXPECT_STREQ(path, (home / "config").c_str());
	// A slash is refused, so the maker's name adds one level at most below the config folder.
	EXPECT_EQ(eResources::GetDataDirectory(path, kUserDomain, "two/levels"), -1);
}
