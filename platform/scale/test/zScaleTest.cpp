/*
 * Runs zScale on real libswscale conversions and compares pixels with a reference that had room to
 * spare. For BGRA the reference is zScale itself with a roomy destination; for 4:2:0 it is a
 * single sws_scale call over the whole picture. Fenced sources make a read past the end fault, and
 * guard bytes show a write past it. A separate table holds the calls that must be refused.
 */
#include <gtest/gtest.h>

#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "zErrors.h"
#include "zFencedBytes.h"
#include "zScale.h"

namespace {

// Even, so 4:2:0 chroma has exactly 3 rows, and small enough that narrow pictures go wholly
// through the padded source copy.
constexpr int kHeight = 6;
// More than the 64 bytes of a 16-pixel BGRA block, so an overrun shows as a changed byte inside
// the vector.
constexpr size_t kGuard = 256;

// A 4:2:0 picture of exact rows whose last byte sits before an unreadable page.
class FencedYUV {
public:
	// Alignment 1 packs the planes without padding: width 8 gives 48 + 12 + 12 = 72 bytes, the
	// last of them right before the fence. If mapping failed, picture keeps height 0, which zScale
	// refuses.
	explicit FencedYUV(int width)
		: fBytes(size_t(av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, kHeight, 1)))
	{
		const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, kHeight, 1);
		uint8_t* data = fBytes.data();
		if (data == nullptr)
			return;
		// 37 is odd, so the pattern takes all 256 byte values before it repeats, and pixels read
		// from a wrong place show up.
		for (int i = 0; i < size; ++i)
			data[i] = uint8_t(i * 37 + 11);
		uint8_t* planes[4] = {};
		av_image_fill_arrays(planes, picture.strides, data, AV_PIX_FMT_YUV420P, width, kHeight, 1);
		for (int i = 0; i < 4; ++i)
			picture.planes[i] = planes[i];
		picture.format = AV_PIX_FMT_YUV420P;
		picture.width = width;
		picture.height = kHeight;
	}
	zScalePicture picture;

private:
	// Owns the bytes picture points into, so the picture must not outlive this object.
	zFencedBytes fBytes;
};

SwsContext* Context(int width)
{
	return sws_getContext(width, kHeight, AV_PIX_FMT_YUV420P, width, kHeight, AV_PIX_FMT_BGRA,
		SWS_POINT, nullptr, nullptr, nullptr);
}

// A capacity of 0 or more makes zScale check the room after the last row; it counts from `data`.
zScaleTarget BGRA(int width, uint8_t* data, int stride, int64_t capacity)
{
	return {.format = AV_PIX_FMT_BGRA, .width = width, .height = kHeight, .planes = {data},
		.strides = {stride}, .capacity = capacity};
}

}  // namespace

// Widths 8 mod 16 are where planar YUV into 'BGRA' writes a whole block
// past an exact row; width 2 writes the most past it.
TEST(zScale, ExactRowsFromAFencedSourceMatchAConversionWithRoom)
{
	// Width 200 is fed as 4 rows in place and 2 from the copy. The narrower ones hold too few
	// chroma bytes for that, so all 6 rows come from the copy.
	for (int width : {2, 8, 24, 200}) {
		SCOPED_TRACE(width);
		FencedYUV source(width);
		SwsContext* context = Context(width);
		ASSERT_NE(context, nullptr);
		const int rowBytes = width * 4;
		std::vector<uint8_t> exact(size_t(rowBytes) * kHeight + kGuard, 0xA5);
		zScaleScratch scratch;
		// The capacity leaves out the guard. A last row of 32 bytes (width 8) has no room for a
		// 64-byte block, so this goes through the scratch destination.
		EXPECT_EQ(zScale(context, source.picture,
					  BGRA(width, exact.data(), rowBytes, int64_t(rowBytes) * kHeight), &scratch),
			0);
		for (size_t i = size_t(rowBytes) * kHeight; i < exact.size(); ++i)
			ASSERT_EQ(exact[i], 0xA5) << "guard byte " << i - size_t(rowBytes) * kHeight;

		// Rounds up to 64 and adds 64 more: 32 becomes 128. With the spare row below, zScale
		// writes straight into the destination.
		const int roomy = (rowBytes + 63) / 64 * 64 + 64;
		std::vector<uint8_t> expected(size_t(roomy) * (kHeight + 1));
		EXPECT_EQ(zScale(context, source.picture,
					  BGRA(width, expected.data(), roomy, int64_t(expected.size())), &scratch),
			0);
		for (int y = 0; y < kHeight; ++y)
			ASSERT_EQ(0, memcmp(exact.data() + y * rowBytes, expected.data() + y * roomy,
							 size_t(rowBytes)))
				<< "row " << y;
		sws_freeContext(context);
	}
}

