#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ffFlatMovie.h"
#include "ffMovieTables.h"
#include "ffTestSupport.h"
#include "zErrors.h"
#include "zTestPaths.h"

namespace {

// The file made plain in place: ffFlattenMovie's result.
int32_t flatten(const std::string& path, ffFlatEnd end = ffFlatEnd::kWhole, const std::function<void()>& onDisk = {})
{
	const int descriptor = open(path.c_str(), O_RDWR | O_CLOEXEC);
	if (descriptor < 0) {
		ADD_FAILURE() << "cannot open " << path;
		return zerr_failed;
	}
	const int32_t result = ffFlattenMovie(descriptor, end, onDisk);
	close(descriptor);
	return result;
}

// Every packet of every track as ffmpeg decodes it: times, sizes and
// digests of the decoded pictures and sound.
std::string decoded(const std::string& path)
{
	std::string digests;
	EXPECT_TRUE(ffRun("ffmpeg -nostdin -v error -i '" + path + "' -map 0:v -map 0:a -f framemd5 -", &digests));
	return digests;
}

// The key frames of a track: its sync table, or every sample without one.
std::vector<uint32_t> listed_key_frames(const ffTrackTables& track)
{
	if (track.hasSyncTable)
		return track.syncSamples;
	std::vector<uint32_t> all(track.sizes.size());
	for (size_t i = 0; i < all.size(); i++)
		all[i] = uint32_t(i + 1);
	return all;
}

// The finished movie's index says what the index of the movie written in
// one piece from the same packets says: the same samples, sizes, times,
// key frames, durations and edits, each sample's bytes where its chunk
// offsets put them, and offsets of 64 bits exactly when one needs them.
void expect_tables_of(const std::string& finished, const std::string& plain)
{
	ffMovieTables ours;
	ffMovieTables theirs;
	ASSERT_TRUE(ffReadMovieTables(finished, &ours));
	ASSERT_TRUE(ffReadMovieTables(plain, &theirs));
	EXPECT_EQ(ours.timescale, theirs.timescale);
	EXPECT_EQ(ours.duration, theirs.duration) << "the movie's duration";
	ASSERT_EQ(ours.tracks.size(), theirs.tracks.size());
	for (size_t i = 0; i < ours.tracks.size(); i++) {
		SCOPED_TRACE("track " + std::to_string(i + 1));
		const ffTrackTables& our = ours.tracks[i];
		const ffTrackTables& their = theirs.tracks[i];
		EXPECT_EQ(our.handler, their.handler);
		EXPECT_EQ(our.timescale, their.timescale);
		EXPECT_EQ(our.mediaDuration, their.mediaDuration) << "the media's duration";
		EXPECT_EQ(our.trackDuration, their.trackDuration) << "the track's duration";
		EXPECT_TRUE(our.edits == their.edits) << "the edit lists differ";
		EXPECT_TRUE(our.sizes == their.sizes) << "the sample sizes differ";
		EXPECT_TRUE(our.durations == their.durations) << "the sample durations differ";
		EXPECT_TRUE(our.timeOffsets == their.timeOffsets) << "the composition offsets differ";
		EXPECT_TRUE(listed_key_frames(our) == listed_key_frames(their)) << "the key frames differ";
		ASSERT_FALSE(our.chunkOffsets.empty());
		EXPECT_EQ(our.wideOffsets, our.chunkOffsets.back() > UINT32_MAX) << "chunk offsets of the wrong width";
		std::vector<std::vector<uint8_t>> ourSamples;
		std::vector<std::vector<uint8_t>> theirSamples;
		ASSERT_TRUE(ffReadSamples(finished, our, &ourSamples));
		ASSERT_TRUE(ffReadSamples(plain, their, &theirSamples));
		EXPECT_TRUE(ourSamples == theirSamples) << "the chunk offsets do not point at the samples";
	}
}

// Where the top-level box of the type begins in bytes; 0 when none.
size_t top_box(const std::vector<uint8_t>& bytes, const char* type)
{
	size_t at = 0;
	while (at + 8 <= bytes.size()) {
		const uint32_t size = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
			bytes[at + 3];
		if (std::memcmp(&bytes[at + 4], type, 4) == 0)
			return at;
		if (size < 8)
			return 0;
		at += size;
	}
	return 0;
}

// A movie written in fragments becomes the movie the same packets make
// written in one piece: its index after the media, with the same tables,
// decoding the same pictures and sound at the same times. Each step of the
// finish, once on the disk, leaves a file that reads whole.
TEST(ffFlatMovie, FragmentsBecomeTheMovieWrittenInOnePiece)
{
	const struct {
		const char* fragmented;
		const char* plain;
	} cases[] = {
		{"fragmented.mov", "plain.mov"},        // H.264 with reordered pictures, AAC with its priming
		{"fragmentedpcm.mov", "plainpcm.mov"},  // uncompressed sound, indexed frame by frame
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.fragmented);
		const std::string path = ffTempPath(std::string("flat_") + c.fragmented);
		ffWriteFile(path, ffReadFile(ffFixture(c.fragmented)));
		ASSERT_GT(ffBoxTypes(path).size(), 4u) << "the fixture has no fragments";
		std::vector<std::vector<uint8_t>> steps;
		ASSERT_EQ(flatten(path, ffFlatEnd::kWhole, [&] { steps.push_back(ffReadFile(path)); }), 0);
		EXPECT_EQ(ffBoxTypes(path), (std::vector<std::string>{"ftyp", "mdat", "moov"}));
		const std::vector<std::string> index = ffBoxTypes(path, "moov");
		EXPECT_EQ(std::count(index.begin(), index.end(), "mvex"), 0);
		expect_tables_of(path, ffFixture(c.plain));
		const std::string expected = decoded(ffFixture(c.plain));
		EXPECT_FALSE(expected.empty());
		EXPECT_TRUE(decoded(path) == expected) << "decoded otherwise than the movie written in one piece";
		// The index after the fragments, then the header that makes the
		// file plain: the first state reads as the fragmented movie.
		ASSERT_EQ(steps.size(), 2u);
		EXPECT_TRUE(steps.back() == ffReadFile(path));
		const std::string stepPath = ffTempPath("flat_step.mov");
		ffWriteFile(stepPath, steps.front());
		EXPECT_TRUE(decoded(stepPath) == decoded(ffFixture(c.fragmented)))
			<< "the file with its index written decodes otherwise than the fragmented movie";
	}
}

