#include "clPictureProvider.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "clPicture.h"
#include "clTestSupport.h"

namespace {

// Two search folders A and B, with a folder outside both.
class clProviderTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fRoot = clTestMakeFolder();
		ASSERT_FALSE(fRoot.empty());
		for (const char* sub : {"/A", "/B", "/A/sub", "/outside"})
			std::filesystem::create_directory(fRoot + sub);
	}
	void TearDown() override { std::filesystem::remove_all(fRoot); }

	// A 4x4 PNG of one colour.
	void write_png(const std::string& path, const zColor& color)
	{
		clPicture picture;
		ASSERT_EQ(picture.Create(4, 4, 0, nullptr), 0);
		ASSERT_EQ(picture.DrawColor(color, zRect(0, 0, 3, 3), false), 0);
		ASSERT_EQ(picture.WriteToFile((fRoot + path).c_str(), 0), 0);
	}

	std::string fRoot;
};

const zColor kRed(255, 0, 0, 255);
const zColor kBlue(0, 0, 255, 255);

zColor first_pixel(clPicture* picture)
{
	clPicture copy;
	if (picture == nullptr || copy.Copy(*picture) < 0)
		return zColor(0, 0, 0, 0);
	return clTestPixel(copy, 0, 0);
}

TEST_F(clProviderTest, CachesByNameAndCountsUses)
{
	write_png("/A/logo.png", kRed);
	clPathPictureProvider provider((fRoot + "/A").c_str());
	clPicture* first = provider.GetByURL("logo.png");
	ASSERT_NE(first, nullptr);
	// Read once: the file may go, the cached picture stays.
	std::filesystem::remove(fRoot + "/A/logo.png");
	EXPECT_EQ(provider.GetByURL("logo.png"), first);
	EXPECT_STREQ(first->UniqueID(), "logo.png");
	EXPECT_EQ(provider.UseCount("logo.png"), 2);
	provider.Return(first);
	EXPECT_EQ(provider.UseCount("logo.png"), 1);

	// A picture the provider never handed out changes nothing.
	clPicture stranger;
	stranger.SetUniqueID("other.png");
	provider.Return(&stranger);
	provider.Return(nullptr);
	EXPECT_EQ(provider.UseCount("logo.png"), 1);
	EXPECT_EQ(provider.GetByName("logo.png"), nullptr);
}

TEST_F(clProviderTest, FoldersAreSearchedInOrder)
{
	write_png("/A/both.png", kRed);
	write_png("/B/both.png", kBlue);
	write_png("/B/broken.png", kBlue);
	std::ofstream(fRoot + "/A/broken.png") << "not a picture";
	write_png("/B/only_b.png", kBlue);

	zString a((fRoot + "/A").c_str());
	zString b((fRoot + "/B").c_str());
	zList<const zString*> folders;
	folders.Append(&a);
	folders.Append(nullptr);
	folders.Append(&b);
	clPathPictureProvider provider(folders);
	EXPECT_EQ(first_pixel(provider.GetByURL("both.png")), kRed);
	EXPECT_EQ(first_pixel(provider.GetByURL("broken.png")), kBlue);
	EXPECT_EQ(first_pixel(provider.GetByURL("only_b.png")), kBlue);

	// Failures are not cached: a file that appears later is found.
	EXPECT_EQ(provider.GetByURL("late.png"), nullptr);
	EXPECT_EQ(provider.GetByURL("late.png"), nullptr);
	EXPECT_EQ(provider.UseCount("late.png"), -1);
	write_png("/B/late.png", kBlue);
	EXPECT_NE(provider.GetByURL("late.png"), nullptr);
}

// Names from templates cannot reach files outside the search folder, by
// their text or through links.
TEST_F(clProviderTest, NamesStayInsideTheFolder)
{
	write_png("/outside/secret.png", kRed);
	write_png("/A/sub/inner.png", kBlue);
	write_png("/A/..dots.png", kBlue);
	ASSERT_EQ(symlink((fRoot + "/outside/secret.png").c_str(), (fRoot + "/A/link.png").c_str()), 0);
	ASSERT_EQ(symlink((fRoot + "/outside").c_str(), (fRoot + "/A/out").c_str()), 0);
	ASSERT_EQ(symlink("sub/inner.png", (fRoot + "/A/inner_link.png").c_str()), 0);
	const std::string absolute = fRoot + "/outside/secret.png";

	struct Case {
		const char* name;
		bool found;
	};
	const Case kCases[] = {
		{"sub/inner.png", true},
		{"..dots.png", true},          // dots inside a name are fine
		{"inner_link.png", true},      // a link that stays inside
		{"../outside/secret.png", false},
		{"sub/../../outside/secret.png", false},
		{"sub/..", false},
		{"..", false},
		{absolute.c_str(), false},
		{"link.png", false},           // a link leading out
		{"out/secret.png", false},     // a linked folder leading out
		{"", false},
		{nullptr, false},
	};
	clPathPictureProvider provider((fRoot + "/A").c_str());
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
		EXPECT_EQ(provider.GetByURL(c.name) != nullptr, c.found);
	}
}

// Renderers on several threads share one provider: one picture is read,
// and every use is counted.
TEST_F(clProviderTest, SharedBetweenThreads)
{
	write_png("/A/logo.png", kRed);
	clPathPictureProvider provider((fRoot + "/A").c_str());
	constexpr int kThreads = 4;
	constexpr int kRounds = 200;
	std::atomic<clPicture*> seen{nullptr};
	std::atomic<int> mismatches{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++) {
		threads.emplace_back([&] {
			for (int i = 0; i < kRounds; i++) {
				clPicture* picture = provider.GetByURL("logo.png");
				clPicture* expected = nullptr;
				if (!seen.compare_exchange_strong(expected, picture) && expected != picture)
					mismatches++;
				if (i % 2 == 0)
					provider.Return(picture);
			}
		});
	}
	for (std::thread& t : threads)
		t.join();
	EXPECT_EQ(mismatches.load(), 0);
	EXPECT_EQ(provider.UseCount("logo.png"), kThreads * kRounds / 2);
}

}  // namespace
