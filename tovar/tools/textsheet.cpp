// Draws text in each justification, with a shadow and in outline into
// pictures and writes them as PNG files, or prints a text's extent:
//   tovar_textsheet <folder> [family]
//   tovar_textsheet --measure <family> <size> <text>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "clATSU.h"
#include "clFont.h"
#include "clPicture.h"

namespace {

// The zRect edges below are inclusive, so the last pixel of a picture is at 319, 119.
constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 120;

// Returns 1 on failure and 0 on success, so that main can add the results up as a count of
// failures.
int write_sample(const std::string& path, const clFont& font, const char* text)
{
	clPicture picture;
	// Leaves an 8 pixel margin on all sides: x runs from 8 to 311 and y from 8 to 111, 304 by 104
	// pixels.
	const zRect frame(8, 8, kWidth - 9, kHeight - 9);
	// The order matters: background, then frame, then text over both. The first step that fails
	// ends the chain, so a picture with a failed drawing step is not written.
	if (picture.Create(kWidth, kHeight, 0, nullptr) < 0
		|| picture.DrawColor(zColor(240, 240, 232, 255), zRect(0, 0, kWidth - 1, kHeight - 1), false) < 0
		|| picture.DrawColor(zColor(200, 210, 230, 255), frame, false) < 0
		|| picture.DrawString(text, -1, font, zPoint(frame.left, frame.top), &frame) < 0
		|| picture.WriteToFile(path.c_str(), 0) < 0) {
		std::fprintf(stderr, "tovar_textsheet: cannot write %s\n", path.c_str());
		return 1;
	}
	std::printf("%s\n", path.c_str());
	return 0;
}

int measure(const char* family, const char* size, const char* text)
{
	clFont font;
	font.SetRequiredUTF8(family, "", std::atoi(size));
	clATSU atsu;
	zRect bounds;
	if (atsu.StringBounds(nullptr, font, text, &bounds, 0) < 0) {
		std::fprintf(stderr, "tovar_textsheet: cannot measure the text\n");
		return 1;
	}
	// Both edges belong to the bounds, hence the added 1: left 0 and right 99 make a width of 100.
	std::printf("%d %d\n", bounds.right - bounds.left + 1, bounds.bottom - bounds.top + 1);
	return 0;
}

}  // namespace

int main(int argc, char** argv)
{
	// Has to come before the count check, which would reject these five arguments.
	if (argc == 5 && std::strcmp(argv[1], "--measure") == 0)
		return measure(argv[2], argv[3], argv[4]);
	if (argc < 2 || argc > 3) {
		std::fprintf(stderr, "usage: tovar_textsheet <folder> [family]\n"
		                     "       tovar_textsheet --measure <family> <size> <text>\n");
		return 2;
	}
	const std::string folder = argv[1];
	mkdir(folder.c_str(), 0755);  // an existing folder is fine
	const char* family = argc == 3 ? argv[2] : "DejaVu Sans";

	int failures = 0;
	// Each string is used three times: "lt" selects the justification, names justify_lt.png and is
	// the text drawn.
	const char* kJustifications[] = {"lt", "ht", "rt", "lv", "c", "rv", "lb", "hb", "rb"};
	for (const char* letters : kJustifications) {
		clFont font;
		font.SetRequiredUTF8(family, "", 24);
		font.SetJustification(clFont::JustificationFromString(letters));
		font.SetGlyphColor(zColor(20, 30, 90, 255));
		failures += write_sample(folder + "/justify_" + letters + ".png", font, letters);
	}

	clFont shadowed;
	shadowed.SetRequiredUTF8(family, "b", 36);
	shadowed.SetJustification(clFont::JustificationFromString("c"));
	shadowed.SetGlyphColor(zColor(255, 255, 255, 255));
	shadowed.SetShadow(zColor(0, 0, 0, 200), zPoint(4, 4), 4);
	failures += write_sample(folder + "/shadow.png", shadowed, "Shadowed");

	clFont outlined;
	outlined.SetRequiredUTF8(family, "o", 48);
	outlined.SetJustification(clFont::JustificationFromString("c"));
	outlined.SetGlyphColor(zColor(200, 40, 40, 255));
	failures += write_sample(folder + "/outline.png", outlined, "Outline");
	// A failed sample doesn't stop the later ones; one or more failures give exit code 1, while
	// wrong usage gives 2.
	return failures == 0 ? 0 : 1;
}