// A recording past 4 GB: its fragments after a hole (a free box, sparse on
// the disk) finish with chunk offsets of 64 bits that find each sample.
TEST(ffFlatMovie, ChunksPastFourGigabytesHaveWideOffsets)
{
	const std::vector<uint8_t> bytes = ffReadFile(ffFixture("fragmented.mov"));
	const size_t firstFragment = top_box(bytes, "moof");
	ASSERT_GT(firstFragment, 0u);
	constexpr uint64_t kHoleBytes = (uint64_t(1) << 32) + (uint64_t(64) << 20);
	const std::string path = ffTempPath("flat_large.mov");
	ffWriteFile(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + ptrdiff_t(firstFragment)));
	const int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
	ASSERT_GE(descriptor, 0);
	uint8_t hole[16] = {0, 0, 0, 1, 'f', 'r', 'e', 'e'};
	for (int i = 0; i < 8; i++)
		hole[8 + i] = uint8_t(kHoleBytes >> (8 * (7 - i)));
	const off_t fragments = off_t(firstFragment + kHoleBytes);
	const bool written = pwrite(descriptor, hole, sizeof hole, off_t(firstFragment)) == ssize_t(sizeof hole) &&
		pwrite(descriptor, bytes.data() + firstFragment, bytes.size() - firstFragment, fragments) ==
			ssize_t(bytes.size() - firstFragment);
	close(descriptor);
	ASSERT_TRUE(written);
	ASSERT_EQ(flatten(path), 0);
	expect_tables_of(path, ffFixture("plain.mov"));
	ffMovieTables tables;
	ASSERT_TRUE(ffReadMovieTables(path, &tables));
	for (const ffTrackTables& track : tables.tracks)
		EXPECT_TRUE(track.wideOffsets);
	std::remove(path.c_str());
}

// A studio that died mid-fragment leaves it cut short: finished as such a
// file may be, the fragments before it make the movie.
TEST(ffFlatMovie, AFragmentCutShortIsLeftOutOfAKilledRecording)
{
	const std::vector<uint8_t> whole = ffReadFile(ffFixture("fragmented.mov"));
	const std::string path = ffTempPath("flat_cut.mov");
	for (const size_t cut : {size_t(500), size_t(20000)}) {
		SCOPED_TRACE(cut);
		ffWriteFile(path, std::vector<uint8_t>(whole.begin(), whole.end() - ptrdiff_t(cut)));
		ASSERT_EQ(flatten(path, ffFlatEnd::kMayBeCut), 0);
		EXPECT_EQ(ffBoxTypes(path), (std::vector<std::string>{"ftyp", "mdat", "moov"}));
		std::string errors;
		EXPECT_TRUE(ffRun("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1", &errors));
		EXPECT_EQ(errors, "");
		auto probe = ffProbe(path);
		auto plainProbe = ffProbe(ffFixture("plain.mov"));
		const int frames = std::atoi(probe["streams.0.nb_frames"].c_str());
		const int soundFrames = std::atoi(probe["streams.1.nb_frames"].c_str());
		EXPECT_GT(frames, 0);
		EXPECT_LT(frames + soundFrames, std::atoi(plainProbe["streams.0.nb_frames"].c_str()) +
			std::atoi(plainProbe["streams.1.nb_frames"].c_str()));
	}
}

