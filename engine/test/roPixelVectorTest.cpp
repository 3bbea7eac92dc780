/*
 * Runs each conversion on the plain and the vector converter from one source, then compares the
 * two destination buffers whole. The tests share a fixture: its seeded engine supplies the pixels,
 * row padding and rectangles, and its ExpectSame makes both calls. A test builds its pictures for
 * an entry of kSizes and passes a lambda that takes the converter and destination as parameters,
 * so the two runs differ in nothing else. gtest makes a new fixture for each test, so the random
 * sequence restarts from the same seed whichever tests run.
 */
#include <gtest/gtest.h>

#include <string>

#include "roPixelTestImages.h"

// The vector converter must give the plain converter's bytes, whatever the
// picture: the output of a stream may not depend on the machine it runs
// on. Random pictures of many widths reach the vector steps and the plain
// remainders alike; padding in every row must survive too.

namespace {

struct PictureSize {
	int32_t width;
	int32_t height;
};

// Width 1 holds no whole pixel pair, so the packed '2vuy' pictures made for it are nothing but
// padding.
const PictureSize kSizes[] = {
	{ 1, 1 }, { 2, 1 }, { 3, 5 }, { 17, 3 }, { 31, 2 }, { 33, 9 }, { 64, 4 }, { 127, 7 }, { 640, 3 },
};

class roPixelVector : public ::testing::Test {
protected:
	std::mt19937 fRandom{ 2024 };
	roPixelConverterVImage fPlain;
	roPixelConverterVector fVector;

	// Row bytes with 0 to 35 bytes of padding.
	int32_t Padded(int64_t bytes) { return int32_t(bytes + fRandom() % 36); }

