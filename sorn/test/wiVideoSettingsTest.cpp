#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <string>

#include "platform/wiVideoSettings.h"
#include "wiFakeVideoDevice.h"

namespace {

// A camera with brightness 0..255 and a gain of -10..10.
class wiVideoSettingsTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fDevice.fControls = {{V4L2_CID_BRIGHTNESS, 0, 255, 128}, {V4L2_CID_GAIN, -10, 10, 0}};
		fDevice.fValues = {{V4L2_CID_BRIGHTNESS, 128}, {V4L2_CID_GAIN, 0}};
	}
	wiFakeVideoDevice fDevice;
};

// "wvs1", then id 0x00980900 (brightness) and the value.
std::string brightness(const char* valueDigits)
{
	return std::string("77767331") + "00099800" + valueDigits;
}

TEST_F(wiVideoSettingsTest, TextRoundTripsThroughTheDevice)
{
	fDevice.fValues = {{V4L2_CID_BRIGHTNESS, 200}, {V4L2_CID_GAIN, -3}};
	std::string text;
	ASSERT_EQ(wiReadVideoSettings(&fDevice, &text), 0);
	EXPECT_EQ(text, "77767331" "00099800" "c8000000" "13099800" "fdffffff");

	fDevice.fValues = {{V4L2_CID_BRIGHTNESS, 1}, {V4L2_CID_GAIN, 1}};
	ASSERT_EQ(wiApplyVideoSettings(&fDevice, text.c_str()), 0);
	EXPECT_EQ(fDevice.fValues[V4L2_CID_BRIGHTNESS], 200);
	EXPECT_EQ(fDevice.fValues[V4L2_CID_GAIN], -3);
}

TEST_F(wiVideoSettingsTest, ValuesAreClampedToTheControlsRange)
{
	ASSERT_EQ(wiApplyVideoSettings(&fDevice, brightness("00100000").c_str()), 0);  // 4096
	EXPECT_EQ(fDevice.fValues[V4L2_CID_BRIGHTNESS], 255);
	ASSERT_EQ(wiApplyVideoSettings(&fDevice, brightness("ffffffff").c_str()), 0);  // -1
	EXPECT_EQ(fDevice.fValues[V4L2_CID_BRIGHTNESS], 0);
	// Upper-case digits decode too; only our writer insists on lower case.
	ASSERT_EQ(wiApplyVideoSettings(&fDevice, brightness("0A000000").c_str()), 0);
	EXPECT_EQ(fDevice.fValues[V4L2_CID_BRIGHTNESS], 10);
}

TEST_F(wiVideoSettingsTest, BadTextsAreRefusedAndChangeNothing)
{
	const std::string tooLong =
		"77767331" + std::string(8 * 2 * (kWiVideoSettingsMaxRecords + 1), '0');
	const std::string cases[] = {
		"",                                       // no tag
		"7776733",                                // odd digit count
		"77767331" "0009980",                     // odd, inside a record
		"77767331" "00099800",                    // half a record
		"77767331" "00099800" "c80000zz",         // not hexadecimal
		"77767331" "00099800" "c8 00000",         // a separator
		"78767331" "00099800" "c8000000",         // another tag
		"0000001c" "00000000" "00000000",         // another system's text
		"77767331" "01099800" "c8000000",         // a control the device lacks
		brightness("c8000000") + "00099800" "01000000",  // a control twice
		brightness("c8000000") + "13099800" "01000000" "07",  // trailing byte
		tooLong,
	};
	for (const std::string& text : cases) {
		EXPECT_EQ(wiApplyVideoSettings(&fDevice, text.c_str()), -1) << '"' << text << '"';
		EXPECT_EQ(fDevice.fValues[V4L2_CID_BRIGHTNESS], 128) << '"' << text << '"';
		EXPECT_EQ(fDevice.fValues[V4L2_CID_GAIN], 0) << '"' << text << '"';
	}
	EXPECT_EQ(wiApplyVideoSettings(&fDevice, nullptr), -22);
	EXPECT_EQ(wiApplyVideoSettings(nullptr, "77767331"), -22);
	EXPECT_EQ(wiApplyVideoSettings(&fDevice, "77767331"), 0);  // no controls: nothing to do
}

TEST_F(wiVideoSettingsTest, AControlThatCannotBeReadFailsTheText)
{
	fDevice.fValues.erase(V4L2_CID_GAIN);
	std::string text = "unchanged";
	EXPECT_EQ(wiReadVideoSettings(&fDevice, &text), -1);
	EXPECT_EQ(wiReadVideoSettings(&fDevice, nullptr), -22);
}

}  // namespace
