/*
 * Gives the drawing tests fixed fonts, pixel access, shell runs and scratch folders. The pixel
 * readers lock the picture only while they read, and return transparent or empty results when the
 * lock fails.
 */
#include "clTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

#include "clPicture.h"
#include "zTestPaths.h"

namespace {

// Runs during static initialisation, so the variable is set before main starts; the 1 replaces a
// value already in the environment.
const bool gFontsPinned = [] {
	setenv("FONTCONFIG_FILE", zTestPath("Z_TEST_DATA_DIR", "fonts.conf").c_str(), 1);
	return true;
}();

}  // namespace

zColor clTestPixel(clPicture& picture, int32_t x, int32_t y)
{
	uint32_t* pixels = nullptr;
	uint32_t rowBytes = 0;
	if (picture.LockPixels(&pixels, &rowBytes) < 0)
		return zColor(0, 0, 0, 0);
	uint32_t word = pixels[size_t(y) * (rowBytes / 4) + size_t(x)];
	picture.UnlockPixels();
	zColor color;
	color.SetARGB(word);
	return color;
}

zRect clTestInkBounds(clPicture& picture, uint8_t threshold)
{
	zRect ink(picture.Width(), picture.Height(), -1, -1);
	uint32_t* pixels = nullptr;
	uint32_t rowBytes = 0;
	if (picture.LockPixels(&pixels, &rowBytes) < 0)
		return ink;
	for (int32_t y = 0; y < picture.Height(); y++)
		for (int32_t x = 0; x < picture.Width(); x++)
			if ((pixels[size_t(y) * (rowBytes / 4) + size_t(x)] >> 24) > threshold)
				ink.Union(zRect(x, y, x, y));
	picture.UnlockPixels();
	return ink;
}

std::string clTestRun(const std::string& command, int* status)
{
	std::string output;
	FILE* pipe = popen(command.c_str(), "re");
	if (pipe == nullptr) {
		*status = -1;
		return output;
	}
	char buffer[4096];
	size_t n;
	while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		output.append(buffer, n);
	// The output is read to its end first, since a child blocked on a full pipe would never exit.
	int raw = pclose(pipe);
	*status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
	return output;
}

std::string clTestMakeFolder()
{
	char pattern[] = "/tmp/tovar-test-XXXXXX";
	// mkdtemp fills in the array in place, and the returned string copies it.
	return mkdtemp(pattern) != nullptr ? pattern : "";
}
