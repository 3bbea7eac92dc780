/*
 * Damages copies of good fixtures, writes them to a temporary file and checks that opening and
 * reading them fails in an orderly way. Both tests go through open_and_read, which returns the
 * open's result and itself checks that reads stay inside their buffers. The first test uses chosen
 * damage and expects an error code where the file must not open; the second uses random damage and
 * accepts either result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ffTestSupport.h"
#include "moErrors.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "xRef.h"
#include "zErrors.h"

namespace {

constexpr size_t kGuardBytes = 64;
constexpr uint8_t kGuard = 0xEE;

// Opens the file and reads a few samples of every track at a few times,
// checking that nothing is written past the buffer a read is given. The
// open's result.
int32_t open_and_read(const std::string& path)
{
	xRef<moMovie> movie;
	const int32_t opened = ffLoad(path, movie.Out());
	if (opened < 0) {
		// A failed open must not hand out a movie.
		EXPECT_FALSE(movie);
		return opened;
	}
	for (int32_t track = 0; track < movie->TrackCount(); track++) {
		xRef<moStream> stream;
		if (movie->CreateReadStream(uint32_t(track), stream.Out()) < 0)
			continue;
		moMediaRecord format(*stream->CreationFormat());
		const bool video = format.AsUInt32(kMoType, 0) == kMoTypeVideo;
		format.SetInt32(kMoColourSpace, int32_t('2vuy'));
		// This follows the colour space because the row length depends on it, and the buffer size
		// below is worked out from that row length.
		format.SetBytesPerRowBasedOnFormat();
		if (stream->SetFormat(format) < 0)
			continue;
		const size_t size = video ? size_t(format.AsInt32(kMoBytesPerRow, 0)) * size_t(format.AsInt32(kMoHeight, 0))
								  : 4096;
		// The guard bytes lie behind the size told to ReadSample, so a write just past the end
		// changes them.
		std::vector<uint8_t> buffer(size + kGuardBytes, kGuard);
		const int64_t duration = stream->Duration();
		// The times jump back as well as forward and run past the end. A duration of 0 turns them
		// into 0, 0, 0, -1 and 10, so a negative time is tried too.
		for (int64_t time : {int64_t(0), duration / 2, duration / 4, duration - 1, duration + 10}) {
			stream->SeekToTime(time);
			uint32_t received = 0;
			if (stream->ReadSample(buffer.data(), uint32_t(size), &received, 0) == 0) {
				EXPECT_LE(received, size);
			}
		}
		const size_t intact = size_t(std::count(buffer.begin() + ptrdiff_t(size), buffer.end(), kGuard));
		EXPECT_EQ(intact, kGuardBytes) << "written past the buffer";
	}
	return 0;
}

std::vector<uint8_t> truncated(const std::vector<uint8_t>& bytes, size_t size)
{
	return std::vector<uint8_t>(bytes.begin(), bytes.begin() + ptrdiff_t(std::min(size, bytes.size())));
}

// The bytes are taken by value, so the caller's original stays whole for the next case; a range
// that runs past the end is cut there.
std::vector<uint8_t> overwritten(std::vector<uint8_t> bytes, size_t at, size_t count, uint8_t value)
{
	for (size_t i = at; i < at + count && i < bytes.size(); i++)
		bytes[i] = value;
	return bytes;
}

// Where the movie header's tag lies: damage there breaks the index.
size_t find_tag(const std::vector<uint8_t>& bytes, const char* tag)
{
	const std::string text(tag);
	auto found = std::search(bytes.begin(), bytes.end(), text.begin(), text.end());
	return found == bytes.end() ? 0 : size_t(found - bytes.begin());
}

TEST(ffBrokenFile, DamagedCopiesGiveErrorCodes)
{
	const std::vector<uint8_t> mov = ffReadFile(ffFixture("h264.mov"));
	const std::vector<uint8_t> png = ffReadFile(ffFixture("still.png"));
	const std::vector<uint8_t> wav = ffReadFile(ffFixture("tone.wav"));
	ASSERT_FALSE(mov.empty());
	const size_t moov = find_tag(mov, "moov");
	struct BrokenCase {
		const char* name;
		std::vector<uint8_t> bytes;
		bool opens;  // the damage leaves a file that still opens
	};
	// An atom's four-byte size stands before its tag, so moov - 4 is where the index begins. In
	// stsz, 8 skips the tag and the version and flags, so the 0xFF bytes cover the common size,
	// the count and the first 14 entries. A PNG's width and height are the 8 bytes at 16, and a
	// plain wave header holds its rate at 24.
	const BrokenCase cases[] = {
		{"empty", {}, false},
		{"movie header only", truncated(mov, 40), false},
		{"cut before the index", truncated(mov, moov - 4), false},
		{"index zeroed", overwritten(mov, moov - 4, 256, 0), false},
		{"sample table sizes huge", overwritten(mov, find_tag(mov, "stsz") + 8, 64, 0xFF), true},
		{"picture cut in half", truncated(png, png.size() / 2), true},
		{"picture header only", truncated(png, 16), false},
		{"picture size huge", overwritten(png, 16, 8, 0x7F), false},
		{"wave header only", truncated(wav, 44), false},
		{"wave rate zero", overwritten(wav, 24, 4, 0), false},
	};
	for (const BrokenCase& c : cases) {
		SCOPED_TRACE(c.name);
		const std::string path = ffTempPath("broken.bin");
		ffWriteFile(path, c.bytes);
		const int32_t result = open_and_read(path);
		// A file that still opens has its reads checked in open_and_read.
		if (!c.opens) {
			EXPECT_LT(result, 0);
		}
	}
}

// Random damage to every fixture: the open and every read answer a code
// and stay inside their buffers. Seeded, so a failure repeats.
TEST(ffBrokenFile, FuzzedFilesNeverCrash)
{
	// One generator serves all fixtures and rounds in turn, so adding a fixture or a draw changes
	// the damage in whatever comes after it.
	std::mt19937 random(20261215);
	const char* const fixtures[] = {"h264.mov", "mpeg4.mp4", "still.png", "still.jpg", "tone.wav", "ffv1.mov"};
	const std::string path = ffTempPath("fuzzed.bin");
	for (const char* fixture : fixtures) {
		SCOPED_TRACE(fixture);
		const std::vector<uint8_t> original = ffReadFile(ffFixture(fixture));
		for (int round = 0; round < 25; round++) {
			// Each round starts from the undamaged bytes, so edits do not pile up; there are 1 to
			// 16 of them.
			std::vector<uint8_t> bytes = original;
			const int edits = 1 + int(random() % 16);
			for (int e = 0; e < edits && !bytes.empty(); e++)
				bytes[random() % bytes.size()] = uint8_t(random());
			// Rounds 4, 9, 14, 19 and 24 also cut the file, to any length from empty to whole.
			if (round % 5 == 4)
				bytes.resize(random() % (bytes.size() + 1));
			ffWriteFile(path, bytes);
			open_and_read(path);
			// Only fatal failures stop the test here; a failed EXPECT in open_and_read is recorded
			// and the rounds go on.
			if (HasFatalFailure())
				return;
		}
	}
}

}  // namespace
