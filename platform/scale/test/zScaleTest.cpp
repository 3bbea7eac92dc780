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

constexpr int kHeight = 6;
constexpr size_t kGuard = 256;

// A 4:2:0 picture of exact rows whose last byte sits before an unreadable page.
class FencedYUV {
public:
	explicit FencedYUV(int width)
		: fBytes(size_t(av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, kHeight, 1)))
	{
		const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, kHeight, 1);
		uint8_t* data = fBytes.data();
		if (data == nullptr)
			return;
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
	zFencedBytes fBytes;
};

SwsContext* Context(int width)
{
	return sws_getContext(width, kHeight, AV_PIX_FMT_YUV420P, width, kHeight, AV_PIX_FMT_BGRA,
		SWS_POINT, nullptr, nullptr, nullptr);
}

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
	for (int width : {2, 8, 24, 200}) {
		SCOPED_TRACE(width);
		FencedYUV source(width);
		SwsContext* context = Context(width);
		ASSERT_NE(context, nullptr);
		const int rowBytes = width * 4;
		std::vector<uint8_t> exact(size_t(rowBytes) * kHeight + kGuard, 0xA5);
		zScaleScratch scratch;
		EXPECT_EQ(zScale(context, source.picture,
					  BGRA(width, exact.data(), rowBytes, int64_t(rowBytes) * kHeight), &scratch),
			0);
		for (size_t i = size_t(rowBytes) * kHeight; i < exact.size(); ++i)
			ASSERT_EQ(exact[i], 0xA5) << "guard byte " << i - size_t(rowBytes) * kHeight;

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
