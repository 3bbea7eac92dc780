/*
 * Checks the small movie whose only sample is a streaming address. mgLocationMovieBytes builds it
 * in memory, and the tests walk its atoms and read single fields at computed offsets; the last
 * test has CreateRTSPLocationMovie write it to disk and ffprobe open it. The offsets rest on the
 * atom sizes in the golden tree, so a change of layout has to be carried into both.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ffTestSupport.h"
#include "mgErrors.h"
#include "mgMovieAtoms.h"
#include "mgQTUtils.h"
#include "moMediaKeys.h"
#include "moOutputAccessor.h"
#include "zErrors.h"
#include "zRecord.h"

namespace {

const char kURL[] = "rtsp://127.0.0.1/live.sdp";  // 25 bytes, 26 with the NUL

// Reads big-endian, the byte order of atom fields. Nothing is checked here: the caller makes sure
// that four bytes follow at.
uint32_t read32(const std::vector<uint8_t>& bytes, size_t at)
{
	return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// Bytes outside printable ASCII become '@', so the title atom, whose type begins with the byte
// 0xA9, shows as "@nam" in the tree.
std::string type_text(uint32_t type)
{
	std::string text;
	for (int shift = 24; shift >= 0; shift -= 8) {
		const char c = char(type >> shift);
		text += c >= 32 && c < 127 ? c : '@';
	}
	return text;
}

// One line per atom: its depth in blanks, type and size; the walk stays
// inside each parent and fails on a size that leaves it.
void walk(const std::vector<uint8_t>& bytes, size_t from, size_t to, int depth, std::string& tree)
{
	static const std::set<std::string> kContainers = {"moov", "trak", "mdia", "minf", "dinf", "stbl", "udta", "gmhd"};
	// Their children therefore start 16 bytes in: 8 of header, 4 of version and flags, 4 of count.
	static const std::set<std::string> kTables = {"dref", "stsd"};  // version, flags and a count come first
	size_t at = from;
	while (at + 8 <= to) {
		const uint32_t size = read32(bytes, at);
		const std::string type = type_text(read32(bytes, at + 4));
		// An atom is at least its own header. A size of 0 would also keep the loop on the same
		// spot for ever.
		ASSERT_GE(size, 8u) << type;
		ASSERT_LE(at + size, to) << type;
		tree += std::string(size_t(depth) * 2, ' ') + type + " " + std::to_string(size) + "\n";
		if (kContainers.count(type) != 0)
			walk(bytes, at + 8, at + size, depth + 1, tree);
		else if (kTables.count(type) != 0)
			walk(bytes, at + 16, at + size, depth + 1, tree);
		at += size;
	}
	// One to seven stray bytes end the loop without being an atom, and fail here.
	ASSERT_EQ(at, to);
}

TEST(mgLocationMovie, MatchesTheGoldenAtomTree)
{
	zRecord annotations;
	moOutputAnnotations(annotations).SetTitle("Show");
	zRecord video;
	video.SetInt32(kMoWidth, 320);
	video.SetInt32(kMoHeight, 240);
	std::vector<uint8_t> bytes;
	ASSERT_EQ(mgLocationMovieBytes(kURL, &annotations, &video, bytes), 0);
	std::string tree;
	walk(bytes, 0, bytes.size(), 0, tree);
	EXPECT_EQ(tree,
		"ftyp 20\n"
		"mdat 34\n"
		"moov 575\n"
		"  mvhd 108\n"
		"  trak 426\n"
		"    tkhd 92\n"
		"    mdia 326\n"
		"      mdhd 32\n"
		"      hdlr 33\n"
		"      minf 253\n"
		"        gmhd 32\n"
		"          gmin 24\n"
		"        hdlr 33\n"
		"        dinf 36\n"
		"          dref 28\n"
		"            alis 12\n"
		"        stbl 144\n"
		"          stsd 44\n"
		"            rtsp 28\n"
		"          stts 24\n"
		"          stsc 28\n"
		"          stsz 20\n"
		"          stco 20\n"
		"  udta 33\n"
		"    play 9\n"
		"    @nam 16\n");
	// 20 + 34 + 575. The mdat's 34 are 8 of header and the 26 of the address with its NUL.
	ASSERT_EQ(bytes.size(), 629u);
	// The one sample, where the chunk table says, is the address.
	const size_t stco = bytes.size() - 33 - 20;
	// The 33 bytes of udta end the file and stco ends the track before it, so stco starts at 629 -
	// 33 - 20 = 576.
	ASSERT_EQ(type_text(read32(bytes, stco + 4)), "stco");
	const uint32_t offset = read32(bytes, stco + 16);
	// The sample follows the 20 bytes of ftyp and the 8 of mdat's header.
	EXPECT_EQ(offset, 28u);
	EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + offset), kURL);
	EXPECT_EQ(read32(bytes, stco - 20 + 12), 26u);  // stsz: the sample's size
	// The track takes the video's size; 'play' says 1.
	EXPECT_EQ(read32(bytes, 20 + 34 + 8 + 108 + 8 + 84), 320u << 16);
	// The title atom is the last 16 bytes, and the byte before it is the single value byte of
	// 'play'.
	EXPECT_EQ(bytes[bytes.size() - 16 - 1], 1);
}

TEST(mgLocationMovie, WithoutVideoOrAnnotationsTheTrackHasNoSize)
{
	std::vector<uint8_t> bytes;
	ASSERT_EQ(mgLocationMovieBytes(kURL, nullptr, nullptr, bytes), 0);
	ASSERT_EQ(bytes.size(), 629u - 16);  // no '©nam'
	// The sum skips ftyp, mdat, moov's header, mvhd and trak's header; 84 bytes into tkhd stands
	// the width, in 16.16 fixed point.
	EXPECT_EQ(read32(bytes, 20 + 34 + 8 + 108 + 8 + 84), 0u);
	EXPECT_EQ(mgLocationMovieBytes("", nullptr, nullptr, bytes), zerr_bad_argument);
	// The buffer still held the movie built above, so a refusal clears it.
	EXPECT_TRUE(bytes.empty());
	EXPECT_EQ(mgLocationMovieBytes(nullptr, nullptr, nullptr, bytes), zerr_bad_argument);
}

TEST(mgLocationMovie, FFprobeOpensTheFile)
{
	const std::string path = ffTempPath("location.mov");
	ASSERT_EQ(mgQTUtils::CreateRTSPLocationMovie(path.c_str(), kURL, nullptr, nullptr), 0);
	std::string output;
	ASSERT_TRUE(ffRun("ffprobe -v error -show_entries stream=codec_tag_string -of csv=p=0 '" + path + "'", &output))
		<< output;
	EXPECT_EQ(output, "rtsp\n");
	EXPECT_EQ(mgQTUtils::CreateRTSPLocationMovie(ffTempPath("none.mov").c_str(), "", nullptr, nullptr),
		zerr_bad_argument);
	EXPECT_FALSE(ffRun("test -e '" + ffTempPath("none.mov") + "'"));
}

}  // namespace
