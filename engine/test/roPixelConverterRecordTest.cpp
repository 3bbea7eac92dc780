/*
 * Sends one source picture through both forms of Convert, once described by roPixelFormat structs
 * and once by records, and expects the same result code and the same destination bytes. The helper
 * builds each record from the struct of the same case, so the two calls cannot drift apart.
 */
#include <gtest/gtest.h>

#include <vector>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "roErrors.h"
#include "roPixelConverter.h"
#include "zErrors.h"

namespace {

moMediaRecord converter_video_format(int32_t width, int32_t height, uint32_t colourSpace, int32_t rowBytes)
{
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, width, kNotifyNever);
	format.SetInt32(kMoHeight, height, kNotifyNever);
	format.SetUInt32(kMoColourSpace, colourSpace, kNotifyNever);
	// Zero leaves the field out, so the record form meets a missing kMoBytesPerRow where the
	// struct form meets a plain 0.
	if (rowBytes != 0)
		format.SetInt32(kMoBytesPerRow, rowBytes, kNotifyNever);
	return format;
}

// The record form reads the four fields and does what the struct form does,
// refusals included.
TEST(PixelConverterRecord, ConvertsWhatTheRecordsDescribe)
{
	struct Case {
		roPixelFormat from;
		roPixelFormat to;
		int32_t result;
	};
	const Case cases[] = {
		{{8, 6, 'rgb ', 32}, {4, 3, '2vuy', 8}, roerr_pixels_no_conversion},
		{{8, 6, 'rgb ', 40}, {5, 3, 'rgb ', 20}, 0},
		{{8, 6, '2vuy', 16}, {4, 4, '2vuy', 8}, 0},
		{{8, 6, 'rgb ', 32}, {4, 3, 'rgb ', 0}, zerr_bad_argument},  // row bytes missing
	};
	// Sized for the largest source layout in the table, 6 rows of 40 bytes.
	std::vector<uint8_t> source(8 * 6 * 5);
	for (size_t i = 0; i < source.size(); ++i)
		source[i] = uint8_t(i * 7);
	auto converter = roPixelConverter::Create();
	for (const Case& c : cases) {
		std::vector<uint8_t> byStruct(64, 0xAB), byRecord(64, 0xAB);
		EXPECT_EQ(converter->Convert(source.data(), c.from, byStruct.data(), c.to), c.result);
		moMediaRecord from = converter_video_format(c.from.width, c.from.height, c.from.colourSpace,
			c.from.rowBytes);
		moMediaRecord to = converter_video_format(c.to.width, c.to.height, c.to.colourSpace, c.to.rowBytes);
		EXPECT_EQ(converter->Convert(source.data(), from, byRecord.data(), to), c.result);
		// Compared after refusals too: both buffers began as 0xAB, so a write by just one form
		// shows.
		EXPECT_EQ(byRecord, byStruct);
	}
}

}  // namespace
