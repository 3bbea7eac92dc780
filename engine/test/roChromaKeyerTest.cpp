/*
 * Tests the processor chroma key from its parameters through to the keyed pixels, along with its
 * sampling helpers and image dumps. Parameters give integer constants, the constants give a 256 by
 * 256 table of alpha and corrected chroma, and KeyFrame looks up each pixel there. The table tests
 * check BuildTables directly, while the roChromaKeyFrame fixture fills a table by hand so that the
 * output reveals which chroma was looked up. The remaining tests cover sampling detection,
 * averaging, automatic key choice, and the files written from a roKeyImage.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "roChromaKeyParams.h"
#include "roChromaKeyer.h"

namespace {

roChromaKeyParams defaults()
{
	roChromaKeyParams params;
	roChromaKeyParams_Init(&params);
	return params;
}

uint32_t alpha_at(const roChromaKeyTables& tables, int32_t cb, int32_t cr)
{
	// Cb is the row and Cr the column of the table. Alpha sits in the top byte, then corrected Cb,
	// corrected Cr and a zero byte.
	return tables.keyTable[cb * 256 + cr] >> 24;
}

// A '2vuy' word: bytes Cb, Y0, Cr, Y1 in memory.
uint32_t chroma_keyer_word(uint32_t cb, uint32_t y0, uint32_t cr, uint32_t y1)
{
	return cb | y0 << 8 | cr << 16 | y1 << 24;
}

TEST(roChromaKeyTables, DefaultsGiveTheKeyConstantsAndKeyTheGreen)
{
	const roChromaKeyParams params = defaults();
	EXPECT_EQ(params.edgeBlend, 1);
	EXPECT_EQ(params.detectSampling, 1);
	EXPECT_EQ(params.automaticKeyColor, 1);
	roChromaKeyConstants k;
	ASSERT_TRUE(roChromaKey_ComputeConstants(params, &k));
	// kx and kz are the key's direction from neutral scaled to a length of 128: the root of 79² +
	// 100² is about 127.4, the rest being lost to whole numbers.
	EXPECT_EQ(k.kx, -79);
	EXPECT_EQ(k.kz, -100);
	EXPECT_EQ(k.acceptTg, 27);
	EXPECT_EQ(k.acceptCtg, 9);
	EXPECT_EQ(k.kg, 15);

	roChromaKeyTables tables;
	roChromaKey_BuildTables(params, &tables);
	EXPECT_TRUE(tables.built);
	EXPECT_EQ(alpha_at(tables, 98, 91), 0u);
	EXPECT_EQ(alpha_at(tables, 128, 128), 255u);
	// The green corner is lifted by the spill correction: (40, 40) by 55.
	EXPECT_EQ(tables.keyTable[40 * 256 + 40] & 0x00FFFFFFu, 95u << 16 | 95u << 8);
	// On the far side of neutral from the green key the chroma passes through unchanged.
	EXPECT_EQ(tables.keyTable[200 * 256 + 200] & 0x00FFFFFFu, 200u << 16 | 200u << 8);
}

TEST(roChromaKeyTables, WideAnglesAndAxisKeysSaturate)
{
	roChromaKeyParams params = defaults();
	params.keyAngle = 89.0f;
	roChromaKeyConstants k;
	ASSERT_TRUE(roChromaKey_ComputeConstants(params, &k));
	// The tangent grows without limit towards 90 degrees, so the constant is held at 255.
	EXPECT_EQ(k.acceptTg, 255);
	params.keyCb = 0.0f;  // on the Cb axis: 128 x dCb / dist is -128
	params.keyCr = 128.0f;
	ASSERT_TRUE(roChromaKey_ComputeConstants(params, &k));
	EXPECT_EQ(k.kx, -128);
	EXPECT_EQ(k.kz, 0);
	// dCb and the distance are both 127 here, so the quotient is exactly 1 and the product 128,
	// one more than a signed byte holds.
	params.keyCb = 255.0f;  // +128 saturates to 127
	ASSERT_TRUE(roChromaKey_ComputeConstants(params, &k));
	EXPECT_EQ(k.kx, 127);
}

TEST(roChromaKeyTables, BlueKeyNeverPullsCbBelowNeutral)
{
	roChromaKeyParams params = defaults();
	float y = 0.0f;
	// The conversion writes the key straight into the parameters, about Cb 202.7 and Cr 103.4; the
	// luma is not used.
	roChromaKey_RGBToYCbCr(&y, &params.keyCb, &params.keyCr, 30.0f, 60.0f, 220.0f);
	roChromaKeyTables tables;
	roChromaKey_BuildTables(params, &tables);
	EXPECT_EQ(alpha_at(tables, int32_t(params.keyCb), int32_t(params.keyCr)), 0u);
	// Counts the entries that were really corrected. Without it, a table with no spill correction
	// would pass the loop as well.
	int32_t pulled = 0;
	for (int32_t u = 129; u < 256; u++) {
		for (int32_t v = 0; v < 256; v++) {
			const int32_t cb = int32_t(tables.keyTable[u * 256 + v] >> 16 & 0xFF);
			EXPECT_GE(cb, 128) << u << "," << v;
			EXPECT_LE(cb, u);
			pulled += cb < u ? 1 : 0;
			// The correction for this key moves Cb only, so Cr must equal the column index.
			EXPECT_EQ(int32_t(tables.keyTable[u * 256 + v] >> 8 & 0xFF), v);
		}
	}
	EXPECT_GT(pulled, 0);
}

TEST(roChromaKeyTables, NeutralKeyKeepsABuiltTableAndNeverLeavesItTransparent)
{
	// A key at neutral has no direction from the centre, so no key table can be derived from it. A
	// fresh table then becomes opaque with each chroma unchanged, and a table already built stays
	// as it was.
	roChromaKeyParams params = defaults();
	params.keyCb = 128.0f;
	params.keyCr = 128.0f;
	roChromaKeyTables fresh;
	roChromaKey_BuildTables(params, &fresh);
	EXPECT_TRUE(fresh.built);
	for (int32_t u : {0, 98, 128, 255})
		for (int32_t v : {0, 91, 128, 255})
			EXPECT_EQ(fresh.keyTable[u * 256 + v], 0xFFu << 24 | uint32_t(u) << 16 | uint32_t(v) << 8);

	roChromaKeyTables built;
	roChromaKey_BuildTables(defaults(), &built);
	// The copy is needed because the second BuildTables works on the same storage.
	const std::vector<uint32_t> before(built.keyTable, built.keyTable + roChromaKeyTables::kEntries);
	roChromaKey_BuildTables(params, &built);
	EXPECT_EQ(std::vector<uint32_t>(built.keyTable, built.keyTable + roChromaKeyTables::kEntries),
		before);
}

TEST(roChromaKeyConversion, Rec601ClampsAndSaysSo)
{
	float y = 0.0f;
	float cb = 0.0f;
	float cr = 0.0f;
	EXPECT_TRUE(roChromaKey_RGBToYCbCr(&y, &cb, &cr, 100.0f, 200.0f, 100.0f));
	EXPECT_NEAR(y, 152.30f, 0.01f);
	EXPECT_NEAR(cb, 98.90f, 0.01f);
	EXPECT_NEAR(cr, 91.22f, 0.01f);
	// Blue at 255 would give a Cb of about 240. It is held at 239, and the false result reports
	// the clamping. The 'ARGB' path of KeyFrame does reach 240 for the same blue.
	EXPECT_FALSE(roChromaKey_RGBToYCbCr(&y, &cb, &cr, 0.0f, 0.0f, 255.0f));
	EXPECT_FLOAT_EQ(cb, 239.0f);
}

// Fixtures keyed through a table whose alpha is the Cb of the lookup, with
// a white clip no pixel passes: each output alpha shows the chroma the
// keyer chose for that pixel.
class roChromaKeyFrame : public ::testing::Test {
protected:
	void SetUp() override
	{
		fParams = defaults();
		// Luma is a byte and the clip is passed only by a greater value, so at 255 every pixel
		// goes through the table. Edge blending is off to keep neighbours from changing the
		// result.
		fParams.lumaClipHigh = 255;
		fParams.edgeBlend = 0;
		// The chroma bytes of the entries stay zero. The colours expected in the tests below
		// follow the source pixel's chroma, not these zeros.
		for (uint32_t u = 0; u < 256; u++)
			for (uint32_t v = 0; v < 256; v++)
				fTables.keyTable[u * 256 + v] = u << 24;
		fTables.built = true;
	}

	std::vector<uint32_t> key_row(uint32_t encoding, const std::vector<uint32_t>& source, long width)
	{
		fParams.sourceSampling = encoding;
		// The fill value makes a pixel the keyer skipped stand out, with alpha 222. The source
		// stride is the whole vector, since there is a single row.
		std::vector<uint32_t> out(size_t(width), 0xDEADBEEF);
		EXPECT_EQ(fKeyer->KeyFrame(fParams, fTables, width, 1, source.data(),
			long(source.size() * 4), out.data(), long(out.size() * 4)), 0);
		return out;
	}

	static std::vector<uint32_t> alphas(const std::vector<uint32_t>& pixels)
	{
		std::vector<uint32_t> out;
		for (uint32_t p : pixels)
			out.push_back(p >> 24);
		return out;
	}

	roChromaKeyParams fParams;
	roChromaKeyTables fTables;
	std::unique_ptr<roKeyer> fKeyer{roChromaKeyer_Create()};
};

TEST_F(roChromaKeyFrame, EachEncodingSamplesItsChroma)
{
	// Only Cb varies between the words; the second pixel of the first pair is then (100 + 120) / 2
	// = 110.
	const std::vector<uint32_t> pairs = {chroma_keyer_word(100, 20, 90, 20), chroma_keyer_word(120, 20, 90, 20),
		chroma_keyer_word(140, 20, 90, 20)};
	// '4:22' interpolates the second pixel; the last word is its own next.
	EXPECT_EQ(alphas(key_row('4:22', pairs, 6)),
		(std::vector<uint32_t>{100, 110, 120, 130, 140, 140}));
	const std::vector<uint32_t> quads = {chroma_keyer_word(100, 20, 90, 20), chroma_keyer_word(100, 20, 90, 20),
		chroma_keyer_word(200, 20, 90, 20), chroma_keyer_word(200, 20, 90, 20)};
	// In '4:11' two words, four pixels, share one chroma sample. The first group steps by (200 -
	// 100) / 4 = 25 towards the next, and the last group has no next and repeats its own.
	EXPECT_EQ(alphas(key_row('4:11', quads, 8)),
		(std::vector<uint32_t>{100, 125, 150, 175, 200, 200, 200, 200}));
	// Other codes keep each word's own chroma for both pixels.
	EXPECT_EQ(alphas(key_row('none', pairs, 6)),
		(std::vector<uint32_t>{100, 100, 120, 120, 140, 140}));
	// 'ARGB': black has Cb 128, pure blue 240, pure red 90.
	EXPECT_EQ(alphas(key_row('ARGB', {0xFF000000, 0xFF0000FF, 0xFFFF0000}, 3)),
		(std::vector<uint32_t>{128, 240, 90}));
}

TEST_F(roChromaKeyFrame, WhiteClipAndPremultipliedColour)
{
	// Cb 0 is transparent in this table, unless Y is above the white clip.
	fParams.lumaClipHigh = 225;
	// The clip is strict: luma 226 is above 225 and forced opaque, while 225 still takes the
	// table's alpha 0. Premultiplying by that alpha clears the colour too, so the whole word is
	// zero.
	const std::vector<uint32_t> out = key_row('none', {chroma_keyer_word(0, 226, 128, 225), chroma_keyer_word(128, 235, 128, 16)}, 4);
	EXPECT_EQ(out[0] >> 24, 255u);
	EXPECT_EQ(out[1], 0u);
	// Neutral chroma: Y 235 is over the clip and 254 grey; Y 16 is black at
	// the table's alpha 128.
	EXPECT_EQ(out[2], 0xFFFEFEFEu);
	EXPECT_EQ(out[3], 0x80000000u);
}

TEST_F(roChromaKeyFrame, EdgeBlendRecoloursFromTheMoreOpaqueNeighbour)
{
	// Everything is opaque except chroma (200, 128), which gets alpha 128, so the second word
	// forms a soft edge beside a solid neutral pair.
	for (int32_t i = 0; i < roChromaKeyTables::kEntries; i++)
		fTables.keyTable[i] = 0xFFu << 24;
	fTables.keyTable[200 * 256 + 128] = 0x80u << 24;
	const std::vector<uint32_t> row = {chroma_keyer_word(128, 126, 128, 126), chroma_keyer_word(200, 126, 128, 126)};
	const std::vector<uint32_t> plain = key_row('none', row, 4);
	// Before premultiplying, red is about 128, green 99 and blue is clipped at 255. Multiplied by
	// 128 / 255 they become 0x40, 0x31 and 0x80.
	EXPECT_EQ(plain[2], 0x80403180u);
	fParams.edgeBlend = 1;
	const std::vector<uint32_t> blended = key_row('none', row, 4);
	EXPECT_EQ(blended[2], 0x80404040u);  // the neutral chroma before the edge
	// The pixel to the left has the same alpha and there is none to the right, so this one keeps
	// its own chroma.
	EXPECT_EQ(blended[3], 0x80403180u);
}

TEST_F(roChromaKeyFrame, RowsAdvanceByTheirStridesAndBadArgumentsAreRefused)
{
	fParams.sourceSampling = '4:22';
	const std::vector<uint32_t> source = {chroma_keyer_word(100, 20, 90, 20), 0x11111111, chroma_keyer_word(150, 20, 90, 20),
		0x22222222};
	std::vector<uint32_t> out(6, 0x33333333);
	// Each source row is one word of pixels and one of padding, 8 bytes; each output row is two
	// pixels and one spare word, 12 bytes. Reading the padding as the next word would pull pixel 1
	// to (100 + 17) / 2, and writing past the width would change out[2].
	ASSERT_EQ(fKeyer->KeyFrame(fParams, fTables, 2, 2, source.data(), 8, out.data(), 12), 0);
	EXPECT_EQ(out[0] >> 24, 100u);
	EXPECT_EQ(out[1] >> 24, 100u);
	EXPECT_EQ(out[2], 0x33333333u);
	EXPECT_EQ(out[3] >> 24, 150u);
	// The refusals are a null source, a source row of 4 bytes where four '4:22' pixels need 8, and
	// an output row of 8 bytes where they need 16.
	EXPECT_EQ(fKeyer->KeyFrame(fParams, fTables, 2, 1, nullptr, 8, out.data(), 8), -50);
	EXPECT_EQ(fKeyer->KeyFrame(fParams, fTables, 4, 1, source.data(), 4, out.data(), 16), -50);
	EXPECT_EQ(fKeyer->KeyFrame(fParams, fTables, 4, 1, source.data(), 8, out.data(), 8), -50);
}

// A frame of '2vuy' words, every word (cb, 128, cr, 128).
struct WordFrame {
	// The width must be even, since a word covers two pixels. Rows are packed without padding, so
	// the stride to pass along is width * 2 bytes.
	WordFrame(long frameWidth, long frameHeight, uint32_t cb, uint32_t cr)
		: width(frameWidth), height(frameHeight),
		  words(size_t(frameWidth / 2 * frameHeight), chroma_keyer_word(cb, 128, cr, 128))
	{
	}
	uint32_t* row(long r) { return words.data() + r * (width / 2); }
	long width;
	long height;
	std::vector<uint32_t> words;
};

TEST(roChromaKeySampling, DetectionReadsTheMiddleBand)
{
	WordFrame frame(16, 40, 100, 90);
	EXPECT_EQ(roChromaKey_DetectSampling('2vuy', 16, 40, frame.words.data(), 32), uint32_t('4:11'));
	// Uniform chroma reads as '4:11', where both words of a pair carry the same sample. Words 2
	// and 3 of row 20 now differ, and one such pair inside the band is enough for '4:22'.
	frame.row(20)[3] = chroma_keyer_word(101, 128, 90, 128);  // the second pair differs
	EXPECT_EQ(roChromaKey_DetectSampling('2vuy', 16, 40, frame.words.data(), 32), uint32_t('4:22'));
	// For 'ARGB' the code is answered without looking at pixels, so a null frame is accepted.
	EXPECT_EQ(roChromaKey_DetectSampling('ARGB', 16, 40, nullptr, 0), uint32_t('ARGB'));
	// A frame of 12 rows keeps the band inside; the sanitizer sees any
	// read outside.
	WordFrame small(16, 12, 100, 90);
	EXPECT_EQ(roChromaKey_DetectSampling('2vuy', 16, 12, small.words.data(), 32), uint32_t('4:11'));
}

TEST(roChromaKeySampling, AverageSkipsRowAndColumnZero)
{
	WordFrame frame(8, 4, 100, 90);
	frame.row(0)[0] = chroma_keyer_word(0, 0, 0, 0);
	frame.row(1)[0] = chroma_keyer_word(40, 0, 30, 0);  // column 1 reads it; column 0 not
	float cb = -1.0f;
	float cr = -1.0f;
	// The bounds are left, top, right, bottom, with right and bottom included. Counting column 0
	// as well would give (40 + 40 + 100) / 3 = 60 instead of 70.
	roChromaKey_AverageChroma(&cb, &cr, 0, 0, 2, 1, 8, 4, frame.words.data(), 16, '4:22');
	EXPECT_FLOAT_EQ(cb, 70.0f);  // columns 1 and 2 of row 1: (40 + 100) / 2
	EXPECT_FLOAT_EQ(cr, 60.0f);
	cb = -1.0f;
	// Row 5 is below the last of the four rows, so nothing is left to average and the outputs are
	// not written.
	roChromaKey_AverageChroma(&cb, &cr, 5, 5, 9, 9, 8, 4, frame.words.data(), 16, '4:22');
	EXPECT_FLOAT_EQ(cb, -1.0f);  // empty rectangle
}

TEST(roChromaKeySampling, AutoSampleNeedsTwentyFourByTwelve)
{
	struct Case {
		long width;
		long height;
		bool runs;
	};
	for (const Case c : {Case{24, 12, true}, Case{23, 12, false}, Case{24, 11, false}}) {
		// The buffer always holds 24 by 12 pixels; the smaller cases only claim less. When
		// sampling is refused, the key, the angle of 30 and the default '4:22' must all stay.
		WordFrame frame(24, 12, 60, 70);
		roChromaKeyParams params = defaults();
		params.keyAngle = 30.0f;
		roChromaKey_AutoSample(&params, c.width, c.height, frame.words.data(), 48, '2vuy');
		EXPECT_EQ(params.keyCb == 60.0f, c.runs) << c.width << "x" << c.height;
		EXPECT_EQ(params.keyCr == 70.0f, c.runs);
		EXPECT_EQ(params.keyAngle == 60.0f, c.runs);
		EXPECT_EQ(params.sourceSampling, uint32_t(c.runs ? '4:11' : '4:22'));
	}
}

std::vector<uint8_t> read_all(const std::string& path)
{
	// A file that cannot be opened also gives an empty vector, which the refused dump below relies
	// on.
	std::vector<uint8_t> bytes;
	if (FILE* f = std::fopen(path.c_str(), "rb")) {
		// An int is needed to tell EOF from a data byte of 0xFF.
		int c = 0;
		while ((c = std::fgetc(f)) != EOF)
			bytes.push_back(uint8_t(c));
		std::fclose(f);
	}
	return bytes;
}

std::string temp_path(const char* name)
{
	// The process id keeps test programs running at the same time from sharing a file.
	return std::string(::testing::TempDir()) + name + std::to_string(getpid());
}

TEST(roKeyImage, UyvyDumpFillsAFullFrameInTwoFields)
{
	WordFrame frame(640, 480, 90, 100);
	frame.row(1)[0] = chroma_keyer_word(1, 2, 3, 4);
	roKeyImage image;
	image.Set('uyvy', 640, 480, frame.words.data(), 1280);
	EXPECT_EQ(image.size, 1280 * 480);
	const std::string path = temp_path("key.yuv");
	ASSERT_EQ(UYVY_Write_YUV(image, path.c_str()), 1);
	const std::vector<uint8_t> bytes = read_all(path);
	ASSERT_EQ(bytes.size(), 720u * 2 * 486);
	auto word_at = [&](size_t line, size_t w) {
		uint32_t value = 0;
		std::memcpy(&value, bytes.data() + (line * 360 + w) * 4, 4);
		return value;
	};
	EXPECT_EQ(word_at(0, 0), chroma_keyer_word(90, 128, 100, 128));
	EXPECT_EQ(word_at(243, 0), chroma_keyer_word(1, 2, 3, 4));  // line 1 opens the second field
	EXPECT_EQ(word_at(0, 320), 0xeb80eb80u);       // beyond column 640
	EXPECT_EQ(word_at(242, 0), 0xeb80eb80u);       // line 484
	EXPECT_EQ(word_at(239, 0), chroma_keyer_word(90, 128, 100, 128));  // line 478
	unlink(path.c_str());

	image.Set('argb', 640, 480, frame.words.data(), 1280);
	// The earlier file was removed first, so an empty read shows that the refused format wrote
	// nothing.
	EXPECT_EQ(UYVY_Write_YUV(image, path.c_str()), 0);
	EXPECT_TRUE(read_all(path).empty());
}

TEST(roKeyImage, PpmDumpWritesRedGreenBlue)
{
	// The stride of 12 bytes leaves a third word in each row that must not be written. Alpha is
	// dropped without scaling, so 0x00405060 still gives 40 50 60.
	std::vector<uint32_t> pixels = {0xFF102030, 0x00405060, 0, 0xFFFFFFFF, 0x80010203, 0};
	roKeyImage image;
	image.Set('argb', 2, 2, pixels.data(), 12);
	const std::string path = temp_path("key.ppm");
	ASSERT_EQ(ARGB_Write_PPM(image, path.c_str()), 1);
	const std::string header = "P6\n#.\n2 2\n255\n";
	std::vector<uint8_t> expected(header.begin(), header.end());
	for (uint8_t b : {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03})
		expected.push_back(b);
	EXPECT_EQ(read_all(path), expected);
	unlink(path.c_str());
	EXPECT_EQ(ARGB_Write_PPM(image, "/nonexistent-dir/key.ppm"), 0);
	image.pixelFormat = 'uyvy';
	EXPECT_EQ(ARGB_Write_PPM(image, path.c_str()), 0);
}

TEST(roKeyImage, OwnedDataIsFreedAndBorrowedDataKept)
{
	roKeyImage image;
	// The block comes from new[] and the flag passes it to the image, so the test does not delete
	// it itself.
	image.data = new uint8_t[16];
	image.owned = true;
	uint8_t borrowed[4] = {};
	image.Set('argb', 1, 1, borrowed, 4);  // frees the owned block first
	EXPECT_FALSE(image.owned);
	EXPECT_EQ(image.data, borrowed);
	// The borrowed bytes are on the stack, so Clear may only drop the pointer here.
	image.Clear();
	EXPECT_EQ(image.data, nullptr);
}

}  // namespace
