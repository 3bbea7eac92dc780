/*
 * Checks the conversion of a captured PNG into a JPEG with a shadow, optionally scaled down and
 * marked with a red circle. Each conversion test writes a white PNG into a test folder, converts
 * it and reads the JPEG back to check its size or pixels. The maximum width and the circle are
 * static settings, so they are put back after use.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "clPicture.h"
#include "eDocMakerHelper.h"
#include "eTestFolder.h"

namespace {

const zColor kBackground(248, 248, 248, 255);

// A white PNG of that size at path.
void write_png(const std::string& path, int32_t width, int32_t height)
{
	// The ASSERT macros only leave this helper, not the calling test, which goes on to its own
	// checks.
	clPicture picture;
	ASSERT_EQ(picture.Create(width, height, 0, nullptr), 0);
	// The rectangle's right and bottom are inclusive, hence the minus one: a width of 300 covers
	// columns 0 to 299.
	ASSERT_EQ(picture.DrawColor(zColor(255, 255, 255, 255), zRect(0, 0, width - 1, height - 1), false), 0);
	ASSERT_EQ(picture.WriteToFile(path.c_str(), 'qHgh'), 0);
}

// The first line a shell command prints; "" when it cannot run.
std::string run(const std::string& command)
{
	std::string out;
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return out;
	char line[256];
	if (fgets(line, sizeof line, pipe) != nullptr)
		out = line;
	pclose(pipe);
	// Strips the line end and padding, so that callers can compare the whole string.
	while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
		out.pop_back();
	return out;
}

uint32_t pixel_at(clPicture& picture, int32_t x, int32_t y)
{
	uint32_t* pixels = nullptr;
	uint32_t rowBytes = 0;
	if (picture.LockPixels(&pixels, &rowBytes) != 0)
		return 0;
	// rowBytes counts bytes and the pixels are 32 bits wide: with 1600 bytes a row, x = 5 and y =
	// 2 give index 2 * 400 + 5 = 805.
	const uint32_t value = pixels[size_t(y) * (rowBytes / 4) + size_t(x)];
	picture.UnlockPixels();
	return value;
}

// Red stands well above green where the circle's stroke lies.
bool is_red(clPicture& picture, int32_t x, int32_t y)
{
	const uint32_t p = pixel_at(picture, x, y);
	// JPEG changes colours slightly, so the gap between red and green is tested and not an exact
	// value; white and grey have hardly any gap.
	return int32_t((p >> 16) & 0xff) - int32_t((p >> 8) & 0xff) > 40;
}

// Restores the module-wide settings whatever the test set.
class DocMaker : public ::testing::Test {
protected:
	~DocMaker() override
	{
		eDocMakerHelper::SetMaxWidth(eDocMakerHelper::kDefaultMaxWidth);
		eDocMakerHelper::SetRedCircle(0, 0, 0, 0);
	}
	eTestFolder fFolder;
};

}  // namespace

TEST_F(DocMaker, ScalesOnlyPicturesWiderThanTheMaximum)
{
	struct Case {
		int32_t maxWidth;
		int32_t width;
		int32_t height;
		const char* size;  // of the JPEG, shadow included
	};
	// The shadow adds 9 pixels each way. At a maximum of 400, 800 x 600 first shrinks to 400 x 300
	// and ends as 409 x 309. Zero and negative maximums mean no limit.
	const Case cases[] = {
		{400, 300, 200, "309x209"},
		{400, 800, 600, "409x309"},
		{0, 800, 100, "809x109"},
		{-5, 500, 100, "509x109"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.size);
		eDocMakerHelper::SetMaxWidth(c.maxWidth);
		const std::string png = fFolder / "shot.png";
		write_png(png, c.width, c.height);
		ASSERT_EQ(eDocMakerHelper::Convert(png.c_str(), zRect(0, 0, c.width - 1, c.height - 1), kBackground), 0);
		const std::string jpg = fFolder / "shot.jpg";
		// A successful conversion removes the capture.
		EXPECT_FALSE(std::filesystem::exists(png));
		clPicture result;
		ASSERT_EQ(result.ReadFromFile(jpg.c_str()), 0);
		EXPECT_EQ(std::to_string(result.Width()) + "x" + std::to_string(result.Height()), c.size);
		// The outside tools agree, where they are installed.
		if (run("command -v identify djpeg | wc -l") == "2") {
			EXPECT_EQ(run("identify -format '%m %wx%h' " + jpg), std::string("JPEG ") + c.size);
			// P6 opens a binary colour PPM, the form djpeg writes for a colour JPEG.
			EXPECT_EQ(run("djpeg -pnm " + jpg + " | head -c 2"), "P6");
		}
	}
}

TEST(DocMakerCircle, StaysTwentyPixelsOutsideTheMarkAndTenInsideTheEdges)
{
	eDocMakerEllipse e;
	eDocMakerHelper::SetRedCircle(0, 0, 0, 0);
	EXPECT_FALSE(eDocMakerHelper::RedCircleRect(400, 300, &e));
	// The mark is given in fractions of the picture. In 400 x 300 it starts at 200, 150 and
	// measures 80 x 30; 20 pixels more on each side give 180, 130 and 120 x 70.
	eDocMakerHelper::SetRedCircle(0.5f, 0.5f, 0.2f, 0.1f);
	ASSERT_TRUE(eDocMakerHelper::RedCircleRect(400, 300, &e));
	EXPECT_FLOAT_EQ(e.x, 180);
	EXPECT_FLOAT_EQ(e.y, 130);
	EXPECT_FLOAT_EQ(e.width, 120);
	EXPECT_FLOAT_EQ(e.height, 70);
	// A mark over the whole picture would reach from -20 to 420 across, so the edges hold it to 10
	// and 390.
	eDocMakerHelper::SetRedCircle(0, 0, 1, 1);
	ASSERT_TRUE(eDocMakerHelper::RedCircleRect(400, 300, &e));
	EXPECT_FLOAT_EQ(e.x, 10);
	EXPECT_FLOAT_EQ(e.y, 10);
	EXPECT_FLOAT_EQ(e.x + e.width, 390);
	EXPECT_FLOAT_EQ(e.y + e.height, 290);
	// This test has no fixture to clear the circle for it.
	eDocMakerHelper::SetRedCircle(0, 0, 0, 0);
}

TEST_F(DocMaker, StrokesTheCircleOnTheShadowedPicture)
{
	// 391 x 291 grows to 400 x 300 with the shadow.
	const std::string png = fFolder / "mark.png";
	write_png(png, 391, 291);
	eDocMakerHelper::SetRedCircle(0, 0, 1, 1);
	ASSERT_EQ(eDocMakerHelper::Convert(png.c_str(), zRect(0, 0, 390, 290), kBackground), 0);
	clPicture result;
	ASSERT_EQ(result.ReadFromFile((fFolder / "mark.jpg").c_str()), 0);
	ASSERT_EQ(result.Width(), 400);
	// The ellipse spans 10 to 390 by 10 to 290, so these two points are the middles of its left
	// and top strokes. The points below lie outside it and at its unfilled centre.
	EXPECT_TRUE(is_red(result, 10, 150));
	EXPECT_TRUE(is_red(result, 200, 10));
	EXPECT_FALSE(is_red(result, 3, 150));
	EXPECT_FALSE(is_red(result, 200, 150));
}

TEST_F(DocMaker, AFailedWriteKeepsTheCaptureAndLeavesNoPartialFile)
{
	const std::string png = fFolder / "keep.png";
	write_png(png, 50, 40);
	// A folder where the JPEG should go: it can never be renamed into place.
	std::filesystem::create_directory(fFolder / "keep.jpg");
	EXPECT_EQ(eDocMakerHelper::Convert(png.c_str(), zRect(0, 0, 49, 39), kBackground), -1);
	EXPECT_TRUE(std::filesystem::exists(png));
	EXPECT_TRUE(std::filesystem::is_directory(fFolder / "keep.jpg"));
	int files = 0;
	for (const auto& entry : std::filesystem::directory_iterator(fFolder.Path()))
		files += entry.is_regular_file() ? 1 : 0;
	// Only the capture counts, since the blocking folder is no regular file; a leftover partial
	// JPEG would make it two.
	EXPECT_EQ(files, 1);
	EXPECT_EQ(eDocMakerHelper::Convert((fFolder / "missing.png").c_str(), zRect(0, 0, 9, 9), kBackground), -1);
	EXPECT_FALSE(std::filesystem::exists(fFolder / "missing.jpg"));
}
