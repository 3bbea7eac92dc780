/*
 * Finishes a captured picture and saves it to a file. For a whole window it first paints grey
 * pixels over the two top corners, then writes the picture and passes the path on to
 * eDocMakerHelper::Convert.
 */
#include "eWindowSnapshot.h"

#include "clPicture.h"
#include "eDocMakerHelper.h"

const uint8_t eWindowSnapshot::kLeftCorner[kCornerSide][kCornerSide] = {
	{248, 247, 245, 244, 240, 221},
	{245, 244, 242, 221, 195, 0},
	{243, 241, 215, 197, 0, 0},
	{240, 221, 197, 0, 0, 0},
	{236, 195, 0, 0, 0, 0},
	{221, 0, 0, 0, 0, 0},
};

const uint8_t eWindowSnapshot::kRightCorner[kCornerSide][kCornerSide] = {
	{221, 240, 244, 245, 245, 245},
	{0, 195, 221, 242, 244, 245},
	{0, 0, 197, 215, 241, 243},
	{0, 0, 0, 197, 221, 240},
	{0, 0, 0, 0, 195, 236},
	{0, 0, 0, 0, 0, 221},
};

void eWindowSnapshot::SplatCorner(clPicture& picture, const uint8_t (&mask)[kCornerSide][kCornerSide], int32_t x,
	int32_t y)
{
	uint32_t* pixels = nullptr;
	uint32_t rowBytes = 0;
	if (picture.LockPixels(&pixels, &rowBytes) != 0)
		return;
	const int32_t width = picture.Width();
	const int32_t height = picture.Height();
	for (int32_t r = 0; r < kCornerSide; r++) {
		for (int32_t c = 0; c < kCornerSide; c++) {
			const uint32_t v = mask[r][c];
			const int64_t px = int64_t(x) + c;
			const int64_t py = int64_t(y) + r;
			// A mask value of 0 keeps the captured pixel. Pixels outside the picture are skipped,
			// so narrow pictures work: at width 4 the right corner starts at x = -2, and mask
			// columns 2 to 5 land on 0 to 3.
			if (v == 0 || px < 0 || py < 0 || px >= width || py >= height)
				continue;
			// Rows are rowBytes apart, which may be more than the width. Value 221 becomes
			// 0xffdddddd.
			pixels[size_t(py) * (rowBytes / 4) + size_t(px)] = 0xff000000u | v << 16 | v << 8 | v;
		}
	}
	picture.UnlockPixels();
}

void eWindowSnapshot::SplatCorners(clPicture& picture)
{
	SplatCorner(picture, kLeftCorner, 0, 0);
	SplatCorner(picture, kRightCorner, picture.Width() - kCornerSide, 0);
}

int32_t eWindowSnapshot::Write(clPicture& captured, const zRect& rect, const char* path, bool wholeWindow)
{
	if (path == nullptr || *path == '\0' || captured.IsEmpty())
		return -1;
	// The corners must be painted before the write to appear in the file.
	if (wholeWindow)
		SplatCorners(captured);
	if (captured.WriteToFile(path, 'qHgh') != 0)
		return -1;
	eDocMakerHelper::Convert(path, rect, zColor(248, 248, 248, 255));
	return 0;
}
