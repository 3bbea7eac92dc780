/*
 * Pictures are drawn in memory, written as PNG, JPEG or GIF, then checked from two sides:
 * ImageMagick reports what the file holds, and a second picture reads it back for a pixel
 * comparison. The fixture gives each test its own folder and a common 8 x 4 sample whose columns
 * run from opaque through translucent to clear. Calls that write or read return 0 on success and
 * -1 on refusal. A picture must be empty to be read into, so the tests take a new one for each
 * read that should succeed. The later tests cover refusals: blocked paths, absent files, broken
 * files and cut buffers.
 */
#include "clPicture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "clTestSupport.h"
#include "zBuffer.h"
#include "zTestPaths.h"

namespace fs = std::filesystem;

namespace {

std::string contents(const std::string& path)
{
	// A file that cannot be opened yields an empty string here, so callers that care must check
	// that it exists first.
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

// What identify says of a file: format, width and height ("PNG 4 3").
std::string identify(const std::string& path, const char* format = "%m %w %h")
{
	int status = 0;
	// The single quotes keep the shell from touching the format and the path, so neither may
	// contain a quote itself. On failure the prefix makes the result differ from any expected
	// text, and the message then shows up in the test output.
	std::string out = clTestRun(std::string("identify -format '") + format + "' '" + path + "' 2>&1", &status);
	return status == 0 ? out : "failed: " + out;
}

// The straight RGBA of pixel (x, y) as ImageMagick reads the file.
std::string magick_pixel(const std::string& path, int x, int y)
{
	char crop[64];
	std::snprintf(crop, sizeof(crop), "%dx%d+%d+%d", 1, 1, x, y);
	int status = 0;
	// fx channel values run from 0 to 1, so each is scaled to 255 and rounded by adding a half
	// before int() cuts it. An alpha of 128/255 becomes 128.5 and then 128.
	std::string out = clTestRun("convert '" + path + "' -crop " + crop
			+ " -depth 8 -format '%[fx:int(255*r+.5)],%[fx:int(255*g+.5)],%[fx:int(255*b+.5)],"
			  "%[fx:int(255*a+.5)]' info: 2>&1",
		&status);
	return out;
}

class clPictureFileTest : public testing::Test {
protected:
	void SetUp() override
	{
		int status = 0;
		clTestRun("command -v identify convert", &status);
		if (status != 0)
			GTEST_SKIP() << "ImageMagick is not installed (scripts/deps installs it)";
		fFolder = clTestMakeFolder();
		ASSERT_FALSE(fFolder.empty());
	}
	void TearDown() override
	{
		// googletest calls TearDown even after SetUp has skipped or failed, and then there may be
		// no folder to remove.
		if (!fFolder.empty())
			fs::remove_all(fFolder);
	}

	std::string PathOf(const std::string& name) const { return fFolder + "/" + name; }

	// 8 x 4: opaque red, green and blue, translucent colours, clear.
	static void MakeSample(clPicture& picture)
	{
		// Rectangles include both corners, so columns 0-1 are red, 2-3 green, 4 blue, 5 and 6
		// translucent, and 7 is never drawn. The tests rely on these columns by number. A failed
		// ASSERT leaves this helper but not the test that called it.
		ASSERT_EQ(picture.Create(8, 4, 0, nullptr), 0);
		ASSERT_EQ(picture.DrawColor(zColor(255, 0, 0, 255), zRect(0, 0, 1, 3), false), 0);
		ASSERT_EQ(picture.DrawColor(zColor(0, 255, 0, 255), zRect(2, 0, 3, 3), false), 0);
		ASSERT_EQ(picture.DrawColor(zColor(0, 0, 255, 255), zRect(4, 0, 4, 3), false), 0);
		ASSERT_EQ(picture.DrawColor(zColor(200, 100, 50, 128), zRect(5, 0, 5, 3), false), 0);
		ASSERT_EQ(picture.DrawColor(zColor(30, 60, 90, 40), zRect(6, 0, 6, 3), false), 0);
	}

	std::string fFolder;
};

void expect_same_pixels(clPicture& a, clPicture& b, int tolerance)
{
	// The sizes must agree before the loop, because its bounds come from a alone and are used to
	// address b as well.
	ASSERT_EQ(a.Width(), b.Width());
	ASSERT_EQ(a.Height(), b.Height());
	for (int32_t y = 0; y < a.Height(); y++) {
		for (int32_t x = 0; x < a.Width(); x++) {
			SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
			zColor p = clTestPixel(a, x, y);
			zColor q = clTestPixel(b, x, y);
			EXPECT_NEAR(p.red, q.red, tolerance);
			EXPECT_NEAR(p.green, q.green, tolerance);
			EXPECT_NEAR(p.blue, q.blue, tolerance);
			EXPECT_NEAR(p.alpha, q.alpha, tolerance);
		}
	}
}

TEST_F(clPictureFileTest, PNGRoundTripKeepsTranslucentPixels)
{
	clPicture sample;
	MakeSample(sample);
	const std::string path = PathOf("sample.png");
	ASSERT_EQ(sample.WriteToFile(path.c_str(), 0), 0);
	EXPECT_EQ(identify(path), "PNG 8 4");
	// The file holds straight colour, as other programs expect.
	EXPECT_EQ(magick_pixel(path, 0, 0), "255,0,0,255");
	// Column 7 is fully clear, so its colour has no meaning and only the alpha after the last
	// comma is compared.
	EXPECT_EQ(magick_pixel(path, 7, 0).substr(magick_pixel(path, 7, 0).rfind(',')), ",0");
	std::string translucent = magick_pixel(path, 5, 1);
	int r = 0, g = 0, b = 0, a = 0;
	ASSERT_EQ(std::sscanf(translucent.c_str(), "%d,%d,%d,%d", &r, &g, &b, &a), 4) << translucent;
	// Premultiplied storage costs a little precision: 200 at alpha 128 is kept as about 100, and
	// 100 * 255 / 128 gives 199. Alpha itself is not scaled, so it must match exactly.
	EXPECT_NEAR(r, 200, 1);
	EXPECT_NEAR(g, 100, 1);
	EXPECT_NEAR(b, 50, 1);
	EXPECT_EQ(a, 128);

	clPicture read;
	ASSERT_EQ(read.ReadFromFile(path.c_str()), 0);
	expect_same_pixels(sample, read, 1);
}

TEST_F(clPictureFileTest, ReadPictureDrawsOnlyOnceItHasAStore)
{
	clPicture sample;
	MakeSample(sample);
	const std::string path = PathOf("store.png");
	ASSERT_EQ(sample.WriteToFile(path.c_str(), 0), 0);

	clPicture read;
	ASSERT_EQ(read.ReadFromFile(path.c_str()), 0);
	// This has to run before LockPixels, which is what gives the read picture a store to draw in.
	// The rectangle covers the whole picture, so a fill that took effect despite the -1 would show
	// in the pixel checks below.
	EXPECT_EQ(read.DrawColor(zColor(), zRect(0, 0, 7, 3), false), -1);
	EXPECT_EQ(read.BorrowDrawContext(), nullptr);
	uint32_t* pixels = nullptr;
	ASSERT_EQ(read.LockPixels(&pixels, nullptr), 0);
	read.UnlockPixels();
	EXPECT_EQ(read.DrawColor(zColor(), zRect(7, 0, 7, 0), false), 0);
	EXPECT_EQ(clTestPixel(read, 7, 0), zColor());
	// The red from the file proves that LockPixels carried the decoded pixels into the store
	// instead of starting from a clear one.
	EXPECT_EQ(clTestPixel(read, 0, 0), zColor(255, 0, 0, 255));
	EXPECT_EQ(read.ReadFromFile(path.c_str()), -1);  // not empty any more
}

TEST_F(clPictureFileTest, JPEGQualities)
{
	// A smooth opaque gradient: JPEG keeps it close at every quality.
	clPicture sample;
	ASSERT_EQ(sample.Create(64, 48, 0, nullptr), 0);
	// With 64 columns, x * 4 ends at 252 and 255 - x * 4 at 3, so both casts stay within a byte.
	// Full alpha matters because JPEG stores none.
	for (int32_t x = 0; x < 64; x++)
		ASSERT_EQ(sample.DrawColor(zColor(uint8_t(x * 4), 128, uint8_t(255 - x * 4), 255),
					  zRect(x, 0, x, 47), false),
			0);

	struct Case {
		uint32_t quality;
		const char* estimate;
	};
	// Quality 0 and the code 'qHig' both have to give 75, so the default and that code share one
	// result.
	const Case kCases[] = {
		{kPictureQualityLow, "25"}, {kPictureQualityNormal, "50"}, {0, "75"}, {'qHig', "75"},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.estimate);
		const std::string path = PathOf("sample.jpg");
		ASSERT_EQ(sample.WriteToFile(path.c_str(), c.quality), 0);
		// %Q is ImageMagick's own estimate of the quality, which makes this a check of the written
		// file and not of the argument passed in.
		EXPECT_EQ(identify(path, "%m %w %h %Q"), std::string("JPEG 64 48 ") + c.estimate);
		clPicture read;
		ASSERT_EQ(read.ReadFromFile(path.c_str()), 0);
		// The lowest quality loses more detail, so it is allowed 40 steps per channel where the
		// others get 24.
		expect_same_pixels(sample, read, c.quality == kPictureQualityLow ? 40 : 24);
	}

	zBuffer buffer;
	ASSERT_EQ(sample.WriteToBuffer(buffer, "jpg", kPictureQualityNormal), 0);
	// The length is asserted first so that the two bytes read next exist. FF D8 is the marker that
	// starts a JPEG stream.
	ASSERT_GT(buffer.Length(), 3u);
	EXPECT_EQ(buffer.Data()[0], 0xFF);
	EXPECT_EQ(buffer.Data()[1], 0xD8);
	clPicture fromBuffer;
	ASSERT_EQ(fromBuffer.ReadFromBuffer(buffer.Data(), buffer.Length()), 0);
	expect_same_pixels(sample, fromBuffer, 24);
}

TEST_F(clPictureFileTest, GIFAndTIFF)
{
	clPicture sample;
	MakeSample(sample);
	const std::string gif = PathOf("sample.gif");
	ASSERT_EQ(sample.WriteToFile(gif.c_str(), 0), 0);
	EXPECT_EQ(identify(gif), "GIF 8 4");
	clPicture readGif;
	ASSERT_EQ(readGif.ReadFromFile(gif.c_str()), 0);
	// GIF stores palette entries and no partial alpha. The opaque colours must survive exactly,
	// while each translucent pixel has to end up either clear or opaque.
	EXPECT_EQ(clTestPixel(readGif, 0, 0), zColor(255, 0, 0, 255));
	EXPECT_EQ(clTestPixel(readGif, 3, 2), zColor(0, 255, 0, 255));
	EXPECT_EQ(clTestPixel(readGif, 7, 3).alpha, 0);
	EXPECT_EQ(clTestPixel(readGif, 6, 0).alpha, 0);    // alpha 40: below half, clear
	EXPECT_EQ(clTestPixel(readGif, 5, 0).alpha, 255);  // alpha 128: kept, opaque

	// TIFF is read through the general loader.
	const std::string png = PathOf("for_tiff.png");
	const std::string tiff = PathOf("sample.tif");
	ASSERT_EQ(sample.WriteToFile(png.c_str(), 0), 0);
	int status = 0;
	// ImageMagick makes the TIFF from a PNG written by the picture, so the sample's pixels are
	// still the reference for the comparison.
	clTestRun("convert '" + png + "' '" + tiff + "'", &status);
	ASSERT_EQ(status, 0);
	clPicture readTiff;
	ASSERT_EQ(readTiff.ReadFromFile(tiff.c_str()), 0);
	ASSERT_EQ(readTiff.Width(), 8);
	ASSERT_EQ(readTiff.Height(), 4);
	// The loader hands translucent TIFF colour over premultiplied already;
	// opaque colour and every alpha come through whole.
	for (int32_t x = 0; x < 8; x++) {
		SCOPED_TRACE(x);
		zColor expected = clTestPixel(sample, x, 2);
		zColor read = clTestPixel(readTiff, x, 2);
		EXPECT_EQ(read.alpha, expected.alpha);
		if (expected.alpha == 255) {
			EXPECT_EQ(read, expected);
		}
	}
}

TEST_F(clPictureFileTest, FormatFollowsTheExactExtension)
{
	clPicture sample;
	MakeSample(sample);
	struct Case {
		const char* name;
		const char* format;
	};
	const Case kCases[] = {
		{"a.jpg", "JPEG"}, {"b.gif", "GIF"}, {"c.png", "PNG"}, {"d.JPG", "PNG"}, {"e.jpeg", "PNG"},
		{"f.pic", "PNG"}, {"g.j2k", "PNG"}, {"no_extension", "PNG"}, {"dotted.jpg.d/h", "PNG"},
	};
	// The folder has to exist, since a write into a missing folder returns -1. The dots in this
	// path belong to the folder, so the file h has no extension and becomes a PNG.
	fs::create_directory(PathOf("dotted.jpg.d"));
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		const std::string path = PathOf(c.name);
		ASSERT_EQ(sample.WriteToFile(path.c_str(), 0), 0);
		EXPECT_EQ(identify(path, "%m"), c.format);
	}

