/*
 * Pins down what is settled with a capture device before streaming: the picture size,
 * deinterlacing, the device format and the layout of the rows handed on. The size and deinterlace
 * rules are called directly with plain numbers; the rest goes through wiNegotiateVideo with a fake
 * device whose formats and size are set first. Its arguments after the device are the name, the
 * quality and the deinterlace request. It returns 0 on success, -1 when the device offers nothing
 * usable and -22 for a null device or result.
 */
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include "platform/wiVideoNegotiation.h"
#include "wiFakeVideoDevice.h"

namespace {

TEST(wiVideoNegotiationTest, CaptureSizeFollowsQuality)
{
	struct Case {
		int32_t width, height, quality;
		const char* name;
		int32_t wantWidth, wantHeight;
	};
	// Below quality 2 a 720 x 576 picture is halved to 360 x 288, yet 352 x 288 is kept as it is.
	// A size of 0 x 0 becomes 320 x 240 even at quality 2. The FireWire name brings 640 x 480 down
	// at quality 2, where a null name leaves it alone.
	const Case cases[] = {
		{720, 576, 0, "cam", 360, 288},
		{720, 576, 1, "cam", 360, 288},
		{720, 576, 2, "cam", 720, 576},
		{1920, 1080, 1, "cam", 320, 240},
		{1280, 480, 1, "cam", 320, 240},  // width over 752, height only halved
		{352, 288, 1, "cam", 352, 288},
		{640, 480, 2, "IIDC FireWire Video", 320, 240},
		{640, 480, 2, nullptr, 640, 480},
		{0, 0, 1, "cam", 320, 240},
		{0, 0, 2, "cam", 320, 240},
	};
	for (const Case& c : cases) {
		int32_t width = -1;
		int32_t height = -1;
		wiVideoCaptureSize(c.width, c.height, c.quality, c.name, &width, &height);
		EXPECT_EQ(width, c.wantWidth) << c.width << "x" << c.height << " q" << c.quality;
		EXPECT_EQ(height, c.wantHeight) << c.width << "x" << c.height << " q" << c.quality;
	}
}

TEST(wiVideoNegotiationTest, DeinterlaceFlagNeedsLargeEvenPictures)
{
	EXPECT_TRUE(wiVideoDeinterlaces(1, 720, 480));
	EXPECT_TRUE(wiVideoDeinterlaces(1, 720, 576));
	EXPECT_FALSE(wiVideoDeinterlaces(0, 720, 480));
	EXPECT_FALSE(wiVideoDeinterlaces(1, 640, 480));
	EXPECT_FALSE(wiVideoDeinterlaces(1, 360, 240));  // 720 x 480 at quality 0 or 1
	EXPECT_FALSE(wiVideoDeinterlaces(1, 720, 479));
	// Since 480 rows pass at this width, 481 can only be refused for being odd.
	EXPECT_FALSE(wiVideoDeinterlaces(1, 720, 481));
}

TEST(wiVideoNegotiationTest, FormatDecidesDecodingAndPixelFormat)
{
	struct Case {
		std::vector<uint32_t> formats;
		uint32_t wantDevice, wantPixel, wantColour;
		bool wantDecode;
	};
	// The device's own order does not put MJPEG first here: UYVY wins because it already has the
	// byte order of '2vuy' and needs no decoding, and YUYV comes next although its bytes must be
	// swapped. NV12 is converted to 'BGRA' instead, with a colour space to match.
	const Case cases[] = {
		{{V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_UYVY}, V4L2_PIX_FMT_UYVY, '2vuy',
			'2vuy', false},
		{{V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_YUYV}, V4L2_PIX_FMT_YUYV, '2vuy', '2vuy', true},
		{{V4L2_PIX_FMT_MJPEG}, V4L2_PIX_FMT_MJPEG, '2vuy', '2vuy', true},
		{{V4L2_PIX_FMT_NV12, V4L2_PIX_FMT_RGB24}, V4L2_PIX_FMT_NV12, 'BGRA', 'rgb ', true},
	};
	for (const Case& c : cases) {
		wiFakeVideoDevice device;
		device.fFormats = c.formats;
		device.fWidth = 720;
		device.fHeight = 576;
		wiVideoNegotiated got;
		ASSERT_EQ(wiNegotiateVideo(&device, "cam", 2, 1, &got), 0);
		EXPECT_EQ(got.deviceFormat, c.wantDevice);
		EXPECT_EQ(device.fSetFormat, c.wantDevice);
		EXPECT_EQ(got.pixelFormat, c.wantPixel);
		EXPECT_EQ(got.colourSpace, c.wantColour);
		EXPECT_EQ(got.decode, c.wantDecode);
		EXPECT_EQ(got.width, 720);
		// 720 pixels take 2880 bytes at 4 bytes each and 1440 at 2; both already fit the row
		// rounding, so no padding is added.
		EXPECT_EQ(got.bytesPerRow, c.wantPixel == 'BGRA' ? 2880 : 1440);
	}
}

// 'BGRA' rows take the 16-pixel blocks libswscale writes; '2vuy' rows
// keep the 32-byte rounding.
TEST(wiVideoNegotiationTest, ConvertedRowsHoldWholeBlocks)
{
	struct Case {
		uint32_t format;
		int32_t width;
		int32_t wantBytesPerRow;
	};
	// For 'BGRA' the width is rounded up to 16 pixels before multiplying by 4: 424 becomes 432,
	// giving 1728, and 200 becomes 208, giving 832. For YUYV the bytes are rounded instead: 200 *
	// 2 = 400 goes up to 416.
	const Case cases[] = {
		{V4L2_PIX_FMT_YUV420, 424, 1728},
		{V4L2_PIX_FMT_YUV422P, 200, 832},
		{V4L2_PIX_FMT_NV12, 352, 1408},
		{V4L2_PIX_FMT_YUYV, 200, 416},
	};
	for (const Case& c : cases) {
		wiFakeVideoDevice device;
		device.fFormats = {c.format};
		device.fWidth = c.width;
		device.fHeight = 240;
		wiVideoNegotiated got;
		ASSERT_EQ(wiNegotiateVideo(&device, "cam", 2, 1, &got), 0);
		EXPECT_EQ(got.width, c.width);
		EXPECT_EQ(got.bytesPerRow, c.wantBytesPerRow) << c.width;
	}
}

TEST(wiVideoNegotiationTest, DirectPicturesTakeTheGrantedSizeDecodedOnesTheAskedSize)
{
	wiFakeVideoDevice device;
	device.fWidth = 720;
	device.fHeight = 576;
	// The fake now grants its own 720 x 576 although quality 1 asks for 360 x 288. An undecoded
	// picture passes no step that could resize it, so it keeps the granted size. A decoded one
	// comes out at the asked size, while deviceWidth and deviceHeight still describe the source.
	device.fScales = false;
	device.fFormats = {V4L2_PIX_FMT_UYVY};
	wiVideoNegotiated got;
	ASSERT_EQ(wiNegotiateVideo(&device, "cam", 1, 1, &got), 0);
	EXPECT_EQ(got.width, 720);
	EXPECT_EQ(got.height, 576);

	device.fFormats = {V4L2_PIX_FMT_MJPEG};
	ASSERT_EQ(wiNegotiateVideo(&device, "cam", 1, 0, &got), 0);
	EXPECT_EQ(got.width, 360);
	EXPECT_EQ(got.height, 288);
	EXPECT_EQ(got.deviceWidth, 720);
	EXPECT_EQ(got.deviceHeight, 576);
	EXPECT_EQ(got.bytesPerRow, 736);  // 720 bytes rounded up to 32
	EXPECT_EQ(got.quality, 1);
	EXPECT_EQ(got.deinterlace, 0);
}

TEST(wiVideoNegotiationTest, RefusesMissingDeviceAndFormatsItCannotTake)
{
	wiVideoNegotiated got;
	EXPECT_EQ(wiNegotiateVideo(nullptr, "cam", 1, 1, &got), -22);
	wiFakeVideoDevice device;
	EXPECT_EQ(wiNegotiateVideo(&device, "cam", 1, 1, nullptr), -22);
	EXPECT_EQ(wiNegotiateVideo(&device, "cam", 1, 1, &got), -1);
	device.fFormats = {V4L2_PIX_FMT_H264, V4L2_PIX_FMT_SBGGR10};
	device.fWidth = 640;
	device.fHeight = 480;
	EXPECT_EQ(wiNegotiateVideo(&device, "cam", 1, 1, &got), -1);
	// The refusal comes before SetFormat, so the device has not been switched to a format that
	// cannot be read.
	EXPECT_EQ(device.fSetFormat, 0u);
	// The first layout a converter takes, past those it cannot.
	device.fFormats.push_back(V4L2_PIX_FMT_BGR24);
	EXPECT_EQ(wiNegotiateVideo(&device, "cam", 1, 1, &got), 0);
	EXPECT_EQ(got.deviceFormat, uint32_t(V4L2_PIX_FMT_BGR24));
	EXPECT_EQ(got.pixelFormat, uint32_t('BGRA'));
}

// A driver that reports the row bytes of the table, whatever it grants.
class RowsDevice : public wiFakeVideoDevice {
public:
	int32_t fRows = 0;
	int32_t SetFormat(uint32_t format, int32_t* ioWidth, int32_t* ioHeight, int32_t* outBytesPerRow) override
	{
		// The base call goes first, so that its own answer for the row bytes cannot replace the
		// scripted one.
		const int32_t err = wiFakeVideoDevice::SetFormat(format, ioWidth, ioHeight, outBytesPerRow);
		*outBytesPerRow = fRows;
		return err;
	}
};

TEST(wiVideoNegotiationTest, RowsShorterThanTheirPixelsAreRefused)
{
	struct Case {
		uint32_t format;
		int32_t rows;
		int32_t result;
	};
	// 640 pixels at 2 bytes each need 1280 bytes a row, so 1280 passes and 1279 is refused. YUYV
	// is held to this as well, although it is converted rather than passed on.
	const Case cases[] = {
		{V4L2_PIX_FMT_UYVY, 1280, 0},
		{V4L2_PIX_FMT_UYVY, 1536, 0},  // padded rows are read as reported
		{V4L2_PIX_FMT_UYVY, 1278, -1},
		{V4L2_PIX_FMT_UYVY, 640, -1},
		{V4L2_PIX_FMT_UYVY, 0, -1},
		{V4L2_PIX_FMT_YUYV, 1279, -1},
		{V4L2_PIX_FMT_YUYV, 0, -1},
		{V4L2_PIX_FMT_YUYV, 1280, 0},
		{V4L2_PIX_FMT_MJPEG, 0, 0},  // compressed: no rows
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << std::hex << c.format << std::dec << " rows " << c.rows);
		RowsDevice device;
		device.fFormats = {c.format};
		device.fWidth = 640;
		device.fHeight = 480;
		device.fScales = false;
		device.fRows = c.rows;
		wiVideoNegotiated got;
		EXPECT_EQ(wiNegotiateVideo(&device, "cam", 2, 1, &got), c.result);
	}
}

}  // namespace
