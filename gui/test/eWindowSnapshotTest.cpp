/*
 * Checks the finishing of a window snapshot: painting the corner masks into a picture and writing
 * the picture to a file. The pictures are filled with one known colour first, so a changed pixel
 * shows at once. The file tests work in a folder of their own and also look at what is left there
 * after a failed write.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "clPicture.h"
#include "eTestFolder.h"
#include "eWindowSnapshot.h"

namespace {

// Its red, green and blue differ, while a mask value is painted as grey, so a painted pixel cannot
// be mistaken for an untouched one.
constexpr uint32_t kPattern = 0xff336699u;

// A picture of width x height filled with one opaque colour.
void make_filled(clPicture& picture, int32_t width, int32_t height)
{
	ASSERT_EQ(picture.Create(width, height, 0, nullptr), 0);
	uint32_t* pixels = nullptr;
	uint32_t rowBytes = 0;
	ASSERT_EQ(picture.LockPixels(&pixels, &rowBytes), 0);
	// rowBytes counts bytes and a pixel takes four, so the step from row to row is rowBytes / 4
	// and not the width. With rows of 80 bytes, pixel (3, 2) is at 2 * 20 + 3 = 43.
	for (int32_t y = 0; y < height; y++)
		for (int32_t x = 0; x < width; x++)
			pixels[y * (rowBytes / 4) + x] = kPattern;
	picture.UnlockPixels();
}

uint32_t window_snapshot_pixel_at(clPicture& picture, int32_t x, int32_t y)
{
	uint32_t* pixels = nullptr;
	uint32_t rowBytes = 0;
	// EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
	// function that has one.
	EXPECT_EQ(picture.LockPixels(&pixels, &rowBytes), 0);
	const uint32_t value = pixels[y * (rowBytes / 4) + x];
	picture.UnlockPixels();
	return value;
}

std::string contents(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(eWindowSnapshot, CornersTakeTheMaskValuesAndZeroCellsKeepTheirPixels)
{
	const int32_t width = 20;
	clPicture picture;
	make_filled(picture, width, 10);
	eWindowSnapshot::SplatCorners(picture);
	struct Corner {
		const uint8_t (*mask)[eWindowSnapshot::kCornerSide];
		int32_t left;
	};
	// The right mask starts six pixels before the edge, here at 20 - 6 = 14.
	for (const Corner& corner : {Corner{eWindowSnapshot::kLeftCorner, 0}, Corner{eWindowSnapshot::kRightCorner, width - 6}}) {
		for (int32_t r = 0; r < 6; r++) {
			for (int32_t c = 0; c < 6; c++) {
				const uint32_t v = corner.mask[r][c];
				// A mask cell of 0 leaves the pixel alone; another value becomes an opaque grey,
				// such as 245 to 0xfff5f5f5.
				const uint32_t expected = v == 0 ? kPattern : 0xff000000u | v << 16 | v << 8 | v;
				EXPECT_EQ(window_snapshot_pixel_at(picture, corner.left + c, r), expected) << corner.left + c << "," << r;
			}
		}
	}
	// One pixel between the corners and one just below the six rows must stay as they were.
	EXPECT_EQ(window_snapshot_pixel_at(picture, 10, 0), kPattern);
	EXPECT_EQ(window_snapshot_pixel_at(picture, 0, 6), kPattern);
}

TEST(eWindowSnapshot, CornersOfATinyPictureStayInside)
{
	clPicture picture;
	make_filled(picture, 3, 2);
	eWindowSnapshot::SplatCorners(picture);
	// The right corner starts at x = -3 and is painted over the left one.
	EXPECT_EQ(window_snapshot_pixel_at(picture, 0, 0), 0xff000000u | 245u << 16 | 245u << 8 | 245u);
	// Starting at -3, picture pixel (1, 1) falls on row 1, column 4 of the right mask.
	EXPECT_EQ(window_snapshot_pixel_at(picture, 1, 1), 0xff000000u | 244u << 16 | 244u << 8 | 244u);
	EXPECT_EQ(window_snapshot_pixel_at(picture, 0, 1), 0xff000000u | 242u << 16 | 242u << 8 | 242u);
}

TEST(eWindowSnapshot, WritesTheDocumentationPicture)
{
	eTestFolder folder;
	clPicture picture;
	make_filled(picture, 40, 30);
	const std::string path = folder / "window.png";
	ASSERT_EQ(eWindowSnapshot::Write(picture, zRect(0, 0, 39, 29), path.c_str(), true), 0);
	// The documentation picture goes to a .jpg beside the path given, and nothing may appear under
	// the .png name. It comes out 9 pixels wider than the 40 put in.
	EXPECT_FALSE(std::filesystem::exists(path));
	clPicture result;
	ASSERT_EQ(result.ReadFromFile((folder / "window.jpg").c_str()), 0);
	EXPECT_EQ(result.Width(), 49);
}

TEST(eWindowSnapshot, AnUnwritableFolderAnswersMinusOneAndKeepsTheOldFile)
{
	eTestFolder folder;
	folder.Write("old.png", "old bytes");
	clPicture picture;
	make_filled(picture, 8, 8);
	// A path through a plain file cannot be written even by root.
	EXPECT_EQ(eWindowSnapshot::Write(picture, zRect(0, 0, 7, 7), (folder / "old.png/x.png").c_str(), false), -1);
	EXPECT_EQ(contents(folder / "old.png"), "old bytes");
	// A folder at the path itself: the file cannot be renamed into place.
	std::filesystem::create_directory(folder / "busy.png");
	EXPECT_EQ(eWindowSnapshot::Write(picture, zRect(0, 0, 7, 7), (folder / "busy.png").c_str(), false), -1);
	EXPECT_EQ(eWindowSnapshot::Write(picture, zRect(0, 0, 7, 7), "", false), -1);
	// Counts plain files only, so the folder busy.png is left out. Just old.png may remain: a
	// failed write must not leave a partial file behind.
	int files = 0;
	for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
		files += entry.is_regular_file() ? 1 : 0;
	EXPECT_EQ(files, 1);
}