	// For buffers the format name is passed without a dot. Names with no writer of their own, and
	// null, fall back to PNG as they do for files.
	const Case kBufferCases[] = {{"jpg", "JPEG"}, {"gif", "GIF"}, {"pic", "PNG"}, {"j2k", "PNG"},
		{nullptr, "PNG"}};
	for (const Case& c : kBufferCases) {
		SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
		zBuffer buffer;
		ASSERT_EQ(sample.WriteToBuffer(buffer, c.name, 0), 0);
		const std::string path = PathOf("buffer.out");
		// The temporary stream is closed at the end of this statement, so the file is complete
		// before identify opens it. The extension .out names no format, which leaves the content
		// to decide.
		std::ofstream(path, std::ios::binary)
			.write(reinterpret_cast<const char*>(buffer.Data()), buffer.Length());
		EXPECT_EQ(identify(path, "%m"), c.format);
	}
}

TEST_F(clPictureFileTest, FailedWritesLeaveNoFile)
{
	clPicture sample;
	MakeSample(sample);

	// Over an existing file: replaced whole, its permissions kept.
	const std::string path = PathOf("kept.png");
	std::ofstream(path) << "old";
	chmod(path.c_str(), 0640);
	ASSERT_EQ(sample.WriteToFile(path.c_str(), 0), 0);
	EXPECT_EQ(identify(path), "PNG 8 4");
	struct stat info;
	ASSERT_EQ(stat(path.c_str(), &info), 0);
	// The mask drops the file type bits that st_mode also carries, leaving the permissions set by
	// chmod above.
	EXPECT_EQ(info.st_mode & 0777, 0640u);

	// A folder in the way, and a missing folder: -1, nothing left behind.
	const std::string folder = PathOf("in_the_way.png");
	fs::create_directory(folder);
	EXPECT_EQ(sample.WriteToFile(folder.c_str(), 0), -1);
	EXPECT_EQ(sample.WriteToFile(PathOf("missing/x.png").c_str(), 0), -1);
	EXPECT_TRUE(fs::is_directory(folder));
	// Listing the whole folder, and not just the two failed targets, also catches a partial or
	// temporary file left under another name.
	std::vector<std::string> names;
	for (const auto& entry : fs::directory_iterator(fFolder))
		names.push_back(entry.path().filename());
	// Directory iteration has no defined order, so the names are sorted before the comparison.
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{"in_the_way.png", "kept.png"}));

	// An empty picture writes nothing.
	clPicture empty;
	EXPECT_EQ(empty.WriteToFile(PathOf("empty.png").c_str(), 0), -1);
	EXPECT_FALSE(fs::exists(PathOf("empty.png")));
}

