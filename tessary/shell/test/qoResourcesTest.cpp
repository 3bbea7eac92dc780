#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "bAssetManager.h"
#include "bKeys.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

const std::filesystem::path kResources = std::filesystem::path(zTestPath("TESSARY_RESOURCES_DIR"));

// The width and height from a PNG's header; false when it is none.
bool png_size(const std::filesystem::path& path, uint32_t* width, uint32_t* height)
{
	FILE* file = std::fopen(path.c_str(), "rb");
	if (file == nullptr)
		return false;
	unsigned char head[24];
	const bool read = std::fread(head, 1, sizeof(head), file) == sizeof(head);
	std::fclose(file);
	if (!read || head[1] != 'P' || head[2] != 'N' || head[3] != 'G')
		return false;
	*width = uint32_t(head[16]) << 24 | uint32_t(head[17]) << 16 | uint32_t(head[18]) << 8 | head[19];
	*height = uint32_t(head[20]) << 24 | uint32_t(head[21]) << 16 | uint32_t(head[22]) << 8 | head[23];
	return true;
}

std::string text_of(const std::filesystem::path& path)
{
	std::ifstream file(path);
	std::stringstream text;
	text << file.rdbuf();
	return text.str();
}

// The English text of every key the language files hold.
std::map<std::string, std::string> resources_english_texts()
{
	std::map<std::string, std::string> texts;
	const std::regex entry("<([A-Za-z0-9_]+) s=\"([^\"]*)\"");
	for (const auto& file : std::filesystem::directory_iterator(kResources)) {
		const std::string name = file.path().filename().string();
		if (name.rfind("patois", 0) != 0)
			continue;
		const std::string text = text_of(file.path());
		for (std::sregex_iterator i(text.begin(), text.end(), entry), end; i != end; ++i)
			texts[(*i)[1]] = (*i)[2];
	}
	return texts;
}

}  // namespace

TEST(qoResources, ListsAreWellFormed)
{
	for (const char* list : { "scene_list.xml", "matte_list.xml", "veil_templates.xml", "veil_private.xml" }) {
		const std::string command = "xmllint --noout " + (kResources / list).string() + " 2>&1";
		EXPECT_EQ(std::system(command.c_str()), 0) << list;
	}
}

TEST(qoResources, PicturesAreThere)
{
	for (const char* picture : { "A.jpg", "B.jpg", "C.jpg", "noicon.png", "audio_icon.png", "AppIcon128x128.png",
			 "missing_media.png", "spinner6by4.png" })
		EXPECT_TRUE(std::filesystem::is_regular_file(kResources / picture)) << picture;
	uint32_t width = 0;
	uint32_t height = 0;
	ASSERT_TRUE(png_size(kResources / "spinner6by4.png", &width, &height));
	EXPECT_EQ(width, 6u * 32u);
	EXPECT_EQ(height, 4u * 32u);
	ASSERT_TRUE(png_size(kResources / "AppIcon128x128.png", &width, &height));
	EXPECT_EQ(width, 128u);
	EXPECT_EQ(height, 128u);
}

// The scene and matte lists load as a session loads them; their entries
// make no renderers, so no mold is needed.
TEST(qoResources, SceneAndMatteListsLoad)
{
	bAssetManager manager(nullptr, nullptr);
	ASSERT_EQ(manager.LoadAssetList((kResources / "scene_list.xml").c_str(), false, nullptr), 0);
	EXPECT_NE(manager.FindByUniqueId("one_quad"), 0);
	const std::string mattes = (kResources / "mattes").string();
	ASSERT_EQ(manager.LoadAssetList((kResources / "matte_list.xml").c_str(), false, mattes.c_str()), 0);
	for (const char* unique : { "matte_wipe_left_right", "matte_wipe_top_bottom", "matte_iris" }) {
		zRecord matte;
		ASSERT_EQ(manager.GetAsset(manager.FindByUniqueId(unique), &matte), 0) << unique;
		EXPECT_TRUE(std::filesystem::is_regular_file(matte.AsCString(kKeyResolvedPath, ""))) << unique;
	}
}

// The title templates' names, categories and sample lines are keys the
// template grid and the title show in the user's language.
TEST(qoResources, TitleTemplatesHaveEnglishTexts)
{
	const std::map<std::string, std::string> texts = resources_english_texts();
	const std::string templates = text_of(kResources / "veil_templates.xml");
	const std::regex key(" (name|category|text)=\"([^\"]+)\"");
	int32_t keys = 0;
	for (std::sregex_iterator i(templates.begin(), templates.end(), key), end; i != end; ++i, keys++)
		EXPECT_TRUE(texts.count((*i)[2]) == 1) << (*i)[2];
	EXPECT_GT(keys, 0);
}

// The application's own titles show their lines in the user's language.
TEST(qoResources, PrivateTitlesHaveEnglishTexts)
{
	const std::map<std::string, std::string> texts = resources_english_texts();
	const std::string titles = text_of(kResources / "veil_private.xml");
	const std::regex key(" text=\"([^\"]+)\"");
	int32_t keys = 0;
	for (std::sregex_iterator i(titles.begin(), titles.end(), key), end; i != end; ++i, keys++)
		EXPECT_TRUE(texts.count((*i)[1]) == 1) << (*i)[1];
	EXPECT_GT(keys, 0);
}

// The camera selector's rename buttons name what they do; the question
// "rename_camera" belongs to the dialog they open.
TEST(qoResources, CameraRenameButtonsHaveATitleOfTheirOwn)
{
	const std::map<std::string, std::string> texts = resources_english_texts();
	ASSERT_EQ(texts.count("rename_camera"), 1u);
	const std::string gui = text_of(kResources / "alias_camera_selector_gui.xml");
	const std::regex button("<eButton name=\"qox_[a-f]_rename\" title=\"([^\"]*)\" command=\"cmd_qox_[a-f]_rename\"");
	int32_t buttons = 0;
	for (std::sregex_iterator i(gui.begin(), gui.end(), button), end; i != end; ++i, buttons++) {
		const std::string key = (*i)[1];
		ASSERT_EQ(texts.count(key), 1u) << key << " has no English text";
		EXPECT_NE(texts.at(key), texts.at("rename_camera")) << key;
	}
	EXPECT_EQ(buttons, 6);
}
