/*
 * Checks three mgQTUtils helpers: the probe that tells whether a path can be written, the
 * resolving of a path through links, and the rule that decides whether a disk cache can be used.
 * The first two run against the real file system, in a temporary folder made before each test and
 * removed after it. The third works on tables in memory and touches no disk.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "mgErrors.h"
#include "mgQTUtils.h"
#include "zString.h"

namespace {

namespace fs = std::filesystem;

// A folder of the test's own, removed after it.
class mgFiles : public testing::Test {
protected:
	void SetUp() override
	{
		std::string pattern = (fs::temp_directory_path() / "mgFiles_XXXXXX").string();
		// mkdtemp writes the chosen name over the six X's in place, so it needs a buffer it may
		// change, and pattern holds the real folder name only after this call.
		ASSERT_NE(mkdtemp(pattern.data()), nullptr);
		fFolder = pattern;
	}
	void TearDown() override
	{
		std::error_code ignored;
		// The writable test takes the owner's write right away, and entries cannot be removed from
		// such a folder, so the rights come back first. Errors go to a code nobody reads: a failed
		// cleanup does not fail the test.
		fs::permissions(fFolder, fs::perms::owner_all, ignored);
		fs::remove_all(fFolder, ignored);
	}
	std::string path(const char* name) const { return (fFolder / name).string(); }

	fs::path fFolder;
};

std::string contents(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(mgFiles, TheWritableProbeKeepsAnExistingMovieWhole)
{
	const std::string movie = path("take.mov");
	std::ofstream(movie, std::ios::binary) << "a recorded movie";
	EXPECT_EQ(mgQTUtils::MakeWritableFSSpec(movie.c_str()), 0);
	EXPECT_EQ(contents(movie), "a recorded movie");

	const std::string fresh = path("fresh.mov");
	EXPECT_EQ(mgQTUtils::MakeWritableFSSpec(fresh.c_str()), 0);
	EXPECT_FALSE(fs::exists(fresh));  // the probe's own file is gone again

	EXPECT_EQ(mgQTUtils::MakeWritableFSSpec(path("no/such/folder.mov").c_str()), mgerr_not_writable);
	EXPECT_EQ(mgQTUtils::MakeWritableFSSpec(""), mgerr_not_writable);
	if (geteuid() != 0) {  // root writes anywhere
		// Read and search without write: the folder can still be entered, but no file can be made
		// in it.
		fs::permissions(fFolder, fs::perms::owner_read | fs::perms::owner_exec);
		EXPECT_EQ(mgQTUtils::MakeWritableFSSpec(path("locked.mov").c_str()), mgerr_not_writable);
	}
}

TEST_F(mgFiles, PathsResolveThroughLinks)
{
	const std::string target = path("target.mov");
	std::ofstream(target) << "x";
	fs::create_symlink(target, path("link.mov"));
	zString text(path("link.mov").c_str());
	EXPECT_EQ(mgQTUtils::GetAliasResolvedPath(text), 0);
	// The expected side is made canonical too, because the temporary folder's own path may run
	// through a link.
	EXPECT_EQ(std::string(text.String()), fs::canonical(target).string());

	zString missing(path("missing.mov").c_str());
	EXPECT_EQ(mgQTUtils::GetAliasResolvedPath(missing), mgerr_alias_resolve);
	EXPECT_EQ(std::string(missing.String()), path("missing.mov"));
	zString empty;
	EXPECT_EQ(mgQTUtils::GetAliasResolvedPath(empty), mgerr_alias_text);
}

TEST(mgDiskCache, EveryReferenceFromTheFirstMustBeTheAnchor)
{
	struct CacheCase {
		const char* what;
		std::map<int32_t, const char*> references;
		bool usable;
	};
	const CacheCase kCases[] = {
		{"one, the anchor", {{1, "/m.mov"}}, true},
		{"two, both the anchor", {{1, "/m.mov"}, {2, "/m.mov"}}, true},
		{"one elsewhere", {{1, "/m.mov"}, {2, "/other.mov"}}, false},
		{"none", {}, false},
		{"an index 0 is not one", {{0, "/m.mov"}}, false},
		{"the walk stops at an empty one", {{1, "/m.mov"}, {2, ""}, {3, "/other.mov"}}, true},
	};
	for (const CacheCase& c : kCases) {
		SCOPED_TRACE(c.what);
		// An index without an entry answers null, which is not the same as the empty string of the
		// last case; the walk has to cope with both.
		auto reference = [&](int32_t index) -> const char* {
			const auto found = c.references.find(index);
			return found != c.references.end() ? found->second : nullptr;
		};
		EXPECT_EQ(mgQTUtils::CanUseDiskCache("/m.mov", reference), c.usable);
	}
	// This reference has a path for every index, so the refusal has to come from the null anchor
	// and not from a walk that finds nothing.
	EXPECT_FALSE(mgQTUtils::CanUseDiskCache(nullptr, [](int32_t) { return "/m.mov"; }));
}

}  // namespace
