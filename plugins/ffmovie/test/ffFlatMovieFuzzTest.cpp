#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ffFlatMovie.h"
#include "ffTestSupport.h"
#include "zTestPaths.h"

namespace {

// A sample has a byte at least; its entries in the finished tables take
// 16 bytes at most (size, time, composition offset, key frame).
constexpr size_t kMaxTableBytesPerByte = 17;

// The byte ranges of the top-level index and fragment boxes (moov, moof):
// what the finish reads, where damage reaches it rather than the media.
std::vector<std::pair<size_t, size_t>> header_ranges(const std::vector<uint8_t>& bytes)
{
	std::vector<std::pair<size_t, size_t>> ranges;
	size_t at = 0;
	while (at + 8 <= bytes.size()) {
		const size_t size = size_t(bytes[at]) << 24 | size_t(bytes[at + 1]) << 16 | size_t(bytes[at + 2]) << 8 |
			bytes[at + 3];
		if (size < 8 || size > bytes.size() - at)
			break;
		if (std::memcmp(&bytes[at + 4], "moov", 4) == 0 || std::memcmp(&bytes[at + 4], "moof", 4) == 0)
			ranges.emplace_back(at, size);
		at += size;
	}
	return ranges;
}

int32_t fuzz_flatten(const std::string& path, ffFlatEnd end)
{
	const int descriptor = open(path.c_str(), O_RDWR | O_CLOEXEC);
	if (descriptor < 0)
		return 1;
	const int32_t result = ffFlattenMovie(descriptor, end);
	close(descriptor);
	return result;
}

// Random damage to the boxes the finish reads of fragmented movies (as
// a recording's, and the crafted one of runs too long): every answer is 0
// or a failure code, a file refused keeps its bytes, and one finished has
// grown with the samples it holds, never with a count it was told. Seeded, so a failure repeats; run
// under AddressSanitizer, this is the fuzz run of the finish.
TEST(ffFlatMovieFuzz, DamagedFragmentsAreRefusedOrFinished)
{
	std::mt19937 random(20261218);
	const std::string crafted = zTestPath("Z_FFMOVIE_TEST_DATA_DIR", "fragmented-runs-too-many-samples.mov");
	const std::string path = ffTempPath("fuzzed_flat.mov");
	for (const std::string& seed : {ffFixture("fragmented.mov"), ffFixture("fragmentedpcm.mov"), crafted}) {
		SCOPED_TRACE(seed);
		const std::vector<uint8_t> original = ffReadFile(seed);
		const auto ranges = header_ranges(original);
		ASSERT_FALSE(ranges.empty());
		for (int round = 0; round < 150; round++) {
			std::vector<uint8_t> bytes = original;
			const int edits = 1 + int(random() % 8);
			for (int e = 0; e < edits; e++) {
				const auto& [at, size] = ranges[random() % ranges.size()];
				bytes[at + random() % size] = uint8_t(random() % 4 == 0 ? 0xff : random());
			}
			if (round % 7 == 6)
				bytes.resize(random() % (bytes.size() + 1));
			const ffFlatEnd end = round % 2 == 0 ? ffFlatEnd::kWhole : ffFlatEnd::kMayBeCut;
			ffWriteFile(path, bytes);
			const int32_t result = fuzz_flatten(path, end);
			ASSERT_LE(result, 0) << "round " << round;
			const std::vector<uint8_t> after = ffReadFile(path);
			if (result < 0) {
				ASSERT_TRUE(after == bytes) << "round " << round << ": refused, but changed";
			} else {
				ASSERT_LE(after.size(), kMaxTableBytesPerByte * bytes.size() + 4096) << "round " << round;
			}
		}
	}
}

}  // namespace
