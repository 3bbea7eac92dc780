#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

extern "C" {
#include <libswscale/swscale.h>
}

#include "roPixelTestImages.h"

// libswscale as an independent reference for the conversions whose
// formulas it shares: 32-bit BGRA over opaque '2vuy' is its BGRA to UYVY
// (studio-range Rec.601, chroma of each pair averaged) and the planar
// routines are its UYVY and YUV422P repacking. Our luma and chroma are
// truncated where libswscale rounds, hence a tolerance of 1 there.

namespace {

struct LayoutCase {
	int32_t width;
	int32_t height;
	int32_t padding;  // extra row bytes on our side
};

const LayoutCase kLayouts[] = {
	{ 2, 1, 0 }, { 5, 3, 4 }, { 17, 4, 0 }, { 64, 2, 60 }, { 321, 7, 3 }, { 640, 48, 0 },
};

// One plane of a libswscale picture in the layout it expects: rows padded
// to 64 bytes and slack after the last, as its vector loops read and write
// whole steps past the width.
struct Plane {
	int32_t rowBytes;
	std::vector<uint8_t> bytes;
	Plane(int32_t width, int32_t height)
		: rowBytes((width + 63) / 64 * 64), bytes(size_t(rowBytes) * (height + 1))
	{
	}
	const uint8_t* row(int32_t y) const { return bytes.data() + size_t(y) * rowBytes; }
};

Plane Copied(const TestImage& image, int32_t bytesPerRow)
{
	Plane plane(bytesPerRow, image.height);
	for (int32_t y = 0; y < image.height; ++y)
		std::copy_n(image.row(y), bytesPerRow, plane.bytes.data() + size_t(y) * plane.rowBytes);
	return plane;
}

void Convert(int32_t width, int32_t height, AVPixelFormat from, const uint8_t* const* source,
	const int* sourceRowBytes, AVPixelFormat to, uint8_t* const* destination,
	const int* destinationRowBytes)
{
	SwsContext* context = sws_getContext(width, height, from, width, height, to,
		SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
	ASSERT_NE(context, nullptr);
	sws_scale(context, source, sourceRowBytes, 0, height, destination, destinationRowBytes);
	sws_freeContext(context);
}

std::string Describe(const LayoutCase& c)
{
	return std::to_string(c.width) + "x" + std::to_string(c.height) + " +" + std::to_string(c.padding);
}

TEST(roPixelSwscale, OpaqueRGBAToYUVAgreesWithinOne)
{
	std::mt19937 random(5);
	for (const ConverterKind& kind : kConverterKinds) {
		auto converter = kind.make();
		for (const LayoutCase& c : kLayouts) {
			SCOPED_TRACE(std::string(kind.name) + ": " + Describe(c));
			TestImage source(c.width, c.height, 4 * c.width + c.padding);
			source.Randomise(random);
			for (int32_t y = 0; y < c.height; ++y)
				for (int32_t x = 0; x < c.width; ++x)
					source.row(y)[4 * x + 3] = 255;
			TestImage ours(c.width, c.height, 4 * (c.width / 2) + c.padding);
			ASSERT_EQ(converter->RGBAToYUV(source.data(), source.rowBytes, c.width, c.height,
				zRect(0, 0, c.width - 1, c.height - 1), ours.data(), ours.rowBytes, c.width,
				c.height, zPoint(0, 0)), 0);

			Plane theirs(4 * ((c.width + 1) / 2), c.height);
			const Plane input = Copied(source, 4 * c.width);
			const uint8_t* in[] = { input.bytes.data() };
			const int inRowBytes[] = { input.rowBytes };
			uint8_t* out[] = { theirs.bytes.data() };
			const int outRowBytes[] = { theirs.rowBytes };
			Convert(c.width, c.height, AV_PIX_FMT_BGRA, in, inRowBytes, AV_PIX_FMT_UYVY422, out,
				outRowBytes);
			for (int32_t y = 0; y < c.height; ++y)
				for (int32_t i = 0; i < 4 * (c.width / 2); ++i)
					ASSERT_LE(std::abs(ours.row(y)[i] - theirs.row(y)[i]), 1)
						<< "byte " << i << " row " << y;
		}
	}
}

TEST(roPixelSwscale, PlanarRepackingAgreesExactly)
{
	std::mt19937 random(6);
	for (const ConverterKind& kind : kConverterKinds) {
		auto converter = kind.make();
		for (const LayoutCase& c : kLayouts) {
			SCOPED_TRACE(std::string(kind.name) + ": " + Describe(c));
			const int32_t pairs = c.width / 2;
			TestImage packed(c.width, c.height, 4 * pairs + c.padding);
			packed.Randomise(random);
			TestImage y(c.width, c.height, 2 * pairs + c.padding), cr(pairs, c.height, pairs + c.padding),
				cb(pairs, c.height, pairs);
			ASSERT_EQ(converter->YUV422ToPlanar(packed.data(), c.width, c.height, packed.rowBytes,
				y.data(), cr.data(), cb.data(), y.rowBytes, cr.rowBytes, cb.rowBytes), 0);

			// libswscale reads only whole pairs when the width is even.
			const int32_t even = 2 * pairs;
			Plane theirY(even, c.height), theirCb(pairs, c.height), theirCr(pairs, c.height);
			const Plane input = Copied(packed, 4 * pairs);
			const uint8_t* in[] = { input.bytes.data() };
			const int inRowBytes[] = { input.rowBytes };
			uint8_t* out[] = { theirY.bytes.data(), theirCb.bytes.data(), theirCr.bytes.data() };
			const int outRowBytes[] = { theirY.rowBytes, theirCb.rowBytes, theirCr.rowBytes };
			Convert(even, c.height, AV_PIX_FMT_UYVY422, in, inRowBytes, AV_PIX_FMT_YUV422P, out,
				outRowBytes);
			for (int32_t r = 0; r < c.height; ++r) {
				for (int32_t j = 0; j < pairs; ++j) {
					ASSERT_EQ(cb.row(r)[j], theirCb.row(r)[j]) << j << "," << r;
					ASSERT_EQ(cr.row(r)[j], theirCr.row(r)[j]) << j << "," << r;
				}
				for (int32_t i = 0; i < even; ++i)
					ASSERT_EQ(y.row(r)[i], theirY.row(r)[i]) << i << "," << r;
			}

			// And back: our planes through libswscale against our packing.
			TestImage repacked(c.width, c.height, 4 * pairs + c.padding);
			ASSERT_EQ(converter->PlanarToYUV422(y.data(), cr.data(), cb.data(), y.rowBytes,
				cr.rowBytes, cb.rowBytes, repacked.data(), c.width, c.height, repacked.rowBytes), 0);
			Plane theirPacked(4 * pairs, c.height);
			const Plane yIn = Copied(y, even), cbIn = Copied(cb, pairs), crIn = Copied(cr, pairs);
			const uint8_t* planes[] = { yIn.bytes.data(), cbIn.bytes.data(), crIn.bytes.data() };
			const int planeRowBytes[] = { yIn.rowBytes, cbIn.rowBytes, crIn.rowBytes };
			uint8_t* packedOut[] = { theirPacked.bytes.data() };
			const int packedRowBytes[] = { theirPacked.rowBytes };
			Convert(even, c.height, AV_PIX_FMT_YUV422P, planes, planeRowBytes, AV_PIX_FMT_UYVY422,
				packedOut, packedRowBytes);
			for (int32_t r = 0; r < c.height; ++r)
				for (int32_t i = 0; i < 4 * pairs; ++i)
					ASSERT_EQ(repacked.row(r)[i], theirPacked.row(r)[i]) << i << "," << r;
		}
	}
}

// A picture with the detail of a real one and no noise: slopes and waves
// of a few dozen pixels in every channel, a sharp edge down the middle.
TestImage SmoothPicture(int32_t width, int32_t height, int32_t rowBytes)
{
	TestImage image(width, height, rowBytes);
	for (int32_t y = 0; y < height; ++y) {
		for (int32_t x = 0; x < rowBytes; ++x) {
			const double wave = std::sin(x / 23.0 + y / 41.0) + std::cos(y / 17.0 - x / 61.0);
			const double edge = x < rowBytes / 2 ? 0.0 : 40.0;
			image.row(y)[x] = uint8_t(std::clamp(110.0 + 50.0 * wave + edge + (x % 4) * 9.0, 0.0, 255.0));
		}
	}
	return image;
}

double PSNR(const TestImage& ours, const Plane& theirs, int32_t bytesPerRow)
{
	double squares = 0.0;
	for (int32_t y = 0; y < ours.height; ++y) {
		for (int32_t i = 0; i < bytesPerRow; ++i) {
			const double d = double(ours.row(y)[i]) - double(theirs.row(y)[i]);
			squares += d * d;
		}
	}
	const double mean = squares / (double(bytesPerRow) * ours.height);
	return mean == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

struct ScaleCase {
	const char* what;
	uint32_t colourSpace;
	AVPixelFormat format;
	int32_t bytesPerPixel;
};

const ScaleCase kScaleCases[] = {
	{ "2vuy", '2vuy', AV_PIX_FMT_UYVY422, 2 },
	{ "32-bit", 'rgb ', AV_PIX_FMT_BGRA, 4 },
};

// Our tent filter and libswscale's bilinear one (whose support also widens
// when reducing) give nearly the same full-HD to 720p picture.
TEST(roPixelSwscale, ReductionTo720pAgreesAbove40dB)
{
	constexpr int32_t kWidth = 1920, kHeight = 1080, kToWidth = 1280, kToHeight = 720;
	for (const ConverterKind& kind : kConverterKinds) {
		auto converter = kind.make();
		for (const ScaleCase& c : kScaleCases) {
			SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
			const TestImage source = SmoothPicture(kWidth, kHeight, kWidth * c.bytesPerPixel);
			TestImage ours(kToWidth, kToHeight, kToWidth * c.bytesPerPixel);
			const roPixelFormat from{ kWidth, kHeight, c.colourSpace, source.rowBytes };
			const roPixelFormat to{ kToWidth, kToHeight, c.colourSpace, ours.rowBytes };
			ASSERT_EQ(converter->Convert(source.data(), from, ours.data(), to), 0);

			const Plane input = Copied(source, source.rowBytes);
			Plane theirs(ours.rowBytes, kToHeight);
			const uint8_t* in[] = { input.bytes.data() };
			const int inRowBytes[] = { input.rowBytes };
			uint8_t* out[] = { theirs.bytes.data() };
			const int outRowBytes[] = { theirs.rowBytes };
			SwsContext* context = sws_getContext(kWidth, kHeight, c.format, kToWidth, kToHeight,
				c.format, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
			ASSERT_NE(context, nullptr);
			sws_scale(context, in, inRowBytes, 0, kHeight, out, outRowBytes);
			sws_freeContext(context);
			EXPECT_GE(PSNR(ours, theirs, ours.rowBytes), 40.0);
		}
	}
}

// An exact halving of both sides on the vector converter keeps every
// second pixel of every second row, with the chroma of the pair it starts.
TEST(roPixelSwscale, ExactHalvingOf2vuyDecimates)
{
	constexpr int32_t kWidth = 1440, kHeight = 1080;
	std::mt19937 random(8);
	TestImage source(kWidth, kHeight, kWidth * 2);
	source.Randomise(random);
	TestImage halved(kWidth / 2, kHeight / 2, kWidth);
	auto converter = roPixelConverter::Create();
	ASSERT_TRUE(converter->IsVectorized());
	ASSERT_EQ(converter->Scale2vuy(source.data(), kWidth, kHeight, source.rowBytes, halved.data(),
		kWidth / 2, kHeight / 2, halved.rowBytes), 0);
	for (int32_t y = 0; y < kHeight / 2; ++y) {
		for (int32_t j = 0; j < kWidth / 4; ++j) {
			const uint8_t* from = source.row(2 * y) + 8 * j;
			const uint32_t expected = Word2vuy(from[0], from[1], from[2], from[5]);
			ASSERT_EQ(halved.Word(j, y), expected) << j << "," << y;
		}
	}
}

// Split then pack gives back every pair, whatever the width and however
// odd the row bytes; the padding of every row survives.
TEST(roPixelSwscale, SplitThenPackReproducesThePicture)
{
	std::mt19937 random(9);
	for (const ConverterKind& kind : kConverterKinds) {
		auto converter = kind.make();
		for (int32_t width = 2; width <= 130; ++width) {
			SCOPED_TRACE(std::string(kind.name) + ": width " + std::to_string(width));
			const int32_t pairs = width / 2, height = 3;
			const int32_t packedRowBytes = 4 * pairs + 1 + 2 * int32_t(random() % 8);
			TestImage packed(width, height, packedRowBytes);
			packed.Randomise(random);
			TestImage y(2 * pairs, height, 2 * pairs + 1), cr(pairs, height, pairs + 3),
				cb(pairs, height, pairs + 5);
			ASSERT_EQ(converter->YUV422ToPlanar(packed.data(), width, height, packed.rowBytes,
				y.data(), cr.data(), cb.data(), y.rowBytes, cr.rowBytes, cb.rowBytes), 0);
			TestImage repacked = packed;
			for (int32_t r = 0; r < height; ++r)
				std::fill_n(repacked.row(r), 4 * pairs, uint8_t(0));
			ASSERT_EQ(converter->PlanarToYUV422(y.data(), cr.data(), cb.data(), y.rowBytes,
				cr.rowBytes, cb.rowBytes, repacked.data(), width, height, repacked.rowBytes), 0);
			ASSERT_EQ(repacked.bytes, packed.bytes);
		}
	}
}

}  // namespace
