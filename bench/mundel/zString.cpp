// Growing text and buffers one small piece at a time must cost linear time.
#include <benchmark/benchmark.h>

#include "zBuffer.h"
#include "zBufferStream.h"
#include "zString.h"

static void BM_AppendBytes(benchmark::State& state)
{
	for (auto _ : state) {
		// A new string each iteration makes every pass pay for growth from empty.
		zString text;
		for (int64_t i = 0; i < state.range(0); ++i)
			text += 'x';
		benchmark::DoNotOptimize(text.String());
	}
	state.SetComplexityN(state.range(0));
}
// Complexity() without an argument picks the best-fitting curve over the sizes from 1024 to
// 4194304.
BENCHMARK(BM_AppendBytes)->RangeMultiplier(8)->Range(1 << 10, 1 << 22)->Complexity();

static void BM_BufferStreamWrites(benchmark::State& state)
{
	// sizeof counts the terminating null, so the write below subtracts one and appends 22 bytes.
	const char kLine[] = "<item name=\"value\" />\n";
	for (auto _ : state) {
		zBuffer buffer;
		zBufferStream stream(&buffer);
		for (int64_t i = 0; i < state.range(0); ++i)
			stream.Write(kLine, sizeof kLine - 1, nullptr);
		stream.ResizeBufferToFit();
		benchmark::DoNotOptimize(buffer.Data());
	}
	// N is the number of writes, not bytes.
	state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BufferStreamWrites)->RangeMultiplier(8)->Range(1 << 8, 1 << 20)->Complexity();
