#include "bDocumentFixture.h"
#include "bShotModelFixture.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bDocumentFile.h"
#include "bShotModel.h"
#include "roTheater.h"
#include "zErrors.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kVersion = 4;

class bDocumentFileSaveTest : public bFolderFixture<bShotModelFixture> {
protected:
	bDocumentFileSaveTest() : bFolderFixture("docsave") {}
	void SetUp() override
	{
		bFolderFixture::SetUp();
		AddClip("/media/clip.mov");
	}

	int32_t Save(const fs::path& path)
	{
		bDocumentFile file(fManager.get(), fModel.get());
		return file.WriteFile(path.c_str(), kVersion);
	}
	// The names in the folder other than the ones expected there.
	std::vector<std::string> Strays(std::initializer_list<const char*> expected) const
	{
		std::vector<std::string> strays;
		for (const auto& entry : fs::directory_iterator(fFolder)) {
			const std::string name = entry.path().filename().string();
			if (std::find(expected.begin(), expected.end(), name) == expected.end())
				strays.push_back(name);
		}
		return strays;
	}

	void AddClip(const char* url)
	{
		fFiles->SetStreams(url, { bFakeStream{} });
		ASSERT_GT(Add(Description("file", url)), 0);
	}
};

TEST_F(bDocumentFileSaveTest, ReplacesTheFileWholeAndNamesItsOwnPath)
{
	const fs::path path = fFolder / "show.xml";
	std::ofstream(path) << "the old document";
	fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
	ASSERT_EQ(Save(path), 0);
	EXPECT_EQ(output_of("xmlstarlet sel -t -v '/document/@original_document_path' '" + path.string() + "'"),
		path.string());
	EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
		fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
	EXPECT_EQ(Strays({ "show.xml" }), std::vector<std::string>());
	EXPECT_EQ(Save(fFolder / "new.xml"), 0);
	EXPECT_EQ(Strays({ "show.xml", "new.xml" }), std::vector<std::string>());
}

// Every file size limit below the document's own size makes the write
// fail partway, at a different byte.
TEST_F(bDocumentFileSaveTest, FailedWriteLeavesTheOldFileAsItWas)
{
	const fs::path path = fFolder / "show.xml";
	ASSERT_EQ(Save(path), 0);
	const std::string old = contents(path);
	ASSERT_GT(old.size(), 100u);
	// The new document differs from the old one, and is longer.
	AddClip("/media/another clip.mov");

	for (rlim_t limit : { rlim_t(0), rlim_t(1), rlim_t(64), rlim_t(old.size() - 1), rlim_t(old.size()) }) {
		// The write past the limit fails with EFBIG instead of ending the
		// process; the limit is changed in a child so no other thread of
		// the test program meets it.
		const pid_t child = fork();
		if (child == 0) {
			signal(SIGXFSZ, SIG_IGN);
			const rlimit small = { limit, limit };
			if (setrlimit(RLIMIT_FSIZE, &small) != 0)
				_exit(100);
			_exit(Save(path) == 0 ? 0 : 1);
		}
		ASSERT_GT(child, 0);
		int status = 0;
		ASSERT_EQ(waitpid(child, &status, 0), child);
		ASSERT_TRUE(WIFEXITED(status));
		EXPECT_EQ(WEXITSTATUS(status), 1) << "limit " << limit;
		EXPECT_EQ(contents(path), old) << "limit " << limit;
		EXPECT_EQ(Strays({ "show.xml" }), std::vector<std::string>()) << "limit " << limit;
	}
	ASSERT_EQ(Save(path), 0);
	EXPECT_GT(contents(path).size(), old.size());
}

TEST_F(bDocumentFileSaveTest, FailedRenameLeavesWhatWasThere)
{
	// A folder with something in it cannot be replaced by a file.
	const fs::path taken = fFolder / "taken.xml";
	fs::create_directories(taken / "inside");
	EXPECT_EQ(Save(taken), zerr_failed);
	EXPECT_TRUE(fs::is_directory(taken / "inside"));
	EXPECT_EQ(Strays({ "taken.xml" }), std::vector<std::string>());

	EXPECT_EQ(Save(fFolder / "missing" / "show.xml"), zerr_failed);
	bDocumentFile file(fManager.get(), fModel.get());
	EXPECT_EQ(file.WriteFile(nullptr, kVersion), -1);
	EXPECT_EQ(file.WriteFile("", kVersion), -1);
}

}  // namespace