TEST_F(clPictureFileTest, ReadingNeverCreatesAFile)
{
	const std::string path = PathOf("absent.png");
	clPicture picture;
	EXPECT_EQ(picture.ReadFromFile(path.c_str()), -1);
	EXPECT_FALSE(fs::exists(path));
	EXPECT_EQ(picture.ReadFromFile(fFolder.c_str()), -1);  // a folder
	EXPECT_EQ(picture.ReadFromFile(nullptr), -1);
	// The same picture went through three refused reads, so this also shows that a failure leaves
	// it empty.
	EXPECT_TRUE(picture.IsEmpty());
}

TEST_F(clPictureFileTest, BrokenFilesAreRefused)
{
	const char* kBroken[] = {
		"huge_side.png", "huge_area.png", "bad_crc.png", "truncated.png", "signature_only.png",
		"huge.jpg", "noise.jpg", "huge.gif", "truncated.gif", "truncated.tif", "text.png",
		"empty.png",
	};
	for (const char* name : kBroken) {
		SCOPED_TRACE(name);
		const std::string path = zTestPath("Z_TEST_DATA_DIR", "broken/") + name;
		// An absent file also gives -1, so without this check a missing test file would look like
		// a correct refusal.
		ASSERT_TRUE(fs::exists(path));
		const std::string before = contents(path);
		clPicture picture;
		EXPECT_EQ(picture.ReadFromFile(path.c_str()), -1);
		EXPECT_TRUE(picture.IsEmpty());
		EXPECT_EQ(contents(path), before);
	}
}

