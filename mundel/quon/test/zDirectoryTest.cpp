/*
 * Tests directory listing, creation and removal on real files. The fixture gives each test a new
 * folder under /tmp and a new lister, and removes the folder with its contents afterwards. A
 * listing runs from Open through repeated GetNextFile calls until one fails, and Restart takes it
 * back to the first entry.
 */
#include "zDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

class zDirectoryTest : public testing::Test {
protected:
	void SetUp() override
	{
		char pattern[] = "/tmp/zdirectory-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fDir = pattern;
		fLister.reset(zDirectory::Factory());
		ASSERT_NE(fLister, nullptr);
	}
	void TearDown() override
	{
		// The lister goes first, so it is gone before the folder it may have open is removed.
		fLister.reset();
		std::filesystem::remove_all(fDir);
	}

	std::string PathOf(const char* name) const { return fDir + "/" + name; }
	void MakeFile(const char* name) const { std::ofstream(PathOf(name)) << "x"; }

	// Every entry the lister gives from here on, with its flags.
	std::map<std::string, uint32_t> ListAll(bool fullPath)
	{
		std::map<std::string, uint32_t> entries;
		zString name;
		// Starts non-zero, so the 0 expected after the loop must come from the lister even when it
		// gives no entry.
		uint32_t flags = 99;
		// emplace reports false for a name already in the map, so an entry listed twice fails
		// here.
		while (fLister->GetNextFile(&name, &flags, fullPath) == 0)
			EXPECT_TRUE(entries.emplace(name.String(), flags).second) << name.String();
		EXPECT_EQ(flags, 0u);  // cleared even at the end
		return entries;
	}

	std::string fDir;
	std::unique_ptr<zDirectory> fLister;
};

}  // namespace

TEST_F(zDirectoryTest, ListsEveryEntryWithDirectoryFlags)
{
	MakeFile("file.txt");
	ASSERT_EQ(mkdir(PathOf("sub").c_str(), 0700), 0);
	ASSERT_EQ(symlink(PathOf("sub").c_str(), PathOf("link-to-sub").c_str()), 0);
	ASSERT_EQ(symlink(PathOf("file.txt").c_str(), PathOf("link-to-file").c_str()), 0);
	ASSERT_EQ(symlink("/nonexistent", PathOf("dangling").c_str()), 0);

	ASSERT_EQ(fLister->Open(fDir.c_str()), 0);
	// A link gets the flag of what it points to, and a link to nothing is still listed, with 0.
	// The map sorts the names, so the order in which the system returns them does not matter.
	const std::map<std::string, uint32_t> expected = {
		{".", zDirectory::kIsDirectory},
		{"..", zDirectory::kIsDirectory},
		{"file.txt", 0},
		{"sub", zDirectory::kIsDirectory},
		{"link-to-sub", zDirectory::kIsDirectory},
		{"link-to-file", 0},
		{"dangling", 0},
	};
	EXPECT_EQ(ListAll(false), expected);

	// Restart lists again from the start, with the opened path in front.
	ASSERT_EQ(fLister->Restart(), 0);
	std::map<std::string, uint32_t> full = ListAll(true);
	ASSERT_EQ(full.size(), expected.size());
	for (const auto& [name, flags] : expected)
		EXPECT_EQ(full[fDir + "/" + name], flags) << name;
}

TEST_F(zDirectoryTest, EntryForIndexCountsOnlyUnskippedEntries)
{
	MakeFile("only");
	ASSERT_EQ(mkdir(PathOf("folder").c_str(), 0700), 0);
	ASSERT_EQ(fLister->Open(fDir.c_str()), 0);

	zString name;
	// The last argument names the flags to skip. Without ".", ".." and "folder", the file is index
	// 0 wherever it stands in the listing.
	EXPECT_EQ(fLister->EntryForIndex(0, &name, false, zDirectory::kIsDirectory), 0);
	EXPECT_STREQ(name, "only");
	// A search moves the position on, so the index counts from the first entry again only after
	// Restart.
	ASSERT_EQ(fLister->Restart(), 0);
	EXPECT_EQ(fLister->EntryForIndex(1, &name, false, zDirectory::kIsDirectory), -1);
	ASSERT_EQ(fLister->Restart(), 0);
	EXPECT_EQ(fLister->EntryForIndex(3, &name, true, 0), 0);  // four entries in all
	EXPECT_EQ(fLister->EntryForIndex(0, &name, true, 0), -1);  // from the current position
}

TEST_F(zDirectoryTest, CreatesChecksAndRemovesDirectories)
{
	std::string made = PathOf("made");
	std::string nested = PathOf("missing/deeper");
	MakeFile("plain");

	EXPECT_FALSE(zDirectory::Exists(made.c_str()));
	EXPECT_EQ(zDirectory::MakeSureExists(made.c_str()), 0);
	EXPECT_TRUE(zDirectory::Exists(made.c_str()));
	EXPECT_EQ(zDirectory::MakeSureExists(made.c_str()), 0);  // already there
	// "missing" does not exist, so the call must fail and not make both levels.
	EXPECT_EQ(zDirectory::MakeSureExists(nested.c_str()), -1);  // one level only
	// A plain file does not count: Exists answers for directories only.
	EXPECT_FALSE(zDirectory::Exists(PathOf("plain").c_str()));
	EXPECT_FALSE(zDirectory::Exists(""));
	EXPECT_FALSE(zDirectory::Exists(nullptr));

	// Unlike MakeSureExists, Create fails when the directory is already there.
	EXPECT_EQ(fLister->Create(made.c_str()), -1);
	EXPECT_EQ(fLister->Delete(fDir.c_str()), -1);  // not empty
	EXPECT_EQ(fLister->Delete(made.c_str()), 0);
	EXPECT_FALSE(zDirectory::Exists(made.c_str()));
	// The folder has just been deleted, so Open fails, and the lister must then give no entries.
	EXPECT_EQ(fLister->Open(made.c_str()), -1);
	zString name;
	uint32_t flags = 0;
	EXPECT_EQ(fLister->GetNextFile(&name, &flags, false), -1);
}