// The bytes of a fragmented movie with the first box of the type (trun,
// tfhd) changed by edit, given where its payload begins (at the version
// and flags).
std::vector<uint8_t> with_first(const char* type, const std::function<void(std::vector<uint8_t>&, size_t)>& edit)
{
	std::vector<uint8_t> bytes = ffReadFile(ffFixture("fragmented.mov"));
	const auto found = std::search(bytes.begin(), bytes.end(), type, type + 4);
	if (found == bytes.end()) {
		ADD_FAILURE() << "the fixture has no " << type;
		return bytes;
	}
	edit(bytes, size_t(found - bytes.begin()) + 4);
	return bytes;
}

std::vector<uint8_t> with_first_run(const std::function<void(std::vector<uint8_t>&, size_t)>& edit)
{
	return with_first("trun", edit);
}

void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
	for (int i = 0; i < 4; i++)
		bytes[at + size_t(i)] = uint8_t(value >> (8 * (3 - i)));
}

uint32_t get32(const std::vector<uint8_t>& bytes, size_t at)
{
	return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// Where the first sample's size lies in a run (0 when its sizes are not
// listed).
size_t first_size_field(const std::vector<uint8_t>& bytes, size_t run)
{
	const uint32_t flags = get32(bytes, run) & 0xffffff;
	if ((flags & 0x200) == 0)
		return 0;
	size_t at = run + 8 + ((flags & 0x1) != 0 ? 4 : 0) + ((flags & 0x4) != 0 ? 4 : 0);
	return at + ((flags & 0x100) != 0 ? 4 : 0);
}

// Where a fragment header's default sample size lies (0 when it sets
// none).
size_t default_size_field(const std::vector<uint8_t>& bytes, size_t header)
{
	const uint32_t flags = get32(bytes, header) & 0xffffff;
	if ((flags & 0x10) == 0)
		return 0;
	return header + 8 + ((flags & 0x1) != 0 ? 8 : 0) + ((flags & 0x2) != 0 ? 4 : 0) + ((flags & 0x8) != 0 ? 4 : 0);
}

// bytes with an mdat box of mediaBytes after them.
std::vector<uint8_t> with_media(std::vector<uint8_t> bytes, uint32_t mediaBytes)
{
	const size_t at = bytes.size();
	bytes.resize(at + 8 + mediaBytes, 0x55);
	put32(bytes, at, 8 + mediaBytes);
	std::memcpy(&bytes[at + 4], "mdat", 4);
	return bytes;
}

// An index whose boxes nest far deeper than any index does.
std::vector<uint8_t> deeply_nested()
{
	constexpr size_t kLevels = 1 << 20;
	std::vector<uint8_t> bytes(20 + 8 * kLevels + 16, 0);
	const uint8_t ftyp[20] = {0, 0, 0, 20, 'f', 't', 'y', 'p', 'q', 't', ' ', ' ', 0, 0, 2, 0, 'q', 't', ' ', ' '};
	std::memcpy(bytes.data(), ftyp, sizeof ftyp);
	for (size_t level = 0; level < kLevels; level++) {
		const size_t at = 20 + 8 * level;
		put32(bytes, at, uint32_t(8 * (kLevels - level)));
		std::memcpy(&bytes[at + 4], level == 0 ? "moov" : "trak", 4);
	}
	const uint8_t moof[16] = {0, 0, 0, 16, 'm', 'o', 'o', 'f', 0, 0, 0, 8, 'm', 'd', 'a', 't'};
	std::memcpy(&bytes[bytes.size() - 16], moof, sizeof moof);
	return bytes;
}

// What is not a finished fragmented movie, or is a fragmented movie whose
// counts, sizes or offsets its bytes cannot hold, keeps its bytes, and the
// answer says so; a movie that has no fragments is already plain.
TEST(ffFlatMovie, WhatItCannotMakePlainIsLeftAsItWas)
{
	std::vector<uint8_t> cut = ffReadFile(ffFixture("fragmented.mov"));
	ASSERT_GT(cut.size(), 1000u);
	cut.resize(cut.size() - 500);
	const struct {
		const char* name;
		std::vector<uint8_t> bytes;
		int32_t result;
		int32_t killedResult;  // of the finish of a file that may be cut short
	} cases[] = {
		{"cut.mov", cut, zerr_unsupported_format, 0},
		{"notmedia.mov", ffReadFile(ffFixture("notmedia.txt")), zerr_unsupported_format, zerr_unsupported_format},
		{"empty.mov", {}, 0, zerr_unsupported_format},
		{"plain.mov", ffReadFile(ffFixture("plain.mov")), 0, 0},
		// Runs of 16,777,215 samples of no bytes each, in a last fragment
		// with no media after it (which a killed recording's finish leaves
		// out, as one cut short).
		{"runs-too-many-samples.mov",
			ffReadFile(zTestPath("Z_FFMOVIE_TEST_DATA_DIR", "fragmented-runs-too-many-samples.mov")),
			zerr_unsupported_format, 0},
		// The same with media after them: 64 bytes.
		{"runs-too-many-samples-for-their-media.mov", with_media(ffReadFile(zTestPath("Z_FFMOVIE_TEST_DATA_DIR",
			 "fragmented-runs-too-many-samples.mov")), 64),
			zerr_unsupported_format, zerr_unsupported_format},
		// A run that lists no sample, each of the fragment's default size:
		// 16,777,215 of them.
		{"more-default-samples-than-bytes.mov", with_first_run([](std::vector<uint8_t>& bytes, size_t run) {
			 put32(bytes, run, get32(bytes, run) & ~0xf00u);
			 put32(bytes, run + 4, 0x00ffffff);
		 }),
			zerr_unsupported_format, zerr_unsupported_format},
		// The same with samples of no bytes, which any media holds.
		{"samples-of-no-bytes.mov", with_first("tfhd", [](std::vector<uint8_t>& bytes, size_t header) {
			 if (const size_t at = default_size_field(bytes, header); at != 0)
				 put32(bytes, at, 0);
			 else
				 ADD_FAILURE() << "the fragment sets no default size";
			 const char trun[] = "trun";
			 const size_t run = size_t(std::search(bytes.begin() + ptrdiff_t(header), bytes.end(), trun, trun + 4) -
				 bytes.begin()) + 4;
			 put32(bytes, run, get32(bytes, run) & ~0xf00u);
			 put32(bytes, run + 4, 0x00ffffff);
		 }),
			zerr_unsupported_format, zerr_unsupported_format},
		{"more-samples-than-bytes.mov",
			with_first_run([](std::vector<uint8_t>& bytes, size_t run) { put32(bytes, run + 4, 0x00ffffff); }),
			zerr_unsupported_format, zerr_unsupported_format},
		{"sample-past-its-media.mov", with_first_run([](std::vector<uint8_t>& bytes, size_t run) {
			 if (const size_t at = first_size_field(bytes, run); at != 0)
				 put32(bytes, at, 0x7fffffff);
			 else
				 ADD_FAILURE() << "the run lists no sizes";
		 }),
			zerr_unsupported_format, zerr_unsupported_format},
		{"media-outside-the-file.mov", with_first_run([](std::vector<uint8_t>& bytes, size_t run) {
			 if ((get32(bytes, run) & 1) != 0)
				 put32(bytes, run + 8, 0x7ffffff0);
			 else
				 ADD_FAILURE() << "the run has no data offset";
		 }),
			zerr_unsupported_format, zerr_unsupported_format},
		{"media-before-the-fragment.mov", with_first_run([](std::vector<uint8_t>& bytes, size_t run) {
			 put32(bytes, run + 8, uint32_t(-64));
		 }),
			zerr_unsupported_format, zerr_unsupported_format},
		{"deeply-nested.mov", deeply_nested(), zerr_unsupported_format, zerr_unsupported_format},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const std::string path = ffTempPath(std::string("unflattened_") + c.name);
		ffWriteFile(path, c.bytes);
		EXPECT_EQ(flatten(path), c.result);
		EXPECT_TRUE(ffReadFile(path) == c.bytes);
		if (c.killedResult != 0 || c.result == 0) {
			EXPECT_EQ(flatten(path, ffFlatEnd::kMayBeCut), c.killedResult);
			EXPECT_TRUE(ffReadFile(path) == c.bytes);
		}
	}
}

}  // namespace