TEST(zScale, RefusesWhatItCannotConvertWithinTheDestination)
{
	const int width = 8;
	FencedYUV source(width);
	SwsContext* context = Context(width);
	ASSERT_NE(context, nullptr);
	std::vector<uint8_t> rows(size_t(width) * 4 * kHeight);
	zScaleScratch scratch;
	const auto whole = [&](int stride, int64_t capacity) {
		return BGRA(width, rows.data(), stride, capacity);
	};
	// Each row spoils one thing in a call that would otherwise pass. The picture needs 6 rows of
	// 32 bytes, 192 in all: a stride of 28 is too short, and so is a capacity of 191.
	struct Case {
		const char* name;
		SwsContext* context;
		zScaleTarget target;
		zScaleScratch* scratch;
	} cases[] = {
		{"no context", nullptr, whole(width * 4, int64_t(rows.size())), &scratch},
		{"no scratch", context, whole(width * 4, int64_t(rows.size())), nullptr},
		{"rows shorter than the width", context, whole(width * 4 - 4, int64_t(rows.size())), &scratch},
		{"capacity short of the last row", context, whole(width * 4, int64_t(rows.size()) - 1),
			&scratch},
	};
	for (const Case& c : cases)
		EXPECT_EQ(zScale(c.context, source.picture, c.target, c.scratch), zerr_bad_argument) << c.name;
	sws_freeContext(context);
}

// '2vuy' pictures into 4:2:0 at the recording sizes, the odd ones among
// them: the two slices zScale feeds must write every plane as one whole
// conversion does, the last chroma row too.
TEST(zScale, UYVYInto420WritesEveryRowAsOneWholeConversion)
{
	const struct {
		int width;
		int height;
	} sizes[] = {{320, 240}, {384, 216}, {400, 300}, {426, 240}, {480, 270}, {640, 360}, {720, 540},
		{960, 540}, {1280, 720}, {1366, 768}, {1920, 1080}};
	for (const auto& size : sizes) {
		SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
		const int stride = size.width * 2;
		std::vector<uint8_t> pixels(size_t(stride) * size_t(size.height));
		// Gives values from 40 to 216, so no source byte is 0, the value the destination is
		// cleared to.
		for (size_t i = 0; i < pixels.size(); ++i)
			pixels[i] = uint8_t(40 + (i * 7919 % 177));
		zScalePicture source{.format = AV_PIX_FMT_UYVY422, .width = size.width, .height = size.height,
			.planes = {pixels.data()}, .strides = {stride}};
		SwsContext* context = sws_getContext(size.width, size.height, AV_PIX_FMT_UYVY422, size.width,
			size.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
		ASSERT_NE(context, nullptr);
		uint8_t* whole[4] = {};
		uint8_t* sliced[4] = {};
		int strides[4] = {};
		ASSERT_GE(av_image_alloc(whole, strides, size.width, size.height, AV_PIX_FMT_YUV420P, 64), 0);
		// Fills strides a second time with the same values, as size, format and alignment are
		// equal; one array serves both pictures.
		ASSERT_GE(av_image_alloc(sliced, strides, size.width, size.height, AV_PIX_FMT_YUV420P, 64), 0);
		const int bytes = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, size.width, size.height, 64);
		// av_image_alloc does not clear its memory. Zeros make a row that was never written differ
		// from the reference.
		std::fill(sliced[0], sliced[0] + bytes, 0);
		EXPECT_EQ(sws_scale(context, source.planes, source.strides, 0, size.height, whole, strides),
			size.height);
		// capacity stays -1, so zScale writes directly into these planes. At 320x240 it feeds 238
		// rows, then 2, which keeps each pair of rows sharing a chroma row in one slice.
		zScaleTarget target{.format = AV_PIX_FMT_YUV420P, .width = size.width, .height = size.height};
		for (int p = 0; p < 4; ++p) {
			target.planes[p] = sliced[p];
			target.strides[p] = strides[p];
		}
		zScaleScratch scratch;
		EXPECT_EQ(zScale(context, source, target, &scratch), 0);
		for (int p = 0; p < 3; ++p) {
			// Exact halves, since all the sizes above are even. Only pixels are compared, not the
			// padding up to the stride.
			const int rows = p == 0 ? size.height : size.height / 2;
			const int columns = p == 0 ? size.width : size.width / 2;
			for (int y = 0; y < rows; ++y)
				ASSERT_EQ(0, memcmp(whole[p] + y * strides[p], sliced[p] + y * strides[p], size_t(columns)))
					<< "plane " << p << " row " << y;
		}
		// av_image_alloc puts all planes in one buffer, so freeing the first pointer frees them
		// all.
		av_freep(&whole[0]);
		av_freep(&sliced[0]);
		sws_freeContext(context);
	}
}
