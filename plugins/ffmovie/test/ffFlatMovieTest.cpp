#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ffFlatMovie.h"
#include "ffTestSupport.h"
#include "zErrors.h"

namespace {

// The file made plain in place: ffFlattenMovie's result.
int32_t flatten(const std::string& path)
{
	const int descriptor = open(path.c_str(), O_RDWR | O_CLOEXEC);
	if (descriptor < 0) {
		ADD_FAILURE() << "cannot open " << path;
		return zerr_failed;
	}
	const int32_t result = ffFlattenMovie(descriptor);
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

// A movie written in fragments becomes the movie the same media make
// written in one piece: its index after the media, decoding the same
// pictures and sound at the same times.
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
		ASSERT_EQ(flatten(path), 0);
		EXPECT_EQ(ffBoxTypes(path), (std::vector<std::string>{"ftyp", "mdat", "moov"}));
		const std::vector<std::string> index = ffBoxTypes(path, "moov");
		EXPECT_EQ(std::count(index.begin(), index.end(), "mvex"), 0);
		const std::string expected = decoded(ffFixture(c.plain));
		EXPECT_FALSE(expected.empty());
		EXPECT_TRUE(decoded(path) == expected) << "decoded otherwise than the movie written in one piece";
		const auto probe = ffProbe(path);
		const auto plainProbe = ffProbe(ffFixture(c.plain));
		for (const char* key : {"streams.0.nb_frames", "streams.0.duration", "streams.1.nb_frames",
				"streams.1.duration", "streams.1.start_time"}) {
			ASSERT_TRUE(probe.count(key) != 0) << key;
			EXPECT_EQ(probe.at(key), plainProbe.at(key)) << key;
		}
	}
}

// What is not a finished fragmented movie keeps its bytes: a recording cut
// short in its last fragment (as a crash leaves it), a file that is not a
// movie; a movie that has no fragments is already plain.
TEST(ffFlatMovie, WhatItCannotMakePlainIsLeftAsItWas)
{
	std::vector<uint8_t> cut = ffReadFile(ffFixture("fragmented.mov"));
	ASSERT_GT(cut.size(), 1000u);
	cut.resize(cut.size() - 500);
	const struct {
		const char* name;
		std::vector<uint8_t> bytes;
		int32_t result;
	} cases[] = {
		{"cut.mov", cut, zerr_unsupported_format},
		{"notmedia.mov", ffReadFile(ffFixture("notmedia.txt")), zerr_unsupported_format},
		{"empty.mov", {}, 0},
		{"plain.mov", ffReadFile(ffFixture("plain.mov")), 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const std::string path = ffTempPath(std::string("unflattened_") + c.name);
		ffWriteFile(path, c.bytes);
		EXPECT_EQ(flatten(path), c.result);
		EXPECT_TRUE(ffReadFile(path) == c.bytes);
	}
}

}  // namespace
