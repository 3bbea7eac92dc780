// What a web reply costs to read: one object of n scalar members, its
// names repeating over the most distinct names a reply may hold, up to the
// most members it may hold. The time per member should stay flat as n
// grows (the complexity reported is against n).
#include <benchmark/benchmark.h>

#include <string>

#include "qoJSON.h"
#include "zRecord.h"

namespace {

std::string object_of(int64_t count)
{
	std::string text = "{";
	for (int64_t i = 0; i < count; i++)
		text += (i > 0 ? ",\"" : "\"") + std::string("bench.member.") + std::to_string(i % kJSONMaxNames)
			+ "\":\"" + std::to_string(i) + "\"";
	return text + "}";
}

void BM_ReadObject(benchmark::State& state)
{
	const std::string text = object_of(state.range(0));
	for (auto _ : state) {
		zRecord out;
		if (json_read(out, text.c_str()) != 0) {
			state.SkipWithError("the reply was refused");
			return;
		}
		benchmark::DoNotOptimize(out.VariableCount());
	}
	state.SetComplexityN(state.range(0));
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadObject)->RangeMultiplier(2)->Range(625, kJSONMaxMembers)->Complexity();

}  // namespace