	// Runs one operation on both converters over copies of the same
	// destination and compares every byte.
	template <typename Call>
	void ExpectSame(const TestImage& destination, Call call)
	{
		// Each converter writes to its own copy, so the caller's picture stays unchanged and can
		// serve again as a destination or a source.
		TestImage plain = destination, vector = destination;
		// A failed ASSERT returns from this helper alone; the calling test carries on with its
		// next case.
		ASSERT_EQ(call(fPlain, plain), 0);
		ASSERT_EQ(call(fVector, vector), 0);
		ASSERT_EQ(plain.bytes, vector.bytes);
	}
};

TEST_F(roPixelVector, RGBAToYUVMatches)
{
	for (const PictureSize& size : kSizes) {
		SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
		// Padding need not be a multiple of 4, so later rows can start at unaligned addresses: 17
		// pixels take 68 bytes and the row may be 68 to 103 long.
		TestImage source(size.width, size.height, Padded(4 * size.width));
		RandomiseWithAlphaExtremes(&source, fRandom);
		// Two pixels share one 4-byte word, so an odd last column gets no word: width 17 gives 8
		// words, 32 bytes before padding.
		TestImage destination(size.width, size.height, Padded(4 * (size.width / 2)));
		destination.Randomise(fRandom);
		// Trial 0 takes the whole picture from the origin. The others move the left and top edges
		// to random places inside it, so runs start at odd columns and have many lengths.
		for (int trial = 0; trial < 4; ++trial) {
			const int32_t left = trial == 0 ? 0 : int32_t(fRandom() % size.width);
			const int32_t top = trial == 0 ? 0 : int32_t(fRandom() % size.height);
			const zRect rect(left, top, size.width - 1, size.height - 1);
			const zPoint point(trial == 0 ? 0 : int32_t(fRandom() % 3), 0);
			ExpectSame(destination, [&](roPixelConverter& c, TestImage& d) {
				return c.RGBAToYUV(source.data(), source.rowBytes, size.width, size.height, rect,
					d.data(), d.rowBytes, d.width, d.height, point);
			});
		}
	}
}

TEST_F(roPixelVector, PlanarConversionsMatch)
{
	for (const PictureSize& size : kSizes) {
		SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
		const int32_t pairs = size.width / 2;
		TestImage packed(size.width, size.height, Padded(4 * pairs));
		packed.Randomise(fRandom);
		// The three planes stacked in one picture, each with its own row bytes.
		const int32_t yRowBytes = Padded(2 * pairs), crRowBytes = Padded(pairs), cbRowBytes = Padded(pairs);
		// A flat buffer: the sum of the three plane sizes is passed as the row bytes of a single
		// row, so width, height and row() mean nothing for it.
		TestImage planes(1, 1, (yRowBytes + crRowBytes + cbRowBytes) * size.height);
		planes.Randomise(fRandom);
		// The offsets are applied to whichever picture is passed in, because ExpectSame hands over
		// copies at other addresses. With 3 rows, 40 Y bytes and 20 Cr bytes a row, Cr starts at
		// byte 120 and Cb at 180.
		auto cr = [&](TestImage& p) { return p.data() + yRowBytes * size.height; };
		auto cb = [&](TestImage& p) { return cr(p) + crRowBytes * size.height; };
		ExpectSame(planes, [&](roPixelConverter& c, TestImage& p) {
			return c.YUV422ToPlanar(packed.data(), size.width, size.height, packed.rowBytes,
				p.data(), cr(p), cb(p), yRowBytes, crRowBytes, cbRowBytes);
		});
		// The planes are still the random bytes from above, since the previous call wrote to
		// copies. This direction is therefore tested on its own input, not on the other's output.
		ExpectSame(packed, [&](roPixelConverter& c, TestImage& d) {
			return c.PlanarToYUV422(planes.data(), cr(planes), cb(planes), yRowBytes, crRowBytes,
				cbRowBytes, d.data(), size.width, size.height, d.rowBytes);
		});
	}
}

TEST_F(roPixelVector, AverageChromaMatches)
{
	for (const PictureSize& size : kSizes) {
		SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
		TestImage source(size.width, size.height, Padded(2 * size.width));
		source.Randomise(fRandom);
		TestImage destination(size.width, size.height, Padded(2 * size.width));
		destination.Randomise(fRandom);
		for (roRowOrder order : { roRowOrder::kSame, roRowOrder::kFlipped })
			ExpectSame(destination, [&](roPixelConverter& c, TestImage& d) {
				return c.AverageChroma(source.data(), d.data(), size.width, size.height,
					source.rowBytes, d.rowBytes, order);
			});
	}
}

TEST_F(roPixelVector, HalvePlaneMatches)
{
	for (const PictureSize& size : kSizes) {
		SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
		TestImage source(size.width, size.height, Padded(size.width));
		source.Randomise(fRandom);
		// Both sides round up, so an odd last column or row still gets an output pixel: 33 x 9
		// becomes 17 x 5, and 1 x 1 stays 1 x 1.
		TestImage destination((size.width + 1) / 2, (size.height + 1) / 2,
			Padded((size.width + 1) / 2));
		destination.Randomise(fRandom);
		ExpectSame(destination, [&](roPixelConverter& c, TestImage& d) {
			// The downcast is unchecked: it holds only while both fixture converters are, or
			// derive from, roPixelConverterVImage.
			return static_cast<roPixelConverterVImage&>(c).HalvePlane(source.data(), size.width,
				size.height, source.rowBytes, d.data(), d.rowBytes);
		});
	}
}

TEST_F(roPixelVector, ScalingMatches)
{
	// Crossed with kSizes, these give both strong reduction (640 to 1 wide) and enlargement (1 to
	// 129 wide).
	const PictureSize targets[] = { { 1, 1 }, { 2, 3 }, { 7, 5 }, { 40, 9 }, { 129, 20 } };
	for (const PictureSize& size : kSizes) {
		TestImage source(size.width, size.height, Padded(4 * size.width));
		source.Randomise(fRandom);
		for (const PictureSize& target : targets) {
			SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " to "
				+ std::to_string(target.width) + "x" + std::to_string(target.height));
			TestImage destination(target.width, target.height, Padded(4 * target.width));
			destination.Randomise(fRandom);
			ExpectSame(destination, [&](roPixelConverter& c, TestImage& d) {
				return c.ScaleRGB(source.data(), size.width, size.height, source.rowBytes, d.data(),
					target.width, target.height, d.rowBytes);
			});
			// A '2vuy' word covers two pixels, so a width of 1 on either side has no whole word;
			// such cases end after ScaleRGB.
			if (size.width < 2 || target.width < 2)
				continue;
			// The same buffers serve here: rows made for 4 bytes a pixel are more than long enough
			// for 2.
			ExpectSame(destination, [&](roPixelConverter& c, TestImage& d) {
				return c.Scale2vuy(source.data(), size.width, size.height, source.rowBytes,
					d.data(), target.width, target.height, d.rowBytes);
			});
		}
	}
}

}  // namespace
