/*
 * Feeds made-up pictures to wiVideoDelivery and looks at what reaches the sink. The fixture puts a
 * PictureSink into a wiSinkHolder; a test configures the delivery and then calls Deliver, which
 * reaches the sink through the holder. UYVY pictures come whole through Tick, while decoded and
 * converted ones are written into a buffer from PrepareToRecieveTick and completed by
 * TickReceivedToBuffer. The sink's counters show which way was taken.
 */
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cstring>
#include <vector>

#include "moMediaKeys.h"
#include "wiSinkHolder.h"
#include "wiTickAction.h"
#include "wiVideoDelivery.h"

namespace {

// Keeps the last picture, whichever way it came.
class PictureSink : public wiTickAction {
public:
	int32_t DataFlowChanged(wi_flow) override { return 0; }
	int32_t PrepareToRecieveTick(wi_action, int64_t, int32_t size, int32_t, int32_t, int32_t,
		int32_t, const moMediaRecord&, void** outBuffer) override
	{
		// The fill makes bytes that the delivery leaves unwritten stand out. The delivery writes
		// through this pointer, so the vector must not be resized before TickReceivedToBuffer.
		fBuffer.assign(size_t(size), 0xEE);
		*outBuffer = fBuffer.data();
		++fPrepared;
		return 0;
	}
	int32_t TickReceivedToBuffer(wi_action, int64_t, int32_t, int32_t, int32_t, int32_t) override
	{
		++fReceived;
		// The picture is taken over only here, so a buffer that was prepared but never completed
		// does not count as delivered.
		fPicture = fBuffer;
		return 0;
	}
	int32_t Tick(wi_action action, int64_t, const void* data, int32_t size, int32_t, int32_t,
		double, int32_t flags, const moMediaRecord& format) override
	{
		EXPECT_EQ(action, kActionVideo);
		fPicture.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
		fFlags = flags;
		fColourSpace = format.AsUInt32(kMoColourSpace, 0);
		++fTicks;
		return 0;
	}
	std::vector<uint8_t> fBuffer;
	std::vector<uint8_t> fPicture;
	// The flags start at -1, which tells a sink that was never ticked from one that was given no
	// flags.
	int32_t fPrepared = 0, fReceived = 0, fTicks = 0, fFlags = -1;
	uint32_t fColourSpace = 0;
};

wiVideoNegotiated negotiated(uint32_t deviceFormat, int32_t width, int32_t height, bool decode)
{
	wiVideoNegotiated n;
	n.deviceFormat = deviceFormat;
	n.pixelFormat = '2vuy';
	n.colourSpace = '2vuy';
	n.decode = decode;
	n.width = n.deviceWidth = width;
	n.height = n.deviceHeight = height;
	n.deviceBytesPerRow = width * 2;
	// Rows are rounded up to a multiple of 32 bytes: width 360 needs 720 and gets 736.
	n.bytesPerRow = (width * 2 + 31) & ~31;
	n.quality = 2;
	n.deinterlace = 1;
	return n;
}

class wiVideoDeliveryTest : public ::testing::Test {
protected:
	void SetUp() override { fHolder.Set(&fSink); }
	void TearDown() override { fHolder.Set(nullptr); }
	// Declared before the holder that points at it, so it is destroyed after it.
	PictureSink fSink;
	wiSinkHolder fHolder;
	wiVideoDelivery fDelivery;
};

TEST_F(wiVideoDeliveryTest, UyvyReachesTickUnchangedWithTheDeinterlaceFlagWhereItApplies)
{
	struct Case {
		int32_t width, height, deinterlace, wantFlags;
	};
	// Among these sizes the flag needs both the setting and 720 by 480; the two smaller ones get 0
	// with the setting on.
	const Case cases[] = {{720, 480, 1, wiTickAction::kFlagDeinterlace}, {720, 480, 0, 0},
		{640, 480, 1, 0}, {360, 240, 1, 0}};
	for (const Case& c : cases) {
		wiVideoNegotiated n = negotiated(V4L2_PIX_FMT_UYVY, c.width, c.height, false);
		n.deinterlace = c.deinterlace;
		ASSERT_EQ(fDelivery.Configure(n, 1'000'000), 0);
		std::vector<uint8_t> picture(size_t(c.width) * 2 * size_t(c.height));
		for (size_t i = 0; i < picture.size(); ++i)
			picture[i] = uint8_t(i * 7);
		ASSERT_EQ(fDelivery.Deliver(picture.data(), int32_t(picture.size()), 0, 0, fHolder), 0);
		EXPECT_EQ(fSink.fPicture, picture);
		EXPECT_EQ(fSink.fFlags, c.wantFlags) << c.width << "x" << c.height;
		EXPECT_EQ(fSink.fColourSpace, uint32_t('2vuy'));
		// Pictures passed through keep the device's row length: at width 360 the format says 720,
		// although the negotiated bytesPerRow is 736.
		EXPECT_EQ(fDelivery.Format().AsInt32(kMoBytesPerRow, 0), c.width * 2);
		// A picture short of its rows is refused, not read past.
		EXPECT_EQ(fDelivery.Deliver(picture.data(), int32_t(picture.size()) - 1, 0, 0, fHolder), -1);
	}
	EXPECT_EQ(fSink.fPrepared, 0);
}

TEST_F(wiVideoDeliveryTest, YuyvIsDecodedIntoTheSinksBuffer)
{
	const int32_t width = 64, height = 48;
	ASSERT_EQ(fDelivery.Configure(negotiated(V4L2_PIX_FMT_YUYV, width, height, true), 1'000'000), 0);
	std::vector<uint8_t> yuyv(size_t(width) * 2 * height);
	// Four bytes carry two pixels, which share one U and one V.
	for (size_t i = 0; i < yuyv.size(); i += 4) {
		yuyv[i] = 100;      // Y0
		yuyv[i + 1] = 90;   // U
		yuyv[i + 2] = 110;  // Y1
		yuyv[i + 3] = 160;  // V
	}
	ASSERT_EQ(fDelivery.Deliver(yuyv.data(), int32_t(yuyv.size()), 0, 0, fHolder), 0);
	EXPECT_EQ(fSink.fTicks, 0);
	EXPECT_EQ(fSink.fPrepared, 1);
	// This must stop the test, since the lines below read from the picture.
	ASSERT_EQ(fSink.fReceived, 1);
	// '2vuy' is U, Y0, V, Y1; a flat picture keeps its values.
	const uint8_t* row = fSink.fPicture.data() + size_t(fDelivery.Format().AsInt32(kMoBytesPerRow, 0)) * 20;
	// Bytes 8 to 11 are pixels 4 and 5 of row 20; the four different values show a swapped
	// component.
	EXPECT_NEAR(row[8], 90, 2);
	EXPECT_NEAR(row[9], 100, 2);
	EXPECT_NEAR(row[10], 160, 2);
	EXPECT_NEAR(row[11], 110, 2);
}

// Other raw layouts arrive as 'BGRA' (bytes B, G, R, A) in the sink's
// buffer, scaled to the delivered size; a short picture asks for no buffer.
TEST_F(wiVideoDeliveryTest, OtherLayoutsArriveConvertedIntoBGRA)
{
	struct Case {
		uint32_t layout;
		int32_t bytesPerPixel;
		std::vector<uint8_t> pixel;  // one pixel of pure red in the layout
	};
	// The fourth byte of the 32-bit layouts is 0 here while 255 is expected below, so the alpha
	// has to be filled in and not copied.
	const Case cases[] = {
		{V4L2_PIX_FMT_RGB24, 3, {255, 0, 0}},
		{V4L2_PIX_FMT_BGR24, 3, {0, 0, 255}},
		{V4L2_PIX_FMT_XRGB32, 4, {0, 255, 0, 0}},
		{V4L2_PIX_FMT_XBGR32, 4, {0, 0, 255, 0}},
	};
	const int32_t width = 64, height = 48;
	for (const Case& c : cases) {
		// The device's picture is 64 by 48 and the delivered one half that each way, 32 by 24.
		wiVideoNegotiated n = negotiated(c.layout, width / 2, height / 2, true);
		n.pixelFormat = 'BGRA';
		n.colourSpace = 'rgb ';
		n.deviceWidth = width;
		n.deviceHeight = height;
		// For RGB24 this is 64 * 3 + 16 = 208 bytes. The padding keeps the 0x55 fill, which would
		// spoil the red if the row length were ignored.
		n.deviceBytesPerRow = width * c.bytesPerPixel + 16;  // padded rows
		n.bytesPerRow = 128;
		ASSERT_EQ(fDelivery.Configure(n, 1'000'000), 0);
		std::vector<uint8_t> picture(size_t(n.deviceBytesPerRow) * height, 0x55);
		for (int32_t y = 0; y < height; ++y) {
			for (int32_t x = 0; x < width; ++x)
				std::memcpy(&picture[size_t(y * n.deviceBytesPerRow + x * c.bytesPerPixel)],
					c.pixel.data(), c.pixel.size());
		}
		// The cases share one sink, so the count is compared with its value before the short
		// picture, not with zero.
		const int32_t prepared = fSink.fPrepared;
		EXPECT_EQ(fDelivery.Deliver(picture.data(), int32_t(picture.size()) - 1, 0, 0, fHolder), -1);
		EXPECT_EQ(fSink.fPrepared, prepared);
		ASSERT_EQ(fDelivery.Deliver(picture.data(), int32_t(picture.size()), 0, 0, fHolder), 0);
		ASSERT_EQ(fSink.fPicture.size(), size_t(128 * height / 2));
		// Rows 0, 12 and 23 at columns 0 and 31: the edges are where padding or a neighbouring row
		// would bleed in.
		for (int32_t y : {0, height / 4, height / 2 - 1}) {
			const uint8_t* row = fSink.fPicture.data() + 128 * y;
			for (int32_t x : {0, width / 2 - 1})
				EXPECT_EQ(std::vector<uint8_t>(row + x * 4, row + x * 4 + 4),
					(std::vector<uint8_t>{0, 0, 255, 255}))
					<< std::hex << c.layout << " at " << std::dec << x << "," << y;
		}
	}
	EXPECT_EQ(fSink.fTicks, 0);
}

TEST_F(wiVideoDeliveryTest, RefusesWhatItCannotDeliver)
{
	wiVideoNegotiated other = negotiated(V4L2_PIX_FMT_H264, 64, 48, true);
	other.pixelFormat = 'BGRA';
	other.colourSpace = 'rgb ';
	EXPECT_EQ(fDelivery.Configure(other, 1'000'000), -1);
	const uint8_t byte = 0;
	// After the refused Configure there is nothing to deliver with, so even a valid pointer gives
	// -22.
	EXPECT_EQ(fDelivery.Deliver(&byte, 1, 0, 0, fHolder), -22);
	EXPECT_EQ(wiCodecQualityForCapture(0), 256);
	EXPECT_EQ(wiCodecQualityForCapture(1), 512);
	EXPECT_EQ(wiCodecQualityForCapture(2), 768);
	// The values rise by 256 for 0 to 2, but 3 gives 0 and does not continue the row.
	EXPECT_EQ(wiCodecQualityForCapture(3), 0);
}

}  // namespace
