/*
 * Checks that wiDecompressor turns compressed or raw frames into '2vuy' pictures in a buffer owned
 * by its sink. RingSink plays the sink: the decompressor, reaching it through wiSinkHolder, asks
 * it for a buffer, fills that and reports it back, while the tests count both calls and inspect
 * the last buffer. DV and JPEG pictures are compared with ffmpeg's by PSNR, since two decoders
 * need not agree to the bit. Uncompressed input is compared byte by byte, and the remaining cases
 * cover missing buffers, refusals, damaged data and bad arguments.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "wiDVUtils.h"
#include "wiDecompressor.h"
#include "wiSinkHolder.h"
#include "wiTestCommand.h"

namespace {

std::vector<uint8_t> decompressor_read_file(const std::string& path)
{
	std::vector<uint8_t> data;
	if (FILE* file = std::fopen(path.c_str(), "rbe")) {
		uint8_t buffer[65536];
		size_t got = 0;
		while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
			data.insert(data.end(), buffer, buffer + got);
		std::fclose(file);
	}
	return data;
}

// A sink with a ring of three buffers, as the video capture renderer
// keeps them; or one that hands out no buffer, or refuses.
class RingSink : public wiTickAction {
public:
	enum Mode { kRing, kNoBuffer, kRefuse };

	// The 0xEE fill differs from the 0x80 and 0x10 of a black picture, so bytes left unwritten do
	// not pass for black.
	RingSink(int32_t bytes, Mode mode) : fMode(mode)
	{
		for (auto& buffer : fBuffers)
			buffer.assign(size_t(bytes), 0xEE);
	}
	int32_t DataFlowChanged(wi_flow) override { return 0; }
	// The mode decides the answer: -1 refuses the frame, 0 with a null buffer accepts it but gives
	// nowhere to write, and 0 with a pointer hands out the next ring buffer. A picture larger than
	// the buffers is treated as having none.
	int32_t PrepareToRecieveTick(wi_action, int64_t, int32_t size, int32_t, int32_t, int32_t,
		int32_t, const moMediaRecord&, void** outBuffer) override
	{
		fPrepared++;
		if (fMode == kRefuse)
			return -1;
		if (fMode == kNoBuffer || size_t(size) > fBuffers[0].size()) {
			*outBuffer = nullptr;
			return 0;
		}
		// Starts at -1, so the first picture goes to buffer 0 and the fourth reuses it.
		fCurrent = (fCurrent + 1) % 3;
		*outBuffer = fBuffers[size_t(fCurrent)].data();
		return 0;
	}
	int32_t TickReceivedToBuffer(wi_action, int64_t, int32_t, int32_t, int32_t, int32_t) override
	{
		fReceived++;
		return 0;
	}
	int32_t Tick(wi_action, int64_t, const void*, int32_t, int32_t, int32_t, double, int32_t,
		const moMediaRecord&) override
	{
		return 0;
	}
	// Valid only after a buffer was handed out, because fCurrent is -1 until then.
	const std::vector<uint8_t>& Last() const { return fBuffers[size_t(fCurrent)]; }

	int32_t fPrepared = 0;
	int32_t fReceived = 0;

private:
	Mode fMode;
	std::vector<uint8_t> fBuffers[3];
	int32_t fCurrent = -1;
};

// PSNR of the picture's rows (width x 2 bytes each) against a packed
// reference.
double psnr(const std::vector<uint8_t>& picture, int32_t rowBytes, const std::vector<uint8_t>& ref,
	int32_t width, int32_t height)
{
	double error = 0;
	for (int32_t row = 0; row < height; row++) {
		for (int32_t i = 0; i < width * 2; i++) {
			// The picture's rows may be padded while the reference is packed, so each has its own
			// stride and the padding is not compared.
			const double d = double(picture[size_t(row) * rowBytes + i]) - ref[size_t(row) * width * 2 + i];
			error += d * d;
		}
	}
	const double mse = error / (double(width) * 2 * height);
	// Equal pictures have no error to divide by, so they get a fixed 99 dB.
	return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class wiDecompressorFfmpeg : public ::testing::Test {
protected:
	static void SetUpTestSuite()
	{
		if (wiRunCommand("command -v ffmpeg").empty())
			return;
		char folder[] = "/tmp/sorn_decompress.XXXXXX";
		if (mkdtemp(folder) == nullptr)
			return;
		gFolder = folder;
		wiRunCommand("ffmpeg -v error -f lavfi -i testsrc=size=720x480:rate=30000/1001 -t 0.2 "
					 "-target ntsc-dv -an -y " + gFolder + "/ntsc.dv");
		wiRunCommand("ffmpeg -v error -f lavfi -i testsrc=size=720x576:rate=25 -t 0.2 "
					 "-target pal-dv -an -y " + gFolder + "/pal.dv");
		wiRunCommand("ffmpeg -v error -f lavfi -i testsrc=size=640x480 -frames:v 1 -c:v mjpeg "
					 "-q:v 2 -y " + gFolder + "/frame.jpg");
	}
	static void TearDownTestSuite()
	{
		if (!gFolder.empty())
			std::filesystem::remove_all(gFolder);
	}
	void SetUp() override
	{
		if (gFolder.empty())
			GTEST_SKIP() << "ffmpeg is not installed";
	}
	// ffmpeg's own decoding of the file's first picture at that size.
	static std::vector<uint8_t> reference(const std::string& file, int32_t width, int32_t height)
	{
		const std::string raw = gFolder + "/ref.raw";
		// ffmpeg scales to the decompressor's output size, so the reduced qualities are compared
		// at their own size too.
		wiRunCommand("ffmpeg -v error -i " + file + " -frames:v 1 -pix_fmt uyvy422 -s " +
			std::to_string(width) + "x" + std::to_string(height) + " -f rawvideo -y " + raw);
		return decompressor_read_file(raw);
	}
	static std::string gFolder;
};
std::string wiDecompressorFfmpeg::gFolder;

TEST_F(wiDecompressorFfmpeg, DecodesDVAndMJPEGIntoTheSinkAtEveryQuality)
{
	struct Source {
		const char* file;
		uint32_t type;
		int32_t width, height, frameBytes;  // frameBytes 0: the whole file
	};
	const Source kSources[] = {
		{"ntsc.dv", 'dvc ', 720, 480, 120000},
		{"pal.dv", 'dvcp', 720, 576, 144000},
		{"frame.jpg", 'jpeg', 640, 480, 0},
	};
	for (const Source& source : kSources) {
		const std::string path = gFolder + "/" + source.file;
		const std::vector<uint8_t> file = decompressor_read_file(path);
		const size_t frameBytes = source.frameBytes != 0 ? size_t(source.frameBytes) : file.size();
		ASSERT_GE(file.size(), frameBytes);
		for (int32_t quality : {0, 1, 2}) {
			SCOPED_TRACE(testing::Message() << source.file << " quality " << quality);
			const wiDVUtils::Output out = wiDVUtils::OutputForQuality(quality, source.width, source.height);
			const int32_t bytes = out.rowBytes * out.height;
			wiDecompressor decompressor;
			ASSERT_EQ(decompressor.Initalize(out.width, out.height, '2vuy', bytes, 2997,
						  out.codecQuality, false),
				0);
			moMediaRecord format(kMoTypeVideo);
			format.SetInt32(kMoWidth, out.width);
			format.SetInt32(kMoHeight, out.height);
			format.SetInt32(kMoBytesPerRow, out.rowBytes);
			RingSink sink(bytes, RingSink::kRing);
			wiSinkHolder holder;
			holder.Set(&sink);
			// The same first frame goes in four times, one more than the ring holds, so the last
			// result is written over an earlier picture.
			for (int32_t i = 0; i < 4; i++) {
				ASSERT_EQ(decompressor.DecompressToAction(file.data(), int32_t(frameBytes),
							  source.type, source.width, source.height, i * 1001, i, format, holder),
					0);
			}
			EXPECT_EQ(sink.fReceived, 4);
			const std::vector<uint8_t> ref = reference(path, out.width, out.height);
			ASSERT_EQ(ref.size(), size_t(out.width) * 2 * out.height);
			const double measured = psnr(sink.Last(), out.rowBytes, ref, out.width, out.height);
			// 35 dB allows a mean squared error of about 20.6, roughly 4.5 levels a byte.
			EXPECT_GT(measured, 35.0);
			std::printf("%s quality %d: %dx%d, %.1f dB against ffmpeg\n", source.file, quality,
				out.width, out.height, measured);
			holder.Set(nullptr);
		}
	}
}

TEST_F(wiDecompressorFfmpeg, NullBufferRefusalAndCorruptFrames)
{
	const std::vector<uint8_t> file = decompressor_read_file(gFolder + "/ntsc.dv");
	const int32_t bytes = 1472 * 480;
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoBytesPerRow, 1472);
	wiDecompressor decompressor;
	ASSERT_EQ(decompressor.Initalize(720, 480, '2vuy', bytes, 2997, 768, false), 0);
	wiSinkHolder holder;

	RingSink empty(bytes, RingSink::kNoBuffer);
	holder.Set(&empty);
	// Having no buffer is not an error: the call returns 0, the frame is dropped and the sink gets
	// no TickReceivedToBuffer.
	EXPECT_EQ(decompressor.DecompressToAction(file.data(), 120000, 'dvc ', 720, 480, 0, 0, format, holder), 0);
	EXPECT_EQ(empty.fPrepared, 1);
	EXPECT_EQ(empty.fReceived, 0);

	RingSink refusing(bytes, RingSink::kRefuse);
	holder.Set(&refusing);
	EXPECT_EQ(decompressor.DecompressToAction(file.data(), 120000, 'dvc ', 720, 480, 0, 0, format, holder), -1);
	EXPECT_EQ(refusing.fReceived, 0);

	RingSink ring(bytes, RingSink::kRing);
	holder.Set(&ring);
	std::vector<uint8_t> corrupt(120000, 0x3C);
	// Data that cannot be decoded still returns 0 and still delivers a picture, but a black one.
	EXPECT_EQ(decompressor.DecompressToAction(corrupt.data(), 120000, 'dvc ', 720, 480, 0, 0, format, holder), 0);
	EXPECT_EQ(ring.fReceived, 1);
	int32_t black = 0;
	for (int32_t row = 0; row < 480; row++) {
		const uint8_t* line = ring.Last().data() + size_t(row) * 1472;
		for (int32_t x = 0; x < 1440; x += 4)
			black += line[x] == 0x80 && line[x + 1] == 0x10 && line[x + 2] == 0x80 && line[x + 3] == 0x10;
	}
	// Four bytes hold two pixels, so a 720-pixel row has 360 groups; black is chroma 0x80 with
	// luma 0x10.
	EXPECT_EQ(black, 360 * 480);
	EXPECT_EQ(decompressor.DecompressToAction(file.data(), 1000, 'jpeg', 720, 480, 0, 0, format, holder), 0);
	EXPECT_EQ(ring.Last()[1], 0x10);
	EXPECT_EQ(decompressor.DecompressToAction(nullptr, 120000, 'dvc ', 720, 480, 0, 0, format, holder), -22);
	// Rows narrower than the picture are refused before the sink is asked.
	moMediaRecord narrow(kMoTypeVideo);
	narrow.SetInt32(kMoBytesPerRow, 1000);
	EXPECT_EQ(decompressor.DecompressToAction(file.data(), 120000, 'dvc ', 720, 480, 0, 0, narrow, holder), -1);
	// One for the corrupt frame and one for the bad JPEG; the null data was turned away before the
	// sink was asked, as were the rows of 1000 bytes where 720 pixels need 1440.
	EXPECT_EQ(ring.fPrepared, 2);
	// The holder is declared before the sinks and so outlives them, which is why it is emptied
	// before they go.
	holder.Set(nullptr);
}

// Webcam 4:2:2 in either byte order lands unchanged as '2vuy' at full
// size, and the deinterlace flag blends each row with the one above.
TEST(wiDecompressor, UncompressedWebcamLayoutsAndBlending)
{
	constexpr int32_t kW = 64, kH = 4, kRow = 192;
	std::vector<uint8_t> uyvy(size_t(kW) * 2 * kH);
	// Luma sits at the odd bytes and grows by 60 a row, 16, 76, 136 and 196, so that blending
	// shows; chroma stays at 128.
	for (size_t i = 0; i < uyvy.size(); i++)
		uyvy[i] = uint8_t(i % 4 == 1 || i % 4 == 3 ? 16 + (i / (kW * 2)) * 60 : 128);
	std::vector<uint8_t> yuyv(uyvy.size());
	for (size_t i = 0; i < uyvy.size(); i += 2) {
		yuyv[i] = uyvy[i + 1];
		yuyv[i + 1] = uyvy[i];
	}
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoBytesPerRow, kRow);
	for (bool deinterlace : {false, true}) {
		for (uint32_t type : {uint32_t('2vuy'), uint32_t('yuvs')}) {
			SCOPED_TRACE(testing::Message() << deinterlace << " " << (type == '2vuy' ? "2vuy" : "yuvs"));
			wiDecompressor decompressor;
			ASSERT_EQ(decompressor.Initalize(kW, kH, '2vuy', kRow * kH, 30, 768, deinterlace), 0);
			RingSink sink(kRow * kH, RingSink::kRing);
			wiSinkHolder holder;
			holder.Set(&sink);
			const std::vector<uint8_t>& in = type == '2vuy' ? uyvy : yuyv;
			ASSERT_EQ(decompressor.DecompressToAction(in.data(), int32_t(in.size()), type, kW, kH,
						  0, 0, format, holder),
				0);
			for (int32_t row = 0; row < kH; row++) {
				const uint8_t* got = sink.Last().data() + size_t(row) * kRow;
				const uint8_t* want = uyvy.data() + size_t(row) * kW * 2;
				const uint8_t* above = row > 0 ? want - kW * 2 : nullptr;
				for (int32_t i = 0; i < kW * 2; i++) {
					// Row 1 luma becomes (76 + 16 + 1) / 2 = 46. Row 0 has no row above and is
					// blended with zero, giving (16 + 0 + 1) / 2 = 8 for luma and 64 for chroma.
					const int expected = deinterlace ? (want[i] + (above ? above[i] : 0) + 1) / 2 : want[i];
					ASSERT_EQ(got[i], expected) << "row " << row << " byte " << i;
				}
			}
			holder.Set(nullptr);
		}
	}
	wiDecompressor refused;
	// Each call breaks one rule: an odd width, an output type other than '2vuy', and a buffer of
	// 100 bytes where 64 x 4 pixels at 2 bytes need 512.
	EXPECT_EQ(refused.Initalize(63, 4, '2vuy', 1000, 30, 768, false), -22);
	EXPECT_EQ(refused.Initalize(64, 4, 'BGRA', 1000, 30, 768, false), -22);
	EXPECT_EQ(refused.Initalize(64, 4, '2vuy', 100, 30, 768, false), -22);
}

}  // namespace
