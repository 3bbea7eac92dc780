// Throughput of the foundation's MD5, SHA-1 and Base64 routines.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "zBase64.h"
#include "zMD5.h"
#include "zSHA1.h"

namespace {

std::string random_bytes(size_t size)
{
	// The fixed seed gives the same bytes for a size in each run, so results can be compared.
	std::mt19937 random(1);
	std::string data(size, '\0');
	for (char& c : data)
		c = char(random());
	return data;
}

void BM_MD5(benchmark::State& state)
{
	std::string data = random_bytes(size_t(state.range(0)));
	// MD5 has 16 bytes, hence 32 hex digits and a terminating zero.
	char text[33];
	for (auto _ : state) {
		md5_make_hash_return_hex(data.data(), data.size(), text);
		benchmark::DoNotOptimize(text);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_SHA1(benchmark::State& state)
{
	std::string data = random_bytes(size_t(state.range(0)));
	uint8_t digest[kSHA1HashSize];
	for (auto _ : state) {
		// The context carries the running hash state, so each iteration starts a new one; the
		// reset is timed along with the hashing.
		SHA1Context context;
		SHA1Reset(&context);
		SHA1Input(&context, data.data(), data.size());
		SHA1Result(&context, digest);
		benchmark::DoNotOptimize(digest);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Base64Encode(benchmark::State& state)
{
	std::string data = random_bytes(size_t(state.range(0)));
	// Allocated once, outside the loop, so that only the encoding is timed.
	std::vector<char> text(Base64encode_len(data.size()));
	for (auto _ : state) {
		Base64encode(text.data(), data.data(), data.size());
		benchmark::DoNotOptimize(text.data());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Counted in decoded bytes, as the encoder is counted in bytes encoded.
void BM_Base64Decode(benchmark::State& state)
{
	std::string data = random_bytes(size_t(state.range(0)));
	std::vector<char> text(Base64encode_len(data.size()));
	Base64encode(text.data(), data.data(), data.size());
	// Neither decoding call is given a length: both find the end from the text itself, so it must
	// stay terminated as the encoder left it.
	std::vector<char> decoded(Base64decode_len(text.data()));
	for (auto _ : state) {
		Base64decode(decoded.data(), text.data());
		benchmark::DoNotOptimize(decoded.data());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

}  // namespace

// The smallest size shows the cost per call: MD5 and SHA-1 pad 64 bytes to 128, so two blocks are
// hashed while 64 bytes are counted.
BENCHMARK(BM_MD5)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_SHA1)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Base64Encode)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Base64Decode)->Arg(64)->Arg(4096)->Arg(1 << 20);
