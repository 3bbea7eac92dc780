/*
 * Converts random pictures of each listed layout to BGRA with wiVideoBGRA and compares the result
 * byte for byte with a direct libswscale conversion. ConvertOne handles one combination: it fills
 * a fenced source, converts into a buffer with guard bytes behind it, checks the guards and then
 * the pixels. The table test runs it over layouts, sizes, widths and row lengths with one shared
 * random generator, and the last test covers calls that must be refused.
 */
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "wiVideoBGRA.h"
#include "zFencedBytes.h"

// libswscale writes and reads past pictures inside its own vector loops,
// where no sanitizer looks: these pictures end at an unreadable page, and
// the converted ones are followed by guard bytes. The same table runs
// under valgrind (sorn_scale_valgrind).

namespace {

struct LayoutCase {
	const char* name;
	uint32_t v4l2;
	AVPixelFormat av;
};

// The two libraries name the 32-bit layouts differently: V4L2_PIX_FMT_ABGR32 holds the bytes B, G,
// R, A and so pairs with AV_PIX_FMT_BGRA. A wrong pair makes the comparison fail, not the
// conversion.
const LayoutCase kLayoutCases[] = {
	{"YU12", V4L2_PIX_FMT_YUV420, AV_PIX_FMT_YUV420P},
	{"422P", V4L2_PIX_FMT_YUV422P, AV_PIX_FMT_YUV422P},
	{"NV12", V4L2_PIX_FMT_NV12, AV_PIX_FMT_NV12},
	{"NV21", V4L2_PIX_FMT_NV21, AV_PIX_FMT_NV21},
	{"YVYU", V4L2_PIX_FMT_YVYU, AV_PIX_FMT_YVYU422},
	{"RGB3", V4L2_PIX_FMT_RGB24, AV_PIX_FMT_RGB24},
	{"BGR3", V4L2_PIX_FMT_BGR24, AV_PIX_FMT_BGR24},
	{"AR24", V4L2_PIX_FMT_ABGR32, AV_PIX_FMT_BGRA},
	{"XR24", V4L2_PIX_FMT_XBGR32, AV_PIX_FMT_BGR0},
	{"BGR4", V4L2_PIX_FMT_BGR32, AV_PIX_FMT_BGR0},
	{"BA24", V4L2_PIX_FMT_ARGB32, AV_PIX_FMT_ARGB},
	{"XB24", V4L2_PIX_FMT_XRGB32, AV_PIX_FMT_0RGB},
	{"RGBP", V4L2_PIX_FMT_RGB565, AV_PIX_FMT_RGB565LE},
	{"GREY", V4L2_PIX_FMT_GREY, AV_PIX_FMT_GRAY8},
};

// Widths a multiple of 8 but not of 16 are where whole blocks overrun;
// 2 and 1366 have no block at all.
const int32_t kWidths[] = {2, 8, 24, 72, 200, 360, 424, 1366, 1368};

struct SizeCase {
	const char* what;
	int32_t extraSourceWidth;  // the device's picture is this much wider
	int32_t sourceHeight;      // and this tall; the delivered one 5 rows
};

const SizeCase kSizes[] = {
	{"own size", 0, 5},
	{"scaled", 10, 8},
};

// Exact rows are width * 4 bytes, the others go up to the next multiple of 64: width 24 gives 96
// or 128. No width in the table is a multiple of 16, so the two always differ.
enum class Rows { kExact, kRoundedTo64 };

constexpr size_t kGuardBytes = 256;
constexpr uint8_t kGuard = 0xA5;
constexpr int32_t kHeight = 5;

// libswscale alone, given all the room it wants: the picture to expect.
std::vector<uint8_t> Expected(const LayoutCase& layout, const uint8_t* source, int32_t sourceWidth,
	int32_t sourceHeight, int32_t width, int32_t bytesPerRow)
{
	// Alignment 1 means rows without padding, and odd heights round the chroma up: YU12 at 8 by 5
	// is 40 luma bytes and two planes of 4 by 3, 64 in all.
	const int bytes = av_image_get_buffer_size(layout.av, sourceWidth, sourceHeight, 1);
	std::vector<uint8_t> roomy(size_t(bytes) + 4096);
	std::memcpy(roomy.data(), source, size_t(bytes));
	uint8_t* planes[4] = {};
	int strides[4] = {};
	av_image_fill_arrays(planes, strides, roomy.data(), layout.av, sourceWidth, sourceHeight, 1);
	// The 4096 bytes at the end are slack for the vector loops; only the first kHeight rows are
	// picture.
	std::vector<uint8_t> out(size_t(bytesPerRow) * kHeight + 4096);
	uint8_t* const outPlanes[4] = {out.data(), nullptr, nullptr, nullptr};
	const int outStrides[4] = {bytesPerRow, 0, 0, 0};
	SwsContext* context = sws_getContext(sourceWidth, sourceHeight, layout.av, width, kHeight,
		AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
	EXPECT_NE(context, nullptr);
	sws_scale(context, planes, strides, 0, sourceHeight, outPlanes, outStrides);
	sws_freeContext(context);
	return out;
}

// A failed ASSERT returns from this function only, so the table loop goes on with the next
// combination.
void ConvertOne(const LayoutCase& layout, const SizeCase& size, int32_t width, Rows rows,
	std::mt19937* random)
{
	// The delivered picture stays width by 5, so the scaled case turns 34 by 8 into 24 by 5.
	const int32_t sourceWidth = width + size.extraSourceWidth;
	wiVideoBGRA converter;
	ASSERT_EQ(converter.Configure(layout.v4l2, sourceWidth, size.sourceHeight, 0, width, kHeight), 0);
	const int64_t sourceBytes = converter.SourceBytes();
	zFencedBytes source(static_cast<size_t>(sourceBytes));
	ASSERT_NE(source.data(), nullptr);
	for (int64_t i = 0; i < sourceBytes; ++i)
		source.data()[i] = uint8_t((*random)());

	const int32_t bytesPerRow = rows == Rows::kExact ? width * 4 : (width * 4 + 63) / 64 * 64;
	const size_t pictureBytes = size_t(bytesPerRow) * kHeight;
	std::vector<uint8_t> out(pictureBytes + kGuardBytes, kGuard);
	ASSERT_EQ(converter.Convert(source.data(), int32_t(sourceBytes), out.data(), bytesPerRow), 0);

	for (size_t i = pictureBytes; i < out.size(); ++i)
		ASSERT_EQ(out[i], kGuard) << "guard byte " << i - pictureBytes << " changed";
	const std::vector<uint8_t> expected =
		Expected(layout, source.data(), sourceWidth, size.sourceHeight, width, bytesPerRow);
	// Only the visible width * 4 bytes of a row are compared; the padding of rounded rows is left
	// out.
	for (int32_t y = 0; y < kHeight; ++y) {
		const size_t row = size_t(y) * bytesPerRow;
		ASSERT_EQ(std::memcmp(out.data() + row, expected.data() + row, size_t(width) * 4), 0)
			<< "row " << y;
	}
}

TEST(wiVideoBGRATest, ConvertsEveryLayoutAndWidthWithinItsBuffers)
{
	// A fixed seed gives the same pictures on each run, so a failure can be repeated.
	std::mt19937 random(11);
	for (const LayoutCase& layout : kLayoutCases) {
		for (const SizeCase& size : kSizes) {
			for (int32_t width : kWidths) {
				for (Rows rows : {Rows::kExact, Rows::kRoundedTo64}) {
					// There are 504 combinations, and this text tells which one failed.
					SCOPED_TRACE(std::string(layout.name) + " " + size.what + " width "
						+ std::to_string(width)
						+ (rows == Rows::kExact ? " exact rows" : " rows of 64"));
					ConvertOne(layout, size, width, rows, &random);
				}
			}
		}
	}
}

TEST(wiVideoBGRATest, RefusesShortPicturesAndRows)
{
	wiVideoBGRA converter;
	uint8_t byte = 0;
	// Nothing is configured yet, which gives -22; a source or row one byte short gives -1 further
	// down.
	EXPECT_EQ(converter.Convert(&byte, 1, &byte, 4), -22);
	ASSERT_EQ(converter.Configure(V4L2_PIX_FMT_YUV420, 424, 240, 0, 424, 240), 0);
	const int64_t bytes = converter.SourceBytes();
	EXPECT_EQ(bytes, 424 * 240 * 3 / 2);
	std::vector<uint8_t> source(static_cast<size_t>(bytes));
	std::vector<uint8_t> out(size_t(424) * 4 * 240);
	EXPECT_EQ(converter.Convert(source.data(), int32_t(bytes - 1), out.data(), 424 * 4), -1);
	EXPECT_EQ(converter.Convert(source.data(), int32_t(bytes), out.data(), 424 * 4 - 1), -1);
	EXPECT_EQ(converter.Convert(source.data(), int32_t(bytes), out.data(), 424 * 4), 0);
	EXPECT_EQ(converter.Configure(V4L2_PIX_FMT_H264, 424, 240, 0, 424, 240), -22);
}

}  // namespace
