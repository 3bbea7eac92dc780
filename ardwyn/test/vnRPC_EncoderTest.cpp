/*
 * Checks the JPEG encoder by round trip: a synthetic grey frame with padded rows is encoded,
 * decoded by the external djpeg program and compared by size, orientation and average brightness.
 * The failure test first fills its output buffer with a good encode, so that a failing encode has
 * something to clear. The size constants tie the frame generator, the row averages and the check
 * of the decoded size together.
 */
#include "x11TestServer.h"

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vnRPC_Encoder.h"
#include "zFileStream.h"
#include "zString.h"
#include "xRef.h"

namespace {

constexpr int32_t kWidth = 96;
constexpr int32_t kHeight = 64;
constexpr int32_t kRowBytes = kWidth * 4 + 16;  // padded rows, as a frame with a stride may have

// Grey falling from white in the first memory row to near black in the
// last, with fine detail that costs more bytes at higher quality.
int32_t grey_at(int32_t x, int32_t y)
{
	// Row 0 lies within 224..255 and row 63 within 35..66, so the value fits a byte in the whole
	// frame. Over 96 columns the masked term takes each of 0..31 three times, which makes its mean
	// in a row exactly 15.5.
	return 255 - y * 3 - ((x * 37 + y * 91) & 31);
}

std::vector<uint8_t> synthetic_frame()
{
	// The 16 padding bytes of a row keep 0xEE, so an encoder that took them for pixels would shift
	// the rows and spoil the averages.
	std::vector<uint8_t> frame(size_t(kRowBytes) * kHeight, 0xEE);
	for (int32_t y = 0; y < kHeight; ++y) {
		for (int32_t x = 0; x < kWidth; ++x) {
			uint8_t* p = &frame[size_t(y) * kRowBytes + size_t(x) * 4];
			p[0] = p[1] = p[2] = uint8_t(grey_at(x, y));
			p[3] = 255;
		}
	}
	return frame;
}

double mean_of_row(const std::vector<uint8_t>& rgb, int32_t y)
{
	double sum = 0;
	for (int32_t i = 0; i < kWidth * 3; ++i)
		sum += rgb[size_t(y) * kWidth * 3 + size_t(i)];
	return sum / (kWidth * 3);
}

// Decodes with the system's djpeg into binary PPM pixels.
::testing::AssertionResult decode(const vnEncoderBuffer& jpeg, std::vector<uint8_t>* outRGB)
{
	zString jpegPath, ppmPath;
	if (zFileStream::CreateTemporaryFile(&jpegPath) != 0 || zFileStream::CreateTemporaryFile(&ppmPath) != 0)
		return ::testing::AssertionFailure() << "no temporary files";
	// The stream is a temporary that closes at the end of this statement, so the whole JPEG is in
	// the file before djpeg opens it.
	std::ofstream(jpegPath.String(), std::ios::binary).write(reinterpret_cast<const char*>(jpeg.Data()), jpeg.Size());
	::testing::AssertionResult ran = x11RunProgram({"djpeg", "-pnm", "-outfile", ppmPath.String(), jpegPath.String()});
	std::ifstream in(ppmPath.String(), std::ios::binary);
	std::string magic;
	int width = 0, height = 0, maxValue = 0;
	in >> magic >> width >> height >> maxValue;
	// Reading maxValue stops before the single whitespace byte that ends a PPM header. Left in
	// place, it would become the first pixel byte and make the size wrong by one.
	in.get();
	outRGB->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	// Both files are removed before the outcome is judged, so a failed run does not leave them
	// behind.
	unlink(jpegPath);
	unlink(ppmPath);
	if (!ran)
		return ran;
	if (magic != "P6" || width != kWidth || height != kHeight || outRGB->size() != size_t(kWidth) * kHeight * 3)
		return ::testing::AssertionFailure() << "decoded " << magic << " " << width << "x" << height;
	return ::testing::AssertionSuccess();
}

TEST(vnRPC_Encoder, EncodesAtThreeQualitiesWithTheFirstMemoryRowOnTop)
{
	if (!x11RunProgram({"djpeg", "-version"}))
		GTEST_SKIP() << "djpeg is not installed";
	const std::vector<uint8_t> frame = synthetic_frame();
	std::unique_ptr<vnRPC_Encoder> encoder = vnRPC_Encoder::Factory(kWidth, kHeight, kRowBytes);
	xRef<vnEncoderBuffer> out(encoder->NewBuffer());
	const char* kQualities[] = {"low", "normal", "high"};
	int32_t lastSize = 0;
	for (const char* quality : kQualities) {
		SCOPED_TRACE(quality);
		ASSERT_EQ(encoder->EncodeJPEG(*out, frame.data(), int64_t(frame.size()), vnRPC_Encoder::QualityFromString(quality)), 0);
		ASSERT_GT(out->Size(), 4);
		const uint8_t* bytes = static_cast<const uint8_t*>(out->Data());
		EXPECT_EQ(bytes[0], 0xFF);
		EXPECT_EQ(bytes[1], 0xD8);
		EXPECT_GT(out->Size(), lastSize);  // more quality, more bytes
		lastSize = out->Size();

		std::vector<uint8_t> rgb;
		ASSERT_TRUE(decode(*out, &rgb));
		// The means are 239.5 for the top row and 50.5 for the bottom row. A picture upside down
		// would swap them, far beyond the tolerance of 12.
		const double expectedTop = 255 - 15.5;
		const double expectedBottom = 255 - 63 * 3 - 15.5;
		EXPECT_NEAR(mean_of_row(rgb, 0), expectedTop, 12);
		EXPECT_NEAR(mean_of_row(rgb, kHeight - 1), expectedBottom, 12);
	}
}

TEST(vnRPC_Encoder, NamesQualitiesInAnyCase)
{
	struct QualityCase { const char* text; uint32_t code; };
	// The whole word must match: "lowest" is not taken as "low", and unknown, empty and null names
	// all fall back to normal.
	const QualityCase kCases[] = {
		{ "low", 'low.' }, { "LOW", 'low.' }, { "lOw", 'low.' }, { "High", 'high' },
		{ "normal", 'norm' }, { "", 'norm' }, { "lowest", 'norm' }, { nullptr, 'norm' },
	};
	for (const QualityCase& c : kCases) {
		SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
		EXPECT_EQ(vnRPC_Encoder::QualityFromString(c.text), c.code);
	}
}

// A failed encode empties the output: the transport must never send the
// previous frame's image as this one.
TEST(vnRPC_Encoder, FailsWithAnEmptyBufferAndNeverReadsPastTheFrame)
{
	// shortBy lowers only the byte count told to the encoder; the allocation keeps its full size.
	struct FailCase { const char* name; int32_t width; int32_t height; int32_t rowBytes; int64_t shortBy; bool nullPixels; };
	// The last row needs no padding, so the least frame is 63 * 400 + 384 = 25584 bytes. The short
	// case takes 17 off 25600 and so offers 25583.
	const FailCase kCases[] = {
		{ "no width", 0, kHeight, kRowBytes, 0, false },
		{ "negative height", kWidth, -4, kRowBytes, 0, false },
		{ "rows narrower than the pixels", kWidth, kHeight, kWidth * 4 - 1, 0, false },
		{ "wider than JPEG allows (libjpeg's own error)", 70000, 1, 280000, 0, false },
		{ "frame one byte short", kWidth, kHeight, kRowBytes, kRowBytes - kWidth * 4 + 1, false },
		{ "no pixels", kWidth, kHeight, kRowBytes, 0, true },
	};
	const std::vector<uint8_t> frame = synthetic_frame();
	for (const FailCase& c : kCases) {
		SCOPED_TRACE(c.name);
		std::unique_ptr<vnRPC_Encoder> good = vnRPC_Encoder::Factory(kWidth, kHeight, kRowBytes);
		xRef<vnEncoderBuffer> out(good->NewBuffer());
		ASSERT_EQ(good->EncodeJPEG(*out, frame.data(), int64_t(frame.size()), vnRPC_Encoder::kQualityNormal), 0);
		ASSERT_GT(out->Size(), 0);

		// A negative height would give a negative size, hence the clamp to 0. The 70000 pixel row
		// gets its full 280000 bytes, so that case fails for its width and not for a short frame.
		std::vector<uint8_t> pixels(std::max<size_t>(frame.size(), size_t(std::max(c.rowBytes * c.height, 0))));
		std::unique_ptr<vnRPC_Encoder> encoder = vnRPC_Encoder::Factory(c.width, c.height, c.rowBytes);
		EXPECT_EQ(encoder->EncodeJPEG(*out, c.nullPixels ? nullptr : pixels.data(), int64_t(pixels.size()) - c.shortBy,
			vnRPC_Encoder::kQualityHigh), -1);
		EXPECT_EQ(out->Size(), 0);
	}
}

}  // namespace