// Every cut of a good PNG or JPEG short of its end is refused.
TEST_F(clPictureFileTest, TruncatedBuffersAreRefused)
{
	clPicture sample;
	MakeSample(sample);
	for (const char* format : {"png", "jpg", "gif"}) {
		SCOPED_TRACE(format);
		zBuffer buffer;
		ASSERT_EQ(sample.WriteToBuffer(buffer, format, 0), 0);
		const uint32_t length = buffer.Length();
		// A cut of 8 leaves just the PNG signature, and length - 12 removes exactly the closing
		// IEND chunk of a PNG: 4 bytes of length, 4 of type and 4 of checksum. The subtraction is
		// unsigned and needs a buffer of at least 12 bytes.
		for (uint32_t cut : {0u, 1u, 3u, 8u, length / 4, length / 2, length * 3 / 4, length - 12}) {
			SCOPED_TRACE(cut);
			clPicture picture;
			EXPECT_EQ(picture.ReadFromBuffer(buffer.Data(), cut), -1);
			EXPECT_TRUE(picture.IsEmpty());
		}
		// Reading the uncut buffer is the control: it ties the refusals above to the missing bytes
		// and not to the data itself.
		clPicture whole;
		EXPECT_EQ(whole.ReadFromBuffer(buffer.Data(), length), 0);
	}
}

}  // namespace
