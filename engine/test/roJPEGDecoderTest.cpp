/*
 * Compares decoded JPEG pictures with references and feeds the decoder damaged or unfit input.
 * Reference pixels come from PNM files, used directly for the BGRA formats and passed through
 * libswscale for 2vuy. Pictures are decoded into a Canvas, whose guard bytes around the target
 * rectangle reveal writes that miss it. Several tests keep one decoder over many pictures, so
 * state left behind by a failed one would show in the next.
 */
#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "roJPEGDecoder.h"
#include "zTestPaths.h"

namespace {

constexpr uint8_t kGuard = 0xA5;
// Neither side is a multiple of 16, so pictures with 16 by 16 coding units end in partly used
// ones: 100 is 6 units and 4 pixels, 75 is 4 units and 11 rows.
constexpr int32_t kJPEGDecoderWidth = 100;
constexpr int32_t kJPEGDecoderHeight = 75;

// A file that cannot be opened gives an empty vector rather than an error.
std::vector<uint8_t> ReadFile(const std::string& name)
{
	std::ifstream in(zTestPath("Z_TEST_DATA_DIR", "jpeg/") + name, std::ios::binary);
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// djpeg's picture (P5 grey or P6 RGB, maxval 255) as B, G, R, A rows.
std::vector<uint8_t> ReadReferenceBGRA(const std::string& name)
{
	const std::vector<uint8_t> file = ReadFile(name);
	char magic[3] = {};
	int width = 0, height = 0, maxval = 0, consumed = 0;
	const std::string header(file.begin(), file.begin() + std::min<size_t>(file.size(), 32));
	// %n stores the number of characters read so far but is not counted in the result, so 4 means
	// a complete header.
	if (sscanf(header.c_str(), "%2s %d %d %d%n", magic, &width, &height, &maxval, &consumed) != 4)
		return {};
	const bool grey = std::string(magic) == "P5";
	// One whitespace byte separates the header from the pixels. With P6, 100, 75 and 255 parted by
	// single separators, consumed is 13 and the pixels start at 14.
	const uint8_t* pixels = file.data() + consumed + 1;
	std::vector<uint8_t> bgra(size_t(width) * height * 4);
	for (int i = 0; i < width * height; i++) {
		const uint8_t* p = grey ? pixels + i : pixels + i * 3;
		bgra[i * 4 + 0] = grey ? p[0] : p[2];
		bgra[i * 4 + 1] = grey ? p[0] : p[1];
		bgra[i * 4 + 2] = p[0];
		bgra[i * 4 + 3] = 255;
	}
	return bgra;
}

std::vector<uint8_t> SwscaleTo2vuy(const std::vector<uint8_t>& bgra)
{
	// libswscale reads and writes whole vector steps past the last row:
	// both pictures have 64 bytes to spare.
	std::vector<uint8_t> out(size_t(kJPEGDecoderWidth) * kJPEGDecoderHeight * 2 + 64);
	std::vector<uint8_t> padded(bgra);
	padded.resize(bgra.size() + 64);
	// Source and target sizes are equal, so this converts colours without scaling the picture.
	SwsContext* context = sws_getContext(kJPEGDecoderWidth, kJPEGDecoderHeight, AV_PIX_FMT_BGRA, kJPEGDecoderWidth, kJPEGDecoderHeight,
		AV_PIX_FMT_UYVY422, SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
	const uint8_t* in[1] = { padded.data() };
	const int inStride[1] = { kJPEGDecoderWidth * 4 };
	uint8_t* dst[1] = { out.data() };
	const int dstStride[1] = { kJPEGDecoderWidth * 2 };
	sws_scale(context, in, inStride, 0, kJPEGDecoderHeight, dst, dstStride);
	sws_freeContext(context);
	out.resize(size_t(kJPEGDecoderWidth) * kJPEGDecoderHeight * 2);
	return out;
}

// A canvas larger than the picture on every side, filled with guard bytes;
// the picture goes into the rectangle at (kLeft, kTop).
struct Canvas {
	static constexpr int32_t kLeft = 3;
	static constexpr int32_t kTop = 2;
	// Leaves 3 pixels at the left, 6 pixels and 5 odd bytes at the right, 2 rows above and 3
	// below. The odd bytes make the row length 441 for 4-byte pixels and 223 for 2-byte ones, so a
	// decoder that ignores rowBytes or assumes aligned rows goes wrong visibly.
	Canvas(int32_t bytesPerPixel)
		: pixelBytes(bytesPerPixel), rowBytes((kJPEGDecoderWidth + 9) * bytesPerPixel + 5),
		  bytes(size_t(rowBytes) * (kJPEGDecoderHeight + 5), kGuard)
	{
	}
	uint8_t* rect() { return bytes.data() + kTop * rowBytes + kLeft * pixelBytes; }
	bool inside(size_t offset) const
	{
		// Signed arithmetic lets bytes above or left of the rectangle come out negative. With
		// 4-byte pixels, offset 894 is 2 * 441 + 12, which is row 0, column 0; offset 893 gives
		// column -1.
		const int64_t row = int64_t(offset) / rowBytes - kTop;
		const int64_t column = int64_t(offset % rowBytes) - kLeft * pixelBytes;
		return row >= 0 && row < kJPEGDecoderHeight && column >= 0 && column < kJPEGDecoderWidth * pixelBytes;
	}
	// Offsets outside the rectangle that lost their guard byte.
	int outside_writes() const
	{
		int count = 0;
		for (size_t i = 0; i < bytes.size(); i++)
			count += !inside(i) && bytes[i] != kGuard;
		return count;
	}
	bool untouched() const
	{
		for (uint8_t b : bytes) {
			if (b != kGuard)
				return false;
		}
		return true;
	}
	const int32_t pixelBytes;
	// Must stay declared before bytes: members are initialized in declaration order and the size
	// of bytes is computed from it.
	const int32_t rowBytes;
	std::vector<uint8_t> bytes;
};

// The parameter is the base name shared by a .jpg and its .pnm reference.
class roJPEGDecoderTest : public ::testing::TestWithParam<const char*> {
protected:
	std::unique_ptr<roJPEGDecoder> fDecoder{ roJPEGDecoder_Create() };
};

TEST_P(roJPEGDecoderTest, BGRAEqualsDjpeg)
{
	const std::string name = GetParam();
	const std::vector<uint8_t> jpeg = ReadFile(name + ".jpg");
	const std::vector<uint8_t> reference = ReadReferenceBGRA(name + ".pnm");
	ASSERT_FALSE(jpeg.empty());
	// Also catches a reference that could not be read, for which the vector is empty.
	ASSERT_EQ(reference.size(), size_t(kJPEGDecoderWidth) * kJPEGDecoderHeight * 4);
	// Both codes must give the same B, G, R, A bytes.
	for (uint32_t format : { uint32_t('rgb '), uint32_t('RGBA') }) {
		Canvas canvas(4);
		ASSERT_EQ(fDecoder->Decode(canvas.rect(), kJPEGDecoderWidth, kJPEGDecoderHeight, canvas.rowBytes, format,
					  jpeg.data(), int32_t(jpeg.size())), 0);
		EXPECT_EQ(canvas.outside_writes(), 0);
		int differing = 0;
		for (int32_t y = 0; y < kJPEGDecoderHeight; y++) {
			const uint8_t* row = canvas.rect() + y * canvas.rowBytes;
			// Rows are compared one by one because the canvas rows are longer than the 400 bytes
			// of picture.
			differing += memcmp(row, reference.data() + y * kJPEGDecoderWidth * 4, kJPEGDecoderWidth * 4) != 0;
		}
		EXPECT_EQ(differing, 0) << "rows differing from djpeg";
	}
}

TEST_P(roJPEGDecoderTest, TwoVuyIsNearSwscaleOfDjpeg)
{
	const std::string name = GetParam();
	const std::vector<uint8_t> jpeg = ReadFile(name + ".jpg");
	const std::vector<uint8_t> expected = SwscaleTo2vuy(ReadReferenceBGRA(name + ".pnm"));
	Canvas canvas(2);
	ASSERT_EQ(fDecoder->Decode(canvas.rect(), kJPEGDecoderWidth, kJPEGDecoderHeight, canvas.rowBytes, '2vuy',
				  jpeg.data(), int32_t(jpeg.size())), 0);
	EXPECT_EQ(canvas.outside_writes(), 0);
	int worst = 0;
	for (int32_t y = 0; y < kJPEGDecoderHeight; y++) {
		for (int32_t i = 0; i < kJPEGDecoderWidth * 2; i++) {
			const int d = std::abs(int(canvas.rect()[y * canvas.rowBytes + i]) -
				int(expected[size_t(y) * kJPEGDecoderWidth * 2 + i]));
			worst = std::max(worst, d);
		}
	}
	// The decoder and swscale need not round alike: a byte may be off by 2 levels, but not by 3.
	EXPECT_LE(worst, 2);
}

INSTANTIATE_TEST_SUITE_P(Samplings, roJPEGDecoderTest,
	::testing::Values("s420", "s422", "s444", "grey", "restart"));

struct BadCase {
	const char* what;
	int32_t width;
	int32_t height;
	uint32_t format;
	int32_t rowBytesLess;  // taken from the canvas's row bytes
	int (*damage)(std::vector<uint8_t>& jpeg);  // returns nonzero when it wrote no pixels
};

int Nothing(std::vector<uint8_t>&) { return 1; }
// Answers 0 because the rows before the cut may already be in the canvas when the decoder fails.
int Truncate(std::vector<uint8_t>& jpeg) { jpeg.resize(jpeg.size() / 2); return 0; }
int CutHeader(std::vector<uint8_t>& jpeg) { jpeg.resize(100); return 1; }
// The bytes begin 0, 7, 14, so there is no JPEG start marker.
int Garbage(std::vector<uint8_t>& jpeg) { for (size_t i = 0; i < jpeg.size(); i++) jpeg[i] = uint8_t(i * 7); return 1; }
// A marker no scan may hold, in the middle of the entropy-coded data.
int StrayMarker(std::vector<uint8_t>& jpeg)
{
	const size_t at = jpeg.size() / 2;
	jpeg[at] = 0xFF;
	jpeg[at + 1] = 0xC0;
	return 0;
}

TEST(roJPEGDecoderBadInputTest, RefusedWithoutWritingOutsideTheRectangle)
{
	// The fourth case shortens the 441 row bytes by 42 to 399, one less than the 400 a BGRA row
	// needs.
	const BadCase cases[] = {
		{ "wider than the picture", kJPEGDecoderWidth + 1, kJPEGDecoderHeight, 'rgb ', 0, Nothing },
		{ "shorter than the picture", kJPEGDecoderWidth, kJPEGDecoderHeight - 1, '2vuy', 0, Nothing },
		{ "unknown pixel format", kJPEGDecoderWidth, kJPEGDecoderHeight, 'yuvs', 0, Nothing },
		{ "rows shorter than the picture", kJPEGDecoderWidth, kJPEGDecoderHeight, 'RGBA', (kJPEGDecoderWidth + 9) * 4 + 5 - 4 * kJPEGDecoderWidth + 1, Nothing },
		{ "truncated", kJPEGDecoderWidth, kJPEGDecoderHeight, 'rgb ', 0, Truncate },
		{ "truncated to 2vuy", kJPEGDecoderWidth, kJPEGDecoderHeight, '2vuy', 0, Truncate },
		{ "header cut", kJPEGDecoderWidth, kJPEGDecoderHeight, 'rgb ', 0, CutHeader },
		{ "not a JPEG", kJPEGDecoderWidth, kJPEGDecoderHeight, 'rgb ', 0, Garbage },
		{ "stray marker", kJPEGDecoderWidth, kJPEGDecoderHeight, 'rgb ', 0, StrayMarker },
	};
	std::unique_ptr<roJPEGDecoder> decoder(roJPEGDecoder_Create());
	for (const BadCase& c : cases) {
		SCOPED_TRACE(c.what);
		// Read anew for each case since the damage is done in place.
		std::vector<uint8_t> jpeg = ReadFile("s420.jpg");
		const bool writesNothing = c.damage(jpeg) != 0;
		Canvas canvas(c.format == '2vuy' ? 2 : 4);
		EXPECT_EQ(decoder->Decode(canvas.rect(), c.width, c.height, canvas.rowBytes - c.rowBytesLess,
					  c.format, jpeg.data(), int32_t(jpeg.size())), -1);
		if (writesNothing)
			EXPECT_TRUE(canvas.untouched());
		else
			EXPECT_EQ(canvas.outside_writes(), 0);
	}
	Canvas canvas(4);
	EXPECT_EQ(decoder->Decode(canvas.rect(), kJPEGDecoderWidth, kJPEGDecoderHeight, canvas.rowBytes, 'rgb ', nullptr, 0), -1);
	EXPECT_TRUE(canvas.untouched());
}

// The presenter's poller decodes every part with one decoder for its
// whole life: a corrupt header or a stream cut short fails that picture
// alone, and each good one after it decodes whole.
TEST(roJPEGDecoderBadInputTest, AFailedPictureDoesNotSpoilTheNext)
{
	const std::vector<uint8_t> good = ReadFile("s420.jpg");
	ASSERT_GT(good.size(), 200u);
	std::vector<uint8_t> corrupt = good;
	for (size_t i = 2; i < 64; i++)  // after the start marker: the tables and frame header
		corrupt[i] = uint8_t(i * 13);
	std::vector<uint8_t> truncated = good;
	Truncate(truncated);
	// The entries refer to the vectors above instead of copying them.
	const struct {
		const char* what;
		const std::vector<uint8_t>& jpeg;
		int32_t result;
	} kSequence[] = {
		{ "good", good, 0 },
		{ "corrupt header", corrupt, -1 },
		{ "good after the corrupt header", good, 0 },
		{ "truncated", truncated, -1 },
		{ "good after the truncated stream", good, 0 },
	};
	for (uint32_t format : { uint32_t('rgb '), uint32_t('2vuy') }) {
		const int32_t pixelBytes = format == '2vuy' ? 2 : 4;
		// The picture a fresh decoder makes, itself checked against djpeg
		// for BGRA above.
		Canvas fresh(pixelBytes);
		ASSERT_EQ(std::unique_ptr<roJPEGDecoder>(roJPEGDecoder_Create())
					  ->Decode(fresh.rect(), kJPEGDecoderWidth, kJPEGDecoderHeight, fresh.rowBytes, format, good.data(), int32_t(good.size())),
			0);
		std::unique_ptr<roJPEGDecoder> decoder(roJPEGDecoder_Create());
		for (const auto& step : kSequence) {
			SCOPED_TRACE(std::string(step.what) + (format == '2vuy' ? " to 2vuy" : " to BGRA"));
			Canvas canvas(pixelBytes);
			const int32_t result = decoder->Decode(canvas.rect(), kJPEGDecoderWidth, kJPEGDecoderHeight, canvas.rowBytes, format,
				step.jpeg.data(), int32_t(step.jpeg.size()));
			EXPECT_EQ(result, step.result);
			if (result == 0 && step.result == 0) {
				// Comparing whole canvases covers the picture and the guard bytes around it at
				// once.
				EXPECT_EQ(canvas.bytes, fresh.bytes);
			}
		}
	}
}

// Damaged copies of a real picture, decoded the size it claims: every
// answer is 0 or -1 and nothing lands outside the rectangle. Run under
// AddressSanitizer, this is the fuzz run of the decoder.
TEST(roJPEGDecoderBadInputTest, MutatedPicturesStayInsideTheirRectangle)
{
	const std::vector<uint8_t> original = ReadFile("restart.jpg");
	std::unique_ptr<roJPEGDecoder> decoder(roJPEGDecoder_Create());
	// A fixed seed gives the same damage in each run, so a reported round can be repeated.
	std::mt19937 random(41);
	for (int round = 0; round < 1500; round++) {
		std::vector<uint8_t> jpeg = original;
		const int flips = 1 + int(random() % 6);
		for (int i = 0; i < flips; i++)
			jpeg[random() % jpeg.size()] = uint8_t(random());
		// Every fifth round is also cut, to between 1 byte and the full length. As 5 is odd, both
		// formats get cut pictures: round 0 as rgb, round 5 as 2vuy.
		if (round % 5 == 0)
			jpeg.resize(1 + random() % jpeg.size());
		const uint32_t format = round % 2 == 0 ? uint32_t('rgb ') : uint32_t('2vuy');
		Canvas canvas(format == '2vuy' ? 2 : 4);
		const int32_t result = decoder->Decode(canvas.rect(), kJPEGDecoderWidth, kJPEGDecoderHeight, canvas.rowBytes,
			format, jpeg.data(), int32_t(jpeg.size()));
		// Success is allowed too, as changed bytes can still form a decodable stream.
		ASSERT_TRUE(result == 0 || result == -1) << "round " << round;
		ASSERT_EQ(canvas.outside_writes(), 0) << "round " << round;
	}
}

}  // namespace
