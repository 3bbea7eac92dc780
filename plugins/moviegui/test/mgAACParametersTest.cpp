#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ffTestSupport.h"
#include "mgAACParameters.h"
#include "zTestPaths.h"

namespace {

uint32_t get32(const std::vector<uint8_t>& bytes, size_t at)
{
	return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// The file's bytes in a buffer of exactly their size, so that a read past
// the end is one the address checker sees.
std::vector<uint8_t> fixture(const char* name)
{
	std::ifstream in(zTestPath("MOVIEGUI_TEST_DATA_DIR", name), std::ios::binary);
	return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The 'wave' atom's contents in a movie ffmpeg wrote.
std::vector<uint8_t> wave_of(const std::string& path)
{
	const std::vector<uint8_t> file = ffReadFile(path);
	for (size_t i = 4; i + 4 <= file.size(); i++) {
		if (file[i] == 'w' && file[i + 1] == 'a' && file[i + 2] == 'v' && file[i + 3] == 'e') {
			const uint32_t size = get32(file, i - 4);
			if (size >= 8 && i - 4 + size <= file.size())
				return std::vector<uint8_t>(file.begin() + long(i + 4), file.begin() + long(i - 4 + size));
		}
	}
	return {};
}

}  // namespace

// Golden lists of two settings, every field where it belongs, and read
// back to the same values.
TEST(mgAACParameters, GoldenListsAndReadingBack)
{
	const struct {
		mgAACParameters in;
		uint32_t maximum;
		uint32_t average;
		uint16_t config;
	} cases[] = {
		{{44100, 128, 2, 96}, 128000, 128000, 0x1210},
		{{32000, 48, 1, 64}, 0, 48000, 0x1288},
		{{48000, 40, 2, 127}, 0, 40000, 0x1190},  // at 40 kbit/s no maximum is given
		{{22050, 64, 1, 32}, 0, 64000, 0x1388},   // index 7: no maximum above index 4
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.in.sampleRate);
		const std::vector<uint8_t> list = mgAACParametersToBytes(c.in);
		ASSERT_EQ(list.size(), kMgAACParametersSize);
		EXPECT_EQ(get32(list, 0), 12u);
		EXPECT_EQ(get32(list, 4), uint32_t('frma'));
		EXPECT_EQ(get32(list, 8), uint32_t('mp4a'));
		EXPECT_EQ(get32(list, 24), 51u);
		EXPECT_EQ(get32(list, 28), uint32_t('esds'));
		EXPECT_EQ(list[36], 3);
		EXPECT_EQ(get32(list, 37), 0x80808022u);
		EXPECT_EQ(list[44], 4);
		EXPECT_EQ(list[49], 0x40);
		EXPECT_EQ(list[50], 0x15);
		EXPECT_EQ(get32(list, 50) & 0xFFFFFF, 0x001800u);
		EXPECT_EQ(get32(list, 54), c.maximum);
		EXPECT_EQ(get32(list, 58), c.average);
		EXPECT_EQ(list[62], 5);
		EXPECT_EQ(uint16_t(list[67] << 8 | list[68]), c.config);
		EXPECT_EQ(list[74], 2);
		EXPECT_EQ(get32(list, 79), uint32_t('srcq'));
		EXPECT_EQ(list[83], uint8_t(c.in.quality));
		EXPECT_EQ(get32(list, 91), uint32_t('acbf'));
		EXPECT_EQ(get32(list, 99), 8u);
		EXPECT_EQ(get32(list, 103), 0u);

		mgAACParameters read;
		ASSERT_TRUE(mgAACParametersFromBytes(list.data(), list.size(), &read));
		EXPECT_EQ(read.sampleRate, c.in.sampleRate);
		EXPECT_EQ(read.bitRateKbps, c.in.bitRateKbps);
		EXPECT_EQ(read.channels, c.in.channels);
		EXPECT_EQ(read.quality, c.in.quality);
	}
}

// FFmpeg's own 'wave' of AAC: remuxed from ADTS its esds has our shape and
// reads; written directly it carries a longer configuration (54 bytes) and
// is refused.
TEST(mgAACParameters, WaveAtomsThatFFmpegWrote)
{
	const std::string adts = ffTempPath("tone.aac");
	const std::string remuxed = ffTempPath("tone_remuxed.mov");
	const std::string direct = ffTempPath("tone_direct.mov");
	const std::string tone = "-f lavfi -i sine=f=1000:d=1:r=44100 -ac 2 -c:a aac -b:a 128k ";
	ASSERT_TRUE(ffRun("ffmpeg -nostdin -v error -y " + tone + "'" + adts + "'"));
	ASSERT_TRUE(ffRun("ffmpeg -nostdin -v error -y -i '" + adts + "' -c copy '" + remuxed + "'"));
	ASSERT_TRUE(ffRun("ffmpeg -nostdin -v error -y " + tone + "'" + direct + "'"));

	const std::vector<uint8_t> good = wave_of(remuxed);
	ASSERT_FALSE(good.empty());
	mgAACParameters read;
	ASSERT_TRUE(mgAACParametersFromBytes(good.data(), good.size(), &read));
	EXPECT_EQ(read.sampleRate, 44100);
	EXPECT_EQ(read.channels, 2);
	EXPECT_NEAR(read.bitRateKbps, 128, 13);

	const std::vector<uint8_t> longer = wave_of(direct);
	ASSERT_FALSE(longer.empty());
	EXPECT_FALSE(mgAACParametersFromBytes(longer.data(), longer.size(), &read));
}

// Broken lists fail without reading a byte past their end.
TEST(mgAACParameters, MalformedListsFail)
{
	for (const char* name : {"aac_zero_size.bin", "aac_size_below_header.bin", "aac_size_past_end.bin",
			 "aac_esds_cut_short.bin", "aac_frma_without_format.bin", "aac_frma_other_format.bin",
			 "aac_esds_bad_descriptor.bin", "aac_esds_54_bytes.bin"}) {
		SCOPED_TRACE(name);
		const std::vector<uint8_t> bytes = fixture(name);
		ASSERT_FALSE(bytes.empty());
		mgAACParameters read;
		EXPECT_FALSE(mgAACParametersFromBytes(bytes.data(), bytes.size(), &read));
	}
	// Fewer bytes than a header end the walk: nothing found, nothing wrong.
	const uint8_t tail[] = {0, 0, 0};
	mgAACParameters read;
	EXPECT_TRUE(mgAACParametersFromBytes(tail, sizeof tail, &read));
	EXPECT_EQ(read.sampleRate, 44100);
	EXPECT_EQ(read.bitRateKbps, 0);
}
