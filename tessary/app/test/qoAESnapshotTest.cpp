// A script's snapshot of the live display goes only to an absolute path
// where nothing is yet; each refusal answers its code, and what was at the
// path keeps its bytes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "eAEDesc.h"
#include "eAEManager.h"
#include "eTestFolder.h"
#include "qoAEClasses.h"
#include "qoAppTestKit.h"

namespace {

namespace fs = std::filesystem;
using qoAppTestKit::FolderTree;
using qoAppTestKit::TestApp;

// The snapshot event on the first document; path null: no path parameter.
int32_t snapshot(const char* path)
{
	eAEDesc index;
	index.SetInt32(1);
	eAEDesc parameters;
	parameters.CreateRecord();
	parameters.PutKeyDesc(qoAESuite::kKeyDirectObject, eAEDesc::ObjectSpecifier('docu', 'indx', index, eAEDesc()));
	if (path != nullptr) {
		eAEDesc text;
		text.CreateString(path, -1);
		parameters.PutKeyDesc(qoAESuite::kKeySnapshotPath, text);
	}
	eAEDesc reply;
	return eAEManager::Dispatch(qoAESuite::kClass, qoAESuite::kSnapshot, parameters, reply);
}

std::string text_of(const std::string& path)
{
	std::ifstream in(path);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(AppScripting, ARefusedSnapshotAnswersItsCode)
{
	eTestFolder folder;
	const std::string existing = folder / "existing.png";
	const std::string link = folder / "link.png";
	const std::string kept = folder / "kept.txt";
	std::ofstream(existing) << "existing";
	std::ofstream(kept) << "kept";
	fs::create_symlink(kept, link);
	const std::string relative = "snapshot-" + std::to_string(getpid()) + ".png";
	const std::string nowhere = folder / "none/live.png";
	const struct {
		const char* name;
		const char* path;
		int32_t result;
	} cases[] = {
		{ "a file there", existing.c_str(), -48 },
		{ "a link there", link.c_str(), -48 },
		{ "a relative path", relative.c_str(), -43 },
		{ "a folder that does not exist", nowhere.c_str(), -43 },
		{ "no path", nullptr, -1715 },
	};
	FolderTree tree;
	TestApp app(tree);
	app.fScenario = [&](TestApp&) {
		for (const auto& c : cases) {
			SCOPED_TRACE(c.name);
			EXPECT_EQ(snapshot(c.path), c.result);
		}
	};
	ASSERT_EQ(app.RunToLoop(), 0);
	EXPECT_EQ(text_of(existing), "existing");
	EXPECT_EQ(text_of(kept), "kept");
	EXPECT_TRUE(fs::is_symlink(link));
	EXPECT_FALSE(fs::exists(relative));
	EXPECT_FALSE(fs::exists(folder / "none"));
}

}  // namespace
