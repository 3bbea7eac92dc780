/*
 * Checks how wiDVUtils reads and writes the audio inside raw DV frames. The ffmpeg fixture makes
 * one clip per TV system, and its tests take ffmpeg as the second opinion: extract_all and
 * ffmpeg's demuxer read the same file and must give equal samples. Writing is checked by replacing
 * a clip's audio in memory and reading it back both ways. The plain tests need no tools: they
 * build frames with a single audio source pack and check decoded fields, limits and refusals.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "wiDVUtils.h"
#include "wiTestCommand.h"

namespace {

// A file that cannot be opened gives an empty vector, the same as an empty file, so callers have
// to check the size where it matters.
std::vector<uint8_t> read_file(const std::string& path)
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

// Returns void because the ASSERT macros need it; a failure ends only this helper, and the calling
// test carries on.
void dv_write_file(const std::string& path, const std::vector<uint8_t>& data)
{
	FILE* file = std::fopen(path.c_str(), "wbe");
	ASSERT_NE(file, nullptr);
	ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), file), data.size());
	ASSERT_EQ(std::fclose(file), 0);
}

// DV files made by ffmpeg from its test pattern and a 1 kHz sine, in a
// folder of the test's own; skipped without ffmpeg.
class wiDVUtilsFfmpeg : public ::testing::Test {
protected:
	static void SetUpTestSuite()
	{
		if (wiRunCommand("command -v ffmpeg").empty())
			return;
		char folder[] = "/tmp/sorn_dv.XXXXXX";
		if (mkdtemp(folder) == nullptr)
			return;
		// Set only once ffmpeg and the folder are there; an empty gFolder makes SetUp skip and
		// TearDownTestSuite delete nothing.
		gFolder = folder;
		for (const char* system : {"ntsc", "pal"}) {
			const std::string size = std::string(system) == "ntsc" ? "720x480:rate=30000/1001"
																  : "720x576:rate=25";
			wiRunCommand("ffmpeg -v error -f lavfi -i testsrc=size=" + size +
				" -f lavfi -i sine=frequency=1000:sample_rate=48000 -t 1 -ac 2 -target " + system +
				"-dv -y " + gFolder + "/" + system + ".dv");
		}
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
	// The samples ffmpeg's own demuxer reads from a DV file: the first
	// audio stream as 16-bit stereo.
	static std::vector<int16_t> ffmpeg_samples(const std::string& dv)
	{
		const std::string raw = dv + ".raw";
		wiRunCommand("ffmpeg -v error -i " + dv + " -map 0:a:0 -f s16le -ac 2 -y " + raw);
		const std::vector<uint8_t> bytes = read_file(raw);
		std::vector<int16_t> samples(bytes.size() / 2);
		std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
		return samples;
	}
	static std::string gFolder;
};
std::string wiDVUtilsFfmpeg::gFolder;

// The index counts interleaved values, so an odd result is the right channel. If one stream is a
// prefix of the other, it is the shorter length.
size_t first_difference(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
	size_t i = 0;
	while (i < a.size() && i < b.size() && a[i] == b[i])
		i++;
	return i;
}

// Walks the file in whole frames and joins their stereo samples; a partial frame at the end is
// ignored. outRate ends up with the last frame's rate and stays untouched if there is no whole
// frame.
std::vector<int16_t> extract_all(const std::vector<uint8_t>& file, int32_t frameBytes,
	int32_t* outRate)
{
	std::vector<int16_t> all;
	std::vector<int16_t> buffer(size_t(wiDVUtils::kMaxSamples) * 2);
	for (size_t at = 0; at + size_t(frameBytes) <= file.size(); at += size_t(frameBytes)) {
		int32_t rate = 0, channels = 0, samples = 0;
		EXPECT_EQ(wiDVUtils::ExtractAudioFromFrame(file.data() + at, frameBytes, buffer.data(),
					  wiDVUtils::kMaxSamples, &rate, &channels, &samples),
			0);
		EXPECT_EQ(channels, 2);
		*outRate = rate;
		all.insert(all.end(), buffer.begin(), buffer.begin() + 2 * samples);
	}
	return all;
}

TEST_F(wiDVUtilsFfmpeg, ExtractsTheSamplesFfmpegDemuxes)
{
	for (const char* system : {"ntsc", "pal"}) {
		SCOPED_TRACE(system);
		const std::string dv = gFolder + "/" + system + ".dv";
		// A DIF sequence is 12000 bytes: ten of them make a 525/60 frame and twelve a 625/50 one.
		const int32_t frameBytes = std::string(system) == "ntsc" ? 120000 : 144000;
		int32_t rate = 0;
		const std::vector<int16_t> ours = extract_all(read_file(dv), frameBytes, &rate);
		EXPECT_EQ(rate, 48000);
		const std::vector<int16_t> theirs = ffmpeg_samples(dv);
		// One second of stereo is about 96000 values; without this check two empty streams would
		// count as equal.
		ASSERT_GT(theirs.size(), 48000u);
		EXPECT_TRUE(ours == theirs) << ours.size() << " against " << theirs.size();
	}
}

// Frames whose audio the library writes read back through ffmpeg with the
// same samples and rate.
TEST_F(wiDVUtilsFfmpeg, FilledFramesReadBackThroughFfmpeg)
{
	struct Case {
		const char* system;
		int32_t frameBytes;
		int32_t rate;
		int32_t nominal;
	};
	const Case kCases[] = {
		{"ntsc", 120000, 48000, 1580}, {"ntsc", 120000, 44100, 1452}, {"ntsc", 120000, 32000, 1053},
		{"pal", 144000, 48000, 1896}, {"pal", 144000, 32000, 1264},
	};
	std::mt19937 random(5);
	for (const Case& c : kCases) {
		SCOPED_TRACE(testing::Message() << c.system << " " << c.rate);
		std::vector<uint8_t> file = read_file(gFolder + "/" + c.system + ".dv");
		std::vector<int16_t> written;
		for (size_t at = 0; at + size_t(c.frameBytes) <= file.size(); at += size_t(c.frameBytes)) {
			// Adds 0 to 39 samples, so frames differ in length. The largest counts, 1580 + 39 =
			// 1619 and 1896 + 39 = 1935, still fit the 1620 and 1944 slots of a frame.
			const int32_t count = c.nominal + int32_t(random() % 40);
			std::vector<int16_t> samples(size_t(count) * 2);
			for (int16_t& s : samples)
				s = int16_t(int32_t(random() % 65535) - 32767);
			// The random values stop at -32767, so the one value that does not come back unchanged
			// is placed by hand.
			samples[7] = -32768;
			ASSERT_EQ(wiDVUtils::FillAudioIntoFrame(samples.data(), count, c.rate, 2,
						  file.data() + at, c.frameBytes),
				0);
			samples[7] = -32767;  // -32768 is DV's lost sample
			written.insert(written.end(), samples.begin(), samples.end());
		}
		const std::string dv = gFolder + "/filled.dv";
		dv_write_file(dv, file);
		const std::vector<int16_t> theirs = ffmpeg_samples(dv);
		EXPECT_TRUE(theirs == written) << theirs.size() << " against " << written.size() << " first difference at " << first_difference(theirs, written);
		// Raw samples carry no rate, so the rate that ffmpeg sees is asked for separately.
		const std::string probed = wiRunCommand("ffprobe -v error -select_streams a:0 "
			"-show_entries stream=sample_rate -of csv=p=0 " + dv);
		EXPECT_EQ(std::atoi(probed.c_str()), c.rate);
		int32_t rate = 0;
		EXPECT_TRUE(extract_all(file, c.frameBytes, &rate) == written);
	}
}

// 12-bit frames built here: the source pack says 12-bit at 32 kHz and the
// sample triplets hold every code; ffmpeg expands them as we do.
TEST_F(wiDVUtilsFfmpeg, TwelveBitFramesExpandAsFfmpegExpandsThem)
{
	std::vector<uint8_t> file = read_file(gFolder + "/ntsc.dv");
	const int32_t frameBytes = 120000;
	const int32_t count = 1063;  // 1053 nominal + 10
	std::mt19937 random(12);
	std::vector<int16_t> silence(size_t(count) * 2, 0);
	for (size_t at = 0; at + frameBytes <= file.size(); at += frameBytes) {
		uint8_t* frame = file.data() + at;
		// Writing silence first sets up valid packs for 32 kHz and 1063 samples; afterwards only
		// the quantisation bit and the sample bytes are changed.
		ASSERT_EQ(wiDVUtils::FillAudioIntoFrame(silence.data(), count, 32000, 2, frame, frameBytes), 0);
		for (int32_t sequence = 0; sequence < 10; sequence++) {
			for (int32_t block = 0; block < 9; block++) {
				// Audio blocks start at byte 480 of a sequence and come every 1280 bytes, that is
				// every sixteenth 80-byte block. After 3 ID bytes come the 5-byte pack and 72
				// bytes of samples, hence the loop from 5 to 77.
				uint8_t* pack = frame + sequence * 12000 + 480 + block * 1280 + 3;
				if (pack[0] == 0x50)
					pack[4] |= 1;  // 12-bit
				// Every sample triplet of the block gets random codes.
				for (int32_t i = 5; i < 77; i++)
					pack[i] = uint8_t(random());
			}
		}
	}
	const std::string dv = gFolder + "/twelve.dv";
	dv_write_file(dv, file);
	int32_t rate = 0;
	const std::vector<int16_t> ours = extract_all(file, frameBytes, &rate);
	EXPECT_EQ(rate, 32000);
	ASSERT_EQ(ours.size(), size_t(count) * 2 * (file.size() / frameBytes));
	const std::vector<int16_t> theirs = ffmpeg_samples(dv);
	EXPECT_TRUE(theirs == ours) << theirs.size() << " against " << ours.size() << " first difference at " << first_difference(theirs, ours);
}

// A hand-made 525/60 frame with one source pack: PC1 to PC4 as given.
std::vector<uint8_t> frame_with_pack(int32_t length, uint8_t pc1, uint8_t pc2, uint8_t pc3,
	uint8_t pc4)
{
	std::vector<uint8_t> frame(size_t(std::max(length, 0)), 0);
	// The first audio block's pack sits at byte 483 and is 5 bytes long, so a frame shorter than
	// 488 bytes is left as zeros.
	if (length >= 480 + 8) {
		const uint8_t pack[5] = {0x50, pc1, pc2, pc3, pc4};
		std::memcpy(frame.data() + 480 + 3, pack, 5);
	}
	return frame;
}

TEST(wiDVUtils, TheExamplesHold)
{
	// The low six bits of PC1 are the samples above nominal: 0xC5 holds 5, so 1580 + 5 = 1585
	// stereo pairs, or 6340 bytes.
	const std::vector<uint8_t> frame = frame_with_pack(120000, 0xC5, 0x00, 0x00, 0x00);
	int32_t rate = 0, channels = 0, nominal = 0, quantisation = 0, samples = 0;
	ASSERT_EQ(wiDVUtils::GetAudioDetailsFromFrame(frame.data(), 120000, &rate, &channels, &nominal,
				  &quantisation, &samples),
		0);
	EXPECT_EQ(rate, 48000);
	EXPECT_EQ(nominal, 1580);
	EXPECT_EQ(samples, 1585);
	EXPECT_EQ(samples * 4, 6340);
	EXPECT_EQ(quantisation, 0);

	EXPECT_EQ(wiDVUtils::CodecTypeForMode(0xF8), uint32_t('dvpp'));
	EXPECT_EQ(wiDVUtils::CodecTypeForMode(0x10), uint32_t('dvc '));
	EXPECT_EQ(wiDVUtils::CodecTypeForMode(0x84), uint32_t('dvcp'));
	const wiDVUtils::Output pal0 = wiDVUtils::OutputForQuality(0, 720, 576);
	EXPECT_EQ(pal0.width, 360);
	EXPECT_EQ(pal0.height, 288);
	// 360 pixels take 720 bytes and 720 pixels take 1440; the rows are padded to 768 and 1472,
	// both multiples of 64.
	EXPECT_EQ(pal0.rowBytes, 768);
	EXPECT_EQ(pal0.codecQuality, 256);
	const wiDVUtils::Output full = wiDVUtils::OutputForQuality(2, 720, 480);
	EXPECT_EQ(full.width, 720);
	EXPECT_EQ(full.rowBytes, 1472);
	EXPECT_EQ(full.codecQuality, 768);
	EXPECT_EQ(wiDVUtils::OutputForQuality(1, 720, 480).codecQuality, 512);
	EXPECT_EQ(wiDVUtils::OutputForQuality(9, 720, 480).codecQuality, 0);

	// Inverting the bits of a code inverts the bits of its value: 0x000 and 0xFFF give 0 and -1,
	// 0x7FF and 0x800 give 32704 and -32705.
	EXPECT_EQ(wiDVUtils::Expand12(0x000), 0);
	EXPECT_EQ(wiDVUtils::Expand12(0x7FF), 32704);
	EXPECT_EQ(wiDVUtils::Expand12(0xFFF), -1);
	EXPECT_EQ(wiDVUtils::Expand12(0x800), -32705);
}

// Frames that lie about themselves: refused, or read only within the
// frame (the address sanitizer watches each exact allocation).
TEST(wiDVUtils, RefusesShortLongAndLyingFrames)
{
	struct Case {
		const char* name;
		int32_t length;
		uint8_t pc1, pc3, pc4;
		int32_t result;
		int32_t samples;  // extracted when accepted
	};
	// 0xFF asks for 63 samples above nominal, more than the frame holds, so the count is cut to
	// the slots: 1580 + 63 = 1643 becomes 1620, as 10 sequences of 9 blocks with 72 bytes hold
	// 6480 bytes at 4 a pair. At 12 bits a pair takes 3 bytes and half of the sequences carry it,
	// so 5 x 9 x 24 = 1080.
	const Case kCases[] = {
		{"short", 119999, 0xC0, 0x00, 0x00, -1, 0},
		{"long", 120001, 0xC0, 0x00, 0x00, -1, 0},
		{"one DIF sequence", 12000, 0xC0, 0x00, 0x00, -1, 0},
		{"empty", 0, 0, 0, 0, -1, 0},
		{"625/50 pack in a 525/60 frame", 120000, 0xC0, 0x20, 0x00, -1, 0},
		{"525/60 pack in a 625/50 frame", 144000, 0xC0, 0x00, 0x00, -1, 0},
		{"unknown rate", 120000, 0xC0, 0x00, 0x38, -1, 0},
		{"20-bit quantisation", 120000, 0xC0, 0x00, 0x02, -1, 0},
		{"more samples than slots", 120000, 0xFF, 0x00, 0x00, 0, 1620},
		{"625/50 more samples than slots", 144000, 0xFF, 0x20, 0x00, 0, 1944},
		{"12-bit more samples than slots", 120000, 0xFF, 0x00, 0x11, 0, 1080},
		{"a good frame", 144000, 0xC3, 0x20, 0x00, 0, 1899},
	};
	std::vector<int16_t> buffer(size_t(wiDVUtils::kMaxSamples) * 2);
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		const std::vector<uint8_t> made = frame_with_pack(c.length, c.pc1, 0, c.pc3, c.pc4);
		// Copied into an array of exactly the stated length, so one byte read too far is outside
		// the allocation. The empty case gets one byte to point at.
		auto frame = std::make_unique<uint8_t[]>(made.size() + (made.empty() ? 1 : 0));
		if (!made.empty())
			std::memcpy(frame.get(), made.data(), made.size());
		std::fill(buffer.begin(), buffer.end(), int16_t(0x1234));
		int32_t rate = -5, channels = -5, samples = -5;
		EXPECT_EQ(wiDVUtils::ExtractAudioFromFrame(frame.get(), c.length, buffer.data(),
					  wiDVUtils::kMaxSamples, &rate, &channels, &samples),
			c.result);
		if (c.result == 0) {
			EXPECT_EQ(samples, c.samples);
		} else {
			// A refused frame must leave the outputs as they were, which the preset -5 and 0x1234
			// make visible.
			EXPECT_EQ(samples, -5);
			EXPECT_EQ(buffer[0], 0x1234);
		}
	}
	const std::vector<uint8_t> frame = frame_with_pack(120000, 0xC0, 0, 0, 0);
	int32_t rate = 0, channels = 0, samples = 0;
	EXPECT_EQ(wiDVUtils::ExtractAudioFromFrame(frame.data(), 120000, buffer.data(), 100, &rate,
				  &channels, &samples),
		-22);
	EXPECT_EQ(wiDVUtils::ExtractAudioFromFrame(nullptr, 120000, buffer.data(), 2000, &rate,
				  &channels, &samples),
		-22);
	std::vector<uint8_t> target(120000, 0);
	std::vector<int16_t> pairs(3000, 0);
	EXPECT_EQ(wiDVUtils::FillAudioIntoFrame(pairs.data(), 1600, 22050, 2, target.data(), 120000), -22);
	// 1500 is below the nominal 1580, which PC1 cannot express because it only adds. 1625 is just
	// 45 above nominal but exceeds the 1620 slots.
	EXPECT_EQ(wiDVUtils::FillAudioIntoFrame(pairs.data(), 1500, 48000, 2, target.data(), 120000), -22);
	EXPECT_EQ(wiDVUtils::FillAudioIntoFrame(pairs.data(), 1625, 48000, 2, target.data(), 120000), -22);
	EXPECT_EQ(wiDVUtils::FillAudioIntoFrame(pairs.data(), 1600, 48000, 2, target.data(), 119999), -1);
}

}  // namespace
