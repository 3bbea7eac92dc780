/*
 * Draws a title into plain memory and measures where its light text lies, for tests that compare
 * layout. A title description can first have its text keys replaced with English, then be drawn at
 * a media time, and the resulting pixels go to qoLightInk with the same width and height.
 */
#include "qoTitleInk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "roVeilRenderer.h"
#include "zColor.h"
#include "zRecord.h"
#include "zRect.h"
#include "zStringID.h"

namespace {

// Reads the files whose names start with "patois" and contain "_en.xml". An entry counts only when
// s is its first attribute; if a key occurs twice, the one read last wins.
std::map<std::string, std::string> english_texts(const char* resources)
{
	std::map<std::string, std::string> texts;
	const std::regex entry("<([A-Za-z0-9_]+) s=\"([^\"]*)\"");
	for (const auto& file : std::filesystem::directory_iterator(resources)) {
		const std::string name = file.path().filename().string();
		if (name.rfind("patois", 0) != 0 || name.find("_en.xml") == std::string::npos)
			continue;
		std::ifstream in(file.path());
		std::stringstream text;
		text << in.rdbuf();
		const std::string content = text.str();
		for (std::sregex_iterator i(content.begin(), content.end(), entry), end; i != end; ++i)
			texts[(*i)[1]] = (*i)[2];
	}
	return texts;
}

// Works down through all children, so nested texts are replaced too.
void localise(zRecord& record, const std::map<std::string, std::string>& texts)
{
	const zVarID textKey = zStringID::ID("text");
	if (const char* key = record.AsCString(textKey, nullptr); key != nullptr) {
		if (const auto found = texts.find(key); found != texts.end())
			record.SetCString(textKey, found->second.c_str());
	}
	for (zRecord* child : record.Children())
		localise(*child, texts);
}

}  // namespace

qoDrawnTitle::qoDrawnTitle(const zRecord& description, int32_t width, int32_t height)
	: fWidth(width), fHeight(height), fTitle(fFonts, description)
{
}

std::vector<uint32_t> qoDrawnTitle::At(int64_t time)
{
	std::vector<uint32_t> pixels(size_t(fWidth) * size_t(fHeight));
	const zColor clear(0, 0, 0, 0);
	// The rectangle names its last pixel, not one past it, and a row takes four bytes per pixel:
	// 640 by 360 gives corners 639 and 359 and 2560 bytes.
	EXPECT_EQ(fTitle.BuildToBuffer(pixels.data(), zRect(0, 0, fWidth - 1, fHeight - 1), fWidth * 4, fProvider,
				  roVeilRenderer::kAllLayers, time, &clear),
		0);
	return pixels;
}

void qoLocaliseTitle(zRecord& title, const char* resources)
{
	localise(title, english_texts(resources));
}

qoInk qoLightInk(const std::vector<uint32_t>& pixels, int32_t width, int32_t height)
{
	qoInk ink;
	bool lastRowInked = false;
	for (int32_t y = 0; y < height; y++) {
		bool inked = false;
		for (int32_t x = 0; x < width; x++) {
			const uint32_t word = pixels[size_t(y) * size_t(width) + size_t(x)];
			// Both must exceed 160, so pure red is skipped; blue and alpha do not matter.
			if (((word >> 16) & 0xFF) <= 160 || ((word >> 8) & 0xFF) <= 160)
				continue;
			inked = true;
			if (ink.left < 0 || x < ink.left)
				ink.left = x;
			ink.right = std::max(ink.right, x);
		}
		if (inked) {
			if (ink.top < 0)
				ink.top = y;
			ink.bottom = y;
			// A line begins where an inked row follows an empty one: ink in rows 10 to 19 and 30
			// to 39 makes 2 lines.
			if (!lastRowInked)
				ink.lines++;
		}
		lastRowInked = inked;
	}
	return ink;
}
